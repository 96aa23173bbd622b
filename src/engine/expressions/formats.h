#pragma once
// Value formats: the format functions a field may be wrapped in
// (FFIX(TOTALE,12:2), FDTM(OGGI,"dd/mm/yyyy") ...), how a wrapper is
// recognised and checked, and the number styles that turn a value's text into
// output text. The writers that put values into the RTF output are in
// value_output.h.
#include <array>
#include <string>
#include <string_view>
#include <vector>

#include "text/format_settings.h"

class TBaseReport;

// Format ids, as stored in TFormatSpec::FormatId and in compiled records.
enum TFormatId : int {
    fmtNOFORMAT = 0,
    fmtFEXP = 1,
    fmtFFIX = 2,
    fmtFNUM = 3,
    fmtFCUR = 4,
    fmtFIMG = 5,
    fmtFLNK = 6,
    fmtFFIXR = 7,
    fmtFNUMR = 8,
    fmtFDTM = 9,
    fmtFBOOL = 10,
    fmtFRTF = 11,
};
inline constexpr int kFormatCount = 12;

// How a number style formats (the column "number style" of the format table).
enum class TNumberStyle { None, Scientific, Fixed, Number, Currency };

// Bits of the result types a format accepts (1 a value, 2 a picture; a format
// never accepts "no result" (0), and only NOFORMAT accepts a stream (3)).
inline constexpr unsigned kAcceptNil = 1u << 0;
inline constexpr unsigned kAcceptValue = 1u << 1;
inline constexpr unsigned kAcceptPicture = 1u << 2;
inline constexpr unsigned kAcceptStream = 1u << 3;

// One row of the format table.
struct TBaseFormatIDs {
    int Id;
    const char* Name;
    int ArgMin;  // the expression counts as the first argument
    int ArgMax;
    unsigned Accepts;       // kAccept... bits
    bool NumericSecondArg;  // the second argument is n or a:b
    TNumberStyle Style;
    bool RRule;  // FFIXR, FNUMR: the decimal separator becomes '-' or '='
};

const std::array<TBaseFormatIDs, kFormatCount>& FormatTable();
// The row of a format id; the NOFORMAT row for an id outside the table.
const TBaseFormatIDs& FormatInfo(int formatId);
// The name of a format id ("NOFORMAT" for 0 or an unknown id).
std::string FormatName(int formatId);
// Whether the format writes through FormatNumber.
bool IsNumberFormat(int formatId);

// The format of a field: format id, width, decimals. For the number styles the
// width is the number of significant digits; for FIMG the image format index;
// for FDTM the index of the picture reference in the compiled template's
// string pool.
struct TFormatSpec {
    int FormatId = fmtNOFORMAT;
    int Width = 18;
    int Decimals = 2;
    friend bool operator==(const TFormatSpec&, const TFormatSpec&) = default;
};

// What ParseFormat found: the field text without the wrapper and the format.
// For FDTM, Picture is the second argument as written (the compile pass puts
// it into the string pool and stores its index in Format.Width).
struct TParsedFormat {
    std::string Field;
    TFormatSpec Format;
    std::string Picture;
};

// Recognises a format wrapper around a whole field. A text that is no wrapper
// comes back unchanged with format 0. Raises EIllegalFunctionUse for
// unbalanced brackets, a wrong number of arguments or a second argument that
// is not understood; EConvertError for a second argument that passes the
// character check but does not read as an integer.
TParsedFormat ParseFormat(std::string_view fieldText, const text::TFormatSettings& fs);

// Whether the format accepts a function whose result type is resultType
// (0 none, 1 value, 2 picture, 3 stream).
bool FormatConforms(int resultType, const TFormatSpec& format);
// The same for a function id (host function index or built-in id) of a report.
bool FormatConforms(int functionId, const TFormatSpec& format, const TBaseReport* report);
// Raises EIllegalFunctionUse "Format function <name> doesn't conform to it's
// expression: <call text>" when FormatConforms is false.
void CheckFormatConforms(int resultType, const TFormatSpec& format, std::string_view callText);

// The number styles: value text in, formatted text out (see value_output for
// the RTF around it). A blank text, and a text that does not read as a number,
// come back as they are (the first '.' already turned into the decimal
// separator). clearZero is the option eoNumericFormatClearZero.
std::string FormatNumber(std::string_view value, const TFormatSpec& format, bool clearZero,
                         const text::TFormatSettings& fs);

// The R rule of FFIXR and FNUMR on an already formatted number.
std::string ApplyRRule(std::string_view formatted, char decimalSeparator);

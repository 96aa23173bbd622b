#pragma once
// Value output: the writers that put a value into the RTF output through its
// format (number styles, FDTM, FBOOL, FLNK, none), with the \lang prefix and
// RTF escaping, followed by the field's formatting text. The run pass calls
// them for plain variables, literals and data-set fields; the evaluator calls
// them for computed results. All writers append to the given buffer.
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "engine/dataset.h"
#include "engine/expressions/formats.h"
#include "text/format_settings.h"

class TField;

// RTF-safe text: tab -> "\tab ", code 11 -> "\line ", code 12 -> "\page ",
// CR -> "\par ", '\' '{' '}' escaped with a backslash, bytes 0x80-0xFF as
// \'hh (upper-case hex); everything else, line feed included, is copied.
std::string EscapeRtf(std::string_view text);
void AppendEscapedRtf(std::string& out, std::string_view text);

// Whether a field type is written as a date (its text cut at a blank after
// position 8, FDTM through its date-time value).
bool IsDateFieldType(int fieldType);

// What the writers need from the run: regional settings, options, the \lang
// number, the Boolean texts, and lookups into the run's compiled template and
// variables.
struct TValueOutputSettings {
    const text::TFormatSettings* FormatSettings = nullptr;  // required
    bool NumericFormatClearZero = false;                    // eoNumericFormatClearZero
    std::string LangText = "0";                             // Lang in decimal
    std::string TrueValue = "True";
    std::string FalseValue = "False";
};

class TValueOutput {
public:
    // The FDTM picture reference stored at a string-pool index.
    using PoolLookup = std::function<std::string(int index)>;
    // GetAsString of a variable (raising the variable error when it does not exist).
    using VariableLookup = std::function<std::string(const std::string& name)>;
    // Writers supplied by the picture output and the RTF fragment insertion.
    using PictureFromFile = std::function<void(std::string& out, const std::string& fileName,
                                               const TFormatSpec& format)>;
    using PictureFromField = std::function<void(std::string& out, TField& field,
                                                const TFormatSpec& format)>;
    using RtfFragment = std::function<void(std::string& out, const std::string& rtf)>;

    TValueOutput() = default;
    explicit TValueOutput(TValueOutputSettings settings)
        : fSettings(std::move(settings)), fLangPrefix("\\lang" + fSettings.LangText + ' ') {}

    void SetNumericFormatClearZero(bool value) { fSettings.NumericFormatClearZero = value; }
    const TValueOutputSettings& Settings() const { return fSettings; }
    const text::TFormatSettings& FormatSettings() const { return *fSettings.FormatSettings; }

    void SetPoolLookup(PoolLookup f) { fPool = std::move(f); }
    void SetVariableLookup(VariableLookup f) { fVariable = std::move(f); }
    void SetPictureWriters(PictureFromFile fromFile, PictureFromField fromField) {
        fPictureFile = std::move(fromFile);
        fPictureField = std::move(fromField);
    }
    void SetRtfFragmentWriter(RtfFragment f) { fFragment = std::move(f); }

    // A value's text (a variable's or result's GetAsString, a literal's text)
    // through its format, then the formatting text.
    void WriteValue(std::string& out, std::string_view value, const TFormatSpec& format,
                    std::string_view formatting) const;
    // A data-set field's value through the format, then the formatting text.
    void WriteFieldValue(std::string& out, TField& field, const TFormatSpec& format,
                         std::string_view formatting) const;
    // The common case of WriteFieldValue, a field without a format whose
    // text the field makes without a string (most of a scan's values): how a
    // field of that type with that format is written, which a caller may
    // keep for the field; then the writing itself, false (nothing written)
    // where WriteFieldValue must make the text.
    enum class TPlainField : std::uint8_t { No, Date, Other };
    static TPlainField PlainFieldOf(TFieldType type, const TFormatSpec& format);
    bool WritePlainFieldValue(std::string& out, const TField& field, TPlainField plain,
                              std::string_view formatting) const;

    // The common text output: "\lang<Lang> ", the escaped text, the formatting text.
    void WriteText(std::string& out, std::string_view text, std::string_view formatting) const;
    // The FLNK hyperlink field, then the formatting text.
    void WriteHyperlink(std::string& out, std::string_view value, std::string_view formatting) const;
    // The text of a number style (FormatNumber with the run's settings).
    std::string NumberText(std::string_view value, const TFormatSpec& format) const;
    // The FDTM picture of a format: the pool reference trimmed; a quoted
    // literal without its quotes; otherwise the value of the variable it names.
    std::string DatePicture(const TFormatSpec& format) const;
    std::string DatePictureOf(std::string_view reference) const;
    // FBOOL: TrueValue when the text equals it or upper-cases to TRUE.
    std::string BooleanText(std::string_view value) const;

private:
    TValueOutputSettings fSettings;
    std::string fLangPrefix = "\\lang0 ";  // "\\lang<Lang> " of the settings
    PoolLookup fPool;
    VariableLookup fVariable;
    PictureFromFile fPictureFile;
    PictureFromField fPictureField;
    RtfFragment fFragment;
};

#include "engine/expressions/formats.h"

#include <algorithm>
#include <cmath>

#include "engine/errors.h"
#include "engine/expressions/expression.h"
#include "text/conversions.h"
#include "text/cp1252.h"
#include "text/decimal.h"

namespace {

constexpr unsigned kAnyResult = kAcceptNil | kAcceptValue | kAcceptPicture | kAcceptStream;

// Rows must stay in id order, because FormatInfo and ParseFormat use the format id directly as the
// array index. ArgMin must stay at least 1, since ParseFormat reads the first argument without a
// further check.
const std::array<TBaseFormatIDs, kFormatCount> kFormats = {{
    {fmtNOFORMAT, "NOFORMAT", 1, 1, kAnyResult, false, TNumberStyle::None, false},
    {fmtFEXP, "FEXP", 1, 2, kAcceptValue, true, TNumberStyle::Scientific, false},
    {fmtFFIX, "FFIX", 1, 2, kAcceptValue, true, TNumberStyle::Fixed, false},
    {fmtFNUM, "FNUM", 1, 2, kAcceptValue, true, TNumberStyle::Number, false},
    {fmtFCUR, "FCUR", 1, 2, kAcceptValue, true, TNumberStyle::Currency, false},
    {fmtFIMG, "FIMG", 1, 2, kAcceptValue | kAcceptPicture, true, TNumberStyle::None, false},
    {fmtFLNK, "FLNK", 1, 1, kAcceptValue, false, TNumberStyle::None, false},
    {fmtFFIXR, "FFIXR", 1, 2, kAcceptValue, true, TNumberStyle::Fixed, true},
    {fmtFNUMR, "FNUMR", 1, 2, kAcceptValue, true, TNumberStyle::Number, true},
    {fmtFDTM, "FDTM", 2, 2, kAcceptValue, false, TNumberStyle::None, false},
    {fmtFBOOL, "FBOOL", 1, 1, kAcceptValue, false, TNumberStyle::None, false},
    {fmtFRTF, "FRTF", 1, 1, kAcceptValue, false, TNumberStyle::None, false},
}};

bool IsAsciiLetter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }
bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// A second argument may hold only digits, blanks and ':' not at either end.
bool SecondArgumentReadable(std::string_view arg) {
    for (char c : arg)
        if (!IsDigit(c) && c != ' ' && c != ':') return false;
    // This is only a character check: "1 2" and "1:2:3" pass it and are left for the integer
    // conversion to refuse.
    if (!arg.empty() && (arg.front() == ':' || arg.back() == ':')) return false;
    return true;
}

text::TFloatFormat FloatFormatOf(TNumberStyle style) {
    switch (style) {
        case TNumberStyle::Scientific: return text::TFloatFormat::ffExponent;
        case TNumberStyle::Fixed: return text::TFloatFormat::ffFixed;
        case TNumberStyle::Number: return text::TFloatFormat::ffNumber;
        case TNumberStyle::Currency: return text::TFloatFormat::ffCurrency;
        case TNumberStyle::None: break;
    }
    // FormatNumber returns before asking for the float format when the style is None, so this
    // value only serves as a fallback.
    return text::TFloatFormat::ffGeneral;
}

}  // namespace

const std::array<TBaseFormatIDs, kFormatCount>& FormatTable() { return kFormats; }

const TBaseFormatIDs& FormatInfo(int formatId) {
    if (formatId < 0 || formatId >= kFormatCount) return kFormats[0];
    return kFormats[static_cast<std::size_t>(formatId)];
}

std::string FormatName(int formatId) { return FormatInfo(formatId).Name; }

bool IsNumberFormat(int formatId) { return FormatInfo(formatId).Style != TNumberStyle::None; }

TParsedFormat ParseFormat(std::string_view fieldText, const text::TFormatSettings& fs) {
    TParsedFormat result;
    result.Field = std::string(fieldText);

    std::size_t nameEnd = 0;
    while (nameEnd < fieldText.size() && IsAsciiLetter(fieldText[nameEnd])) ++nameEnd;
    // name, '(', at least one more character, and ')' last
    if (nameEnd == 0 || fieldText.size() < nameEnd + 2 || fieldText[nameEnd] != '(' ||
        fieldText.back() != ')')
        return result;
    const std::string name = text::UpperCaseAscii(fieldText.substr(0, nameEnd));
    int formatId = 0;
    // Row 0 is skipped because id 0 doubles as "not found". NOFORMAT(X), like a call of an
    // ordinary function, therefore comes back as plain field text.
    for (const auto& row : kFormats)
        if (row.Id > 0 && name == row.Name) formatId = row.Id;
    if (formatId == 0) return result;
    const TBaseFormatIDs& info = kFormats[static_cast<std::size_t>(formatId)];
    const std::string whole(fieldText);

    // For FFIX(TOTALE,12:2) nameEnd is 4 and the size 17, so the 11 characters from position 5 are
    // taken: TOTALE,12:2.
    const std::string_view inner = fieldText.substr(nameEnd + 1, fieldText.size() - nameEnd - 2);
    std::vector<std::string> args;
    if (!SplitArguments(inner, args))
        throw EIllegalFunctionUse("Brackets balance violation in format function " + whole);
    if (static_cast<int>(args.size()) < info.ArgMin)
        throw EIllegalFunctionUse("Illegal format function use: " + whole +
                                  " - number of arguments is less than minimum required");
    if (static_cast<int>(args.size()) > info.ArgMax)
        throw EIllegalFunctionUse("Illegal format function use: " + whole +
                                  " - number of arguments is more than maximum allowed");

    result.Field = args[0];
    result.Format.FormatId = formatId;

    if (info.NumericSecondArg) {
        bool hasN = false, hasA = false;
        int n = 0, a = 0;
        if (args.size() > 1) {
            const std::string& arg = args[1];
            if (!SecondArgumentReadable(arg))
                throw EIllegalFunctionUse("Illegal use of format function " + whole +
                                          " - cannot understand argument " + arg);
            const std::size_t colon = arg.find(':');
            if (colon == std::string::npos) {
                n = text::StrToInt(arg);
            } else {
                // In a:b the first number is the width and the second the decimals, so 12:2 gives
                // width 12 and decimals 2. A lone number sets the decimals and leaves the width at
                // its default of 18.
                a = text::StrToInt(std::string_view(arg).substr(0, colon));
                n = text::StrToInt(std::string_view(arg).substr(colon + 1));
                hasA = true;
            }
            hasN = true;
        }
        // FIMG has a single number, kept in Width, and starts from 0 instead of the default 18.
        // With a:b a positive a wins; otherwise b is used, so 0:3 gives 3.
        if (formatId == fmtFIMG) {
            result.Format.Width = 0;
            if (hasN) result.Format.Width = n;
            if (hasA && a > 0) result.Format.Width = a;
        } else {
            // Only FCUR takes its default decimals from the locale settings; the other number
            // styles keep the 2 set in TFormatSpec.
            if (formatId == fmtFCUR && !hasN) result.Format.Decimals = fs.CurrencyDecimals;
            if (hasN) result.Format.Decimals = n;
            if (hasA && a > 0) result.Format.Width = a;
        }
    } else if (formatId == fmtFDTM) {
        // The second argument exists here because the table demands at least two arguments for
        // FDTM.
        result.Picture = args[1];
    }
    return result;
}

bool FormatConforms(int resultType, const TFormatSpec& format) {
    // Types outside 0 to 3 have no accept bit, and returning here also keeps the shift below
    // within range.
    if (resultType < 0 || resultType > 3) return format.FormatId == fmtNOFORMAT;
    // The result type is the bit position: a picture (2) gives 1 << 2, which is kAcceptPicture, so
    // FIMG accepts it and FFIX does not.
    return (FormatInfo(format.FormatId).Accepts & (1u << resultType)) != 0;
}

bool FormatConforms(int functionId, const TFormatSpec& format, const TBaseReport* report) {
    return FormatConforms(FunctionResultType(functionId, report), format);
}

void CheckFormatConforms(int resultType, const TFormatSpec& format, std::string_view callText) {
    if (!FormatConforms(resultType, format))
        throw EIllegalFunctionUse("Format function " + FormatName(format.FormatId) +
                                  " doesn't conform to it's expression: " + std::string(callText));
}

// With '.' as separator, "12.50" becomes "12-50", while "12.00" and "12" both become "12=". A
// separator with nothing after it counts as non-zero, so "12." becomes "12-".
std::string ApplyRRule(std::string_view formatted, char decimalSeparator) {
    std::string s(formatted);
    const std::size_t sep = s.find(decimalSeparator);
    if (sep == std::string::npos) return s + '=';
    const std::string_view after = std::string_view(s).substr(sep + 1);
    // Digits that read as the number 0: all of them zeros.
    bool zeros = !after.empty();
    for (char c : after)
        if (c != '0') zeros = false;
    if (zeros) {
        s.resize(sep);
        return s + '=';
    }
    s[sep] = '-';
    return s;
}

std::string FormatNumber(std::string_view value, const TFormatSpec& format, bool clearZero,
                         const text::TFormatSettings& fs) {
    if (text::Trim(value).empty()) return std::string(value);
    std::string s(value);
    if (const std::size_t dot = s.find('.'); dot != std::string::npos) s[dot] = fs.DecimalSeparator;
    double number = 0;
    if (!text::TryStrToFloat(s, number, fs) && !text::TryStrToGroupedFloat(value, number, fs)) return s;

    const TBaseFormatIDs& info = FormatInfo(format.FormatId);
    if (info.Style == TNumberStyle::None) return s;
    text::TFloatFormat style = FloatFormatOf(info.Style);
    if (style != text::TFloatFormat::ffExponent && std::isfinite(number)) {
        // More integer digits than the width: the scientific form, written
        // as FEXP writes it (the exponent with its sign).
        text::detail::DecimalDigits d = text::detail::ToDecimal(number);
        const int precision = std::clamp(format.Width, 2, 18);
        text::detail::RoundDecimals(d, precision, std::clamp(format.Decimals, 0, 18));
        if (d.exponent > precision)
            style = text::TFloatFormat::ffExponent;
    }
    std::string result(text::Trim(text::FloatToStrF(number, style, format.Width, format.Decimals, fs)));

    if (clearZero) {
        bool otherDigit = false;
        for (char c : result)
            if (c >= '1' && c <= '9') otherDigit = true;
        if (!otherDigit) return std::string();
    }
    if (info.RRule) result = ApplyRRule(result, fs.DecimalSeparator);
    return result;
}

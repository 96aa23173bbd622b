// Text to numbers in the regional notation.
#include <charconv>
#include <cmath>
#include <limits>
#include <string>

#include "text/conversions.h"
#include "text/cp1252.h"
#include "text/errors.h"

namespace text {
namespace {

// Reads whole strings as numbers: a character that does not fit makes the Try functions return
// false with `value` untouched, and StrToFloat, StrToInt64 and StrToInt turn that into
// EConvertError. TryStrToFloat checks the regional notation itself while building a copy with '.'
// as the point, which std::from_chars then converts. TryStrToGroupedFloat checks the thousands
// groups, removes their separators and hands the rest to TryStrToFloat. StrToInt reads through
// TryStrToInt64 and then narrows to 32 bits.
bool isDigit(char c)
{
    return c >= '0' && c <= '9';
}

} // namespace

bool TryStrToFloat(std::string_view s, double& value, const TFormatSettings& fs)
{
    // [blanks] [sign] digits [separator digits] [E [sign] digits] [blanks]:
    // at least one digit before or after the separator.
    const std::string_view t = Trim(s);
    std::string normal;  // the same number with '.' as its point, for from_chars
    std::size_t i = 0;
    bool negative = false;
    // The sign is kept out of `normal`, because from_chars does not accept a leading plus; it is
    // applied to the result at the end.
    if (i < t.size() && (t[i] == '+' || t[i] == '-')) {
        negative = t[i] == '-';
        ++i;
    }
    int mantissaDigits = 0;
    int integerDigits = 0;  // significant integer digits (leading zeros skipped)
    while (i < t.size() && isDigit(t[i])) {
        if (integerDigits > 0 || t[i] != '0')
            ++integerDigits;
        normal += t[i++];
        ++mantissaDigits;
    }
    if (i < t.size() && t[i] == fs.DecimalSeparator) {
        normal += '.';
        ++i;
        while (i < t.size() && isDigit(t[i])) {
            normal += t[i++];
            ++mantissaDigits;
        }
    }
    if (mantissaDigits == 0)
        return false;
    long long exponent = 0;
    if (i < t.size() && (t[i] == 'E' || t[i] == 'e')) {
        normal += 'e';
        ++i;
        bool expNegative = false;
        if (i < t.size() && (t[i] == '+' || t[i] == '-')) {
            expNegative = t[i] == '-';
            normal += t[i++];
        }
        int expDigits = 0;
        while (i < t.size() && isDigit(t[i])) {
            // Stops growing after six digits, so a very long exponent cannot overflow; from_chars
            // still sees every digit through `normal`.
            if (exponent < 100000)
                exponent = exponent * 10 + (t[i] - '0');
            normal += t[i++];
            ++expDigits;
        }
        if (expDigits == 0)
            return false;
        if (expNegative)
            exponent = -exponent;
    }
    if (i != t.size())
        return false;
    double result = 0;
    const auto res = std::from_chars(normal.data(), normal.data() + normal.size(), result);
    if (res.ec == std::errc::result_out_of_range) {
        // Below the smallest double reads as zero; beyond the largest fails.
        if (integerDigits + exponent > 0)
            return false;
        result = 0;
    } else if (res.ec != std::errc() || res.ptr != normal.data() + normal.size()) {
        return false;
    }
    value = negative ? -result : result;
    return true;
}

// Accepts only text whose grouping is beyond doubt. With '.' for thousands and ',' for decimals,
// "1.234,5" and "1.234.567" pass, but "1.234" fails, as its point could be meant as a decimal one.
bool TryStrToGroupedFloat(std::string_view s, double& value, const TFormatSettings& fs)
{
    if (fs.ThousandSeparator == '\0' || fs.ThousandSeparator == fs.DecimalSeparator)
        return false;
    const std::string_view t = Trim(s);
    std::size_t i = 0;
    std::string plain;  // the same number without its separators, for TryStrToFloat
    if (i < t.size() && (t[i] == '+' || t[i] == '-'))
        plain += t[i++];
    int lead = 0;
    while (i < t.size() && isDigit(t[i])) {
        plain += t[i++];
        ++lead;
    }
    if (lead < 1 || lead > 3)
        return false;
    int groups = 0;
    while (i < t.size() && t[i] == fs.ThousandSeparator) {
        ++i;
        // A group has exactly three digits. A fourth one is neither kind of separator, so it ends
        // the loop and fails the end check below.
        for (int k = 0; k < 3; ++k) {
            if (i >= t.size() || !isDigit(t[i]))
                return false;
            plain += t[i++];
        }
        ++groups;
    }
    if (groups == 0)
        return false;
    if (i < t.size() && t[i] == fs.DecimalSeparator) {
        plain += fs.DecimalSeparator;
        ++i;
        int decimals = 0;
        while (i < t.size() && isDigit(t[i])) {
            plain += t[i++];
            ++decimals;
        }
        if (decimals == 0)
            return false;
    } else if (groups < 2) {
        return false;
    }
    if (i != t.size())
        return false;
    return TryStrToFloat(plain, value, fs);
}

double StrToFloat(std::string_view s, const TFormatSettings& fs)
{
    double value = 0;
    if (!TryStrToFloat(s, value, fs))
        throw EConvertError("'" + std::string(s) + "' is not a valid floating point value");
    return value;
}

// Blanks are skipped only in front, so "12 " fails here although TryStrToFloat allows blanks at
// the end.
bool TryStrToInt64(std::string_view s, std::int64_t& value)
{
    // [blanks] [sign] digits, or $hex / 0xhex (up to 16 hex digits, read as
    // the 64-bit pattern).
    std::size_t i = 0;
    while (i < s.size() && s[i] == ' ')
        ++i;
    bool negative = false;
    if (i < s.size() && (s[i] == '+' || s[i] == '-')) {
        negative = s[i] == '-';
        ++i;
    }
    bool hex = false;
    if (i < s.size() && s[i] == '$') {
        hex = true;
        ++i;
    } else if (i + 1 < s.size() && s[i] == '0' && (s[i + 1] == 'x' || s[i + 1] == 'X')) {
        hex = true;
        i += 2;
    }
    if (i == s.size())
        return false;
    std::uint64_t magnitude = 0;
    if (hex) {
        // Leading zeros do not count towards the 16 digits, which are what fills 64 bits; one more
        // would shift bits out.
        int significant = 0;
        for (; i < s.size(); ++i) {
            const int h = HexDigitValue(s[i]);
            if (h < 0)
                return false;
            if (significant > 0 || h != 0)
                ++significant;
            if (significant > 16)
                return false;
            magnitude = (magnitude << 4) | static_cast<std::uint64_t>(h);
        }
        // Sixteen F digits set every bit and so read as -1.
        const auto pattern = static_cast<std::int64_t>(magnitude);
        value = negative ? static_cast<std::int64_t>(0 - magnitude) : pattern;
        return true;
    }
    // The negative range reaches one further, so that -9223372036854775808 can be read.
    const std::uint64_t limit = negative ? std::uint64_t{1} << 63 : (std::uint64_t{1} << 63) - 1;
    for (; i < s.size(); ++i) {
        if (!isDigit(s[i]))
            return false;
        const auto digit = static_cast<std::uint64_t>(s[i] - '0');
        // Tested before multiplying, so magnitude * 10 + digit never passes the limit. After
        // 922337203685477580 a final 8 fails for a positive number, whose bound is then ...579,
        // and passes for a negative one.
        if (magnitude > (limit - digit) / 10)
            return false;
        magnitude = magnitude * 10 + digit;
    }
    // Negating in unsigned arithmetic keeps 2^63 valid, which has no positive signed counterpart.
    value = negative ? static_cast<std::int64_t>(0 - magnitude) : static_cast<std::int64_t>(magnitude);
    return true;
}

std::int64_t StrToInt64(std::string_view s)
{
    std::int64_t value = 0;
    if (!TryStrToInt64(s, value))
        throw EConvertError("'" + std::string(s) + "' is not a valid integer value");
    return value;
}

int StrToInt(std::string_view s)
{
    std::int64_t value = 0;
    bool ok = TryStrToInt64(s, value);
    if (ok) {
        // $hex up to 8 digits is a 32-bit pattern, as the 64-bit reading does for 16.
        const std::string_view t = TrimLeft(s);
        // The text has already been accepted, so one of these characters can only belong to a hex
        // prefix.
        const bool hex = t.find_first_of("$xX") != std::string_view::npos;
        // $FFFFFFFF arrives as 4294967295 and becomes -1; the same number in decimal is left alone
        // and fails the range check.
        if (hex && value > std::numeric_limits<std::int32_t>::max() && value <= 0xFFFFFFFFLL)
            value = static_cast<std::int32_t>(static_cast<std::uint32_t>(value));
        ok = value >= std::numeric_limits<std::int32_t>::min() && value <= std::numeric_limits<std::int32_t>::max();
    }
    if (!ok)
        throw EConvertError("'" + std::string(s) + "' is not a valid integer value");
    return static_cast<int>(value);
}

std::string IntToStr(std::int64_t value)
{
    return std::to_string(value);
}

// Takes either letter case and gives -1 for anything else, which TryStrToInt64 relies on to reject
// a character.
int HexDigitValue(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

} // namespace text

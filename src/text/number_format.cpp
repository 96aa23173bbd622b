// Numbers to text: the general form, the fixed, number, currency and
// scientific styles, and the number-picture language.
#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "text/conversions.h"
#include "text/decimal.h"

namespace text {
namespace {

using detail::DecimalDigits;

// Turns a double into decimal digits with detail::ToDecimal, rounds those digits rather than the
// binary value, and only then lays them out as text. FloatToStr first tries the short route
// through FloatToShortChars and falls back to FloatToStrF, which chooses a layout by style.
// FormatFloat splits a picture into sections, reads the chosen one into a PictureLayout, fits the
// digits to it and writes the section out with applyPicture. NaN and the infinities must be turned
// away before ToDecimal, which takes finite values only. Nothing is kept between calls: separators
// and currency layouts arrive with the settings.
constexpr int kGeneralPrecision = 15;
constexpr int kPictureMaxDigits = 15;

// Expects a value already found not to be finite. NaN has to be tested first, as it compares false
// with 0 and would come out as "INF".
std::string nonFinite(double value)
{
    if (std::isnan(value))
        return "NAN";
    return value < 0 ? "-INF" : "INF";
}

// minDigits pads with zeros but never cuts: with alwaysSign and minDigits 2, 7 gives "+07" and 123
// gives "+123".
std::string exponentText(int exponent, bool alwaysSign, int minDigits)
{
    std::string out;
    if (exponent < 0)
        out += '-';
    else if (alwaysSign)
        out += '+';
    std::string digits = std::to_string(std::abs(exponent));
    if (static_cast<int>(digits.size()) < minDigits)
        digits.insert(0, static_cast<std::size_t>(minDigits) - digits.size(), '0');
    return out + digits;
}

// General form of rounded digits: plain when the value has at most `precision`
// integer digits and is not below 0.00001, scientific "1.5E-7" otherwise.
std::string generalForm(const DecimalDigits& d, int precision, int expDigits, char decimalSeparator)
{
    // Zero has no digits, so d.digits[0] below would not exist; leaving here also keeps a minus
    // sign off a negative value that was rounded to zero.
    if (d.IsZero())
        return "0";
    std::string out = d.negative ? "-" : "";
    // The exponent is the number of integer digits when positive. 0.00001 is "1" with exponent -4
    // and stays plain; 0.000001 has exponent -5 and goes scientific.
    if (d.exponent > precision || d.exponent < -4) {
        out += d.digits[0];
        if (d.digits.size() > 1) {
            out += decimalSeparator;
            out.append(d.digits, 1);
        }
        out += 'E';
        // The stored form has its point before the first digit and the written one after it, hence
        // one less: 0.15 x 10^-6 becomes 1.5E-7.
        out += exponentText(d.exponent - 1, false, expDigits);
        return out;
    }
    // The integer digits (zeros after the significant ones), then the
    // fraction (zeros before them), written straight into the result.
    const int size = static_cast<int>(d.digits.size());
    if (d.exponent <= 0) {
        out += '0';
    } else {
        // Stored digits carry no trailing zeros, so 1200 is "12" with exponent 4: two digits are
        // copied and two zeros added.
        const int whole = std::min(d.exponent, size);
        out.append(d.digits, 0, static_cast<std::size_t>(whole));
        out.append(static_cast<std::size_t>(d.exponent - whole), '0');
    }
    // Digits remain for the fraction only when there are more of them than integer places;
    // otherwise no separator is written. 0.00125 is "125" with exponent -2, so two zeros come
    // before its digits.
    if (size > d.exponent) {
        out += decimalSeparator;
        if (d.exponent < 0)
            out.append(static_cast<std::size_t>(-d.exponent), '0');
        out.append(d.digits, static_cast<std::size_t>(std::max(d.exponent, 0)), std::string::npos);
    }
    return out;
}

// "d.dddE+dd": `precision` significant digits, the exponent's sign always.
std::string exponentForm(const DecimalDigits& d, int precision, int expDigits, char decimalSeparator)
{
    std::string mantissa = d.digits;
    // The caller has already rounded to `precision`, so this only pads: "15" at precision 4
    // becomes "1500". Zero, which has no digits, becomes all zeros, and mantissa[0] then exists.
    mantissa.resize(static_cast<std::size_t>(precision), '0');
    std::string out = d.negative && !d.IsZero() ? "-" : "";
    out += mantissa[0];
    if (precision > 1) {
        out += decimalSeparator;
        out.append(mantissa, 1);
    }
    out += 'E';
    // Zero is kept with exponent 0, and taking one off would print it as E-1.
    out += exponentText(d.IsZero() ? 0 : d.exponent - 1, true, expDigits);
    return out;
}

// Takes the amount without a sign, since the place of the minus or the parentheses depends on the
// layout number. Numbers outside the listed cases fall to the defaults, which are layouts 3 and
// 15.
std::string currencyLayout(const std::string& amount, bool negative, const TFormatSettings& fs)
{
    const std::string& c = fs.CurrencyString;
    if (!negative) {
        switch (fs.CurrencyFormat) {
        case 0: return c + amount;
        case 1: return amount + c;
        case 2: return c + " " + amount;
        default: return amount + " " + c;
        }
    }
    switch (fs.NegCurrFormat) {
    case 0: return "(" + c + amount + ")";
    case 1: return "-" + c + amount;
    case 2: return c + "-" + amount;
    case 3: return c + amount + "-";
    case 4: return "(" + amount + c + ")";
    case 5: return "-" + amount + c;
    case 6: return amount + "-" + c;
    case 7: return amount + c + "-";
    case 8: return "-" + amount + " " + c;
    case 9: return "-" + c + " " + amount;
    case 10: return amount + " " + c + "-";
    case 11: return c + " " + amount + "-";
    case 12: return c + " -" + amount;
    case 13: return amount + "- " + c;
    case 14: return "(" + c + " " + amount + ")";
    default: return "(" + amount + " " + c + ")";
    }
}

// ---- the number-picture language ---------------------------------------

bool isQuote(char c)
{
    return c == '"' || c == '\'';
}

// Cuts the picture at semicolons outside quotes; an unclosed quote hides all later semicolons. The
// result has one to three sections, some perhaps empty, and they are views into `picture`, which
// must outlive them.
std::vector<std::string_view> splitSections(std::string_view picture)
{
    std::vector<std::string_view> sections;
    std::size_t start = 0;
    char quote = 0;
    for (std::size_t i = 0; i < picture.size(); ++i) {
        const char c = picture[i];
        if (quote) {
            if (c == quote)
                quote = 0;
        } else if (isQuote(c)) {
            quote = c;
        } else if (c == ';') {
            sections.push_back(picture.substr(start, i - start));
            start = i + 1;
        }
    }
    sections.push_back(picture.substr(std::min(start, picture.size())));
    if (sections.size() > 3)
        sections.resize(3);  // a fourth section and beyond are ignored
    return sections;
}

// An E is an exponent only with a sign right after it; any other E in a picture is literal text.
bool isExponentAt(std::string_view s, std::size_t i)
{
    return (s[i] == 'E' || s[i] == 'e') && i + 1 < s.size() && (s[i + 1] == '+' || s[i + 1] == '-');
}

// What one section asks for, gathered before a digit is written: applyPicture must know the total
// of integer placeholders to tell which digit the first one stands for.
struct PictureLayout {
    int intPlaceholders = 0;
    int fracPlaceholders = 0;
    int minInt = 0;   // integer digits always written (from the first '0' before the point)
    int minFrac = 0;  // fraction digits always written (up to the last '0' after the point)
    bool thousands = false;
    bool scientific = false;
    // Minimum exponent digits, from the zeros after the sign, at most 4.
    int expDigits = 0;
};

// Follows the same quote and exponent rules as applyPicture, and the two must stay in step, or the
// counts would not match the placeholders met when writing. "#,##0.0#" gives intPlaceholders 4,
// minInt 1, fracPlaceholders 2, minFrac 1 and thousands set.
PictureLayout readLayout(std::string_view section)
{
    PictureLayout l;
    bool point = false;
    int firstZero = -1;
    for (std::size_t i = 0; i < section.size(); ++i) {
        const char c = section[i];
        if (isQuote(c)) {
            const auto close = section.find(c, i + 1);
            i = close == std::string_view::npos ? section.size() : close;
        } else if (c == '0' || c == '#') {
            if (!point) {
                if (c == '0' && firstZero < 0)
                    firstZero = l.intPlaceholders;
                ++l.intPlaceholders;
            } else {
                ++l.fracPlaceholders;
                // The last '0' sets the minimum, so it also forces any '#' before it: ".0#0"
                // always writes three fraction digits.
                if (c == '0')
                    l.minFrac = l.fracPlaceholders;
            }
        } else if (c == '.') {
            point = true;
        } else if (c == ',') {
            l.thousands = true;
        } else if (isExponentAt(section, i)) {
            if (!l.scientific) {
                l.scientific = true;
                i += 2;
                while (i < section.size() && section[i] == '0') {
                    ++l.expDigits;
                    ++i;
                }
                // Steps back onto the last character consumed, as the loop's own ++i would
                // otherwise skip the one after the zeros.
                --i;
                l.expDigits = std::min(l.expDigits, 4);
            } else {
                // Only the first exponent counts; zeros after a later one are ordinary
                // placeholders, here as in applyPicture.
                ++i;
            }
        }
    }
    // Every place from the first '0' to the point is mandatory: in "#00" the first '0' is
    // placeholder 1 of 3, so minInt is 2.
    if (firstZero >= 0)
        l.minInt = l.intPlaceholders - firstZero;
    return l;
}

struct PictureDigits {
    std::string integer;   // integer digits to write, already padded to the minimum
    std::string fraction;  // fraction digits to write
    // The power of ten to print; set and used only for a scientific section.
    int exponent = 0;
    bool zero = true;      // the rounded value is zero
};

// Rounds a finite value to what the layout can show and splits it at the point. The sign is not
// passed on: FormatFloat decides it and hands it to applyPicture.
PictureDigits pictureDigits(double value, const PictureLayout& l)
{
    PictureDigits p;
    DecimalDigits d = detail::ToDecimal(value);
    if (l.scientific) {
        const int total = std::clamp(l.intPlaceholders + l.fracPlaceholders, 1, 18);
        // Rounding must come before the exponent is taken, as a carry can raise it: 9.996 under
        // "0.00E+00" keeps three digits, becomes 10.0 and is written with mantissa 1.00 and
        // exponent +01.
        detail::RoundDigits(d, total);
        p.zero = d.IsZero();
        // The integer placeholders take that many digits out of the exponent: 1234.5 has exponent
        // 4, so one placeholder leaves 3 and a mantissa of 1.23.
        p.exponent = p.zero ? 0 : d.exponent - l.intPlaceholders;
        std::string mantissa = d.digits;
        mantissa.resize(static_cast<std::size_t>(total), '0');
        const auto split = static_cast<std::size_t>(std::min(l.intPlaceholders, total));
        p.integer = mantissa.substr(0, split);
        p.fraction = mantissa.substr(split, static_cast<std::size_t>(l.fracPlaceholders));
        // Significant digits never start with a zero, so only a zero value is affected here. Its
        // zeros go, and minInt alone decides how many come back.
        const auto nonZero = p.integer.find_first_not_of('0');
        p.integer.erase(0, nonZero == std::string::npos ? p.integer.size() : nonZero);
    } else {
        // Rounds to the placeholders after the point, within 15 significant digits in all. 2.675
        // with two of them keeps three digits of "2675" and gives 2.68.
        detail::RoundDecimals(d, kPictureMaxDigits, l.fracPlaceholders);
        p.zero = d.IsZero();
        p.integer = detail::IntegerDigits(d);
        p.fraction = detail::FractionDigits(d, l.fracPlaceholders);
    }
    // Removes zeros that fall on optional places: 1.5 under "0.0##" starts with fraction "500" and
    // ends with "5", while 2 keeps one zero because minFrac is 1.
    while (static_cast<int>(p.fraction.size()) > l.minFrac && p.fraction.back() == '0')
        p.fraction.pop_back();
    if (static_cast<int>(p.integer.size()) < l.minInt)
        p.integer.insert(0, static_cast<std::size_t>(l.minInt) - p.integer.size(), '0');
    return p;
}

// Writes the section from left to right, filling placeholders from `p` and copying literals. `l`
// and `p` must come from this same section. The minus goes before everything, literal text
// included.
std::string applyPicture(std::string_view section, const PictureLayout& l, const PictureDigits& p,
                         bool minus, const TFormatSettings& fs)
{
    std::string out = minus ? "-" : "";
    const int digitCount = static_cast<int>(p.integer.size());
    const char groupSeparator = l.thousands ? fs.ThousandSeparator : '\0';
    auto putIntegerDigit = [&](int index) {
        out += p.integer[static_cast<std::size_t>(index)];
        // A separator follows a digit that has a multiple of three digits to its right: in
        // 1234567, after the 1 and the 4.
        const int fromRight = digitCount - 1 - index;
        if (groupSeparator != '\0' && fromRight > 0 && fromRight % 3 == 0)
            out += groupSeparator;
    };
    // With no integer placeholder the integer digits go just before the
    // decimal point (or the first fraction digit, or the exponent).
    bool integerWritten = l.intPlaceholders > 0;
    auto writeIntegerIfPending = [&] {
        if (!integerWritten) {
            for (int i = 0; i < digitCount; ++i)
                putIntegerDigit(i);
            integerWritten = true;
        }
    };
    int intIndex = 0;
    int fracIndex = 0;
    bool point = false;
    bool exponentDone = false;
    for (std::size_t i = 0; i < section.size(); ++i) {
        const char c = section[i];
        if (isQuote(c)) {
            const auto close = section.find(c, i + 1);
            const auto end = close == std::string_view::npos ? section.size() : close;
            out.append(section.substr(i + 1, end - i - 1));
            i = end;
        } else if ((c == '0' || c == '#') && !point) {
            // Placeholder k stands for the digit at position (P-1-k) from the
            // right; the first one also takes any digits beyond the placeholders.
            const int k = intIndex++;
            const int fromRight = l.intPlaceholders - 1 - k;
            // 12345 under "#,##0" has five digits for four placeholders, so the 1 goes out here
            // and the placeholders take 2, 3, 4 and 5.
            if (k == 0)
                for (int j = 0; j < digitCount - l.intPlaceholders; ++j)
                    putIntegerDigit(j);
            // A placeholder further left than the number reaches writes nothing. Mandatory zeros
            // are not its concern, as pictureDigits has already padded them into p.integer.
            if (fromRight < digitCount)
                putIntegerDigit(digitCount - 1 - fromRight);
        } else if (c == '0' || c == '#') {
            writeIntegerIfPending();
            // The fraction may be shorter than its placeholders once optional zeros are gone; the
            // remaining ones write nothing.
            if (fracIndex < static_cast<int>(p.fraction.size()))
                out += p.fraction[static_cast<std::size_t>(fracIndex)];
            ++fracIndex;
        } else if (c == '.') {
            if (!point) {
                writeIntegerIfPending();
                point = true;
                // Without fraction digits the separator is left out too, so 3 under "0.##" is "3".
                if (!p.fraction.empty())
                    out += fs.DecimalSeparator;
            }
        } else if (c == ',') {
            // thousands separators are placed with the digits
        } else if (isExponentAt(section, i)) {
            if (!exponentDone && l.scientific) {
                writeIntegerIfPending();
                exponentDone = true;
                out += c;
                // "E+" asks for a sign on every exponent, "E-" only for the minus of a negative
                // one.
                out += exponentText(p.exponent, section[i + 1] == '+', l.expDigits);
                i += 2;
                while (i < section.size() && section[i] == '0')
                    ++i;
                --i;
            } else {
                out += c;
            }
        } else {
            out += c;
        }
    }
    // A section of literal text alone has no placeholder, point or exponent to trigger the integer
    // digits, so only its text comes out.
    return out;
}

} // namespace

std::string FloatToStr(double value, const TFormatSettings& fs)
{
    char buf[kShortNumberChars];
    // A length of 0 can only mean that the value did not qualify, since a written number has at
    // least one character.
    if (const std::size_t n = FloatToShortChars(value, fs, buf))
        return std::string(buf, n);
    return FloatToStrF(value, TFloatFormat::ffGeneral, kGeneralPrecision, 0, fs);
}

// A value with at most four decimals and at most 15 significant digits
// (amounts, measures, whole numbers), written straight: the same text as the
// general form, whose digits for such a value are whole's (FewDecimals).
std::size_t FloatToShortChars(double value, const TFormatSettings& fs, char* buf)
{
    std::uint64_t digits = 0;
    int k = 0;
    // From sixteen digits on, the general form would round to kGeneralPrecision, so the direct
    // text could differ. Zero, NaN and the infinities are refused by FewDecimals and also take the
    // longer route.
    if (!detail::FewDecimals(std::fabs(value), digits, k) || digits >= 1000000000000000ull)
        return 0;
    return DecimalDigitsToChars(value < 0, digits, k, fs.DecimalSeparator, buf);
}

// Writes digits / 10^k and returns the length; no terminating null is added. `buf` must hold the
// sign, the digits with any zeros put in front, and the separator. For example, 5 with k = 2
// becomes "005" and is written as 0, separator, 05.
std::size_t DecimalDigitsToChars(bool negative, std::uint64_t digits, int k, char decimalSeparator, char* buf)
{
    static constexpr char kPairs[] = "00010203040506070809101112131415161718192021222324252627282930313233343536373839"
                                     "40414243444546474849505152535455565758596061626364656667686970717273747576777879"
                                     "8081828384858687888990919293949596979899";
    // The digits from the last, two at a time, then zeros in front up to
    // k + 1 of them (a whole part of 0).
    char text[24];
    char* const end = text + sizeof text;
    char* p = end;
    std::uint64_t v = digits;
    while (v >= 100) {
        const std::uint64_t rest = v / 100;
        // The remainder below 100 indexes two characters per entry: for 1234 it is 34, so the pair
        // starts at 68.
        const auto pair = static_cast<std::size_t>(v - rest * 100) * 2;
        p -= 2;
        p[0] = kPairs[pair];
        p[1] = kPairs[pair + 1];
        v = rest;
    }
    // One or two digits are left. A single one is written alone to avoid a leading zero, and this
    // branch also gives "0" when `digits` is 0.
    if (v >= 10) {
        p -= 2;
        p[0] = kPairs[v * 2];
        p[1] = kPairs[v * 2 + 1];
    } else {
        *--p = static_cast<char>('0' + v);
    }
    while (end - p < k + 1)
        *--p = '0';
    const auto wholeDigits = static_cast<std::size_t>(end - p - k);
    char* out = buf;
    if (negative)
        *out++ = '-';
    std::memcpy(out, p, wholeDigits);
    out += wholeDigits;
    if (k > 0) {
        *out++ = decimalSeparator;
        std::memcpy(out, end - k, static_cast<std::size_t>(k));
        out += k;
    }
    return static_cast<std::size_t>(out - buf);
}

// `digits` has two meanings: the decimals for the fixed, number and currency styles, and the
// minimum exponent digits (0 to 4) for the general and exponent styles.
std::string FloatToStrF(double value, TFloatFormat format, int precision, int digits, const TFormatSettings& fs)
{
    if (!std::isfinite(value))
        return nonFinite(value);
    precision = std::clamp(precision, 2, 18);
    DecimalDigits d = detail::ToDecimal(value);
    switch (format) {
    case TFloatFormat::ffGeneral:
        detail::RoundDigits(d, precision);
        return generalForm(d, precision, std::clamp(digits, 0, 4), fs.DecimalSeparator);
    case TFloatFormat::ffExponent:
        detail::RoundDigits(d, precision);
        return exponentForm(d, precision, std::clamp(digits, 0, 4), fs.DecimalSeparator);
    case TFloatFormat::ffFixed:
    case TFloatFormat::ffNumber:
    case TFloatFormat::ffCurrency:
        break;
    }
    digits = std::clamp(digits, 0, 18);
    detail::RoundDecimals(d, precision, digits);
    // More integer digits than `precision` cannot be shown truthfully in plain form, so the
    // general form goes scientific. The test follows the rounding because of carries: 99.6 at
    // precision 2 without decimals becomes 100, which has three integer digits.
    if (d.exponent > precision)
        return generalForm(d, precision, std::clamp(digits, 0, 4), fs.DecimalSeparator);
    std::string integer = detail::IntegerDigits(d);
    // IntegerDigits gives nothing for a value below 1.
    if (integer.empty())
        integer.push_back('0');
    if (format != TFloatFormat::ffFixed)
        integer = detail::GroupThousands(integer, fs.ThousandSeparator);
    std::string amount = integer;
    if (digits > 0) {
        amount += fs.DecimalSeparator;
        amount += detail::FractionDigits(d, digits);
    }
    // Judged after rounding, so -0.001 with two decimals carries no minus and no parentheses.
    const bool negative = d.negative && !d.IsZero();
    if (format == TFloatFormat::ffCurrency)
        return currencyLayout(amount, negative, fs);
    return negative ? "-" + amount : amount;
}

// The sections serve positive, negative and zero values in that order. A missing or empty one
// gives way to the first, and if that is empty too the value is written by FloatToStr.
std::string FormatFloat(std::string_view picture, double value, const TFormatSettings& fs)
{
    if (!std::isfinite(value))
        return nonFinite(value);
    const auto sections = splitSections(picture);
    auto usable = [&sections](std::size_t i) { return i < sections.size() && !sections[i].empty(); };
    std::size_t index = value > 0 ? 0 : value < 0 ? 1 : 2;
    if (!usable(index))
        index = 0;
    if (!usable(index))
        return FloatToStr(value, fs);
    PictureLayout layout = readLayout(sections[index]);
    PictureDigits digits = pictureDigits(value, layout);
    if (digits.zero && index != 2) {
        // A value that rounds to zero is written as zero: with the zero
        // section when there is one, else without a minus sign.
        const std::size_t zeroIndex = usable(2) ? 2 : 0;
        // The digits were fitted to another section's placeholders, so layout and digits are both
        // made anew. Without a zero section, -0.001 under "0.00;(0.00)" moves to the first section
        // and loses its parentheses.
        if (zeroIndex != index) {
            index = zeroIndex;
            layout = readLayout(sections[index]);
            digits = pictureDigits(0.0, layout);
        }
        return applyPicture(sections[index], layout, digits, false, fs);
    }
    // A negative section brings its own marks, such as parentheses; the minus is added only when a
    // negative value borrows the first section.
    const bool minus = value < 0 && index == 0;
    return applyPicture(sections[index], layout, digits, minus, fs);
}

} // namespace text

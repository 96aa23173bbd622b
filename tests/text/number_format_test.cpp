/*
 * Checks how a double becomes text in the plain form, in the fixed, number, currency, exponent and
 * general styles, and through number pictures. Most tests are tables that run each value through
 * both Italian and US settings, so a row shows which characters come from the settings and which
 * from the value. Rounding goes by the decimal digits a reader would write down, half away from
 * zero, and not by the binary value underneath. One test instead compares two routes to the same
 * text over many generated values.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include "text/conversions.h"

using namespace text;

namespace {

// Italian text has a decimal comma, points between thousands and the euro sign, byte \x80, after
// the amount. US text has the point and comma the other way round and the dollar sign in front.
const TFormatSettings kIt = TFormatSettings::Italian();
const TFormatSettings kEn = TFormatSettings::EnglishUS();

// One value with its text under both settings; the English text also labels the row when a check
// fails.
struct GeneralCase {
    double value;
    const char* italian;
    const char* english;
};

} // namespace

TEST(FloatToStr, GeneralFormWithFifteenDigits)
{
    // Up to fifteen digits before the point are written plainly, and 1e15, the first value with
    // sixteen, takes an exponent. At the small end 0.00001 is still plain and 0.0000099 becomes
    // 9.9E-6. Rounding to fifteen digits hides binary noise: 0.1 + 0.2 is slightly above 0.3 and
    // reads 0.3. Negative zero loses its sign.
    const GeneralCase cases[] = {
        {0, "0", "0"},
        {-0.0, "0", "0"},
        {1, "1", "1"},
        {-1.5, "-1,5", "-1.5"},
        {2.5, "2,5", "2.5"},
        {123.456, "123,456", "123.456"},
        {0.1 + 0.2, "0,3", "0.3"},
        {1.0 / 3, "0,333333333333333", "0.333333333333333"},
        {2.0 / 3, "0,666666666666667", "0.666666666666667"},
        {0.0001, "0,0001", "0.0001"},
        {0.00001, "0,00001", "0.00001"},
        {0.0000123, "0,0000123", "0.0000123"},
        {0.0000099, "9,9E-6", "9.9E-6"},
        {1.5e-7, "1,5E-7", "1.5E-7"},
        {-1.5e-7, "-1,5E-7", "-1.5E-7"},
        {1e-10, "1E-10", "1E-10"},
        {999999999999999, "999999999999999", "999999999999999"},
        {1e15, "1E15", "1E15"},
        {1234567890123456, "1,23456789012346E15", "1.23456789012346E15"},
        {1e20, "1E20", "1E20"},
        {-1e100, "-1E100", "-1E100"},
        {std::numeric_limits<double>::max(), "1,79769313486232E308", "1.79769313486232E308"},
        {123456.7, "123456,7", "123456.7"},
        {0.999999999999999944, "1", "1"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.english);
        EXPECT_EQ(FloatToStr(c.value, kIt), c.italian);
        EXPECT_EQ(FloatToStr(c.value, kEn), c.english);
    }
}

TEST(FloatToStr, ShortcutForFewDecimalsGivesTheGeneralForm)
{
    // FloatToStr writes amounts with at most four decimals straight; every
    // value must read as the fifteen-digit general form writes it.
    std::vector<double> values = {0.0, -0.0, 1e-4, 1.5e-4, 9.9999e-5, 0.5, -0.25, 1, 10, 1e13, 99999999999999.0,
                                  1e14, 123456789012.3456, 12345678901.2345, 0.1 + 0.2, 1.005, 2.675, 99996.96,
                                  -1234.5, 1e15, 123456789012345.0, 4503599627370496.5};
    // The starting value must not be zero, because shifts and exclusive-ors would then give
    // nothing but zeros.
    std::uint64_t state = 88172645463325252ull;
    auto next = [&state] {
        state ^= state << 13;
        state ^= state >> 7;
        state ^= state << 17;
        return state;
    };
    for (int i = 0; i < 200000; ++i) {
        // Zero to five decimals are drawn, so some values have one more than the shortcut takes
        // and must go the general way.
        const int decimals = static_cast<int>(next() % 6);
        const double scale = std::pow(10.0, decimals);
        // Dividing a number below 1e14 by a power of ten from 0 to 13 spreads the values over many
        // magnitudes.
        const double whole = static_cast<double>(next() % 100000000000000ull) / std::pow(10.0, static_cast<double>(next() % 14));
        // Rounding at the chosen scale yields the double nearest to a short decimal: 12.3456 with
        // two decimals becomes 1235 / 100 = 12.35.
        values.push_back((next() & 1 ? -1 : 1) * std::round(whole * scale) / scale);
    }
    for (const double v : values) {
        // The reference is the general style with fifteen significant digits and no minimum
        // exponent width. The assertion stops at the first difference.
        ASSERT_EQ(FloatToStr(v, kIt), FloatToStrF(v, TFloatFormat::ffGeneral, 15, 0, kIt)) << v;
        ASSERT_EQ(FloatToStr(v, kEn), FloatToStrF(v, TFloatFormat::ffGeneral, 15, 0, kEn)) << v;
    }
}

TEST(FloatToStr, NonFiniteValues)
{
    // Values that are not finite have no digits to lay out, so they give fixed words, with a sign
    // for negative infinity.
    EXPECT_EQ(FloatToStr(std::numeric_limits<double>::quiet_NaN(), kIt), "NAN");
    EXPECT_EQ(FloatToStr(std::numeric_limits<double>::infinity(), kIt), "INF");
    EXPECT_EQ(FloatToStr(-std::numeric_limits<double>::infinity(), kIt), "-INF");
}

namespace {

struct StyleCase {
    const char* name;
    double value;
    TFloatFormat format;
    // Significant digits, applied before the decimals: 1234.5678 at precision 4 becomes 1235, and
    // two decimals then give 1235.00.
    int precision;
    // The meaning depends on the style: decimals for fixed, number and currency, but the least
    // number of exponent digits for exponent and general.
    int digits;
    const char* italian;
    const char* english;
};

} // namespace

TEST(FloatToStrF, Styles)
{
    using F = TFloatFormat;
    // When the whole part has more digits than the precision, fixed and number fall back to an
    // exponent: 1234567 at precision 4 gives 1.235E06. Out-of-range arguments are adjusted, not
    // refused: precision 25 acts as 18, general precision 1 as 2, and 9 exponent digits as 4.
    const StyleCase cases[] = {
        // fixed
        {"fixed 2", 3.14159, F::ffFixed, 18, 2, "3,14", "3.14"},
        {"fixed 0", 3.14159, F::ffFixed, 18, 0, "3", "3"},
        {"fixed pads", 1500, F::ffFixed, 18, 2, "1500,00", "1500.00"},
        {"fixed no separators", 1234567.891, F::ffFixed, 18, 2, "1234567,89", "1234567.89"},
        {"fixed half up on decimal value", 2.675, F::ffFixed, 18, 2, "2,68", "2.68"},
        {"fixed 1.005", 1.005, F::ffFixed, 18, 2, "1,01", "1.01"},
        {"fixed half away from zero", 2.5, F::ffFixed, 18, 0, "3", "3"},
        {"fixed negative half", -2.5, F::ffFixed, 18, 0, "-3", "-3"},
        {"fixed 0.5", 0.5, F::ffFixed, 18, 0, "1", "1"},
        {"fixed small", 0.004, F::ffFixed, 18, 2, "0,00", "0.00"},
        {"fixed negative to zero", -0.001, F::ffFixed, 18, 2, "0,00", "0.00"},
        {"fixed zero", 0, F::ffFixed, 18, 2, "0,00", "0.00"},
        {"fixed precision limits digits", 1234.5678, F::ffFixed, 6, 2, "1234,57", "1234.57"},
        {"fixed precision fills zeros", 1234.5678, F::ffFixed, 4, 2, "1235,00", "1235.00"},
        {"fixed falls back", 1234567, F::ffFixed, 4, 2, "1,235E06", "1.235E06"},
        {"fixed huge", 1e20, F::ffFixed, 18, 2, "1E20", "1E20"},
        {"fixed carry", 9.995, F::ffFixed, 18, 2, "10,00", "10.00"},
        // number
        {"number", 1234567.891, F::ffNumber, 18, 2, "1.234.567,89", "1,234,567.89"},
        {"number negative", -1234.5, F::ffNumber, 18, 2, "-1.234,50", "-1,234.50"},
        {"number carry into group", 999.999, F::ffNumber, 18, 2, "1.000,00", "1,000.00"},
        {"number small", 123, F::ffNumber, 18, 0, "123", "123"},
        {"number million", 1000000, F::ffNumber, 18, 0, "1.000.000", "1,000,000"},
        {"number falls back", 123456789, F::ffNumber, 5, 0, "1,2346E8", "1.2346E8"},
        // currency
        {"currency", 1234.56, F::ffCurrency, 18, 2, "1.234,56 \x80", "$1,234.56"},
        {"currency negative", -1234.56, F::ffCurrency, 18, 2, "-1.234,56 \x80", "-$1,234.56"},
        {"currency rounds", 0.5, F::ffCurrency, 18, 0, "1 \x80", "$1"},
        {"currency negative to zero", -0.001, F::ffCurrency, 18, 2, "0,00 \x80", "$0.00"},
        {"currency million", 1000000, F::ffCurrency, 18, 2, "1.000.000,00 \x80", "$1,000,000.00"},
        // scientific
        {"exponent", 1234.5, F::ffExponent, 4, 2, "1,235E+03", "1.235E+03"},
        {"exponent no min digits", 1234.5, F::ffExponent, 4, 0, "1,235E+3", "1.235E+3"},
        {"exponent negative exp", 0.00012345, F::ffExponent, 3, 2, "1,23E-04", "1.23E-04"},
        {"exponent zero", 0, F::ffExponent, 4, 2, "0,000E+00", "0.000E+00"},
        {"exponent negative", -1, F::ffExponent, 2, 1, "-1,0E+0", "-1.0E+0"},
        {"exponent four digits", 1e100, F::ffExponent, 5, 4, "1,0000E+0100", "1.0000E+0100"},
        {"exponent digits capped at 4", 5, F::ffExponent, 3, 9, "5,00E+0000", "5.00E+0000"},
        {"exponent precision 18 max", 1.5, F::ffExponent, 25, 2, "1,50000000000000000E+00", "1.50000000000000000E+00"},
        {"exponent carry", 9.9999, F::ffExponent, 3, 2, "1,00E+01", "1.00E+01"},
        {"exponent default width", 3.14159, F::ffExponent, 18, 2, "3,14159000000000000E+00", "3.14159000000000000E+00"},
        // general
        {"general", 1234.5678, F::ffGeneral, 6, 0, "1234,57", "1234.57"},
        {"general scientific", 1234567, F::ffGeneral, 6, 0, "1,23457E6", "1.23457E6"},
        {"general exponent digits", 1234567, F::ffGeneral, 6, 2, "1,23457E06", "1.23457E06"},
        {"general precision min 2", 3.14159, F::ffGeneral, 1, 0, "3,1", "3.1"},
        {"general small", 0.0000012, F::ffGeneral, 15, 0, "1,2E-6", "1.2E-6"},
    };
    // Several rows test the carry: 9.9999 at three digits becomes 1.00E+01, with the exponent
    // raised, and 999.999 becomes 1,000.00 with a new group. A negative value that rounds to zero
    // loses its minus.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(FloatToStrF(c.value, c.format, c.precision, c.digits, kIt), c.italian);
        EXPECT_EQ(FloatToStrF(c.value, c.format, c.precision, c.digits, kEn), c.english);
    }
}

TEST(FloatToStrF, CurrencyLayouts)
{
    TFormatSettings fs = TFormatSettings::EnglishUS();
    // A plain letter as the currency sign makes its place and the spaces around it easy to see.
    fs.CurrencyString = "C";
    const char* positive[] = {"C1.50", "1.50C", "C 1.50", "1.50 C"};
    for (int f = 0; f < 4; ++f) {
        SCOPED_TRACE(f);
        // The loop index is the layout number, so the order of the expected texts matters.
        fs.CurrencyFormat = f;
        EXPECT_EQ(FloatToStrF(1.5, TFloatFormat::ffCurrency, 18, 2, fs), positive[f]);
    }
    const char* negative[] = {"(C1.50)", "-C1.50", "C-1.50", "C1.50-", "(1.50C)", "-1.50C", "1.50-C", "1.50C-",
                              "-1.50 C", "-C 1.50", "1.50 C-", "C 1.50-", "C -1.50", "1.50- C", "(C 1.50)",
                              "(1.50 C)"};
    for (int f = 0; f < 16; ++f) {
        SCOPED_TRACE(f);
        // Negative amounts have sixteen layouts of their own. Numbers 0, 4, 14 and 15 use
        // parentheses in place of the minus sign, and the layout left over from the positive loop
        // has no effect on them.
        fs.NegCurrFormat = f;
        EXPECT_EQ(FloatToStrF(-1.5, TFloatFormat::ffCurrency, 18, 2, fs), negative[f]);
    }
}

namespace {

// A picture and a value with the text expected under both settings; pictures are written in US
// style, with a point for decimals and a comma for grouping, whatever the settings.
struct PictureCase {
    const char* picture;
    double value;
    const char* italian;
    const char* english;
};

} // namespace

TEST(FormatFloat, PictureLanguage)
{
    // A 0 forces a digit and a # shows one where the value has it, so "#" turns zero into empty
    // text. Digits beyond the leftmost placeholder are kept: "00-00" makes 123456 into 1234-56.
    // Sections split at semicolons outside quotes into positive, negative and zero, and the choice
    // follows rounding: -0.001 with two decimals takes the zero section. An empty negative section
    // falls back to the first one with a minus.
    const PictureCase cases[] = {
        {"0.00", 3.14159, "3,14", "3.14"},
        {"0.00", 2.675, "2,68", "2.68"},
        {"0.00", 1.005, "1,01", "1.01"},
        {"0", 2.5, "3", "3"},
        {"0", -2.5, "-3", "-3"},
        {"0", 0, "0", "0"},
        {"#", 0, "", ""},
        {"#", 7, "7", "7"},
        {"00000", 42, "00042", "00042"},
        {"#,##0.00", 1234567.891, "1.234.567,89", "1,234,567.89"},
        {"#,##0.00", -1234.5, "-1.234,50", "-1,234.50"},
        {"#,##0.00", 0.5, "0,50", "0.50"},
        {"#,##0", 999999.6, "1.000.000", "1,000,000"},
        {"0,000", 1234567, "1.234.567", "1,234,567"},
        {"#,##0", 123, "123", "123"},
        {"#.##", 0.5, ",5", ".5"},
        {"#.##", 5, "5", "5"},
        {"0.##", 5.1, "5,1", "5.1"},
        {"0.0#", 5, "5,0", "5.0"},
        {"0.0#", 5.123, "5,12", "5.12"},
        {".00", 12.5, "12,50", "12.50"},
        {"0.000", 1e-7, "0,000", "0.000"},
        {"0", 1e20, "100000000000000000000", "100000000000000000000"},
        {"00-00", 1234, "12-34", "12-34"},
        {"00-00", 123456, "1234-56", "1234-56"},
        // scientific
        {"0.00E+00", 1234.5, "1,23E+03", "1.23E+03"},
        {"0.00E-00", 1234.5, "1,23E03", "1.23E03"},
        {"0.00e-0", 0.00012345, "1,23e-4", "1.23e-4"},
        {"0.00E+00", -0.00012345, "-1,23E-04", "-1.23E-04"},
        {"0.0E+0", 0, "0,0E+0", "0.0E+0"},
        {"0.###E+000", 1500, "1,5E+003", "1.5E+003"},
        {"00.0E+0", 1234.5, "12,3E+2", "12.3E+2"},
        // quoted text and literals
        {"\"Euro \"#,##0.00", 1234.5, "Euro 1.234,50", "Euro 1,234.50"},
        {"'\x80 '0.00", -3, "-\x80 3,00", "-\x80 3.00"},
        {"#,##0 \x80", 1234, "1.234 \x80", "1,234 \x80"},
        {"0.00 'E+'", 1, "1,00 E+", "1.00 E+"},
        {"0 \"a;b\"", 1, "1 a;b", "1 a;b"},
        // sections
        {"0.00;(0.00)", -5.5, "(5,50)", "(5.50)"},
        {"0.00;(0.00)", 5.5, "5,50", "5.50"},
        {"0.00;(0.00);\"zero\"", 0, "zero", "zero"},
        {"0.00;(0.00);\"zero\"", -0.001, "zero", "zero"},
        {"0.00;(0.00);\"zero\"", 0.004, "zero", "zero"},
        {"0.00;;\"zero\"", -2, "-2,00", "-2.00"},
        {"0.00;", -5, "-5,00", "-5.00"},
        {"0.00", -0.001, "0,00", "0.00"},
        {"0.00;(0.00)", -0.001, "0,00", "0.00"},
        {"0;-0;\"nil\"", 0, "nil", "nil"},
        {"0;0-", -7, "7-", "7-"},
        {"0;0-;\"z\";\"x\"", 0, "z", "z"},
        // empty picture: the general form
        {"", 2.5, "2,5", "2.5"},
        {"", 1.5e-7, "1,5E-7", "1.5E-7"},
    };
    // In scientific pictures the placeholders before the point set how many whole digits appear:
    // "00.0E+0" writes 1234.5 as 12.3E+2. E+ shows the sign of a positive exponent and E- leaves
    // it out.
    for (const auto& c : cases) {
        // Many rows share a picture, so the label adds the expected text to tell them apart.
        SCOPED_TRACE(std::string(c.picture) + " / " + c.english);
        // Quoted text is copied as it stands, so a quoted E+ starts no exponent. The minus goes in
        // front of the whole result, ahead of a leading quoted currency sign.
        EXPECT_EQ(FormatFloat(c.picture, c.value, kIt), c.italian);
        EXPECT_EQ(FormatFloat(c.picture, c.value, kEn), c.english);
    }
}

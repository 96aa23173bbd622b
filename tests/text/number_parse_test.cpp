/*
 * Pins how text is read into floating-point numbers and integers, together with integer output.
 * Accepted and refused texts are kept in separate tables for the plain readers, and refusals are
 * checked twice: the Try form must return false and leave its output alone, and the throwing form
 * must quote the text unchanged in its message. Numbers with thousand separators are left to a
 * separate, stricter reader.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <string>

#include "text/conversions.h"
#include "text/errors.h"

using namespace text;

namespace {

const TFormatSettings kIt = TFormatSettings::Italian();
const TFormatSettings kEn = TFormatSettings::EnglishUS();

// Returns the message of the conversion error thrown by f, or a fixed text when none is thrown, so
// that both outcomes can be checked as strings.
template <typename F>
std::string convertErrorOf(F&& f)
{
    try {
        f();
    } catch (const EConvertError& e) {
        return e.Message();
    }
    return "(no EConvertError)";
}

} // namespace

TEST(StrToFloat, ReadsTheRegionalNotation)
{
    // Blanks around the number, tabs and line ends included, are skipped, and digits may be
    // missing on one side of the decimal separator. A number too small for a double reads as zero,
    // whereas one too large, such as 1E400, is refused.
    const struct {
        const char* text;
        const TFormatSettings& fs;
        double expected;
    } cases[] = {
        {"1,5", kIt, 1.5},
        {"  1,5  ", kIt, 1.5},
        {"\t-1,5\r\n", kIt, -1.5},
        {"+2", kIt, 2},
        {"0", kIt, 0},
        {",5", kIt, 0.5},
        {"5,", kIt, 5},
        {"1,5E3", kIt, 1500},
        {"1,5e+3", kIt, 1500},
        {"15E-1", kIt, 1.5},
        {"1E-7", kIt, 1e-7},
        {"1E-400", kIt, 0},
        {"-1E-400", kIt, -0.0},
        {"0,1", kIt, 0.1},
        {"123456789012345678", kIt, 123456789012345678.0},
        {"1.5", kEn, 1.5},
        {"-0.25", kEn, -0.25},
        {"1.5E3", kEn, 1500},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(StrToFloat(c.text, c.fs), c.expected);
        // None of the rows expects -99, so a call that returns true without writing the result
        // would be noticed.
        double v = -99;
        EXPECT_TRUE(TryStrToFloat(c.text, v, c.fs));
        EXPECT_EQ(v, c.expected);
    }
}

TEST(StrToFloat, RejectsOtherText)
{
    // Thousand separators are refused here even when well placed, as in "1.000,5". Blanks are
    // allowed around the number but not inside it.
    const struct {
        const char* text;
        const TFormatSettings& fs;
    } cases[] = {
        {"1.5", kIt}, {"1,5", kEn}, {"", kIt},      {"   ", kIt},   {"abc", kIt},    {"1,5x", kIt},
        {"1E", kIt},  {"1E+", kIt}, {"1,2,3", kIt}, {"--1", kIt},   {"1 5", kIt},    {",", kIt},
        {"-", kIt},   {"E5", kIt},  {"1E400", kIt}, {"1.000,5", kIt}, {"0x10", kIt}, {"1,5 E3", kIt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        double v = 42;
        EXPECT_FALSE(TryStrToFloat(c.text, v, c.fs));
        EXPECT_EQ(v, 42);
        EXPECT_EQ(convertErrorOf([&] { StrToFloat(c.text, c.fs); }),
                  std::string("'") + c.text + "' is not a valid floating point value");
    }
}

TEST(StrToInt64, ReadsIntegers)
{
    // Hex digits follow "$" or "0x" and fill the 64 bits as a pattern, so sixteen F digits give
    // -1. A seventeenth digit, as in the table of refused texts below, is an error.
    const struct {
        const char* text;
        std::int64_t expected;
    } cases[] = {
        {"0", 0},
        {"42", 42},
        {"-42", -42},
        {"+7", 7},
        {"  12", 12},
        {"007", 7},
        {"9223372036854775807", std::numeric_limits<std::int64_t>::max()},
        {"-9223372036854775808", std::numeric_limits<std::int64_t>::min()},
        {"$FF", 255},
        {"$ff", 255},
        {"-$10", -16},
        {"0x1F", 31},
        {"$FFFFFFFFFFFFFFFF", -1},
        {"$7FFFFFFFFFFFFFFF", std::numeric_limits<std::int64_t>::max()},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(StrToInt64(c.text), c.expected);
    }
}

TEST(StrToInt64, RejectsOtherText)
{
    // Blanks may lead but not trail, unlike in StrToFloat, so "12 " fails. The two long decimal
    // numbers lie one past either end of the 64-bit range.
    for (const char* text : {"", " ", "12 ", "1.5", "1,5", "3.0", "1e3", "abc", "- 5", "+", "$", "$G", "0x",
                             "9223372036854775808", "-9223372036854775809", "$1FFFFFFFFFFFFFFFF", "12a"}) {
        SCOPED_TRACE(text);
        std::int64_t v = 5;
        EXPECT_FALSE(TryStrToInt64(text, v));
        EXPECT_EQ(v, 5);
        EXPECT_EQ(convertErrorOf([&] { StrToInt64(text); }),
                  std::string("'") + text + "' is not a valid integer value");
    }
}

TEST(StrToInt, ThirtyTwoBitRange)
{
    EXPECT_EQ(StrToInt("2147483647"), 2147483647);
    EXPECT_EQ(StrToInt("-2147483648"), std::numeric_limits<int>::min());
    // Eight hex digits are taken as a 32-bit pattern and give -1, while the decimal 2147483648,
    // one past the maximum, is refused.
    EXPECT_EQ(StrToInt("$FFFFFFFF"), -1);
    EXPECT_EQ(convertErrorOf([] { StrToInt("2147483648"); }), "'2147483648' is not a valid integer value");
    EXPECT_EQ(convertErrorOf([] { StrToInt("x"); }), "'x' is not a valid integer value");
}

TEST(IntToStr, PlainDecimal)
{
    EXPECT_EQ(IntToStr(0), "0");
    EXPECT_EQ(IntToStr(-1234567), "-1234567");
    // The smallest value has no positive counterpart in 64 bits, so code that negates it before
    // writing the digits would overflow.
    EXPECT_EQ(IntToStr(std::numeric_limits<std::int64_t>::min()), "-9223372036854775808");
}

TEST(StrToGroupedFloat, ReadsOnlyWellFormedGroupsOfThree)
{
    // The first group has one to three digits, each later one exactly three. A single separator
    // without decimals is refused, since "1.250" could also be a decimal number in the other
    // notation; either decimals, as in "1.250,00", or a second separator, as in "1.250.000",
    // settle it. Currency signs and exponents are not accepted.
    const struct {
        const char* text;
        const TFormatSettings& fs;
        bool reads;
        double expected;
    } cases[] = {
        {"1.250,00", kIt, true, 1250},
        {" 1.250,5 ", kIt, true, 1250.5},
        {"12.345.678,9", kIt, true, 12345678.9},
        {"-1.234,56", kIt, true, -1234.56},
        {"1.250.000", kIt, true, 1250000},
        {"185.000,00", kIt, true, 185000},
        {"999.999.999.999,99", kIt, true, 999999999999.99},
        {"1,250.00", kEn, true, 1250},
        {"1,250,000", kEn, true, 1250000},
        // what the plain readings take, or what is no grouped number
        {"1.250", kIt, false, 0},
        {"185.000", kIt, false, 0},
        {"1.5", kIt, false, 0},
        {"1250,00", kIt, false, 0},
        {"1250", kIt, false, 0},
        {"1.25,00", kIt, false, 0},
        {"1.2500,00", kIt, false, 0},
        {"1234.567,00", kIt, false, 0},
        {".250,00", kIt, false, 0},
        {"1.250,", kIt, false, 0},
        {"1.250.00", kIt, false, 0},
        {"1..250,00", kIt, false, 0},
        {"1.250,00 \x80", kIt, false, 0},
        {"1.250,00E3", kIt, false, 0},
        {"", kIt, false, 0},
        {"abc", kIt, false, 0},
        {"1,250", kEn, false, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        double v = -99;
        EXPECT_EQ(TryStrToGroupedFloat(c.text, v, c.fs), c.reads);
        // Accepted values are compared within a few rounding steps; on refusal the output must
        // still hold -99, and the expected column is not used.
        if (c.reads)
            EXPECT_DOUBLE_EQ(v, c.expected);
        else
            EXPECT_EQ(v, -99);
    }
}

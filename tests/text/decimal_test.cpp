// The digits of a double: values with few decimals are read off without the
// general shortest-digits conversion, and must give exactly what it gives.
#include <gtest/gtest.h>

#include <charconv>
#include <cmath>
#include <cstdint>
#include <string>

#include "text/decimal.h"

namespace {

// The general conversion: the shortest text that reads back as the value.
text::detail::DecimalDigits Reference(double value)
{
    text::detail::DecimalDigits d;
    d.negative = std::signbit(value);
    if (value == 0)
        return d;
    char buf[64];
    const auto res = std::to_chars(buf, buf + sizeof buf, std::fabs(value), std::chars_format::scientific);
    const std::string s(buf, res.ptr);
    const std::size_t e = s.find('e');
    for (std::size_t i = 0; i < e; ++i)
        if (s[i] != '.')
            d.digits += s[i];
    d.exponent = std::stoi(s.substr(e + 1)) + 1;
    while (!d.digits.empty() && d.digits.back() == '0')
        d.digits.pop_back();
    return d;
}

void ExpectSameDigits(double value)
{
    const text::detail::DecimalDigits got = text::detail::ToDecimal(value);
    const text::detail::DecimalDigits want = Reference(value);
    EXPECT_EQ(got.negative, want.negative) << value;
    EXPECT_EQ(got.digits, want.digits) << std::hexfloat << value;
    EXPECT_EQ(got.exponent, want.exponent) << std::hexfloat << value;
}

} // namespace

TEST(ToDecimal, FewDecimalsGiveTheShortestDigits)
{
    // Amounts written with 0 to 6 decimals, as a data file has them, over
    // several magnitudes; their neighbours one step away (not short).
    static const double kScale[] = {1, 10, 100, 1000, 10000, 100000, 1000000};
    std::uint64_t seed = 12345;
    for (int i = 0; i < 200000; ++i) {
        seed = seed * 6364136223846793005ULL + 1442695040888963407ULL;
        const int decimals = static_cast<int>((seed >> 33) % 7);
        const int digits = 1 + static_cast<int>((seed >> 40) % 16);
        const std::uint64_t m = (seed >> 11) % static_cast<std::uint64_t>(std::pow(10.0, digits));
        const double value = static_cast<double>(m) / kScale[decimals];
        ExpectSameDigits(value);
        ExpectSameDigits(-value);
        ExpectSameDigits(std::nextafter(value, 1e300));
        if (::testing::Test::HasFailure())
            return;
    }
}

TEST(ToDecimal, EdgesOfTheShortPath)
{
    const double values[] = {0.0, -0.0, 1, 0.1, 0.2, 0.1 + 0.2, 0.0001, 0.00005, 0.00015, 1e-300,
                             99999.99, 1234567.891, 100, 1e15, 1e16, 123456789012345678.0,
                             0x1p50, 0x1p50 - 1, 0x1p50 / 10, 0x1p50 / 10000 - 0.0001, 0x1p53, 0x1p53 + 2,
                             1e22, 1.7976931348623157e308, 5e-324, 2.5, 0.125, 1.0 / 3, 2.0 / 3};
    for (const double v : values) {
        ExpectSameDigits(v);
        ExpectSameDigits(-v);
    }
}

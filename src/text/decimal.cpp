#include "text/decimal.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdlib>

namespace text::detail {

// For m below 2^50 and k up to 4, m / 10^k is correctly rounded (both are
// exact doubles), so when it gives back the value, m's digits read back as
// the value; and they are the shortest that do, as the shortest
// representation has them: any other text with as few digits lies 10^-k or
// more away, more than the value's spacing (below 10^-k / 4 here).
bool FewDecimals(double magnitude, std::uint64_t& whole, int& k)
{
    static constexpr double kPowers[] = {1, 10, 100, 1000, 10000};
    // A whole number needs no division to be told (the test below for k = 0).
    if (magnitude >= 1 && magnitude < 0x1p50 &&
        magnitude == static_cast<double>(static_cast<std::uint64_t>(magnitude))) {
        whole = static_cast<std::uint64_t>(magnitude);
        k = 0;
        return true;
    }
    // Where the value times 10^4 is below 2^50: m = round(value * 10^4) is
    // the only candidate with four decimals, and any k that works gives it
    // (m_k / 10^k and m / 10^4 lie within a quarter of 10^-4 of the value, and
    // so are the same number); the smallest k then drops m's zeros at the end.
    if (const double scaled = magnitude * kPowers[4]; scaled < 0x1p50) {
        const double m = static_cast<double>(static_cast<std::uint64_t>(scaled + 0.5));
        if (m < 1 || m / kPowers[4] != magnitude)
            return false;
        auto digits = static_cast<std::uint64_t>(m);
        k = 4;
        while (k > 0 && digits % 10 == 0) {
            digits /= 10;
            --k;
        }
        whole = digits;
        return true;
    }
    for (k = 1; k < 5; ++k) {
        const double scaled = magnitude * kPowers[k];
        if (!(scaled < 0x1p50))  // NaN too
            return false;
        // Rounded to the nearest whole number; how a tie goes does not
        // matter, as a tie never passes the test below.
        const double m = static_cast<double>(static_cast<std::uint64_t>(scaled + 0.5));
        if (m < 1 || m / kPowers[k] != magnitude)
            continue;
        whole = static_cast<std::uint64_t>(m);
        return true;
    }
    return false;
}

DecimalDigits ToDecimal(double value)
{
    DecimalDigits d;
    d.negative = std::signbit(value);
    if (value == 0)
        return d;
    std::uint64_t whole = 0;
    int k = 0;
    if (FewDecimals(std::fabs(value), whole, k)) {
        char buf[24];
        const auto res = std::to_chars(buf, buf + sizeof buf, whole);
        std::size_t size = static_cast<std::size_t>(res.ptr - buf);
        d.exponent = static_cast<int>(size) - k;
        while (size > 1 && buf[size - 1] == '0')
            --size;
        d.digits.assign(buf, size);
        return d;
    }
    char buf[64];
    // Shortest representation that reads back as the same double: "d.ddde+XX".
    const auto res = std::to_chars(buf, buf + sizeof buf, std::fabs(value), std::chars_format::scientific);
    const std::string_view s(buf, static_cast<std::size_t>(res.ptr - buf));
    const auto e = s.find('e');
    for (std::size_t i = 0; i < e; ++i)
        if (s[i] != '.')
            d.digits += s[i];
    int exp10 = 0;
    std::from_chars(s.data() + e + (s[e + 1] == '+' ? 2 : 1), s.data() + s.size(), exp10);
    d.exponent = exp10 + 1;
    while (!d.digits.empty() && d.digits.back() == '0')
        d.digits.pop_back();
    return d;
}

void RoundDigits(DecimalDigits& d, int keep)
{
    if (keep >= static_cast<int>(d.digits.size()))
        return;
    if (keep < 0) {
        d.digits.clear();
        d.exponent = 0;
        return;
    }
    const bool up = d.digits[static_cast<std::size_t>(keep)] >= '5';
    d.digits.resize(static_cast<std::size_t>(keep));
    if (up) {
        int i = keep - 1;
        while (i >= 0 && d.digits[static_cast<std::size_t>(i)] == '9') {
            d.digits[static_cast<std::size_t>(i)] = '0';
            --i;
        }
        if (i < 0) {
            d.digits.insert(d.digits.begin(), '1');
            ++d.exponent;
        } else {
            ++d.digits[static_cast<std::size_t>(i)];
        }
    }
    while (!d.digits.empty() && d.digits.back() == '0')
        d.digits.pop_back();
    if (d.digits.empty())
        d.exponent = 0;
}

void RoundDecimals(DecimalDigits& d, int precision, int decimals)
{
    if (d.IsZero())
        return;
    RoundDigits(d, std::min(precision, d.exponent + decimals));
}

std::string IntegerDigits(const DecimalDigits& d)
{
    if (d.exponent <= 0 || d.IsZero())
        return {};
    std::string out = d.digits.substr(0, static_cast<std::size_t>(std::min<int>(d.exponent, static_cast<int>(d.digits.size()))));
    out.append(static_cast<std::size_t>(d.exponent) - out.size(), '0');
    return out;
}

std::string FractionDigits(const DecimalDigits& d, int count)
{
    std::string out;
    out.reserve(static_cast<std::size_t>(std::max(count, 0)));
    for (int i = 0; i < count; ++i) {
        const int at = d.exponent + i;
        out += (at < 0 || at >= static_cast<int>(d.digits.size()) || d.IsZero())
                   ? '0'
                   : d.digits[static_cast<std::size_t>(at)];
    }
    return out;
}

std::string GroupThousands(const std::string& integerDigits, char separator)
{
    if (separator == '\0' || integerDigits.size() <= 3)
        return integerDigits;
    std::string out;
    out.reserve(integerDigits.size() + integerDigits.size() / 3);
    const std::size_t n = integerDigits.size();
    for (std::size_t i = 0; i < n; ++i) {
        out += integerDigits[i];
        const std::size_t fromRight = n - 1 - i;
        if (fromRight > 0 && fromRight % 3 == 0)
            out += separator;
    }
    return out;
}

} // namespace text::detail

#pragma once
// A double as its shortest round-trip decimal digits, and rounding of those
// digits half away from zero. The number styles round the decimal value the
// person sees (2.675 to two decimals is 2.68), not the binary one.
#include <cstdint>
#include <string>

namespace text::detail {

struct DecimalDigits {
    bool negative = false;
    std::string digits;  // significant digits, no leading or trailing zeros; empty = zero
    int exponent = 0;    // value = 0.digits x 10^exponent (so 12.5 is "125", 2)

    bool IsZero() const { return digits.empty(); }
};

// `value` must be finite.
DecimalDigits ToDecimal(double value);
// A magnitude (not negative) with at most four decimals, as whole / 10^k
// with the smallest such k and whole from 1 to below 2^50: then whole's
// digits are the shortest that read back as the value (amounts, measures,
// whole numbers). False for any other value.
bool FewDecimals(double magnitude, std::uint64_t& whole, int& k);
// Keeps `keep` significant digits (none when keep <= 0 and the first dropped
// digit is below 5), rounding half away from zero; trailing zeros are dropped.
void RoundDigits(DecimalDigits& d, int keep);
// Keeps at most `decimals` digits after the decimal point and at most
// `precision` significant digits.
void RoundDecimals(DecimalDigits& d, int precision, int decimals);

// The integer digits of d ("" for a value below 1) and its first `count`
// fraction digits (zero-padded).
std::string IntegerDigits(const DecimalDigits& d);
std::string FractionDigits(const DecimalDigits& d, int count);

// Inserts `separator` every three digits from the right (none when it is '\0').
std::string GroupThousands(const std::string& integerDigits, char separator);

} // namespace text::detail

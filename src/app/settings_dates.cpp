/*
 * Decodes the hexadecimal form of a settings date into a day count, refusing what cannot be a
 * date.
 */
#include "app/settings_dates.h"

#include <cmath>
#include <cstdint>

#include "text/conversions.h"
#include "text/errors.h"

namespace {


} // namespace

text::TDateTime ReadBinarySettingsDate(const std::string& value, text::TDateTime fallback)
{
    // Digits after the twentieth are ignored.
    if (value.size() < 20)
        return fallback;
    unsigned char bytes[10];
    for (int i = 0; i < 10; ++i) {
        const int hi = text::HexDigitValue(value[static_cast<std::size_t>(2 * i)]);
        const int lo = text::HexDigitValue(value[static_cast<std::size_t>(2 * i + 1)]);
        if (hi < 0 || lo < 0)
            throw EConvertError("'" + value + "' is not a valid date");
        bytes[i] = static_cast<unsigned char>(hi * 16 + lo);
    }
    std::uint64_t mantissa = 0;
    // Byte 7 is the highest, so the loop runs downwards.
    for (int i = 7; i >= 0; --i)
        mantissa = (mantissa << 8) | bytes[i];
    const int signExp = bytes[8] | (bytes[9] << 8);
    const int exponent = signExp & 0x7FFF;
    // An exponent of all ones marks infinity or not-a-number.
    if (exponent == 0x7FFF)
        throw EConvertError("'" + value + "' is not a valid date");
    // The mantissa's top bit is the whole-number bit, hence the 63: mantissa 2^63 with exponent
    // 16383 gives 1.0, 31 December 1899.
    double result = mantissa == 0 ? 0.0 : std::ldexp(static_cast<double>(mantissa), exponent - 16383 - 63);
    if (signExp & 0x8000)
        result = -result;
    // Days from 30 December 1899: year 1 to year 9999.
    if (!std::isfinite(result) || result < -693593.0 || result >= 2958466.0)
        throw EConvertError("'" + value + "' is not a valid date");
    return result;
}

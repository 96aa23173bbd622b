#pragma once
// Number, date and time conversions with given regional settings. Failures
// raise EConvertError with the classic messages ("'X' is not a valid floating
// point value", "'X' is not a valid integer value", "'X' is not a valid date",
// "'X' is not a valid date and time", "'X' is not a valid time",
// "Invalid argument to date encode", "Invalid argument to time encode").
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "text/format_settings.h"

namespace text {

enum class TFloatFormat { ffGeneral, ffExponent, ffFixed, ffNumber, ffCurrency };

// General form, 15 significant digits: trailing zeros dropped, scientific
// "1.5E-7" below 0.00001 in magnitude or beyond 15 integer digits.
std::string FloatToStr(double value, const TFormatSettings& fs);
// The same text written into buf (room for kShortNumberChars), for the
// values that need no rounding to 15 digits (at most four decimals and 15
// significant digits: amounts, measures, whole numbers): its length, or 0
// for any other value, whose text FloatToStr makes.
inline constexpr std::size_t kShortNumberChars = 32;
std::size_t FloatToShortChars(double value, const TFormatSettings& fs, char* buf);
// The text FloatToShortChars writes for the value -digits / 10^k (negative)
// or digits / 10^k, given as those digits: 0 < digits < 10^15, k at most 4,
// and digits no multiple of 10 unless k is 0 (the fewest decimals). For a
// number read from its plain text, which need not be converted back.
std::size_t DecimalDigitsToChars(bool negative, std::uint64_t digits, int k, char decimalSeparator, char* buf);
// precision = significant digits; digits = decimals (fixed, number, currency)
// or minimum exponent digits (exponent). Falls back to scientific when the
// integer digits exceed the precision. Rounds half away from zero on the
// decimal value.
std::string FloatToStrF(double value, TFloatFormat format, int precision, int digits,
                        const TFormatSettings& fs);
// The number-picture language: 0 # . , E+ E- e+ e- "quoted" 'quoted', up to
// three ';' sections (positive; negative; zero).
std::string FormatFloat(std::string_view picture, double value, const TFormatSettings& fs);

double StrToFloat(std::string_view s, const TFormatSettings& fs);
bool TryStrToFloat(std::string_view s, double& value, const TFormatSettings& fs);
// A number written with the thousands separator of fs, as an office types
// it: [blanks] [sign] 1-3 digits, then groups of the thousands separator and
// three digits, then either the decimal separator and at least one digit
// ("1.250,00", "12.345.678,9", one group or more) or nothing after two or
// more groups ("1.250.000"); [blanks]. Anything else (also "1.250" alone,
// which the plain readings take as 1,25 once its dot is the point) is not
// read. Every reader of number texts that has failed tries this one next,
// so what read before still reads the same.
bool TryStrToGroupedFloat(std::string_view s, double& value, const TFormatSettings& fs);
// Optional blanks before, an optional sign, then decimal digits, or $hex /
// 0xhex (up to 16 hex digits, read as the 64-bit pattern); nothing after.
std::int64_t StrToInt64(std::string_view s);
bool TryStrToInt64(std::string_view s, std::int64_t& value);
int StrToInt(std::string_view s);
std::string IntToStr(std::int64_t value);

// Day numbers since 30 December 1899, the time of day as the fraction.
using TDateTime = double;

TDateTime EncodeDate(int year, int month, int day);
bool TryEncodeDate(int year, int month, int day, TDateTime& result);
TDateTime EncodeTime(int hour, int minute, int second, int millisecond);
bool TryEncodeTime(int hour, int minute, int second, int millisecond, TDateTime& result);
void DecodeDate(TDateTime value, int& year, int& month, int& day);
void DecodeTime(TDateTime value, int& hour, int& minute, int& second, int& millisecond);
bool IsLeapYear(int year);
int DaysInMonth(int year, int month);
// 1 = Sunday … 7 = Saturday.
int DayOfWeek(TDateTime value);

// The date-time picture language: d dd ddd dddd ddddd dddddd m mm mmm mmmm
// (m after h/hh = minutes) yy yyyy h hh n nn s ss z zzz t tt am/pm a/p ampm c
// / : "quoted" 'quoted'. Empty picture = "c" (short date + long time, time
// left out at midnight).
std::string FormatDateTime(std::string_view picture, TDateTime value, const TFormatSettings& fs);
std::string DateToStr(TDateTime value, const TFormatSettings& fs);
// The same text written into buf (room for 10 characters) for a date of the
// years 1000-9999 under the short date form "dd/mm/yyyy": its length, or 0
// otherwise, where DateToStr makes the text.
std::size_t DateToShortChars(TDateTime value, const TFormatSettings& fs, char* buf);
// The same for the date given by its parts (as DecodeDate gives them).
std::size_t DatePartsToShortChars(int year, int month, int day, const TFormatSettings& fs, char* buf);
std::string TimeToStr(TDateTime value, const TFormatSettings& fs);
std::string DateTimeToStr(TDateTime value, const TFormatSettings& fs);

// Dates are read in the order of the short date format (d/m/y, m/d/y or
// y/m/d) with the date separator; without a year the clock's year is taken;
// one- or two-digit years fall in the settings' window. Times read
// h[:n[:s[.zzz]]] with an optional AM/PM marker. A date-time is a date, then
// optionally a time, or a time alone (on day 0).
TDateTime StrToDate(std::string_view s, const TFormatSettings& fs);
TDateTime StrToDateTime(std::string_view s, const TFormatSettings& fs);
TDateTime StrToTime(std::string_view s, const TFormatSettings& fs);
bool TryStrToDate(std::string_view s, TDateTime& value, const TFormatSettings& fs);
bool TryStrToDateTime(std::string_view s, TDateTime& value, const TFormatSettings& fs);
bool TryStrToTime(std::string_view s, TDateTime& value, const TFormatSettings& fs);

// The value of a hexadecimal digit ('0'-'9', 'a'-'f', 'A'-'F'), or -1.
int HexDigitValue(char c);

} // namespace text

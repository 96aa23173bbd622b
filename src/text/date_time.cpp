// Dates and times as day numbers since 30 December 1899: encoding, decoding,
// and reading them from text in the regional notation.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "text/clock.h"
#include "text/conversions.h"
#include "text/cp1252.h"
#include "text/errors.h"

namespace text {
namespace {

// 24 * 60 * 60 * 1000 milliseconds.
constexpr std::int64_t kMsPerDay = 86'400'000;

// Days from 1970-01-01 in the proleptic Gregorian calendar.
constexpr std::int64_t daysFromCivil(std::int64_t y, int m, int d)
{
    // January and February are counted with the year before, so the leap day becomes the last day
    // of the counted year and needs no special case.
    y -= m <= 2;
    // Division truncates toward zero; taking off 399 first makes negative years round down to the
    // right 400-year block.
    const std::int64_t era = (y >= 0 ? y : y - 399) / 400;
    const std::int64_t yoe = y - era * 400;
    // Day of a year that starts on 1 March, counted from 0. For 30 December, (153 * 9 + 2) / 5 =
    // 275 days come before the month, and adding 30 - 1 gives 304.
    const std::int64_t doy = (153 * (m > 2 ? m - 3 : m + 9) + 2) / 5 + d - 1;
    const std::int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    // A 400-year block has 146097 days, and 719468 days lie between 1 March of year 0 and 1
    // January 1970. For 30 December 1899 this is 4 * 146097 + 109511 - 719468 = -25569.
    return era * 146097 + doe - 719468;
}

void civilFromDays(std::int64_t z, int& year, int& month, int& day)
{
    z += 719468;
    // The days of the years 1 to 9999 (every one of them checked by the
    // tests): the same calendar worked out with multiplications and shifts
    // in place of divisions (Neri and Schneider's Euclidean affine
    // functions), z counted from 1 March of year 0.
    constexpr std::int64_t kFirst = daysFromCivil(1, 1, 1) + 719468;
    constexpr std::int64_t kPastLast = daysFromCivil(10000, 1, 1) + 719468;
    if (z >= kFirst && z < kPastLast) {
        const auto n = static_cast<std::uint32_t>(z);
        const std::uint32_t n1 = 4 * n + 3;
        const std::uint32_t century = n1 / 146097;
        const std::uint32_t dayOfCentury = n1 % 146097 / 4;
        const std::uint32_t n2 = 4 * dayOfCentury + 3;
        const std::uint64_t p2 = std::uint64_t(2939745) * n2;
        const auto yearOfCentury = static_cast<std::uint32_t>(p2 >> 32);
        const std::uint32_t dayOfYear = static_cast<std::uint32_t>(p2) / 2939745 / 4;  // from 1 March
        const std::uint32_t n3 = 2141 * dayOfYear + 197913;
        const std::uint32_t m = n3 >> 16;
        const std::uint32_t afterFebruary = dayOfYear >= 306;  // January or February of the next year
        year = static_cast<int>(100 * century + yearOfCentury + afterFebruary);
        month = static_cast<int>(afterFebruary ? m - 12 : m);
        day = static_cast<int>((n3 & 0xFFFF) / 2141 + 1);
        return;
    }
    const std::int64_t era = (z >= 0 ? z : z - 146096) / 146097;
    const std::int64_t doe = z - era * 146097;
    const std::int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const std::int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const std::int64_t mp = (5 * doy + 2) / 153;
    day = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
    month = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
    year = static_cast<int>(yoe + era * 400 + (month <= 2));
}

// 30 December 1899 counted from 1970-01-01.
constexpr std::int64_t kEpochOffset = daysFromCivil(1899, 12, 30);

// A date-time split into whole days (toward zero) and milliseconds of the
// day, rounded to the millisecond; the time of a negative date counts
// forward from midnight as well.
void splitDateTime(TDateTime value, std::int64_t& days, std::int64_t& msOfDay)
{
    // Far outside years 1..9999 the parts are meaningless anyway; keep the
    // arithmetic inside 64 bits.
    constexpr double kLimit = 1e9;
    // A plain date (a whole number of days, as most stored dates are) needs
    // no rounding to the millisecond (below 1e8 days the product in
    // milliseconds is exact, so both ways give the same parts).
    if (value > -1e8 && value < 1e8) {
        const auto whole = static_cast<std::int64_t>(value);
        if (static_cast<double>(whole) == value) {
            days = whole;
            msOfDay = 0;
            return;
        }
    }
    if (std::isnan(value))
        value = 0;
    value = std::clamp(value, -kLimit, kLimit);
    const auto total = static_cast<std::int64_t>(std::llround(value * static_cast<double>(kMsPerDay)));
    days = total / kMsPerDay;
    msOfDay = std::llabs(total % kMsPerDay);
}

// ---- reading dates and times -------------------------------------------

enum class DateOrder { DMY, MDY, YMD };

// The first d, m or y outside quotes decides the order, so "dd/mm/yyyy" is day first. A format
// with none of these letters counts as month first.
DateOrder dateOrder(const std::string& shortDateFormat)
{
    char quote = 0;
    for (char c : shortDateFormat) {
        if (quote) {
            if (c == quote)
                quote = 0;
            continue;
        }
        if (c == '"' || c == '\'') {
            quote = c;
            continue;
        }
        switch (c) {
        case 'd': case 'D': return DateOrder::DMY;
        case 'm': case 'M': return DateOrder::MDY;
        case 'y': case 'Y': return DateOrder::YMD;
        default: break;
        }
    }
    return DateOrder::MDY;
}

// A cursor over one text, shared by the date and time readers so that the time goes on where the
// date stopped. The reading methods skip spaces first, and a failed match consumes nothing but
// those spaces. It keeps only a view, so the text must outlive it.
class Scanner {
public:
    explicit Scanner(std::string_view s) : m_s(s) {}

    void SkipBlanks()
    {
        while (m_pos < m_s.size() && m_s[m_pos] == ' ')
            ++m_pos;
    }
    bool AtEnd()
    {
        SkipBlanks();
        return m_pos >= m_s.size();
    }
    // Up to four digits after optional blanks; `digits` gets how many.
    bool Number(int& value, int& digits)
    {
        SkipBlanks();
        value = 0;
        digits = 0;
        // The limit of four digits keeps the value far from overflow; a fifth digit stays in the
        // text for the next read.
        while (m_pos < m_s.size() && m_s[m_pos] >= '0' && m_s[m_pos] <= '9' && digits < 4) {
            value = value * 10 + (m_s[m_pos] - '0');
            ++m_pos;
            ++digits;
        }
        return digits > 0;
    }
    bool Number(int& value)
    {
        int digits = 0;
        return Number(value, digits);
    }
    bool Char(char c)
    {
        SkipBlanks();
        // A separator of '\0' never matches, so a setting without a separator cannot match a zero
        // byte in the text.
        if (c != '\0' && m_pos < m_s.size() && m_s[m_pos] == c) {
            ++m_pos;
            return true;
        }
        return false;
    }
    // Case-insensitive match of a non-empty text.
    bool Text(std::string_view t)
    {
        SkipBlanks();
        // An empty marker in the settings must not match, or every time would appear to carry it.
        if (t.empty() || m_s.size() - m_pos < t.size())
            return false;
        for (std::size_t i = 0; i < t.size(); ++i)
            if (UpperByte(static_cast<unsigned char>(m_s[m_pos + i])) != UpperByte(static_cast<unsigned char>(t[i])))
                return false;
        m_pos += t.size();
        return true;
    }

private:
    std::string_view m_s;
    std::size_t m_pos = 0;
};

int currentYear()
{
    // Goes through Date(), so a clock set with SetClock also decides the year used here.
    int y = 0, m = 0, d = 0;
    DecodeDate(Date(), y, m, d);
    return y;
}

// A year written with one or two digits falls in the window that starts
// TwoDigitYearCenturyWindow years before the reference year (with no window:
// the reference year's century).
int expandTwoDigitYear(int year, const TFormatSettings& fs)
{
    int reference = fs.ReferenceYear != 0 ? fs.ReferenceYear : currentYear();
    reference -= fs.TwoDigitYearCenturyWindow > 0 ? fs.TwoDigitYearCenturyWindow : 0;
    // With reference year 2024 and a window of 50 the window starts at 1974: 80 becomes 1980,
    // while 30 first becomes 1930, lies before the start and moves to 2030.
    year += reference / 100 * 100;
    if (fs.TwoDigitYearCenturyWindow > 0 && year < reference)
        year += 100;
    return year;
}

bool scanDate(Scanner& sc, TDateTime& result, const TFormatSettings& fs)
{
    int n1 = 0, n2 = 0, n3 = 0;
    int d1 = 0, d3 = 0;
    int d2 = 0;
    // Day and month, in whichever order, are the least a date needs; a single number is refused,
    // which lets TryStrToDateTime try the text as a time.
    if (!sc.Number(n1, d1) || !sc.Char(fs.DateSeparator) || !sc.Number(n2, d2))
        return false;
    const DateOrder order = dateOrder(fs.ShortDateFormat);
    int year = 0, month = 0, day = 0;
    int yearDigits = 4;
    if (sc.Char(fs.DateSeparator)) {
        if (!sc.Number(n3, d3))
            return false;
        switch (order) {
        case DateOrder::YMD: year = n1; yearDigits = d1; month = n2; day = n3; break;
        case DateOrder::MDY: month = n1; day = n2; year = n3; yearDigits = d3; break;
        case DateOrder::DMY: day = n1; month = n2; year = n3; yearDigits = d3; break;
        }
        // The digits typed decide, not the value: "24" is expanded, while "0024" stays year 24.
        if (yearDigits <= 2)
            year = expandTwoDigitYear(year, fs);
    } else {
        // Without a year, a year-first order reads the two numbers as month and day, just as the
        // month-first order does.
        year = currentYear();
        if (order == DateOrder::DMY) {
            day = n1;
            month = n2;
        } else {
            month = n1;
            day = n2;
        }
    }
    // Ranges are checked only here, so 29/2 without a year is accepted only when the clock's year
    // is a leap year.
    return TryEncodeDate(year, month, day, result);
}

// h[:n[:s[.zzz]]] (or h.nn[.ss] when neither the time separator nor the
// decimal separator is a point) with an optional AM/PM marker after it.
bool scanTime(Scanner& sc, TDateTime& result, const TFormatSettings& fs)
{
    int hour = 0, minute = 0, second = 0, ms = 0;
    if (!sc.Number(hour))
        return false;
    if (sc.Char(fs.TimeSeparator)) {
        if (!sc.Number(minute))
            return false;
        if (sc.Char(fs.TimeSeparator)) {
            if (!sc.Number(second))
                return false;
            if (sc.Char('.') || sc.Char(fs.DecimalSeparator)) {
                if (!sc.Number(ms))
                    return false;
            }
        }
    } else if (fs.TimeSeparator != '.' && fs.DecimalSeparator != '.' && sc.Char('.')) {
        // Hours and minutes as Italians write them, "10.30" (and "10.30.15"):
        // two digits after each point.
        int digits = 0;
        // Asking for exactly two digits refuses "10.5", which is more likely a decimal number than
        // a time.
        if (!sc.Number(minute, digits) || digits != 2)
            return false;
        if (sc.Char('.') && (!sc.Number(second, digits) || digits != 2))
            return false;
    }
    int baseHour = -1;
    // The markers of the settings are tried before the plain English ones, which work whatever the
    // settings hold.
    if (sc.Text(fs.TimeAMString) || sc.Text("AM"))
        baseHour = 0;
    else if (sc.Text(fs.TimePMString) || sc.Text("PM"))
        baseHour = 12;
    if (baseHour >= 0) {
        // A marker needs an hour from 1 to 12. Twelve counts as zero before the base is added, so
        // 12 AM gives 0, 12 PM gives 12 and 3 PM gives 15.
        if (hour == 0 || hour > 12)
            return false;
        if (hour == 12)
            hour = 0;
        hour += baseHour;
    }
    return TryEncodeTime(hour, minute, second, ms, result);
}

[[noreturn]] void raise(std::string_view s, const char* what)
{
    throw EConvertError("'" + std::string(s) + "' is not a valid " + what);
}

} // namespace

bool IsLeapYear(int year)
{
    // Centuries are leap years only when divisible by 400: 2000 is one, 1900 is not.
    return year % 4 == 0 && (year % 100 != 0 || year % 400 == 0);
}

int DaysInMonth(int year, int month)
{
    static constexpr int kDays[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    // Guards the table index; the 0 returned means that no day is valid in such a month.
    if (month < 1 || month > 12)
        return 0;
    return month == 2 && IsLeapYear(year) ? 29 : kDays[month - 1];
}

bool TryEncodeDate(int year, int month, int day, TDateTime& result)
{
    // On failure `result` keeps its old value.
    if (year < 1 || year > 9999 || month < 1 || month > 12 || day < 1 || day > DaysInMonth(year, month))
        return false;
    // Shifts the count from 1970 to the program's day 0, so 1 January 1900 gives 2.
    result = static_cast<double>(daysFromCivil(year, month, day) - kEpochOffset);
    return true;
}

TDateTime EncodeDate(int year, int month, int day)
{
    TDateTime result = 0;
    if (!TryEncodeDate(year, month, day, result))
        throw EConvertError("Invalid argument to date encode");
    return result;
}

bool TryEncodeTime(int hour, int minute, int second, int millisecond, TDateTime& result)
{
    if (hour < 0 || hour > 23 || minute < 0 || minute > 59 || second < 0 || second > 59 || millisecond < 0
        || millisecond > 999)
        return false;
    const std::int64_t ms = ((hour * 60LL + minute) * 60 + second) * 1000 + millisecond;
    // The result is a fraction from 0 up to but not including 1: 06:00 is 21600000 ms, or 0.25.
    result = static_cast<double>(ms) / static_cast<double>(kMsPerDay);
    return true;
}

TDateTime EncodeTime(int hour, int minute, int second, int millisecond)
{
    TDateTime result = 0;
    if (!TryEncodeTime(hour, minute, second, millisecond, result))
        throw EConvertError("Invalid argument to time encode");
    return result;
}

void DecodeDate(TDateTime value, int& year, int& month, int& day)
{
    std::int64_t days = 0, ms = 0;
    splitDateTime(value, days, ms);
    // Adding the offset (-25569) turns the program's day number into the days from 1970 that
    // civilFromDays expects.
    civilFromDays(days + kEpochOffset, year, month, day);
}

void DecodeTime(TDateTime value, int& hour, int& minute, int& second, int& millisecond)
{
    std::int64_t days = 0, ms = 0;
    splitDateTime(value, days, ms);
    // The parts come from one rounded count of milliseconds below a full day, so the hour cannot
    // exceed 23 and no part needs a carry.
    millisecond = static_cast<int>(ms % 1000);
    second = static_cast<int>(ms / 1000 % 60);
    minute = static_cast<int>(ms / 60000 % 60);
    hour = static_cast<int>(ms / 3600000);
}

int DayOfWeek(TDateTime value)
{
    std::int64_t days = 0, ms = 0;
    // The inner remainder is made non-negative for days before day 0. Day 0 gives 7, day 1 gives 1
    // (Sunday) and day -1 gives 6 (Friday).
    splitDateTime(value, days, ms);
    // Day 0 (30 December 1899) was a Saturday.
    return static_cast<int>(((days % 7 + 7) % 7 + 6) % 7) + 1;
}

bool TryStrToDate(std::string_view s, TDateTime& value, const TFormatSettings& fs)
{
    Scanner sc(s);
    TDateTime date = 0;
    // The whole text must be used up; anything but spaces after the date fails, and `value` is
    // then left as it was.
    if (!scanDate(sc, date, fs) || !sc.AtEnd())
        return false;
    value = date;
    return true;
}

bool TryStrToTime(std::string_view s, TDateTime& value, const TFormatSettings& fs)
{
    Scanner sc(s);
    TDateTime time = 0;
    if (!scanTime(sc, time, fs) || !sc.AtEnd())
        return false;
    value = time;
    return true;
}

bool TryStrToDateTime(std::string_view s, TDateTime& value, const TFormatSettings& fs)
{
    Scanner sc(s);
    TDateTime date = 0;
    TDateTime time = 0;
    // The time is read only when text remains after the date. If either part fails, the whole text
    // is read again from its start as a time.
    if (scanDate(sc, date, fs) && (sc.AtEnd() || (scanTime(sc, time, fs) && sc.AtEnd()))) {
        // Before day 0 the time is subtracted, because splitDateTime reads the size of the
        // fraction as the time: day -1 at 06:00 is stored as -1.25.
        value = date >= 0 ? date + time : date - time;
        return true;
    }
    // A time alone is a time on day 0.
    return TryStrToTime(s, value, fs);
}

TDateTime StrToDate(std::string_view s, const TFormatSettings& fs)
{
    TDateTime value = 0;
    // The throwing readers leave the parsing to their Try forms and add only the error, which
    // quotes the text as it was given.
    if (!TryStrToDate(s, value, fs))
        raise(s, "date");
    return value;
}

TDateTime StrToTime(std::string_view s, const TFormatSettings& fs)
{
    TDateTime value = 0;
    if (!TryStrToTime(s, value, fs))
        raise(s, "time");
    return value;
}

TDateTime StrToDateTime(std::string_view s, const TFormatSettings& fs)
{
    TDateTime value = 0;
    if (!TryStrToDateTime(s, value, fs))
        raise(s, "date and time");
    return value;
}

} // namespace text

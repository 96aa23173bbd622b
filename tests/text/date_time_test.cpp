/*
 * Checks how dates and times turn into day numbers and text and back again: first the calendar
 * arithmetic, then the picture language and standard forms, then the parsers and their error
 * messages. A date-time is one double, with the day count before the point and the time of day as
 * a fraction after it, so many results are compared exactly. Tests that read a year left out or
 * cut to two digits run in a fixture that pins the clock, because the current year decides the
 * outcome. The clock is state shared by the whole process, so whoever replaces it must hand back
 * the default before the next test runs.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "text/clock.h"
#include "text/conversions.h"
#include "text/errors.h"

using namespace text;

namespace {

// The two settings differ in day and month order, in the 24-hour or AM/PM clock and in the decimal
// sign, so the same input run through both shows what is taken from the settings.
const TFormatSettings kIt = TFormatSettings::Italian();
const TFormatSettings kEn = TFormatSettings::EnglishUS();

// Returns the message so that a test can compare the whole text. The final string matches no
// expected message, so a call that fails to throw shows up as a mismatch; an exception of another
// type passes through and fails the test.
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

// Fixes "today" at 15 June 2025 10:00 for the duration of a test.
class FixedToday : public ::testing::Test {
protected:
    // The function is asked again at each reading of the clock but gives the same moment, day
    // 45823 plus 10/24.
    void SetUp() override
    {
        SetClock([] { return EncodeDate(2025, 6, 15) + EncodeTime(10, 0, 0, 0); });
    }
    // An empty function brings back the default clock; without this, tests that run later in the
    // same process would still see 2025.
    void TearDown() override { SetClock({}); }
};

// Adding the time is right from day 0 onwards. For earlier days the fraction has to be subtracted:
// 29 December 1899 at noon is -1.5, while this sum would give -1 + 0.5 = -0.5.
TDateTime dt(int y, int mo, int d, int h = 0, int mi = 0, int s = 0, int ms = 0)
{
    return EncodeDate(y, mo, d) + EncodeTime(h, mi, s, ms);
}

} // namespace

TEST(EncodeDate, DayNumbersSinceThirtiethDecember1899)
{
    // 1 March 1900 is 61 because 1900 is no leap year: 1 January is 2, January adds 31 and
    // February 28. The first and last rows of the supported years and the day before day 0 fix the
    // range and the sign.
    const struct {
        int y, m, d;
        double serial;
    } cases[] = {
        {1899, 12, 30, 0}, {1899, 12, 31, 1}, {1900, 1, 1, 2},       {1900, 3, 1, 61},
        {2000, 2, 29, 36585}, {2024, 3, 5, 45356}, {1, 1, 1, -693593}, {9999, 12, 31, 2958465},
        {1899, 12, 29, -1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.y) + "-" + std::to_string(c.m) + "-" + std::to_string(c.d));
        EXPECT_EQ(EncodeDate(c.y, c.m, c.d), c.serial);
        int y = 0, m = 0, d = 0;
        DecodeDate(c.serial, y, m, d);
        EXPECT_EQ(y, c.y);
        EXPECT_EQ(m, c.m);
        EXPECT_EQ(d, c.d);
    }
}

TEST(EncodeDate, EveryDayOfTheYearsOneTo9999RoundTrips)
{
    // The expected number is counted up by one per calendar day rather than computed, so a gap or
    // a repeated day number anywhere in the 3,652,059 days is found.
    TDateTime expected = EncodeDate(1, 1, 1);
    for (int y = 1; y <= 9999; ++y)
        for (int m = 1; m <= 12; ++m)
            for (int d = 1; d <= DaysInMonth(y, m); ++d) {
                ASSERT_EQ(EncodeDate(y, m, d), expected);
                int yy = 0, mm = 0, dd = 0;
                // A time of day on a day before day 0 is written as a fraction below it.
                DecodeDate(expected >= 0 ? expected + 0.75 : expected - 0.75, yy, mm, dd);
                // Packing the date into one number, such as 20240305, needs one comparison per
                // day; the assertion stops at the first wrong day instead of reporting millions.
                ASSERT_EQ(yy * 10000 + mm * 100 + dd, y * 10000 + m * 100 + d);
                expected += 1;
            }
}

TEST(EncodeDate, InvalidTriples)
{
    // The rows step just outside a limit: day 29 in the non-leap years 2023 and 1900, month 0 and
    // 13, day 0 and 32, year 0 and 10000.
    const int cases[][3] = {{2023, 2, 29}, {2024, 13, 1}, {2024, 0, 1}, {0, 1, 1},   {10000, 1, 1},
                            {2024, 4, 31}, {2024, 1, 0},  {1900, 2, 29}, {2024, 1, 32}, {-5, 1, 1}};
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c[0]) + "-" + std::to_string(c[1]) + "-" + std::to_string(c[2]));
        // The value 7 is a marker: a failed attempt must leave the caller's variable as it was.
        TDateTime v = 7;
        EXPECT_FALSE(TryEncodeDate(c[0], c[1], c[2], v));
        EXPECT_EQ(v, 7);
        EXPECT_EQ(convertErrorOf([&] { EncodeDate(c[0], c[1], c[2]); }), "Invalid argument to date encode");
    }
}

TEST(EncodeTime, FractionOfTheDay)
{
    // Zero, a quarter and a half have exact binary forms, so plain equality is right here.
    EXPECT_EQ(EncodeTime(0, 0, 0, 0), 0);
    EXPECT_EQ(EncodeTime(12, 0, 0, 0), 0.5);
    EXPECT_EQ(EncodeTime(6, 0, 0, 0), 0.25);
    int h = 0, m = 0, s = 0, ms = 0;
    // 14:07:09.045 has no exact binary fraction, so decoding must round to the nearest
    // millisecond; cutting off could give 044.
    DecodeTime(EncodeTime(14, 7, 9, 45), h, m, s, ms);
    EXPECT_EQ(h * 10000000 + m * 100000 + s * 1000 + ms, 14'07'09'045);
    // The last millisecond of the day must not be rounded up to 24:00.
    DecodeTime(EncodeTime(23, 59, 59, 999), h, m, s, ms);
    EXPECT_EQ(h * 10000000 + m * 100000 + s * 1000 + ms, 23'59'59'999);
}

TEST(EncodeTime, InvalidParts)
{
    // 24:00 is refused too: midnight at the end of a day is written as time 0 of the next day.
    const int cases[][4] = {{24, 0, 0, 0}, {0, 60, 0, 0}, {0, 0, 60, 0}, {0, 0, 0, 1000}, {-1, 0, 0, 0}, {0, -1, 0, 0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c[0] * 1000 + c[1]);
        EXPECT_EQ(convertErrorOf([&] { EncodeTime(c[0], c[1], c[2], c[3]); }), "Invalid argument to time encode");
    }
}

TEST(DecodeDateTime, RoundsToTheMillisecondAndHandlesNegativeDays)
{
    int y = 0, mo = 0, d = 0, h = 0, mi = 0, s = 0, ms = 0;
    // A hair before midnight is midnight of the next day.
    const TDateTime almost = EncodeDate(2024, 12, 31) + 0.9999999999;
    // The missing 1e-10 of a day is under 9 microseconds, which rounds away. Date and time must
    // agree on that carry, or the result would be 31 December at 00:00, a whole day off.
    DecodeDate(almost, y, mo, d);
    DecodeTime(almost, h, mi, s, ms);
    EXPECT_EQ(y * 10000 + mo * 100 + d, 20250101);
    EXPECT_EQ(h + mi + s + ms, 0);
    // Day -1 at noon is written -1.5.
    DecodeDate(-1.5, y, mo, d);
    // The whole part, -1, names the day and the size of the fraction, 0.5, is the time, so this is
    // noon on 29 December and not on the 28th.
    DecodeTime(-1.5, h, mi, s, ms);
    EXPECT_EQ(y * 10000 + mo * 100 + d, 18991229);
    EXPECT_EQ(h, 12);
}

TEST(DateHelpers, LeapYearsMonthsAndWeekdays)
{
    EXPECT_FALSE(IsLeapYear(1900));
    EXPECT_TRUE(IsLeapYear(2000));
    EXPECT_TRUE(IsLeapYear(2024));
    EXPECT_FALSE(IsLeapYear(2023));
    EXPECT_EQ(DaysInMonth(2024, 2), 29);
    EXPECT_EQ(DaysInMonth(2023, 2), 28);
    EXPECT_EQ(DaysInMonth(2023, 4), 30);
    EXPECT_EQ(DaysInMonth(2023, 12), 31);
    // Weekdays run from 1 for Sunday to 7 for Saturday.
    EXPECT_EQ(DayOfWeek(EncodeDate(1899, 12, 30)), 7);  // Saturday
    EXPECT_EQ(DayOfWeek(EncodeDate(2024, 3, 5)), 3);    // Tuesday
    // A late time of day must not push the weekday on to Monday.
    EXPECT_EQ(DayOfWeek(EncodeDate(2024, 3, 3) + 0.9), 1);  // Sunday
    // This is day -6. The remainder of a negative number is negative in C++, so the weekday has to
    // be brought back into 1 to 7.
    EXPECT_EQ(DayOfWeek(EncodeDate(1899, 12, 24)), 1);  // Sunday, before day 0
}

TEST(FormatDateTime, PictureElementsItalian)
{
    // Day, month, minute and second have one digit and the milliseconds two, so padded and
    // unpadded elements give different text.
    const TDateTime v = dt(2024, 3, 5, 14, 7, 9, 45);  // a Tuesday
    // An m that follows an hour means minutes, even across quoted text: "hh:mm" gives 14:07, but
    // "mm/dd hh" starts with month 03. An am/pm marker turns the hour before it to the twelve-hour
    // clock, while in "am/pm h" the later hour stays 14. A quote left open runs to the end of the
    // picture.
    const struct {
        const char* picture;
        const char* expected;
    } cases[] = {
        {"d", "5"},
        {"dd", "05"},
        {"ddd", "mar"},
        {"dddd", "marted\xEC"},
        {"ddddd", "05/03/2024"},
        {"dddddd", "marted\xEC 5 marzo 2024"},
        {"m", "3"},
        {"mm", "03"},
        {"mmm", "mar"},
        {"mmmm", "marzo"},
        {"mmmmm", "marzo"},
        {"y", "24"},
        {"yy", "24"},
        {"yyyy", "2024"},
        {"h", "14"},
        {"hh", "14"},
        {"n", "7"},
        {"nn", "07"},
        {"s", "9"},
        {"ss", "09"},
        {"z", "45"},
        {"zzz", "045"},
        {"t", "14:07"},
        {"tt", "14:07:09"},
        {"c", "05/03/2024 14:07:09"},
        {"", "05/03/2024 14:07:09"},
        {"hh:mm", "14:07"},
        {"h:m", "14:7"},
        {"hh:nn:ss", "14:07:09"},
        {"hh 'e' mm", "14 e 07"},
        {"mm/dd hh", "03/05 14"},
        {"hh:nn am/pm", "02:07 pm"},
        {"h AM/PM", "2 PM"},
        {"h Am/Pm", "2 Pm"},
        {"h a/p", "2 p"},
        {"h A/P", "2 P"},
        {"hh ampm", "02 "},
        {"am/pm h", "pm 14"},
        {"dd/mm/yyyy", "05/03/2024"},
        {"yyyy-mm-dd", "2024-03-05"},
        {"dd mmmm yyyy", "05 marzo 2024"},
        {"dddd d mmmm yyyy", "marted\xEC 5 marzo 2024"},
        {"'oggi' dd", "oggi 05"},
        {"\"h\"h", "h14"},
        {"\"dd/mm\"", "dd/mm"},
        {"dd 'hh", "05 hh"},
        {"aaaa", "marted\xEC"},
        {"Yyyy", "2024"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.picture);
        // The texts are single-byte: \xEC is the accented i of the Italian weekday. An empty
        // picture gives the same text as "c".
        EXPECT_EQ(FormatDateTime(c.picture, v, kIt), c.expected);
    }
}

TEST(FormatDateTime, ValuesOutsideTheCalendarDoNotBreakIt)
{
    // These values lie beyond the last day, 2958465, far below the first, or are no number at all.
    // The exact text is left open; the call must return something without failing.
    for (double v : {1e300, -1e300, std::nan(""), 3e6}) {
        SCOPED_TRACE(v);
        EXPECT_FALSE(FormatDateTime("dddd dd mmmm yyyy hh:nn:ss", v, kIt).empty());
    }
}

TEST(FormatDateTime, SeparatorsComeFromTheSettings)
{
    // A copy is changed because the settings at the top are shared by the other tests.
    TFormatSettings fs = kIt;
    fs.DateSeparator = '-';
    fs.TimeSeparator = '.';
    const TDateTime v = dt(2024, 3, 5, 14, 7, 9);
    // Slash and colon in a picture stand for the separators of the settings, so they come out as
    // '-' and '.'.
    EXPECT_EQ(FormatDateTime("dd/mm/yyyy hh:nn", v, fs), "05-03-2024 14.07");
    EXPECT_EQ(FormatDateTime("c", v, fs), "05-03-2024 14.07.09");
    EXPECT_EQ(DateToStr(v, fs), "05-03-2024");
}

TEST(FormatDateTime, ShortDateIsThePicturesTextForEveryKindOfValue)
{
    // DateToStr writes the Italian short date straight; it must give what
    // the picture gives, at the edges of years 1000 and 9999, for negative
    // days, times of day, values far out and NaN.
    const double values[] = {0.0, -0.5, -1.0, -693593.0, -693594.0, -657434.0, -657435.0, 2958465.0, 2958466.0,
                             45356.0, 45356.999999, 45356.9999999999, 45357.5, 1e12, -1e12, std::nan("")};
    for (const char separator : {'/', '.', '-'}) {
        TFormatSettings fs = kIt;
        fs.DateSeparator = separator;
        // The list has both sides of 1 January of year 1 (-693593), 1 January of year 100
        // (-657434) and 31 December 9999 (2958465). 45356.999999 is 86 milliseconds before
        // midnight and keeps its day, while 45356.9999999999 rounds to the next one.
        for (const double v : values) {
            SCOPED_TRACE(v);
            EXPECT_EQ(DateToStr(v, fs), FormatDateTime("dd/mm/yyyy", v, fs));
        }
        // The sweep starts before year 1 and ends after 9999. The quarter in the step is exact in
        // binary and moves the time of day along as well, on both sides of day 0.
        for (double v = -700000; v < 3000000; v += 997.25) {
            EXPECT_EQ(DateToStr(v, fs), FormatDateTime("dd/mm/yyyy", v, fs)) << v;
        }
    }
}

TEST(FormatDateTime, TwelveHourClock)
{
    // Hours 0 and 12 are both written as 12, and the marker tells them apart.
    const struct {
        int h, m;
        const char* expected;
    } cases[] = {{0, 30, "12:30 am"}, {1, 0, "1:00 am"}, {11, 59, "11:59 am"}, {12, 0, "12:00 pm"}, {13, 5, "1:05 pm"},
                 {23, 59, "11:59 pm"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.expected);
        EXPECT_EQ(FormatDateTime("h:nn am/pm", EncodeTime(c.h, c.m, 0, 0), kIt), c.expected);
    }
}

TEST(FormatDateTime, MidnightLeavesTheTimeOut)
{
    // The time is dropped when it is exactly midnight; one second later it is written in full.
    EXPECT_EQ(FormatDateTime("", EncodeDate(2024, 3, 5), kIt), "05/03/2024");
    EXPECT_EQ(DateTimeToStr(EncodeDate(2024, 3, 5), kIt), "05/03/2024");
    EXPECT_EQ(DateTimeToStr(dt(2024, 3, 5, 0, 0, 1), kIt), "05/03/2024 00:00:01");
    EXPECT_EQ(DateTimeToStr(EncodeDate(2024, 3, 5), kEn), "3/5/2024");
}

TEST(FormatDateTime, StandardFormsItalianAndEnglish)
{
    const TDateTime v = dt(2024, 3, 5, 14, 7, 9);
    EXPECT_EQ(DateToStr(v, kIt), "05/03/2024");
    EXPECT_EQ(TimeToStr(v, kIt), "14:07:09");
    EXPECT_EQ(DateTimeToStr(v, kIt), "05/03/2024 14:07:09");
    EXPECT_EQ(DateToStr(v, kEn), "3/5/2024");
    EXPECT_EQ(TimeToStr(v, kEn), "2:07:09 PM");
    EXPECT_EQ(DateTimeToStr(v, kEn), "3/5/2024 2:07:09 PM");
    // "t" is the short time, without seconds; the long form comes from "tt" and TimeToStr.
    EXPECT_EQ(FormatDateTime("t", EncodeTime(9, 5, 0, 0), kEn), "9:05 AM");
    EXPECT_EQ(FormatDateTime("dddddd", v, kEn), "Tuesday, March 5, 2024");
    EXPECT_EQ(FormatDateTime("ddd mmm", v, kEn), "Tue Mar");
}

TEST_F(FixedToday, StrToDateItalian)
{
    // Years of one or two digits go into a window of a hundred years that starts 50 before the
    // current one: 2025 - 50 = 1975, so 75 becomes 1975 and 74 becomes 2074. Three digits are
    // taken literally, which makes "024" the year 24.
    const struct {
        const char* text;
        int y, m, d;
    } cases[] = {
        {"05/03/2024", 2024, 3, 5},
        {"5/3/2024", 2024, 3, 5},
        {" 5 / 3 / 2024 ", 2024, 3, 5},
        {"31/12/9999", 9999, 12, 31},
        {"29/02/2024", 2024, 2, 29},
        {"5/3", 2025, 3, 5},         // no year: the current one
        {"5/3/24", 2024, 3, 5},      // two-digit years: 1975..2074 around 2025
        {"5/3/75", 1975, 3, 5},
        {"5/3/74", 2074, 3, 5},
        {"5/3/99", 1999, 3, 5},
        {"5/3/00", 2000, 3, 5},
        {"5/3/1", 2001, 3, 5},
        {"5/3/024", 24, 3, 5},       // three digits: the year as written
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(StrToDate(c.text, kIt), EncodeDate(c.y, c.m, c.d));
    }
}

TEST_F(FixedToday, StrToDateOtherOrders)
{
    EXPECT_EQ(StrToDate("3/5/2024", kEn), EncodeDate(2024, 3, 5));
    EXPECT_EQ(StrToDate("12/31/2024", kEn), EncodeDate(2024, 12, 31));
    EXPECT_EQ(StrToDate("12/31", kEn), EncodeDate(2025, 12, 31));
    // A month of 31 is an error; day and month are not swapped to make the date fit.
    EXPECT_EQ(convertErrorOf([] { StrToDate("31/12/2024", kEn); }), "'31/12/2024' is not a valid date");
    TFormatSettings iso = kIt;
    // The order of the parts is read from the short date picture. With the year left out the other
    // two keep their order, so "03-05" is month 3, day 5.
    iso.ShortDateFormat = "yyyy-mm-dd";
    iso.DateSeparator = '-';
    EXPECT_EQ(StrToDate("2024-03-05", iso), EncodeDate(2024, 3, 5));
    EXPECT_EQ(StrToDate("03-05", iso), EncodeDate(2025, 3, 5));
    EXPECT_EQ(StrToDate("24-03-05", iso), EncodeDate(2024, 3, 5));
    TFormatSettings quoted = kIt;
    // The quoted m is plain text. If it counted as a picture element, the order would seem to
    // start with the month.
    quoted.ShortDateFormat = "'m' yyyy/mm/dd";
    EXPECT_EQ(StrToDate("2024/03/05", quoted), EncodeDate(2024, 3, 5));
}

TEST_F(FixedToday, TwoDigitYearWindow)
{
    TFormatSettings fs = kIt;
    // A reference year in the settings takes the place of the clock: 2000 - 50 = 1950, so 49
    // becomes 2049 and 50 becomes 1950.
    fs.ReferenceYear = 2000;
    EXPECT_EQ(StrToDate("1/1/49", fs), EncodeDate(2049, 1, 1));
    EXPECT_EQ(StrToDate("1/1/50", fs), EncodeDate(1950, 1, 1));
    fs.TwoDigitYearCenturyWindow = 0;  // the reference year's century
    EXPECT_EQ(StrToDate("1/1/99", fs), EncodeDate(2099, 1, 1));
    // With no reference year the clock decides again, and a window of 0 keeps to the century of
    // 2025.
    fs.ReferenceYear = 0;               // the clock's year, 2025
    EXPECT_EQ(StrToDate("1/1/10", fs), EncodeDate(2010, 1, 1));
}

TEST_F(FixedToday, StrToDateErrors)
{
    // Two parts are the least that makes a date, so "5" fails, as do an empty part, a trailing
    // separator, a five-digit year and a time after the date.
    for (const char* text : {"", " ", "abc", "32/01/2024", "29/02/2023", "5-3-2024", "5/3/2024x", "5/3/20245",
                             "5//2024", "/3/2024", "5/13/2024", "5/3/", "5", "5/3/2024 10:00", "0/3/2024"}) {
        SCOPED_TRACE(text);
        TDateTime v = 3;
        EXPECT_FALSE(TryStrToDate(text, v, kIt));
        EXPECT_EQ(v, 3);
        EXPECT_EQ(convertErrorOf([&] { StrToDate(text, kIt); }), std::string("'") + text + "' is not a valid date");
    }
}

TEST(StrToTime, ReadsTimes)
{
    // The rows hold references to the settings above, which live for the whole run. 12 AM is hour
    // 0 and 12 PM is hour 12, and a 24-hour time is also read under the US settings.
    const struct {
        const char* text;
        const TFormatSettings& fs;
        int h, m, s, ms;
    } cases[] = {
        {"14:07", kIt, 14, 7, 0, 0},
        {"14:07:09", kIt, 14, 7, 9, 0},
        {" 14 : 07 : 09 ", kIt, 14, 7, 9, 0},
        {"14:07:09.045", kIt, 14, 7, 9, 45},
        {"14:07:09,045", kIt, 14, 7, 9, 45},
        {"14", kIt, 14, 0, 0, 0},
        {"0:00", kIt, 0, 0, 0, 0},
        {"23:59:59", kIt, 23, 59, 59, 0},
        {"2:07 PM", kIt, 14, 7, 0, 0},
        {"12:00 AM", kIt, 0, 0, 0, 0},
        {"12:00 pm", kIt, 12, 0, 0, 0},
        {"1:00am", kIt, 1, 0, 0, 0},
        {"2:07:09 PM", kEn, 14, 7, 9, 0},
        {"11:30 am", kEn, 11, 30, 0, 0},
        {"14:07", kEn, 14, 7, 0, 0},
        // hours and minutes as Italians write them, when no separator of
        // the settings is a point
        {"14.07", kIt, 14, 7, 0, 0},
        {"9.30", kIt, 9, 30, 0, 0},
        {"14.07.09", kIt, 14, 7, 9, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(StrToTime(c.text, c.fs), EncodeTime(c.h, c.m, c.s, c.ms));
    }
}

TEST(StrToTime, Errors)
{
    // With points, minutes and seconds need exactly two digits, so "14.7" and the date
    // "15.01.2027" are not taken for times. Points and colons may not be mixed, and an AM/PM hour
    // must lie in 1 to 12.
    for (const char* text : {"", "abc", "24:00", "14:60", "14:07:60", "13:00 PM", "0:30 AM", "14:", "14:07x",
                             "14:07:09.", "05/03/2024", "14.7", "14.070", "14.07.9", "14.07:09",
                             "15.01.2027"}) {
        SCOPED_TRACE(text);
        EXPECT_EQ(convertErrorOf([&] { StrToTime(text, kIt); }), std::string("'") + text + "' is not a valid time");
    }
}

TEST(StrToTime, APointIsNoTimeSeparatorWhereItIsTheDecimalOne)
{
    TDateTime v = 0;
    // Under the US settings "14.07" could be a number, so it is refused as a time.
    EXPECT_FALSE(TryStrToTime("14.07", v, kEn));
}

TEST_F(FixedToday, StrToDateTime)
{
    EXPECT_EQ(StrToDateTime("05/03/2024 14:07:09", kIt), dt(2024, 3, 5, 14, 7, 9));
    EXPECT_EQ(StrToDateTime("05/03/2024", kIt), EncodeDate(2024, 3, 5));
    EXPECT_EQ(StrToDateTime("  05/03/2024   14:07  ", kIt), dt(2024, 3, 5, 14, 7));
    EXPECT_EQ(StrToDateTime("5/3 8:30", kIt), dt(2025, 3, 5, 8, 30));
    // A time alone belongs to day 0, not to today, although the clock is pinned to a date.
    EXPECT_EQ(StrToDateTime("14:07", kIt), EncodeTime(14, 7, 0, 0));
    EXPECT_EQ(StrToDateTime("3/5/2024 2:07:09 PM", kEn), dt(2024, 3, 5, 14, 7, 9));
    // Before day 0 the time still counts forward from midnight.
    EXPECT_EQ(StrToDateTime("29/12/1899 12:00", kIt), -1.5);
    for (const char* text : {"", "05/03/2024 25:00", "05/03/2024 x", "32/03/2024 10:00", "abc"}) {
        SCOPED_TRACE(text);
        // The message quotes the whole input and names both date and time, whichever part was
        // wrong.
        EXPECT_EQ(convertErrorOf([&] { StrToDateTime(text, kIt); }),
                  std::string("'") + text + "' is not a valid date and time");
    }
}

TEST(Clock, ReplaceableToday)
{
    SetClock([] { return EncodeDate(2024, 3, 5) + 0.75; });
    EXPECT_EQ(Now(), EncodeDate(2024, 3, 5) + 0.75);
    EXPECT_EQ(Date(), EncodeDate(2024, 3, 5));
    // This test has no fixture, so it resets the clock itself; the last check then reads the
    // default clock.
    SetClock({});
    EXPECT_GT(Now(), EncodeDate(2020, 1, 1));
}

/*
 * Pins field values of the two built-in regional sets, which the expected texts of the conversion
 * tests rely on. A set built without arguments must equal the Italian one, so changing a default
 * changes both.
 */
#include <gtest/gtest.h>

#include "text/format_settings.h"

using text::TFormatSettings;

TEST(FormatSettings, DefaultIsTheItalianSet)
{
    const TFormatSettings fs;
    EXPECT_EQ(fs, TFormatSettings::Italian());
    EXPECT_EQ(fs.DecimalSeparator, ',');
    EXPECT_EQ(fs.ThousandSeparator, '.');
    EXPECT_EQ(fs.CurrencyString, "\x80");
    EXPECT_EQ(fs.CurrencyDecimals, 2);
    EXPECT_EQ(fs.ShortDateFormat, "dd/mm/yyyy");
    EXPECT_EQ(fs.LongDateFormat, "dddd d mmmm yyyy");
    EXPECT_EQ(fs.ShortTimeFormat, "hh:nn");
    EXPECT_EQ(fs.LongTimeFormat, "hh:nn:ss");
    // Name tables start at index 0, so March is entry 2.
    EXPECT_EQ(fs.LongMonthNames[0], "gennaio");
    EXPECT_EQ(fs.LongMonthNames[11], "dicembre");
    EXPECT_EQ(fs.ShortMonthNames[5], "giu");
    // Days start with Sunday at index 0, while DayOfWeek returns 1 for Sunday; a lookup by its
    // result has to subtract one.
    EXPECT_EQ(fs.LongDayNames[0], "domenica");
    EXPECT_EQ(fs.LongDayNames[1], "luned\xEC");
    EXPECT_EQ(fs.ShortDayNames[6], "sab");
    EXPECT_EQ(fs.TwoDigitYearCenturyWindow, 50);
}

TEST(FormatSettings, EnglishUnitedStates)
{
    const TFormatSettings fs = TFormatSettings::EnglishUS();
    EXPECT_NE(fs, TFormatSettings::Italian());
    EXPECT_EQ(fs.DecimalSeparator, '.');
    EXPECT_EQ(fs.ThousandSeparator, ',');
    EXPECT_EQ(fs.CurrencyString, "$");
    EXPECT_EQ(fs.ShortDateFormat, "m/d/yyyy");
    EXPECT_EQ(fs.LongTimeFormat, "h:nn:ss AMPM");
    EXPECT_EQ(fs.TimeAMString, "AM");
    EXPECT_EQ(fs.TimePMString, "PM");
    EXPECT_EQ(fs.LongMonthNames[2], "March");
    EXPECT_EQ(fs.ShortDayNames[0], "Sun");
}

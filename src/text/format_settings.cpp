/*
 * Builds the two ready-made sets of regional settings, each returned as an independent value that
 * the caller may change.
 */
#include "text/format_settings.h"

namespace text {

TFormatSettings TFormatSettings::Italian()
{
    return TFormatSettings{};
}

TFormatSettings TFormatSettings::EnglishUS()
{
    // Starts from the Italian defaults, so a field not assigned below keeps its Italian value;
    // here these are the two fields for two-digit years.
    TFormatSettings fs;
    fs.DecimalSeparator = '.';
    fs.ThousandSeparator = ',';
    fs.CurrencyString = "$";
    fs.CurrencyFormat = 0;  // $1
    fs.NegCurrFormat = 1;   // -$1
    fs.CurrencyDecimals = 2;
    fs.DateSeparator = '/';
    fs.TimeSeparator = ':';
    fs.ShortDateFormat = "m/d/yyyy";
    fs.LongDateFormat = "dddd, mmmm d, yyyy";
    // The AMPM marker also puts h on the 12-hour clock: 15:05 gives "3:05 PM".
    fs.ShortTimeFormat = "h:nn AMPM";
    fs.LongTimeFormat = "h:nn:ss AMPM";
    fs.TimeAMString = "AM";
    fs.TimePMString = "PM";
    fs.ShortMonthNames = {"Jan", "Feb", "Mar", "Apr", "May", "Jun", "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    fs.LongMonthNames = {"January", "February", "March",     "April",   "May",      "June",
                         "July",    "August",   "September", "October", "November", "December"};
    fs.ShortDayNames = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
    fs.LongDayNames = {"Sunday", "Monday", "Tuesday", "Wednesday", "Thursday", "Friday", "Saturday"};
    return fs;
}

} // namespace text

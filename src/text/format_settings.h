#pragma once
// Regional settings as a value: the engine and the conversions receive one,
// never read a global. Italian is the default everywhere; English (United
// States) exists for tests of separator handling.
#include <array>
#include <string>

namespace text {

struct TFormatSettings {
    char DecimalSeparator = ',';
    char ThousandSeparator = '.';
    std::string CurrencyString = "\x80";   // euro sign in Windows-1252
    // Positive currency layout: 0 "$1", 1 "1$", 2 "$ 1", 3 "1 $".
    int CurrencyFormat = 3;
    // Negative currency layout, the sixteen classic forms:
    //  0 ($1)  1 -$1  2 $-1  3 $1-  4 (1$)  5 -1$  6 1-$  7 1$-
    //  8 -1 $  9 -$ 1 10 1 $- 11 $ 1- 12 $ -1 13 1- $ 14 ($ 1) 15 (1 $)
    int NegCurrFormat = 8;
    int CurrencyDecimals = 2;

    char DateSeparator = '/';
    char TimeSeparator = ':';
    std::string ShortDateFormat = "dd/mm/yyyy";
    std::string LongDateFormat = "dddd d mmmm yyyy";
    std::string ShortTimeFormat = "hh:nn";
    std::string LongTimeFormat = "hh:nn:ss";
    std::string TimeAMString = "";
    std::string TimePMString = "";

    // Names in Windows-1252 (ì is byte 0xEC).
    std::array<std::string, 12> ShortMonthNames = {"gen", "feb", "mar", "apr", "mag", "giu",
                                                   "lug", "ago", "set", "ott", "nov", "dic"};  // index 0 = January
    std::array<std::string, 12> LongMonthNames = {"gennaio", "febbraio", "marzo", "aprile", "maggio", "giugno",
                                                  "luglio", "agosto", "settembre", "ottobre", "novembre", "dicembre"};
    std::array<std::string, 7> ShortDayNames = {"dom", "lun", "mar", "mer", "gio", "ven", "sab"};  // index 0 = Sunday
    std::array<std::string, 7> LongDayNames = {"domenica", "luned\xEC", "marted\xEC", "mercoled\xEC",
                                               "gioved\xEC", "venerd\xEC", "sabato"};

    // Two-digit years fall in a window of this many years around the
    // reference year (0 = no window: the current century). With 50 and the
    // reference year 2025, "75".."99" read as 1975..1999 and "00".."74" as
    // 2000..2074: the hundred years that start 50 years back.
    int TwoDigitYearCenturyWindow = 50;
    // The year the window is centred on; 0 = the current year of the clock.
    int ReferenceYear = 0;

    bool operator==(const TFormatSettings&) const = default;

    // A default-constructed value is the Italian set.
    static TFormatSettings Italian();
    static TFormatSettings EnglishUS();
};

} // namespace text

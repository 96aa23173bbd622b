// The reading of typed amounts, dates and times.
#include "production/answer_rules.h"

#include <cstdint>
#include <vector>

#include "text/conversions.h"
#include "text/cp1252.h"

namespace production {

namespace {

constexpr int kMaxAmountDigits = 12;  // whole-euro digits: up to 999.999.999.999,99

// A plain comparison, so Windows-1252 bytes above 0x7F, negative where char is signed, simply
// count as no digit.
bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// Empty text is not a number. The callers rely on it: "12," is refused for its empty cents, and
// std::stoi never gets an empty string.
bool AllDigits(std::string_view s)
{
    if (s.empty())
        return false;
    for (char c : s)
        if (!IsDigit(c))
            return false;
    return true;
}

TAnswerReading Refused(const char* message) { return {false, std::string(), message}; }

// "1234567" -> "1.234.567"
std::string Grouped(const std::string& digits)
{
    std::string out;
    const std::size_t n = digits.size();
    for (std::size_t i = 0; i < n; ++i) {
        // A point goes before a digit when the digits left, itself included, are a multiple of
        // three. With n = 7 that is at i = 1 (6 left) and i = 4 (3 left); i > 0 keeps "123456"
        // from starting with a point.
        if (i > 0 && (n - i) % 3 == 0)
            out += '.';
        out += digits[i];
    }
    return out;
}

// The runs of digits of a text whose other characters are all separators
// from seps; false when another character occurs.
bool SplitNumbers(std::string_view s, std::string_view seps, std::vector<std::string>& parts,
                  std::string& separators)
{
    // "12/3/2024" gives the parts 12, 3 and 2024. Empty text and a separator at the end are
    // refused by the last test on run. After false, parts may hold the pieces read so far, so the
    // result counts only on true.
    std::string run;
    for (char c : s) {
        if (IsDigit(c)) {
            run += c;
        } else if (seps.find(c) != std::string_view::npos) {
            if (run.empty())
                return false;  // two separators in a row, or one at the start
            parts.push_back(run);
            separators += c;
            run.clear();
        } else {
            return false;
        }
    }
    if (run.empty())
        return false;
    parts.push_back(run);
    return true;
}

} // namespace

// Brings a typed amount to one form, points between thousands and two decimals: "€ 1234,5" becomes
// "1.234,50". What is left after the currency sign and the minus must be digits, points and at
// most one comma, otherwise the amount is refused.
TAnswerReading ReadAmount(std::string_view typed)
{
    std::string_view t = text::Trim(typed);
    // Blank input is a valid empty answer, while a currency sign with no figure is refused further
    // down.
    if (t.empty())
        return {true, std::string(), ""};
    // The euro sign (Windows-1252) or the word, before or after the figure.
    for (std::string_view sign : {std::string_view("\x80"), std::string_view("EUR"), std::string_view("euro"),
                                  std::string_view("Euro"), std::string_view("EURO")}) {
        if (t.size() >= sign.size() && t.substr(0, sign.size()) == sign)
            t = text::Trim(t.substr(sign.size()));
        else if (t.size() >= sign.size() && t.substr(t.size() - sign.size()) == sign)
            t = text::Trim(t.substr(0, t.size() - sign.size()));
    }
    if (t.empty())
        return Refused(MsgImportoNonValido);
    bool negative = false;
    // Looked for once the currency sign is off, so "€ -5" gives "-5,00". A second minus fails the
    // digit tests below.
    if (t.front() == '-') {
        negative = true;
        t = text::Trim(t.substr(1));
    }
    // The whole euros and the cents.
    std::string_view whole = t;
    std::string_view cents;
    if (const std::size_t comma = t.find(','); comma != std::string_view::npos) {
        whole = t.substr(0, comma);
        cents = t.substr(comma + 1);
        // A comma calls for one or two digits after it; a second comma ends up in cents and is
        // refused as no digit.
        if (!AllDigits(cents) || cents.size() > 2)
            return Refused(MsgImportoNonValido);
    }
    std::string digits;
    // The point is a thousands sign and never a decimal one: "1.234" is 1234 euros, and "12.50" is
    // refused because its second group has two digits.
    if (whole.find('.') == std::string_view::npos) {
        if (!AllDigits(whole))
            return Refused(MsgImportoNonValido);
        digits = std::string(whole);
    } else {
        // 1-3 digits, then groups of a point and three digits.
        std::vector<std::string> parts;
        std::string separators;
        // parts.front() is reached only when the split succeeded, and then there is at least one
        // part. "1234.567" fails here on its first group of four digits.
        if (!SplitNumbers(whole, ".", parts, separators) || parts.front().size() > 3)
            return Refused(MsgImportoNonValido);
        for (std::size_t i = 1; i < parts.size(); ++i)
            if (parts[i].size() != 3)
                return Refused(MsgImportoNonValido);
        for (const std::string& p : parts)
            digits += p;
    }
    // Leading zeros go before the length is tested, so they do not count towards the limit: "007"
    // becomes "7", and "000" becomes "0".
    const std::size_t firstSignificant = digits.find_first_not_of('0');
    digits = firstSignificant == std::string::npos ? "0" : digits.substr(firstSignificant);
    if (static_cast<int>(digits.size()) > kMaxAmountDigits)
        return Refused(MsgImportoNonValido);
    std::string decimals(cents);
    // Pads on the right, since a single digit means tenths: "5" becomes "50", and missing cents
    // become "00".
    decimals.resize(2, '0');
    // Keeps a typed "-0" from coming out as "-0,00".
    const bool zero = digits == "0" && decimals == "00";
    std::string out = (negative && !zero ? "-" : "") + Grouped(digits) + "," + decimals;
    return {true, out, ""};
}

TAnswerReading ReadDate(std::string_view typed, const text::TFormatSettings& fs)
{
    const std::string_view t = text::Trim(typed);
    int day = 0, month = 0;
    std::string year;
    std::vector<std::string> parts;
    std::string separators;
    // Digits without separators are read by position: "05032024" and "050324" both give day 5 and
    // month 3, with the year as four or two digits.
    if (AllDigits(t) && (t.size() == 8 || t.size() == 6)) {
        day = (t[0] - '0') * 10 + (t[1] - '0');
        month = (t[2] - '0') * 10 + (t[3] - '0');
        year = std::string(t.substr(4));
    } else if (SplitNumbers(t, "/-. ", parts, separators) && parts.size() == 3 && parts[0].size() <= 2
               && parts[1].size() <= 2 && (parts[2].size() == 2 || parts[2].size() == 4)) {
        // std::stoi cannot fail here: each part is one or two digits. The year stays text, so that
        // its number of digits reaches the date reading.
        day = std::stoi(parts[0]);
        month = std::stoi(parts[1]);
        year = parts[2];
    } else {
        return Refused(MsgDataNonValida);
    }
    // The day read through the regional settings, so that two-digit years
    // fall in the same window as everywhere else; the date must exist.
    const std::string canonical =
        std::to_string(day) + fs.DateSeparator + std::to_string(month) + fs.DateSeparator + year;
    // canonical is built day first, so the reading needs that order whatever the regional format
    // is. The change is made on a copy because fs itself still formats the result.
    text::TFormatSettings dmy = fs;
    dmy.ShortDateFormat = "dd/mm/yyyy";
    text::TDateTime value = 0;
    // Nothing above limits day or month, so "99/99/2024" gets this far and is left to this test.
    if (!text::TryStrToDate(canonical, value, dmy))
        return Refused(MsgDataNonValida);
    return {true, text::DateToStr(value, fs), ""};
}

TAnswerReading ReadTime(std::string_view typed, const text::TFormatSettings& fs)
{
    const std::string_view t = text::Trim(typed);
    int hour = -1, minute = 0, second = 0;
    std::vector<std::string> parts;
    std::string separators;
    if (AllDigits(t) && t.size() <= 2) {
        hour = std::stoi(std::string(t));
    } else if (AllDigits(t) && (t.size() == 3 || t.size() == 4)) {
        // The last two digits are the minutes: "930" gives 930 / 100 = 9 and 930 % 100 = 30,
        // "1445" gives 14 and 45.
        const int n = std::stoi(std::string(t));
        hour = n / 100;
        // Either number may still be out of range, as with "2575"; TryEncodeTime below is the
        // range check for the three forms.
        minute = n % 100;
    } else if (SplitNumbers(t, std::string(".:") + fs.TimeSeparator, parts, separators) && parts.size() >= 2
               && parts.size() <= 3 && parts[0].size() <= 2 && parts[1].size() == 2
               && (parts.size() == 2 || parts[2].size() == 2)) {
        hour = std::stoi(parts[0]);
        minute = std::stoi(parts[1]);
        second = parts.size() == 3 ? std::stoi(parts[2]) : 0;
    } else {
        // Reached also by "9:5", as minutes need two digits, and by blank input, which ReadAmount
        // would accept.
        return Refused(MsgOraNonValida);
    }
    text::TDateTime value = 0;
    if (!text::TryEncodeTime(hour, minute, second, 0, value))
        return Refused(MsgOraNonValida);
    // Typed seconds must pass the check above but do not appear in the answer.
    return {true, text::FormatDateTime("hh.nn", value, fs), ""};
}

TAnswerReading ReadAnswer(TQuestionKind kind, std::string_view typed, const text::TFormatSettings& fs)
{
    switch (kind) {
    case TQuestionKind::Amount: return ReadAmount(typed);
    case TQuestionKind::Date: return ReadDate(typed, fs);
    case TQuestionKind::Time: return ReadTime(typed, fs);
    // Other kinds of question take the text exactly as typed, without trimming.
    default: return {true, std::string(typed), ""};
    }
}

// Says whether an answer may stand, without rewriting it, so an accepted one need not have the
// form ReadAnswer would give it.
bool AnswerAcceptable(TQuestionKind kind, std::string_view answer, const text::TFormatSettings& fs)
{
    switch (kind) {
    case TQuestionKind::Date: {
        // What the regional reading takes (the template's own answer, a
        // remembered one) or what a clerk may type.
        text::TDateTime v = 0;
        return text::TryStrToDate(answer, v, fs) || ReadDate(answer, fs).Ok;
    }
    case TQuestionKind::Time: {
        text::TDateTime v = 0;
        return text::TryStrToTime(answer, v, fs) || ReadTime(answer, fs).Ok;
    }
    // EmptyParam passes without being read as a figure, and a blank answer passes through
    // ReadAmount.
    case TQuestionKind::Amount: return answer == EmptyParam || ReadAmount(answer).Ok;
    default: return true;
    }
}

// Compares the whole name without regard to case: "Rendita" matches, "RENDITA2" does not.
bool IsAmountField(std::string_view fieldName)
{
    const std::string upper = text::AnsiUpperCase(fieldName);
    return upper == "VALMQ" || upper == "RENDITA";
}

} // namespace production

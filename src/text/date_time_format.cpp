// Dates and times to text: the date-time picture language.
#include <charconv>
#include <cstring>
#include <string>
#include <string_view>

#include "text/conversions.h"
#include "text/cp1252.h"

namespace text {
namespace {

// Formats nested through c, ddddd, dddddd, t and tt go at most this deep.
constexpr int kMaxNesting = 2;

// Filled by FormatDateTime before any picture is read, unlike the time parts, which wait until a
// token needs them.
struct Parts {
    int year = 0, month = 0, day = 0;
};

// The time of day and the day of the week, worked out only for a picture
// that shows one of them (a plain date does not).
struct TimeParts {
    int hour = 0, minute = 0, second = 0, ms = 0;
    int dayOfWeek = 1;  // 1 = Sunday
};

// Pads with zeros on the left up to minDigits and never cuts a longer number: 7 with two digits
// gives "07", 7 with three gives "007", and 123 with one stays "123".
void appendNumber(std::string& out, int value, int minDigits)
{
    if (value >= 0 && value < 100 && minDigits <= 2) {  // days, months, hours, ...
        if (value >= 10 || minDigits == 2)
            out += static_cast<char>('0' + value / 10);
        out += static_cast<char>('0' + value % 10);
        return;
    }
    char digits[16];
    const auto size = static_cast<std::size_t>(std::to_chars(digits, digits + sizeof digits, value).ptr - digits);
    if (static_cast<int>(size) < minDigits)
        out.append(static_cast<std::size_t>(minDigits) - size, '0');
    out.append(digits, size);
}

// Only s is folded to upper case, so prefix must be given in capitals. pos must not lie past the
// end of s, because the subtraction is unsigned and would wrap.
bool startsWithNoCase(std::string_view s, std::size_t pos, std::string_view prefix)
{
    if (s.size() - pos < prefix.size())
        return false;
    for (std::size_t i = 0; i < prefix.size(); ++i)
        if (UpperByte(static_cast<unsigned char>(s[pos + i])) != static_cast<unsigned char>(prefix[i]))
            return false;
    return true;
}

bool isAmPmAt(std::string_view s, std::size_t pos)
{
    return startsWithNoCase(s, pos, "AM/PM") || startsWithNoCase(s, pos, "A/P") || startsWithNoCase(s, pos, "AMPM");
}

// An hour is written on the 12-hour clock when an am/pm marker follows it
// before the next hour (quoted text does not count).
bool twelveHourClockAhead(std::string_view picture, std::size_t pos)
{
    char quote = 0;
    for (std::size_t i = pos; i < picture.size(); ++i) {
        const char c = picture[i];
        if (quote) {
            if (c == quote)
                quote = 0;
        } else if (c == '"' || c == '\'') {
            quote = c;
        } else if (c == 'h' || c == 'H') {
            // A marker beyond another hour belongs to that hour: in "hh:nn - hh:nn am/pm" only the
            // second hour is on the 12-hour clock.
            return false;
        } else if ((c == 'a' || c == 'A') && isAmPmAt(picture, i)) {
            return true;
        }
    }
    return false;
}

// Walks a picture token by token and appends to one output string, which nested pictures share. It
// keeps references to the parts and the settings, so both must outlive it.
class Writer {
public:
    Writer(const Parts& parts, TDateTime value, const TFormatSettings& fs) : m_p(parts), m_value(value), m_fs(fs) {}

    // Each round handles one token and leaves in count how many picture characters it used, which
    // moves i forward at the end of the loop.
    void Append(std::string_view picture, int level)
    {
        char lastToken = ' ';
        std::size_t i = 0;
        while (i < picture.size()) {
            const char start = picture[i];
            char token = start;
            if (token >= 'a' && token <= 'z')
                token = static_cast<char>(token - 32);
            if (token >= 'A' && token <= 'Z') {
                // An M run right after an hour means minutes. Separators and quoted text leave
                // lastToken alone, so "hh:mm" works; the token then becomes N, so in "hh:mm mm"
                // the second run is the month again.
                if (token == 'M' && lastToken == 'H')
                    token = 'N';
                lastToken = token;
            }
            // The run of the same letter (in either case) starting here.
            std::size_t count = 1;
            // Flipping bit 0x20 switches the case of an ASCII letter, so "dD" is one run of two.
            // This holds for letters only, and only the letter cases call it.
            auto takeRun = [&] {
                while (i + count < picture.size() && (picture[i + count] == start || picture[i + count] == (start ^ 0x20)))
                    ++count;
            };
            switch (token) {
            case 'Y':
                takeRun();
                // One or two letters give the last two digits, so 2005 becomes "05"; three or more
                // give at least four digits.
                if (count <= 2)
                    appendNumber(m_out, m_p.year % 100, 2);
                else
                    appendNumber(m_out, m_p.year, 4);
                break;
            case 'M':
                takeRun();
                if (count == 1)
                    appendNumber(m_out, m_p.month, 1);
                else if (count == 2)
                    appendNumber(m_out, m_p.month, 2);
                else if (count == 3)
                    m_out += m_fs.ShortMonthNames[static_cast<std::size_t>(m_p.month - 1)];
                else
                    m_out += m_fs.LongMonthNames[static_cast<std::size_t>(m_p.month - 1)];
                break;
            case 'D':
                takeRun();
                switch (count) {
                case 1: appendNumber(m_out, m_p.day, 1); break;
                case 2: appendNumber(m_out, m_p.day, 2); break;
                case 3: m_out += m_fs.ShortDayNames[static_cast<std::size_t>(Time().dayOfWeek - 1)]; break;
                case 4: m_out += m_fs.LongDayNames[static_cast<std::size_t>(Time().dayOfWeek - 1)]; break;
                case 5: Nested(m_fs.ShortDateFormat, level); break;
                default: Nested(m_fs.LongDateFormat, level); break;
                }
                break;
            case 'H': {
                takeRun();
                int hour = Time().hour;
                // The search starts after this hour's own run, since its letters would otherwise
                // end it at once. On the 12-hour clock 0 becomes 12, 13 becomes 1, and 12 stays.
                if (twelveHourClockAhead(picture, i + count)) {
                    if (hour == 0)
                        hour = 12;
                    else if (hour > 12)
                        hour -= 12;
                }
                appendNumber(m_out, hour, count >= 2 ? 2 : 1);
                break;
            }
            case 'N':
                takeRun();
                appendNumber(m_out, Time().minute, count >= 2 ? 2 : 1);
                break;
            case 'S':
                takeRun();
                appendNumber(m_out, Time().second, count >= 2 ? 2 : 1);
                break;
            case 'Z':
                takeRun();
                // The milliseconds are written as a whole number, not as a decimal fraction: 7
                // gives "7", "07" or "007" for one, two or three letters.
                appendNumber(m_out, Time().ms, count >= 3 ? 3 : static_cast<int>(count));
                break;
            case 'T':
                takeRun();
                Nested(count == 1 ? m_fs.ShortTimeFormat : m_fs.LongTimeFormat, level);
                break;
            case 'C':
                takeRun();
                Nested(m_fs.ShortDateFormat, level);
                // The time has already been rounded to the millisecond, so a value within half a
                // millisecond of midnight counts as midnight and shows the date alone.
                if (Time().hour != 0 || Time().minute != 0 || Time().second != 0 || Time().ms != 0) {
                    m_out += ' ';
                    Nested(m_fs.LongTimeFormat, level);
                }
                break;
            case 'A':
                // The longer spellings must be tried before the shorter ones they contain, as
                // "AAAA" before "AAA". For "am/pm" in the afternoon the text is taken three
                // characters on, giving "pm".
                if (startsWithNoCase(picture, i, "AM/PM")) {
                    // The marker keeps the letter case written in the picture.
                    m_out.append(picture.substr(Time().hour >= 12 ? i + 3 : i, 2));
                    count = 5;
                } else if (startsWithNoCase(picture, i, "A/P")) {
                    m_out += picture[Time().hour >= 12 ? i + 2 : i];
                    count = 3;
                } else if (startsWithNoCase(picture, i, "AMPM")) {
                    m_out += Time().hour >= 12 ? m_fs.TimePMString : m_fs.TimeAMString;
                    count = 4;
                } else if (startsWithNoCase(picture, i, "AAAA")) {
                    m_out += m_fs.LongDayNames[static_cast<std::size_t>(Time().dayOfWeek - 1)];
                    count = 4;
                } else if (startsWithNoCase(picture, i, "AAA")) {
                    m_out += m_fs.ShortDayNames[static_cast<std::size_t>(Time().dayOfWeek - 1)];
                    count = 3;
                } else {
                    // An A that starts none of the known markers is copied as it stands, one
                    // character at a time.
                    m_out += start;
                }
                break;
            case '/':
                if (m_fs.DateSeparator != '\0')
                    m_out += m_fs.DateSeparator;
                break;
            case ':':
                if (m_fs.TimeSeparator != '\0')
                    m_out += m_fs.TimeSeparator;
                break;
            case '"':
            case '\'': {
                // Without a closing quote the rest of the picture is literal text. For 'alle' at
                // position 0 the closing quote is at 5: four characters are copied and count is 6,
                // both quotes included.
                const auto close = picture.find(start, i + 1);
                const auto end = close == std::string_view::npos ? picture.size() : close;
                m_out.append(picture.substr(i + 1, end - i - 1));
                count = end - i + (close == std::string_view::npos ? 0 : 1);
                break;
            }
            default:
                m_out += start;
                break;
            }
            i += count;
        }
    }

    // Moves the text out, so the writer is spent afterwards; the && lets it be called only on an
    // rvalue.
    std::string Result() && { return std::move(m_out); }

private:
    // Beyond the depth limit the picture adds nothing. This ends the recursion when a settings
    // format refers to itself, such as a short date format containing "ddddd".
    void Nested(std::string_view picture, int level)
    {
        if (level < kMaxNesting)
            Append(picture, level + 1);
    }

    // Decodes on the first call and keeps the result, so several time tokens in one picture cost
    // one decoding.
    const TimeParts& Time()
    {
        if (!m_timeKnown) {
            DecodeTime(m_value, m_time.hour, m_time.minute, m_time.second, m_time.ms);
            m_time.dayOfWeek = DayOfWeek(m_value);
            m_timeKnown = true;
        }
        return m_time;
    }

    const Parts& m_p;
    TDateTime m_value;
    TimeParts m_time;
    bool m_timeKnown = false;
    const TFormatSettings& m_fs;
    std::string m_out;
};

} // namespace

std::string FormatDateTime(std::string_view picture, TDateTime value, const TFormatSettings& fs)
{
    Parts p;
    DecodeDate(value, p.year, p.month, p.day);
    // The month is used as an index, less one, into the month name arrays, so it has to stay
    // within 1 to 12.
    if (p.month < 1 || p.month > 12)
        p.month = 1;
    Writer w(p, value, fs);
    // The outermost picture is level 0; the settings' formats it calls for run at level 1 and
    // theirs at level 2.
    w.Append(picture.empty() ? std::string_view("C") : picture, 0);
    return std::move(w).Result();
}

std::size_t DateToShortChars(TDateTime value, const TFormatSettings& fs, char* buf)
{
    int year = 0, month = 0, day = 0;
    DecodeDate(value, year, month, day);
    return DatePartsToShortChars(year, month, day, fs, buf);
}

std::size_t DatePartsToShortChars(int year, int month, int day, const TFormatSettings& fs, char* buf)
{
    // The Italian short date, "dd/mm/yyyy", as a data set shows every date of
    // a scan: written straight, the same text the picture gives.
    if (fs.DateSeparator == '\0' || std::string_view(fs.ShortDateFormat) != std::string_view("dd/mm/yyyy"))
        return 0;
    // Within these years both halves of the year have exactly two digits, as 19 and 99 for 1999,
    // which the fixed ten-character layout relies on.
    if (year < 1000 || year > 9999 || month < 1 || month > 12)
        return 0;
    const auto two = [](char* at, unsigned n) {
        at[0] = static_cast<char>('0' + n / 10);
        at[1] = static_cast<char>('0' + n % 10);
    };
    const auto y = static_cast<unsigned>(year);
    two(buf, static_cast<unsigned>(day));
    buf[2] = fs.DateSeparator;
    two(buf + 3, static_cast<unsigned>(month));
    buf[5] = fs.DateSeparator;
    two(buf + 6, y / 100);
    two(buf + 8, y % 100);
    // No terminating zero is written, so callers must use the returned length.
    return 10;
}

std::string DateToStr(TDateTime value, const TFormatSettings& fs)
{
    char buf[10];
    if (const std::size_t n = DateToShortChars(value, fs, buf))
        return std::string(buf, n);
    // Five d's stand for the settings' short date format, so other forms and years outside the
    // quick path go through the picture language.
    return FormatDateTime("ddddd", value, fs);
}

std::string TimeToStr(TDateTime value, const TFormatSettings& fs)
{
    // Unlike "c", this writes the time at midnight as well.
    return FormatDateTime("tt", value, fs);
}

std::string DateTimeToStr(TDateTime value, const TFormatSettings& fs)
{
    return FormatDateTime("c", value, fs);
}

} // namespace text

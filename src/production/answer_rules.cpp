// The reading of typed amounts, dates and times.
#include "production/answer_rules.h"

#include <algorithm>
#include <cstdint>
#include <vector>

#include "text/conversions.h"
#include "text/cp1252.h"

namespace production {

namespace {

// Turns what a person typed for a question into the text that is kept, or into a refusal carrying
// an Italian message. ReadAnswer picks the reader by the question's kind, and NumberRuleOf first
// extracts decimals and sign permission from the props. Amounts and numbers meet in ReadFigure,
// which normalises the figure; dates and times are cut into parts here, then checked and formatted
// through the text library with the caller's regional settings. AnswerAcceptable runs the same
// readers on an existing answer but reports just yes or no. No state is kept between calls.
constexpr int kMaxAmountDigits = 12;  // whole-euro digits: up to 999.999.999.999,99

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// A letter of Windows-1252.
bool IsLetter(char ch)
{
    // Plain char may be signed, so without the cast accented letters would be negative and fail
    // the range tests. 0xD7 and 0xF7 are the multiplication and division signs, which sit among
    // the accented letters.
    const auto c = static_cast<unsigned char>(ch);
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= 0xC0 && c != 0xD7 && c != 0xF7) || c == 0x8A
           || c == 0x8C || c == 0x8E || c == 0x9A || c == 0x9C || c == 0x9E || c == 0x9F;
}

bool AllDigits(std::string_view s)
{
    // Empty text is not a number: this is what makes ReadFigure refuse ",50" and "12,".
    if (s.empty())
        return false;
    for (char c : s)
        if (!IsDigit(c))
            return false;
    return true;
}

// The reading stores the pointer, not a copy of the message, so pass text that lives as long as
// the program, such as the Msg constants.
TAnswerReading Refused(const char* message) { return {false, std::string(), message}; }

// "1234567" -> "1.234.567"
std::string Grouped(const std::string& digits)
{
    std::string out;
    const std::size_t n = digits.size();
    // A point goes in wherever the digits still to come are a multiple of three: for "1234567"
    // that is before index 1 (six left) and index 4 (three left). The i > 0 test keeps "123" from
    // becoming ".123".
    for (std::size_t i = 0; i < n; ++i) {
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
    // Results are appended to the caller's vectors, so these must start empty, and after a false
    // return they may hold a partial split. On success there is one separator fewer than there are
    // parts.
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
    // A text that is empty or ends in a separator leaves no last run and is refused.
    if (run.empty())
        return false;
    parts.push_back(run);
    return true;
}

} // namespace

namespace {

// A figure as an Italian office writes it: whole digits, grouped by points
// in threes or not at all, then a comma and at most maxDecimals decimals;
// written back grouped, with exactly `decimals` decimals.
TAnswerReading ReadFigure(std::string_view t, int decimals, bool allowNegative, const char* invalid)
{
    if (t.empty())
        return Refused(invalid);
    bool negative = false;
    if (t.front() == '-') {
        negative = true;
        // Blanks between the minus and the figure are accepted, so "- 5" reads as "-5". A lone "-"
        // leaves nothing and fails at the whole part.
        t = text::Trim(t.substr(1));
    }
    // The whole part and the decimals.
    std::string_view whole = t;
    std::string_view fraction;
    if (const std::size_t comma = t.find(','); comma != std::string_view::npos) {
        whole = t.substr(0, comma);
        fraction = t.substr(comma + 1);
        if (decimals == 0 || !AllDigits(fraction))
            return Refused(invalid);
        // The pointers are compared, not the texts, so callers must pass the shared constant
        // itself. An amount keeps its general message, while a number gets the more precise one
        // about decimals.
        if (static_cast<int>(fraction.size()) > decimals)
            return Refused(invalid == MsgImportoNonValido ? invalid : MsgTroppiDecimali);
    }
    std::string digits;
    if (whole.find('.') == std::string_view::npos) {
        if (!AllDigits(whole))
            return Refused(invalid);
        digits = std::string(whole);
    } else {
        // 1-3 digits, then groups of a point and three digits.
        std::vector<std::string> parts;
        std::string separators;
        if (!SplitNumbers(whole, ".", parts, separators) || parts.front().size() > 3)
            return Refused(invalid);
        // The first group may have one to three digits, later ones exactly three: "1.250" passes,
        // "1.25" and "12.50" do not.
        for (std::size_t i = 1; i < parts.size(); ++i)
            if (parts[i].size() != 3)
                return Refused(invalid);
        for (const std::string& p : parts)
            digits += p;
    }
    const std::size_t firstSignificant = digits.find_first_not_of('0');
    // Leading zeros go before the length is checked, so they don't count towards the limit; a
    // figure of nothing but zeros keeps one.
    digits = firstSignificant == std::string::npos ? "0" : digits.substr(firstSignificant);
    if (static_cast<int>(digits.size()) > kMaxAmountDigits)
        return Refused(invalid);
    std::string places(fraction);
    // This can only lengthen, since longer fractions were refused above: with two decimals "5"
    // becomes "50" and a missing fraction becomes "00".
    places.resize(static_cast<std::size_t>(decimals), '0');
    // Zero has no sign: "-0,00" is accepted even where negatives are not, and is written "0,00".
    const bool zero = digits == "0" && places.find_first_not_of('0') == std::string::npos;
    if (negative && !zero && !allowNegative)
        return Refused(MsgNegativoNonAmmesso);
    std::string out = (negative && !zero ? "-" : "") + Grouped(digits);
    if (decimals > 0)
        out += "," + places;
    return {true, out, ""};
}

constexpr int kMaxDecimals = 6;

} // namespace

// Peels the props from the end. "2;-" loses the minus, which allows negatives, then the semicolon,
// leaving "2" as the count of decimals. A lone "-" allows negatives and keeps the default of two
// decimals.
TNumberRule NumberRuleOf(TQuestionKind kind, std::string_view props)
{
    TNumberRule rule;
    std::string_view p = text::Trim(props);
    if (!p.empty() && p.back() == '-') {
        rule.Negative = true;
        p = text::Trim(p.substr(0, p.size() - 1));
        if (!p.empty() && p.back() == ';')
            p = text::Trim(p.substr(0, p.size() - 1));
    }
    // A single digit is needed: "9" is capped to 6, while "10" or any other text leaves the
    // default. Other kinds never take their decimals from here.
    if (kind == TQuestionKind::Number && p.size() == 1 && IsDigit(p[0]))
        rule.Decimals = std::min(p[0] - '0', kMaxDecimals);
    return rule;
}

TAnswerReading ReadAmount(std::string_view typed, bool allowNegative)
{
    std::string_view t = text::Trim(typed);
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
    // A currency sign with no figure arrives here empty and is refused, unlike a text that was
    // empty from the start.
    return ReadFigure(t, 2, allowNegative, MsgImportoNonValido);
}

TAnswerReading ReadNumber(std::string_view typed, const TNumberRule& rule)
{
    const std::string_view t = text::Trim(typed);
    if (t.empty())
        return {true, std::string(), ""};
    return ReadFigure(t, rule.Decimals, rule.Negative, rule.Decimals == 0 ? MsgInteroNonValido : MsgNumeroNonValido);
}

// Unlike the amount and number readers, this one refuses an empty text.
TAnswerReading ReadDate(std::string_view typed, const text::TFormatSettings& fs)
{
    const std::string_view t = text::Trim(typed);
    int day = 0, month = 0;
    std::string year;
    std::vector<std::string> parts;
    std::string separators;
    // Without separators, day and month need two digits and the rest is the year: "150127" gives
    // 15, 1 and "27". The year stays text so that its two-digit form reaches the regional reading.
    if (AllDigits(t) && (t.size() == 8 || t.size() == 6)) {
        day = (t[0] - '0') * 10 + (t[1] - '0');
        month = (t[2] - '0') * 10 + (t[3] - '0');
        year = std::string(t.substr(4));
    } else if (SplitNumbers(t, "/-. ", parts, separators) && parts.size() == 3 && parts[0].size() <= 2
               && parts[1].size() <= 2 && (parts[2].size() == 2 || parts[2].size() == 4)) {
        // The length tests above keep these conversions within int range.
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
    // The copy changes just the order, so the day-first text built above is read correctly even
    // when the regional format puts the month first. The result is still written with the caller's
    // own format.
    text::TFormatSettings dmy = fs;
    dmy.ShortDateFormat = "dd/mm/yyyy";
    text::TDateTime value = 0;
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
        // The last two digits are the minutes: "930" gives 930 / 100 = 9 and 930 % 100 = 30.
        const int n = std::stoi(std::string(t));
        hour = n / 100;
        minute = n % 100;
    } else if (SplitNumbers(t, std::string(".:") + fs.TimeSeparator, parts, separators) && parts.size() >= 2
               && parts.size() <= 3 && parts[0].size() <= 2 && parts[1].size() == 2
               && (parts.size() == 2 || parts[2].size() == 2)) {
        hour = std::stoi(parts[0]);
        minute = std::stoi(parts[1]);
        second = parts.size() == 3 ? std::stoi(parts[2]) : 0;
    } else {
        return Refused(MsgOraNonValida);
    }
    // The branches above check just the shape; a value such as "1075", with 75 minutes, gets this
    // far and depends on the encoding to be turned down.
    text::TDateTime value = 0;
    if (!text::TryEncodeTime(hour, minute, second, 0, value))
        return Refused(MsgOraNonValida);
    return {true, text::FormatDateTime("hh.nn", value, fs), ""};
}

// Walks mask and answer side by side, with separate positions because some mask characters take no
// place in the answer. With props "00/00;1;_" the answer "12/3_" fails, as its last required digit
// is still the blank.
bool MaskFilled(std::string_view props, std::string_view answer)
{
    const std::string_view mask = props.substr(0, props.find(';'));
    std::string_view rest = props.find(';') == std::string_view::npos ? std::string_view() : props.substr(props.find(';') + 1);
    // Literals count as kept unless the second field starts with "0"; with "00/00;0" the answer is
    // expected as "1234", without the slash.
    const bool literalsKept = rest.empty() || rest.front() != '0';
    const std::size_t blankAt = rest.find(';');
    const char blank = blankAt != std::string_view::npos && blankAt + 1 < rest.size() ? rest[blankAt + 1] : '_';
    std::size_t at = 0;  // the place in the answer
    // Past its end the answer reads as spaces, so a short answer fails at required places but
    // passes at optional ones.
    auto next = [&]() -> char { return at < answer.size() ? answer[at++] : ' '; };
    for (std::size_t i = 0; i < mask.size(); ++i) {
        const char m = mask[i];
        if (m == '>' || m == '<' || m == '!')
            continue;
        const bool escaped = m == '\\';
        // The escaped character is taken as a literal even if it is a place letter such as "L". A
        // backslash at the very end stands for itself.
        if (escaped && i + 1 < mask.size())
            ++i;
        const char place = mask[i];
        const bool isPlace = !escaped && std::string_view("09#LlAaCc").find(place) != std::string_view::npos;
        if (!isPlace) {
            // A kept literal uses up one character of the answer without being compared with it.
            if (literalsKept)
                next();
            continue;
        }
        const char c = next();
        const bool empty = c == ' ' || c == blank;
        switch (place) {
        case '0': if (!IsDigit(c)) return false; break;
        case 'L': if (empty || !IsLetter(c)) return false; break;
        case 'A': if (empty || !(IsDigit(c) || IsLetter(c))) return false; break;
        case 'C': if (empty) return false; break;
        // Whatever stands in an optional place is accepted, whether or not it is of the place's
        // kind.
        default: break;  // optional places
        }
    }
    // Text beyond the mask is not the mask's.
    for (; at < answer.size(); ++at)
        if (answer[at] != ' ' && answer[at] != blank)
            return false;
    return true;
}

TAnswerReading ReadAnswer(const TQuestion& question, std::string_view typed, const text::TFormatSettings& fs)
{
    switch (question.Kind) {
    case TQuestionKind::Amount: return ReadAmount(typed, NumberRuleOf(question.Kind, question.Props).Negative);
    case TQuestionKind::Number: return ReadNumber(typed, NumberRuleOf(question.Kind, question.Props));
    case TQuestionKind::Date: return ReadDate(typed, fs);
    case TQuestionKind::Time: return ReadTime(typed, fs);
    // A mask question without props has nothing to fill and takes any text. The accepted text is
    // returned untrimmed, because positions matter.
    case TQuestionKind::Mask:
        if (!question.Props.empty() && !MaskFilled(question.Props, typed))
            return Refused(MsgMascheraIncompleta);
        return {true, std::string(typed), ""};
    default: return {true, std::string(typed), ""};
    }
}

// With empty props a number gets two decimals and no negatives, and a mask is not enforced.
TAnswerReading ReadAnswer(TQuestionKind kind, std::string_view typed, const text::TFormatSettings& fs)
{
    TQuestion q;
    q.Kind = kind;
    return ReadAnswer(q, typed, fs);
}

// Gives a verdict only: an answer accepted here is not rewritten to its normal form, so callers
// that need that must use ReadAnswer.
bool AnswerAcceptable(const TQuestion& question, std::string_view answer, const text::TFormatSettings& fs)
{
    switch (question.Kind) {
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
    case TQuestionKind::Amount:
    case TQuestionKind::Number:
    // The placeholder is tested first because it stands for an empty answer and need not satisfy
    // the reader.
    case TQuestionKind::Mask: return answer == EmptyParam || ReadAnswer(question, answer, fs).Ok;
    default: return true;
    }
}

bool AnswerAcceptable(TQuestionKind kind, std::string_view answer, const text::TFormatSettings& fs)
{
    TQuestion q;
    q.Kind = kind;
    return AnswerAcceptable(q, answer, fs);
}

// Compares the bare field name in any letter case; a name qualified with its table does not match.
bool IsAmountField(std::string_view fieldName)
{
    const std::string upper = text::AnsiUpperCase(fieldName);
    return upper == "VALMQ" || upper == "RENDITA";
}

} // namespace production

// The questions of a template and the remembered answers (ChiediOpzioni).
#include "production/questions.h"

#include "app/store.h"
#include "production/answer_rules.h"
#include "engine/base_report.h"
#include "production/poster_ui.h"
#include "text/clock.h"
#include "text/conversions.h"
#include "text/cp1252.h"

namespace production {

namespace {

// The opening quote is part of the search text, so an href with blanks around its equals sign, or
// without a double quote, is not found as a question.
constexpr std::string_view kHrefQuote = "HREF=\"";

// Plain comparisons keep the result independent of the locale and of the sign of char, which
// matters for Windows-1252 letters above 127.
bool IsBlank(char c)
{
    return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\f' || c == '\v';
}

// The attributes of the opening tag that starts at text[tagStart] == '<':
// name -> raw value, names upper case. Returns the position of the '>' that
// closes the tag (npos when the text ends first).
std::size_t ReadTag(const std::string& text, std::size_t tagStart,
                    std::vector<std::pair<std::string, std::string>>& attributes)
{
    std::size_t i = tagStart + 1;
    const std::size_t n = text.size();
    // the tag's name
    while (i < n && !IsBlank(text[i]) && text[i] != '>')
        ++i;
    // Each round reads one attribute or returns at a ">" outside quotes. For <A href="ORA"
    // class="EDIT"> the first two rounds give HREF with ORA and CLASS with EDIT, and the third
    // returns.
    while (i < n) {
        while (i < n && IsBlank(text[i]))
            ++i;
        if (i >= n)
            break;
        if (text[i] == '>')
            return i;
        const std::size_t nameStart = i;
        while (i < n && !IsBlank(text[i]) && text[i] != '=' && text[i] != '>')
            ++i;
        std::string name = text::AnsiUpperCase(std::string_view(text).substr(nameStart, i - nameStart));
        while (i < n && IsBlank(text[i]))
            ++i;
        std::string value;
        // Blanks on both sides of the equals sign are accepted. A name with no equals sign is kept
        // with an empty value.
        if (i < n && text[i] == '=') {
            ++i;
            while (i < n && IsBlank(text[i]))
                ++i;
            if (i < n && text[i] == '"') {
                // A ">" inside the quotes belongs to the value and does not end the tag. When the
                // closing quote is missing, the value takes the rest of the text and i moves to
                // its end, so the caller gets npos.
                const std::size_t close = text.find('"', i + 1);
                const std::size_t end = close == std::string::npos ? n : close;
                value = text.substr(i + 1, end - i - 1);
                i = close == std::string::npos ? n : close + 1;
            } else {
                // An unquoted value stops before a blank or ">", and the ">" is left for the next
                // round, which returns its position.
                const std::size_t valueStart = i;
                while (i < n && !IsBlank(text[i]) && text[i] != '>')
                    ++i;
                value = text.substr(valueStart, i - valueStart);
            }
        } else if (name.empty()) {
            ++i;  // a stray character: pass over it
            continue;
        }
        attributes.emplace_back(std::move(name), std::move(value));
    }
    return std::string::npos;
}

// The haystack must already be upper case, since just the needle is converted here. The caller
// uses the position on the original text, which holds as long as upper-casing keeps the byte
// length.
std::size_t FindNoCase(const std::string& upperHaystack, const std::string& needle, std::size_t from)
{
    return upperHaystack.find(text::AnsiUpperCase(needle), from);
}

} // namespace

TQuestionKind QuestionKindOf(std::string_view upperClass)
{
    // The comparison is exact, so the caller must pass upper case: "DATE" gives Date, while "date"
    // would give Unknown.
    static const std::pair<std::string_view, TQuestionKind> kinds[] = {
        {"EDIT", TQuestionKind::Edit},   {"DATE", TQuestionKind::Date},     {"TIME", TQuestionKind::Time},
        {"SPIN", TQuestionKind::Spin},   {"LIST", TQuestionKind::List},     {"MENU", TQuestionKind::Menu},
        {"TOGGLE", TQuestionKind::Toggle}, {"MASK", TQuestionKind::Mask},   {"DIR", TQuestionKind::Dir},
        {"QUERY", TQuestionKind::Query}, {"CUSTOM", TQuestionKind::Custom}, {"IMPORTO", TQuestionKind::Amount},
        {"NUMERO", TQuestionKind::Number},
    };
    if (upperClass.empty())
        return TQuestionKind::None;
    for (const auto& [name, kind] : kinds)
        if (name == upperClass)
            return kind;
    return TQuestionKind::Unknown;
}

// One pass over the source characters means the "&" of an entity just written is not encoded
// again: "<" becomes "&lt;" and not "&amp;lt;".
std::string EncodeEntities(std::string_view plain)
{
    std::string out;
    out.reserve(plain.size());
    for (char c : plain) {
        switch (c) {
        case '&': out += "&amp;"; break;
        case '<': out += "&lt;"; break;
        case '>': out += "&gt;"; break;
        case '"': out += "&quot;"; break;
        default: out += c;
        }
    }
    return out;
}

std::string DecodeEntities(std::string_view encoded)
{
    static const std::pair<std::string_view, char> entities[] = {
        {"&amp;", '&'}, {"&lt;", '<'}, {"&gt;", '>'}, {"&quot;", '"'}};
    std::string out;
    out.reserve(encoded.size());
    // Decoded output is not scanned again, so "&amp;lt;" gives the text "&lt;" and not "<". This
    // makes decoding the exact inverse of EncodeEntities.
    for (std::size_t i = 0; i < encoded.size();) {
        bool done = false;
        if (encoded[i] == '&') {
            for (const auto& [entity, c] : entities) {
                // Letter case is ignored, so "&LT;" decodes too. Near the end substr returns a
                // shorter piece, which cannot match; an unknown entity is copied as it stands.
                if (text::SameTextAscii(encoded.substr(i, entity.size()), entity)) {
                    out += c;
                    i += entity.size();
                    done = true;
                    break;
                }
            }
        }
        if (!done)
            out += encoded[i++];
    }
    return out;
}

TOptDocText::TOptDocText(std::string input) : m_text(std::move(input)) { Parse(); }

void TOptDocText::SetText(std::string input)
{
    m_text = std::move(input);
    Parse();
}

// Rebuilds the count and all questions from m_text. The stored offsets are valid for the current
// text alone, so each change of m_text must be followed by this call, and references obtained from
// Question() before it must not be used afterwards.
void TOptDocText::Parse()
{
    m_questions.clear();
    // Searches run on this copy while the offsets are applied to m_text, so both must have the
    // same length byte for byte.
    const std::string upper = text::AnsiUpperCase(m_text);
    m_count = 0;
    for (std::size_t p = upper.find("HREF="); p != std::string::npos; p = upper.find("HREF=", p + 5))
        ++m_count;

    // The two loops differ on purpose of matching: href=ORA raises m_count but creates no
    // question, so m_count must not serve as the bound for an index into m_questions.
    for (std::size_t p = upper.find(kHrefQuote); p != std::string::npos; p = upper.find(kHrefQuote, p + 1)) {
        TQuestion q;
        const std::size_t nameStart = p + kHrefQuote.size();
        std::size_t nameEnd = upper.find('"', nameStart);
        if (nameEnd == std::string::npos)
            nameEnd = upper.size();
        q.Name = upper.substr(nameStart, nameEnd - nameStart);

        // The anchor's opening tag: from the last "<" before href to its ">".
        const std::size_t lt = m_text.rfind('<', p);
        q.TagStart = lt == std::string::npos ? p : lt;
        std::size_t gt = std::string::npos;
        if (lt != std::string::npos) {
            std::vector<std::pair<std::string, std::string>> attributes;
            gt = ReadTag(m_text, lt, attributes);
            // When an attribute is repeated, the last value wins. Props and Hint are decoded here,
            // so their users work with plain text.
            for (const auto& [name, value] : attributes) {
                if (name == "CLASS")
                    q.Class = text::AnsiUpperCase(value);
                else if (name == "PROPS")
                    q.Props = DecodeEntities(value);
                else if (name == "HINT")
                    q.Hint = DecodeEntities(value);
            }
        } else {
            // With no "<" before the href there are no attributes to read: Class stays empty, Kind
            // becomes None, and the content starts after the next ">".
            gt = m_text.find('>', nameEnd);
        }
        q.Kind = QuestionKindOf(q.Class);
        // Both offsets go to the end of the text, which makes the content length zero and keeps
        // RawAnswer within range.
        if (gt == std::string::npos) {
            q.TagClosed = false;
            q.ContentStart = m_text.size();
            q.CloseStart = m_text.size();
        } else {
            q.ContentStart = gt + 1;
            // The first "</" ends the answer, whatever tag it closes. In <A href="ORA"
            // class="EDIT">10</A> the ">" is at 26, so ContentStart is 27, CloseStart 29 and
            // ContentLength 2.
            const std::size_t close = m_text.find("</", q.ContentStart);
            q.CloseStart = close == std::string::npos ? m_text.size() : close;
        }
        q.ContentLength = q.CloseStart - q.ContentStart;
        m_questions.push_back(std::move(q));
    }
}

// Names are stored in upper case, so just the argument is converted. With duplicate names the
// later ones can be reached by index but not through here.
int TOptDocText::IndexOf(std::string_view name) const
{
    const std::string upper = text::AnsiUpperCase(name);
    for (std::size_t i = 0; i < m_questions.size(); ++i)
        if (m_questions[i].Name == upper)
            return static_cast<int>(i);
    return -1;
}

std::string TOptDocText::RawAnswer(int i) const
{
    const TQuestion& q = Question(i);
    return m_text.substr(q.ContentStart, q.ContentLength);
}

std::string TOptDocText::Answer(int i) const { return DecodeEntities(RawAnswer(i)); }

std::string TOptDocText::DisplayAnswer(int i) const
{
    std::string a = Answer(i);
    return a.empty() ? std::string(EmptyParam) : a;
}

// The reverse of what SetAnswer does with an empty text: the ten full stops are shown to the
// editor as nothing, so the user does not have to delete them.
std::string TOptDocText::EditorText(int i) const
{
    std::string a = Answer(i);
    return a == EmptyParam ? std::string() : a;
}

void TOptDocText::SetAnswer(int i, std::string_view plain)
{
    const TQuestion& q = Question(i);
    // Written at the end, the answer would be read as more of the tag's
    // attributes (a TOGGLE's choices would take it in at every click).
    if (!q.TagClosed)
        return;
    const std::string encoded = EncodeEntities(plain.empty() ? std::string_view(EmptyParam) : plain);
    // The replacement may change the length and so shift all later questions. After Parse, q
    // refers to an element that no longer exists.
    m_text.replace(q.ContentStart, q.ContentLength, encoded);
    Parse();
}

void TOptDocText::ReplaceAnswer(int i, std::string_view plain)
{
    const TQuestion& q = Question(i);
    if (!q.TagClosed)
        return;
    const std::string upper = text::AnsiUpperCase(m_text);
    // "after that question's href": the href itself lies between the tag's
    // start and its content.
    const std::size_t from = upper.rfind(kHrefQuote, q.ContentStart == 0 ? 0 : q.ContentStart - 1);
    // The raw form is needed because the search runs on the encoded text: an answer "A & B" stands
    // there as "A &amp; B".
    const std::string old = RawAnswer(i);
    const std::size_t at = FindNoCase(upper, ">" + old + "</", from == std::string::npos ? 0 : from);
    if (at == std::string::npos)
        return;
    // The match begins at the ">", hence the one added to its position. Unlike SetAnswer, an empty
    // plain is written as empty and not as the placeholder.
    m_text.replace(at + 1, old.size(), EncodeEntities(plain));
    Parse();
}

std::vector<std::string> TOptDocText::Choices(int i) const
{
    std::vector<std::string> out;
    const std::string& props = Question(i).Props;
    if (props.empty())
        return out;
    std::size_t start = 0;
    // Empty pieces are kept: "SI|NO" gives two choices, and "SI|" gives "SI" and an empty one. The
    // piece after the last bar is added before the loop ends.
    for (;;) {
        const std::size_t bar = props.find('|', start);
        out.push_back(props.substr(start, bar == std::string::npos ? std::string::npos : bar - start));
        if (bar == std::string::npos)
            break;
        start = bar + 1;
    }
    return out;
}

std::string TOptDocText::ToggledAnswer(int i) const
{
    const std::vector<std::string> choices = Choices(i);
    if (choices.size() < 2)
        return Answer(i);
    // With choices "SI" and "NO", the answer "SI" gives "NO"; anything else, the placeholder
    // included, gives "SI". A third choice is not reached. The comparison is case-sensitive.
    return Answer(i) == choices[0] ? choices[1] : choices[0];
}

int TOptDocText::FirstInvalidDate(const text::TFormatSettings& fs) const
{
    for (std::size_t i = 0; i < m_questions.size(); ++i) {
        if (m_questions[i].Kind != TQuestionKind::Date)
            continue;
        // The converted value is dropped, since the test needs just the success of the conversion;
        // the answer stays text.
        text::TDateTime value = 0;
        if (!text::TryStrToDate(Answer(static_cast<int>(i)), value, fs))
            return static_cast<int>(i);
    }
    return -1;
}

int TOptDocText::FirstInvalidAnswer(const text::TFormatSettings& fs, std::string* message) const
{
    for (std::size_t i = 0; i < m_questions.size(); ++i) {
        const TQuestion& q = m_questions[i];
        if (AnswerAcceptable(q, Answer(static_cast<int>(i)), fs))
            continue;
        // The answer is read a second time to obtain the refusal text, and this happens only when
        // the caller asked for it. On success message keeps its previous content.
        if (message)
            *message = ReadAnswer(q, Answer(static_cast<int>(i)), fs).Message;
        return static_cast<int>(i);
    }
    return -1;
}

std::vector<std::string> TOptDocText::Lines() const
{
    std::vector<std::string> lines;
    std::string line;
    for (std::size_t i = 0; i < m_text.size(); ++i) {
        const char c = m_text[i];
        if (c == '\r' || c == '\n') {
            lines.push_back(std::move(line));
            // A moved-from string has an unspecified value, so it is cleared before it collects
            // the next line.
            line.clear();
            if (c == '\r' && i + 1 < m_text.size() && m_text[i + 1] == '\n')
                ++i;
        } else {
            line += c;
        }
    }
    // A break at the very end adds no empty last line: "a\n" gives one line, while "a\n\nb" gives
    // three, the middle one empty.
    if (!line.empty())
        lines.push_back(std::move(line));
    return lines;
}

// ---- ChiediOpzioni ---------------------------------------------------------

void ApplyStoredAnswers(TOptDocText& text, TStoreTable& stored)
{
    // The text is parsed again after each replacement, yet the index stays usable: the new answer
    // has its quotes and "<" encoded, so it cannot introduce another question or end its own
    // content early.
    for (int i = 0; i < text.QuestionCount(); ++i) {
        const std::string name = text.Question(i).Name;
        if (!stored.LocateText("HREF", name, true))
            continue;
        const std::string hval = stored.AsString("HVAL");
        if (!hval.empty())
            text.ReplaceAnswer(i, hval);
    }
}

void StoreAnswers(const TOptDocText& text, TStoreTable& stored, TBaseReport& report)
{
    // The variable is added before the row is touched, so an error raised for a name leaves that
    // question's STORED row as it was.
    for (int i = 0; i < text.QuestionCount(); ++i) {
        const TQuestion& q = text.Question(i);
        const std::string answer = text.Answer(i);
        // A DATE answer has passed the Ok check; it is handed on as text.
        report.AddStringVariable(q.Name, answer);
        if (stored.LocateText("HREF", q.Name, true)) {
            stored.Edit();
        } else {
            stored.Append();
            // HREF is written for a new row alone; an existing row keeps the name it was found by.
            stored.SetAsString("HREF", q.Name);
        }
        stored.SetAsString("HVAL", answer);
        stored.Post();
    }
}

std::string FillYearMarks(std::string_view input, int year)
{
    // The closing bracket is left out so that one search finds the plain mark and those with an
    // offset. The search is case-sensitive.
    static constexpr std::string_view kMark = "[ANNO";
    std::string out;
    out.reserve(input.size());
    std::size_t i = 0;
    while (i < input.size()) {
        const std::size_t at = input.find(kMark, i);
        if (at == std::string_view::npos)
            break;
        out.append(input.substr(i, at - i));
        std::size_t j = at + kMark.size();
        int offset = 0;
        bool sound = true;
        if (j < input.size() && (input[j] == '+' || input[j] == '-')) {
            const int sign = input[j] == '-' ? -1 : 1;
            std::size_t digits = 0;
            int n = 0;
            // Up to five digits are read so that a fifth can be noticed and the mark refused. The
            // limit also keeps n below 100000, far from overflow.
            for (++j; j < input.size() && input[j] >= '0' && input[j] <= '9' && digits < 5; ++j, ++digits)
                n = n * 10 + (input[j] - '0');
            sound = digits >= 1 && digits <= 4;
            offset = sign * n;
        }
        if (sound && j < input.size() && input[j] == ']') {
            // With year 2030, "[ANNO]" gives 2030, "[ANNO+1]" gives 2031 and "[ANNO-2]" gives
            // 2028.
            out += std::to_string(year + offset);
            i = j + 1;
        } else {
            // Just the "[ANNO" is copied and scanning resumes right after it, so a sound mark
            // inside a malformed one is still filled: with year 2030, "[ANNO[ANNO]" becomes
            // "[ANNO2030".
            out.append(input.substr(at, kMark.size()));
            i = at + kMark.size();
        }
    }
    out.append(input.substr(i));
    return out;
}

std::string FillBodyMarks(std::string_view input, std::string_view telefono, std::string_view ufficiale)
{
    // The values are encoded because they land inside markup, where a raw "<" or quote could be
    // taken for part of a tag.
    const std::pair<std::string_view, std::string> marks[] = {
        {"[TELEFONO]", EncodeEntities(text::Trim(std::string(telefono)))},
        {"[UFFICIALE]", EncodeEntities(text::Trim(std::string(ufficiale)))},
    };
    std::string out;
    out.reserve(input.size());
    std::size_t i = 0;
    while (i < input.size()) {
        bool replaced = false;
        for (const auto& [mark, value] : marks) {
            if (input.substr(i, mark.size()) == mark) {
                // The inserted value is not scanned again, so a mark that happens to occur within
                // it stays as text.
                out += value;
                i += mark.size();
                replaced = true;
                break;
            }
        }
        if (!replaced)
            out += input[i++];
    }
    return out;
}

bool ChiediOpzioni(const std::string& input, TStoreTable& stored, TBaseReport& report, IPosterUi& ui,
                   const text::TFormatSettings& fs)
{
    if (text::Trim(input).empty())
        return true;
    int year = 0, month = 0, day = 0;
    text::DecodeDate(text::Date(), year, month, day);
    // Year marks are filled before the remembered answers are applied. A remembered answer
    // therefore replaces the computed year and is itself not searched for marks.
    TOptDocText text(FillYearMarks(input, year));
    ApplyStoredAnswers(text, stored);
    ui.Step("options");
    if (!ui.EditOptions(text))
        return false;
    // The dialog closes with Ok only when every date converts; a caller that
    // skipped the check cannot get an unconvertible date past this point.
    std::string message;
    // The check covers remembered answers and template defaults too, not just what was edited. It
    // runs before StoreAnswers, so a refused answer leaves report and stored unchanged.
    const int bad = text.FirstInvalidAnswer(fs, &message);
    if (bad >= 0) {
        ui.ShowMessage({MsgControlloCaption, message, TPosterIcon::Error});
        return false;
    }
    StoreAnswers(text, stored, report);
    return true;
}

} // namespace production

/*
 * Keeps settings as a tree of named elements and turns the tree into XML text and back. A key is
 * split at its backslashes into element names, and reads and writes both walk down from the root
 * along those names. Loading runs a recursive reader over the text and takes over the finished
 * tree; saving walks the tree recursively. Encode and Decode form a pair: a byte above 127 is
 * written as a numeric reference to that byte value and read back the same way, so a change to one
 * needs a matching change in the other.
 */
#include "app/xml_settings.h"

#include <cctype>

#include "text/conversions.h"
#include "text/cp1252.h"

namespace {

const char* const kRootName = "Configuration";

std::vector<std::string> splitKey(std::string_view key)
{
    std::vector<std::string> parts;
    std::size_t start = 0;
    // The test is <= because a trailing backslash leaves start equal to key.size(); substr then
    // gives an empty part, which is skipped, and the loop ends.
    while (start <= key.size()) {
        const std::size_t slash = key.find('\\', start);
        const std::string_view part = key.substr(start, slash == std::string_view::npos ? key.npos : slash - start);
        if (!part.empty())
            parts.push_back(TXmlSettings::ElementName(part));
        if (slash == std::string_view::npos)
            break;
        start = slash + 1;
    }
    return parts;
}

// Takes an unsigned char because isalnum is undefined for the negative values a plain char above
// 127 can have. The answer for those bytes depends on the C locale; in the default one they are
// not alphanumeric.
bool isNameChar(unsigned char c)
{
    return std::isalnum(c) || c == '-' || c == '.' || c == ':' || c == '_';
}

bool isSpace(char c)
{
    return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}

// A small reader for the settings file: declaration, comments, document type
// and processing instructions before the root; elements with attributes
// (ignored), text, comments and CDATA inside; nothing but white space,
// comments and processing instructions after the root.
class Reader {
public:
    // Only a view is kept, so the text must outlive the reader. The tree it returns holds its own
    // copies.
    explicit Reader(std::string_view data) : m_data(data) {}

    std::unique_ptr<TXmlSettings::Element> Document()
    {
        // Before the first "<": white space and byte-order-mark bytes only.
        while (m_pos < m_data.size() && m_data[m_pos] != '<') {
            const auto c = static_cast<unsigned char>(m_data[m_pos]);
            if (!(isSpace(static_cast<char>(c)) || c == 0 || c == 187 || c == 191 || c == 239 || c == 254
                  || c == 255))
                Fail("invalid character before the first tag");
            Advance();
        }
        for (;;) {
            SkipSpace();
            if (AtEnd())
                Fail("the document has no root element");
            if (m_data[m_pos] != '<')
                Fail("text before the root element");
            if (SkipMisc(true))
                continue;
            break;
        }
        auto root = ElementAt();
        for (;;) {
            SkipSpace();
            if (AtEnd())
                break;
            if (m_data[m_pos] == '<' && SkipMisc(false))
                continue;
            Fail("content after the root element");
        }
        return root;
    }

private:
    [[noreturn]] void Fail(const std::string& what) const
    {
        throw EXmlError("line " + text::IntToStr(m_line) + ": " + what);
    }
    bool AtEnd() const { return m_pos >= m_data.size(); }
    bool LookingAt(std::string_view s) const { return m_data.substr(m_pos, s.size()) == s; }
    // The position moves only through here, which keeps the line number in error messages right.
    // It stops at the end of the data, so m_pos never passes the size; substr in LookingAt would
    // throw if it did.
    void Advance(std::size_t n = 1)
    {
        for (std::size_t i = 0; i < n && m_pos < m_data.size(); ++i, ++m_pos)
            if (m_data[m_pos] == '\n')
                ++m_line;
    }
    void SkipSpace()
    {
        while (!AtEnd() && isSpace(m_data[m_pos]))
            Advance();
    }
    void SkipPast(std::string_view end, const char* what)
    {
        const std::size_t found = m_data.find(end, m_pos);
        if (found == std::string_view::npos)
            Fail(std::string("unterminated ") + what);
        // Moves to just after the end mark: from position 10, with a two-character mark found at
        // 25, it advances 17 to reach 27.
        Advance(found + end.size() - m_pos);
    }
    // Comments, processing instructions and (before the root) a document
    // type. Returns false when the tag is an element.
    bool SkipMisc(bool prolog)
    {
        if (LookingAt("<?")) {
            SkipPast("?>", "processing instruction");
            return true;
        }
        if (LookingAt("<!--")) {
            SkipPast("-->", "comment");
            return true;
        }
        // Tested after the comment mark, which also begins with these two characters; in the other
        // order a comment would end at its first ">".
        if (prolog && LookingAt("<!")) {
            int depth = 0;
            while (!AtEnd()) {
                const char c = m_data[m_pos];
                Advance();
                // A document type may hold declarations in square brackets, each with its own ">".
                // Only a ">" outside the brackets ends it.
                if (c == '[')
                    ++depth;
                else if (c == ']')
                    --depth;
                else if (c == '>' && depth <= 0)
                    return true;
            }
            Fail("unterminated document type");
        }
        return false;
    }
    std::string Name()
    {
        const std::size_t start = m_pos;
        while (!AtEnd() && !isSpace(m_data[m_pos]) && m_data[m_pos] != '/' && m_data[m_pos] != '>'
               && m_data[m_pos] != '<' && m_data[m_pos] != '=')
            Advance();
        if (m_pos == start)
            Fail("missing element name");
        return std::string(m_data.substr(start, m_pos - start));
    }
    // Deepest nesting of elements the reader accepts: the program's keys are
    // two levels deep; the limit keeps a broken file from exhausting the stack.
    static constexpr int kMaxDepth = 256;

    // Expects the position on "<" and leaves it just past the element, so the caller goes on with
    // whatever follows. The root has depth 1 and each nested call adds one: level 256 is read,
    // level 257 fails.
    std::unique_ptr<TXmlSettings::Element> ElementAt(int depth = 1)
    {
        if (depth > kMaxDepth)
            Fail("elements nested more than " + text::IntToStr(kMaxDepth) + " levels deep");
        Advance();  // "<"
        auto el = std::make_unique<TXmlSettings::Element>();
        // Names are written encoded like values, so they are read decoded.
        el->Name = TXmlSettings::Decode(Name());
        // Attributes: name = "value" or 'value'; skipped.
        for (;;) {
            SkipSpace();
            if (AtEnd())
                Fail("unclosed tag <" + el->Name + ">");
            if (LookingAt("/>")) {
                Advance(2);
                return el;
            }
            if (m_data[m_pos] == '>') {
                Advance();
                break;
            }
            Name();
            SkipSpace();
            if (AtEnd() || m_data[m_pos] != '=')
                Fail("attribute without value in <" + el->Name + ">");
            Advance();
            SkipSpace();
            if (AtEnd() || (m_data[m_pos] != '"' && m_data[m_pos] != '\''))
                Fail("attribute value without quotes in <" + el->Name + ">");
            const char quote = m_data[m_pos];
            Advance();
            // Searches for the same quote that opened the value, so a ">" or the other kind of
            // quote inside it does not end the tag.
            const std::size_t close = m_data.find(quote, m_pos);
            if (close == std::string_view::npos)
                Fail("unterminated attribute value in <" + el->Name + ">");
            Advance(close + 1 - m_pos);
        }
        // Collects the text still encoded, to be decoded once at the end. Comments in the middle
        // leave no gap: ab, a comment, then cd gives abcd.
        std::string raw;
        for (;;) {
            if (AtEnd())
                Fail("element <" + el->Name + "> is not closed");
            const char c = m_data[m_pos];
            if (c != '<') {
                raw += c;
                Advance();
                continue;
            }
            if (LookingAt("</")) {
                Advance(2);
                const std::string closing = TXmlSettings::Decode(Name());
                // An exact comparison of the decoded names, unlike the sameName test used when
                // looking up keys.
                if (closing != el->Name)
                    Fail("closing tag </" + closing + "> does not match <" + el->Name + ">");
                SkipSpace();
                if (AtEnd() || m_data[m_pos] != '>')
                    Fail("unclosed tag </" + closing + ">");
                Advance();
                break;
            }
            if (LookingAt("<![CDATA[")) {
                Advance(9);
                const std::size_t end = m_data.find("]]>", m_pos);
                if (end == std::string_view::npos)
                    Fail("unterminated CDATA section");
                // CDATA text is taken literally: keep it from being decoded.
                for (char ch : m_data.substr(m_pos, end - m_pos))
                    raw += ch == '&' ? std::string("&amp;") : std::string(1, ch);
                Advance(end + 3 - m_pos);
                continue;
            }
            if (SkipMisc(false))
                continue;
            el->Children.push_back(ElementAt(depth + 1));
        }
        // Text beside child elements is dropped, which discards the line breaks and indentation
        // that writeElement puts between them. A leaf keeps its white space untrimmed.
        if (el->Children.empty())
            el->Value = TXmlSettings::Decode(raw);
        return el;
    }

    std::string_view m_data;
    std::size_t m_pos = 0;
    int m_line = 1;
};

// A leaf goes on one line because white space inside its tags would be read back as part of the
// value.
void writeElement(std::string& out, const TXmlSettings::Element& el, int level)
{
    const std::string indent(static_cast<std::size_t>(level) * 2, ' ');
    const std::string name = TXmlSettings::Encode(el.Name);
    if (!el.Children.empty()) {
        out += indent + "<" + name + ">\r\n";
        for (const auto& child : el.Children)
            writeElement(out, *child, level + 1);
        out += indent + "</" + name + ">\r\n";
    } else if (el.Value.empty()) {
        out += indent + "<" + name + "/>\r\n";
    } else {
        out += indent + "<" + name + ">" + TXmlSettings::Encode(el.Value) + "</" + name + ">\r\n";
    }
}

bool sameName(std::string_view a, std::string_view b)
{
    return text::SameTextAscii(a, b);
}

} // namespace

TXmlSettings::TXmlSettings()
{
    Clear();
}

// Leaves a bare root, never a null one; the other methods use m_root without testing it.
void TXmlSettings::Clear()
{
    m_root = std::make_unique<Element>();
    m_root->Name = kRootName;
}

// Replaces byte for byte, so "Col 1/2" becomes "Col_1_2". Keys that differ only in replaced
// characters therefore share one element.
std::string TXmlSettings::ElementName(std::string_view keyPart)
{
    std::string name(keyPart);
    for (char& c : name)
        if (!isNameChar(static_cast<unsigned char>(c)))
            c = '_';
    return name;
}

std::string TXmlSettings::Encode(std::string_view value)
{
    static const char* const hex = "0123456789abcdef";
    std::string out;
    out.reserve(value.size());
    for (char ch : value) {
        const auto c = static_cast<unsigned char>(ch);
        switch (c) {
        case '"': out += "&quot;"; break;
        case '&': out += "&amp;"; break;
        case '\'': out += "&apos;"; break;
        case '<': out += "&lt;"; break;
        case '>': out += "&gt;"; break;
        default:
            // Byte 224 becomes "&#xe0;": the high four bits give e, the low four give 0. The saved
            // text thus stays plain ASCII.
            if (c >= 128) {
                out += "&#x";
                out += hex[c >> 4];
                out += hex[c & 15];
                out += ';';
            } else {
                out += ch;
            }
        }
    }
    return out;
}

// Works in a single pass and does not look at its own output again, so "&amp;lt;" gives "&lt;" and
// not "<".
std::string TXmlSettings::Decode(std::string_view raw)
{
    static const struct { const char* name; char ch; } named[] = {
        {"quot", '"'}, {"amp", '&'}, {"apos", '\''}, {"lt", '<'}, {"gt", '>'}};
    std::string out;
    out.reserve(raw.size());
    std::size_t i = 0;
    while (i < raw.size()) {
        if (raw[i] != '&') {
            out += raw[i++];
            continue;
        }
        const std::size_t semi = raw.find(';', i + 1);
        if (semi == std::string_view::npos) {
            out += raw[i++];
            continue;
        }
        const std::string_view ref = raw.substr(i + 1, semi - i - 1);
        bool done = false;
        if (!ref.empty() && ref[0] == '#') {
            const bool hexForm = ref.size() > 1 && (ref[1] == 'x' || ref[1] == 'X');
            const std::string_view digits = ref.substr(hexForm ? 2 : 1);
            unsigned long value = 0;
            // At most eight digits, so an accepted value fits even a 32-bit unsigned long.
            bool ok = !digits.empty() && digits.size() <= 8;
            for (char d : digits) {
                int v;
                if (d >= '0' && d <= '9')
                    v = d - '0';
                else if (hexForm && d >= 'a' && d <= 'f')
                    v = d - 'a' + 10;
                else if (hexForm && d >= 'A' && d <= 'F')
                    v = d - 'A' + 10;
                else {
                    ok = false;
                    break;
                }
                value = value * (hexForm ? 16 : 10) + static_cast<unsigned long>(v);
            }
            if (ok && value > 0) {
                // Up to 255 the number is taken as the byte itself, as Encode writes it. Larger
                // ones are Unicode: "&#x20AC;", the euro sign, becomes byte 128. Zero, or a
                // character without a Windows-1252 byte, leaves the reference as written.
                if (value <= 255) {
                    out += static_cast<char>(value);
                    done = true;
                } else if (const auto byte = text::UnicodeToCp1252(static_cast<char32_t>(value))) {
                    out += static_cast<char>(*byte);
                    done = true;
                }
            }
        } else {
            for (const auto& n : named)
                if (sameName(ref, n.name)) {
                    out += n.ch;
                    done = true;
                    break;
                }
        }
        if (done) {
            i = semi + 1;
        } else {
            // Only the "&" is copied; scanning resumes right after it, so a real reference before
            // the same semicolon is still found.
            out += raw[i++];  // anything else stays as written
        }
    }
    return out;
}

void TXmlSettings::LoadFromText(std::string_view data)
{
    // Clearing first means that a failed read, which throws, leaves empty settings and not the
    // previous ones.
    Clear();
    Reader reader(data);
    m_root = reader.Document();
}

std::string TXmlSettings::SaveToText() const
{
    std::string out = "<?xml version=\"1.0\" encoding=\"iso-8859-1\"?>\r\n";
    writeElement(out, *m_root, 0);
    return out;
}

// The root's own name is not part of the key. Among children with the same name the first one
// wins.
const TXmlSettings::Element* TXmlSettings::Find(std::string_view key) const
{
    const Element* el = m_root.get();
    for (const std::string& part : splitKey(key)) {
        const Element* next = nullptr;
        for (const auto& child : el->Children)
            if (sameName(child->Name, part)) {
                next = child.get();
                break;
            }
        if (!next)
            return nullptr;
        el = next;
    }
    // A key without parts ends on the root, which is not a setting, so it counts as not found.
    return el == m_root.get() ? nullptr : el;
}

// No value means the element is missing; an element that is present but empty gives an empty
// string.
std::optional<std::string> TXmlSettings::ReadValue(std::string_view key) const
{
    const Element* el = Find(key);
    if (!el)
        return std::nullopt;
    return el->Value;
}

// Creates the missing levels on the way down. A key without parts changes nothing.
void TXmlSettings::WriteValue(std::string_view key, std::string_view value)
{
    Element* el = m_root.get();
    const std::vector<std::string> parts = splitKey(key);
    if (parts.empty())
        return;
    for (const std::string& part : parts) {
        Element* next = nullptr;
        for (const auto& child : el->Children)
            if (sameName(child->Name, part)) {
                next = child.get();
                break;
            }
        if (!next) {
            auto created = std::make_unique<Element>();
            created->Name = part;
            // Taken before the move below; the element stays at the same address once the parent
            // owns it.
            next = created.get();
            // A parent that gains a child loses its text, since writeElement writes only the
            // children of such an element.
            el->Value.clear();
            el->Children.push_back(std::move(created));
        }
        el = next;
    }
    el->Value = std::string(value);
}

/*
 * Searches a template for tags that deserve a note and reports each with its place and the visible
 * text around it. FindTagNotes lets the template scanner read the tags, turns each body into
 * visible text and tests it for a statement word without a parenthesis and a semicolon inside a
 * call. The scanner's copy records go into a scratch compiled template; a second pass over them
 * picks out groups copied whole and looks for delimiter pairs in field results. The notes of both
 * passes are then sorted by position.
 */
#include "engine/template_notes.h"

#include <algorithm>

#include "engine/compiled_template.h"
#include "engine/engine_text.h"
#include "engine/errors.h"
#include "engine/expressions/expression.h"
#include "engine/rtf_scanner.h"
#include "text/conversions.h"
#include "text/cp1252.h"

using namespace engine_text;

namespace {

constexpr std::size_t kContextChars = 30;  // visible characters on either side of a tag

bool IsIdentifierChar(char c) { return IsAsciiLetter(c) || IsDigit(c) || c == '_'; }


// Blanks and line ends collapsed into single blanks.
std::string Collapse(std::string_view s)
{
    // A leading blank is kept as one blank, so that in TagContext the text after a tag stays apart
    // from it; callers that want none trim the result.
    std::string out;
    for (char c : s) {
        // Without the cast a byte such as 0xE9 is negative where char is signed and would count as
        // a blank.
        const bool blank = static_cast<unsigned char>(c) <= 0x20;
        if (blank) {
            if (out.empty() || out.back() != ' ')
                out.push_back(' ');
        } else {
            out.push_back(c);
        }
    }
    return out;
}

// IF, ELSIF or SCAN as the tag's first word without the parenthesis that
// must follow it; the word, or empty.
std::string StatementWithoutParenthesis(std::string_view text)
{
    // The whole identifier is compared, so "SCAN_1" is not taken for a statement. "IF x > 1" gives
    // IF, "if (x > 1)" gives empty, and a bare "SCAN" gives SCAN.
    const std::string_view t = Trim(text);
    std::size_t end = 0;
    while (end < t.size() && IsIdentifierChar(t[end]))
        ++end;
    const std::string word = Upper(t.substr(0, end));
    if (word != "IF" && word != "ELSIF" && word != "SCAN")
        return {};
    const std::string_view rest = Trim(t.substr(end));
    if (!rest.empty() && rest.front() == '(')
        return {};
    return word;
}

// A ";" inside the parentheses of a call, outside quoted texts.
bool SemicolonInCall(std::string_view text)
{
    // The depth stops at 0, so in "a) (b; c)" the stray parenthesis has no effect and the
    // semicolon is found at depth 1. A quoted text left open swallows the rest and gives no note.
    int depth = 0;
    unsigned char closer = 0;
    for (const char ch : text) {
        const auto c = static_cast<unsigned char>(ch);
        if (closer) {
            if (c == closer)
                closer = 0;
            continue;
        }
        if (IsQuoteOpen(c))
            closer = QuoteClose(c);
        else if (c == 0x91 || c == 0x92)
            closer = 0x92;
        else if (c == '[')
            closer = ']';
        else if (c == '(')
            ++depth;
        else if (c == ')')
            depth = std::max(0, depth - 1);
        else if (c == ';' && depth > 0)
            return true;
    }
    return false;
}

// The delimiters in the RTF text s (offsets of their backslashes and their
// lengths), read as the template reader reads them: "\\" not followed by
// "*", or "\'5c".
std::vector<std::pair<std::size_t, std::size_t>> Delimiters(std::string_view s)
{
    std::vector<std::pair<std::size_t, std::size_t>> found;
    std::size_t i = 0;
    while (i + 1 < s.size()) {
        if (s[i] != '\\') {
            ++i;
            continue;
        }
        const char next = s[i + 1];
        if (next == '\\') {
            if (i + 2 < s.size() && s[i + 2] == '*') {
                i += 2;
                continue;
            }
            found.emplace_back(i, 2);
            i += 2;
            continue;
        }
        if (next == '\'' && i + 3 < s.size() && s[i + 2] == '5' && (s[i + 3] == 'c' || s[i + 3] == 'C')) {
            found.emplace_back(i, 4);
            i += 4;
            continue;
        }
        i += next == '\'' ? 4 : 2;
    }
    return found;
}

// The tags in the result of a field group (the text of a copy-group record
// beginning at template position groupStart).
void FieldResultNotes(const std::string& rtf, std::string_view group, std::int32_t groupStart,
                      std::vector<TTemplateNote>& notes)
{
    if (!StartsWith(Upper(group.substr(0, 7)), "{\\FIELD"))
        return;
    // The result group: from "{\fldrslt" to its matching brace.
    const std::string upper = Upper(group);
    // The search runs on an upper-cased copy; the offset found is then used in group itself, so
    // both must have the same length.
    const std::size_t at = upper.find("{\\FLDRSLT");
    if (at == std::string::npos)
        return;
    std::size_t end = at;
    int depth = 0;
    for (; end < group.size(); ++end) {
        // An escaped brace is skipped with its backslash and leaves the depth alone. The loop
        // stops on the closing brace, which stays outside result.
        if (group[end] == '\\') {
            ++end;
            continue;
        }
        if (group[end] == '{')
            ++depth;
        else if (group[end] == '}' && --depth == 0)
            break;
    }
    const std::string_view result = group.substr(at, end - at);
    const auto delimiters = Delimiters(result);
    // Delimiters are taken in pairs, opening then closing; of three, the last has no partner and
    // is left out.
    for (std::size_t k = 0; k + 1 < delimiters.size(); k += 2) {
        const auto [open, openLength] = delimiters[k];
        const auto [close, closeLength] = delimiters[k + 1];
        const std::string text = Collapse(VisibleText(result.substr(open + openLength, close - open - openLength)));
        if (std::string(Trim(text)).empty())
            continue;
        TTemplateNote note;
        note.Kind = TTemplateNoteKind::TagInFieldResult;
        // groupStart counts from 1 and the offsets from 0: with groupStart 101, at 20 and open 12
        // the position is 133, again counted from 1.
        note.Position = groupStart + static_cast<std::int32_t>(at + open);
        note.Tag = "\\" + std::string(Trim(text)) + "\\";
        note.Context = TagContext(rtf, note.Position, groupStart + static_cast<std::int32_t>(at + close + closeLength),
                                  note.Tag);
        notes.push_back(std::move(note));
    }
}

} // namespace

// Reduces RTF to its visible characters in code page 1252: braces and line ends go, groups
// beginning with "{\*" are dropped whole, and control words vanish unless they stand for a
// character or a break. For example "{\b caf\'e9}\par x" gives "caf", the byte 0xE9, a blank and
// "x".
std::string VisibleText(std::string_view s)
{
    std::string out;
    const std::size_t n = s.size();
    int fallback = 1;  // characters that stand for a \uN (\ucN)
    std::size_t i = 0;
    auto skipGroup = [&](std::size_t from) {
        int depth = 0;
        std::size_t j = from;
        for (; j < n; ++j) {
            if (s[j] == '\\') {
                ++j;
                continue;
            }
            if (s[j] == '{')
                ++depth;
            else if (s[j] == '}' && --depth == 0)
                return j + 1;
        }
        return n;
    };
    auto skipFallback = [&](std::size_t from) {
        std::size_t j = from;
        for (int k = 0; k < fallback && j < n; ++k) {
            if (s[j] == '\\' && j + 1 < n && s[j + 1] == '\'')
                j += 4;
            else if (s[j] == '\\' || s[j] == '{' || s[j] == '}')
                break;
            else
                ++j;
        }
        return std::min(j, n);
    };
    while (i < n) {
        const char c = s[i];
        if (c == '{') {
            if (i + 2 < n && s[i + 1] == '\\' && s[i + 2] == '*') {
                i = skipGroup(i);
                continue;
            }
            ++i;
            continue;
        }
        if (c == '}' || c == '\r' || c == '\n') {
            ++i;
            continue;
        }
        if (c != '\\') {
            out.push_back(c);
            ++i;
            continue;
        }
        if (i + 1 >= n)
            break;
        const char next = s[i + 1];
        if (next == '\\' || next == '{' || next == '}') {
            out.push_back(next);
            i += 2;
            continue;
        }
        if (next == '\'') {
            const int hi = i + 2 < n ? text::HexDigitValue(s[i + 2]) : -1;
            const int lo = i + 3 < n ? text::HexDigitValue(s[i + 3]) : -1;
            if (hi >= 0 && lo >= 0)
                out.push_back(static_cast<char>(hi * 16 + lo));
            // Four characters are passed even when those after \' are not hex digits; then nothing
            // is written. Near the end this can move i past n, which ends the loop.
            i += 4;
            continue;
        }
        if (next == '~') {
            out.push_back(' ');
            i += 2;
            continue;
        }
        if (!IsAsciiLetter(next)) {
            i += 2;
            continue;
        }
        std::size_t j = i + 1;
        while (j < n && IsAsciiLetter(s[j]))
            ++j;
        const std::string word = Upper(s.substr(i + 1, j - i - 1));
        bool negative = false;
        if (j < n && s[j] == '-') {
            negative = true;
            ++j;
        }
        long long number = 0;
        const std::size_t digits = j;
        while (j < n && IsDigit(s[j])) {
            if (number < 1000000)
                number = number * 10 + (s[j] - '0');
            ++j;
        }
        const bool hasNumber = j > digits;
        if (!hasNumber && negative)
            --j;
        if (j < n && s[j] == ' ')
            ++j;
        i = j;
        // These words separate pieces of text; without the blank the contents of two cells or
        // paragraphs would run together.
        if (word == "PAR" || word == "LINE" || word == "CELL" || word == "ROW" || word == "TAB" || word == "SECT" ||
            word == "PAGE") {
            out.push_back(' ');
        } else if (word == "LQUOTE") {
            out.push_back('\x91');
        } else if (word == "RQUOTE") {
            out.push_back('\x92');
        } else if (word == "LDBLQUOTE") {
            out.push_back('\x93');
        } else if (word == "RDBLQUOTE") {
            out.push_back('\x94');
        } else if (word == "UC" && hasNumber) {
            fallback = static_cast<int>(number);
        } else if (word == "U" && hasNumber) {
            long long code = negative ? 65536 - number : number;
            const auto byte = text::UnicodeToCp1252(static_cast<char32_t>(code));
            out.push_back(byte ? static_cast<char>(*byte) : '?');
            i = skipFallback(i);
        }
    }
    return out;
}

std::string TagContext(const std::string& rtf, std::int32_t tagStart, std::int32_t tagEnd, const std::string& tagText)
{
    const auto size = static_cast<std::int32_t>(rtf.size());
    // tagStart is clamped first because it is the lower bound for tagEnd. Both count from 1 and
    // tagEnd is the position just after the tag, so size + 1 is allowed.
    tagStart = std::clamp(tagStart, 1, size + 1);
    tagEnd = std::clamp(tagEnd, tagStart, size + 1);
    // Before the tag: from a control word or group boundary some way back.
    std::int32_t from = std::max(1, tagStart - 400);
    // The window may begin inside a control word, whose letters would then show up as text, so
    // from moves on to the next backslash or brace. With no such boundary before the tag, from
    // reaches tagStart and the text before the tag is empty.
    while (from > 1 && from < tagStart) {
        const char c = rtf[static_cast<std::size_t>(from - 1)];
        if (c == '\\' || c == '{' || c == '}')
            break;
        ++from;
    }
    const std::string before =
        Collapse(VisibleText(std::string_view(rtf).substr(static_cast<std::size_t>(from - 1),
                                                          static_cast<std::size_t>(tagStart - from))));
    const std::size_t afterLength = static_cast<std::size_t>(std::min(400, size + 1 - tagEnd));
    const std::string after =
        Collapse(VisibleText(std::string_view(rtf).substr(static_cast<std::size_t>(tagEnd - 1), afterLength)));
    std::string context;
    if (before.size() > kContextChars)
        context = "..." + before.substr(before.size() - kContextChars);
    else
        context = before;
    context += tagText;
    if (after.size() > kContextChars)
        context += after.substr(0, kContextChars) + "...";
    else
        context += after;
    return std::string(Trim(context));
}

std::vector<TTemplateNote> FindTagNotes(const std::string& rtf)
{
    std::vector<TTemplateNote> notes;
    TRtfScanner scanner;
    scanner.SetTemplate(rtf);
    scanner.ResetRun(1);
    TCompiledTemplate copies;
    copies.Begin(scanner.ReadPos);
    std::string body;
    try {
        while (scanner.NextTag(copies, body)) {
            const std::string text = Collapse(VisibleText(body));
            const std::string tag = "\\" + std::string(Trim(text)) + "\\";
            const std::string word = StatementWithoutParenthesis(text);
            // Both tests run on the same tag, so "IF F(a; b)" gets two notes at one position.
            if (!word.empty()) {
                TTemplateNote note;
                note.Kind = TTemplateNoteKind::StatementWithoutParentheses;
                note.Position = scanner.TagStart;
                note.Tag = tag;
                note.Word = word;
                note.Context = TagContext(rtf, scanner.TagStart, scanner.ReadPos, tag);
                notes.push_back(std::move(note));
            }
            if (SemicolonInCall(text)) {
                TTemplateNote note;
                note.Kind = TTemplateNoteKind::SemicolonBetweenArguments;
                note.Position = scanner.TagStart;
                note.Tag = tag;
                note.Context = TagContext(rtf, scanner.TagStart, scanner.ReadPos, tag);
                notes.push_back(std::move(note));
            }
            // A record without effect after the tag, so that the copy
            // records that follow begin after it.
            copies.WriteSimple(opRowEnd, scanner.ReadPos);
        }
    } catch (const Exception&) {
        // A template the reader cannot read to its end: the check's errors
        // say so; the notes are those found up to there.
    }
    // Written whether the loop ended normally or by an exception, so the pass below finds an end
    // mark.
    copies.WriteSimple(opEnd, scanner.ReadPos);

    // The fields' results, which the reader copies without reading tags.
    copies.Rewind();
    TRecord r;
    while (!copies.AtEnd()) {
        copies.ReadRecord(r);
        if (r.Opcode == opEnd)
            break;
        if (r.Opcode != opCopyGroup)
            continue;
        const std::int32_t from = copies.CopyStart;
        const std::int32_t to = copies.TemplatePos;
        // An empty or out-of-range record is skipped here, before substr, which throws when its
        // start lies past the end.
        if (from < 1 || to <= from || static_cast<std::size_t>(to - 1) > rtf.size())
            continue;
        FieldResultNotes(rtf, std::string_view(rtf).substr(static_cast<std::size_t>(from - 1),
                                                           static_cast<std::size_t>(to - from)),
                         from, notes);
    }
    // Notes from field results were appended after the tag notes and have to be merged in by
    // position. The stable sort leaves two notes of one tag in the order found, the parenthesis
    // note before the semicolon note.
    std::stable_sort(notes.begin(), notes.end(),
                     [](const TTemplateNote& a, const TTemplateNote& b) { return a.Position < b.Position; });
    return notes;
}

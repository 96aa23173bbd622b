#include "engine/rtf_scanner.h"

#include <algorithm>
#include <optional>
#include <fstream>
#include <filesystem>

#include "engine/compiled_template.h"
#include "engine/engine_text.h"
#include "engine/errors.h"
#include "engine/limits.h"
#include "engine/rtf_lex.h"
#include "platform/platform.h"
#include "text/cp1252.h"

using namespace engine_text;

namespace {

inline bool IsLetterOrDigit(char c) { return IsAsciiLetter(c) || IsDigit(c); }

// Parses the decimal number at s[pos...]; false when there is no digit.
bool ReadDecimal(std::string_view s, std::size_t pos, std::size_t& end, long long& value)
{
    end = pos;
    value = 0;
    while (end < s.size() && IsDigit(s[end])) {
        // Further digits are consumed but no longer added once the value reaches 100000000000, so
        // it stays below 1000000000000 and cannot overflow however long the number is. The end
        // still lies behind the last digit.
        if (value < 100000000000LL)
            value = value * 10 + (s[end] - '0');
        ++end;
    }
    return end > pos;
}

} // namespace

void TRtfScanner::LoadFile(const std::string& fileName)
{
    // Clearing first means that a failed load leaves an empty template, not the previous one.
    fBuffer.clear();
    const std::filesystem::path path = platform::PathFromUtf8(fileName);
    // The file name arrives as UTF-8, but the messages are shown in Windows-1252, so they get a
    // converted copy. The path itself is built from the original name.
    const std::string shown = text::Utf8ToCp1252Lossy(fileName);
    std::error_code ec;
    if (path.empty() || !std::filesystem::is_regular_file(path, ec))
        throw EIOError("Can't read report template from file: " + shown);
    const std::uintmax_t size = std::filesystem::file_size(path, ec);
    if (ec)
        throw EIOError("Can't read file " + shown);
    // Checked before the memory is requested, so an oversized file is refused without being read.
    if (size > static_cast<std::uintmax_t>(engine_limits::kMaxTemplateSize))
        throw EIOError("Template file too large (more than " + std::to_string(engine_limits::kMaxTemplateSize) +
                       " bytes): " + shown);
    std::string data;
    // Whatever fails inside, including running out of memory in resize, reaches the caller as an
    // EIOError with the file name; the text of the inner exception is dropped.
    try {
        std::ifstream in(path, std::ios::binary);
        if (!in)
            throw EIOError("open");
        data.resize(static_cast<std::size_t>(size));
        in.read(data.data(), static_cast<std::streamsize>(size));
        // The string is cut to the bytes really read, so the comparison below notices a file that
        // became shorter after its size was taken.
        data.resize(static_cast<std::size_t>(in.gcount()));
    } catch (const std::exception&) {
        fBuffer.clear();
        throw EIOError("Can't read file " + shown);
    }
    if (data.size() < size)
        throw EIOError("Can't read report template from file: " + shown);
    fBuffer = std::move(data);
    ResetParagraphCache();
}

void TRtfScanner::SetTemplate(std::string bytes)
{
    fBuffer = std::move(bytes);
    ResetParagraphCache();
}

void TRtfScanner::ReleaseBuffer()
{
    // Swapping with an empty temporary gives the memory back at once, whereas clear() may keep the
    // capacity.
    std::string().swap(fBuffer);
    ResetParagraphCache();
}

void TRtfScanner::ResetParagraphCache()
{
    fMarkSearchFrom = -1;
    fMarkPos = 0;
    fBeforeParagraph = -1;
    fBeforeTag = -1;
    fBeforePlain = false;
    fUcPos = 1;
    fUc = 1;
    fUcStack.clear();
}

// Readies the scanner for a new pass over the same buffer. The charset given here is the one that
// LiftFontTable writes into the font entries.
void TRtfScanner::ResetRun(int charset)
{
    ReleaseTables();
    fCharset = charset;
    ReadPos = 1;
    ParagraphStart = -1;
    TagStart = -1;
    ResetParagraphCache();
}

void TRtfScanner::ReleaseTables()
{
    Fonts.clear();
    Colors.clear();
    Styles.clear();
    Info.clear();
    ColorEntries.clear();
    // With the flags cleared, the next pass lifts the tables again; left set, their groups would
    // be copied as ordinary text while the lists stayed empty.
    FontTableLifted = ColorTableLifted = StyleSheetLifted = InfoLifted = false;
    fSegments.clear();
}

// Control bytes other than line feed and tab are passed over, so a carriage return is not
// delivered. At the end kEndChar comes back without moving the position, and callers combine it
// with AtEnd() to tell the end from the text.
char TRtfScanner::ReadChar()
{
    const auto size = static_cast<std::int32_t>(fBuffer.size());
    while (ReadPos <= size) {
        const char c = fBuffer[static_cast<std::size_t>(ReadPos - 1)];
        ++ReadPos;
        const auto u = static_cast<unsigned char>(c);
        if (u >= 0x20 || c == '\n' || c == '\t')
            return c;
    }
    return kEndChar;
}

// Shows the next n characters in upper case without moving. Unlike ReadChar it also passes over
// line feeds. Past the end the result is filled with kEndChar, so callers may index up to n-1
// without a length test.
std::string TRtfScanner::LookAhead(int n) const
{
    std::string r;
    std::size_t i = static_cast<std::size_t>(ReadPos > 0 ? ReadPos - 1 : 0);
    while (static_cast<int>(r.size()) < n) {
        while (i < fBuffer.size() && static_cast<unsigned char>(fBuffer[i]) < 0x20 && fBuffer[i] != '\t')
            ++i;
        if (i >= fBuffer.size()) {
            r.push_back(kEndChar);
            continue;
        }
        r.push_back(UpperAscii(fBuffer[i]));
        ++i;
    }
    return r;
}

// Compares the coming characters with a keyword given in upper case. With notLetter set, PAR
// matches "par" followed by a line break and "d", but not "pard", because the line break has
// already ended the word.
bool TRtfScanner::LookKeyword(std::string_view keyword, bool notLetter) const
{
    // As the look-ahead reads, except that CR and LF end a control word:
    // after the keyword's first character they neither join its letters
    // nor count as the letter that would continue it.
    std::size_t i = static_cast<std::size_t>(ReadPos > 0 ? ReadPos - 1 : 0);
    bool first = true;
    auto next = [&]() -> char {
        while (i < fBuffer.size() && static_cast<unsigned char>(fBuffer[i]) < 0x20 && fBuffer[i] != '\t') {
            if (!first && (fBuffer[i] == '\r' || fBuffer[i] == '\n'))
                return '\n';
            ++i;
        }
        first = false;
        if (i >= fBuffer.size())
            return kEndChar;
        return UpperAscii(fBuffer[i++]);
    };
    for (char k : keyword)
        if (next() != k)
            return false;
    if (notLetter)
        return !IsAsciiLetter(next());
    return true;
}

// Expects the position just after a backslash. Besides the paragraph mark it accepts row, cell,
// page, section and line words, because a tag's paragraph cannot reach across those either.
bool TRtfScanner::IsParagraphEnd() const
{
    // Cheap first test on the next byte before the keyword comparisons.
    const std::string first = LookAhead(1);
    switch (first[0]) {
    case 'T': return LookKeyword("TROWD");
    case 'R': return LookKeyword("ROW");
    case 'C': return LookKeyword("CELL");
    case 'P': return LookKeyword("PAGE") || LookKeyword("PAR");
    case 'S': return LookKeyword("SECT");
    case 'L': return LookKeyword("LINE");
    default: return false;
    }
}

// Expects the position just after an opening brace. Such groups may carry pictures, objects or
// fields whose content must not be searched for tags.
bool TRtfScanner::IsVerbatimStart() const
{
    return LookKeyword("\\FIELD") || LookKeyword("\\PICT") || LookKeyword("\\OBJECT") || LookKeyword("\\SHPRSLT");
}

// Tells whether the backslash just read begins a tag delimiter: an escaped backslash, or its hex
// form \'5c. The length counts the backslash already read, so callers consume length - 1 more. Two
// backslashes followed by an asterisk are not a delimiter.
bool TRtfScanner::IsDelimiter(int* length) const
{
    const std::string la = LookAhead(3);
    if (la[0] == '\\') {
        if (la[1] == '*')
            return false;
        if (length)
            *length = 2;
        return true;
    }
    if (la == "'5C") {
        if (length)
            *length = 4;
        return true;
    }
    return false;
}

// Returns true with the body of the next tag and the position behind its closing delimiter, or
// false with an empty body at the end of the template. Everything passed on the way has by then
// been written as copies or table markers.
bool TRtfScanner::NextTag(TCompiledTemplate& ct, std::string& body)
{
    const std::size_t size = fBuffer.size();
    while (!AtEnd()) {
        // Plain characters (neither a backslash nor an opening brace) only
        // extend the current copy instruction: pass over a run of them at
        // once, up to the last one the reader would not skip.
        std::size_t i = static_cast<std::size_t>(ReadPos - 1);
        std::size_t lastPlain = std::string::npos;
        while (i < size) {
            const char b = fBuffer[i];
            if (b == '\\' || b == '{')
                break;
            if (static_cast<unsigned char>(b) >= 0x20 || b == '\n' || b == '\t')
                lastPlain = i;
            ++i;
        }
        // The copy is told the 1-based position behind its last byte. If the last plain byte has
        // index 9, that is position 10 and the copy ends at 11.
        if (lastPlain != std::string::npos)
            ct.WriteCopy(static_cast<std::int32_t>(lastPlain + 2));
        // The index i is at the backslash or brace that stopped the run, so this makes ReadChar
        // deliver it next.
        ReadPos = static_cast<std::int32_t>(i + 1);
        if (AtEnd())
            break;
        const char c = ReadChar();
        const std::int32_t pos = ReadPos - 1;
        if (c == '\\') {
            // The paragraph starts at the backslash of the latest such word.
            // StatementParagraphCheck measures from here whether visible text stands before a tag.
            if (IsParagraphEnd())
                ParagraphStart = pos;
            int length = 0;
            if (IsDelimiter(&length)) {
                TagStart = pos;
                // On failure ReadTagBody has already copied the delimiter as text and set the
                // position behind it, so the general copy at the loop's end must not run.
                if (ReadTagBody(ct, length, body))
                    return true;
                continue;
            }
        } else if (c == '{') {
            // Only the first table of each kind is lifted. A later group with the same word fails
            // the flag test and is copied like other text.
            if (!FontTableLifted && LookKeyword("\\FONTTBL")) {
                LiftFontTable(ct);
                continue;
            }
            if (!ColorTableLifted && LookKeyword("\\COLORTBL")) {
                LiftColorTable(ct);
                continue;
            }
            if (!StyleSheetLifted && LookKeyword("\\STYLESHEET")) {
                StyleSheetLifted = true;
                // Eleven characters are the backslash and the ten letters of "stylesheet".
                // CollectGroups must start behind the word, with the table's opening brace already
                // read.
                for (int i = 0; i < 11; ++i)
                    ReadChar();
                CollectGroups(Styles);
                ct.WriteSimple(opStyleSheet, ReadPos);
                continue;
            }
            if (!InfoLifted && LookKeyword("\\INFO")) {
                InfoLifted = true;
                for (int i = 0; i < 5; ++i)
                    ReadChar();
                CollectGroups(Info);
                ct.WriteSimple(opInfo, ReadPos);
                continue;
            }
            if (IsVerbatimStart()) {
                CopyVerbatim(ct);
                continue;
            }
        }
        ct.WriteCopy(ReadPos);
    }
    body.clear();
    return false;
}

void TRtfScanner::CollectGroups(std::vector<std::string>& into)
{
    // Sub-groups up to the closing brace of the table; characters outside
    // sub-groups are dropped.
    while (!AtEnd()) {
        char c = ReadChar();
        if (c == kEndChar && AtEnd())
            return;
        if (c == '}')
            return;
        if (c != '{')
            continue;
        // The entry keeps its own braces, since Assemble writes the entries back one after another
        // inside a new table group. Nested groups stay within the entry through the depth count.
        std::string entry(1, '{');
        int depth = 1;
        while (depth > 0 && !AtEnd()) {
            c = ReadChar();
            if (c == kEndChar && AtEnd())
                break;
            entry.push_back(c);
            if (c == '{')
                ++depth;
            else if (c == '}')
                --depth;
        }
        into.push_back(std::move(entry));
    }
}

// Collects the font entries and gives them the report's charset: with 238 set, "\fcharset0"
// becomes "\fcharset238". Fonts without the word are left alone, and a word without a number is an
// error.
void TRtfScanner::LiftFontTable(TCompiledTemplate& ct)
{
    FontTableLifted = true;
    for (int i = 0; i < 8; ++i)
        ReadChar();
    CollectGroups(Fonts);
    const std::string charset = std::to_string(fCharset);
    for (std::string& entry : Fonts) {
        const std::size_t at = entry.find("fcharset");
        if (at == std::string::npos)
            continue;
        std::size_t end = 0;
        long long n = 0;
        if (!ReadDecimal(entry, at + 8, end, n))
            throw EBadRtfFormat("Can't read font table from input file");
        entry.replace(at + 8, end - (at + 8), charset);
    }
    ct.WriteSimple(opFontTable, ReadPos);
}

// Reads the colour table into two lists: Colors holds the text of the entries for output,
// ColorEntries the numeric values. A table that does not close before the template ends is an
// error.
void TRtfScanner::LiftColorTable(TCompiledTemplate& ct)
{
    ColorTableLifted = true;
    for (int i = 0; i < 9; ++i)
        ReadChar();
    std::string text;
    int depth = 1;
    while (true) {
        if (AtEnd())
            throw EBadRtfFormat("Can't read color table from input file");
        const char c = ReadChar();
        if (c == kEndChar && AtEnd())
            throw EBadRtfFormat("Can't read color table from input file");
        text.push_back(c);
        if (c == '{')
            ++depth;
        else if (c == '}' && --depth == 0)
            break;
    }
    // The table's own closing brace is not part of any entry.
    const std::string_view inner(text.data(), text.size() - 1);
    const std::size_t firstBackslash = inner.find('\\');
    // Text before the first backslash, normally the lone ";" of the automatic colour, becomes the
    // first entry of Colors only. Colour 1 of the document is then Colors[1] but ColorEntries[0].
    const std::string_view before = inner.substr(0, firstBackslash);
    if (!before.empty())
        Colors.emplace_back(before);

    auto occurrences = [&](std::string_view word) {
        std::vector<int> values;
        std::size_t at = 0;
        while ((at = inner.find(word, at)) != std::string_view::npos) {
            std::size_t end = 0;
            long long n = 0;
            // A word without digits leaves n at 0, so the colour keeps its place in the list
            // instead of shifting the ones behind it.
            ReadDecimal(inner, at + word.size(), end, n);
            // Only the low eight bits are kept, so 300 becomes 44 and the value fits the byte of
            // the colour.
            values.push_back(static_cast<int>(n & 0xFF));
            at += word.size();
        }
        return values;
    };
    const std::vector<int> reds = occurrences("red");
    const std::vector<int> greens = occurrences("green");
    const std::vector<int> blues = occurrences("blue");
    // The number of entries follows the red values, and the n-th green and blue are paired with
    // the n-th red. Missing ones count as 0. The text is rebuilt from the numbers, so entries have
    // one spelling that AddColor can compare.
    for (std::size_t i = 0; i < reds.size(); ++i) {
        TRgbColor color;
        color.Red = static_cast<std::uint8_t>(reds[i]);
        color.Green = static_cast<std::uint8_t>(i < greens.size() ? greens[i] : 0);
        color.Blue = static_cast<std::uint8_t>(i < blues.size() ? blues[i] : 0);
        ColorEntries.push_back(color);
        Colors.push_back("\\red" + std::to_string(color.Red) + "\\green" + std::to_string(color.Green) + "\\blue" +
                         std::to_string(color.Blue) + ";");
    }
    ct.WriteSimple(opColorTable, ReadPos);
}

void TRtfScanner::CopyVerbatim(TCompiledTemplate& ct)
{
    // Raw bytes from just after the opening brace: binary data after \binN
    // is passed over without counting braces in it.
    std::size_t i = static_cast<std::size_t>(ReadPos - 1);
    const std::size_t size = fBuffer.size();
    int depth = 1;
    while (i < size) {
        const char c = fBuffer[i];
        if (c == '\\') {
            if (i + 4 < size && UpperAscii(fBuffer[i + 1]) == 'B' && UpperAscii(fBuffer[i + 2]) == 'I' &&
                UpperAscii(fBuffer[i + 3]) == 'N' && IsDigit(fBuffer[i + 4])) {
                std::size_t end = 0;
                long long n = 0;
                ReadDecimal(fBuffer, i + 4, end, n);
                i = end + 1;  // one delimiter character
                // The length after \bin comes from the template and may exceed what is there, so
                // the jump is limited to the remaining bytes.
                const auto remaining = static_cast<long long>(size > i ? size - i : 0);
                i += static_cast<std::size_t>(n < remaining ? n : remaining);
                continue;
            }
            // An escaped brace is text and must not change the depth; an escaped backslash is
            // passed as a pair so that its second half is not taken for the start of a word.
            if (i + 1 < size && (fBuffer[i + 1] == '{' || fBuffer[i + 1] == '}' || fBuffer[i + 1] == '\\')) {
                i += 2;
                continue;
            }
            ++i;
            continue;
        }
        ++i;
        if (c == '{')
            ++depth;
        else if (c == '}' && --depth == 0)
            break;
    }
    // A \bin number that ends the template puts the index one past the size, since the delimiter
    // is assumed to follow. The position must not go further than just behind the last byte.
    if (i > size)
        i = size;
    ReadPos = static_cast<std::int32_t>(i + 1);
    ct.WriteCopyGroup(ReadPos);
}

void TRtfScanner::AppendChars(std::string& into, int n)
{
    for (int k = 0; k < n && !AtEnd(); ++k) {
        const char c = ReadChar();
        if (c == kEndChar && AtEnd())
            break;
        into.push_back(c);
    }
}

// A single space after a control word belongs to the word in RTF. It goes into the body with the
// quote word, so it does not become the first character of the quoted text.
void TRtfScanner::AppendSpaceAfterWord(std::string& into, int& count)
{
    if (!AtEnd() && fBuffer[static_cast<std::size_t>(ReadPos - 1)] == ' ') {
        into.push_back(ReadChar());
        ++count;
    }
}

namespace {

// Bytes from 0xC0 up are where Windows-1252 keeps its accented letters, so they count as letters
// next to an apostrophe.
bool IsWordLetter(unsigned char c) { return IsAsciiLetter(static_cast<char>(c)) || c >= 0xC0; }

// The quote kind a Windows-1252 character opens in the tag reader (0: none).
int QuoteKindOfByte(unsigned char b)
{
    // Left and right forms share a kind because either may open a quote; which one closes it is
    // decided in QuoteCloses. Kind 8, for the words \ldblquote and \rdblquote, has no byte and is
    // set in QuoteOpens.
    switch (b) {
    case 0x93: case 0x94: return 1;
    case 0x91: case 0x92: return 2;
    case 0xAB: case 0xBB: return 3;
    case '"': return 4;
    case '\'': return 5;
    case '`': return 6;
    case '~': return 7;
    default: return 0;
    }
}

} // namespace

bool TRtfScanner::LetterFollows(std::size_t at) const
{
    const std::string_view s(fBuffer);
    if (at >= s.size())
        return false;
    const auto c = static_cast<unsigned char>(s[at]);
    if (c != '\\')
        return IsWordLetter(c);
    // A first hex digit of C or more means a byte from 0xC0 up, so \'e0 is a letter and \'93 is
    // not.
    if (at + 3 < s.size() && s[at + 1] == '\'' && rtf_lex::IsHexDigit(s[at + 2]) && rtf_lex::IsHexDigit(s[at + 3]))
        return rtf_lex::HexDigitValue(s[at + 2]) >= 0xC;
    if (rtf_lex::IsUnicodeWord(s, at)) {
        const char32_t cp = rtf_lex::UnicodeCodePoint(rtf_lex::ReadControlWord(s, at).Parameter);
        // The multiplication and division signs lie among the accented letters and are left out.
        // The limit 0x2000 keeps out the general punctuation block, where the curly quotes are.
        return cp >= 0xC0 && cp != 0xD7 && cp != 0xF7 && cp < 0x2000;
    }
    return false;
}

bool TRtfScanner::ApostropheAt(const std::string& body, std::size_t after) const
{
    // A right single quote between two letters (dell'anno) is an apostrophe
    // inside a word: it neither closes a '...' text nor opens one.
    if (body.empty())
        return false;
    bool letterBefore = IsWordLetter(static_cast<unsigned char>(body.back()));
    // The letter before may have gone into the body as a code such as \'e8, whose last character
    // can be a digit. The last four characters are then looked at as one code.
    if (!letterBefore && body.size() >= 4 && body[body.size() - 4] == '\\' && body[body.size() - 3] == '\'' &&
        rtf_lex::IsHexDigit(body[body.size() - 2]))
        letterBefore = rtf_lex::HexDigitValue(body[body.size() - 2]) >= 0xC;
    return letterBefore && LetterFollows(after);
}

// Tells whether the character just read opens a quote. On true, kind is set and token holds the
// whole quote mark, with its further characters consumed. On false the position has not moved, so
// the caller can treat the character as something else.
bool TRtfScanner::QuoteOpens(char c, const std::string& body, int& kind, std::string& token)
{
    token.assign(1, c);
    const auto u = static_cast<unsigned char>(c);
    const auto here = static_cast<std::size_t>(ReadPos - 1);  // just after c
    if (u == 0x93 || u == 0x94) { kind = 1; return true; }
    if (u == 0x91 || (u == 0x92 && !ApostropheAt(body, here))) { kind = 2; return true; }
    if (u == 0xAB || u == 0xBB) { kind = 3; return true; }
    if (c == '\'') { kind = 5; return true; }
    if (c == '"') { kind = 4; return true; }
    if (c == '`') { kind = 6; return true; }
    if (c == '~') { kind = 7; return true; }
    if (c != '\\')
        return false;
    if (LookKeyword("'93", false) || LookKeyword("'94", false)) { kind = 1; AppendChars(token, 3); return true; }
    // The mark is a backslash and three more characters, so here + 3 is the index of what follows
    // it. The apostrophe test needs that place before anything is consumed.
    if (LookKeyword("'91", false) || (LookKeyword("'92", false) && !ApostropheAt(body, here + 3))) {
        kind = 2;
        AppendChars(token, 3);
        return true;
    }
    if (LookKeyword("'AB", false) || LookKeyword("'BB", false)) { kind = 3; AppendChars(token, 3); return true; }
    if (LookKeyword("LDBLQUOTE", false) || LookKeyword("RDBLQUOTE", false)) { kind = 8; AppendChars(token, 9); return true; }
    if (LookKeyword("LQUOTE")) { kind = 2; AppendChars(token, 6); return true; }
    if (LookKeyword("RQUOTE")) {
        // "rquote" has six letters, and one space after it only ends the word. Stepping over both
        // shows whether a letter really follows, as in "dell\rquote anno".
        std::size_t after = here + 6;
        if (after < fBuffer.size() && fBuffer[after] == ' ')
            ++after;
        if (ApostropheAt(body, after))
            return false;
        kind = 2;
        AppendChars(token, 6);
        return true;
    }
    return false;
}

// A quote is closed by the right-hand or straight form of its kind, in either spelling: one opened
// by a curly byte can end with \rdblquote. As in QuoteOpens, nothing is consumed when the answer
// is false.
bool TRtfScanner::QuoteCloses(char c, int kind, const std::string& body, std::string& token)
{
    token.assign(1, c);
    const auto u = static_cast<unsigned char>(c);
    const auto here = static_cast<std::size_t>(ReadPos - 1);  // just after c
    switch (kind) {
    case 1:
    case 8:
        if (u == 0x94)
            return true;
        if (c == '\\' && LookKeyword("'94", false)) { AppendChars(token, 3); return true; }
        if (c == '\\' && LookKeyword("RDBLQUOTE", false)) { AppendChars(token, 9); return true; }
        return false;
    // The straight and the curly single quote close each other, since a tag typed with one may be
    // finished with the other. An apostrophe between two letters does not close, so 'dell\'92anno'
    // stays one text.
    case 2:
    case 5:
        if (c == '\'')
            return true;
        if (u == 0x92)
            return !ApostropheAt(body, here);
        if (c == '\\' && LookKeyword("'92", false) && !ApostropheAt(body, here + 3)) {
            AppendChars(token, 3);
            return true;
        }
        if (c == '\\' && LookKeyword("RQUOTE")) {
            std::size_t after = here + 6;
            if (after < fBuffer.size() && fBuffer[after] == ' ')
                ++after;
            if (ApostropheAt(body, after))
                return false;
            AppendChars(token, 6);
            return true;
        }
        return false;
    case 3:
        if (u == 0xBB)
            return true;
        if (c == '\\' && LookKeyword("'BB", false)) { AppendChars(token, 3); return true; }
        return false;
    case 4: return c == '"';
    case 6: return c == '`';
    case 7: return c == '~';
    default: return false;
    }
}

int TRtfScanner::UnicodeSkipAt(std::int32_t position)
{
    // The \ucN in effect before the byte at the 1-based position, read from
    // where the last question left off (from the start when it lies behind).
    if (position < fUcPos) {
        fUcPos = 1;
        fUc = 1;
        fUcStack.clear();
    }
    const std::string_view s(fBuffer);
    std::size_t i = static_cast<std::size_t>(fUcPos - 1);
    const std::size_t end = std::min(static_cast<std::size_t>(position > 0 ? position - 1 : 0), s.size());
    while (i < end) {
        const char c = s[i];
        if (c == '{') {
            if (fUcStack.size() < 100000)
                fUcStack.push_back(fUc);
            ++i;
        } else if (c == '}') {
            if (!fUcStack.empty()) {
                fUc = fUcStack.back();
                fUcStack.pop_back();
            }
            ++i;
        } else if (c == '\\' && i + 1 < s.size() && rtf_lex::IsLetter(s[i + 1])) {
            const rtf_lex::TControlWord w = rtf_lex::ReadControlWord(s, i);
            i = w.End;
            if (w.HasParameter && w.Letters == "uc") {
                fUc = static_cast<int>(std::clamp<long>(w.Parameter, 0, 16));
            } else if (w.HasParameter && w.Letters == "bin" && w.Parameter > 0) {
                if (i < s.size() && s[i] == ' ')
                    ++i;
                // Binary data may contain any byte, so it is jumped over and its braces and
                // backslashes do not disturb the group stack.
                i += static_cast<std::size_t>(w.Parameter);
            }
        } else if (c == '\\') {
            i += 2;
        } else {
            ++i;
        }
    }
    // A control word or binary block can reach beyond the position asked for. The reader then
    // remembers the place where it really stopped, limited to the buffer, and does not resume in
    // the middle of a word.
    fUcPos = static_cast<std::int32_t>(std::min(std::max(i, end), s.size()) + 1);
    return fUc;
}

// Reads from behind an opening delimiter to the closing one. On true the body is complete and the
// position is behind the closing delimiter. On false the delimiter was no tag: it is written as
// text and reading resumes right after it, so a real tag further on is still found.
bool TRtfScanner::ReadTagBody(TCompiledTemplate& ct, int delimiterLength, std::string& body)
{
    for (int i = 1; i < delimiterLength; ++i)
        ReadChar();
    const std::int32_t start = ReadPos;
    body.clear();
    TagUnicodeSkip = 1;
    bool unicodeSkipKnown = false;
    // The \ucN reader's state at the body's start, put back when the
    // delimiter turns out to open no tag and the scan goes on from there.
    std::int32_t ucPosBefore = 1;
    int ucBefore = 1;
    std::vector<int> ucStackBefore;
    int count = 0;
    int quote = 0;
    bool closed = false;
    int closeLength = 2;
    std::string token;
    const std::string_view buffer(fBuffer);
    // Appends raw template bytes as the character reader would deliver them.
    auto appendRaw = [&](std::size_t from, std::size_t to) {
        for (std::size_t k = from; k < to; ++k) {
            const auto u = static_cast<unsigned char>(buffer[k]);
            if (u >= 0x20 || buffer[k] == '\n' || buffer[k] == '\t')
                body.push_back(buffer[k]);
        }
        // The count grows by the raw bytes, including dropped ones, so the length limit also
        // bounds how far the search goes.
        count += static_cast<int>(to - from);
        ReadPos = static_cast<std::int32_t>(to + 1);
    };
    while (count < kMaxTagLength && !AtEnd()) {
        const char c = ReadChar();
        if (c == kEndChar && AtEnd())
            break;
        const auto at = static_cast<std::size_t>(ReadPos - 2);  // index of c

        // \uN and its fallback: one character. A quote character opens or
        // closes a quote as its code-page byte does.
        if (c == '\\' && rtf_lex::IsUnicodeWord(buffer, at)) {
            if (!unicodeSkipKnown) {
                TagUnicodeSkip = UnicodeSkipAt(start);
                ucPosBefore = fUcPos;
                ucBefore = fUc;
                ucStackBefore = fUcStack;
                unicodeSkipKnown = true;
            }
            const int skip = UnicodeSkipAt(static_cast<std::int32_t>(at + 1));
            const rtf_lex::TControlWord w = rtf_lex::ReadControlWord(buffer, at);
            std::size_t j = w.End;
            if (j < buffer.size() && buffer[j] == ' ')
                ++j;
            const std::size_t after = rtf_lex::SkipUnicodeFallback(buffer, j, skip, nullptr);
            const std::optional<unsigned char> byte = text::UnicodeToCp1252(rtf_lex::UnicodeCodePoint(w.Parameter));
            // A right single quote between two letters gets kind 0 and so neither opens nor closes
            // anything. Characters without a Windows-1252 byte cannot be quotes either.
            const int kind = byte && !(*byte == 0x92 && ApostropheAt(body, after)) ? QuoteKindOfByte(*byte) : 0;
            if (kind != 0) {
                if (quote == 0) {
                    quote = kind;
                } else if ((quote == 1 || quote == 8) ? *byte == 0x94
                           : (quote == 2 || quote == 5) ? ((*byte == '\'' || *byte == 0x92) &&
                                                           !(*byte == 0x92 && ApostropheAt(body, after)))
                           : (quote == 3) ? *byte == 0xBB
                                          : QuoteKindOfByte(*byte) == quote) {
                    quote = 0;
                }
            }
            // The word and its fallback characters go in together. Read one by one, a fallback
            // such as \'93 would be taken for a second quote.
            appendRaw(at, after);
            continue;
        }

        // An ignorable destination goes whole into the body: its text is
        // never a quote, a delimiter or a paragraph mark of the tag.
        if (c == '{' && rtf_lex::IsIgnorableDestination(buffer, at)) {
            const std::size_t end = rtf_lex::GroupEnd(buffer, at);
            // The group is taken whole only if it closes and fits the length limit. One that holds
            // a field, picture, object or binary data goes on to the character-wise checks below,
            // where its inner group can end the tag.
            if (end != std::string_view::npos && count + static_cast<int>(end - at) <= kMaxTagLength) {
                std::string group(buffer.substr(at, end - at));
                for (char& g : group)
                    g = UpperAscii(g);
                if (group.find("{\\FIELD") == std::string::npos && group.find("{\\PICT") == std::string::npos &&
                    group.find("{\\OBJECT") == std::string::npos && group.find("{\\SHPRSLT") == std::string::npos &&
                    group.find("\\BIN") == std::string::npos) {
                    appendRaw(at, end);
                    continue;
                }
            }
        }

        if (quote == 0) {
            int kind = 0;
            if (QuoteOpens(c, body, kind, token)) {
                body += token;
                count += static_cast<int>(token.size());
                // A code such as \'93 has exactly four characters and no delimiter. Longer tokens
                // are the quote words, which may have a space behind them.
                if (token.size() > 4)  // \lquote \rquote \ldblquote \rdblquote
                    AppendSpaceAfterWord(body, count);
                quote = kind;
                continue;
            }
        } else if (QuoteCloses(c, quote, body, token)) {
            body += token;
            count += static_cast<int>(token.size());
            if (token.size() > 4)
                AppendSpaceAfterWord(body, count);
            quote = 0;
            continue;
        }
        int length = 0;
        if (c == '\\' && IsDelimiter(&length)) {
            // Inside a quote the delimiter is part of the text and goes into the body, so a quoted
            // string may contain a backslash pair without ending the tag.
            if (quote == 0) {
                closed = true;
                closeLength = length;
                break;
            }
            body.push_back(c);
            AppendChars(body, length - 1);
            count += length;
            continue;
        }
        // The code is taken as one unit. Otherwise the apostrophe in \'e9 would be read next as a
        // quote mark of kind 5.
        if (c == '\\' && LookKeyword("'", false)) {
            body.push_back(c);
            AppendChars(body, 3);
            count += 4;
            continue;
        }
        // For the same reason: the tilde of the non-breaking space \~ would open a quote of kind
        // 7.
        if (c == '\\' && LookKeyword("~", false)) {
            body.push_back(c);
            AppendChars(body, 1);
            count += 2;
            continue;
        }
        body.push_back(c);
        ++count;
        // Outside quotes a tag may not run over the end of its paragraph or into a verbatim group.
        // Stopping here keeps a stray delimiter from swallowing the text up to the next one.
        if (quote == 0 && ((c == '\\' && IsParagraphEnd()) || (c == '{' && IsVerbatimStart())))
            break;
    }
    if (closed) {
        for (int i = 1; i < closeLength; ++i)
            ReadChar();
        return true;
    }
    // Not a tag: the opening delimiter is output as text and the scan goes on
    // right after it.
    if (unicodeSkipKnown) {
        fUcPos = ucPosBefore;
        fUc = ucBefore;
        fUcStack = std::move(ucStackBefore);
    }
    ReadPos = start;
    ct.WriteCopy(start);
    body.clear();
    return false;
}

// Removes the paragraph mark of a statement that stands alone in its paragraph, so that it leaves
// no empty line. It then returns the formatting text between tag and mark, and the position is
// behind the mark. Otherwise it returns an empty string and the position is unchanged.
// hasExpression decides what counts as visible.
std::string TRtfScanner::StatementParagraphCheck(const std::function<bool(std::string_view)>& hasExpression)
{
    const std::int32_t saved = ReadPos;

    // The paragraph mark: a backslash whose look-ahead is PAR followed by a
    // blank or by a character that is neither a letter nor a digit. Whether a
    // position holds one depends only on the template from there, so a search
    // made from an earlier position answers for every position up to the mark
    // it found (or up to the end when it found none).
    std::int32_t markPos = 0;
    // If a search from 100 found the mark at 400, a question from 250 has the same answer, but one
    // from 401 needs a new search. With no mark found, stored as 0, each later start is answered
    // too.
    if (fMarkSearchFrom >= 0 && fMarkSearchFrom <= saved && (fMarkPos == 0 || saved <= fMarkPos)) {
        markPos = fMarkPos;
    } else {
        while (!AtEnd()) {
            const char c = ReadChar();
            if (c == kEndChar && AtEnd())
                break;
            if (c == '\\' && LookKeyword("PAR", false)) {
                // The character after "par" as RTF reads it: CR and LF end
                // the word.
                const std::size_t at = static_cast<std::size_t>(ReadPos - 1);
                const bool plainWord = at + 3 < fBuffer.size() && UpperAscii(fBuffer[at]) == 'P' &&
                                       UpperAscii(fBuffer[at + 1]) == 'A' && UpperAscii(fBuffer[at + 2]) == 'R';
                const char raw = plainWord ? fBuffer[at + 3] : ' ';
                // LookAhead passes over line breaks, so for "par", a line break and "d" it would
                // show the "d" and the word would look like "pard". The raw byte is therefore
                // tested first.
                const char after = (raw == '\r' || raw == '\n') ? '\n' : LookAhead(4)[3];
                if (after == ' ' || !IsLetterOrDigit(after)) {
                    // The position is that of the mark's backslash, which has just been read. The
                    // loop further down recognises the mark by it, and the next paragraph starts
                    // there.
                    markPos = ReadPos - 1;
                    break;
                }
            }
        }
        fMarkSearchFrom = saved;
        fMarkPos = markPos;
        ReadPos = saved;
    }
    if (markPos == 0)
        return std::string();

    // Visible text before the tag in its paragraph. A later statement of the
    // same paragraph has the earlier statement's tag before it, whose
    // delimiters alone make the text visible - unless a paragraph-numbering
    // group, which goes whole to the formatting text, could hold that tag.
    bool visibleBefore = false;
    if (ParagraphStart >= 0 && ParagraphStart < TagStart) {
        const std::string_view numbering = "{\\*\\";
        const std::string_view before(fBuffer.data() + ParagraphStart - 1,
                                      static_cast<std::size_t>(TagStart - ParagraphStart));
        bool earlierTag = false;
        if (ParagraphStart == fBeforeParagraph && fBeforeTag >= 0 && fBeforeTag < TagStart && fBeforePlain) {
            // Only the stretch added since the last check is searched.
            const auto from = static_cast<std::size_t>(std::max<std::int32_t>(
                0, fBeforeTag - ParagraphStart - static_cast<std::int32_t>(numbering.size())));
            fBeforePlain = before.find(numbering, from) == std::string_view::npos;
            earlierTag = fBeforePlain;
        } else {
            fBeforePlain = before.find(numbering) == std::string_view::npos;
        }
        // When an earlier tag is known to stand before this one, hasExpression is not called. That
        // spares reading a long paragraph again for each statement in it.
        visibleBefore = earlierTag || hasExpression(before);
        fBeforeParagraph = ParagraphStart;
        fBeforeTag = TagStart;
    }
    if (visibleBefore)
        return std::string();

    // The text between the tag and the mark (without the mark's backslash).
    std::string text;
    for (;;) {
        const char c = ReadChar();
        if (ReadPos - 1 == markPos)
            break;
        text.push_back(c);
    }
    if (!hasExpression(text)) {
        // The three letters of "par" and one space ending the word are consumed, which removes the
        // mark from the output. Further spaces are text and stay.
        for (int i = 0; i < 3; ++i)
            ReadChar();
        if (!AtEnd() && fBuffer[static_cast<std::size_t>(ReadPos - 1)] == ' ')
            ++ReadPos;
        ParagraphStart = markPos;
        return text;
    }
    // Visible text stands between the tag and the mark, so the paragraph must keep its mark and
    // the text is read again as normal content.
    ReadPos = saved;
    return std::string();
}

// Returns the index of a colour entry and adds it if its text is not yet there. In an empty list
// the automatic colour ";" is put first, so the first real colour gets index 1 and index 0 keeps
// its RTF meaning.
int TRtfScanner::AddColor(const std::string& entry)
{
    for (std::size_t i = 0; i < Colors.size(); ++i)
        if (Colors[i] == entry)
            return static_cast<int>(i);
    if (Colors.empty())
        Colors.emplace_back(";");
    Colors.push_back(entry);
    return static_cast<int>(Colors.size() - 1);
}

// A segment begins where the previous one ended and closes at the given output position. Calls
// must therefore come in output order; the kind names the table that follows the segment.
void TRtfScanner::RecordSegment(int kind, std::int64_t outputPosition)
{
    TOutTab seg;
    seg.Start = fSegments.empty() ? 0 : fSegments.back().End;
    seg.End = outputPosition;
    seg.Kind = kind;
    fSegments.push_back(seg);
}

void TRtfScanner::WriteColorTable(std::string& out) const
{
    out += "{\\colortbl";
    for (const std::string& c : Colors)
        out += c;
    out += "}";
}

// Copies the temporary output segment by segment and writes the matching table after each. Only
// recorded segments are copied, so output behind the last recorded end does not reach the result.
void TRtfScanner::Assemble(const std::string& temporary, std::string& out) const
{
    out.reserve(out.size() + temporary.size() + 1024);
    const auto size = static_cast<std::int64_t>(temporary.size());
    for (const TOutTab& seg : fSegments) {
        // Both ends are limited to the temporary output and the end is not allowed before the
        // start, so the length passed to append cannot become negative.
        const std::int64_t start = seg.Start < 0 ? 0 : (seg.Start > size ? size : seg.Start);
        const std::int64_t end = seg.End < start ? start : (seg.End > size ? size : seg.End);
        out.append(temporary, static_cast<std::size_t>(start), static_cast<std::size_t>(end - start));
        switch (seg.Kind) {
        case skFontTable:
            out += "{\\fonttbl";
            for (const std::string& f : Fonts)
                out += f;
            out += "}";
            // A template without a colour table has no marker for one, yet AddColor may have added
            // colours during the run. They are written right after the font table in that case.
            if (!ColorTableLifted && !Colors.empty())
                WriteColorTable(out);
            break;
        case skColorTable:
            WriteColorTable(out);
            break;
        case skStyleSheet:
            out += "{\\stylesheet";
            for (const std::string& s : Styles)
                out += s;
            out += "}";
            break;
        default:
            break;
        }
    }
}

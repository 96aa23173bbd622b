/*
 * Inserts an RTF text into a document being written and renumbers its fonts, colours and styles to
 * fit the document's own tables. The order is fixed: the document's lists are loaded, the
 * fragment's table groups are found and mapped into them, new styles are rewritten, the content is
 * copied into a group of its own, and the lists are rebuilt. The number maps sit in one writer
 * object shared by style texts and content, so they must be filled before text passes through it.
 * Input that does not begin as RTF goes out as escaped plain text instead.
 */
#include "engine/rtf_fragment.h"

#include <algorithm>
#include <map>
#include <set>
#include <tuple>
#include <unordered_map>

#include "engine/errors.h"

#include "engine/expressions/value_output.h"

namespace {

// Plain ASCII ranges: the C locale has no say, and bytes above 0x7F never count as letters.
bool IsLetter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// A control word read at a backslash: name, optional number, and the
// delimiting blank (part of the word) when there is one.
struct TControlWord {
    std::string Name;
    bool HasParam = false;
    long Param = 0;
    // The digits as spelled, sign and leading zeros included, so that a number that does not
    // change is written back exactly as it came.
    std::string ParamText;
    bool Blank = false;
    std::size_t End = 0;  // position after the word (and its blank)
};

// s[at] is a backslash followed by a letter.
TControlWord ReadControlWord(std::string_view s, std::size_t at)
{
    // For "\li-360 x" the result is Name "li", ParamText "-360", Param -360, Blank true, and End
    // at the "x".
    TControlWord w;
    std::size_t i = at + 1;
    // A name stops after 32 letters; what follows is left for the caller to read as text.
    while (i < s.size() && IsLetter(s[i]) && w.Name.size() < 32)
        w.Name += s[i++];
    const std::size_t paramStart = i;
    // A minus sign belongs to the word when a digit follows it; otherwise it stays in the text
    // after the word.
    if (i < s.size() && s[i] == '-' && i + 1 < s.size() && IsDigit(s[i + 1]))
        ++i;
    // The limit of ten characters counts the sign too and bounds what strtol is given; further
    // digits are left as text.
    while (i < s.size() && IsDigit(s[i]) && i - paramStart < 10)
        ++i;
    if (i > paramStart) {
        w.HasParam = true;
        w.ParamText = std::string(s.substr(paramStart, i - paramStart));
        w.Param = std::strtol(w.ParamText.c_str(), nullptr, 10);
    }
    if (i < s.size() && s[i] == ' ') {
        w.Blank = true;
        ++i;
    }
    w.End = i;
    return w;
}

// Position after the group that opens at s[open] (or s.size() when it does
// not close). Escaped braces and \bin data do not count.
std::size_t GroupEnd(std::string_view s, std::size_t open)
{
    // Since s[open] is a brace, depth becomes 1 on the first step, and the brace that brings it
    // back to 0 is the partner of that one.
    int depth = 0;
    std::size_t i = open;
    while (i < s.size()) {
        const char c = s[i];
        if (c == '\\') {
            if (i + 1 < s.size() && IsLetter(s[i + 1])) {
                const TControlWord w = ReadControlWord(s, i);
                i = w.End;
                // The bytes after \bin are raw and may contain braces or backslashes, so they are
                // jumped over by count. A count larger than the remaining text ends the scan at
                // s.size().
                if (w.Name == "bin" && w.HasParam && w.Param > 0)
                    i = std::min(s.size(), i + static_cast<std::size_t>(w.Param));
                continue;
            }
            // Steps over the backslash and the character after it, so "\{" and "\}" leave the
            // depth alone.
            i += 2;
            continue;
        }
        if (c == '{') {
            ++depth;
        } else if (c == '}') {
            if (--depth == 0)
                return i + 1;
        }
        ++i;
    }
    return s.size();
}

// The destination a group begins with: "fonttbl" for "{\fonttbl", "*generator"
// for "{\*\generator"; empty when it begins with something else.
std::string Destination(std::string_view s, std::size_t open)
{
    std::size_t i = open + 1;
    while (i < s.size() && (s[i] == '\r' || s[i] == '\n'))
        ++i;
    std::string prefix;
    if (s.substr(i, 3) == "\\*\\") {
        prefix = "*";
        // Moves to the second backslash of "\*\", where the control word itself begins.
        i += 2;
    }
    if (i + 1 < s.size() && s[i] == '\\' && IsLetter(s[i + 1]))
        return prefix + ReadControlWord(s, i).Name;
    return std::string();
}

bool IsHeaderDestination(const std::string& d)
{
    // The names have the form Destination returns, with "*" in front for ignorable groups. A few
    // stand here both with and without it because they are recognised in either form.
    static const std::set<std::string> kHeader = {
        "fonttbl", "colortbl", "stylesheet", "info", "listtable", "listoverridetable", "revtbl", "filetbl",
        "rsidtbl", "*generator", "*listtable", "*listoverridetable", "*rsidtbl", "*latentstyles", "*xmlnstbl",
        "*themedata", "*colorschememapping", "*datastore", "*defchp", "*defpap", "*pgdsctbl", "*revtbl",
        "*mmathPr", "*userprops", "*wgrffmtfilter", "*filetbl", "*pnseclvl", "*fchars", "*lchars",
        "*template", "*docvar", "*password", "*protusertbl"};
    return kHeader.count(d) != 0;
}

// Settings of the fragment's own document that must not reach the document
// it is inserted into.
bool IsDocumentWord(const std::string& name)
{
    // Names are compared with their letter case. Write leaves out a matching word at any group
    // depth, together with its number and its delimiting blank.
    static const std::set<std::string> kDocument = {
        "rtf", "ansi", "mac", "pc", "pca", "ansicpg", "deff", "adeff", "deflang", "deflangfe", "adeflang",
        "stshfdbch", "stshfloch", "stshfhich", "stshfbi", "paperw", "paperh", "psz", "margl", "margr", "margt",
        "margb", "gutter", "landscape", "facingp", "margmirror", "gutterprl", "viewkind", "viewscale", "viewzk",
        "deftab", "widowctrl", "ftnbj", "aenddoc", "fet", "formshade", "horzdoc", "jexpand", "noxlattoyen",
        "dntblnsbdb", "expshrtn", "noultrlspc", "nospaceforul", "dgmargin", "dghspace", "dgvspace", "dghorigin",
        "dgvorigin", "dghshow", "dgvshow", "viewbksp", "splytwnine", "ftnlytwnine", "htmautsp", "nolnhtadjtbl",
        "useltbaln", "alntblind", "lytcalctblwd", "lyttblrtgr", "lnbrkrule", "nobrkwrptbl", "snaptogridincell",
        "allowfieldendsel", "wrppunct", "asianbrkrule", "rsidroot", "newtblstyruls", "nogrowautofit",
        "hyphhotz", "hyphauto", "hyphcaps", "hyphconsec", "nocompatoptions", "sectdefaultcl", "rtlgutter",
        "themelang", "themelangfe", "themelangcs", "utinl", "hwelev", "spltpgpar", "notcvasp", "notbrkcnstfrctbl",
        "notvatxbx", "krnprsnet", "cachedcolbal", "nouicompat", "ApplyBrkRules", "donotembedsysfont",
        "donotembedlingdata", "grfdocevents", "validatexml", "showplaceholdtext", "ignoremixedcontent",
        "saveinvalidxml", "showxmlerrors", "noxlattoyen", "horzdoc", "ilfomacatclnup", "nofeaturethrottle"};
    return kDocument.count(name) != 0;
}

bool IsFontWord(const std::string& n) { return n == "f" || n == "af"; }

// Words whose number is a position in the colour table; Write sends that number through the Colors
// map.
bool IsColorWord(const std::string& n)
{
    static const std::set<std::string> kColor = {
        "cf", "cb", "highlight", "chcbpat", "chcfpat", "cbpat", "cfpat", "brdrcf", "clcbpat", "clcfpat",
        "clcbpatraw", "clcfpatraw", "trcbpat", "trcfpat", "ulc", "chbrdr"};
    return n != "chbrdr" && kColor.count(n) != 0;
}

// Words that show something: after the last paragraph mark they make it no
// longer the last thing of the fragment.
bool IsVisibleWord(const std::string& n)
{
    // "par" is not in the list because Write handles it before asking, and neither is "pard": in
    // "\par\pard}" the mark is still the last thing of the fragment.
    static const std::set<std::string> kVisible = {
        "tab", "line", "cell", "row", "sect", "page", "bullet", "emdash", "endash", "lquote", "rquote",
        "ldblquote", "rdblquote", "emspace", "enspace", "qmspace", "u", "chpgn", "chdate", "chtime", "pict",
        "object", "field", "shp", "column", "softline", "zwj", "zwnj"};
    return kVisible.count(n) != 0;
}

// Gives equal colours equal text, so that TColorStrings::Map can find them by plain comparison. A
// component that is not given counts as 0: "\red10;" becomes "\red10\green0\blue0;".
std::string Canonical(std::string_view entry)
{
    // A colour entry "\redR\greenG\blueB;" (tint and shade words ignored);
    // ";" alone for the automatic colour.
    int red = -1, green = -1, blue = -1;
    for (std::size_t i = 0; i < entry.size(); ++i) {
        if (entry[i] == '\\' && i + 1 < entry.size() && IsLetter(entry[i + 1])) {
            const TControlWord w = ReadControlWord(entry, i);
            if (w.HasParam) {
                if (w.Name == "red") red = static_cast<int>(w.Param);
                if (w.Name == "green") green = static_cast<int>(w.Param);
                if (w.Name == "blue") blue = static_cast<int>(w.Param);
            }
            // One less than the word's end, because the loop's own ++i adds it again.
            i = w.End - 1;
        }
    }
    if (red < 0 && green < 0 && blue < 0)
        return ";";
    return "\\red" + std::to_string(std::max(red, 0)) + "\\green" + std::to_string(std::max(green, 0)) + "\\blue" +
           std::to_string(std::max(blue, 0)) + ";";
}

// Line breaks inside a style entry would keep ParseStyle from matching its fixed beginnings such
// as "{\s".
std::string RemoveControlCharacters(std::string_view s)
{
    std::string r;
    r.reserve(s.size());
    // Without the cast, bytes from 0x80 up would be negative where char is signed, and accented
    // letters would be dropped along with the control characters.
    for (const char c : s)
        if (static_cast<unsigned char>(c) >= 0x20)
            r += c;
    return r;
}

bool StartsWith(std::string_view s, std::string_view p) { return s.size() >= p.size() && s.substr(0, p.size()) == p; }

// Reads "<prefix><digits>" at the start of s: the number, and the rest after the digits.
bool NumberAfter(std::string_view s, std::string_view prefix, int& number, std::string& rest)
{
    // A digit has to follow the prefix directly, so "{\s" matches "{\s15" but not "{\sbasedon15".
    // On a false result number and rest are left as they were.
    if (!StartsWith(s, prefix))
        return false;
    std::size_t i = prefix.size();
    const std::size_t start = i;
    // Six digits are enough to see that a number is above 65535, and the bound keeps strtol far
    // from overflow.
    while (i < s.size() && IsDigit(s[i]) && i - start < 6)
        ++i;
    if (i == start)
        return false;
    const long n = std::strtol(std::string(s.substr(start, i - start)).c_str(), nullptr, 10);
    if (n > 65535)
        return false;
    number = static_cast<int>(n);
    rest = std::string(s.substr(i));
    return true;
}

// Classifies one style-list entry (control characters already removed).
bool ParseStyle(const std::string& s, TStyleEntry& e)
{
    // An entry has to be a whole group that ends in ";}". The text kept from it below includes
    // that closing brace, which is why Rebuild adds only the beginning.
    if (s.size() <= 5 || s.front() != '{' || !(s.size() >= 2 && s.compare(s.size() - 2, 2, ";}") == 0))
        return false;
    e = TStyleEntry();
    std::string rest;
    int n = 0;
    // For "{\s15\b Title;}" this gives Number 15 and Text "\b Title;}".
    if (NumberAfter(s, "{\\s", n, rest)) {
        e.Kind = TStyleKind::Paragraph;
    } else if (NumberAfter(s, "{\\*\\cs", n, rest) || NumberAfter(s, "{\\cs", n, rest)) {
        e.Kind = TStyleKind::Character;
    } else if (NumberAfter(s, "{\\*\\ds", n, rest) || NumberAfter(s, "{\\ds", n, rest)) {
        e.Kind = TStyleKind::Section;
    } else if (StartsWith(s, "{\\*")) {
        // Table styles and other ignorable entries keep their text: written
        // behind "{\s0" they would no longer be ignorable.
        e.Kind = TStyleKind::Verbatim;
        e.Text = s;
        return true;
    } else {
        // An entry without a number is paragraph style 0: "{Normal;}" is kept as "Normal;}" and
        // Rebuild writes it as "{\s0Normal;}".
        e.Kind = TStyleKind::Paragraph;
        e.Number = 0;
        e.Text = s.substr(1);
        return true;
    }
    e.Number = n;
    e.Text = rest;
    return true;
}

// The mapping of one insertion and the writer of mapped RTF.
class TFragmentWriter {
public:
    // Keys are the numbers the fragment uses, values those of the document's tables. A number
    // without an entry is written unchanged.
    std::map<int, int> Fonts, Colors;
    std::map<int, int> Styles[3];  // paragraph, character, section
    int StyleContext = -1;         // while mapping a style's text: its kind

    // Writes s[from, to) mapped; the fragment's content (topLevel) as
    // balanced RTF: a closing brace with no group open is left out, and the
    // groups left open are closed at the end. Tracks the last paragraph mark
    // when track is set.
    void Write(std::string_view s, std::size_t from, std::size_t to, std::string& out, bool track, bool topLevel)
    {
        std::size_t i = from;
        int depth = 0;
        while (i < to) {
            const char c = s[i];
            if (c == '{') {
                // The tables were read before the content is written, so their groups are skipped
                // whole. The test is made directly under the fragment's own group and not at
                // deeper levels.
                if (topLevel && depth == 0 && IsHeaderDestination(Destination(s, i))) {
                    i = std::min(to, GroupEnd(s, i));
                    continue;
                }
                if (++depth > kMaxFragmentDepth)
                    throw EBadRtfFormat("RTF fragment has groups nested more than " +
                                        std::to_string(kMaxFragmentDepth) + " deep");
                out += c;
                ++i;
                continue;
            }
            if (c == '}') {
                // (A style's text closes the entry its number opened.)
                if (depth > 0 || !topLevel) {
                    // For a style's text depth goes down to -1 at the brace that closes the entry;
                    // the final closing of open groups is limited to topLevel and does not see it.
                    --depth;
                    out += c;
                }
                ++i;
                continue;
            }
            if (c == '\\' && i + 1 < to && IsLetter(s[i + 1])) {
                // The view is cut at to, so that a word cannot take its number or blank from
                // beyond the range; it still starts at 0, so positions stay valid for s.
                const TControlWord w = ReadControlWord(s.substr(0, to), i);
                i = w.End;
                if (w.Name == "bin" && w.HasParam) {
                    // The count written is that of the bytes there are: a
                    // larger one would make a reader take the document's
                    // text after the fragment as binary data.
                    const std::size_t n = w.Param > 0 ? static_cast<std::size_t>(w.Param) : 0;
                    // The count is limited before it is added, so a huge number cannot overflow
                    // the position. With "\bin10 " and 4 bytes left, "\bin4 " and those 4 bytes
                    // are written.
                    const std::size_t end = std::min(to, i + std::min(n, to - i));
                    const std::size_t count = end - i;
                    out += "\\bin" + (count == n ? w.ParamText : std::to_string(count)) + (w.Blank ? " " : "");
                    // Without its blank the new count would run into the
                    // data's first byte when that is a digit.
                    if (count > 0 && !w.Blank && count != n)
                        out += ' ';
                    // Copied without looking at the bytes: braces and backslashes in binary data
                    // are not structure.
                    out.append(s.substr(i, count));
                    i = end;
                    Visible(track);
                    continue;
                }
                // \ls and \ilvl depend on the list tables, which are left out as header
                // destinations; kept, their numbers would pick lists of the receiving document.
                if (IsDocumentWord(w.Name) || w.Name == "ls" || w.Name == "ilvl")
                    continue;
                if (track && w.Name == "par" && !w.HasParam) {
                    // The offset counts from the start of out, so it includes what the document
                    // held before the insertion. It is taken before the word is appended and so
                    // points at its backslash; a later \par replaces it.
                    fParPosition = static_cast<long>(out.size());
                    fParFollowing = w.Blank ? 1 : 0;
                    out += w.Blank ? "\\par " : "\\par";
                    continue;
                }
                if (IsVisibleWord(w.Name))
                    Visible(track);
                long param = w.Param;
                if (w.HasParam) {
                    if (IsFontWord(w.Name))
                        param = Lookup(Fonts, param);
                    else if (IsColorWord(w.Name))
                        param = Lookup(Colors, param);
                    else if (w.Name == "s")
                        param = Lookup(Styles[0], param);
                    else if (w.Name == "cs")
                        param = Lookup(Styles[1], param);
                    else if (w.Name == "ds")
                        param = Lookup(Styles[2], param);
                    else if (StyleContext >= 0 && (w.Name == "sbasedon" || w.Name == "snext" || w.Name == "slink"))
                        param = Lookup(Styles[StyleContext], param);
                }
                out += '\\';
                out += w.Name;
                if (w.HasParam)
                    out += param == w.Param ? w.ParamText : std::to_string(param);
                if (w.Blank)
                    out += ' ';
                continue;
            }
            if (c == '\\') {
                // A \'hh character takes four positions, other escapes two. The end is held at to,
                // so an escape cut off by the range is copied as far as it goes.
                const std::size_t n = (i + 1 < to && s[i + 1] == '\'') ? 4 : 2;
                const std::size_t end = std::min(to, i + n);
                if (end > i + 1 && s[i + 1] != '*' && s[i + 1] != '\r' && s[i + 1] != '\n')
                    Visible(track);
                out.append(s.substr(i, end - i));
                i = end;
                continue;
            }
            // Line ends in RTF source are not text and leave the recorded mark alone. A literal
            // blank is text and cancels it.
            if (c != '\r' && c != '\n')
                Visible(track);
            out += c;
            ++i;
        }
        // An unclosed group in the fragment would otherwise swallow the document's text after it.
        if (topLevel && depth > 0)
            out.append(static_cast<std::size_t>(depth), '}');
    }

    long ParPosition() const { return fParPosition; }
    int ParFollowing() const { return fParFollowing; }

private:
    static long Lookup(const std::map<int, int>& m, long key)
    {
        const auto it = m.find(static_cast<int>(key));
        return it == m.end() ? key : it->second;
    }
    void Visible(bool track)
    {
        if (track)
            fParPosition = -1;
    }

    // Offset in the output of the last \par, or -1 when there was none or something visible came
    // after it.
    long fParPosition = -1;
    // 1 when the \par was written with its delimiting blank, which then has to be blanked out with
    // it.
    int fParFollowing = 0;
};

// The sub-groups of a table group (s[open] is its brace), as raw texts.
std::vector<std::string> SubGroups(std::string_view s, std::size_t open, std::size_t end)
{
    std::vector<std::string> groups;
    std::size_t i = open + 1;
    while (i < end) {
        if (s[i] == '\\' && i + 1 < end && IsLetter(s[i + 1])) {
            i = ReadControlWord(s, i).End;
            continue;
        }
        if (s[i] == '\\') {
            i += 2;
            continue;
        }
        if (s[i] == '{') {
            // GroupEnd jumps over the whole sub-group, so groups nested in an entry stay part of
            // that entry's text.
            const std::size_t g = std::min(end, GroupEnd(s, i));
            groups.emplace_back(s.substr(i, g - i));
            i = g;
            continue;
        }
        ++i;
    }
    return groups;
}

} // namespace

// ------------------------------------------------------------ tables

void TFontStrings::Load(const std::vector<std::string>& fonts)
{
    Entries.clear();
    fIndex.clear();
    fIndexed = 0;
    // Starts at -1 so that the first font mapped into an empty table gets number 0.
    Highest = -1;
    for (const std::string& f : fonts) {
        TFontEntry e;
        // An entry that does not read as "{\f" with a number and a closing brace is not loaded,
        // and so does not come back from Rebuild.
        if (f.size() <= 5 || f.back() != '}' || !NumberAfter(f, "{\\f", e.Number, e.Text))
            continue;
        Highest = std::max(Highest, e.Number);
        Entries.push_back(std::move(e));
    }
}

std::vector<std::string> TFontStrings::Rebuild() const
{
    std::vector<std::string> r;
    for (const TFontEntry& e : Entries)
        r.push_back("{\\f" + std::to_string(e.Number) + e.Text);
    return r;
}

// The key is the entry's text after the number, properties as well as name, so the same name with
// another character set is a font of its own. With Highest at 3, an unknown text becomes font 4.
int TFontStrings::Map(const std::string& text)
{
    // The index follows the entries (also those added to Entries directly);
    // the first entry of a text is the one found.
    if (fIndexed > Entries.size()) {
        fIndex.clear();
        fIndexed = 0;
    }
    for (; fIndexed < Entries.size(); ++fIndexed)
        fIndex.emplace(Entries[fIndexed].Text, Entries[fIndexed].Number);
    if (const auto it = fIndex.find(text); it != fIndex.end())
        return it->second;
    TFontEntry e;
    e.Number = ++Highest;
    e.Text = text;
    Entries.push_back(std::move(e));
    return Highest;
}

void TColorStrings::Load(const std::vector<std::string>& colors)
{
    Entries.clear();
    fIndex.clear();
    fIndexed = 0;
    // Colours carry no number: an entry's position in the list is the number that \cf and the like
    // refer to, so entries must keep their order.
    for (const std::string& c : colors)
        if (!c.empty() && c.back() == ';')
            Entries.push_back(c);
}

int TColorStrings::Map(const std::string& entry)
{
    if (fIndexed > Entries.size()) {
        fIndex.clear();
        fIndexed = 0;
    }
    // emplace leaves an existing key alone, so a colour listed twice is found at its lower
    // position.
    for (; fIndexed < Entries.size(); ++fIndexed)
        fIndex.emplace(Entries[fIndexed], static_cast<int>(fIndexed));
    if (const auto it = fIndex.find(entry); it != fIndex.end())
        return it->second;
    // Position 0 is kept for the automatic colour. In an empty table the first real colour is
    // therefore added behind ";" and gets number 1.
    if (Entries.empty()) {
        Entries.push_back(";");
        if (entry == ";")
            return 0;
    }
    Entries.push_back(entry);
    return static_cast<int>(Entries.size() - 1);
}

void TStyleStrings::Load(const std::vector<std::string>& styles)
{
    Entries.clear();
    Highest = -1;
    for (const std::string& raw : styles) {
        TStyleEntry e;
        if (!ParseStyle(RemoveControlCharacters(raw), e))
            continue;
        if (e.Kind == TStyleKind::Verbatim) {
            // "{\*\ts14..." and the like: their numbers are in use too.
            std::size_t i = 4;
            while (i < e.Text.size() && IsLetter(e.Text[i]))
                ++i;
            int n = 0;
            std::string rest;
            if (NumberAfter(e.Text, e.Text.substr(0, i), n, rest))
                Highest = std::max(Highest, n);
        } else {
            Highest = std::max(Highest, e.Number);
        }
        // All kinds share one Highest, so a number given to a new style is free among paragraph,
        // character, section and table styles alike.
        Entries.push_back(std::move(e));
    }
}

std::vector<std::string> TStyleStrings::Rebuild() const
{
    std::vector<std::string> r;
    for (const TStyleEntry& e : Entries) {
        switch (e.Kind) {
        case TStyleKind::Paragraph: r.push_back("{\\s" + std::to_string(e.Number) + e.Text); break;
        // Character styles are written in the ignorable form even when they were read as "{\cs".
        case TStyleKind::Character: r.push_back("{\\*\\cs" + std::to_string(e.Number) + e.Text); break;
        case TStyleKind::Section: r.push_back("{\\ds" + std::to_string(e.Number) + e.Text); break;
        case TStyleKind::Verbatim: r.push_back(e.Text); break;
        }
    }
    return r;
}

// Collects the plain text at the entry's own level: "\b\fs28 heading 1;}" gives "heading 1".
// Control words and nested groups are passed over, and the closing brace takes depth to -1, which
// ends the collecting.
std::string StyleName(std::string_view text)
{
    std::string name;
    int depth = 0;
    for (std::size_t i = 0; i < text.size();) {
        const char c = text[i];
        if (c == '\\' && i + 1 < text.size() && IsLetter(text[i + 1])) {
            i = ReadControlWord(text, i).End;
            continue;
        }
        if (c == '\\') {
            // Escapes are kept as spelled, so names with accented letters compare equal when both
            // sides write them the same way.
            if (depth == 0 && i + 1 < text.size())
                name.append(text.substr(i, std::min<std::size_t>(text[i + 1] == '\'' ? 4 : 2, text.size() - i)));
            i += text[i + 1] == '\'' ? 4 : 2;
            continue;
        }
        if (c == '{')
            ++depth;
        else if (c == '}')
            --depth;
        else if (depth == 0)
            name += c;
        ++i;
    }
    // The last semicolon ends the name, so one inside the name stays part of it.
    const std::size_t semi = name.rfind(';');
    if (semi != std::string::npos)
        name.resize(semi);
    const std::size_t b = name.find_first_not_of(' ');
    const std::size_t e = name.find_last_not_of(' ');
    return b == std::string::npos ? std::string() : name.substr(b, e - b + 1);
}

// ------------------------------------------------------------ insertion

TFragmentResult InsertRtfFragment(std::string& out, std::string_view fragment, std::vector<std::string>& fonts,
                                  std::vector<std::string>& colors, std::vector<std::string>& styles,
                                  bool keepLastPar)
{
    TFragmentResult result;
    std::size_t start = 0;
    while (start < fragment.size() && static_cast<unsigned char>(fragment[start]) <= 0x20)
        ++start;
    // Anything else is plain text. The whole fragment is written, its leading blanks included, and
    // the document's lists are not touched.
    if (fragment.substr(start, 5) != "{\\rtf") {
        AppendEscapedRtf(out, fragment);
        return result;
    }
    result.Inserted = true;
    const std::string_view s = fragment;
    const std::size_t end = GroupEnd(s, start);
    // The content ends before the closing brace. If the outer group is not closed, as in
    // "{\rtf1{\b x}", the brace removed here belongs to an inner group, and Write closes that
    // group again.
    const std::size_t inner = end > start && s[end - 1] == '}' ? end - 1 : end;

    // 1. The document's tables.
    TFontStrings fontTable;
    TColorStrings colorTable;
    TStyleStrings styleTable;
    fontTable.Load(fonts);
    colorTable.Load(colors);
    styleTable.Load(styles);

    // 2. The fragment's tables, mapped into them.
    TFragmentWriter writer;
    std::vector<std::pair<std::size_t, std::size_t>> fontGroups, colorGroups, styleGroups;
    // Looks at the groups directly inside the fragment, jumping over each one whole, so a table
    // name deeper down is not taken for a table. Of each kind the first group found is used.
    for (std::size_t i = start + 1; i < inner;) {
        if (s[i] == '{') {
            const std::size_t g = std::min(inner, GroupEnd(s, i));
            const std::string d = Destination(s, i);
            if (d == "fonttbl")
                fontGroups.emplace_back(i, g);
            else if (d == "colortbl")
                colorGroups.emplace_back(i, g);
            else if (d == "stylesheet")
                styleGroups.emplace_back(i, g);
            i = g;
            continue;
        }
        if (s[i] == '\\' && i + 1 < inner && IsLetter(s[i + 1])) {
            const TControlWord w = ReadControlWord(s, i);
            i = w.End;
            if (w.Name == "bin" && w.HasParam && w.Param > 0)
                i += static_cast<std::size_t>(w.Param);
            continue;
        }
        i += s[i] == '\\' ? 2 : 1;
    }
    // Colours and fonts come before the styles, because the texts of new styles are written
    // through these maps.
    if (!colorGroups.empty()) {
        const auto [open, close] = colorGroups.front();
        std::size_t i = open + 1 + std::string_view("\\colortbl").size();
        int index = 0;
        std::size_t entryStart = i;
        for (; i < close; ++i) {
            // Each semicolon ends an entry, an empty one too: in
            // "{\colortbl;\red255\green0\blue0;}" entry 0 is the automatic colour and entry 1 is
            // red.
            if (s[i] == ';') {
                writer.Colors[index++] = colorTable.Map(Canonical(s.substr(entryStart, i + 1 - entryStart)));
                entryStart = i + 1;
            }
        }
    }
    if (!fontGroups.empty()) {
        const auto [open, close] = fontGroups.front();
        std::vector<std::string> groups = SubGroups(s, open, close);
        if (groups.empty()) {
            // The one-font form: {\fonttbl\f0\fnil Arial;}
            std::string_view body = s.substr(open + 1, close - open - 1);
            body.remove_prefix(std::min(body.size(), std::string_view("\\fonttbl").size()));
            if (!body.empty() && body.back() == '}')
                body.remove_suffix(1);
            // Wrapped as a group again, "{\f0\fnil Arial;}", so that the loop below reads it like
            // any other entry.
            groups.push_back("{" + std::string(body) + "}");
        }
        for (const std::string& g : groups) {
            int number = 0;
            std::string text;
            if (!NumberAfter(g, "{\\f", number, text))
                continue;
            // The font's own text is mapped too (colour references are rare, fonts never).
            writer.Fonts[number] = fontTable.Map(text);
        }
    }
    if (!styleGroups.empty()) {
        const auto [open, close] = styleGroups.front();
        struct TNewStyle {
            TStyleEntry Entry;
            int Kind;
        };
        // New styles are written in a second pass, once every number is mapped: a style may be
        // based on one that comes later in the list.
        std::vector<TNewStyle> added;
        // The document's styles by kind and name (the first of each), made
        // once: one look-up a fragment style.
        std::unordered_map<std::string, int> documentStyles;
        // The kind is part of the key because a paragraph style and a character style may have the
        // same name.
        for (const TStyleEntry& d : styleTable.Entries)
            if (d.Kind != TStyleKind::Verbatim)
                documentStyles.emplace(std::to_string(static_cast<int>(d.Kind)) + ":" + StyleName(d.Text), d.Number);
        for (const std::string& raw : SubGroups(s, open, close)) {
            TStyleEntry e;
            if (!ParseStyle(RemoveControlCharacters(raw), e) || e.Kind == TStyleKind::Verbatim)
                continue;
            // Verbatim entries were turned away just above, so kind is a valid index into the
            // writer's three maps.
            const int kind = static_cast<int>(e.Kind);
            const std::string name = StyleName(e.Text);
            int mapped = -1;
            if (const auto it = documentStyles.find(std::to_string(kind) + ":" + name); it != documentStyles.end())
                mapped = it->second;
            // A style the document already has by kind and name keeps the document's definition.
            // If the document's "heading 1" is 1 and Highest is 20, the fragment's "{\s3 heading
            // 1;}" maps to 1 and its "{\s4 Quote;}" becomes 21.
            if (mapped < 0) {
                mapped = ++styleTable.Highest;
                added.push_back({e, kind});
            }
            writer.Styles[kind][e.Number] = mapped;
        }
        for (TNewStyle& n : added) {
            std::string text;
            writer.StyleContext = n.Kind;
            // Not topLevel, so the brace that closes the entry is kept; not tracked, so a style
            // cannot set the position of the last paragraph mark.
            writer.Write(n.Entry.Text, 0, n.Entry.Text.size(), text, false, false);
            // Back to -1 so that the content written later does not have such words mapped as if
            // it were a style's text.
            writer.StyleContext = -1;
            TStyleEntry e = n.Entry;
            e.Number = writer.Styles[n.Kind][n.Entry.Number];
            e.Text = std::move(text);
            styleTable.Entries.push_back(std::move(e));
        }
    }

    // The content, in a group of its own; a fragment refused on the way
    // leaves the output as it was.
    const std::size_t base = out.size();
    out += '{';
    try {
        // Begins after the fragment's own opening brace, for which the one just written stands;
        // the \rtf word is left out as a document word.
        writer.Write(s, start + 1, inner, out, true, true);
    } catch (...) {
        out.resize(base);
        throw;
    }
    out += '}';

    // 3. The document's lists rebuilt.
    fonts = fontTable.Rebuild();
    colors = colorTable.Rebuild();
    styles = styleTable.Rebuild();

    // 4. The last paragraph mark: carriage returns over it, which readers ignore.
    if (!keepLastPar && writer.ParPosition() >= 0) {
        const auto at = static_cast<std::size_t>(writer.ParPosition());
        // "\par" is 4 characters, 5 with its blank. Overwriting instead of erasing keeps the
        // length of out and all offsets into it: "\par }" becomes five carriage returns and the
        // brace.
        const std::size_t n = 4 + static_cast<std::size_t>(writer.ParFollowing());
        for (std::size_t k = 0; k < n && at + k < out.size(); ++k)
            out[at + k] = '\r';
        // Set when the mark was really blanked out, as an offset from the start of out.
        result.LastParPosition = writer.ParPosition();
    }
    return result;
}

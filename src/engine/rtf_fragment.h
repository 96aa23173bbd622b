#pragma once
// RTF fragment insertion (the FRTF format): a whole RTF document given as a
// value is written into the output in the field's place. Its fonts, colours
// and styles are mapped into the document's tables (a fragment entry that the
// document already has is reused; others are added after the highest numbers
// in use), its header groups and document settings are left out, and its
// last paragraph mark is removed unless the report keeps it.
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

// Replacement tables of one insertion.
class TReplTable {
public:
    virtual ~TReplTable() = default;

protected:
    std::vector<int> fSpare;
    int fSpareA = 0;
    int fSpareB = 0;
};

struct TFontEntry {
    int Number = 0;
    std::string Text;  // the font group after "{\f" and the number, closing brace included
};

class TFontStrings : public TReplTable {
public:
    std::vector<TFontEntry> Entries;
    int Highest = -1;
    // Font-list entries "{\f<digits>...}" longer than 5 characters; others are dropped.
    void Load(const std::vector<std::string>& fonts);
    std::vector<std::string> Rebuild() const;
    // The number of the entry with this text, adding it after the highest number when new.
    int Map(const std::string& text);

private:
    // The first entry of each text, for the entries up to fIndexed.
    std::unordered_map<std::string, int> fIndex;
    std::size_t fIndexed = 0;
};

class TColorStrings : public TReplTable {
public:
    std::vector<std::string> Entries;
    void Load(const std::vector<std::string>& colors);
    std::vector<std::string> Rebuild() const { return Entries; }
    // The index of the entry, adding it (after a lone ";" when the list is empty).
    int Map(const std::string& entry);

private:
    std::unordered_map<std::string, int> fIndex;
    std::size_t fIndexed = 0;
};

enum class TStyleKind { Paragraph, Character, Section, Verbatim };

struct TStyleEntry {
    TStyleKind Kind = TStyleKind::Paragraph;
    int Number = 0;
    std::string Text;  // after the number (or, for paragraph style 0, after the brace)
    int Spare = 0;
};

class TStyleStrings : public TReplTable {
public:
    std::vector<TStyleEntry> Entries;
    int Highest = -1;
    void Load(const std::vector<std::string>& styles);
    std::vector<std::string> Rebuild() const;
};

// The name a style entry's text gives (its plain text without the final ';').
std::string StyleName(std::string_view text);

struct TFragmentResult {
    bool Inserted = false;     // the value was an RTF document
    long LastParPosition = -1; // output position of the removed paragraph mark, or -1
};

// Writes the fragment into out. fonts, colors and styles are the document's
// lists; they are rebuilt from the fragment tables (entries of forms the
// tables do not know are dropped, as in every rebuild). A value that is not
// an RTF document ("{\rtf" first) is written as escaped text.
// The fragment always comes out as balanced RTF: groups it leaves open are
// closed at its end, and a \bin word carries the count of the bytes that
// follow it in the fragment, never more. A fragment whose groups nest more
// than kMaxFragmentDepth deep raises EBadRtfFormat, and out is left as it was.
inline constexpr int kMaxFragmentDepth = 256;
TFragmentResult InsertRtfFragment(std::string& out, std::string_view fragment, std::vector<std::string>& fonts,
                                  std::vector<std::string>& colors, std::vector<std::string>& styles,
                                  bool keepLastPar);

#pragma once
// The RTF layer of the template processor: the template buffer, the
// character reader and its look-ahead, the scan from tag to tag (lifting the
// font table, colour table, style sheet and information group, copying
// fields, pictures, objects and shape results verbatim), the statement
// paragraph check, and the assembly of the output with regenerated header
// tables.
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

class TCompiledTemplate;

struct TRgbColor {
    std::uint8_t Red = 0;
    std::uint8_t Green = 0;
    std::uint8_t Blue = 0;
    // blue * 65536 + green * 256 + red
    std::uint32_t Value() const { return (std::uint32_t(Blue) << 16) | (std::uint32_t(Green) << 8) | Red; }
};

// Output segment kinds.
constexpr int skFontTable = -17;
constexpr int skColorTable = -18;
constexpr int skStyleSheet = -19;
constexpr int skInfo = -20;
constexpr int skEnd = 0;

struct TOutTab {
    std::int64_t Start = 0;
    std::int64_t End = 0;
    int Kind = skEnd;
};

class TRtfScanner {
public:
    static constexpr int kMaxTagLength = 10000;
    static constexpr char kEndChar = 0x1A;

    // Reads the whole file (EIOError "Can't read file " / "Can't read report
    // template from file: " followed by the name).
    void LoadFile(const std::string& fileName);
    // Uses the given bytes as the template (tests, streams).
    void SetTemplate(std::string bytes);
    const std::string& Buffer() const { return fBuffer; }
    void ReleaseBuffer();

    // Start of a run: empty document tables, positions reset.
    void ResetRun(int charset);
    // Releases the document tables and the segment table.
    void ReleaseTables();

    // --- the character reader (1-based read position)
    std::int32_t ReadPos = 1;
    bool AtEnd() const { return ReadPos > static_cast<std::int32_t>(fBuffer.size()); }
    // The byte at the read position, skipping bytes below 0x20 other than LF
    // and TAB; 0x1A at the end.
    char ReadChar();
    // The next n characters without moving, skipping bytes below 0x20 except
    // TAB, upper-cased; 0x1A past the end.
    std::string LookAhead(int n) const;
    // The upper-cased look-ahead begins with keyword (given in upper case)
    // and, when notLetter, the character after it is not a letter.
    bool LookKeyword(std::string_view keyword, bool notLetter = true) const;
    bool IsParagraphEnd() const;   // after a backslash: \trowd \row \cell \page \sect \line \par
    bool IsVerbatimStart() const;  // after a brace: \field \pict \object \shprslt
    // After a backslash: whether it opens a delimiter; len = 2 (\\) or 4 (\'5c).
    bool IsDelimiter(int* length = nullptr) const;

    // --- scanning
    // Returns true with the next tag's body (raw RTF between the delimiters),
    // or false at the end of the template; records copy instructions and
    // header markers into ct on the way.
    bool NextTag(TCompiledTemplate& ct, std::string& body);
    // Called right after a statement tag; hasExpression tells whether a text
    // holds visible text (a non-empty expression text). Returns the trailing
    // formatting text (empty when the paragraph mark stays).
    std::string StatementParagraphCheck(const std::function<bool(std::string_view)>& hasExpression);

    std::int32_t ParagraphStart = -1;
    std::int32_t TagStart = -1;
    // The \ucN in effect where the body of the last tag begins (1 unless the
    // body holds a \uN: only then does it matter).
    int TagUnicodeSkip = 1;

    // --- document tables
    std::vector<std::string> Fonts;
    std::vector<std::string> Colors;
    std::vector<std::string> Styles;
    std::vector<std::string> Info;
    std::vector<TRgbColor> ColorEntries;
    bool FontTableLifted = false;
    bool ColorTableLifted = false;
    bool StyleSheetLifted = false;
    bool InfoLifted = false;

    // Adds a colour entry ("\redR\greenG\blueB;") if it is not there yet and
    // returns its index in the colour list.
    int AddColor(const std::string& entry);

    // --- output
    void RecordSegment(int kind, std::int64_t outputPosition);
    const std::vector<TOutTab>& Segments() const { return fSegments; }
    // Copies the temporary output to out segment by segment, with the
    // regenerated header tables after the segments that stood for them.
    void Assemble(const std::string& temporary, std::string& out) const;

private:
    void LiftFontTable(TCompiledTemplate& ct);
    void LiftColorTable(TCompiledTemplate& ct);
    void CollectGroups(std::vector<std::string>& into);
    void CopyVerbatim(TCompiledTemplate& ct);
    bool ReadTagBody(TCompiledTemplate& ct, int delimiterLength, std::string& body);
    bool QuoteOpens(char c, const std::string& body, int& kind, std::string& token);
    bool QuoteCloses(char c, int kind, const std::string& body, std::string& token);
    bool LetterFollows(std::size_t at) const;
    bool ApostropheAt(const std::string& body, std::size_t after) const;
    int UnicodeSkipAt(std::int32_t position);
    void AppendChars(std::string& into, int n);
    void AppendSpaceAfterWord(std::string& into, int& count);
    void WriteColorTable(std::string& out) const;
    void ResetParagraphCache();

    std::string fBuffer;
    // What the statement paragraph checks learnt, so that statements in a long
    // stretch without a paragraph mark do not read it again and again: the
    // paragraph mark found from fMarkSearchFrom on (0 when there is none up
    // to the end), and the paragraph start and tag start of the last check
    // that looked at the text before its tag.
    std::int32_t fMarkSearchFrom = -1;
    std::int32_t fMarkPos = 0;
    std::int32_t fBeforeParagraph = -1;
    std::int32_t fBeforeTag = -1;
    bool fBeforePlain = false;  // no paragraph-numbering group in that text
    // Where the \ucN reader has got to (1-based), the \ucN in effect there
    // and those of the groups it stands in.
    std::int32_t fUcPos = 1;
    int fUc = 1;
    std::vector<int> fUcStack;
    int fCharset = 1;
    std::vector<TOutTab> fSegments;
};

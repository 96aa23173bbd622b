#pragma once
// The RTF reader inside: what the parse phase collects from the RTF
// (paragraphs, runs, tables, pictures, fonts, colours, list levels) and the
// parser object whose parse phase (rtf_reader_parse.cpp) fills that model
// and whose build phase (rtf_reader_build.cpp) makes the QTextDocument from
// it. Only the two halves of the reader include this header.
#include "production/rtf_reader.h"

#include <QFile>
#include <QHash>
#include <QStringDecoder>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextFrame>
#include <QTextList>
#include <QTextTable>
#include <QUrl>

#include <algorithm>
#include <cmath>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <unordered_map>
#include <vector>

#include "production/page_parts.h"
#include "production/rtf_pictures.h"
#include "production/rtf_writer.h"

namespace production::rtf_reader_detail {

// ---------------------------------------------------------------------------
// What the parser collects before it builds the document.

struct CharProps {
    int font = -1;
    int halfPoints = 24;
    bool bold = false;
    bool italic = false;
    bool strike = false;
    bool hidden = false;
    bool caps = false;
    bool smallCaps = false;
    int underline = QTextCharFormat::NoUnderline;
    int vertical = 0; // 0 normal, 1 superscript, 2 subscript
    int fg = 0;       // colour table indices; 0 is "auto"
    int bg = 0;

    bool operator==(const CharProps&) const = default;
};

struct TabStop {
    int position = 0;
    int type = 0; // 0 left, 1 centre, 2 right, 3 decimal
};

struct ParaProps {
    int align = 0; // 0 left, 1 centre, 2 right, 3 justify
    int li = 0, ri = 0, fi = 0, sb = 0, sa = 0, sl = 0;
    bool slmult = false;
    std::vector<TabStop> tabs;
    int pendingTabType = 0;
    bool keep = false;
    bool pageBreakBefore = false;
    bool inTable = false;
    int itap = -1;   // -1: not given
    int ls = 0;      // list override number, 0 none
    int ilvl = 0;
    int pnKind = 0;  // old-style numbering: 0 none, else a QTextListFormat::Style
    int shading = 0; // colour index of the paragraph's background
    int style = 0;
    // The indents came from the paragraph's style: the first indent the
    // paragraph gives itself sets all three (left, right, first line), the
    // ones it leaves out being 0, as LibreOffice reads Word's paragraphs.
    bool styleIndents = false;

    int level() const
    {
        if (itap > 0)
            return itap;
        if (itap == 0)
            return 0;
        return inTable ? 1 : 0;
    }
};

struct BorderDef {
    bool set = false;
    int style = 1; // 0 none, 1 single, 2 double, 3 dotted, 4 dashed
    int width = 15;
    int colour = 0;
};

// A cell padding as the row or cell gives it, in twips (whatever its unit
// word says, as LibreOffice reads it); without one the row's \trgaph stands.
struct Padding {
    int value = 0;
    bool set = false;
    bool given() const { return set; }
};

struct CellDef {
    int right = 0;
    Padding padLeft, padRight;
    BorderDef borders[4]; // top, left, bottom, right
    int background = 0;
    int patternColour = 0;
    int shadingPercent = 0; // in 1/100 %
    int vmerge = 0;         // 0 none, 1 first, 2 continued
    int hmerge = 0;
    int valign = 0; // 0 top, 1 centre, 2 bottom
};

struct RowDef {
    int gap = 0;
    int left = 0;
    int align = 0; // 0 left, 1 centre, 2 right
    int height = 0;
    Padding padLeft, padRight;
    BorderDef rowBorders[6]; // top, left, bottom, right, horizontal, vertical
    std::vector<CellDef> cells;
    CellDef pending;
};

struct Run {
    QString text;
    QTextCharFormat format;
    int picture = -1; // index into the pictures when this run is a picture
    int note = -1;    // a footnote mark: the note's index (kMarkPending: not yet given its note)
};

constexpr int kMarkPending = -2;

struct Para {
    ParaProps props;
    QTextCharFormat markFormat;
    std::vector<Run> runs;
    std::vector<Run> listText;
    bool pageBreakBefore = false;
    bool hasContent() const { return !runs.empty(); }
};

struct Table;

struct Item {
    std::unique_ptr<Para> para;
    std::unique_ptr<Table> table;
};

struct Cell {
    std::vector<Item> items;
};

struct Row {
    RowDef def;
    std::vector<Cell> cells;
};

struct Table {
    std::vector<Row> rows;
};

struct OpenTable {
    Table table;
    Row row;
    Cell cell;
    bool cellHasContent = false;
};

struct FontDef {
    QString name;
    QByteArray nameBytes;
    int charset = -1;
    int codePage = 0;
};

struct ListLevelDef {
    int nfc = 0;
    bool none = false;
    // \leveltext without its length: the characters 0 to 8 stand for the
    // numbers of those levels ("\x00.\x01." is 1.1.).
    QString text;
    // The level's own left and first-line indents (twips): a paragraph of
    // the list that gives none of its own is indented so.
    int li = 0, fi = 0;
};

struct Picture {
    PictureKind kind = PictureKind::Unknown;
    int picw = 0, pich = 0, goalw = 0, goalh = 0;
    int scalex = 100, scaley = 100;
    QByteArray data;
    int nibble = -1;
    bool skip = false; // a metafile kind we do not draw, or data that is not a picture
    DecodedPicture decoded;
    QSizeF sizeTwips;
};

struct Field {
    QString instruction;
};

enum class Dest {
    Text,
    Skip,
    FontTable,
    ColorTable,
    StyleSheet,
    ListTable,
    ListOverrideTable,
    Pict,
    FieldInst,
    ListText,
    ShapeInst,
    LevelText,
};

// What a group opened, acted on when it closes.
enum class Opened {
    None,
    StyleEntry,
    List,
    ListLevel,
    ListOverride,
    Pict,
    FieldInst,
    FieldResult,
    Pn,
    Shape,
    ShapeResult,
    NestTableProps,
    Part,
};

struct State {
    Dest dest = Dest::Text;
    Opened opened = Opened::None;
    CharProps chr;
    ParaProps para;
    int uc = 1;
    QString href;
    int pict = -1;
    int field = -1;
    int listLevelNfc = 0;
    bool inNestTableProps = false;
    int pageField = 0; // inside the result of a PAGE or NUMPAGES field of a header or footer
};

// What a header, footer or footnote group is read into.
enum class PartTarget { Header, Footer, Note, Discard };

// The body being read while a part's group is read instead (parts inside
// parts are read into the part that holds them).
struct SavedBody {
    Para para;
    std::vector<Item> body;
    std::vector<OpenTable> tables;
    std::map<int, RowDef> rowDefs;
    bool pendingPageBreak = false;
    PartTarget target = PartTarget::Discard;
    int slot = 0; // header and footer slot, or the note's index
};

// The block the cursor is in: already used, unused, or unused and the first
// of a table cell (whose character format is the cell's format).
enum class Fresh { Used, Block, CellStart };

enum class BorderTarget { None, Cell0, Cell1, Cell2, Cell3, Row0, Row1, Row2, Row3, Row4, Row5, Paragraph };

// Windows-1252 bytes to text, every byte mapped (rtf_reader_parse.cpp).
QString decodeCp1252(const QByteArray& bytes);

// ---------------------------------------------------------------------------

class RtfParser {
public:
    RtfParser(const QByteArray& rtf, QTextDocument& doc, RtfReadResult& result)
        : m_in(rtf), m_doc(doc), m_result(result)
    {
    }

    void run();

private:
    // lexing and dispatch
    void parse();
    void openGroup();
    void closeGroup();
    void controlWord(const std::string& word, bool hasParam, int param);
    void controlSymbol(char c);
    void textByte(unsigned char b);
    void hexByte(unsigned char b);

    // text
    void flushBytes();
    void deliver(const QString& text);
    void addText(const QString& text, int field = FieldNone);
    int codePageNow() const;
    QTextCharFormat charFormat(const CharProps& c, const QString& href);

    // paragraphs and tables
    void endParagraph();
    void endCell(int level);
    void endRow(int level);
    void closeTablesAbove(int level);
    void openTablesTo(int level);
    void placeItem(Item item, int level);
    void finish();
    void beginPart(PartTarget target, int slot);
    void endPart();
    bool inNote() const;
    bool inPart() const { return !m_saved.empty(); }
    RowDef& rowDef();
    BorderDef* borderTarget();
    void setBorderStyle(int style);

    // pictures
    void pictureData(unsigned char b);
    void finishPicture(int index);

    // document building
    void build();
    void buildItems(QTextCursor& cursor, const std::vector<Item>& items, Fresh& fresh, int depth);
    void buildItemList(QTextCursor& cursor, const std::vector<Item>& items, Fresh& fresh, int depth);
    static void numberAround(QTextListFormat& format, const std::vector<ListLevelDef>& levels, int level,
                             const std::function<int(int)>& countOf);
    void buildParagraph(QTextCursor& cursor, const Para& p, Fresh& fresh);
    void buildTable(QTextCursor& cursor, const Table& t, Fresh& fresh, int depth);
    void buildParts();
    static int cellPadding(const RowDef& row, const CellDef& cell, bool left);
    QTextBlockFormat blockFormat(const ParaProps& p) const;
    void placeTabs(QTextBlockFormat& f, const std::vector<TabStop>& stops, double origin,
                   std::optional<double> hanging) const;
    double u(double twips) const { return twips * m_unit; }
    QColor colour(int index) const;
    QString fontName(int index) const;

    State& st() { return m_stack.back(); }
    const State& st() const { return m_stack.back(); }

    const QByteArray& m_in;
    QTextDocument& m_doc;
    RtfReadResult& m_result;
    double m_unit = 1.0 / 15.0;
    double m_textWidth = 9638; // twips: the width of the text a table or word being built stands in
    double m_pageTextWidth = 9638; // twips: the width and height of the page's text
    double m_textHeight = 14570;
    QSizeF fitToText(QSizeF twips) const;
    std::vector<std::pair<qsizetype, qsizetype>> longStretches(const std::vector<Run>& runs) const;
    QString m_defaultFamily;

    std::vector<State> m_stack;
    bool m_star = false;
    int m_skipChars = 0;
    int m_ansiCodePage = 1252;
    int m_defaultFont = -1;
    bool m_sawHeader = false;
    int m_sectionCount = 0;

    QByteArray m_bytes;   // text bytes not yet decoded
    int m_bytesCodePage = 1252;

    std::map<int, FontDef> m_fonts;
    int m_currentFont = -1;
    std::vector<QColor> m_colours;
    int m_red = -1, m_green = -1, m_blue = -1;
    struct StyleDef {
        ParaProps para;
        CharProps chr;
    };
    std::map<int, StyleDef> m_styles;
    int m_styleEntry = -1;

    std::map<int, std::vector<ListLevelDef>> m_lists; // list id -> levels
    int m_listId = 0;
    std::vector<ListLevelDef> m_listLevels;
    QString m_levelText; // \leveltext of the level being read
    std::map<int, int> m_overrides; // \ls -> list id
    int m_overrideListId = 0, m_overrideLs = 0;

    std::vector<Picture> m_pictures;
    std::vector<Field> m_fields;
    bool m_shapeHadPicture = false;

    std::map<int, RowDef> m_rowDefs; // by nesting level
    BorderTarget m_borderTarget = BorderTarget::None;

    Para m_para;
    bool m_pendingPageBreak = false;
    std::vector<Item> m_body;
    std::vector<OpenTable> m_tables;

    // headers, footers and footnotes as read (see page_parts.h)
    std::deque<SavedBody> m_saved; // (a deque: a saved body is moved, never copied)
    std::vector<Item> m_headers[SlotCount];
    std::vector<Item> m_footers[SlotCount];
    bool m_hasHeader[SlotCount] = {};
    bool m_hasFooter[SlotCount] = {};
    std::vector<std::vector<Item>> m_notes;
    bool m_titlePage = false;
    bool m_facingPages = false;
    bool m_noteRule = false;
    int m_headerY = 720;
    int m_footerY = 720;
    bool m_anything = false;

    // a cache of the last character format made
    CharProps m_lastProps;
    QString m_lastHref;
    QTextCharFormat m_lastFormat;
    bool m_haveLast = false;
    QHash<int, QStringDecoder*> m_decoders;
    std::vector<std::unique_ptr<QStringDecoder>> m_decoderStore;
};

} // namespace production::rtf_reader_detail

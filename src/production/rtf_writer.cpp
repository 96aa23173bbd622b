/*
 * Turns a QTextDocument, with its headers, footers and footnotes, into RTF and can save the result
 * to a file. A first pass over the documents numbers fonts, colours and lists. A second walks the
 * frame tree, where frames, item lists, blocks and tables call one another recursively and append
 * to one shared output buffer. That buffer is swapped aside so that body and page parts are built
 * before the header, whose tables must come first in the output yet can still take entries met
 * during the second pass. Sizes in layout units become twips through the document's own dpi.
 */
#include "production/rtf_writer.h"

#include <QAbstractTextDocumentLayout>
#include <QBuffer>
#include <QHash>
#include <QImage>
#include <QPixmap>
#include <QSaveFile>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextFrame>
#include <QTextList>
#include <QTextTable>
#include <QUrl>

#include <cmath>
#include <vector>

#include "production/page_parts.h"
#include "production/rich_page.h"
#include "text/errors.h"

namespace production {
namespace {

// Entry i is the character of byte 0x80 + i. The search in cp1252Byte depends on this order, so
// entries must not be moved or dropped.
const char16_t kCp1252High[32] = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0x008D, 0x017D, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178};

// The Windows-1252 byte of a character, or -1.
int cp1252Byte(char16_t c)
{
    // ASCII and 0xA0 to 0xFF have the same value in both sets. What lies between goes through the
    // table: 0x2019 stands at index 18, so it becomes 0x80 + 18 = 0x92.
    if (c < 0x80 || (c >= 0xA0 && c <= 0xFF))
        return c;
    for (int i = 0; i < 32; ++i)
        if (kCp1252High[i] == c)
            return 0x80 + i;
    return -1;
}

const char kHex[] = "0123456789abcdef";

// Holds the state of one conversion. The font, colour and list numbers are positions in tables
// that only grow, so a number already written into the text stays valid until the header is
// produced.
class RtfWriter {
public:
    explicit RtfWriter(const QTextDocument& doc) : m_doc(doc), m_src(&doc) { m_dpi = LayoutDpi(doc); }

    QByteArray write();

private:
    void writeHeader(const QByteArray& body, const QByteArray& parts);
    // Layout units to twips, 1440 to the inch. At 96 dpi one unit is 15 twips, so 10 units give
    // 150.
    int tw(double units) const { return int(std::lround(units * 1440.0 / m_dpi)); }
    int fontIndex(const QString& family);
    int colourIndex(const QColor& c);
    QString familyOf(const QTextCharFormat& f) const;
    void collect(const QTextCharFormat& f);

    void writeFrame(const QTextFrame* frame, int level);
    static QByteArray LevelText(const QTextListFormat& format, int level);
    void writeItems(const std::vector<std::pair<QTextBlock, const QTextFrame*>>& items, int level, bool inCell);
    void writeBlock(const QTextBlock& block, int level, const char* ending, bool firstInCell);
    void writeTable(const QTextTable* table, int level);
    void writeCharProps(const QTextCharFormat& f);
    void writeText(const QString& text);
    void writePicture(const QTextImageFormat& f);
    QByteArray rowDefinition(const QTextTable* table, int row, const std::vector<int>& edges, int gap, int level);
    void writeBorder(const char* side, double width, const QBrush& brush, QTextFrameFormat::BorderStyle style);

    void collectDocument(const QTextDocument& doc);
    void writePart(const char* destination, const QTextDocument& part);
    void writeFootnote(const QTextCharFormat& mark);
    void writeField(const QTextFragment& fragment, int field);

    // Held by reference, so it must outlive the writer. Default font and indent width are taken
    // from here even while a header or note is being written.
    const QTextDocument& m_doc;
    // The document being written: the body's, or a header's, footer's or note's.
    const QTextDocument* m_src;
    // Set by write() and null when the document has no page parts; users of it test for that
    // first.
    const PageParts* m_parts = nullptr;
    double m_dpi = 96;
    // The current target of the write methods. write() and rowDefinition() swap it out for a while
    // to catch output separately.
    QByteArray m_out;
    QStringList m_fonts;
    QHash<QString, int> m_fontIndex;
    std::vector<QColor> m_colours; // index 1.. in the table
    // Numbers from 1, used both as \listid and as \ls. m_listOrder holds the same lists in that
    // order, so list n is at position n - 1.
    QHash<const QTextList*, int> m_lists;
    std::vector<const QTextList*> m_listOrder;
};

// Gives a family its \f number, adding it on first sight. The number is the position in m_fonts,
// so the list and the hash must grow together.
int RtfWriter::fontIndex(const QString& family)
{
    const auto it = m_fontIndex.constFind(family);
    if (it != m_fontIndex.constEnd())
        return it.value();
    const int index = int(m_fonts.size());
    m_fonts.append(family);
    m_fontIndex.insert(family, index);
    return index;
}

// Finds or adds a colour and returns its number from 1. Alpha is masked off before comparing, so a
// half-transparent red and a solid red share one entry.
int RtfWriter::colourIndex(const QColor& c)
{
    const QRgb rgb = c.rgb() & 0xFFFFFF;
    for (size_t i = 0; i < m_colours.size(); ++i)
        if ((m_colours[i].rgb() & 0xFFFFFF) == rgb)
            return int(i) + 1;
    m_colours.push_back(QColor::fromRgb(rgb));
    return int(m_colours.size());
}

// The first named family of the format, or the body document's default when none is set. collect()
// and writeCharProps() both come through here, so they agree on the name.
QString RtfWriter::familyOf(const QTextCharFormat& f) const
{
    const QStringList families = f.fontFamilies().toStringList();
    if (!families.isEmpty() && !families.first().isEmpty())
        return families.first();
    return m_doc.defaultFont().family();
}

// Registers what writeCharProps() will ask for later. A NoBrush foreground or background means the
// colour is unset and takes no table entry.
void RtfWriter::collect(const QTextCharFormat& f)
{
    fontIndex(familyOf(f));
    if (f.foreground().style() != Qt::NoBrush)
        colourIndex(f.foreground().color());
    if (f.background().style() != Qt::NoBrush)
        colourIndex(f.background().color());
}

QByteArray RtfWriter::write()
{
    // First pass: fonts, colours and lists in document order, so that the
    // header tables can be written before the body.
    fontIndex(m_doc.defaultFont().family());
    // The default font was registered just before this, which makes it number 0, the one \deff0 in
    // the header names.
    m_parts = PartsOf(m_doc);
    collectDocument(m_doc);
    if (m_parts) {
        for (int i = 0; i < SlotCount; ++i) {
            if (m_parts->header[i])
                collectDocument(*m_parts->header[i]);
            if (m_parts->footer[i])
                collectDocument(*m_parts->footer[i]);
        }
        for (const QTextDocument* note : m_parts->notes)
            if (note)
                collectDocument(*note);
    }

    QByteArray body;
    // The buffer is empty here. After the frame is written, the second swap moves the text into
    // body and leaves m_out empty again for the next part.
    std::swap(body, m_out);
    writeFrame(m_doc.rootFrame(), 0);
    std::swap(body, m_out);
    QByteArray parts;
    if (m_parts) {
        std::swap(parts, m_out);
        static const char* const headers[SlotCount] = {"\\header", "\\headerf", "\\headerl"};
        static const char* const footers[SlotCount] = {"\\footer", "\\footerf", "\\footerl"};
        // With facing pages the default slot becomes \headerr, the right-hand pages, to pair with
        // \headerl. Without them it is the plain \header. Footers follow the same rule below.
        for (int i = 0; i < SlotCount; ++i)
            if (m_parts->header[i])
                writePart(i == SlotDefault && m_parts->facingPages ? "\\headerr" : headers[i], *m_parts->header[i]);
        for (int i = 0; i < SlotCount; ++i)
            if (m_parts->footer[i])
                writePart(i == SlotDefault && m_parts->facingPages ? "\\footerr" : footers[i], *m_parts->footer[i]);
        std::swap(parts, m_out);
    }
    // Must stay last: border colours are not gathered in the first pass but get their numbers
    // while tables are written, and the colour table has to include them.
    writeHeader(body, parts);
    return m_out;
}

void RtfWriter::collectDocument(const QTextDocument& doc)
{
    // Walking by block also reaches the paragraphs inside tables and nested frames, so no
    // recursion is needed here.
    for (QTextBlock b = doc.begin(); b.isValid(); b = b.next()) {
        collect(b.charFormat());
        for (auto it = b.begin(); !it.atEnd(); ++it)
            collect(it.fragment().charFormat());
        if (QTextList* list = b.textList()) {
            // Many blocks share one list, so it is numbered at its first block and skipped at the
            // later ones.
            if (!m_lists.contains(list)) {
                m_lists.insert(list, int(m_listOrder.size()) + 1);
                m_listOrder.push_back(list);
            }
        }
        if (b.blockFormat().background().style() != Qt::NoBrush)
            colourIndex(b.blockFormat().background().color());
    }
}

// Appends the complete file to m_out: font, colour and list tables, then page settings, then the
// finished parts and body. A reader needs the tables before the text that refers to their numbers.
void RtfWriter::writeHeader(const QByteArray& body, const QByteArray& parts)
{
    QByteArray& o = m_out;
    o += "{\\rtf1\\ansi\\ansicpg1252\\deff0\\uc1\r\n{\\fonttbl";
    for (int i = 0; i < m_fonts.size(); ++i) {
        o += "{\\f" + QByteArray::number(i) + "\\fnil\\fcharset0 ";
        // Family names go through the same escaping as text, so a brace or a non-ASCII letter in
        // one does not break the table.
        writeText(m_fonts[i]);
        o += ";}";
    }
    // The lone semicolon is entry 0, the reader's automatic colour. This is why colourIndex()
    // counts from 1.
    o += "}\r\n{\\colortbl;";
    for (const QColor& c : m_colours)
        o += "\\red" + QByteArray::number(c.red()) + "\\green" + QByteArray::number(c.green()) + "\\blue"
             + QByteArray::number(c.blue()) + ";";
    o += "}\r\n";
    if (!m_listOrder.empty()) {
        o += "{\\*\\listtable";
        for (size_t i = 0; i < m_listOrder.size(); ++i) {
            const QTextListFormat lf = m_listOrder[i]->format();
            int nfc = 0;
            bool bullet = false;
            // \levelnfc codes of the RTF number formats. Styles without a number, such as disc,
            // circle and square, share the bullet code 23.
            switch (lf.style()) {
            case QTextListFormat::ListUpperRoman: nfc = 1; break;
            case QTextListFormat::ListLowerRoman: nfc = 2; break;
            case QTextListFormat::ListUpperAlpha: nfc = 3; break;
            case QTextListFormat::ListLowerAlpha: nfc = 4; break;
            case QTextListFormat::ListDecimal: nfc = 0; break;
            default: nfc = 23; bullet = true; break;
            }
            const QByteArray id = QByteArray::number(qulonglong(i) + 1);
            o += "\r\n{\\list\\listtemplateid" + id;
            // An RTF list has nine levels. They get the same number format here, and a paragraph
            // picks its level with \ilvl.
            for (int level = 0; level < 9; ++level) {
                const QByteArray n = QByteArray::number(nfc);
                o += "{\\listlevel\\levelnfc" + n + "\\levelnfcn" + n
                     + "\\leveljc0\\leveljcn0\\levelfollow0\\levelstartat1";
                // The \'01 is the length of the level text, one character. \levelnumbers stays
                // empty because a bullet holds no number.
                if (bullet)
                    o += "{\\leveltext\\'01\\u8226 ?;}{\\levelnumbers;}";
                else
                    o += LevelText(lf, level);
                // Comes to 360 * level plus one indent width. With an indent width of 40 units at
                // 96 dpi, level 0 is at 600 twips and level 1 at 960.
                const int li = 360 * (level + 1) + tw(m_doc.indentWidth()) - 360;
                o += "\\fi-360\\li" + QByteArray::number(li) + "}";
            }
            o += "{\\listname ;}\\listid" + id + "}";
        }
        o += "}\r\n{\\*\\listoverridetable";
        // Paragraphs refer to an override, not to the list itself. One is written per list with
        // the same number, so the value from m_lists serves as \ls directly.
        for (size_t i = 0; i < m_listOrder.size(); ++i) {
            const QByteArray id = QByteArray::number(qulonglong(i) + 1);
            o += "{\\listoverride\\listid" + id + "\\listoverridecount0\\ls" + id + "}";
        }
        o += "}\r\n";
    }
    o += "{\\*\\generator Coriva;}\r\n";
    // The page sizes and margins are written without tw(), so they have to be in twips already.
    // The same goes for headerY and footerY below.
    const PageSetup page = DocumentPageSetup(m_doc);
    o += "\\paperw" + QByteArray::number(page.paperWidth) + "\\paperh" + QByteArray::number(page.paperHeight)
         + "\\margl" + QByteArray::number(page.marginLeft) + "\\margr" + QByteArray::number(page.marginRight)
         + "\\margt" + QByteArray::number(page.marginTop) + "\\margb" + QByteArray::number(page.marginBottom);
    if (page.paperWidth > page.paperHeight)
        o += "\\landscape";
    if (m_parts && m_parts->facingPages)
        o += "\\facingp";
    // Defines the footnote separator as a paragraph holding \chftnsep, the reader's own rule.
    if (m_parts && m_parts->noteRule)
        o += "{\\*\\ftnsep\\pard\\plain\\chftnsep\\par}";
    o += "\\sectd";
    if (m_parts) {
        if (m_parts->titlePage)
            o += "\\titlepg";
        o += "\\headery" + QByteArray::number(m_parts->headerY) + "\\footery" + QByteArray::number(m_parts->footerY);
    }
    o += "\r\n";
    // Header and footer groups belong to the section and have to stand before its first paragraph,
    // so they precede the body.
    o += parts;
    o += body;
    o += "}\r\n";
}

// A header or footer as its destination group, written from its own document.
void RtfWriter::writePart(const char* destination, const QTextDocument& part)
{
    const QTextDocument* saved = m_src;
    // While this points at the part, pictures and table widths are looked up in the part's
    // document and writeField() comes into use. It is restored below for the text that follows.
    m_src = &part;
    m_out += "{";
    m_out += destination;
    m_out += "\r\n";
    writeFrame(part.rootFrame(), 0);
    m_out += "}\r\n";
    m_src = saved;
}

// A footnote mark of the body and its note: the automatic number and the
// note's text as a \footnote group.
void RtfWriter::writeFootnote(const QTextCharFormat& mark)
{
    QByteArray& o = m_out;
    o += "{\\plain";
    writeCharProps(mark);
    // The number is left to the reader through \chftn, so the text of the mark in the document is
    // not written.
    o += "\\super\\chftn}";
    const int index = mark.intProperty(kFootnoteIndex);
    // A missing parts object, an index outside the list or a null entry all give no note. The mark
    // then still gets a \footnote group, but an empty one.
    const QTextDocument* note = m_parts && index >= 0 && index < int(m_parts->notes.size())
                                    ? m_parts->notes[size_t(index)]
                                    : nullptr;
    o += "{\\footnote";
    if (note) {
        // This runs in the middle of a body block, so the source document has to be put back
        // before that block's next fragment is written.
        const QTextDocument* saved = m_src;
        m_src = note;
        o += "\r\n";
        writeFrame(note->rootFrame(), 0);
        m_src = saved;
    }
    o += "}";
}

// A field of a header, footer or note: the page number, the number of
// pages, or the note's own number.
void RtfWriter::writeField(const QTextFragment& fragment, int field)
{
    QByteArray& o = m_out;
    const QTextCharFormat cf = fragment.charFormat();
    // The note's own number is again \chftn, matching the mark in the body; the fragment's text is
    // dropped.
    if (field == FieldNoteNumber) {
        o += "{\\plain";
        writeCharProps(cf);
        o += "\\chftn}";
        return;
    }
    // The fragment's text becomes the field result, which a reader shows until it works the field
    // out anew. A field that is neither the note number nor the page is written as the page count.
    o += field == FieldPage ? "{\\field{\\*\\fldinst PAGE}{\\fldrslt{\\plain" : "{\\field{\\*\\fldinst NUMPAGES}{\\fldrslt{\\plain";
    writeCharProps(cf);
    writeText(fragment.text());
    o += "}}}";
}

// A numbered level's \leveltext and \levelnumbers: the list's own prefix
// and suffix around the level's number ("1." before it makes 1.1.), so a
// multi-level number read from a document is written back as it is shown.
// Text that is not plain printable ASCII keeps the plain "n." form.
QByteArray RtfWriter::LevelText(const QTextListFormat& format, int level)
{
    // An unset suffix means a full stop, while a suffix set to nothing stays empty; hasProperty()
    // tells the two apart.
    const QString prefix = format.numberPrefix();
    const QString suffix = format.hasProperty(QTextFormat::ListNumberSuffix) ? format.numberSuffix()
                                                                              : QStringLiteral(".");
    // Backslash and braces would be read as RTF, and a semicolon ends the level text, so these are
    // refused along with non-ASCII characters.
    const auto plain = [](const QString& t) {
        for (const QChar c : t)
            if (c.unicode() < 0x20 || c.unicode() > 0x7E || c == '\\' || c == '{' || c == '}' || c == ';')
                return false;
        return true;
    };
    QByteArray pre = "", post = ".";
    // The limit keeps the total length, at most 39 + 1, well inside the two hex digits of its
    // count. If either side fails, both fall back to the plain form.
    if (plain(prefix) && plain(suffix) && prefix.size() + suffix.size() < 40) {
        pre = prefix.toLatin1();
        post = suffix.toLatin1();
    }
    auto hex = [](int v) { return "\\'" + QByteArray::number(v, 16).rightJustified(2, '0'); };
    // The first byte is the length of the text, then the level's number is a placeholder holding
    // the level index, and \levelnumbers gives its position from 1. Prefix "1." and suffix "." on
    // level 1 give \'041.\'01. and \'03: four characters, with the number third.
    return "{\\leveltext" + hex(int(pre.size() + 1 + post.size())) + pre + hex(level) + post + ";}{\\levelnumbers"
           + hex(int(pre.size() + 1)) + ";}";
}

void RtfWriter::writeFrame(const QTextFrame* frame, int level)
{
    // The direct children are gathered first because writeItems() must know which is the last. A
    // pair with a frame is a frame; with a null frame it is a block.
    std::vector<std::pair<QTextBlock, const QTextFrame*>> items;
    for (auto it = frame->begin(); !it.atEnd(); ++it) {
        if (QTextFrame* child = it.currentFrame())
            items.emplace_back(QTextBlock(), child);
        else
            items.emplace_back(it.currentBlock(), nullptr);
    }
    writeItems(items, level, false);
}

// Writes a run of blocks and frames in order. level is the table depth: 0 in running text, 1 in a
// table, 2 or more in nested tables. With inCell set, the last item must also close the cell.
void RtfWriter::writeItems(const std::vector<std::pair<QTextBlock, const QTextFrame*>>& items, int level, bool inCell)
{
    for (size_t i = 0; i < items.size(); ++i) {
        const bool last = i + 1 == items.size();
        if (const QTextFrame* child = items[i].second) {
            // A table raises the depth by one, a plain frame does not. Blocks of a plain frame
            // inside a cell end with \par, so the cell still has to be closed afterwards.
            if (const auto* table = qobject_cast<const QTextTable*>(child)) {
                writeTable(table, level + 1);
            } else {
                // A plain frame: its content in place.
                writeFrame(child, level);
            }
            if (last && inCell) {
                // a cell must end with a paragraph mark of its own
                m_out += "\\pard\\plain\\intbl";
                if (level > 1)
                    m_out += "\\itap" + QByteArray::number(level);
                m_out += level > 1 ? "\\nestcell\r\n" : "\\cell\r\n";
            }
            continue;
        }
        const QTextBlock& block = items[i].first;
        // A length of 1 is just the block separator, so only an empty holder is dropped. One that
        // comes last is kept, as inside a cell it carries the cell's ending.
        if (!last && block.length() <= 1 && block.blockFormat().boolProperty(kTablePlaceholder))
            continue; // the holder block before a table
        // The cell mark takes the place of \par on a cell's last paragraph; writing both would add
        // an empty line. Depth 1 uses \cell, deeper tables \nestcell.
        const char* ending = "\\par";
        if (last && inCell)
            ending = level > 1 ? "\\nestcell" : "\\cell";
        writeBlock(block, level, ending, inCell && i == 0);
    }
}

// Writes the properties a format has and no off switches such as \b0. It relies on \plain
// beforehand and on a closing brace or the next \plain to end them.
void RtfWriter::writeCharProps(const QTextCharFormat& f)
{
    QByteArray& o = m_out;
    o += "\\f" + QByteArray::number(fontIndex(familyOf(f)));
    // A font sized in pixels reports a point size of -1, hence the fallback to 12. \fs counts half
    // points, so 10.5 points become \fs21.
    double points = f.hasProperty(QTextFormat::FontPointSize) ? f.fontPointSize() : m_doc.defaultFont().pointSizeF();
    if (points <= 0)
        points = 12;
    o += "\\fs" + QByteArray::number(std::max(2, int(std::lround(points * 2))));
    if (f.fontWeight() >= QFont::DemiBold)
        o += "\\b";
    if (f.fontItalic())
        o += "\\i";
    switch (f.underlineStyle()) {
    case QTextCharFormat::NoUnderline: break;
    case QTextCharFormat::DotLine: o += "\\uld"; break;
    case QTextCharFormat::DashUnderline: o += "\\uldash"; break;
    case QTextCharFormat::DashDotLine: o += "\\uldashd"; break;
    case QTextCharFormat::DashDotDotLine: o += "\\uldashdd"; break;
    case QTextCharFormat::WaveUnderline: o += "\\ulwave"; break;
    default: o += "\\ul"; break;
    }
    // An underline set just as the font flag leaves the style at NoUnderline and would be lost in
    // the switch above.
    if (f.fontUnderline() && f.underlineStyle() == QTextCharFormat::NoUnderline)
        o += "\\ul";
    if (f.fontStrikeOut())
        o += "\\strike";
    if (f.verticalAlignment() == QTextCharFormat::AlignSuperScript)
        o += "\\super";
    else if (f.verticalAlignment() == QTextCharFormat::AlignSubScript)
        o += "\\sub";
    if (f.fontCapitalization() == QFont::AllUppercase)
        o += "\\caps";
    else if (f.fontCapitalization() == QFont::SmallCaps)
        o += "\\scaps";
    if (f.foreground().style() != Qt::NoBrush)
        o += "\\cf" + QByteArray::number(colourIndex(f.foreground().color()));
    if (f.background().style() != Qt::NoBrush)
        o += "\\highlight" + QByteArray::number(colourIndex(f.background().color()));
    // The space ends the last control word and is swallowed by the reader. Without it, text
    // starting with a digit would be read as part of a number such as \fs24.
    o += ' ';
}

void RtfWriter::writeText(const QString& text)
{
    QByteArray& o = m_out;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char16_t c = text[i].unicode();
        switch (c) {
        case u'\\': o += "\\\\"; continue;
        case u'{': o += "\\{"; continue;
        case u'}': o += "\\}"; continue;
        case u'\t': o += "\\tab "; continue;
        // Line and paragraph separators within a fragment become line breaks. \par would end the
        // paragraph and lose its properties.
        case 0x2028: case u'\n': case u'\r': case 0x2029: o += "\\line "; continue;
        case 0x00A0: o += "\\~"; continue;
        case 0x00AD: o += "\\-"; continue;
        case 0x2011: o += "\\_"; continue;
        case 0xFFFC: continue; // pictures are written from their format
        default: break;
        }
        if (c >= 0x20 && c < 0x80) {
            o += char(c);
            continue;
        }
        // Characters of the code page take the short form: the euro sign becomes \'80. Control
        // characters come back below 0x80 and so land in the empty branch.
        const int b = cp1252Byte(c);
        if (b >= 0x80) {
            o += "\\'";
            o += kHex[b >> 4];
            o += kHex[b & 15];
        } else if (c < 0x20) {
            // other control characters carry nothing printable
        } else {
            o += "\\u" + QByteArray::number(int(int16_t(c))) + "?";
        }
    }
}

void RtfWriter::writePicture(const QTextImageFormat& f)
{
    QImage image;
    // Asks the document being written, since a header's or note's pictures are its own resources.
    // The resource may be an image, a pixmap or encoded bytes; failing these, the name is tried as
    // a file path.
    const QVariant res = m_src->resource(QTextDocument::ImageResource, QUrl(f.name()));
    if (res.userType() == QMetaType::QImage)
        image = res.value<QImage>();
    else if (res.userType() == QMetaType::QPixmap)
        image = res.value<QPixmap>().toImage();
    else if (res.userType() == QMetaType::QByteArray)
        image.loadFromData(res.toByteArray());
    if (image.isNull())
        image.load(f.name());
    // A picture that cannot be loaded or encoded writes nothing, and the caller's group around it
    // is still closed.
    if (image.isNull())
        return;
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    if (!image.save(&buffer, "PNG"))
        return;
    // Without a set width the pixels count as 96 to the inch. At 120 dpi, 192 pixels become 240
    // units, which is 2880 twips or two inches. Width and height are decided separately.
    const double w = f.width() > 0 ? f.width() : image.width() * m_dpi / 96.0;
    const double h = f.height() > 0 ? f.height() : image.height() * m_dpi / 96.0;
    QByteArray& o = m_out;
    // \picw and \pich are in pixels, the goal sizes in twips.
    o += "{\\pict\\pngblip\\picw" + QByteArray::number(image.width()) + "\\pich" + QByteArray::number(image.height())
         + "\\picwgoal" + QByteArray::number(tw(w)) + "\\pichgoal" + QByteArray::number(tw(h)) + "\r\n";
    for (qsizetype i = 0; i < png.size(); ++i) {
        const unsigned char b = static_cast<unsigned char>(png[i]);
        o += kHex[b >> 4];
        o += kHex[b & 15];
        // Breaks the line after 64 bytes, or 128 digits, and never inside a pair. Readers ignore
        // line breaks in the data.
        if (i % 64 == 63)
            o += "\r\n";
    }
    o += "}";
}

// Writes one paragraph: properties, the mark's character format, the list label, the fragments,
// then the ending chosen by writeItems(). Paragraph properties go first so that they do not end up
// inside a fragment's group.
void RtfWriter::writeBlock(const QTextBlock& block, int level, const char* ending, bool firstInCell)
{
    QByteArray& o = m_out;
    const QTextBlockFormat bf = block.blockFormat();
    // Both resets are needed because RTF carries properties over from the paragraph before. They
    // also allow zero margins to be left out below.
    o += "\\pard\\plain";
    if (level > 0) {
        o += "\\intbl";
        if (level > 1)
            o += "\\itap" + QByteArray::number(level);
    }
    const Qt::Alignment align = bf.alignment() & Qt::AlignHorizontal_Mask;
    if (align & Qt::AlignHCenter)
        o += "\\qc";
    else if (align & Qt::AlignJustify)
        o += "\\qj";
    else if ((align & Qt::AlignRight) || (align & Qt::AlignTrailing))
        o += "\\qr";
    else
        o += "\\ql";
    QTextList* list = block.textList();
    // The list's indent is added to the block's own margin. Indent 1 with a width of 40 units at
    // 96 dpi gives 600 twips.
    double left = bf.leftMargin();
    if (list)
        left += list->format().indent() * m_doc.indentWidth();
    if (int li = tw(left))
        o += "\\li" + QByteArray::number(li);
    if (int ri = tw(bf.rightMargin()))
        o += "\\ri" + QByteArray::number(ri);
    // The label hangs 360 twips to the left, or less when the margin is smaller: with a margin of
    // 150 twips it is \fi-150, so it does not pass the text edge.
    if (list)
        o += "\\fi-" + QByteArray::number(std::min(360, std::max(0, tw(left))));
    else if (int fi = tw(bf.textIndent()))
        o += "\\fi" + QByteArray::number(fi);
    // Space recorded as added to the top margin is taken off again, never going below zero. A
    // margin of 20 units with 8 added writes 12 units.
    if (int sb = tw(std::max(0.0, bf.topMargin() - bf.doubleProperty(kSpaceAddedBefore))))
        o += "\\sb" + QByteArray::number(sb);
    if (int sa = tw(bf.bottomMargin()))
        o += "\\sa" + QByteArray::number(sa);
    switch (bf.lineHeightType()) {
    case QTextBlockFormat::ProportionalHeight:
        // With \slmult1 a single line is 240, so 150 percent becomes \sl360. Single spacing is the
        // default and is left out.
        if (std::lround(bf.lineHeight()) != 100)
            o += "\\sl" + QByteArray::number(int(std::lround(bf.lineHeight() * 240.0 / 100.0))) + "\\slmult1";
        break;
    case QTextBlockFormat::FixedHeight:
        // A negative \sl is an exact height; the positive one in the next case is a minimum.
        o += "\\sl-" + QByteArray::number(tw(bf.lineHeight())) + "\\slmult0";
        break;
    case QTextBlockFormat::MinimumHeight:
        o += "\\sl" + QByteArray::number(tw(bf.lineHeight())) + "\\slmult0";
        break;
    default:
        break;
    }
    // Qt's tab positions count from where the first line starts, RTF's from
    // the margin (or the cell's edge).
    const double origin = left + bf.textIndent();
    const bool hanging = bf.hasProperty(kHangingIndentTab);
    for (const QTextOption::Tab& tab : bf.tabPositions()) {
        if (hanging && tab.type == QTextOption::LeftTab
            && std::abs(tab.position - bf.doubleProperty(kHangingIndentTab)) < 0.01)
            continue; // the stop of the hanging indent: RTF gives it without being told
        // The kind of a stop has to come before its \tx. A left stop has no word of its own.
        if (tab.type == QTextOption::CenterTab)
            o += "\\tqc";
        else if (tab.type == QTextOption::RightTab)
            o += "\\tqr";
        else if (tab.type == QTextOption::DelimiterTab)
            o += "\\tqdec";
        // With a left margin of 40 units, a first-line indent of -20 and a tab at 20, the stop
        // lies at 40 units, or 600 twips at 96 dpi.
        o += "\\tx" + QByteArray::number(tw(origin + tab.position));
    }
    if (bf.nonBreakableLines())
        o += "\\keep";
    if (bf.pageBreakPolicy() & QTextFormat::PageBreak_AlwaysBefore)
        o += "\\pagebb";
    if (bf.background().style() != Qt::NoBrush)
        o += "\\cbpat" + QByteArray::number(colourIndex(bf.background().color()));
    // \ilvl counts from 0 where Qt's indent counts from 1. The clamp keeps it within the nine
    // levels that writeHeader() defines.
    if (list)
        o += "\\ls" + QByteArray::number(m_lists.value(list)) + "\\ilvl"
             + QByteArray::number(std::clamp(list->format().indent() - 1, 0, 8));
    // The paragraph mark's own format: it sizes an empty paragraph. (The
    // first block of a cell holds the cell's shading there, not the text's.)
    QTextCharFormat mark = block.charFormat();
    if (firstInCell)
        mark.clearProperty(QTextFormat::BackgroundBrush);
    writeCharProps(mark);
    // The label as plain text, for readers that do not understand list tables; others skip this
    // group.
    if (list) {
        o += "{\\listtext";
        writeCharProps(mark);
        writeText(list->itemText(block));
        o += "\\tab}";
    }
    QString href;
    // The three braces end the inner result group, \fldrslt and \field, which stay open while a
    // link runs. href is the link now open and empty when there is none.
    auto closeLink = [&] {
        if (!href.isEmpty())
            o += "}}}";
        href.clear();
    };
    for (auto it = block.begin(); !it.atEnd(); ++it) {
        const QTextFragment fragment = it.fragment();
        const QTextCharFormat cf = fragment.charFormat();
        const QString link = cf.isAnchor() ? cf.anchorHref() : QString();
        // Neighbouring fragments with the same target stay in one field, so a link with one bold
        // word in it is not split in two.
        if (link != href) {
            closeLink();
            if (!link.isEmpty()) {
                QString target = link;
                // A quotation mark would end the field's quoted argument early.
                target.replace(QLatin1Char('"'), QLatin1String("%22"));
                o += "{\\field{\\*\\fldinst{HYPERLINK ";
                // A target inside the document uses the \l switch and loses its hash sign: #top is
                // written as \l "top". The switch's backslash is doubled because it is text within
                // RTF.
                if (target.startsWith(QLatin1Char('#'))) {
                    o += "\\\\l \"";
                    writeText(target.mid(1));
                } else {
                    o += "\"";
                    writeText(target);
                }
                o += "\"}}{\\fldrslt{";
                href = link;
            }
        }
        // Adjacent marks with equal formats are merged by Qt into one fragment, so one mark is
        // written per character. Pictures below are handled the same way.
        if (cf.objectType() == kFootnoteObject) {
            for (qsizetype k = 0; k < fragment.text().size(); ++k)
                writeFootnote(cf);
            continue;
        }
        // Fields are written as such only in headers, footers and notes. In the body, such a
        // fragment goes on as ordinary text.
        if (const int field = cf.intProperty(kPageField); field != FieldNone && m_src != &m_doc) {
            writeField(fragment, field);
            continue;
        }
        if (cf.isImageFormat()) {
            const QTextImageFormat img = cf.toImageFormat();
            for (qsizetype k = 0; k < fragment.text().size(); ++k) {
                o += "{\\plain";
                writeCharProps(cf);
                writePicture(img);
                o += "}";
            }
            continue;
        }
        o += "{\\plain";
        writeCharProps(cf);
        // Zero-width spaces are removed only where the block is flagged as having had them added;
        // elsewhere they are part of the text and are kept.
        if (bf.boolProperty(kAddedWordBreaks))
            writeText(QString(fragment.text()).remove(QChar(0x200B)));
        else
            writeText(fragment.text());
        o += "}";
    }
    // A link may run to the end of the block, and its field has to close before the paragraph
    // mark.
    closeLink();
    if (bf.pageBreakPolicy() & QTextFormat::PageBreak_AlwaysAfter) {
        o += ending;
        o += "\\page\r\n";
        return;
    }
    o += ending;
    o += "\r\n";
}

// Writes one side of a cell, or nothing when it has no width or style. A brush that is not set
// means black.
void RtfWriter::writeBorder(const char* side, double width, const QBrush& brush, QTextFrameFormat::BorderStyle style)
{
    if (width <= 0 || style == QTextFrameFormat::BorderStyle_None)
        return;
    QByteArray& o = m_out;
    o += side;
    switch (style) {
    case QTextFrameFormat::BorderStyle_Double: o += "\\brdrdb"; break;
    case QTextFrameFormat::BorderStyle_Dotted: o += "\\brdrdot"; break;
    case QTextFrameFormat::BorderStyle_Dashed: case QTextFrameFormat::BorderStyle_DotDash:
    case QTextFrameFormat::BorderStyle_DotDotDash: o += "\\brdrdash"; break;
    default: o += "\\brdrs"; break;
    }
    // The lower bound keeps a hairline that would round to 0 twips visible.
    o += "\\brdrw" + QByteArray::number(std::clamp(tw(width), 1, 255));
    const QColor c = brush.style() != Qt::NoBrush ? brush.color() : QColor(Qt::black);
    o += "\\brdrcf" + QByteArray::number(colourIndex(c));
}

// Builds the definition of one row and returns it instead of writing it, because writeTable()
// places it before the cells of an outer table and after those of a nested one.
QByteArray RtfWriter::rowDefinition(const QTextTable* table, int row, const std::vector<int>& edges, int gap, int level)
{
    QByteArray saved;
    // writeBorder() appends to m_out, so the table's text so far is put aside and swapped back at
    // the end. A return in between would lose it.
    std::swap(saved, m_out);
    const QTextTableFormat tf = table->format();
    QByteArray& o = m_out;
    // \trgaph is the row's: take it from the row's first cell
    {
        // Without a padding of its own in the row's first cell, the table's gap passed in stays in
        // force.
        const QTextTableCellFormat first = table->cellAt(row, 0).format().toTableCellFormat();
        if (first.hasProperty(QTextFormat::TableCellLeftPadding))
            gap = std::max(0, tw(first.leftPadding()));
    }
    // The edges are the cells' borders; a table of the text (not one in a
    // cell) has its row's first text at \trleft and its \cellx measured
    // from there, a padding to the right.
    const int shift = level <= 1 ? gap : 0;
    // With a first edge of 0 and a gap of 108, the row starts at \trleft108 and each \cellx is 108
    // further right as well.
    o += "\\trowd\\trgaph" + QByteArray::number(gap) + "\\trleft" + QByteArray::number(edges.front() + shift);
    Qt::Alignment align = tf.alignment() & Qt::AlignHorizontal_Mask;
    // The stored row alignment takes precedence over the table's: 1 is centre, 2 right, other
    // values left.
    if (tf.hasProperty(kTableRowAlignment)) {
        const int rowAlign = tf.intProperty(kTableRowAlignment);
        align = rowAlign == 1 ? Qt::AlignHCenter : rowAlign == 2 ? Qt::AlignRight : Qt::AlignLeft;
    }
    if (align & Qt::AlignHCenter)
        o += "\\trqc";
    else if (align & Qt::AlignRight)
        o += "\\trqr";
    for (int c = 0; c < table->columns();) {
        const QTextTableCell cell = table->cellAt(row, c);
        const int span = std::max(1, cell.columnSpan());
        // Any position covered by a merged cell returns that cell. If it began in another column,
        // the loop moves on by one until it meets a cell's own first column.
        if (cell.column() != c) {
            ++c;
            continue;
        }
        // Of a cell spanning rows 2 to 4, row 2 gets \clvmgf and rows 3 and 4 get \clvmrg.
        // Sideways merging needs no mark, as the cell simply has a wider \cellx.
        if (cell.row() < row)
            o += "\\clvmrg";
        else if (cell.rowSpan() > 1)
            o += "\\clvmgf";
        const QTextTableCellFormat cf = cell.format().toTableCellFormat();
        if (cf.verticalAlignment() == QTextCharFormat::AlignMiddle)
            o += "\\clvertalc";
        else if (cf.verticalAlignment() == QTextCharFormat::AlignBottom)
            o += "\\clvertalb";
        // One border of its own is enough for a cell to leave the table's grid; its sides without
        // a width then stay undrawn.
        const bool own = cf.topBorder() > 0 || cf.leftBorder() > 0 || cf.bottomBorder() > 0 || cf.rightBorder() > 0;
        if (own) {
            writeBorder("\\clbrdrt", cf.topBorder(), cf.topBorderBrush(), cf.topBorderStyle());
            writeBorder("\\clbrdrl", cf.leftBorder(), cf.leftBorderBrush(), cf.leftBorderStyle());
            writeBorder("\\clbrdrb", cf.bottomBorder(), cf.bottomBorderBrush(), cf.bottomBorderStyle());
            writeBorder("\\clbrdrr", cf.rightBorder(), cf.rightBorderBrush(), cf.rightBorderStyle());
        } else if (tf.border() > 0 && tf.borderStyle() != QTextFrameFormat::BorderStyle_None) {
            // a table drawn with Qt's own grid: every cell gets its lines
            const QTextFrameFormat::BorderStyle s = QTextFrameFormat::BorderStyle_Solid;
            writeBorder("\\clbrdrt", tf.border(), tf.borderBrush(), s);
            writeBorder("\\clbrdrl", tf.border(), tf.borderBrush(), s);
            writeBorder("\\clbrdrb", tf.border(), tf.borderBrush(), s);
            writeBorder("\\clbrdrr", tf.border(), tf.borderBrush(), s);
        }
        if (cf.background().style() != Qt::NoBrush)
            o += "\\clcbpat" + QByteArray::number(colourIndex(cf.background().color()));
        // A cell padded otherwise than the row's gap says so (its left
        // padding is written \clpadt, as Word and LibreOffice read it).
        if (cf.hasProperty(QTextFormat::TableCellLeftPadding) && std::max(0, tw(cf.leftPadding())) != gap)
            o += "\\clpadft3\\clpadt" + QByteArray::number(std::max(0, tw(cf.leftPadding())));
        if (cf.hasProperty(QTextFormat::TableCellRightPadding) && std::max(0, tw(cf.rightPadding())) != gap)
            o += "\\clpadfr3\\clpadr" + QByteArray::number(std::max(0, tw(cf.rightPadding())));
        // edges has one entry more than there are columns, so a cell at column 1 spanning 2 ends
        // at edges[3]. \cellx closes the cell's definition and must follow its other properties.
        const int right = edges[std::min<size_t>(size_t(c + span), edges.size() - 1)];
        o += "\\cellx" + QByteArray::number(right + shift);
        c += span;
    }
    std::swap(saved, m_out);
    return saved;
}

// Settles the column widths, turns them into edges in twips, then writes each row's definition and
// cells. level is the depth of this table, 1 for one in running text.
void RtfWriter::writeTable(const QTextTable* table, int level)
{
    const QTextTableFormat tf = table->format();
    const int cols = table->columns();
    const int rows = table->rows();
    if (cols <= 0 || rows <= 0)
        return;

    // Column widths: fixed ones as they are, percentages of the space the
    // table has, the rest sharing what is left.
    double available = 0;
    if (QAbstractTextDocumentLayout* layout = m_src->documentLayout())
        available = layout->frameBoundingRect(const_cast<QTextTable*>(table)).width();
    available -= tf.leftMargin() + tf.rightMargin() + 2 * tf.border();
    // When the layout yields no usable width, the space between the root frame's margins is used,
    // or 600 units if the page has no width.
    if (available <= 0) {
        const QSizeF page = m_src->pageSize();
        const QTextFrameFormat root = m_src->rootFrame()->frameFormat();
        available = page.width() > 0 ? page.width() - root.leftMargin() - root.rightMargin() : 600;
    }
    const QList<QTextLength> constraints = tf.columnWidthConstraints();
    // A width of -1 marks a column still to be shared out below.
    std::vector<double> widths(cols, -1);
    double used = 0;
    int open = 0;
    for (int c = 0; c < cols; ++c) {
        if (c < constraints.size() && constraints[c].type() == QTextLength::FixedLength)
            widths[c] = constraints[c].rawValue();
        else if (c < constraints.size() && constraints[c].type() == QTextLength::PercentageLength)
            widths[c] = available * constraints[c].rawValue() / 100.0;
        if (widths[c] >= 0)
            used += widths[c];
        else
            ++open;
    }
    // With 600 units available, 200 of them fixed, two open columns get 200 each. When the fixed
    // ones use everything up, an open column still gets 30.
    for (double& w : widths)
        if (w < 0)
            w = std::max(available - used, 30.0 * open) / std::max(1, open);

    int gap = 0;
    {
        const QTextTableCellFormat first = table->cellAt(0, 0).format().toTableCellFormat();
        const double pad = first.hasProperty(QTextFormat::TableCellLeftPadding) ? first.leftPadding() : tf.cellPadding();
        gap = std::max(0, tw(pad));
    }
    // The running sum is rounded, not the single widths, so rounding errors do not add up across
    // the columns.
    std::vector<int> edges;
    double x = tf.leftMargin();
    edges.push_back(tw(x));
    for (double w : widths) {
        x += w;
        edges.push_back(tw(x));
    }

    QByteArray& o = m_out;
    for (int r = 0; r < rows; ++r) {
        const QByteArray def = rowDefinition(table, r, edges, gap, level);
        if (level <= 1)
            o += def + "\r\n";
        // Steps through the columns exactly as rowDefinition() does, because the row needs one
        // cell mark for each \cellx. A change to one loop has to be made in the other.
        for (int c = 0; c < cols;) {
            const QTextTableCell cell = table->cellAt(r, c);
            const int span = std::max(1, cell.columnSpan());
            if (cell.column() != c) {
                ++c;
                continue;
            }
            if (cell.row() < r) {
                // the lower part of a cell merged downwards: an empty cell
                o += "\\pard\\plain\\intbl";
                if (level > 1)
                    o += "\\itap" + QByteArray::number(level);
                o += level > 1 ? "\\nestcell\r\n" : "\\cell\r\n";
            } else {
                std::vector<std::pair<QTextBlock, const QTextFrame*>> items;
                for (auto it = cell.begin(); !it.atEnd(); ++it) {
                    if (QTextFrame* child = it.currentFrame())
                        items.emplace_back(QTextBlock(), child);
                    else
                        items.emplace_back(it.currentBlock(), nullptr);
                }
                // A cell without content still writes its mark, or the cells after it would move
                // one column to the left.
                if (items.empty()) {
                    o += "\\pard\\plain\\intbl";
                    if (level > 1)
                        o += "\\itap" + QByteArray::number(level);
                    o += level > 1 ? "\\nestcell\r\n" : "\\cell\r\n";
                } else {
                    writeItems(items, level, true);
                }
            }
            c += span;
        }
        // A nested row is defined after its cells, in a group that older readers skip; the
        // \nonesttables part gives those a paragraph break instead.
        if (level <= 1)
            o += "\\row\r\n";
        else
            o += "{\\*\\nesttableprops" + def + "\\nestrow}{\\nonesttables\\par}\r\n";
    }
}

} // namespace

// A new writer is made for each call, so no font, colour or list numbers carry over from one
// document to the next.
QByteArray WriteRtf(const QTextDocument& doc)
{
    RtfWriter writer(doc);
    return writer.write();
}

// Throws an Exception with the path and the system's message when opening, writing in full or
// committing fails.
void SaveRtfFile(const QTextDocument& doc, const QString& path)
{
    const QByteArray rtf = WriteRtf(doc);
    // QSaveFile writes to a temporary file and replaces the target on commit, so a failure before
    // that leaves an existing file as it was.
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(rtf) != rtf.size() || !file.commit())
        throw Exception("Cannot write file " + path.toStdString() + ": " + file.errorString().toStdString());
}

} // namespace production

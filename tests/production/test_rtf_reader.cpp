// The RTF reader: text and code pages, character and paragraph formats,
// tables, lists, pictures, hyperlinks, page settings and damaged input.
#include <gtest/gtest.h>

#include <QAbstractTextDocumentLayout>
#include <QImage>
#include <QTextCursor>
#include <QTextLayout>
#include <QTextList>

#include "production/rich_page.h"
#include "test_rtf_support.h"

using namespace production;
using namespace rtftest;

namespace {

// The text as the document holds it (no-break spaces and line separators
// kept), paragraphs separated by "\n".
QString textOf(const QByteArray& rtf)
{
    // toPlainText() would turn U+00A0 into a blank and U+2028 into a newline, and the "symbols"
    // and "line break" cases could no longer tell them from ordinary ones.
    QString text = load(rtf)->toRawText();
    text.replace(QChar::ParagraphSeparator, QLatin1Char('\n'));
    return text;
}

// find() ignores case and stops at the first match, so a test must pick a word that does not occur
// earlier. The cursor it returns stands at the end of the match, and charFormat() is the format of
// the character before it, the word's last one. A missing word is recorded as a failure and gives
// a default format.
QTextCharFormat formatAt(const QTextDocument& doc, const QString& word)
{
    const QTextCursor c = doc.find(word);
    EXPECT_FALSE(c.isNull()) << word.toStdString();
    return c.charFormat();
}

// Same search as formatAt, so the first match counts, in any case. A missing word gives an invalid
// block after the failure is recorded.
QTextBlock blockWith(const QTextDocument& doc, const QString& word)
{
    const QTextCursor c = doc.find(word);
    EXPECT_FALSE(c.isNull()) << word.toStdString();
    return c.block();
}


// Where the layout puts the character at `offset` of the block holding
// `marker`, in twips from the page's left margin.
double xOf(QTextDocument& doc, const QString& marker, int offset)
{
    const QTextBlock b = blockWith(doc, marker);
    // Asked before the lines are read, because a block has lines only once the layout has reached
    // it.
    const QRectF box = doc.documentLayout()->blockBoundingRect(b);
    const QTextLine line = b.layout()->lineForTextPosition(offset);
    EXPECT_TRUE(line.isValid()) << marker.toStdString();
    // EXPECT_TRUE does not stop the function, so an invalid line must not be used further; -1 is
    // far from the positions the tests expect.
    if (!line.isValid())
        return -1;
    // The line's x is relative to the block and the block's to the page, so the root frame's left
    // margin is taken off to count from the margin as RTF does.
    const double x = box.x() + line.cursorToX(offset) - doc.rootFrame()->frameFormat().leftMargin();
    // Layout units are dots at the layout's resolution and an inch has 1440 twips: at 96 dpi, 48
    // units are 720 twips.
    return x * 1440.0 / LayoutDpi(doc);
}

// The x of the text that follows the block's first tab.
double xAfterTab(QTextDocument& doc, const QString& marker)
{
    const QTextBlock b = blockWith(doc, marker);
    // The offset just after the tab is where the following text begins. In a block without a tab
    // indexOf gives -1 and the offset is 0, the start of the text.
    return xOf(doc, marker, int(b.text().indexOf(QLatin1Char('\t'))) + 1);
}

// A4 with 2.5 cm side margins, Times New Roman 14 pt, and the given body.
QByteArray pageWith(const QByteArray& body)
{
    // The text is 11906 - 2 * 1418 = 9070 twips wide, so the stops used below, up to 6000, fall
    // inside the line. Nothing but the closing brace follows the body, so it has to end its own
    // paragraphs and rows.
    return "{\\rtf1\\ansi\\deff0{\\fonttbl{\\f0\\froman Times New Roman;}}"
           "\\paperw11906\\paperh16838\\margl1418\\margr1418\\margt1701\\margb1418\n"
           + body + "}";
}

} // namespace

TEST(RtfReaderText, DecodesCharactersAsWritten)
{
    struct Case {
        const char* name;
        // Bytes with their length: the last case passes 14 to keep the literal's NUL bytes, at
        // which a QByteArray made from a plain literal would stop.
        QByteArray rtf;
        QString text;
    };
    const Case cases[] = {
        {"plain", "{\\rtf1\\ansi Hello world\\par}", "Hello world"},
        {"cp1252 hex", "{\\rtf1\\ansi citt\\'e0 \\'80 \\'93x\\'94}", QString::fromUtf8("città € “x”")},
        {"escaped", "{\\rtf1 a\\\\b\\{c\\}d}", "a\\b{c}d"},
        {"unicode uc1", "{\\rtf1 \\u8364?uro}", QString::fromUtf8("€uro")},
        {"unicode uc0", "{\\rtf1\\uc0 \\u8364 uro}", QString::fromUtf8("€uro")},
        {"unicode uc2 hex fallback", "{\\rtf1\\uc2\\u8220\\'93\\'93x}", QString::fromUtf8("“x")},
        {"unicode negative", "{\\rtf1 \\u-10179?\\u-8704?}", QString::fromUtf8("\xF0\x9F\x98\x80")},
        {"uc restored after group", "{\\rtf1 {\\uc3 \\u228 abcX}\\u228?Y}", QString::fromUtf8("äXäY")},
        {"ansicpg1250", "{\\rtf1\\ansi\\ansicpg1250 \\'b9\\'9a\\'e8}", QString::fromUtf8("ąšč")},
        {"font charset 238", "{\\rtf1\\ansi\\ansicpg1252{\\fonttbl{\\f0 Arial;}{\\f1\\fcharset238 Arial CE;}}\\f1 \\'e8\\f0 \\'e8}",
         QString::fromUtf8("čè")},
        {"font charset 204", "{\\rtf1\\ansi{\\fonttbl{\\f0\\fcharset204 Arial;}}\\f0 \\'c0\\'e1}", QString::fromUtf8("Аб")},
        {"symbols", "{\\rtf1 a\\tab b\\~c\\emdash d\\endash e\\bullet\\lquote x\\rquote\\ldblquote y\\rdblquote}",
         QString::fromUtf8("a\tb\u00A0c—d–e•‘x’“y”")},
        {"line break", "{\\rtf1 one\\line two}", QString::fromUtf8("one\u2028two")},
        {"backslash newline is a paragraph", "{\\rtf1 one\\\ntwo}", "one\ntwo"},
        {"unknown destination skipped", "{\\rtf1 a{\\*\\mystery {nested} text}b}", "ab"},
        // headers, footers and notes are kept beside the body: a note's
        // place in it is its mark, one object character
        {"known destinations kept out of the body",
         "{\\rtf1{\\info{\\title T}{\\author A}}{\\header H}{\\footer F}a{\\footnote N}b}",
         QString::fromUtf8("a\uFFFCb")},
        {"hidden text", "{\\rtf1 a{\\v hidden}b}", "ab"},
        {"field result only", "{\\rtf1 {\\field{\\*\\fldinst PAGE}{\\fldrslt 7}}}", "7"},
        {"spaced control words", "{\\rtf1 \\b  bold \\b0 x}", " bold x"},
        {"trailing nul and blanks", QByteArray("{\\rtf1 ok}\r\n\0", 14), "ok"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QString text = textOf(c.rtf);
        EXPECT_EQ(text, c.text);
    }
}

TEST(RtfReaderText, EmptyDocumentIsLoaded)
{
    // An RTF group with no text is a complete document: loaded, not damaged, and empty. Input cut
    // off before its first words is reported differently, as the damage tests below show.
    RtfReadResult r;
    auto doc = load("{\\rtf1}", &r);
    EXPECT_TRUE(r.loaded);
    EXPECT_FALSE(r.damaged);
    EXPECT_TRUE(doc->toPlainText().isEmpty());
}

TEST(RtfReaderFormats, CharacterFormats)
{
    auto doc = load(fixture("formats.rtf"));
    EXPECT_EQ(formatAt(*doc, "grassetto").fontWeight(), QFont::Bold);
    EXPECT_EQ(formatAt(*doc, "Normale").fontWeight(), QFont::Normal);
    EXPECT_TRUE(formatAt(*doc, "corsivo").fontItalic());
    EXPECT_EQ(formatAt(*doc, "sottolineato").underlineStyle(), QTextCharFormat::SingleUnderline);
    EXPECT_TRUE(formatAt(*doc, "barrato").fontStrikeOut());
    // value(0) gives an empty string when no family is set, so a missing font fails the comparison
    // instead of reading past the list.
    EXPECT_EQ(formatAt(*doc, "Normale").fontFamilies().toStringList().value(0), "Calibri");
    EXPECT_DOUBLE_EQ(formatAt(*doc, "Normale").fontPointSize(), 11.0);
    const QTextCharFormat red = formatAt(*doc, "Rosso");
    EXPECT_EQ(red.foreground().color(), QColor(255, 0, 0));
    // \fs counts half-points, so sizes come out as half the number in the file; 16 points are
    // written as \fs32.
    EXPECT_DOUBLE_EQ(red.fontPointSize(), 16.0);
    EXPECT_EQ(red.fontFamilies().toStringList().value(0), "Times New Roman");
    EXPECT_EQ(formatAt(*doc, "evidenziato").background().color(), QColor(255, 255, 0));

    // x², H₂O
    const QTextBlock first = doc->begin();
    // The first paragraph holds two separate "2" characters, which a search for the text could not
    // tell apart. Walking the fragments finds each by its vertical alignment.
    bool sawSuper = false, sawSub = false;
    for (auto it = first.begin(); !it.atEnd(); ++it) {
        const auto va = it.fragment().charFormat().verticalAlignment();
        if (it.fragment().text() == "2" && va == QTextCharFormat::AlignSuperScript)
            sawSuper = true;
        if (it.fragment().text() == "2" && va == QTextCharFormat::AlignSubScript)
            sawSub = true;
    }
    EXPECT_TRUE(sawSuper);
    EXPECT_TRUE(sawSub);

    // Hidden text is dropped on reading, while the visible words of the same file stay.
    EXPECT_TRUE(doc->find("testo nascosto").isNull());
    EXPECT_FALSE(doc->find("visibile").isNull());
    // One sentence brings together characters from several code pages, so a font's character set
    // leaking into the next run would break the match. On failure the whole text is printed.
    EXPECT_FALSE(doc->find(QString::fromUtf8("città, perché, € 100, € euro, čąš.")).isNull())
        << doc->toPlainText().toStdString();
    EXPECT_FALSE(doc->find(QString::fromUtf8("“virgolette”")).isNull());
}

TEST(RtfReaderFormats, PlainAndPardReset)
{
    // The first paragraph sets font, size, bold, italic and centring. \pard has to undo the
    // alignment and \plain the character formats, each a separate reset; without either one the
    // word small would inherit from big.
    auto doc = load("{\\rtf1{\\fonttbl{\\f0 Arial;}{\\f1 Courier New;}}\\deff0\\f1\\fs40\\b\\i\\qc big\\par"
                    "\\pard\\plain small\\par}");
    const QTextCharFormat small = formatAt(*doc, "small");
    EXPECT_EQ(small.fontWeight(), QFont::Normal);
    EXPECT_FALSE(small.fontItalic());
    // \plain goes back to RTF's default of 24 half-points, 12 points, and to the font named by
    // \deff0, here Arial.
    EXPECT_DOUBLE_EQ(small.fontPointSize(), 12.0);
    EXPECT_EQ(small.fontFamilies().toStringList().value(0), "Arial");
    // The mask leaves out vertical alignment flags, which may be set in the same value.
    EXPECT_EQ(blockWith(*doc, "big").blockFormat().alignment() & Qt::AlignHorizontal_Mask, Qt::AlignHCenter);
    EXPECT_EQ(blockWith(*doc, "small").blockFormat().alignment() & Qt::AlignHorizontal_Mask, Qt::AlignLeft);
}

TEST(RtfReaderFormats, ParagraphFormats)
{
    auto doc = load(fixture("formats.rtf"));
    // Layout units in one twip. Indents and spacing below are written as the file's twips times u,
    // so the checks hold at whatever resolution the document is laid out.
    const double u = TwipsToLayout(*doc, 1.0);
    const QTextBlockFormat j = blockWith(*doc, "giustificato").blockFormat();
    EXPECT_EQ(j.alignment() & Qt::AlignHorizontal_Mask, Qt::AlignJustify);
    EXPECT_NEAR(j.leftMargin(), 720 * u, 0.01);
    EXPECT_NEAR(j.rightMargin(), 360 * u, 0.01);
    // The first-line indent is kept relative to the left margin: the first line starts at 720 -
    // 360 = 360 twips and the others at 720.
    EXPECT_NEAR(j.textIndent(), -360 * u, 0.01);
    EXPECT_NEAR(j.topMargin(), 120 * u, 0.01);
    EXPECT_NEAR(j.bottomMargin(), 240 * u, 0.01);

    const QTextBlockFormat first = doc->begin().blockFormat();
    // With \slmult1 the value counts 240ths of a single line: 276 / 240 = 1.15, so 115 percent.
    EXPECT_EQ(first.lineHeightType(), QTextBlockFormat::ProportionalHeight);
    EXPECT_NEAR(first.lineHeight(), 115.0, 0.01); // \sl276\slmult1

    const QTextBlockFormat exact = blockWith(*doc, "Interlinea").blockFormat();
    // An exact line height is a length and not a share of the font's line: 400 twips are 20
    // points, whatever the text's size.
    EXPECT_EQ(exact.lineHeightType(), QTextBlockFormat::FixedHeight);
    EXPECT_NEAR(exact.lineHeight(), 400 * u, 0.01);

    // The stops come in the order of their positions, each with the type set for it. The size is
    // asserted first because the checks below index the list.
    const QList<QTextOption::Tab> tabs = blockWith(*doc, "A\tB").blockFormat().tabPositions();
    ASSERT_EQ(tabs.size(), 3);
    EXPECT_NEAR(tabs[0].position, 1440 * u, 0.01);
    EXPECT_EQ(tabs[0].type, QTextOption::LeftTab);
    EXPECT_NEAR(tabs[1].position, 3000 * u, 0.01);
    EXPECT_EQ(tabs[1].type, QTextOption::CenterTab);
    EXPECT_NEAR(tabs[2].position, 5000 * u, 0.01);
    EXPECT_EQ(tabs[2].type, QTextOption::RightTab);

    // Two separate paragraph properties: the lines are kept together on one page, and a page break
    // comes before the paragraph.
    const QTextBlockFormat page = blockWith(*doc, "Nuova pagina").blockFormat();
    EXPECT_TRUE(page.nonBreakableLines());
    EXPECT_TRUE(page.pageBreakPolicy() & QTextFormat::PageBreak_AlwaysBefore);
}

TEST(RtfReaderFormats, TabStopsCountFromTheMargin)
{
    // Tab stops are measured from the page's left margin, whatever the
    // paragraph's indents; with a negative first-line indent the left indent
    // is a stop of the first line too (it wins when no explicit stop comes
    // before it). Each row: paragraph controls, text (the tab after the first
    // character), where the text after the tab starts, in twips.
    struct Case {
        const char* name;
        const char* para;
        const char* text;
        double expected;
    };
    // In the hanging rows the first line starts at 680 - 340 = 340 twips. Stops at 0 and 340 are
    // already behind the bullet, so the left indent at 680 is next; a stop at 560 comes before the
    // indent and wins, one at 1020 comes after it and loses. An expected value of -1 marks the row
    // with two tabs, which has two positions to check.
    const Case cases[] = {
        {"no indent", "\\tx1440", "A\\tab after", 1440},
        {"left indent", "\\li720\\tx2880", "A\\tab after", 2880},
        {"first-line indent", "\\li720\\fi360\\tx2880", "A\\tab after", 2880},
        {"hanging, stop at the indent", "\\fi-340\\li680\\tx680", "\\bullet\\tab after", 680},
        {"hanging, no stop", "\\fi-340\\li680", "\\bullet\\tab after", 680},
        {"hanging, stop at the first line", "\\fi-340\\li680\\tx340", "\\bullet\\tab after", 680},
        {"hanging, stop at the margin", "\\fi-340\\li680\\tx0", "\\bullet\\tab after", 680},
        {"hanging, stop past the indent", "\\fi-340\\li680\\tx1020", "\\bullet\\tab after", 680},
        {"hanging, stop before the indent", "\\fi-340\\li680\\tx560", "\\bullet\\tab after", 560},
        {"hanging, second tab", "\\fi-340\\li680\\tx2268", "\\bullet\\tab x\\tab after", -1},
        {"justified hanging", "\\qj\\fi-567\\li1134\\tx1134", "1.\\tab after", 1134},
        {"right indent only", "\\ri2000\\tx3000", "A\\tab after", 3000},
        {"in a later line", "\\li720\\tx2880", "A\\line B\\tab after", 2880},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each row is loaded as a document of its own, so its tab is the first one in the block
        // that holds "after".
        auto doc = load(pageWith(QByteArray("\\pard\\plain") + c.para + "\\f0\\fs28 " + c.text + "\\par"));
        if (c.expected < 0) {
            // the second tab goes on to the explicit stop
            const QTextBlock b = blockWith(*doc, "after");
            // lastIndexOf picks the second tab: the first one stops at the left indent, 680, and
            // the second goes on to the explicit stop at 2268. The tolerance of 20 twips is one
            // point.
            EXPECT_NEAR(xOf(*doc, "after", int(b.text().lastIndexOf(QLatin1Char('\t'))) + 1), 2268, 20);
            EXPECT_NEAR(xAfterTab(*doc, "after"), 680, 20);
        } else {
            EXPECT_NEAR(xAfterTab(*doc, "after"), c.expected, 20);
        }
    }
}

TEST(RtfReaderFormats, RightAndCentreTabStopsCountFromTheMargin)
{
    auto doc = load(pageWith("\\pard\\plain\\li1000\\fi500\\tqr\\tx6000 A\\tab right\\par"
                             "\\pard\\plain\\li1000\\tqc\\tx5000 A\\tab centre\\par"));
    const QTextBlock right = blockWith(*doc, "right");
    // At a right stop the text ends at the stop, so the position after the last character is
    // measured. 6000 counts from the margin even though the line starts at 1000 + 500 twips.
    EXPECT_NEAR(xOf(*doc, "right", int(right.text().size())), 6000, 20);
    const QTextBlock centre = blockWith(*doc, "centre");
    const double from = xOf(*doc, "centre", int(centre.text().indexOf(QLatin1Char('\t'))) + 1);
    const double to = xOf(*doc, "centre", int(centre.text().size()));
    // Text at a centre stop has its middle there: half way between the start of the word after the
    // tab and its end must be 5000.
    EXPECT_NEAR((from + to) / 2, 5000, 20);
}

TEST(RtfReaderFormats, TabStopsOfListParagraphs)
{
    // A list item's text starts at its left indent; its stops still count
    // from the margin.
    const QByteArray rtf = pageWith(
        "{\\*\\listtable{\\list\\listtemplateid1{\\listlevel\\levelnfc23\\levelstartat1{\\leveltext\\'01\\'95;}"
        "{\\levelnumbers;}\\fi-360\\li720}\\listid1}}"
        "{\\*\\listoverridetable{\\listoverride\\listid1\\listoverridecount0\\ls1}}"
        "\\pard\\plain\\ls1\\ilvl0\\fi-360\\li1440\\tx3600{\\listtext\\'95\\tab}item\\tab after\\par");
    auto doc = load(rtf);
    // If the paragraph were no list item, the \listtext bullet and its tab would stay in the text,
    // and both positions measured below would belong to other characters.
    ASSERT_NE(blockWith(*doc, "after").textList(), nullptr);
    // Offset 0 is the item's own text, at the paragraph's \li1440 and neither at the level's 720
    // nor at 1440 - 360, where the hanging number begins.
    EXPECT_NEAR(xOf(*doc, "after", 0), 1440, 20);
    EXPECT_NEAR(xAfterTab(*doc, "after"), 3600, 20);
}

TEST(RtfReaderFormats, PageBreakStartsTheNextParagraphOnANewPage)
{
    auto doc = load("{\\rtf1 one\\page two\\par}");
    ASSERT_EQ(doc->blockCount(), 2);
    // \page in the middle of a paragraph ends that paragraph and puts the break on the one that
    // follows, so the first block must stay without it.
    EXPECT_FALSE(doc->begin().blockFormat().pageBreakPolicy() & QTextFormat::PageBreak_AlwaysBefore);
    EXPECT_TRUE(doc->begin().next().blockFormat().pageBreakPolicy() & QTextFormat::PageBreak_AlwaysBefore);
    // The layout has to honour the break as well: three short words would otherwise fit on one
    // page.
    EXPECT_EQ(doc->pageCount(), 2);
}

TEST(RtfReaderFormats, StyleSheetStylesApply)
{
    // The heading names its style and repeats none of the style's formats, so bold, Georgia, 36
    // half-points and centring can come from the style sheet alone. The second paragraph names no
    // style after \pard\plain and must have none of them.
    auto doc = load("{\\rtf1{\\fonttbl{\\f0 Arial;}{\\f1 Georgia;}}{\\stylesheet{\\s0 Normal;}{\\s2\\qc\\b\\f1\\fs36 Title;}}"
                    "\\pard\\s2 Heading\\par\\pard\\plain Body\\par}");
    const QTextCharFormat h = formatAt(*doc, "Heading");
    EXPECT_EQ(h.fontWeight(), QFont::Bold);
    EXPECT_DOUBLE_EQ(h.fontPointSize(), 18.0);
    EXPECT_EQ(h.fontFamilies().toStringList().value(0), "Georgia");
    EXPECT_EQ(blockWith(*doc, "Heading").blockFormat().alignment() & Qt::AlignHorizontal_Mask, Qt::AlignHCenter);
    EXPECT_EQ(formatAt(*doc, "Body").fontWeight(), QFont::Normal);
}

TEST(RtfReaderPage, PageAttributesAsGiven)
{
    struct Case {
        const char* file;
        // Values as the file gives them, with 0 for one it does not name; page is what the
        // document ends up with once the gaps are filled from the defaults.
        PageAttributes given;
        PageSetup page;
    };
    // partial-page.rtf shows the filling: 12240, 0, 2000, 0, 0, 0 becomes 12240, 16838, 2000,
    // 1134, 1134, 1134. formats.rtf and libreoffice-writer.rtf both end at the default page, one
    // by naming nothing and the other by naming the same values, and the given attributes tell
    // them apart.
    const Case cases[] = {
        {"formats.rtf", {0, 0, 0, 0, 0, 0}, PageSetup{}},
        {"partial-page.rtf", {12240, 0, 2000, 0, 0, 0}, PageSetup{12240, 16838, 2000, 1134, 1134, 1134}},
        {"letter-landscape.rtf", {15840, 12240, 720, 720, 720, 720}, PageSetup{15840, 12240, 720, 720, 720, 720}},
        {"poster-merged.rtf", {11906, 16838, 1134, 1417, 1134, 1134}, PageSetup{11906, 16838, 1134, 1417, 1134, 1134}},
        {"libreoffice-writer.rtf", {11906, 16838, 1134, 1134, 1134, 1134}, PageSetup{}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        RtfReadResult r;
        auto doc = load(fixture(c.file), &r);
        EXPECT_TRUE(r.loaded);
        EXPECT_EQ(r.pageAttributes, c.given);
        // Reads the page back from the document itself, so it also checks that twips survive the
        // conversion to layout units and back.
        EXPECT_EQ(DocumentPageSetup(*doc), c.page);
        // the page lives on the document: paper as page size, margins on the root frame
        EXPECT_NEAR(doc->pageSize().width(), TwipsToLayout(*doc, c.page.paperWidth), 0.01);
        EXPECT_NEAR(doc->rootFrame()->frameFormat().topMargin(), TwipsToLayout(*doc, c.page.marginTop), 0.01);
    }
}

TEST(RtfReaderTables, CellsMergesBordersAndNesting)
{
    auto doc = load(fixture("tables.rtf"));
    const auto all = tables(*doc);
    // Asserted because the next lines index the list; the outer table is expected first and the
    // nested one after it.
    ASSERT_EQ(all.size(), 2u);
    QTextTable* outer = all[0];
    QTextTable* inner = all[1];
    EXPECT_EQ(outer->rows(), 3);
    EXPECT_EQ(outer->columns(), 3);
    // A1 spans two rows, B2 spans two columns
    EXPECT_EQ(outer->cellAt(0, 0).rowSpan(), 2);
    // A merged area answers for its first cell, so row 1, column 1 reports the width of two
    // columns.
    EXPECT_EQ(outer->cellAt(1, 1).columnSpan(), 2);
    const QTextTableCellFormat a1 = outer->cellAt(0, 0).format().toTableCellFormat();
    EXPECT_EQ(a1.background().color(), QColor(200, 220, 255));
    // Border widths and cell padding are converted from twips like the indents: 15 twips are 0.75
    // points and 108 are 5.4.
    EXPECT_NEAR(a1.topBorder(), TwipsToLayout(*doc, 15), 0.01);
    EXPECT_EQ(a1.topBorderBrush().color(), QColor(255, 0, 0));
    EXPECT_NEAR(a1.leftPadding(), TwipsToLayout(*doc, 108), 0.01);
    const QList<QTextLength> widths = outer->format().columnWidthConstraints();
    // One width for each column of the grid, not for each cell, so the merged cells do not shorten
    // the list.
    ASSERT_EQ(widths.size(), 3);
    EXPECT_NEAR(widths[0].rawValue(), TwipsToLayout(*doc, 3108), 0.01);
    EXPECT_NEAR(widths[1].rawValue(), TwipsToLayout(*doc, 3000), 0.01);

    EXPECT_EQ(inner->rows(), 2);
    EXPECT_EQ(inner->columns(), 2);
    EXPECT_EQ(inner->cellAt(1, 1).firstCursorPosition().block().text(), "N22");
    // the nested table sits in cell C3, before the cell's last paragraph
    QTextTableCell c3 = outer->cellAt(2, 2);
    // A nested table has no cell index of its own in the outer one. That its first and last
    // positions lie within the positions of C3 shows where it was inserted.
    EXPECT_GE(inner->firstPosition(), c3.firstPosition());
    EXPECT_LE(inner->lastPosition(), c3.lastPosition());
    EXPECT_EQ(c3.lastCursorPosition().block().text(), "C3 dopo");
    EXPECT_EQ(outer->cellAt(2, 1).firstCursorPosition().block().text(), "B3 prima riga");
    // A \par inside a cell starts a second block in the same cell and not a new row or cell.
    EXPECT_EQ(outer->cellAt(2, 1).firstCursorPosition().block().next().text(), "B3 seconda riga");

    const QString text = doc->toPlainText();
    // The paragraphs around the table stay outside it, in their order: text after the last row
    // must not end up in a cell.
    EXPECT_TRUE(text.startsWith("Prima della tabella"));
    EXPECT_TRUE(text.trimmed().endsWith("Dopo la tabella"));
}

TEST(RtfReaderTables, CellParagraphsKeepTheirSpacing)
{
    // Space before and after and line spacing of a paragraph in a cell make
    // its row taller, as they would outside a table. Each row: the cell's
    // paragraph controls and how much taller than a plain row it is, in twips.
    struct Case {
        const char* name;
        const char* para;
        // Negative values are markers, not sizes: -1 is the exact line height and -2 double
        // spacing, whose growth depends on the height of the plain line and is worked out in the
        // loop.
        double growth;
    };
    const Case cases[] = {
        {"space before", "\\sb200", 200},
        {"space after", "\\sa200", 200},
        {"both", "\\sb80\\sa80", 160},
        {"both, larger", "\\sb200\\sa200", 400},
        {"exact line height", "\\sl-800\\slmult0", -1},
        {"double spacing", "\\sl480\\slmult1", -2},
    };
    // Builds a table of one cell with the given paragraph controls and returns its height in
    // twips. The top and bottom borders are 10 twips each, which is the 20 taken off in the checks
    // below.
    auto heightOf = [](const QByteArray& para, const QByteArray& text) {
        auto doc = load(pageWith("\\trowd\\trgaph85\\trleft0\\clbrdrt\\brdrs\\brdrw10\\clbrdrb\\brdrs\\brdrw10"
                                 "\\cellx3000\\pard\\plain\\intbl\\ql"
                                 + para + "\\f0\\fs24 " + text + "\\cell\\row\\pard\\par"));
        const auto all = tables(*doc);
        EXPECT_EQ(all.size(), 1u);
        // The failed EXPECT does not leave the lambda, so this keeps all[0] from being read; the
        // -1 then fails the ASSERT_GT on the plain row.
        if (all.empty())
            return -1.0;
        return doc->documentLayout()->frameBoundingRect(all[0]).height() * 1440.0 / LayoutDpi(*doc);
    };
    const double plain = heightOf("", "riga");
    const double plainTwoLines = heightOf("", "riga\\line due");
    // A 12-point line is at least 240 twips high, so a smaller height means that the measurement
    // itself went wrong and comparing with it would be useless.
    ASSERT_GT(plain, 200);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The row goes from one plain line plus borders to 800 plus borders, so it grows by 800 -
        // (plain - 20). If plain is 296, the line is 276 and the growth 524.
        if (c.growth == -1) {
            // an exact line height of 800 twips makes the row 800 plus its borders
            EXPECT_NEAR(heightOf(c.para, "riga") - plain, 800 - (plain - 20 - 0), 30);
        } else if (c.growth == -2) {
            // two lines at double spacing: each line twice as high
            EXPECT_NEAR(heightOf(c.para, "riga\\line due") - 20, 2 * (plainTwoLines - 20), 40);
        } else {
            // Only the paragraph's controls differ between the two tables, so borders and line
            // height cancel out and the difference is the spacing: 80 + 80 = 160, 200 + 200 = 400.
            EXPECT_NEAR(heightOf(c.para, "riga") - plain, c.growth, 10);
        }
    }
}

TEST(RtfReaderTables, SpacingInRowsAndBetweenParagraphsOfACell)
{
    // Rows of one table with growing spacing, and a cell of two paragraphs.
    auto row = [](const char* para, const char* text) {
        // The first literal is wrapped in QByteArray so that + joins bytes; two plain character
        // pointers cannot be added.
        return QByteArray("\\trowd\\trgaph85\\trleft0\\clbrdrt\\brdrs\\brdrw10\\clbrdrb\\brdrs\\brdrw10\\cellx3000"
                          "\\pard\\plain\\intbl\\ql")
               + para + "\\f0\\fs24 " + text + "\\cell\\row\n";
    };
    auto doc = load(pageWith(row("\\sb0\\sa0", "riga sb0") + row("\\sb80\\sa80", "riga sb80")
                             + row("\\sb200\\sa200", "riga sb200")
                             + row("", "prima\\par\\pard\\plain\\intbl\\sb300\\f0\\fs24 seconda") + "\\pard\\par"));
    // Top of the first text line of the paragraph, in twips down the document: the block's y plus
    // the line's y inside it. It measures where the text is, wherever the layout has put the space
    // above it.
    auto lineTop = [&](const QString& word) {
        const QTextBlock b = blockWith(*doc, word);
        return (doc->documentLayout()->blockBoundingRect(b).y() + b.layout()->lineAt(0).y()) * 1440.0
               / LayoutDpi(*doc);
    };
    // From one row's text to the next: the row (its text and the spacing
    // around it) plus the next row's space before.
    const double step0 = lineTop("riga sb80") - lineTop("riga sb0");  // line + 0 + 80
    const double step1 = lineTop("riga sb200") - lineTop("riga sb80"); // line + 80 + 200
    const double step2 = lineTop("prima") - lineTop("riga sb200");     // line + 200 + 0
    // The line height is in both steps and cancels out: (80 + 200) - (0 + 80) = 200.
    EXPECT_NEAR(step1 - step0, 200, 10);
    // Likewise (200 + 0) - (0 + 80) = 120.
    EXPECT_NEAR(step2 - step0, 120, 10);
    // inside the cell: the second paragraph's space before
    const double inCell = lineTop("seconda") - lineTop("prima");
    // step2 holds 200 twips of space after, so step2 - 200 is one line with its borders. What
    // remains of the distance inside the cell is the second paragraph's \sb300.
    EXPECT_NEAR(inCell - (step2 - 200), 300, 10);
}

TEST(RtfReaderTables, RowDefinitionGivenOnlyAtTheEnd)
{
    // Some writers repeat (or only give) the row definition just before \row.
    auto doc = load("{\\rtf1\\pard\\intbl a\\cell b\\cell\\trowd\\cellx1000\\cellx3000\\row\\pard after\\par}");
    // Both cells are complete before the first \trowd, so their text must be held until the
    // definition gives the columns. Losing or misplacing it would show in the column count or in
    // the second cell's text.
    const auto all = tables(*doc);
    ASSERT_EQ(all.size(), 1u);
    EXPECT_EQ(all[0]->columns(), 2);
    EXPECT_EQ(all[0]->cellAt(0, 1).firstCursorPosition().block().text(), "b");
}

TEST(RtfReaderLists, WordAndWordPadLists)
{
    auto doc = load(fixture("lists.rtf"));
    struct Expect {
        const char* text;
        QTextListFormat::Style style;
        QString item;
    };
    const Expect expected[] = {
        {"Primo punto", QTextListFormat::ListDisc, QString::fromUtf8("\u2022")},
        {"Secondo punto", QTextListFormat::ListDisc, QString::fromUtf8("\u2022")},
        {"Sottopunto", QTextListFormat::ListCircle, QString::fromUtf8("\u25e6")},
        {"Uno", QTextListFormat::ListDecimal, "1."},
        {"Due", QTextListFormat::ListDecimal, "2."},
        {"Due a", QTextListFormat::ListLowerAlpha, "a)"},  // its level text is "\'01)"
        {"Tre", QTextListFormat::ListDecimal, "3."},
        {"WordPad uno", QTextListFormat::ListDisc, QString::fromUtf8("\u2022")},
        {"WordPad due", QTextListFormat::ListDisc, QString::fromUtf8("\u2022")},
    };
    for (const Expect& e : expected) {
        SCOPED_TRACE(e.text);
        QTextBlock b;
        // The whole paragraph is compared, because a search for "Uno" or "Due" would also match
        // inside "WordPad uno" and "Due a".
        for (QTextBlock x = doc->begin(); x.isValid(); x = x.next())
            if (x.text() == QString::fromUtf8(e.text))
                b = x;
        ASSERT_TRUE(b.isValid());
        ASSERT_NE(b.textList(), nullptr);
        EXPECT_EQ(b.textList()->format().style(), e.style);
        // For numbers the text of the item is compared as well, which checks both the counting and
        // the punctuation. "Due a" must not disturb the outer count: "Tre" is still 3.
        if (e.style == QTextListFormat::ListDecimal || e.style == QTextListFormat::ListLowerAlpha) {
            EXPECT_EQ(b.textList()->itemText(b), e.item);
        }
    }
    // the written numbers (\listtext, \pntext) are not repeated in the text
    EXPECT_TRUE(doc->find("1.").isNull());
    // The paragraphs before and after the lists must stay plain, so a list has to end where the
    // file ends it.
    EXPECT_EQ(blockWith(*doc, "Fine").textList(), nullptr);
    EXPECT_EQ(blockWith(*doc, "Elenco numerato").textList(), nullptr);
}

// The paragraph whose whole text is text.
QTextBlock paragraph(const QTextDocument& doc, const char* text)
{
    // Compares the whole text, with case, since several texts here are the beginning of others
    // ("Uno", "Uno punto uno"). Without a match a failure is recorded and the block returned is
    // invalid, so callers must check it or its list before going on.
    for (QTextBlock b = doc.begin(); b.isValid(); b = b.next())
        if (b.text() == QString::fromLatin1(text))
            return b;
    ADD_FAILURE() << "no paragraph " << text;
    return {};
}

TEST(RtfReaderLists, MultiLevelNumbersFollowTheLevelTexts)
{
    // Word's outline numbering: each level's \leveltext carries the numbers
    // of the levels above it.
    const std::pair<const char*, const char*> expected[] = {
        {"Uno", "1."},
        {"Uno punto uno", "1.1."},
        {"Uno punto uno punto uno", "1.1.1."},
        {"Uno punto uno punto due", "1.1.2."},
        {"Uno punto due", "1.2."},
        {"Uno punto due punto uno", "1.2.1."},
        {"Due", "2."},
        {"Due punto uno", "2.1."},
    };
    // An ASSERT in here leaves just the lambda, so the second pass still runs when the first one
    // fails.
    auto check = [&](const QTextDocument& doc) {
        for (const auto& [text, number] : expected) {
            SCOPED_TRACE(text);
            const QTextBlock b = paragraph(doc, text);
            ASSERT_TRUE(b.isValid());
            ASSERT_NE(b.textList(), nullptr);
            // itemText() is the number as shown, so this checks the counting of each level, its
            // restart under a new parent and the punctuation together. After 1.2.1. the text "Due"
            // goes back to 2., and the level below starts again at 2.1.
            EXPECT_EQ(b.textList()->itemText(b), QString::fromLatin1(number));
        }
        EXPECT_EQ(paragraph(doc, "Fine.").textList(), nullptr);
    };
    auto doc = load(fixture("multilevel_list.rtf"));
    {
        SCOPED_TRACE("read");
        check(*doc);
    }
    // Written and read again (an archived text): the same numbers.
    auto again = load(production::WriteRtf(*doc));
    {
        // The trace tells which pass failed: an error here alone points at what WriteRtf wrote,
        // not at reading the fixture.
        SCOPED_TRACE("written and read again");
        check(*again);
    }
}

TEST(RtfReaderLists, LevelTextPunctuationAndStylesOfTheLevelsAbove)
{
    // "(1)" at the top, "1-a" below it; a level text without its own number
    // keeps the plain form.
    const QByteArray rtf =
        "{\\rtf1{\\*\\listtable{\\list{\\listlevel\\levelnfc0{\\leveltext\\'03(\\'00);}}"
        "{\\listlevel\\levelnfc4{\\leveltext\\'03\\'00-\\'01;}}{\\listlevel\\levelnfc0{\\leveltext\\'01x;}}"
        "\\listid5}}{\\*\\listoverridetable{\\listoverride\\listid5\\ls3}}"
        "\\pard\\ls3\\ilvl0 alfa\\par\\pard\\ls3\\ilvl0 beta\\par\\pard\\ls3\\ilvl1 beta uno\\par"
        "\\pard\\ls3\\ilvl1 beta due\\par\\pard\\ls3\\ilvl2 senza\\par}";
    // The first \'NN of a \leveltext is its length; later ones below the level count stand for the
    // number of that level. \'03(\'00) is three characters, a bracket, the level's number and a
    // bracket: "(1)". \'03\'00-\'01 joins the number above and its own letter.
    auto doc = load(rtf);
    // "beta" is the second item, so the items under it begin with 2, and \levelnfc4 counts them as
    // a, b. The third level's text is a bare x with no number in it, which gives the plain "1.".
    const std::pair<const char*, const char*> expected[] = {
        {"alfa", "(1)"}, {"beta", "(2)"}, {"beta uno", "2-a"}, {"beta due", "2-b"}, {"senza", "1."}};
    for (const auto& [text, number] : expected) {
        SCOPED_TRACE(text);
        const QTextBlock b = paragraph(*doc, text);
        // An invalid block has no list, so a paragraph that was not found stops the test here too.
        ASSERT_NE(b.textList(), nullptr);
        EXPECT_EQ(b.textList()->itemText(b), QString::fromLatin1(number));
    }
}

TEST(RtfReaderLists, NumberTextStaysWhenThereIsNoListTable)
{
    // \ls3 has no list table to refer to, so no list can be built. The number the file wrote is
    // then the one copy there is, and it stays in the text with its tab.
    auto doc = load("{\\rtf1\\pard\\ls3{\\listtext 1.\\tab}Item\\par}");
    EXPECT_EQ(doc->toPlainText(), "1.\tItem");
}

TEST(RtfReaderFields, HyperlinksBecomeAnchors)
{
    struct Case {
        const char* name;
        QByteArray rtf;
        QString word;
        QString href;
    };
    // A switch's backslash is itself escaped in RTF, so \\l in the file is the field's \l. It
    // makes the name a target inside the document, written with a leading #, while \o gives a tip
    // that is not part of the address. An address without quotes ends at the blank.
    const Case cases[] = {
        {"quoted", "{\\rtf1{\\field{\\*\\fldinst{HYPERLINK \"https://a.example/x?y=1\"}}{\\fldrslt{link}}}}", "link",
         "https://a.example/x?y=1"},
        {"unquoted", "{\\rtf1{\\field{\\*\\fldinst HYPERLINK http://b.example/ }{\\fldrslt here}}}", "here", "http://b.example/"},
        {"local anchor", "{\\rtf1{\\field{\\*\\fldinst HYPERLINK \\\\l \"sez2\"}{\\fldrslt jump}}}", "jump", "#sez2"},
        {"with switches", "{\\rtf1{\\field{\\*\\fldinst HYPERLINK \"http://c.example/\" \\\\o \"tip\"}{\\fldrslt c}}}", "c",
         "http://c.example/"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto doc = load(c.rtf);
        const QTextCharFormat f = formatAt(*doc, c.word);
        EXPECT_TRUE(f.isAnchor());
        // The address comes from the field's instruction and the word from its result; the two are
        // independent, as with the poster's link below, whose shown text has no scheme.
        EXPECT_EQ(f.anchorHref(), c.href);
    }
    auto doc = load(fixture("poster-merged.rtf"));
    EXPECT_EQ(formatAt(*doc, "www.comune").anchorHref(), "https://www.comune.roccaverde.example.it/imu");
    // The text before the field must not become part of the link.
    EXPECT_FALSE(formatAt(*doc, "Informazioni").isAnchor());
}

TEST(RtfReaderPictures, PngJpegAndMetafiles)
{
    const QImage image = testImage(40, 20);
    // The same picture in two encodings: PNG keeps the pixels exactly, JPEG changes colours
    // slightly, which is why the colour checks below use wide limits.
    QByteArray png, jpeg;
    {
        QBuffer b(&png);
        b.open(QIODevice::WriteOnly);
        image.save(&b, "PNG");
        QBuffer j(&jpeg);
        j.open(QIODevice::WriteOnly);
        image.save(&j, "JPEG", 95);
    }
    struct Case {
        const char* name;
        QByteArray rtf;
        // Size on paper after scaling, not the picture's pixels: a goal of 1200 x 600 at 50 and
        // 200 percent is 600 x 1200.
        QSizeF twips; // expected shown size
    };
    const QByteArray emf = emfOf(image, 2000, 1000); // 20 x 10 mm frame
    // Without a goal size a PNG counts 15 twips a pixel (1440 / 96), so 40 pixels are 600 twips.
    // Metafile sizes are hundredths of a millimetre: 1058 * 1440 / 2540 is about 600. After \binN
    // and one blank come N raw bytes, in which braces and backslashes mean nothing. The shape
    // cases carry the picture two or three times, for readers of different abilities.
    const Case cases[] = {
        {"png hex with goal", "{\\rtf1{\\pict\\pngblip\\picw40\\pich20\\picwgoal1200\\pichgoal600 " + hex(png) + "}}",
         QSizeF(1200, 600)},
        {"png hex scaled", "{\\rtf1{\\pict\\pngblip\\picscalex50\\picscaley200\\picwgoal1200\\pichgoal600\n" + hex(png) + "}}",
         QSizeF(600, 1200)},
        {"png binary", "{\\rtf1{\\pict\\pngblip\\picwgoal600\\pichgoal300\\bin" + QByteArray::number(png.size()) + " " + png + "}}",
         QSizeF(600, 300)},
        {"png without size", "{\\rtf1{\\pict\\pngblip " + hex(png) + "}}", QSizeF(40 * 15, 20 * 15)},
        {"jpeg", "{\\rtf1{\\pict\\jpegblip\\picwgoal800\\pichgoal400 " + hex(jpeg) + "}}", QSizeF(800, 400)},
        {"emf as the engine writes it (binary)",
         "{\\rtf1{\\pict\\picscalex100\\picscaley100\\piccropl0\\piccropr0\\piccropt0\\piccropb0\\picw1134\\pich567\\emfblip\\bin"
             + QByteArray::number(emf.size()) + " " + emf + "\r\n}}",
         QSizeF(2000 * 1440.0 / 2540, 1000 * 1440.0 / 2540)},
        {"emf as hexadecimal text",
         "{\\rtf1{\\pict\\picscalex100\\picscaley100\\picw1134\\pich567\\emfblip " + hex(emf) + "\r\n}}",
         QSizeF(2000 * 1440.0 / 2540, 1000 * 1440.0 / 2540)},
        {"wmf with stretched dib", "{\\rtf1{\\pict\\wmetafile8\\picw1058\\pich529 " + hex(wmfOf(image)) + "}}",
         QSizeF(1058 * 1440.0 / 2540, 529 * 1440.0 / 2540)},
        {"shape picture with fallback",
         "{\\rtf1{\\*\\shppict{\\pict\\pngblip\\picwgoal600\\pichgoal300 " + hex(png)
             + "}}{\\nonshppict{\\pict\\wmetafile8 0100}}}",
         QSizeF(600, 300)},
        // the alternative is a picture we could draw: still drawn once
        {"shape picture with a readable fallback",
         "{\\rtf1{\\*\\shppict{\\pict\\pngblip\\picwgoal600\\pichgoal300 " + hex(png)
             + "}}{\\nonshppict{\\pict\\pngblip\\picwgoal900\\pichgoal450 " + hex(png) + "}}}",
         QSizeF(600, 300)},
        {"shape with its picture and a picture result",
         "{\\rtf1{\\shp{\\*\\shpinst\\shpleft0\\shpright600{\\sp{\\sn shapeType}{\\sv 75}}{\\sp{\\sn pib}{\\sv "
             "{\\pict\\pngblip\\picwgoal600\\pichgoal300 " + hex(png) + "}}}}{\\shprslt\\par\\pard{\\*\\shppict{\\pict"
             "\\pngblip\\picwgoal900\\pichgoal450 " + hex(png) + "}}{\\nonshppict{\\pict\\pngblip " + hex(png) + "}}}}}",
         QSizeF(600, 300)},
        {"shape whose result alone holds the picture",
         "{\\rtf1{\\shp{\\*\\shpinst{\\sp{\\sn shapeType}{\\sv 75}}}{\\shprslt{\\*\\shppict{\\pict\\pngblip"
             "\\picwgoal600\\pichgoal300 " + hex(png) + "}}{\\nonshppict{\\pict\\pngblip " + hex(png) + "}}}}}",
         QSizeF(600, 300)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RtfReadResult r;
        auto doc = load(c.rtf, &r);
        EXPECT_TRUE(r.loaded);
        const auto imgs = images(*doc);
        // One picture whatever the number of copies in the input: a fallback that could also be
        // drawn must not be shown beside the first.
        ASSERT_EQ(imgs.size(), 1u);
        const QImage& got = imgs[0].first;
        ASSERT_FALSE(got.isNull());
        // The stored image keeps its own pixels; the size on paper is in the format that shows it
        // and is checked separately below.
        EXPECT_EQ(got.size(), QSize(40, 20));
        // orientation and colours survive (JPEG only roughly)
        const QColor top(got.pixel(20, 1)), left(got.pixel(5, 15)), right(got.pixel(35, 15));
        // The test picture has green along the top, red at the lower left and blue at the lower
        // right. Metafile bitmaps may be stored bottom row first, so a picture turned upside down
        // would lose the green in row 1, and one with red and blue swapped fails on the left.
        EXPECT_GT(top.green(), 150);
        EXPECT_GT(left.red(), 150);
        EXPECT_LT(left.blue(), 80);
        EXPECT_GT(right.blue(), 150);
        EXPECT_NEAR(imgs[0].second.width(), TwipsToLayout(*doc, c.twips.width()), 0.5);
        EXPECT_NEAR(imgs[0].second.height(), TwipsToLayout(*doc, c.twips.height()), 0.5);
    }
}

TEST(RtfReaderPictures, PosterEmfPictureIsShown)
{
    auto doc = load(fixture("poster-merged.rtf"));
    const auto imgs = images(*doc);
    ASSERT_EQ(imgs.size(), 1u);
    // The poster's picture has 60 x 30 pixels, and its shown width comes from the metafile's
    // frame: 4000 hundredths of a millimetre are 40 mm, about 2268 twips.
    EXPECT_EQ(imgs[0].first.size(), QSize(60, 30));
    EXPECT_GT(QColor(imgs[0].first.pixel(30, 1)).green(), 150);
    EXPECT_NEAR(imgs[0].second.width(), TwipsToLayout(*doc, 4000 * 1440.0 / 2540), 0.5);
}

TEST(RtfReaderPictures, UnreadablePictureDataIsLeftOut)
{
    RtfReadResult r;
    // Three ways to be unreadable: bytes that are no PNG, a metafile of four bytes, and \bin
    // announcing more bytes than the input has. Each leaves out its picture and nothing else, so
    // "before" and "after" come out joined.
    auto doc = load("{\\rtf1 before{\\pict\\pngblip 0badf00d}after{\\pict\\emfblip 01000000}{\\pict\\bin999 xy}}", &r);
    EXPECT_TRUE(r.loaded);
    EXPECT_EQ(images(*doc).size(), 0u);
    EXPECT_TRUE(doc->toPlainText().startsWith("beforeafter"));
}

TEST(RtfReaderDamage, BadInputLoadsWhatItCan)
{
    struct Case {
        const char* name;
        QByteArray rtf;
        // Two separate answers. loaded says that there is something to show, damaged that the
        // input is broken RTF: text cut short is both, a file cut inside its font table is damaged
        // but not loaded, and input that is not RTF at all is neither.
        bool loaded;
        bool damaged;
        QString text; // the document's text starts with this
    };
    // Numbers out of range, nested cells without an outer table and a row without cells are
    // accepted without being called damage. Where hex digits are wrong, just the \' goes and the
    // characters after it stay as text: a\'zzb gives "azzb". After a stray closing brace the
    // reading goes on.
    const Case cases[] = {
        {"not rtf", "Hello, I am plain text", false, false, ""},
        {"empty file", "", false, false, ""},
        {"html", "<html><body>x</body></html>", false, false, ""},
        {"truncated in text", "{\\rtf1\\ansi{\\fonttbl{\\f0 Arial;}}\\f0 Good text\\par More te", true, true, "Good text\nMore te"},
        {"truncated in control word", "{\\rtf1 abc\\pa", true, true, "abc"},
        {"truncated in hex", "{\\rtf1 abc\\'e", true, true, "abc"},
        {"truncated in font table", "{\\rtf1{\\fonttbl{\\f0 Ari", false, true, ""},
        {"truncated in picture", "{\\rtf1 x{\\pict\\pngblip 89504e47", true, true, "x"},
        {"truncated in binary", "{\\rtf1 x{\\pict\\pngblip\\bin500 abc", true, true, "x"},
        {"stray closing brace", "{\\rtf1 first}} second\\par}", true, true, "first second"},
        {"many opening braces", "{\\rtf1 " + QByteArray(10000, '{') + "deep", true, true, "deep"},
        {"huge numbers", "{\\rtf1\\fs99999999999999\\li-99999999999\\sl99999999 text\\cellx99999999999\\cell\\row}", true, false,
         "text"},
        {"bad hex digits", "{\\rtf1 a\\'zzb}", true, true, "azzb"},
        {"nested table without outer", "{\\rtf1\\intbl\\itap3 x\\nestcell\\nestrow y\\par}", true, false, "x"},
        {"row without cells", "{\\rtf1\\trowd\\cellx1000\\row after\\par}", true, false, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RtfReadResult r;
        auto doc = load(c.rtf, &r);
        EXPECT_EQ(r.loaded, c.loaded);
        EXPECT_EQ(r.damaged, c.damaged);
        // Each text starts with the empty string, so the rows that expect "" check the two flags
        // and the page.
        EXPECT_TRUE(doc->toPlainText().trimmed().startsWith(c.text)) << doc->toPlainText().toStdString();
        // whatever was read has the default page
        EXPECT_GT(doc->pageSize().width(), 0);
    }
}

TEST(RtfReaderDamage, EveryPrefixOfAPosterLoadsWithoutCrashing)
{
    const QByteArray poster = fixture("poster-merged.rtf");
    // An empty fixture would leave the loop below with a single, meaningless round.
    ASSERT_FALSE(poster.isEmpty());
    // Once the first words are in, every cut keeps something to show.
    const qsizetype firstText = poster.indexOf("COMUNE") + 1;
    // Steps of 13 bytes cut the file at changing places, in control words, hex data and binary
    // data alike, without loading it once for each byte.
    for (qsizetype n = 0; n <= poster.size(); n += 13) {
        RtfReadResult r;
        auto doc = load(poster.left(n), &r);
        // firstText is one past the first letter, so a longer cut holds at least "CO". The last 8
        // bytes are left out because a cut there may take away nothing but what follows the
        // closing brace, and then the file is not damaged.
        if (n > firstText && n < poster.size() - 8) {
            EXPECT_TRUE(r.loaded) << n;
            EXPECT_TRUE(r.damaged) << n;
            EXPECT_TRUE(doc->toPlainText().startsWith("C")) << n;
        }
        // Here no letter of the text has been reached: tables of fonts and colours alone do not
        // count as a loaded document.
        if (n < firstText) {
            EXPECT_FALSE(r.loaded) << n;
        }
    }
    // and the whole file reads clean
    RtfReadResult r;
    // The counterpart of the cuts above: damaged must come from the missing end, not from
    // something in the poster itself.
    auto doc = load(poster, &r);
    EXPECT_TRUE(r.loaded);
    EXPECT_FALSE(r.damaged);
}

TEST(RtfReaderDamage, MissingFileIsNotLoaded)
{
    QTextDocument doc;
    // A file that cannot be opened is reported through the result and not by an exception. The
    // document still gets the default page, so a caller can show it as an empty sheet.
    const RtfReadResult r = ReadRtfFile("/nonexistent/dir/foreg.rtf", doc);
    EXPECT_FALSE(r.loaded);
    EXPECT_EQ(DocumentPageSetup(doc), DefaultPageSetup());
}

TEST(RtfReaderPoster, MergedPosterContent)
{
    auto doc = load(fixture("poster-merged.rtf"));
    const QString text = doc->toPlainText();
    // The newline pins the paragraph break: the title and the line below it are two paragraphs
    // with nothing between them.
    EXPECT_TRUE(text.startsWith("COMUNE DI ROCCAVERDE\nProvincia di Verona"));
    EXPECT_TRUE(text.contains(QString::fromUtf8("16 dicembre 2024 è dovuto")));
    EXPECT_TRUE(text.contains("Abitazione principale (A/1, A/8, A/9)"));
    const QTextCharFormat title = formatAt(*doc, "COMUNE");
    EXPECT_EQ(title.fontWeight(), QFont::Bold);
    // Size, weight and family are checked on the title's own words, because merging data into the
    // poster must not flatten the formats around it.
    EXPECT_DOUBLE_EQ(title.fontPointSize(), 24.0);
    EXPECT_EQ(title.fontFamilies().toStringList().value(0), "Arial");
    EXPECT_EQ(formatAt(*doc, "AVVISO").foreground().color(), QColor(192, 0, 0));
    EXPECT_EQ(blockWith(*doc, "Si rende noto").blockFormat().alignment() & Qt::AlignHorizontal_Mask, Qt::AlignJustify);
    const auto all = tables(*doc);
    // The one table of the poster is asserted before it is indexed.
    ASSERT_EQ(all.size(), 1u);
    EXPECT_EQ(all[0]->rows(), 3);
    EXPECT_EQ(all[0]->columns(), 3);
    // centred: the row's alignment is kept for the writer, the table is placed by its margin
    EXPECT_EQ(all[0]->format().intProperty(kTableRowAlignment), 1);
    // The poster has to fit on one page at its own paper size and margins, picture and table
    // included; text measured too large would push the signature to a second page.
    EXPECT_EQ(doc->pageCount(), 1);
}

// A file without a font table is read in Times New Roman, as Word and
// LibreOffice read it, not in whatever font the document had before.
TEST(RtfReaderFonts, NoFontTableMeansTimesNewRoman)
{
    // The document starts with another default font on purpose: if the reader left it alone, the
    // text would come out in Liberation Sans.
    QTextDocument doc;
    QFont before = doc.defaultFont();
    before.setFamilies({"Liberation Sans"});
    doc.setDefaultFont(before);
    ReadRtf("{\\rtf1\\ansi \\pard\\fs20 Plain words\\par}", doc);
    EXPECT_EQ(doc.defaultFont().families().value(0), "Times New Roman");
    QTextCursor c(&doc);
    // charFormat() describes the character before the cursor, so position 2 reads the second
    // letter of "Plain", well inside the first run.
    c.setPosition(2);
    EXPECT_EQ(c.charFormat().fontFamilies().toStringList().value(0), "Times New Roman");
    EXPECT_DOUBLE_EQ(c.charFormat().fontPointSize(), 10.0);
}

// A paragraph of a style that gives one indent of its own (left, right or
// first line) has the others at 0, not at the style's, as LibreOffice reads
// Word's paragraphs (Word writes every indent a paragraph has); one that
// gives none keeps the style's.
TEST(RtfReaderIndents, OwnIndentReplacesTheStylesIndents)
{
    // The three indents of the style differ from each other and from 0, so an expected value shows
    // which source it came from.
    const QByteArray head = "{\\rtf1\\ansi\\deff0{\\fonttbl{\\f0 Liberation Serif;}}"
                            "{\\stylesheet{\\s18\\fi851\\li720\\ri300 List Paragraph;}}";
    struct Case {
        const char* name;
        const char* own;
        int li, ri, fi;
    };
    // What counts is that the paragraph gives an indent, not its value: \li0 already drops the
    // style's \ri300 and \fi851. With \ri100\li400 both own values stay and just the first line
    // falls to 0.
    const Case cases[] = {
        {"none of its own", "", 720, 300, 851},
        {"left", "\\li0", 0, 0, 0},
        {"first line", "\\fi200", 0, 0, 200},
        {"right then left", "\\ri100\\li400", 400, 100, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto doc = load(head + "\\pard\\s18" + c.own + " Testo\\par}");
        const QTextBlockFormat f = doc->begin().blockFormat();
        EXPECT_NEAR(f.leftMargin(), TwipsToLayout(*doc, c.li), 0.01);
        EXPECT_NEAR(f.rightMargin(), TwipsToLayout(*doc, c.ri), 0.01);
        EXPECT_NEAR(f.textIndent(), TwipsToLayout(*doc, c.fi), 0.01);
    }
}

// A list paragraph that gives no indent of its own starts its text at its
// level's indent from the list table.
TEST(RtfReaderLists, LevelIndentWhereTheParagraphGivesNone)
{
    const QByteArray rtf = "{\\rtf1\\ansi\\deff0{\\fonttbl{\\f0 Liberation Serif;}}"
                           "{\\*\\listtable{\\list\\listtemplateid3"
                           "{\\listlevel\\levelnfc0\\levelstartat1{\\leveltext\\'01\\'00;}{\\levelnumbers\\'01;}\\fi-360\\li720}"
                           "{\\listlevel\\levelnfc0\\levelstartat1{\\leveltext\\'03\\'00.\\'01;}{\\levelnumbers\\'01\\'03;}\\fi-360\\li1440}"
                           "\\listid3}}{\\*\\listoverridetable{\\listoverride\\listid3\\listoverridecount0\\ls3}}"
                           "\\pard\\ls3 first\\par\\pard\\ls3\\ilvl1 second\\par\\pard\\ls3\\li2000\\fi-360 third\\par}";
    // The second item reaches the inner level through \ilvl1 and the third has its own \li2000.
    // Without \ilvl a paragraph is on the outermost level.
    auto doc = load(rtf);
    const int expected[] = {720, 1440, 2000};
    int i = 0;
    // The bound on i keeps the index inside the three expected values if the document has more
    // paragraphs.
    for (QTextBlock b = doc->begin(); b.isValid() && i < 3; b = b.next()) {
        if (b.text().isEmpty())
            continue;
        SCOPED_TRACE(b.text().toStdString());
        ASSERT_TRUE(b.textList());
        // Qt places a list item's text at the block's left margin plus the list's indent level
        // times indentWidth(). The reader may divide the distance between the two, so their sum is
        // what has to match the file.
        const double start = b.blockFormat().leftMargin() + b.textList()->format().indent() * doc->indentWidth();
        EXPECT_NEAR(start, TwipsToLayout(*doc, expected[i]), 0.01);
        ++i;
    }
    // Without this a document with fewer paragraphs would pass, since the loop would simply end
    // early.
    EXPECT_EQ(i, 3);
}

// A list level's room for its number is the same on paper whatever the
// resolution the text is laid out at (600 twips: Qt's 40 pixels at 96 dpi).
TEST(RtfReaderLists, NumberRoomDoesNotDependOnTheLayoutResolution)
{
    const QByteArray rtf = "{\\rtf1\\ansi\\deff0{\\fonttbl{\\f0 Liberation Serif;}}"
                           "\\pard{\\pntext\\'b7\\tab}{\\*\\pn\\pnlvlblt{\\pntxtb\\'b7}}\\li1440\\fi-360 Voce\\par}";
    // 96 is the usual screen; at 1440 one layout unit is exactly one twip.
    for (const int dpi : {96, 1440}) {
        SCOPED_TRACE(dpi);
        QImage device(1, 1, QImage::Format_RGB32);
        // QImage takes its resolution in dots per metre: 96 / 0.0254 rounds to 3780, which is 96
        // dpi again when converted back.
        device.setDotsPerMeterX(int(std::lround(dpi / 0.0254)));
        device.setDotsPerMeterY(int(std::lround(dpi / 0.0254)));
        QTextDocument doc;
        // Set before reading, because twips become layout units while the text is read; a device
        // set afterwards would find lengths computed for another resolution.
        doc.documentLayout()->setPaintDevice(&device);
        ASSERT_TRUE(ReadRtf(rtf, doc).loaded);
        // 600 twips are 40 units at 96 dpi and 600 units at 1440. A fixed 40 would shrink the room
        // to 40 twips at the higher resolution.
        EXPECT_NEAR(doc.indentWidth(), 600.0 * dpi / 1440.0, 0.01);
        const QTextBlock b = doc.begin();
        ASSERT_TRUE(b.textList());
        // The text must start one inch from the margin, \li1440: 96 units at 96 dpi and 1440 units
        // at 1440.
        EXPECT_NEAR(b.blockFormat().leftMargin() + b.textList()->format().indent() * doc.indentWidth(),
                    1440.0 * dpi / 1440.0, 0.01);
        // The layout holds a plain pointer to the local image, so it is taken back while both
        // exist. The image is declared before the document and so outlives it even when an ASSERT
        // leaves early.
        doc.documentLayout()->setPaintDevice(nullptr);
    }
}

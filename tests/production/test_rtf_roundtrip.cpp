// Reader -> writer -> reader: text, character and paragraph formats, lists,
// tables, pictures, hyperlinks and the page survive; writing what was read
// back gives the same RTF again.
#include <gtest/gtest.h>

#include <map>
#include <memory>

#include <QAbstractTextDocumentLayout>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTextCursor>
#include <QTextLayout>

#include "production/rich_page.h"
#include "text/errors.h"
#include "test_rtf_support.h"

using namespace production;
using namespace rtftest;

namespace {

// Checks run from coarse to fine, and nearly all are EXPECT, so one run lists every difference.
// Only the picture count is an ASSERT, because the loop after it indexes both lists. A failed
// ASSERT leaves this helper, not the test that called it.
void expectSameDocument(const QTextDocument& a, const QTextDocument& b)
{
    EXPECT_EQ(a.toPlainText(), b.toPlainText());
    const QStringList da = describe(a), db = describe(b);
    EXPECT_EQ(da.size(), db.size());
    // Stopping at the shorter list keeps the index valid when the block counts differ, and still
    // shows which block was the first to drift.
    for (qsizetype i = 0; i < std::min(da.size(), db.size()); ++i)
        EXPECT_EQ(da[i], db[i]) << "block " << i;
    EXPECT_EQ(describeTables(a), describeTables(b));
    EXPECT_EQ(DocumentPageSetup(a), DocumentPageSetup(b));
    const auto ia = images(a), ib = images(b);
    ASSERT_EQ(ia.size(), ib.size());
    for (size_t i = 0; i < ia.size(); ++i) {
        EXPECT_EQ(ia[i].first.size(), ib[i].first.size());
        // QImage equality also depends on how pixels are stored, so both sides are brought to one
        // format first.
        EXPECT_EQ(ia[i].first.convertToFormat(QImage::Format_RGB32), ib[i].first.convertToFormat(QImage::Format_RGB32));
        // The displayed size is separate from the pixel size. RTF gives lengths as whole numbers,
        // so a small rounding shift is accepted.
        EXPECT_NEAR(ia[i].second.width(), ib[i].second.width(), 0.1);
        EXPECT_NEAR(ia[i].second.height(), ib[i].second.height(), 0.1);
    }
}

} // namespace

TEST(RtfRoundTrip, FixturesSurviveWritingAndReading)
{
    const QStringList names = fixtureNames();
    // Without a lower bound, an empty or misplaced fixture folder would let the loop run zero
    // times and the test pass.
    ASSERT_GE(names.size(), 6);
    for (const QString& name : names) {
        SCOPED_TRACE(name.toStdString());
        RtfReadResult r1, r2;
        auto first = load(fixture(name), &r1);
        ASSERT_TRUE(r1.loaded);
        const QByteArray written = WriteRtf(*first);
        auto second = load(written, &r2);
        ASSERT_TRUE(r2.loaded);
        // Only our own output has to read back undamaged; the flag of the first read is not
        // checked, so a fixture may itself be a damaged file.
        EXPECT_FALSE(r2.damaged);
        expectSameDocument(*first, *second);
        // The writer's own output is a fixed point.
        EXPECT_EQ(WriteRtf(*second), written);
    }
}

TEST(RtfRoundTrip, WrittenRtfIsPlainWindows1252)
{
    auto doc = load(fixture("formats.rtf"));
    const QByteArray rtf = WriteRtf(*doc);
    EXPECT_TRUE(rtf.startsWith("{\\rtf1\\ansi\\ansicpg1252"));
    for (char c : rtf)
        ASSERT_GE(static_cast<unsigned char>(c), 0x0A) << "control byte in output";
    // The cast matters where char is signed: byte 0xE0 would compare as -32 and slip through as
    // less than 0x80.
    for (char c : rtf)
        ASSERT_LT(static_cast<unsigned char>(c), 0x80) << "8-bit byte not escaped";
    EXPECT_TRUE(rtf.contains("citt\\'e0"));  // à as \'hh
    EXPECT_TRUE(rtf.contains("\\'80 100"));  // € is 0x80 in Windows-1252
    // č is U+010D, decimal 269. The question mark after it is what a reader without Unicode
    // support shows instead.
    EXPECT_TRUE(rtf.contains("\\u269?"));    // č has no Windows-1252 byte
    // Lengths are in twips, 1440 to the inch: 11906 x 16838 is A4 (210 x 297 mm) and 1134 is a 2
    // cm margin.
    EXPECT_TRUE(rtf.contains("\\paperw11906\\paperh16838\\margl1134\\margr1134\\margt1134\\margb1134"));
}

TEST(RtfRoundTrip, EditsMadeInTheDocumentAreWritten)
{
    // What a person does in the editor: type, format, insert a table and a list.
    QTextDocument doc;
    // US Letter, 8.5 x 11 inches (12240 / 1440 = 8.5), with margins of one inch, so a page lost on
    // the way can't pass as A4.
    ApplyPageSetup(doc, PageSetup{12240, 15840, 1440, 1440, 1440, 1440});
    QTextCursor c(&doc);
    QTextCharFormat bold;
    bold.setFontWeight(QFont::Bold);
    bold.setFontPointSize(14);
    bold.setFontFamilies({"Arial"});
    c.insertText("Titolo", bold);
    QTextBlockFormat centred;
    centred.setAlignment(Qt::AlignHCenter);
    // This formats the block the cursor is in, so it centres the title although the text is
    // already there.
    c.setBlockFormat(centred);
    // The explicit empty format stops the new paragraph from inheriting the centring.
    c.insertBlock(QTextBlockFormat());
    QTextCharFormat plain;
    plain.setFontPointSize(12);
    plain.setFontFamilies({"Times New Roman"});
    // Mixes characters that Windows-1252 has (à, the dash, the curly quotes) with Ω, which it
    // lacks, so both ways of escaping are needed.
    c.insertText(QString::fromUtf8("Città — “virgolette” Ωmega"), plain);
    c.insertBlock();
    QTextListFormat lf;
    lf.setStyle(QTextListFormat::ListDecimal);
    // insertList starts a block of its own, so the block inserted just before stays as an empty
    // paragraph that must survive too.
    c.insertList(lf);
    c.insertText("uno", plain);
    // Without a format argument the new block copies the current one, list membership included,
    // which makes "due" the second item.
    c.insertBlock();
    c.insertText("due", plain);
    // An empty block format takes the cursor out of the list, so the table does not land in an
    // item.
    c.insertBlock(QTextBlockFormat());
    QTextTableFormat tf;
    QTextTable* t = c.insertTable(2, 2, tf); // Qt's default grid and widths
    t->cellAt(0, 0).firstCursorPosition().insertText("a", plain);
    t->cellAt(1, 1).firstCursorPosition().insertText("d", plain);
    // Merges the two cells of the top row; "d" in the bottom row keeps its own cell.
    t->mergeCells(0, 0, 1, 2);

    const QByteArray rtf = WriteRtf(doc);
    RtfReadResult r;
    auto back = load(rtf, &r);
    ASSERT_TRUE(r.loaded);
    EXPECT_EQ(back->toPlainText(), doc.toPlainText());
    EXPECT_EQ(DocumentPageSetup(*back), DocumentPageSetup(doc));
    const QTextCursor title = back->find("Titolo");
    EXPECT_EQ(title.charFormat().fontWeight(), QFont::Bold);
    EXPECT_DOUBLE_EQ(title.charFormat().fontPointSize(), 14.0);
    // The mask drops vertical alignment bits, leaving only the horizontal part to compare.
    EXPECT_EQ(title.block().blockFormat().alignment() & Qt::AlignHorizontal_Mask, Qt::AlignHCenter);
    const QTextCursor due = back->find("due");
    ASSERT_NE(due.block().textList(), nullptr);
    // The number is worked out from the item's place in its list, so "2." also proves that both
    // items came back in one list.
    EXPECT_EQ(due.block().textList()->itemText(due.block()), "2.");
    const auto all = tables(*back);
    ASSERT_EQ(all.size(), 1u);
    EXPECT_EQ(all[0]->rows(), 2);
    EXPECT_EQ(all[0]->columns(), 2);
    EXPECT_EQ(all[0]->cellAt(0, 0).columnSpan(), 2);
    // Qt's grid lines became cell borders
    EXPECT_GT(all[0]->cellAt(1, 1).format().toTableCellFormat().topBorder(), 0);
}

TEST(RtfRoundTrip, TabStopsStayWhereTheRtfPutsThem)
{
    // Read -> write -> read: the written stops are the ones the RTF named,
    // measured from the margin as RTF measures them (not the stop the reader
    // adds at a hanging indent), and the document read back has its tab
    // positions where the first one had them.
    struct Case {
        const char* name;
        // RTF for the body only; the loop adds the header with its font table and the closing
        // brace.
        const char* para;
        const char* written; // the paragraph's \tx words as written
    };
    // With \li680 and \fi-340 the first line starts at 680 - 340 = 340 and the text hangs at 680.
    // The reader's own stop there must not be written when the RTF named none, while an explicit
    // \tx680 must appear exactly once. In the list case the paragraph's indent differs from its
    // level's.
    const Case cases[] = {
        {"plain", "\\pard\\tx1440\\tx4000 A\\tab B\\par", "\\tx1440\\tx4000"},
        {"left indent", "\\pard\\li720\\tx2880 A\\tab B\\par", "\\tx2880"},
        {"first-line indent", "\\pard\\li720\\fi360\\tx2880 A\\tab B\\par", "\\tx2880"},
        {"hanging, explicit stop there", "\\pard\\fi-340\\li680\\tx680 \\bullet\\tab B\\par", "\\tx680"},
        {"hanging, no stop", "\\pard\\fi-340\\li680 \\bullet\\tab B\\par", ""},
        {"hanging, stops around", "\\pard\\fi-340\\li680\\tx340\\tx1020 \\bullet\\tab B\\par", "\\tx340\\tx1020"},
        {"right and centre", "\\pard\\li500\\tqc\\tx3000\\tqr\\tx6000 A\\tab B\\tab C\\par", "\\tqc\\tx3000\\tqr\\tx6000"},
        {"in a cell", "\\trowd\\trgaph108\\cellx5000\\pard\\intbl\\li200\\tx1500 A\\tab B\\cell\\row\\pard\\par",
         "\\tx1500"},
        {"list item",
         "{\\*\\listtable{\\list\\listtemplateid1{\\listlevel\\levelnfc23\\levelstartat1{\\leveltext\\'01\\'95;}"
         "{\\levelnumbers;}\\fi-360\\li720}\\listid1}}"
         "{\\*\\listoverridetable{\\listoverride\\listid1\\listoverridecount0\\ls1}}"
         "\\pard\\ls1\\ilvl0\\fi-360\\li1440\\tx3600{\\listtext\\'95\\tab}A\\tab B\\par",
         "\\tx3600"},
    };
    // Takes each \tx word along with an alignment word directly before it, as in \tqc\tx3000. The
    // whole output is searched, so a stray stop anywhere shows up.
    const QRegularExpression txWords(QStringLiteral(R"((\\tq[a-z]+)?\\tx-?\d+)"));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto first = load(QByteArray("{\\rtf1\\ansi\\deff0{\\fonttbl{\\f0 Times New Roman;}}") + c.para + "}");
        const QByteArray written = WriteRtf(*first);
        QString words;
        for (const QRegularExpressionMatch& m : txWords.globalMatch(QString::fromLatin1(written)))
            words += m.captured(0);
        EXPECT_EQ(words, QString::fromLatin1(c.written));
        auto second = load(written);
        // "B" occurs once in each case, after the tab. If the text were lost, find would give a
        // null cursor with an invalid block, which the ASSERT below catches.
        const QTextBlock a = first->find(QStringLiteral("B")).block();
        const QTextBlock b = second->find(QStringLiteral("B")).block();
        ASSERT_TRUE(a.isValid() && b.isValid());
        EXPECT_EQ(describe(*first), describe(*second));
        // Left margin plus text indent is where the first line starts, the sum that must hold even
        // if its parts were split differently.
        EXPECT_EQ(a.blockFormat().leftMargin() + a.blockFormat().textIndent(),
                  b.blockFormat().leftMargin() + b.blockFormat().textIndent());
        EXPECT_EQ(WriteRtf(*second), written);
    }
}

TEST(RtfRoundTrip, SaveIsWholeOrNothing)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    auto doc = load(fixture("poster-merged.rtf"));
    const QString path = dir.filePath("foreg.rtf");
    SaveRtfFile(*doc, path);
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll(), WriteRtf(*doc));
    // The target folder does not exist, so the save has to report failure by throwing.
    EXPECT_THROW(SaveRtfFile(*doc, dir.filePath("missing/sub/foreg.rtf")), Exception);
    // The listing proves that neither the good save nor the failed one left an extra file, such as
    // a temporary one, in the folder.
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::NoDotAndDotDot), QStringList{"foreg.rtf"});
}

// Our RTF must be readable by a real word processor: LibreOffice's text of
// what we wrote is our text. Runs only where LibreOffice is installed.
TEST(RtfRoundTrip, LibreOfficeReadsOurRtf)
{
    const QString soffice = QStandardPaths::findExecutable("soffice");
    if (soffice.isEmpty())
        GTEST_SKIP() << "LibreOffice (soffice) is not installed";
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    // One LibreOffice run converts every file (each start costs seconds).
    const QStringList names = {QStringLiteral("poster-merged.rtf"), QStringLiteral("formats.rtf"),
                               QStringLiteral("lists.rtf"), QStringLiteral("tables.rtf")};
    std::map<QString, std::unique_ptr<QTextDocument>> docs;
    // A profile inside the temporary folder keeps the run apart from the user's settings and from
    // a LibreOffice that is already open.
    QStringList args = {"--headless", "-env:UserInstallation=file://" + dir.filePath("profile"), "--convert-to",
                        "txt:Text (encoded):UTF8", "--outdir", dir.path()};
    for (const QString& name : names) {
        docs[name] = load(fixture(name));
        const QString path = dir.filePath(name);
        SaveRtfFile(*docs[name], path);
        args << path;
    }
    QProcess p;
    p.start(soffice, args);
    // Waits up to five minutes; the result is also false if the program could not start.
    ASSERT_TRUE(p.waitForFinished(300000));
    for (const QString& name : names) {
        SCOPED_TRACE(name.toStdString());
        auto& doc = docs[name];
        // The converter keeps the base name and changes the extension: lists.rtf becomes lists.txt
        // in the same folder.
        QFile txt(dir.filePath(QFileInfo(name).completeBaseName() + ".txt"));
        ASSERT_TRUE(txt.open(QIODevice::ReadOnly));
        QString theirs = QString::fromUtf8(txt.readAll());
        // A byte order mark would stick to the first word and make it differ from ours.
        theirs.remove(QChar(0xFEFF));
        // compare word by word: list numbers and table layout are written differently
        auto words = [](QString s) {
            s.replace(QChar(0x2028), ' ');
            s.replace(QChar(0x00A0), ' ');
            s.replace(QChar::ObjectReplacementCharacter, ' ');  // a picture: no text in LibreOffice's export
            return s.split(QRegularExpression("\\s+"), Qt::SkipEmptyParts);
        };
        QStringList ours = words(doc->toPlainText());
        QStringList got = words(theirs);
        // The check goes one way: each of our words must occur in theirs. Extra words such as list
        // numbers are accepted, and order and repeats are not compared.
        for (const QString& w : ours)
            EXPECT_TRUE(got.contains(w)) << w.toStdString();
    }
}

// The space between two paragraphs is the upper one's space after and the
// lower one's space before together, as word processors lay it out (Qt alone
// would take the larger); the writer gives both back as they were, and a
// page break or a table in between adds nothing.
TEST(RtfRoundTrip, SpaceAfterAndSpaceBeforeAddUp)
{
    struct Case {
        const char* name;
        const char* between; // what stands between the two paragraphs
        int sa, sb;
        int expectedGap; // twips between the first line of one and of the other, past the line
    };
    const Case cases[] = {
        {"both", "", 200, 300, 500},
        {"after only", "", 200, 0, 200},
        {"before only", "", 0, 300, 300},
        {"page break", "\\page ", 200, 300, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QByteArray rtf = QByteArray("{\\rtf1\\ansi\\deff0{\\fonttbl{\\f0 Liberation Serif;}}") + "\\pard\\sa"
                               + QByteArray::number(c.sa) + "\\fs24 Alpha\\par " + c.between + "\\pard\\sb"
                               + QByteArray::number(c.sb) + "\\fs24 Beta\\par}";
        auto doc = load(rtf);
        QTextBlock first = doc->begin();
        while (first.isValid() && !first.text().startsWith("Alpha"))
            first = first.next();
        QTextBlock second = first.next();
        while (second.isValid() && !second.text().startsWith("Beta"))
            second = second.next();
        ASSERT_TRUE(first.isValid() && second.isValid());
        QAbstractTextDocumentLayout* layout = doc->documentLayout();
        const QTextLine line = first.layout()->lineAt(0);
        const double firstTop = layout->blockBoundingRect(first).top() + line.y();
        const double secondTop = layout->blockBoundingRect(second).top() + second.layout()->lineAt(0).y();
        if (c.expectedGap >= 0) {
            EXPECT_NEAR(secondTop - firstTop - line.height(), TwipsToLayout(*doc, c.expectedGap), 0.5);
        }
        // written back as read, and read again the same
        const QByteArray written = WriteRtf(*doc);
        const QString text = QString::fromLatin1(written);
        EXPECT_EQ(text.count(QRegularExpression("\\\\sb" + QString::number(c.sb) + "(?!\\d)")), c.sb ? 1 : 0) << written.toStdString();
        EXPECT_FALSE(text.contains(QRegularExpression("\\\\sb" + QString::number(c.sa + c.sb) + "(?!\\d)")) && c.sa && c.sb);
        auto again = load(written);
        EXPECT_EQ(WriteRtf(*again), written);
    }
}

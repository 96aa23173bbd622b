// A text longer than its page: what the poster would lose, and the whole
// text shrunk evenly until it fits one page.
#include <gtest/gtest.h>

#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextTable>

#include "production/fit_page.h"
#include "production/rich_page.h"

using namespace production;

namespace {

// An A4 page with the catalogue's margins; `lines` paragraphs of 14 pt
// ("Riga 1", …) after a three-row table of 12 pt.
void MakeText(QTextDocument& doc, int lines)
{
    PageSetup page;
    page.paperWidth = 11906;
    page.paperHeight = 16838;
    page.marginLeft = page.marginRight = 1418;
    page.marginTop = 1701;
    page.marginBottom = 1418;
    ApplyPageSetup(doc, page);
    QTextCursor c(&doc);
    QTextCharFormat cell;
    cell.setFontPointSize(12);
    QTextTable* table = c.insertTable(3, 2);
    for (int r = 0; r < 3; ++r)
        for (int k = 0; k < 2; ++k)
            table->cellAt(r, k).firstCursorPosition().insertText(QStringLiteral("cella %1").arg(r * 2 + k), cell);
    c.movePosition(QTextCursor::End);
    QTextCharFormat body;
    body.setFontPointSize(14);
    QTextBlockFormat spaced;
    spaced.setBottomMargin(8);
    for (int i = 1; i <= lines; ++i) {
        c.insertBlock(spaced, body);
        c.insertText(QStringLiteral("Riga %1").arg(i), body);
    }
}

double SizeOf(const QTextDocument& doc, const QString& text)
{
    for (QTextBlock b = doc.begin(); b.isValid(); b = b.next())
        if (b.text() == text)
            return b.begin().fragment().charFormat().fontPointSize();
    return -1;
}

} // namespace

TEST(FitPage, SaysWhatWouldBeCut)
{
    QTextDocument one;
    MakeText(one, 10);
    EXPECT_EQ(one.pageCount(), 1);
    EXPECT_EQ(CutAfterFirstPage(one).Lines, 0);

    QTextDocument longer;
    MakeText(longer, 35);
    ASSERT_EQ(longer.pageCount(), 2);
    const TPageCut cut = CutAfterFirstPage(longer);
    ASSERT_GT(cut.Lines, 0);
    ASSERT_TRUE(cut.FirstLine.startsWith(QStringLiteral("Riga ")));
    // The cut runs from its first line to the last one.
    EXPECT_EQ(cut.FirstLine, QStringLiteral("Riga %1").arg(36 - cut.Lines));
    EXPECT_EQ(DescribeCut(cut), QStringLiteral("le ultime %1 righe, dalla riga 'Riga %2'").arg(cut.Lines).arg(36 - cut.Lines));
    EXPECT_EQ(DescribeCut({1, QStringLiteral("Il Sindaco")}), QStringLiteral("l'ultima riga, 'Il Sindaco'"));
}

TEST(FitPage, ShrinksTheWholeTextEvenlyUntilItFitsOnePage)
{
    QTextDocument doc;
    MakeText(doc, 33);
    ASSERT_EQ(doc.pageCount(), 2);
    const double scale = FitToOnePage(doc);
    ASSERT_GE(scale, kMinimumFitScale);
    ASSERT_LT(scale, 1.0);
    EXPECT_EQ(doc.pageCount(), 1);
    // One factor for every size: the body and the table's cells alike.
    EXPECT_NEAR(SizeOf(doc, QStringLiteral("Riga 33")), 14 * scale, 0.01);
    EXPECT_NEAR(SizeOf(doc, QStringLiteral("cella 5")), 12 * scale, 0.01);
    // The largest factor that fits: one per cent more would not.
    QTextDocument again;
    MakeText(again, 33);
    EXPECT_EQ(FitToOnePage(again, scale + 0.01), 0.0);
    // One step back in the editor's history gives the text as it was.
    doc.undo();
    EXPECT_EQ(doc.pageCount(), 2);
    EXPECT_DOUBLE_EQ(SizeOf(doc, QStringLiteral("Riga 33")), 14);
}

TEST(FitPage, LeavesATextAloneThatFitsOrCannotFit)
{
    QTextDocument fits;
    MakeText(fits, 10);
    EXPECT_EQ(FitToOnePage(fits), 1.0);
    EXPECT_DOUBLE_EQ(SizeOf(fits, QStringLiteral("Riga 10")), 14);

    QTextDocument far;
    MakeText(far, 200);
    const int pages = far.pageCount();
    ASSERT_GT(pages, 2);
    EXPECT_EQ(FitToOnePage(far), 0.0);
    EXPECT_EQ(far.pageCount(), pages);
    EXPECT_DOUBLE_EQ(SizeOf(far, QStringLiteral("Riga 200")), 14);
}

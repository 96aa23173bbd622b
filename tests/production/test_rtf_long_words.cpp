// A word longer than a line is broken into lines that fit the text's width
// (the reader gives it break opportunities, so the layout stays linear), and
// the RTF written back is the word as it was.
#include <gtest/gtest.h>

#include <QAbstractTextDocumentLayout>
#include <QTextLayout>

#include "production/rich_page.h"
#include "test_rtf_support.h"

using namespace production;
using namespace rtftest;

namespace {

QByteArray paragraph(const QByteArray& text)
{
    return "{\\rtf1\\ansi\\deff0{\\fonttbl{\\f0 Arial;}}\\paperw11906\\paperh16838\\margl1134\\margr1134\\margt1134"
           "\\margb1134\\pard\\f0\\fs24 "
           + text + "\\par}";
}

QTextBlock blockContaining(const QTextDocument& doc, const QString& start)
{
    for (QTextBlock b = doc.begin(); b.isValid(); b = b.next())
        if (b.text().startsWith(start))
            return b;
    return {};
}

TEST(LongWords, AHundredKilobyteWordFitsThePageWidthAndIsWrittenBackWhole)
{
    const QByteArray word(100000, 'x');
    auto doc = load(paragraph("Before " + word + " after"));
    doc->pageCount(); // lays it out
    const QTextBlock block = blockContaining(*doc, "Before");
    ASSERT_TRUE(block.isValid());
    const double width = TwipsToLayout(*doc, 11906 - 2 * 1134);
    const QTextLayout* layout = block.layout();
    ASSERT_GT(layout->lineCount(), 100000 / 200);
    for (int i = 0; i < layout->lineCount(); ++i) {
        const QTextLine line = layout->lineAt(i);
        EXPECT_LE(line.naturalTextWidth(), width + 0.5) << "line " << i;
        // the word's lines reach nearly to the margin
        if (i > 0 && i + 1 < layout->lineCount()) {
            EXPECT_GE(line.naturalTextWidth(), width * 0.9) << "line " << i;
        }
    }
    // What the person reads and what is written back is the word as it was.
    EXPECT_EQ(QString(block.text()).remove(QChar(0x200B)), "Before " + QString::fromLatin1(word) + " after");
    const QByteArray rtf = WriteRtf(*doc);
    EXPECT_TRUE(rtf.contains(word));
    EXPECT_FALSE(rtf.contains("\\u8203"));
    auto again = load(rtf);
    EXPECT_EQ(QString(blockContaining(*again, "Before").text()).remove(QChar(0x200B)),
              "Before " + QString::fromLatin1(word) + " after");
}

TEST(LongWords, OrdinaryTextAndOwnZeroWidthSpacesAreLeftAsTheyAre)
{
    // words of a line's length or less, however many: nothing added
    QByteArray words;
    for (int i = 0; i < 2000; ++i)
        words += "parola" + QByteArray::number(i) + " ";
    words += QByteArray(60, 'y');
    auto plain = load(paragraph(words));
    EXPECT_FALSE(plain->begin().blockFormat().hasProperty(kAddedWordBreaks));
    EXPECT_FALSE(plain->toPlainText().contains(QChar(0x200B)));

    // a paragraph with a zero-width space of its own keeps it, written back too
    auto own = load(paragraph("a\\u8203?b " + QByteArray(5000, 'z')));
    EXPECT_EQ(own->toPlainText().count(QChar(0x200B)), 1);
    EXPECT_TRUE(WriteRtf(*own).contains("\\u8203?"));
}

TEST(LongWords, AWordLongerThanItsTableCellIsBrokenToTheCell)
{
    const QByteArray rtf = "{\\rtf1\\ansi\\deff0{\\fonttbl{\\f0 Arial;}}\\paperw11906\\paperh16838\\margl1134\\margr1134"
                           "\\trowd\\trgaph0\\cellx1500\\cellx6000\\pard\\intbl\\f0\\fs24 "
                           + QByteArray(400, 'w') + "\\cell\\pard\\intbl short\\cell\\row\\pard\\par}";
    auto doc = load(rtf);
    doc->pageCount();
    const QTextBlock block = blockContaining(*doc, "w");
    ASSERT_TRUE(block.isValid());
    EXPECT_TRUE(block.blockFormat().boolProperty(kAddedWordBreaks));
    const QTextLayout* layout = block.layout();
    ASSERT_GT(layout->lineCount(), 5);
    for (int i = 0; i < layout->lineCount(); ++i)
        EXPECT_LE(layout->lineAt(i).naturalTextWidth(), TwipsToLayout(*doc, 1500) + 0.5) << "line " << i;
    EXPECT_TRUE(WriteRtf(*doc).contains(QByteArray(400, 'w')));
}

} // namespace

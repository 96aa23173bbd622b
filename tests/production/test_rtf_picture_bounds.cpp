// Pictures whose RTF claims absurd sizes are fitted to the page's text, and
// a document too long for the layout is refused instead of giving a false
// (negative) page count and a blank PDF.
#include <gtest/gtest.h>

#include <QBuffer>
#include <QTemporaryDir>
#include <QTextCursor>
#include <QTextImageFormat>

#include "production/pdf_export.h"
#include "production/rich_page.h"
#include "test_rtf_support.h"

using namespace production;
using namespace rtftest;

namespace {

QByteArray pngBytes(int w, int h)
{
    QImage img(w, h, QImage::Format_RGB32);
    img.fill(Qt::red);
    QByteArray out;
    QBuffer buf(&out);
    buf.open(QIODevice::WriteOnly);
    img.save(&buf, "PNG");
    return out;
}

// A4 with 2 cm margins: the text is 9638 x 14570 twips.
QByteArray withPicture(const QByteArray& words)
{
    return "{\\rtf1\\ansi\\deff0{\\fonttbl{\\f0 Arial;}}\\paperw11906\\paperh16838\\margl1134\\margr1134\\margt1134"
           "\\margb1134 \\pard\\f0\\fs24 Before the picture\\par\\pard {\\pict\\pngblip"
           + words + " " + pngBytes(40, 20).toHex() + "}\\par After the picture\\par}";
}

struct BoundsCase {
    const char* name;
    const char* words;
    double ratio; // width / height the picture keeps; 0: not checked
};

const BoundsCase kBounds[] = {
    {"HugeGoalWidth", "\\picwgoal2147483647\\pichgoal600", 2147483647.0 / 600},
    {"HugeGoalHeight", "\\picwgoal600\\pichgoal2147483647", 600 / 2147483647.0},
    {"HugeGoals", "\\picwgoal2147483647\\pichgoal2147483647", 1.0},
    {"HugeScales", "\\picwgoal1200\\pichgoal600\\picscalex2147483647\\picscaley2147483647", 2.0},
    {"NegativeGoalsAndScales", "\\picwgoal-2147483647\\pichgoal-600\\picscalex-5\\picscaley0", 2.0},
    {"ZeroGoals", "\\picwgoal0\\pichgoal0\\picscalex0\\picscaley0", 2.0},
    {"TallerThanThePage", "\\picwgoal4000\\pichgoal40000", 0.1},
};

class PictureBounds : public ::testing::TestWithParam<BoundsCase> {};

TEST_P(PictureBounds, FittedToThePageText)
{
    const BoundsCase& c = GetParam();
    auto doc = load(withPicture(c.words));
    const auto imgs = images(*doc);
    ASSERT_EQ(imgs.size(), 1u);
    const QSizeF size = imgs[0].second;
    const PageSetup page = DocumentPageSetup(*doc);
    EXPECT_GT(size.width(), 0);
    EXPECT_GT(size.height(), 0);
    EXPECT_LE(size.width(), TwipsToLayout(*doc, page.paperWidth - page.marginLeft - page.marginRight) + 0.5);
    EXPECT_LE(size.height(), TwipsToLayout(*doc, page.paperHeight - page.marginTop - page.marginBottom) + 0.5);
    if (c.ratio >= 0.01 && c.ratio <= 100) {
        EXPECT_NEAR(size.width() / size.height(), c.ratio, c.ratio * 0.01);
    }

    // The text around it is laid out on a page or two, and reaches the PDF.
    const int pages = LaidOutPages(*doc);
    EXPECT_GE(pages, 1);
    EXPECT_LE(pages, 2);
    QByteArray pdf;
    QBuffer buf(&pdf);
    buf.open(QIODevice::WriteOnly);
    EXPECT_TRUE(WritePdf(*doc, buf));
    EXPECT_TRUE(pdf.startsWith("%PDF"));
}

INSTANTIATE_TEST_SUITE_P(Rtf, PictureBounds, ::testing::ValuesIn(kBounds),
                         [](const ::testing::TestParamInfo<BoundsCase>& info) { return std::string(info.param.name); });

// A document taller than the layout can measure (here a picture put in by
// hand, as no RTF can) is refused: no page count, no PDF, no file.
TEST(LaidOutPages, TooLongForTheLayoutIsRefused)
{
    QTextDocument doc;
    ApplyPageSetup(doc, DefaultPageSetup());
    QTextCursor cursor(&doc);
    cursor.insertText("Before");
    doc.addResource(QTextDocument::ImageResource, QUrl("big"), QImage(4, 4, QImage::Format_RGB32));
    QTextImageFormat img;
    img.setName("big");
    img.setWidth(100);
    img.setHeight(kMaxLayoutHeight * 1.5);
    cursor.insertImage(img);
    cursor.insertText("After");
    EXPECT_EQ(LaidOutPages(doc), 0);

    QByteArray pdf;
    QBuffer buf(&pdf);
    buf.open(QIODevice::WriteOnly);
    EXPECT_FALSE(WritePdf(doc, buf));
    EXPECT_TRUE(pdf.isEmpty());
    QTemporaryDir dir;
    const QString path = dir.path() + "/out.pdf";
    EXPECT_THROW(ExportPdf(doc, path), TextTooLongError);
    EXPECT_FALSE(QFileInfo::exists(path));
}

TEST(LaidOutPages, CountsThePagesOfAnOrdinaryText)
{
    QTextDocument doc;
    ApplyPageSetup(doc, DefaultPageSetup());
    EXPECT_EQ(LaidOutPages(doc), 1); // an empty text is one page
    QTextCursor cursor(&doc);
    for (int i = 0; i < 200; ++i)
        cursor.insertText(QStringLiteral("Line %1\n").arg(i));
    EXPECT_EQ(LaidOutPages(doc), doc.pageCount());
    EXPECT_GT(LaidOutPages(doc), 1);
}

} // namespace

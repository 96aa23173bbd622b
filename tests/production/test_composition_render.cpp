// The whole decoration road rendered by poppler's pdftoppm: the coat of arms must show in
// the top-left corner, the background picture under the text, the text over it.
#include "production/composition.h"
#include "test_composition_support.h"

#include <gtest/gtest.h>

#include <QTemporaryDir>

using namespace production;
using namespace compositiontest;

namespace {

// Renders page 1 at `dpi` into a picture; a null image when pdftoppm is missing.
QImage Render(const QString& pdf, int dpi, const QString& prefix)
{
    const ToolRun run = RunTool(QStringLiteral("pdftoppm"),
                                {QStringLiteral("-png"), QStringLiteral("-r"), QString::number(dpi),
                                 QStringLiteral("-singlefile"), pdf, prefix});
    if (!run.available)
        return {};
    EXPECT_EQ(run.exitCode, 0) << run.output.toStdString();
    return QImage(prefix + QStringLiteral(".png"));
}

struct Probe {
    const char* what;
    double xPt, yPt;  // from the top-left, in points
    QColor expected;
};

void ExpectPixels(const QImage& image, double dpi, const std::vector<Probe>& probes)
{
    const double scale = dpi / 72.0;
    for (const Probe& p : probes) {
        SCOPED_TRACE(p.what);
        const QColor c = image.pixelColor(static_cast<int>(p.xPt * scale),
                                          static_cast<int>(p.yPt * scale));
        EXPECT_NEAR(c.red(), p.expected.red(), 40) << c.name().toStdString();
        EXPECT_NEAR(c.green(), p.expected.green(), 40) << c.name().toStdString();
        EXPECT_NEAR(c.blue(), p.expected.blue(), 40) << c.name().toStdString();
    }
}

TEST(CompositionRendering, CoatOfArmsInTheCornerOverBackgroundAndText)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString foreg = dir.filePath(QStringLiteral("foreg.pdf"));
    const QString logo = dir.filePath(QStringLiteral("stemma.png"));
    const QString picture = dir.filePath(QStringLiteral("sfondo.jpg"));
    WriteTextPdf(foreg, 1, QPageSize(QPageSize::A4), {QStringLiteral("AVVISO")});
    WritePicture(logo, 64, 64, QColor(220, 0, 0));
    WritePicture(picture, 100, 80, QColor(120, 170, 255), "jpg");

    std::string enteLogo = "\"" + logo.toStdString() + "\"";
    ASSERT_TRUE(StampCoatOfArms(foreg, enteLogo).stamped);
    ASSERT_EQ(MakeBackground(dir.filePath(QStringLiteral("backg.pdf")), picture, {}).kind,
              BackgroundKind::Picture);
    const ComposeResult r = ComponiManifesto(dir.path());
    ASSERT_TRUE(r.ok()) << r.detail.toStdString();

    constexpr int dpi = 72;
    const QImage page = Render(dir.filePath(QStringLiteral("manifesto.pdf")), dpi,
                               dir.filePath(QStringLiteral("manifesto")));
    if (page.isNull())
        GTEST_SKIP() << "pdftoppm not installed";
    // A4 at 72 dpi.
    EXPECT_NEAR(page.width(), 595, 1);
    EXPECT_NEAR(page.height(), 842, 1);

    const QColor white(255, 255, 255), red(220, 0, 0), blue(120, 170, 255), green(0, 160, 0);
    ExpectPixels(page, dpi,
                 {
                     // the 20 mm square from 28.35 to 85.04 points, both ways
                     {"coat of arms, centre", 56.7, 56.7, red},
                     {"coat of arms, near its top-left", 31, 31, red},
                     {"coat of arms, near its bottom-right", 82, 82, red},
                     {"left of the coat of arms", 22, 56.7, white},
                     {"above the coat of arms", 56.7, 22, white},
                     {"right of the coat of arms", 91, 56.7, white},
                     {"below the coat of arms", 56.7, 91, white},
                     // the background picture: 155.9 to 439.4 across, 307.6 to 534.3 down
                     {"background picture", 420, 500, blue},
                     {"left of the background picture", 145, 500, white},
                     {"below the background picture", 420, 545, white},
                     // the text page's band (150..350, 400..440) lies over the picture
                     {"text band over the picture", 250, 420, green},
                     {"text band outside the picture", 152, 420, green},
                 });
}

}  // namespace

// The poster's PDF steps: coat of arms on foreg.pdf, backg.pdf, manifesto.pdf.
// Geometry is read back from the written files with qpdf; every written file must pass
// `qpdf --check`.
#include "production/composition.h"
#include "test_composition_support.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QTimeZone>

#include "app/version.h"
#include <QTemporaryDir>

using namespace production;
using namespace compositiontest;

namespace {

// A thousandth of the last decimal written, so 56.692 in place of 56.693 fails while the noise of
// reading a decimal into a double passes.
constexpr double Exact = 1e-6;  // the three decimals written are the three expected

class Composition : public ::testing::Test {
protected:
    // GoogleTest builds a new fixture object for each test and each parameter row, so every run
    // starts in an empty folder of its own, which goes away with the object.
    QTemporaryDir dir;

    // Only builds the name inside the temporary folder; the file need not exist, and several tests
    // rely on it being absent.
    QString path(const QString& name) const { return dir.filePath(name); }
    QString foreg() const { return path(QStringLiteral("foreg.pdf")); }
    QString backg() const { return path(QStringLiteral("backg.pdf")); }
    QString manifesto() const { return path(QStringLiteral("manifesto.pdf")); }

    // A fatal failure in SetUp keeps the test body from running, so no test works on paths in a
    // folder that could not be created.
    void SetUp() override { ASSERT_TRUE(dir.isValid()); }
    // The save fault is set through a free function and so outlives the fixture object. Resetting
    // it here, and not just at the end of the test that sets it, covers a test that leaves early
    // through an ASSERT.
    void TearDown() override { SetSaveFaultAfterBytes(-1); }

    static void ExpectChecked(const QString& file)
    {
        SCOPED_TRACE(file.toStdString());
        // qpdf exits with 0 only when it finds neither errors nor warnings, so a file that is
        // merely repairable fails too.
        const ToolRun run = QpdfCheck(file);
        if (!run.available)
            return;  // qpdf's command-line tool not installed
        EXPECT_EQ(run.exitCode, 0) << run.output.toStdString();
    }

    // Names of the entries left in the folder (no temporary files may stay behind).
    QStringList entries() const
    {
        // Hidden entries are included so that a temporary file with a leading dot is seen as well.
        // The sort by name gives a fixed order, which lets tests compare the lists taken before
        // and after a call directly.
        return QDir(dir.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden,
                                          QDir::Name);
    }
};

// ---- Logo path ------------------------------------------------------------------------

TEST(CleanLogoPath, RemovesOneQuoteAtEachEnd)
{
    // Both members are raw bytes and not text in a known encoding, because the std::string_view
    // overload has to pass on bytes that are not valid UTF-8.
    struct Row {
        const char* in;
        const char* out;
    };
    // The lone quote is the edge case: once it is removed as the opening quote nothing is left to
    // remove at the end, and the result is empty. Quotes inside the path stay.
    const Row rows[] = {
        {R"("C:\Ente\stemma.bmp")", R"(C:\Ente\stemma.bmp)"},
        {R"("C:\Ente\stemma.bmp)", R"(C:\Ente\stemma.bmp)"},
        {R"(C:\Ente\stemma.bmp")", R"(C:\Ente\stemma.bmp)"},
        {R"(C:\Ente\stemma.bmp)", R"(C:\Ente\stemma.bmp)"},
        {R"(C:\Ente "vecchio"\stemma.bmp)", R"(C:\Ente "vecchio"\stemma.bmp)"},
        {R"(""stemma.bmp"")", R"("stemma.bmp")"},  // one at each end only
        {R"("")", ""},
        {R"(")", ""},
        {"", ""},
        {"\"Citt\xE0\\stemma.png\"", "Citt\xE0\\stemma.png"},  // Windows-1252 kept as is
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.in);
        EXPECT_EQ(CleanLogoPath(std::string_view(row.in)), row.out);
        // The QString overload runs on the plain ASCII rows only; the row with the byte E0 is
        // checked as bytes alone.
        if (std::string_view(row.in).find('\xE0') == std::string_view::npos) {
            EXPECT_EQ(CleanLogoPath(QString::fromLatin1(row.in)), QString::fromLatin1(row.out));
        }
    }
}

// ---- Coat of arms ---------------------------------------------------------------------

struct StampRow {
    // Becomes the last part of the test's name, which GoogleTest limits to letters, digits and
    // underscores and requires to be unique within the suite.
    const char* name;
    QPageSize pageSize;
    // In pixels. The size must not influence the placement, only the /Width and /Height of the
    // embedded image.
    int pictureWidth;
    int pictureHeight;
    // Used twice: as the extension of the logo file and as the format handed to the helper that
    // writes it.
    const char* format;
    QColor color;
    const char* colorSpace;
    // Checked both ways: with false, the image must have no /SMask at all.
    bool softMask;
    const char* filter = "";  // "/DCTDecode": the JPEG file's own bytes
};

// Takes the folder and file helpers from Composition and the row from WithParamInterface, which is
// what makes GetParam() available in the test body.
class StampGeometry : public Composition, public ::testing::WithParamInterface<StampRow> {};

TEST_P(StampGeometry, PaintsThePictureInTheTopLeftSquare)
{
    const StampRow& row = GetParam();
    WriteTextPdf(foreg(), 1, row.pageSize);
    const QString logo = path(QStringLiteral("stemma.") + QString::fromLatin1(row.format));
    WritePicture(logo, row.pictureWidth, row.pictureHeight, row.color, row.format);
    // The height comes from the written file and not from QPageSize, so the expected position does
    // not depend on how the size was rounded on writing. The temporary reader is destroyed at the
    // end of this statement, before the stamp rewrites the file.
    const double pageHeight = PdfFile(foreg()).mediaBox(0).ury;

    // Rewrites foreg.pdf in place; the checks below open the file again instead of trusting the
    // returned flags.
    const StampResult r = StampCoatOfArmsFromFile(foreg(), logo);
    ASSERT_TRUE(r.ok()) << r.detail.toStdString();
    EXPECT_TRUE(r.written);
    EXPECT_TRUE(r.stamped);

    PdfFile pdf(foreg());
    ASSERT_EQ(pdf.pages.size(), 1u);
    const std::vector<Placement> images = OfType(pdf.placements(0), "/Image");
    ASSERT_EQ(images.size(), 1u);
    const Placement& img = images[0];
    // Depth 0 means the page's own content paints the picture, not a form inside it. After the
    // composition the same picture is found at depth 1.
    EXPECT_EQ(img.depth, 0);
    // Stretched to 20 x 20 mm whatever the picture's proportions, 10 mm from left and top.
    EXPECT_NEAR(img.ctm.a, 56.693, Exact);
    // With b and c at zero and a and d positive, the picture is neither turned, skewed nor
    // mirrored.
    EXPECT_NEAR(img.ctm.b, 0, Exact);
    EXPECT_NEAR(img.ctm.c, 0, Exact);
    EXPECT_NEAR(img.ctm.d, 56.693, Exact);
    // 10 mm are 10 * 72 / 25.4 = 28.346 points, and the 20 mm side is 56.693 points.
    EXPECT_NEAR(img.ctm.e, 28.346, Exact);
    // PDF measures from the bottom, so the lower edge lies 10 + 20 = 30 mm, or 85.039 points,
    // below the top of the page. The page height read back may carry more decimals than the
    // position, hence the wider tolerance.
    EXPECT_NEAR(img.ctm.f, pageHeight - 85.039, 1e-3 + Exact);  // written with 3 decimals

    QPDFObjectHandle dict = img.object.getDict();
    EXPECT_EQ(dict.getKey("/Width").getIntValue(), row.pictureWidth);
    EXPECT_EQ(dict.getKey("/Height").getIntValue(), row.pictureHeight);
    EXPECT_EQ(dict.getKey("/ColorSpace").getName(), row.colorSpace);
    EXPECT_EQ(dict.getKey("/BitsPerComponent").getIntValue(), 8);
    // For an absent key getKey gives a null object, for which isStream() is false, so the same
    // line covers pictures with and without transparency.
    EXPECT_EQ(dict.getKey("/SMask").isStream(), row.softMask);
    // An empty string means the row makes no demand on the filter.
    if (*row.filter) {
        EXPECT_EQ(dict.getKey("/Filter").getName(), row.filter);
        // The raw data is the stream before any filter is undone. Equality with the logo file
        // shows that the JPEG was embedded as it is and not decoded and compressed again, which
        // would lose quality.
        const std::shared_ptr<Buffer> raw = img.object.getRawStreamData();
        EXPECT_EQ(QByteArray(reinterpret_cast<const char*>(raw->getBuffer()),
                             static_cast<qsizetype>(raw->getSize())),
                  ReadBytes(logo));
    }
    if (row.softMask) {
        // The mask is an image of its own, with one grey sample per pixel. The translucent row is
        // 40 pixels wide, so its mask must be 40 wide too.
        QPDFObjectHandle mask = dict.getKey("/SMask").getDict();
        EXPECT_EQ(mask.getKey("/ColorSpace").getName(), "/DeviceGray");
        EXPECT_EQ(mask.getKey("/Width").getIntValue(), row.pictureWidth);
    }
    ExpectChecked(foreg());
}

// The rows vary one thing at a time: proportions, file format, grey against colour, transparency
// and page size. The expected matrix is the same for all of them except for the vertical position,
// which follows the page height.
INSTANTIATE_TEST_SUITE_P(
    Pictures, StampGeometry,
    ::testing::Values(
        StampRow{"A4_png_square", QPageSize(QPageSize::A4), 64, 64, "png", QColor(200, 0, 0),
                 "/DeviceRGB", false},
        StampRow{"A4_jpeg_wide", QPageSize(QPageSize::A4), 150, 37, "jpg", QColor(0, 0, 220),
                 "/DeviceRGB", false, "/DCTDecode"},
        StampRow{"A4_jpeg_grey", QPageSize(QPageSize::A4), 30, 30, "jpg", QColor(90, 90, 90),
                 "/DeviceGray", false, "/DCTDecode"},
        StampRow{"A4_bmp_tall", QPageSize(QPageSize::A4), 10, 90, "bmp", QColor(0, 120, 0),
                 "/DeviceRGB", false},
        StampRow{"A4_gif_grey", QPageSize(QPageSize::A4), 33, 33, "gif", QColor(128, 128, 128),
                 "/DeviceGray", false},
        StampRow{"A4_png_translucent", QPageSize(QPageSize::A4), 40, 50, "png",
                 QColor(200, 0, 0, 128), "/DeviceRGB", true},
        StampRow{"A3_png", QPageSize(QPageSize::A3), 64, 64, "png", QColor(200, 0, 0),
                 "/DeviceRGB", false},
        StampRow{"Letter_png", QPageSize(QPageSize::Letter), 64, 64, "png", QColor(200, 0, 0),
                 "/DeviceRGB", false}),
    [](const ::testing::TestParamInfo<StampRow>& info) { return std::string(info.param.name); });

// Samples are copied row by row (Qt pads its rows to 4 bytes): an odd width shows it.
TEST_F(Composition, ImageSamplesArePackedRowByRow)
{
    // A packed RGB row takes 33 * 3 = 99 bytes and an alpha row 33, neither a multiple of 4.
    // Copying the padding along would shift every row after the first.
    constexpr int w = 33, h = 7;
    // Each channel changes from pixel to pixel and stays within a byte: the largest values are 32
    // * 7 = 224, 6 * 30 = 180, 38 * 3 = 114 and 40 + 32 * 6 = 232. A swapped channel or a shifted
    // row therefore shows up as a difference.
    const auto colour = [](int x, int y) { return qRgba(x * 7, y * 30, (x + y) * 3, 40 + x * 6); };
    struct Row {
        const char* format;
        bool alpha;
    };
    for (const Row row : {Row{"bmp", false}, Row{"png", true}}) {
        SCOPED_TRACE(row.format);
        // RGB32 has no alpha channel, and its pixels are set with the top byte at FF, so the bmp
        // row is fully opaque.
        QImage picture(w, h, row.alpha ? QImage::Format_ARGB32 : QImage::Format_RGB32);
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x)
                picture.setPixel(x, y, row.alpha ? colour(x, y) : (colour(x, y) | 0xFF000000u));
        const QString logo = path(QStringLiteral("stemma.") + QString::fromLatin1(row.format));
        ASSERT_TRUE(picture.save(logo, row.format));
        WriteTextPdf(foreg(), 1, QPageSize(QPageSize::A4));
        ASSERT_TRUE(StampCoatOfArmsFromFile(foreg(), logo).stamped);

        PdfFile pdf(foreg());
        const std::vector<Placement> images = OfType(pdf.placements(0), "/Image");
        ASSERT_EQ(images.size(), 1u);
        QByteArray rgb, alpha;
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) {
                // The expected colours are not multiplied by alpha. At x = 10, y = 0 red is 70 and
                // alpha is 100, and the image must hold 70, not 27. For the opaque picture the
                // colours are the same, since only the alpha byte was forced.
                const QRgb c = colour(x, y);
                rgb.append(static_cast<char>(qRed(c)));
                rgb.append(static_cast<char>(qGreen(c)));
                rgb.append(static_cast<char>(qBlue(c)));
                alpha.append(static_cast<char>(qAlpha(c)));
            }
        // getStreamData undoes the stream's filters, so the comparison is about samples and does
        // not depend on how the file compresses them.
        const auto bytes = [](QPDFObjectHandle stream) {
            const std::shared_ptr<Buffer> data = stream.getStreamData();
            return QByteArray(reinterpret_cast<const char*>(data->getBuffer()),
                              static_cast<qsizetype>(data->getSize()));
        };
        EXPECT_EQ(bytes(images[0].object), rgb);
        QPDFObjectHandle mask = images[0].object.getDict().getKey("/SMask");
        // An ASSERT, because the next step reads the mask as a stream and must not be reached
        // without one.
        ASSERT_EQ(mask.isStream(), row.alpha);
        if (row.alpha) {
            EXPECT_EQ(bytes(mask), alpha);
        }
    }
}

TEST_F(Composition, StampKeepsTheTextAndItsOtherPages)
{
    WriteTextPdf(foreg(), 3, QPageSize(QPageSize::A4));
    const QString logo = path(QStringLiteral("stemma.png"));
    WritePicture(logo, 20, 20, Qt::red);
    // Counted before the stamp, so the test needs no knowledge of what the text itself paints.
    const size_t before = PdfFile(foreg()).placements(0).size();

    ASSERT_TRUE(StampCoatOfArmsFromFile(foreg(), logo).stamped);
    PdfFile pdf(foreg());
    EXPECT_EQ(pdf.pages.size(), 3u);  // the text's pages are the composition's business
    // Exactly one more placement: the picture was added, and nothing of the text was dropped,
    // doubled or wrapped in something that is counted.
    EXPECT_EQ(pdf.placements(0).size(), before + 1);
    EXPECT_TRUE(OfType(pdf.placements(1), "/Image").empty());
    ExpectChecked(foreg());
}

// The workflow's form: the setting is cleaned in place, then used.
TEST_F(Composition, StampCleansTheSettingInPlace)
{
    WriteTextPdf(foreg(), 1, QPageSize(QPageSize::A4));
    const QString logo = path(QStringLiteral("stemma.png"));
    WritePicture(logo, 20, 20, Qt::red);
    // The quotes are part of the stored value, as they would be in a path pasted with its quotes.
    std::string enteLogo = "\"" + logo.toStdString() + "\"";

    // Takes the setting by reference and changes it: afterwards the caller's string no longer has
    // the quotes, and the file is found under the cleaned path.
    const StampResult r = StampCoatOfArms(foreg(), enteLogo);
    EXPECT_TRUE(r.ok());
    EXPECT_TRUE(r.stamped);
    EXPECT_EQ(enteLogo, logo.toStdString());
}

// No path, a missing file, a file that is no picture, an empty file, a folder: no coat of
// arms, no message, foreg.pdf saved with its content unchanged.
TEST_F(Composition, StampSilentPaths)
{
    // The extension promises a JPEG but the content is plain text, so the decision has to come
    // from decoding and not from the name.
    const QString garbage = path(QStringLiteral("stemma.jpg"));
    WriteBytes(garbage, QByteArray("this is not a picture at all"));
    const QString empty = path(QStringLiteral("vuoto.png"));
    WriteBytes(empty, QByteArray());
    QDir(dir.path()).mkdir(QStringLiteral("cartella"));
    const QString rows[] = {QString(), path(QStringLiteral("manca.png")), garbage, empty,
                            path(QStringLiteral("cartella"))};
    for (const QString& logo : rows) {
        SCOPED_TRACE(logo.toStdString());
        // Written anew for each row, so that a picture stamped by mistake in one row cannot affect
        // the next.
        WriteTextPdf(foreg(), 1, QPageSize(QPageSize::A4));
        const size_t before = PdfFile(foreg()).placements(0).size();
        const StampResult r = StampCoatOfArmsFromFile(foreg(), logo);
        EXPECT_TRUE(r.ok()) << r.message.toStdString();
        // The three results are independent: ok() says there is no error to report, written that
        // foreg.pdf was saved, and stamped that a picture was painted. Here the first two hold
        // without the third.
        EXPECT_TRUE(r.written);
        EXPECT_FALSE(r.stamped);
        PdfFile pdf(foreg());
        EXPECT_EQ(pdf.pages.size(), 1u);
        EXPECT_TRUE(OfType(pdf.placements(0), "/Image").empty());
        EXPECT_EQ(pdf.placements(0).size(), before);
        ExpectChecked(foreg());
    }
}

TEST_F(Composition, StampReportsAnUnreadableText)
{
    // The picture is a valid one, so the failures below can only come from the text file.
    const QString logo = path(QStringLiteral("stemma.png"));
    WritePicture(logo, 20, 20, Qt::red);

    StampResult r = StampCoatOfArmsFromFile(foreg(), logo);  // no foreg.pdf
    EXPECT_FALSE(r.ok());
    EXPECT_FALSE(r.written);
    // Only the start of the message is fixed, which leaves room for a reason after it.
    EXPECT_TRUE(r.message.startsWith(QStringLiteral("Impossibile leggere il file foreg.pdf")))
        << r.message.toStdString();
    // A failed stamp must not create the file it could not find.
    EXPECT_FALSE(QFileInfo::exists(foreg()));

    // Starts like a PDF but has no objects, cross-reference table or trailer, so recognising the
    // header is not enough to accept it.
    const QByteArray junk("%PDF-1.4 nothing else here");
    WriteBytes(foreg(), junk);
    r = StampCoatOfArmsFromFile(foreg(), logo);
    EXPECT_FALSE(r.ok());
    EXPECT_EQ(ReadBytes(foreg()), junk);  // left as it was
}

// ---- Background -----------------------------------------------------------------------

struct BackgroundRow {
    const char* name;
    int width, height;                 // pixels
    // The other two entries, b and c, are not listed because the test expects zero for every row.
    // The position e, f is that of the lower left corner.
    double a, d, e, f;                 // expected matrix, points
};

class BackgroundGeometry : public Composition,
                           public ::testing::WithParamInterface<BackgroundRow> {};

// One pixel counts as one millimetre, and each side is capped on its own at 99 percent of the A4
// side: 207.9 of 210 mm and 294.03 of 297 mm. A picture of 300 x 50 pixels thus becomes 207.9 x 50
// mm, its proportions not kept. What remains is split evenly between opposite margins.
TEST_P(BackgroundGeometry, PixelsAsMillimetresCappedAndCentred)
{
    const BackgroundRow& row = GetParam();
    const QString picture = path(QStringLiteral("sfondo.png"));
    WritePicture(picture, row.width, row.height, QColor(150, 200, 255));

    // The theme bytes are no PDF at all. If they were used instead of the picture, reading the
    // page back would fail.
    const BackgroundResult r = MakeBackground(backg(), picture, QByteArray("ignored"));
    ASSERT_TRUE(r.ok()) << r.detail.toStdString();
    EXPECT_TRUE(r.written);
    EXPECT_EQ(r.kind, BackgroundKind::Picture);

    PdfFile pdf(backg());
    ASSERT_EQ(pdf.pages.size(), 1u);
    const auto box = pdf.mediaBox(0);
    EXPECT_NEAR(box.llx, 0, Exact);
    EXPECT_NEAR(box.lly, 0, Exact);
    EXPECT_NEAR(box.urx, 595.276, Exact);
    EXPECT_NEAR(box.ury, 841.890, Exact);
    const std::vector<Placement> images = OfType(pdf.placements(0), "/Image");
    ASSERT_EQ(images.size(), 1u);
    EXPECT_NEAR(images[0].ctm.a, row.a, Exact);
    EXPECT_NEAR(images[0].ctm.b, 0, Exact);
    EXPECT_NEAR(images[0].ctm.c, 0, Exact);
    EXPECT_NEAR(images[0].ctm.d, row.d, Exact);
    EXPECT_NEAR(images[0].ctm.e, row.e, Exact);
    EXPECT_NEAR(images[0].ctm.f, row.f, Exact);
    // The pixels are kept and only the matrix scales them: the picture of 3000 pixels is still
    // 3000 wide inside the file.
    EXPECT_EQ(images[0].object.getDict().getKey("/Width").getIntValue(), row.width);
    ExpectChecked(backg());
}

INSTANTIATE_TEST_SUITE_P(
    Pictures, BackgroundGeometry,
    ::testing::Values(
        // 100 x 80 mm at left 55 mm, top 108.5 mm (lower edge 108.5 mm)
        BackgroundRow{"px100x80", 100, 80, 283.465, 226.772, 155.906, 307.559},
        // 207.9 x 294.03 mm at left 1.05 mm, top 1.485 mm
        BackgroundRow{"px3000x2000", 3000, 2000, 589.323, 833.471, 2.976, 4.209},
        // only the height capped: 150 x 294.03 mm at left 30 mm
        BackgroundRow{"px150x400", 150, 400, 425.197, 833.471, 85.039, 4.209},
        // only the width capped: 207.9 x 50 mm at top 123.5 mm
        BackgroundRow{"px300x50", 300, 50, 589.323, 141.732, 2.976, 350.079}),
    [](const ::testing::TestParamInfo<BackgroundRow>& info) { return std::string(info.param.name); });

TEST_F(Composition, BackgroundSources)
{
    // The bytes need not form a valid PDF, because a theme is copied and not parsed. The NUL is
    // appended as a single char, since append with a C string stops at the first NUL; it and the
    // bytes above 7F would reveal any handling as text.
    const QByteArray theme = [] {
        QByteArray b("%PDF-1.4 stored theme bytes\n");
        b.append('\0');
        b.append("\xFF\xFE binary tail");
        return b;
    }();
    const QString picture = path(QStringLiteral("sfondo.jpg"));
    WritePicture(picture, 30, 20, Qt::blue, "jpg");
    const QString notAPicture = path(QStringLiteral("rotto.jpg"));
    WriteBytes(notAPicture, QByteArray("JFIF? no."));
    const QString emptyFile = path(QStringLiteral("vuoto.bmp"));
    WriteBytes(emptyFile, QByteArray());

    // Each row pairs a picture path with theme bytes. A picture that exists decides the outcome
    // even when it cannot be read; the theme is used only when the path is empty or the file is
    // missing.
    struct Row {
        const char* name;
        QString fileSfondo;
        QByteArray themePdf;
        BackgroundKind kind;
    };
    const Row rows[] = {
        {"picture wins over the theme", picture, theme, BackgroundKind::Picture},
        {"missing picture: theme", path(QStringLiteral("manca.png")), theme, BackgroundKind::ThemePdf},
        {"no picture: theme", QString(), theme, BackgroundKind::ThemePdf},
        {"no picture, empty theme", QString(), QByteArray(), BackgroundKind::None},
        {"missing picture, empty theme", path(QStringLiteral("manca.png")), QByteArray(),
         BackgroundKind::None},
        {"unreadable picture: blank A4", notAPicture, theme, BackgroundKind::BlankPicture},
        {"empty picture file: blank A4", emptyFile, QByteArray(), BackgroundKind::BlankPicture},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // Removes the result of the previous row, without which the rows that expect no file would
        // find an old one. The failure to remove a missing file does not matter.
        QFile::remove(backg());
        const BackgroundResult r = MakeBackground(backg(), row.fileSfondo, row.themePdf);
        EXPECT_TRUE(r.ok()) << r.detail.toStdString();
        EXPECT_EQ(r.kind, row.kind);
        switch (row.kind) {
        // Having no background is a valid outcome: ok() holds, although nothing was written and no
        // file exists.
        case BackgroundKind::None:
            EXPECT_FALSE(r.written);
            EXPECT_FALSE(QFileInfo::exists(backg()));
            break;
        case BackgroundKind::ThemePdf:
            EXPECT_TRUE(r.written);
            EXPECT_EQ(ReadBytes(backg()), row.themePdf);  // unchanged, byte for byte
            break;
        case BackgroundKind::Picture:
        // Both cases give one A4 page and differ only in the image: one for a readable picture,
        // none for a file that exists but cannot be decoded.
        case BackgroundKind::BlankPicture: {
            EXPECT_TRUE(r.written);
            PdfFile pdf(backg());
            ASSERT_EQ(pdf.pages.size(), 1u);
            EXPECT_NEAR(pdf.mediaBox(0).urx, 595.276, Exact);
            EXPECT_NEAR(pdf.mediaBox(0).ury, 841.890, Exact);
            EXPECT_EQ(OfType(pdf.placements(0), "/Image").size(),
                      row.kind == BackgroundKind::Picture ? 1u : 0u);
            ExpectChecked(backg());
            break;
        }
        }
        // Looks for leftovers named after the target with something added. The dot at the end of
        // the pattern keeps backg.pdf itself from matching.
        EXPECT_EQ(entries().filter(QStringLiteral("backg.pdf.")).size(), 0);
    }
}

// ---- Composition ----------------------------------------------------------------------

struct ComposeRow {
    const char* name;
    QPageSize background;  // empty: no backg.pdf
    QPageSize text;
};

class ComposeGeometry : public Composition, public ::testing::WithParamInterface<ComposeRow> {};

// The text page's bounding box fills page 1's media box, each direction on its own.
TEST_P(ComposeGeometry, StretchesTheTextToTheBackgroundPage)
{
    const ComposeRow& row = GetParam();
    // A default QPageSize is not valid, and the row then leaves backg.pdf unwritten; the same test
    // gives the expected value of blankBase below.
    if (row.background.isValid())
        WriteTextPdf(backg(), 1, row.background, {QStringLiteral("Sfondo")});
    WriteTextPdf(foreg(), 1, row.text);
    // The reference for everything below is the box found in the file, not the nominal paper size,
    // so rounding on writing the text does not matter.
    const auto textBox = PdfFile(foreg()).mediaBox(0);

    const ComposeResult r = ComposePoster(backg(), foreg(), manifesto());
    ASSERT_TRUE(r.ok()) << r.detail.toStdString();
    EXPECT_TRUE(r.written);
    EXPECT_EQ(r.blankBase, !row.background.isValid());
    EXPECT_EQ(r.foregroundPages, 1);

    PdfFile pdf(manifesto());
    ASSERT_EQ(pdf.pages.size(), 1u);
    const auto pageBox = pdf.mediaBox(0);
    if (!row.background.isValid()) {
        // Without a background the page is the text page's own size: the text is not scaled.
        EXPECT_NEAR(pageBox.urx - pageBox.llx, textBox.urx - textBox.llx, Exact);
        EXPECT_NEAR(pageBox.ury - pageBox.lly, textBox.ury - textBox.lly, Exact);
    }
    // The text page arrives as one form XObject painted by the page. Its contents keep their own
    // coordinates, and the scaling is done only by the matrix in force when it is painted.
    const std::vector<Placement> forms = OfType(pdf.placements(0), "/Form");
    ASSERT_EQ(forms.size(), 1u);
    const Placement& form = forms[0];
    EXPECT_EQ(form.depth, 0);
    // The form's box must be the text page's media box, unscaled; a box already in the page's
    // units would be scaled twice or clip the text.
    QPDFObjectHandle bbox = form.object.getDict().getKey("/BBox");
    ASSERT_TRUE(bbox.isRectangle());
    const auto b = bbox.getArrayAsRectangle();
    EXPECT_NEAR(b.llx, textBox.llx, Exact);
    EXPECT_NEAR(b.lly, textBox.lly, Exact);
    EXPECT_NEAR(b.urx, textBox.urx, Exact);
    EXPECT_NEAR(b.ury, textBox.ury, Exact);
    // The matrix maps the bounding box onto the page's media box.
    const double width = textBox.urx - textBox.llx;
    const double height = textBox.ury - textBox.lly;
    // Each scale is page side over text side. For A3 on A4 both are about 0.707. For A4 on the 800
    // x 500 page they are about 1.34 across and 0.59 down, so the text is distorted to fill the
    // page.
    EXPECT_NEAR(form.ctm.a, (pageBox.urx - pageBox.llx) / width, 1e-6);
    EXPECT_NEAR(form.ctm.b, 0, Exact);
    EXPECT_NEAR(form.ctm.c, 0, Exact);
    EXPECT_NEAR(form.ctm.d, (pageBox.ury - pageBox.lly) / height, 1e-6);
    // With b and c zero, x goes to a * x + e and y to d * y + f. Checking two opposite corners
    // proves both scale and offset. The tolerance is wider because an error of 1e-6 in the scale
    // grows to about 0.0008 at 842 points.
    EXPECT_NEAR(form.ctm.e + form.ctm.a * b.llx, pageBox.llx, 1e-3);
    EXPECT_NEAR(form.ctm.f + form.ctm.d * b.lly, pageBox.lly, 1e-3);
    EXPECT_NEAR(form.ctm.e + form.ctm.a * b.urx, pageBox.urx, 1e-3);
    EXPECT_NEAR(form.ctm.f + form.ctm.d * b.ury, pageBox.ury, 1e-3);
    ExpectChecked(manifesto());
}

// The rows cover a text of the same size, a larger and a smaller one, one of other proportions, a
// page wider than it is high, and two texts without a background.
INSTANTIATE_TEST_SUITE_P(
    Pages, ComposeGeometry,
    ::testing::Values(
        ComposeRow{"A4_on_A4", QPageSize(QPageSize::A4), QPageSize(QPageSize::A4)},
        ComposeRow{"A3_on_A4", QPageSize(QPageSize::A4), QPageSize(QPageSize::A3)},
        ComposeRow{"A5_on_A4", QPageSize(QPageSize::A4), QPageSize(QPageSize::A5)},
        ComposeRow{"Letter_on_A4", QPageSize(QPageSize::A4), QPageSize(QPageSize::Letter)},
        ComposeRow{"A4_on_landscape", QPageSize(QSizeF(800, 500), QPageSize::Point),
                   QPageSize(QPageSize::A4)},
        ComposeRow{"A4_on_blank", QPageSize(), QPageSize(QPageSize::A4)},
        ComposeRow{"A3_on_blank", QPageSize(), QPageSize(QPageSize::A3)}),
    [](const ::testing::TestParamInfo<ComposeRow>& info) { return std::string(info.param.name); });

TEST_F(Composition, ComposeOnAPictureBackgroundMatchesA4Exactly)
{
    const QString picture = path(QStringLiteral("sfondo.png"));
    WritePicture(picture, 100, 80, QColor(150, 200, 255));
    ASSERT_TRUE(MakeBackground(backg(), picture, {}).written);
    WriteTextPdf(foreg(), 1, QPageSize(QPageSize::A4));
    const auto textBox = PdfFile(foreg()).mediaBox(0);

    // Takes just the folder and finds backg.pdf and foreg.pdf in it by their fixed names, writing
    // manifesto.pdf beside them.
    ASSERT_TRUE(ComponiManifesto(dir.path()).ok());
    PdfFile pdf(manifesto());
    ASSERT_EQ(pdf.pages.size(), 1u);
    const std::vector<Placement> all = pdf.placements(0);
    const std::vector<Placement> forms = OfType(all, "/Form");
    const std::vector<Placement> images = OfType(all, "/Image");
    ASSERT_EQ(forms.size(), 1u);
    ASSERT_EQ(images.size(), 1u);
    EXPECT_EQ(images[0].depth, 0);  // the background picture, under the form
    // The picture background is 595.276 x 841.890 points, while the text page's box may be
    // rounded. For a box 595 wide the scale would be 1.00046, so the test computes it instead of
    // expecting exactly 1.
    EXPECT_NEAR(forms[0].ctm.a, 595.276 / (textBox.urx - textBox.llx), 1e-6);
    EXPECT_NEAR(forms[0].ctm.d, 841.890 / (textBox.ury - textBox.lly), 1e-6);
    // The left edge that MakeBackground gave a picture 100 pixels wide: (210 - 100) / 2 = 55 mm.
    // Composing must not move the background.
    EXPECT_NEAR(images[0].ctm.e, 155.906, Exact);
    ExpectChecked(manifesto());
}

// Background and text in the order the viewer paints them: the picture first, the text
// page after, and the coat of arms inside the text page at its own place.
TEST_F(Composition, ComposeKeepsTheStampedCoatOfArmsInTheCorner)
{
    const QString logo = path(QStringLiteral("stemma.png"));
    WritePicture(logo, 32, 32, Qt::red);
    WriteTextPdf(foreg(), 1, QPageSize(QPageSize::A4));
    // The stamp has to come before the composition, which takes foreg.pdf as it stands and turns
    // its first page into the form.
    ASSERT_TRUE(StampCoatOfArmsFromFile(foreg(), logo).stamped);
    ASSERT_TRUE(ComponiManifesto(dir.path()).ok());

    PdfFile pdf(manifesto());
    // Compares strings, which gives the right order as long as both parts of the version have one
    // digit.
    EXPECT_GE(pdf.pdf->getPDFVersion(), "1.4");  // transparency groups, soft masks
    const std::vector<Placement> images = OfType(pdf.placements(0), "/Image");
    ASSERT_EQ(images.size(), 1u);
    // Depth 1: the picture is reached through the form and so moves and scales together with the
    // text.
    EXPECT_EQ(images[0].depth, 1);
    // Without a background the page is the text page's size: the logo stays a 20 mm square
    // 10 mm from the left and top edges.
    const auto textBox = PdfFile(foreg()).mediaBox(0);
    EXPECT_NEAR(pdf.mediaBox(0).ury - pdf.mediaBox(0).lly, textBox.ury - textBox.lly, 1e-6);
    // This matrix is the product of the form's and the picture's own, so the rounding of both adds
    // up and the tolerance is wider than for a freshly stamped page.
    EXPECT_NEAR(images[0].ctm.a, 56.693, 1e-3);
    EXPECT_NEAR(images[0].ctm.d, 56.693, 1e-3);
    EXPECT_NEAR(images[0].ctm.e, 28.346, 1e-3);
    EXPECT_NEAR(images[0].ctm.f, (textBox.ury - textBox.lly) - 85.039, 1e-3);
}

TEST_F(Composition, ComposeKeepsOnlyTheTextsFirstPage)
{
    // A different word on each page makes it possible to tell from the extracted text which pages
    // were taken.
    WriteTextPdf(foreg(), 3, QPageSize(QPageSize::A4),
                 {QStringLiteral("PRIMA"), QStringLiteral("SECONDA"), QStringLiteral("TERZA")});
    const ComposeResult r = ComposePoster(backg(), foreg(), manifesto());
    ASSERT_TRUE(r.ok()) << r.detail.toStdString();
    // Reports how many pages the text had, not how many were used, so a caller can notice that
    // pages were left out.
    EXPECT_EQ(r.foregroundPages, 3);

    PdfFile pdf(manifesto());
    ASSERT_EQ(pdf.pages.size(), 1u);
    ASSERT_EQ(OfType(pdf.placements(0), "/Form").size(), 1u);
    ExpectChecked(manifesto());

    // The dash makes pdftotext write to standard output, where RunTool collects it.
    const ToolRun text = RunTool(QStringLiteral("pdftotext"), {manifesto(), QStringLiteral("-")});
    // Comes after the structural checks, so these run even where the tool is missing.
    if (!text.available)
        GTEST_SKIP() << "pdftotext not installed";
    EXPECT_TRUE(text.output.contains(QStringLiteral("PRIMA"))) << text.output.toStdString();
    EXPECT_FALSE(text.output.contains(QStringLiteral("SECONDA")));
    EXPECT_FALSE(text.output.contains(QStringLiteral("TERZA")));
}

TEST_F(Composition, ComposeFormCarriesTheTextPagesGroupAndResources)
{
    WriteTextPdf(foreg(), 1, QPageSize(QPageSize::A4));
    PdfFile text(foreg());
    QPDFObjectHandle textPage = text.pages[0].getObjectHandle();
    // Whether the text page has a transparency group depends on what wrote it. Recording it first
    // lets the test demand the same of the form in either case.
    const bool hasGroup = textPage.getKey("/Group").isDictionary();

    ASSERT_TRUE(ComposePoster(backg(), foreg(), manifesto()).ok());
    PdfFile pdf(manifesto());
    const std::vector<Placement> forms = OfType(pdf.placements(0), "/Form");
    ASSERT_EQ(forms.size(), 1u);
    QPDFObjectHandle dict = forms[0].object.getDict();
    EXPECT_EQ(dict.getKey("/Type").getName(), "/XObject");
    EXPECT_TRUE(dict.getKey("/Resources").isDictionary());
    // The form must bring its fonts along, since the text operators in its content refer to them
    // by name through these resources.
    EXPECT_TRUE(dict.getKey("/Resources").getKey("/Font").isDictionary());
    EXPECT_EQ(dict.getKey("/Group").isDictionary(), hasGroup);
    // A form without /Matrix has the identity by default. If one is present its horizontal scale
    // must be 1, because the scaling belongs to the page's content and would otherwise be applied
    // twice.
    EXPECT_FALSE(dict.getKey("/Matrix").isMatrix() &&
                 dict.getKey("/Matrix").getArrayAsMatrix().a != 1);
}

// backg.pdf missing, empty, not a PDF, or a PDF without pages: the blank 612 x 792 page.
TEST_F(Composition, ComposeBlankBaseWhenTheBackgroundCannotBeUsed)
{
    // A well-formed PDF with an empty page tree: it opens without error, so only looking at the
    // number of pages rules it out. The memory output must be chosen before write(), and the
    // buffer is available only after it.
    const QByteArray noPages = [] {
        QPDF pdf;
        pdf.emptyPDF();
        QPDFWriter w(pdf);
        w.setOutputMemory();
        w.write();
        auto buf = w.getBufferSharedPointer();
        return QByteArray(reinterpret_cast<const char*>(buf->getBuffer()),
                          static_cast<qsizetype>(buf->getSize()));
    }();
    struct Row {
        const char* name;
        bool exists;
        QByteArray bytes;
    };
    const Row rows[] = {
        {"missing", false, {}},
        {"empty", true, {}},
        {"not a PDF", true, QByteArray("GIF89a definitely not a PDF")},
        {"no pages", true, noPages},
    };
    WriteTextPdf(foreg(), 1, QPageSize(QPageSize::A4));
    const auto textBox = PdfFile(foreg()).mediaBox(0);
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        QFile::remove(backg());
        // Removed as well, so the page examined below was certainly written for this row and not
        // left by the previous one.
        QFile::remove(manifesto());
        if (row.exists)
            WriteBytes(backg(), row.bytes);
        const ComposeResult r = ComposePoster(backg(), foreg(), manifesto());
        // A background that cannot be used is no error and only sets blankBase, whereas an
        // unusable text makes the composition fail.
        EXPECT_TRUE(r.ok()) << r.detail.toStdString();
        EXPECT_TRUE(r.blankBase);
        PdfFile pdf(manifesto());
        ASSERT_EQ(pdf.pages.size(), 1u);
        // An A4 text stays A4 (not US Letter's 612 x 792 pt), painted at scale 1.
        EXPECT_NEAR(pdf.mediaBox(0).urx, textBox.urx - textBox.llx, Exact);
        EXPECT_NEAR(pdf.mediaBox(0).ury, textBox.ury - textBox.lly, Exact);
        // One point of tolerance accepts a rounded A4 height and still rules out the 792 of US
        // Letter.
        EXPECT_NEAR(pdf.mediaBox(0).ury, 842, 1);
        const std::vector<Placement> forms = OfType(pdf.placements(0), "/Form");
        ASSERT_EQ(forms.size(), 1u);
        EXPECT_NEAR(forms[0].ctm.a, 1, 1e-6);
        EXPECT_NEAR(forms[0].ctm.d, 1, 1e-6);
        ExpectChecked(manifesto());
    }
}

// A background of two pages keeps both; the text goes on page 1 and nowhere else.
TEST_F(Composition, ComposeOnATwoPageBackgroundUsesTheTextPage)
{
    // Both background pages are A4 and the text is A5, so the sizes tell which document a box came
    // from.
    WriteTextPdf(backg(), 2, QPageSize(QPageSize::A4), {QStringLiteral("FONDO1"), QStringLiteral("FONDO2")});
    WriteTextPdf(foreg(), 1, QPageSize(QPageSize::A5), {QStringLiteral("TESTO")});
    ASSERT_TRUE(ComposePoster(backg(), foreg(), manifesto()).ok());
    PdfFile pdf(manifesto());
    ASSERT_EQ(pdf.pages.size(), 2u);
    const std::vector<Placement> forms = OfType(pdf.placements(0), "/Form");
    ASSERT_EQ(forms.size(), 1u);
    const auto b = forms[0].object.getDict().getKey("/BBox").getArrayAsRectangle();
    EXPECT_NEAR(b.urx, PdfFile(foreg()).mediaBox(0).urx, Exact);  // the A5 text page
    EXPECT_TRUE(OfType(pdf.placements(1), "/Form").empty());
    ExpectChecked(manifesto());
}

TEST_F(Composition, ComposeReportsAMissingOrBrokenText)
{
    // Stands for a poster from an earlier run. It only has to be recognisable byte for byte, since
    // it is never opened as a PDF.
    const QByteArray old("%PDF-1.4 the previous poster");
    WriteBytes(manifesto(), old);
    struct Row {
        const char* name;
        bool exists;
        QByteArray bytes;
    };
    const Row rows[] = {
        {"missing", false, {}},
        {"empty", true, {}},
        {"not a PDF", true, QByteArray("plain text")},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        QFile::remove(foreg());
        if (row.exists)
            WriteBytes(foreg(), row.bytes);
        const ComposeResult r = ComposePoster(backg(), foreg(), manifesto());
        EXPECT_FALSE(r.ok());
        EXPECT_FALSE(r.written);
        // The same opening for a missing, an empty and a foreign file: the user sees one message
        // whatever the cause.
        EXPECT_TRUE(r.message.startsWith(QStringLiteral("Impossibile leggere il file foreg.pdf")))
            << r.message.toStdString();
        EXPECT_EQ(ReadBytes(manifesto()), old);
    }
}

// ---- Saving whole or not at all ---------------------------------------------------------

// A manifesto.pdf that cannot be replaced (here: a folder stands in its way, as a viewer's
// lock does on Windows) is reported in Italian, and nothing half-written stays behind.
TEST_F(Composition, ComposeReportsAManifestoThatCannotBeReplaced)
{
    WriteTextPdf(foreg(), 1, QPageSize(QPageSize::A4));
    ASSERT_TRUE(QDir(dir.path()).mkdir(QStringLiteral("manifesto.pdf")));
    // Taken after the folder is created, so the list contains it and the comparison at the end
    // shows both that it is still there and that nothing was added.
    const QStringList before = entries();

    const ComposeResult r = ComponiManifesto(dir.path());
    EXPECT_FALSE(r.ok());
    EXPECT_FALSE(r.written);
    EXPECT_TRUE(r.message.startsWith(QStringLiteral("Impossibile salvare il file manifesto.pdf.")))
        << r.message.toStdString();
    // The user's message is general; the technical reason travels separately in detail.
    EXPECT_FALSE(r.detail.isEmpty());
    EXPECT_TRUE(QFileInfo(manifesto()).isDir());
    EXPECT_EQ(entries(), before);
}

// A save that fails part-way (a full disk) leaves every target as it was, for each step.
TEST_F(Composition, FailedSavesLeaveTheOldFilesWhole)
{
    // All inputs and old targets are prepared before the fault is switched on, so that it can only
    // strike the saves under test.
    WriteTextPdf(foreg(), 1, QPageSize(QPageSize::A4));
    const QString logo = path(QStringLiteral("stemma.png"));
    WritePicture(logo, 40, 40, Qt::red);
    const QString picture = path(QStringLiteral("sfondo.png"));
    WritePicture(picture, 60, 60, Qt::blue);
    const QByteArray oldForeg = ReadBytes(foreg());
    const QByteArray oldBackg("%PDF-1.4 old background");
    const QByteArray oldManifesto("%PDF-1.4 old poster");
    WriteBytes(backg(), oldBackg);
    WriteBytes(manifesto(), oldManifesto);
    const QStringList before = entries();

    // Stays in force for all the calls that follow until it is reset. The limit is low enough that
    // each of the outputs below is cut off part-way.
    SetSaveFaultAfterBytes(100);
    const StampResult stamp = StampCoatOfArmsFromFile(foreg(), logo);
    EXPECT_FALSE(stamp.ok());
    EXPECT_TRUE(stamp.message.startsWith(QStringLiteral("Impossibile salvare il file foreg.pdf.")));
    EXPECT_EQ(ReadBytes(foreg()), oldForeg);

    const BackgroundResult fromPicture = MakeBackground(backg(), picture, {});
    EXPECT_FALSE(fromPicture.ok());
    EXPECT_TRUE(fromPicture.message.startsWith(QStringLiteral("Impossibile salvare il file backg.pdf.")));
    // 500 bytes, well above the limit of 100, so that the plain copy of a theme is interrupted too
    // and not only the PDF writer.
    const BackgroundResult fromTheme = MakeBackground(backg(), {}, QByteArray(500, 'x'));
    EXPECT_FALSE(fromTheme.ok());
    // Read once after both attempts: neither the picture nor the theme may have touched the old
    // file.
    EXPECT_EQ(ReadBytes(backg()), oldBackg);

    // The text is intact and the old backg.pdf merely leads to a blank base, so what fails here is
    // the saving.
    const ComposeResult compose = ComposePoster(backg(), foreg(), manifesto());
    EXPECT_FALSE(compose.ok());
    EXPECT_EQ(ReadBytes(manifesto()), oldManifesto);

    EXPECT_EQ(entries(), before);  // no temporary file left

    SetSaveFaultAfterBytes(-1);
    // The same call with the same inputs now succeeds, which shows that the fault alone caused the
    // failure above.
    EXPECT_TRUE(ComposePoster(backg(), foreg(), manifesto()).ok());
    EXPECT_NE(ReadBytes(manifesto()), oldManifesto);
}

}  // namespace

// The poster file says what it is: title, author, the program and its version, the moment
// it was made in local time with its offset, and the language.
TEST_F(Composition, ComposeWritesTheDocumentInformation)
{
    WriteTextPdf(foreg(), 1, QPageSize(QPageSize::A4));
    // A theme PDF made elsewhere brings its own information: none of it stays.
    WriteTextPdf(backg(), 1, QPageSize(QPageSize::A4), {QStringLiteral("Sfondo")});
    PosterInfo info;
    // The dash is outside Latin-1 and the author has an accented capital, so the strings must
    // survive the trip through the PDF's text encoding. getUTF8Value decodes them whichever
    // encoding was chosen.
    info.title = QString::fromUtf8("Avviso di scadenza IMU – rata unica");
    info.author = QString::fromUtf8("COMUNE DI SANT'ANGELO À PROVA");
    // A PDF date has whole seconds only, so the window around the call is widened by a second on
    // each side.
    const QDateTime before = QDateTime::currentDateTime().addSecs(-1);
    const ComposeResult r = ComposePoster(backg(), foreg(), manifesto(), info);
    const QDateTime after = QDateTime::currentDateTime().addSecs(1);
    ASSERT_TRUE(r.ok()) << r.detail.toStdString();

    PdfFile pdf(manifesto());
    // The trailer points to the information dictionary, whereas the language is an entry of the
    // document's root.
    QPDFObjectHandle infoDict = pdf.pdf->getTrailer().getKey("/Info");
    ASSERT_TRUE(infoDict.isDictionary());
    EXPECT_EQ(infoDict.getKey("/Title").getUTF8Value(), info.title.toStdString());
    EXPECT_EQ(infoDict.getKey("/Author").getUTF8Value(), info.author.toStdString());
    EXPECT_EQ(infoDict.getKey("/Creator").getUTF8Value(), std::string("Coriva ") + ProgramVersion);
    EXPECT_EQ(infoDict.getKey("/Producer").getUTF8Value(), std::string("Coriva ") + ProgramVersion);
    EXPECT_EQ(pdf.pdf->getRoot().getKey("/Lang").getUTF8Value(), "it-IT");
    for (const char* key : {"/CreationDate", "/ModDate"}) {
        SCOPED_TRACE(key);
        const std::string date = infoDict.getKey(key).getUTF8Value();
        // D:YYYYMMDDHHmmSS followed by Z or +HH'mm' / -HH'mm'.
        ASSERT_GE(date.size(), 17u) << date;
        ASSERT_EQ(date.substr(0, 2), "D:");
        // The 14 digits after "D:" are the wall-clock time; the character at index 16 then starts
        // the offset.
        QDateTime wall = QDateTime::fromString(QString::fromStdString(date.substr(2, 14)),
                                               QStringLiteral("yyyyMMddHHmmss"));
        ASSERT_TRUE(wall.isValid()) << date;
        int offsetSeconds = 0;
        if (date[16] != 'Z') {
            // Two characters of prefix, 14 digits, the sign and the six characters HH'mm' make 23.
            ASSERT_EQ(date.size(), 23u) << date;
            ASSERT_TRUE(date[16] == '+' || date[16] == '-') << date;
            // The hours are at index 17 and the minutes at 20, after the apostrophe. For +02'00'
            // this gives (2 * 60 + 0) * 60 = 7200 seconds. The sign is applied afterwards, to
            // hours and minutes together.
            offsetSeconds = (std::stoi(date.substr(17, 2)) * 60 + std::stoi(date.substr(20, 2))) * 60;
            if (date[16] == '-')
                offsetSeconds = -offsetSeconds;
        }
        // The wall-clock time is local time, and with its offset it is the moment of making.
        wall.setTimeSpec(Qt::UTC);
        // The digits were first labelled as UTC, so the zone of the machine plays no part in the
        // subtraction. 14:00 with +02'00' becomes 12:00 UTC.
        const QDateTime moment = wall.addSecs(-offsetSeconds);
        // The milliseconds are taken off the lower bound, because the date in the file has none.
        EXPECT_GE(moment, before.toUTC().addMSecs(-before.time().msec())) << date;
        EXPECT_LE(moment, after.toUTC()) << date;
        // The offset must be the one in force at that very moment, so summer and winter time are
        // told apart.
        EXPECT_EQ(offsetSeconds, moment.toLocalTime().offsetFromUtc()) << date;
        // Turning the moment back into local time must give the same digits, which rules out a UTC
        // time written with a local offset.
        EXPECT_EQ(QString::fromStdString(date.substr(2, 14)),
                  moment.toLocalTime().toString(QStringLiteral("yyyyMMddHHmmss")));
    }
    ExpectChecked(manifesto());
}

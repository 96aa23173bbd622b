// PDF export: the page size is the RTF's paper, fonts are embedded, the text
// can be extracted, the first page is the poster page; and coriva-cli topdf.
#include <gtest/gtest.h>

#include <QFont>
#include <QFontMetricsF>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTextBlock>

#include "production/pdf_export.h"
#include "production/rich_page.h"
#include "text/errors.h"
#include "test_rtf_support.h"

using namespace production;
using namespace rtftest;

namespace {

// Exit code and standard error are not passed on: a tool that fails is seen by the callers just as
// empty or unexpected text, which pageSize, pageCount and pdfText turn into an invalid size, -1 or
// an empty string.
QString run(const QString& program, const QStringList& args)
{
    QProcess p;
    p.start(program, args);
    // False after 60 seconds, and also when the program could not be started, so a missing tool
    // gives an empty string instead of a hang.
    if (!p.waitForFinished(60000))
        return {};
    return QString::fromUtf8(p.readAllStandardOutput());
}

// pageSize and pageCount need the first tool, pdfText and the -bbox calls the second. The tests
// ask here first and are skipped, not failed, on a machine without them.
bool havePoppler()
{
    return !QStandardPaths::findExecutable("pdfinfo").isEmpty() && !QStandardPaths::findExecutable("pdftotext").isEmpty();
}

// "Page size: 595.276 x 841.89 pts (A4)" -> points
QSizeF pageSize(const QString& pdf, int page = 1)
{
    const QString info = run("pdfinfo", {"-f", QString::number(page), "-l", QString::number(page), pdf});
    // Asked for a page range, pdfinfo writes the page number between the two words ("Page    1
    // size: ..."); the optional digits accept that form and the one without a number.
    const QRegularExpression re("Page\\s+\\d*\\s*size:\\s+([\\d.]+) x ([\\d.]+) pts");
    const auto m = re.match(info);
    // A default QSizeF is -1 x -1, so a failed run cannot come within a point of a real paper
    // size.
    if (!m.hasMatch())
        return {};
    return QSizeF(m.captured(1).toDouble(), m.captured(2).toDouble());
}

int pageCount(const QString& pdf)
{
    const QString info = run("pdfinfo", {pdf});
    const auto m = QRegularExpression("Pages:\\s+(\\d+)").match(info);
    // -1 keeps "no answer from pdfinfo" apart from a count of zero pages.
    return m.hasMatch() ? m.captured(1).toInt() : -1;
}

// Page 0 means the whole document; a positive page is given as both first and last. The closing
// "-" sends the text to standard output, where run() collects it, instead of to a file beside the
// PDF.
QString pdfText(const QString& pdf, int page = 0)
{
    QStringList args;
    if (page > 0)
        args << "-f" << QString::number(page) << "-l" << QString::number(page);
    args << pdf << "-";
    return run("pdftotext", args);
}

// pdftotext breaks lines where the layout does and ends pages with a form feed. Each run of white
// space becomes one blank, so an expected phrase is found even when it wraps in the PDF.
QString squeeze(QString s)
{
    return s.simplified();
}

} // namespace

TEST(RtfPdf, PageSizeIsThePaperAndTextIsExtractable)
{
    if (!havePoppler())
        GTEST_SKIP() << "poppler-utils not installed";
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    struct Case {
        const char* file;
        QSizeF points;
        const char* text;
    };
    // Points are twips / 20: 11906 x 16838 twips give 595.3 x 841.9, and 15840 x 12240 give 792 x
    // 612. partial-page.rtf names a width of 12240 (612 points) but no height, so the height is
    // the default 16838.
    const Case cases[] = {
        {"poster-merged.rtf", QSizeF(595.3, 841.9), "COMUNE DI ROCCAVERDE"},
        {"letter-landscape.rtf", QSizeF(792, 612), "Foglio orizzontale formato Letter"},
        {"partial-page.rtf", QSizeF(612, 841.9), "Solo larghezza e margine sinistro"},
        {"formats.rtf", QSizeF(595.3, 841.9), "Rosso centrato"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        auto doc = load(fixture(c.file));
        const QString pdf = dir.filePath(QString::fromUtf8(c.file) + ".pdf");
        ExportPdf(*doc, pdf);
        const QSizeF size = pageSize(pdf);
        EXPECT_NEAR(size.width(), c.points.width(), 1.0);
        EXPECT_NEAR(size.height(), c.points.height(), 1.0);
        // The PDF has to break pages where the document's own layout does; a blank page added at
        // the end would show here.
        EXPECT_EQ(pageCount(pdf), doc->pageCount());
        const QString text = squeeze(pdfText(pdf));
        EXPECT_TRUE(text.contains(QString::fromUtf8(c.text))) << text.toStdString();
    }
}

TEST(RtfPdf, PosterTextIsOnTheFirstPage)
{
    if (!havePoppler())
        GTEST_SKIP() << "poppler-utils not installed";
    QTemporaryDir dir;
    auto doc = load(fixture("poster-merged.rtf"));
    const QString pdf = dir.filePath("foreg.pdf");
    ExportPdf(*doc, pdf);
    EXPECT_EQ(pageCount(pdf), 1);
    const QString text = squeeze(pdfText(pdf, 1));
    for (const char* words : {"COMUNE DI ROCCAVERDE", "Provincia di Verona", "AVVISO", "16 dicembre 2024 è dovuto",
                              "Abitazione principale (A/1, A/8, A/9)", "0,60%", "3918", "IL SINDACO", "Mario Rossi",
                              "www.comune.roccaverde.example.it"})
        EXPECT_TRUE(text.contains(QString::fromUtf8(words))) << words << "\n" << text.toStdString();
    // the layout keeps reading order: title before the notice, table before the signature
    EXPECT_LT(text.indexOf("COMUNE"), text.indexOf("AVVISO"));
    EXPECT_LT(text.indexOf("Altri fabbricati"), text.indexOf("IL SINDACO"));

    // every font embedded: pdffonts' "emb" column (after the encoding) says yes
    const QString fonts = run("pdffonts", {pdf});
    // pdffonts prints two heading lines, the column names and a row of dashes, so fonts start at
    // index 2 and a size above 2 means that at least one font is listed.
    const QStringList lines = fonts.split('\n', Qt::SkipEmptyParts);
    ASSERT_GT(lines.size(), 2) << fonts.toStdString();
    for (qsizetype i = 2; i < lines.size(); ++i)
        EXPECT_TRUE(lines[i].contains(QRegularExpression("Identity-H\\s+yes\\s"))) << lines[i].toStdString();
}

TEST(RtfPdf, MarginsPlaceTheText)
{
    if (!havePoppler())
        GTEST_SKIP() << "poppler-utils not installed";
    // A left margin of 2 inches and a top margin of 3 inches: the first word
    // starts there (pdftotext -bbox gives positions in points).
    QTemporaryDir dir;
    auto doc = load("{\\rtf1{\\fonttbl{\\f0 Arial;}}\\paperw12240\\paperh15840\\margl2880\\margt4320\\margr1440\\margb1440"
                    "\\f0\\fs24 Marker\\par}");
    // Margins in points are twips / 20: 2880 gives 144 from the left edge and 4320 gives 216 from
    // the top.
    const QString pdf = dir.filePath("m.pdf");
    ExportPdf(*doc, pdf);
    const QString html = run("pdftotext", {"-bbox", pdf, "-"});
    // [^>]* stays inside one tag, so the two numbers belong to the word Marker itself and not to a
    // word before it.
    const auto m = QRegularExpression("xMin=\"([\\d.]+)\" yMin=\"([\\d.]+)\"[^>]*>Marker<").match(html);
    ASSERT_TRUE(m.hasMatch()) << html.toStdString();
    EXPECT_NEAR(m.captured(1).toDouble(), 144.0, 2.0);
    // Looser than the horizontal check, because yMin is the top of the word's box, which need not
    // be the top of its line.
    EXPECT_NEAR(m.captured(2).toDouble(), 216.0, 4.0);
}

TEST(RtfPdf, LongTextFlowsOntoMorePages)
{
    if (!havePoppler())
        GTEST_SKIP() << "poppler-utils not installed";
    QByteArray rtf = "{\\rtf1\\paperw11906\\paperh16838 ";
    for (int i = 0; i < 200; ++i)
        rtf += "Riga numero " + QByteArray::number(i) + "\\par ";
    rtf += "}";
    auto doc = load(rtf);
    QTemporaryDir dir;
    const QString pdf = dir.filePath("long.pdf");
    ExportPdf(*doc, pdf);
    // Each paragraph is one line. At RTF's default 12 points a line takes about 14, so 200 lines
    // need some 2800 points against about 730 of text height on A4 with 2 cm margins: four pages.
    EXPECT_GE(pageCount(pdf), 4);
    EXPECT_EQ(pageCount(pdf), doc->pageCount());
    EXPECT_TRUE(squeeze(pdfText(pdf, 1)).startsWith("Riga numero 0 Riga numero 1"));
    // no page numbers or other additions
    EXPECT_FALSE(squeeze(pdfText(pdf, 1)).endsWith(" 1 1"));
}

// HYPERLINK fields become links of the PDF only for web and mail addresses;
// the text of every link stays, and the document itself keeps its links.
TEST(RtfPdf, OnlyWebAndMailLinksReachThePdf)
{
    struct Row {
        const char* href;
        bool kept;
    };
    // The scheme is compared without regard to case, both to keep (HTTPS) and to refuse
    // (JavaScript). A scheme with nothing after it, a relative name and a drive path are refused
    // too.
    const Row rows[] = {
        {"https://www.comune.esempio.it/imu", true},
        {"http://www.comune.esempio.it/", true},
        {"mailto:tributi@comune.esempio.it", true},
        {"HTTPS://WWW.COMUNE.ESEMPIO.IT/", true},
        {"javascript:app.alert(1)", false},
        {"JavaScript:app.alert(2)", false},
        {"file:///etc/passwd", false},
        {"launch:calc.exe", false},
        {"c:\\windows\\system32\\calc.exe", false},
        {"relativo.html", false},
        {"https:", false},
        {" javascript:x", false},
    };
    QByteArray rtf = "{\\rtf1\\ansi{\\fonttbl{\\f0 Arial;}}\\f0\\fs24 ";
    int n = 0;
    for (const Row& r : rows) {
        EXPECT_EQ(IsPdfLinkAllowed(QString::fromLatin1(r.href)), r.kept) << r.href;
        QByteArray href = r.href;
        // A backslash starts a control word in RTF, so the one in a drive path must be doubled to
        // reach the reader as a character.
        href.replace("\\", "\\\\");
        // The numbered texts, collegamento1 to collegamento12, let the end of the test look for
        // each link's words; n is then the number of rows.
        rtf += "{\\field{\\*\\fldinst HYPERLINK \"" + href + "\"}{\\fldrslt collegamento" + QByteArray::number(++n)
               + "}}\\par ";
    }
    rtf += "}";
    auto doc = load(rtf);
    QTemporaryDir dir;
    const QString out = dir.filePath("links.pdf");
    ExportPdf(*doc, out);
    QFile f(out);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QByteArray pdf = f.readAll();
    // The file is searched as raw bytes. These two finds show that link targets are readable in
    // it, without which the absence of the refused ones below would prove nothing.
    EXPECT_TRUE(pdf.contains("comune.esempio.it/imu"));
    EXPECT_TRUE(pdf.contains("mailto:tributi@comune.esempio.it"));
    // calc.exe stands for both the launch: row and the drive path. The bare "https:" row cannot be
    // checked this way, since the accepted links contain the same characters.
    for (const char* refused : {"javascript", "JavaScript", "file:", "launch:", "calc.exe", "relativo.html"})
        EXPECT_FALSE(pdf.contains(refused)) << refused;
    // The document keeps its links (the editor saves them back to RTF).
    int anchors = 0;
    for (QTextBlock b = doc->begin(); b.isValid(); b = b.next())
        for (auto it = b.begin(); !it.atEnd(); ++it)
            anchors += it.fragment().charFormat().isAnchor() ? 1 : 0;
    // Each link has a paragraph to itself and one format, so it is one fragment, and the count
    // equals the rows, refused ones included.
    EXPECT_EQ(anchors, int(std::size(rows)));
    // Just this last step needs the poppler tools; the checks above run without them.
    if (havePoppler()) {
        const QString text = pdfText(out);
        for (int i = 1; i <= n; ++i)
            EXPECT_TRUE(text.contains(QString("collegamento%1").arg(i))) << i;
    }
}

TEST(RtfPdf, ExportFailureLeavesNoFile)
{
    QTemporaryDir dir;
    auto doc = load(fixture("formats.rtf"));
    // The folder does not exist, so the output cannot be created, and the export has to report
    // that by throwing.
    EXPECT_THROW(ExportPdf(*doc, dir.filePath("no/such/folder/foreg.pdf")), Exception);
    EXPECT_TRUE(QDir(dir.path()).entryList(QDir::Files | QDir::NoDotAndDotDot).isEmpty());
}

TEST(RtfPdf, CommandLineTopdf)
{
    // The variable names the folder of the built programs; without it, or without the program in
    // it, there is nothing to run.
    const QString bin = qEnvironmentVariable("CORIVA_BIN_DIR");
    const QString cli = bin + "/coriva-cli";
    if (bin.isEmpty() || !QFileInfo::exists(cli))
        GTEST_SKIP() << "coriva-cli not built";
    if (!havePoppler())
        GTEST_SKIP() << "poppler-utils not installed";
    QTemporaryDir dir;
    const QString out = dir.filePath("out.pdf");
    QProcess p;
    p.start(cli, {"topdf", fixturePath("letter-landscape.rtf"), "-o", out});
    ASSERT_TRUE(p.waitForFinished(60000));
    EXPECT_EQ(p.exitCode(), 0) << p.readAllStandardError().toStdString();
    EXPECT_TRUE(QString::fromUtf8(p.readAllStandardOutput()).contains("1 page"));
    const QSizeF size = pageSize(out);
    EXPECT_NEAR(size.width(), 792, 1.0);
    EXPECT_NEAR(size.height(), 612, 1.0);

    // the same document through the library gives the same text
    auto doc = load(fixture("letter-landscape.rtf"));
    const QString lib = dir.filePath("lib.pdf");
    ExportPdf(*doc, lib);
    EXPECT_EQ(pdfText(out), pdfText(lib));

    struct Bad {
        QStringList args;
        int exit;
        const char* message;
    };
    QFile junk(dir.filePath("junk.rtf"));
    ASSERT_TRUE(junk.open(QIODevice::WriteOnly));
    junk.write("this is not rtf");
    // Closed before the command runs, so that the bytes are on disk when the other process reads
    // them.
    junk.close();
    // Exit code 2 is for a wrong command line, 1 for a file that cannot be used. a.rtf is not
    // created here, so code 2 in its row means that options are judged before the input is opened.
    const Bad bad[] = {
        {{"topdf"}, 2, "no input file"},
        {{"topdf", "a.rtf", "--bogus"}, 2, "unknown option --bogus"},
        {{"topdf", dir.filePath("missing.rtf"), "-o", out}, 1, "file not found"},
        {{"topdf", junk.fileName(), "-o", dir.filePath("junk.pdf")}, 1, "cannot read"},
    };
    for (const Bad& b : bad) {
        SCOPED_TRACE(b.args.join(' ').toStdString());
        QProcess q;
        q.start(cli, b.args);
        ASSERT_TRUE(q.waitForFinished(60000));
        EXPECT_EQ(q.exitCode(), b.exit);
        EXPECT_TRUE(QString::fromUtf8(q.readAllStandardError()).contains(b.message));
    }
    EXPECT_FALSE(QFileInfo::exists(dir.filePath("junk.pdf")));
}

namespace {

// Positions are in points from the page's top left corner, so xMin and yMin compare directly with
// margins in points.
struct PdfWord {
    double xMin = 0, yMin = 0, xMax = 0;
    QString text;
};

// The words of a PDF's first page with their boxes, as pdftotext -bbox gives them.
std::vector<PdfWord> pdfWords(const QString& pdf)
{
    const QString xml = run("pdftotext", {"-bbox", "-f", "1", "-l", "1", pdf, "-"});
    // The raw string has its own delimiter because the pattern contains )" which would end a plain
    // one. yMax is matched but not captured, so group 4 is the word, still in its XML spelling.
    const QRegularExpression re(R"re(<word xMin="([-\d.]+)" yMin="([-\d.]+)" xMax="([-\d.]+)" yMax="[-\d.]+">([^<]*)</word>)re");
    std::vector<PdfWord> words;
    for (auto it = re.globalMatch(xml); it.hasNext();) {
        const auto m = it.next();
        words.push_back({m.captured(1).toDouble(), m.captured(2).toDouble(), m.captured(3).toDouble(), m.captured(4)});
    }
    return words;
}

// coriva-cli topdf of an RTF text written to a temporary folder; the PDF's path.
QString topdf(const QTemporaryDir& dir, const QByteArray& rtf, const QString& name)
{
    // Callers ask haveTopdf() first. An empty path stands for each way to fail: input not written,
    // command not finished in time, or a non-zero exit code.
    const QString cli = qEnvironmentVariable("CORIVA_BIN_DIR") + "/coriva-cli";
    QFile in(dir.filePath(name + ".rtf"));
    if (!in.open(QIODevice::WriteOnly))
        return {};
    in.write(rtf);
    in.close();
    const QString out = dir.filePath(name + ".pdf");
    QProcess p;
    p.start(cli, {"topdf", in.fileName(), "-o", out});
    if (!p.waitForFinished(60000) || p.exitCode() != 0)
        return {};
    return out;
}

bool haveTopdf()
{
    const QString bin = qEnvironmentVariable("CORIVA_BIN_DIR");
    return !bin.isEmpty() && QFileInfo::exists(bin + "/coriva-cli") && havePoppler();
}

} // namespace

// A file that names no paper is RTF's own page, as word processors read it:
// Letter with 1-inch margins; what the file names stays.
TEST(RtfPdf, TopdfGivesRtfsOwnPageWhereTheFileNamesNone)
{
    if (!haveTopdf())
        GTEST_SKIP() << "coriva-cli or poppler-utils missing";
    QTemporaryDir dir;
    struct Case {
        const char* name;
        QByteArray page;
        double width, height, left, top;
    };
    // Expected values are points: 1134 twips / 20 = 56.7 and 2880 / 20 = 144. In "onlyleft" the
    // top margin stays 72 and the paper Letter. This belongs to the command: the library fills
    // such gaps from its own default page, as with partial-page.rtf above.
    const Case cases[] = {
        {"none", "", 612, 792, 72, 72},
        {"a4", "\\paperw11906\\paperh16838\\margl1134\\margt1134", 595.3, 841.9, 56.7, 56.7},
        {"onlyleft", "\\margl2880", 612, 792, 144, 72},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QString pdf = topdf(dir, "{\\rtf1\\ansi\\deff0{\\fonttbl{\\f0 Liberation Serif;}}" + c.page
                                           + "\\pard\\fs24 Hello world\\par}",
                                  c.name);
        ASSERT_FALSE(pdf.isEmpty());
        const QSizeF size = pageSize(pdf);
        EXPECT_NEAR(size.width(), c.width, 1.0);
        EXPECT_NEAR(size.height(), c.height, 1.0);
        const std::vector<PdfWord> words = pdfWords(pdf);
        ASSERT_FALSE(words.empty());
        EXPECT_EQ(words[0].text, "Hello");
        EXPECT_NEAR(words[0].xMin, c.left, 1.5);
        EXPECT_NEAR(words[0].yMin, c.top, 2.0);
    }
}

// Text keeps its size on paper: an 11-point or a 10-point line is as wide as
// the font makes it at that size, not as wide as the nearest whole pixel of a
// 96-dpi screen (15 pixels, 11.25 points; 13 pixels, 9.75 points).
TEST(RtfPdf, TopdfKeepsFractionalFontSizes)
{
    if (!haveTopdf())
        GTEST_SKIP() << "coriva-cli or poppler-utils missing";
    QTemporaryDir dir;
    const QString word = "Hamburgefontsiv";
    for (const int halfPoints : {20, 22, 28}) {
        SCOPED_TRACE(halfPoints);
        QFont font("Liberation Sans");
        font.setPixelSize(1000); // unhinted at this size, and exact
        // The advance at 1000 pixels is in thousandths of the font size, so it scales straight to
        // points: an advance of 7000 at 22 half-points is 7000 * 11 / 1000 = 77 points.
        const double expected = QFontMetricsF(font).horizontalAdvance(word) * halfPoints / 2.0 / 1000.0;
        const QString pdf = topdf(dir,
                                  "{\\rtf1\\ansi\\deff0{\\fonttbl{\\f0 Liberation Sans;}}\\pard\\fs"
                                      + QByteArray::number(halfPoints) + " " + word.toLatin1() + "\\par}",
                                  QString("size%1").arg(halfPoints));
        ASSERT_FALSE(pdf.isEmpty());
        const std::vector<PdfWord> words = pdfWords(pdf);
        ASSERT_EQ(words.size(), 1u);
        // Half a percent is tight enough to tell the sizes apart: 11.25 points instead of 11 is
        // 2.3 percent too wide, and 9.75 instead of 10 is 2.5 percent too narrow.
        EXPECT_NEAR(words[0].xMax - words[0].xMin, expected, expected * 0.005);
    }
}

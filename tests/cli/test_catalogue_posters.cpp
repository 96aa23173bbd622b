// coriva-cli poster over every template of the shipped catalogue
// (content/catalogo): each makes a sound one-page manifesto.pdf, without
// decoration and with a theme and the coat of arms, in a scratch program
// folder of its own; the template left empty stops with the "in fase di
// preparazione" error.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <map>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <QColor>
#include <QFile>
#include <QImage>
#include <QPainter>
#include <QProcess>
#include <QStandardPaths>

#include <qpdf/QPDF.hh>
#include <qpdf/QPDFPageDocumentHelper.hh>

#include "app/catalogue_source.h"
#include "cli_test_support.h"

namespace fs = std::filesystem;
using clitest::RunCli;

namespace {

fs::path SourceDir()
{
    const char* env = std::getenv("CORIVA_SOURCE_DIR");
    return fs::path(env && *env ? env : CORIVA_TEST_SOURCE_DIR);
}

fs::path ShippedCatalogue() { return SourceDir() / "content" / "catalogo"; }

struct PosterCase {
    int IdManif = 0;
    int Opt = 0;
    bool Empty = false;
    std::string Label;
};

// The test name: M + ID_MANIF + the description's words ("M19_AstaPubblicaPerLAlienazione...").
std::string Label(const TCatalogueManif& m)
{
    std::string out = "M" + std::to_string(m.IdManif) + "_";
    bool upper = true;
    for (unsigned char ch : m.Nome) {
        if (ch < 0x80 && std::isalnum(ch)) {
            out += static_cast<char>(upper ? std::toupper(ch) : ch);
            upper = false;
        } else {
            upper = true;
        }
        if (out.size() >= 40)
            break;
    }
    return out;
}

std::vector<PosterCase> ShippedTemplates()
{
    std::vector<PosterCase> cases;
    try {
        const TCatalogueSource source = ReadCatalogueSource(QString::fromStdString(ShippedCatalogue().string()));
        for (const TCatalogueManif& m : source.Manif)
            cases.push_back({m.IdManif, m.Opt.value_or(0), m.Rtf.isEmpty(), Label(m)});
    } catch (...) {
        // Reported by CataloguePosters.ShippedCatalogueReads.
    }
    return cases;
}

void PrintTo(const PosterCase& c, std::ostream* os) { *os << c.Label; }

// The settings file of the scratch folder: a body with accents, its coat of arms.
std::string SettingsXml(const fs::path& logo)
{
    return "<?xml version=\"1.0\" encoding=\"iso-8859-1\"?>\n"
           "<Configuration>\n  <ENTE>\n"
           "    <DENOMINAZIONE>COMUNE DI FORL\xCC</DENOMINAZIONE>\n"
           "    <CITTA>Forl\xEC</CITTA>\n    <PROVINCIA>Forl\xEC-Cesena</PROVINCIA>\n    <PRSIGLA>FC</PRSIGLA>\n"
           "    <LASTUPDATE>01/12/2026</LASTUPDATE>\n    <ULTIMAPRATICA>1</ULTIMAPRATICA>\n"
           "    <BELFIORE>D704</BELFIORE>\n"
           "    <SINDACO>Maria Teresa Lucchesi</SINDACO>\n    <UFFICIALE>Nicol\xF2 Bianchi</UFFICIALE>\n"
           "    <LOGO>" +
           logo.string() +
           "</LOGO>\n    <SITOWEB>www.comune.forli.fc.it</SITOWEB>\n"
           "  </ENTE>\n  <SETUP>\n    <LASTGRAFICA/>\n  </SETUP>\n</Configuration>\n";
}

// Rows as an office types them: amounts with or without the thousands point.
const char* const kIciRows =
    "ZONA\tDEST\tVALMQ\n"
    "A\tCentro storico - residenziale\t180,00\n"
    "B1\tResidenziale di completamento\t135,50\n"
    "C\tResidenziale di espansione\t95,00\n"
    "D1\tArtigianale e industriale di completamento\t70,00\n";
const char* const kAlieRows =
    "FG\tPART\tSUB\tDESCR\tCONS\tRENDITA\n"
    "12\t345\t2\tFabbricato ad uso magazzino, via Roma 10\t120 mq\t1.250,50\n"
    "12\t346\t\tTerreno agricolo, localit\xC3\xA0 Le Prata\t8.450 mq\t42,30\n"
    "7\t88\t5\tAppartamento al primo piano, piazza Garibaldi 3\t5,5 vani\t610,20\n";

// A scratch program folder with a copy of the shipped catalogue.
fs::path ProgramFolder(const std::string& name)
{
    const fs::path dir = clitest::Dir() / ("catalogue_" + name);
    fs::remove_all(dir);
    fs::create_directories(dir);
    fs::copy(ShippedCatalogue(), dir / "catalogo", fs::copy_options::recursive);
    const fs::path logo = dir / "stemma.png";
    QImage img(120, 144, QImage::Format_ARGB32);
    img.fill(Qt::transparent);
    {
        QPainter p(&img);
        p.setBrush(QColor(31, 78, 140));
        p.drawRoundedRect(QRectF(5, 5, 110, 134), 30, 30);
    }
    EXPECT_TRUE(img.save(QString::fromStdString(logo.string())));
    std::ofstream(dir / "CORIVA.XML", std::ios::binary) << SettingsXml(logo);
    return dir;
}

int PdfPages(const fs::path& path)
{
    QPDF pdf;
    pdf.processFile(path.string().c_str());
    return static_cast<int>(QPDFPageDocumentHelper(pdf).getAllPages().size());
}

bool HaveTool(const char* name) { return !QStandardPaths::findExecutable(name).isEmpty(); }

// qpdf --check: exit 0, or 3 (warnings only).
bool QpdfCheck(const fs::path& pdf, std::string& output)
{
    QProcess p;
    p.start("qpdf", {"--check", QString::fromStdString(pdf.string())});
    if (!p.waitForFinished(20000))
        return false;
    output = (p.readAllStandardOutput() + p.readAllStandardError()).toStdString();
    return p.exitStatus() == QProcess::NormalExit && (p.exitCode() == 0 || p.exitCode() == 3);
}

std::string PdfText(const fs::path& pdf)
{
    QProcess p;
    p.start("pdftotext", {"-layout", QString::fromStdString(pdf.string()), "-"});
    if (!p.waitForFinished(20000) || p.exitCode() != 0)
        return {};
    return p.readAllStandardOutput().toStdString();
}

// ---- the coat of arms' place: 10 mm from the left and top edges, 20 x 20 mm --

constexpr int kDpi = 100;
int Px(double mm) { return static_cast<int>(mm / 25.4 * kDpi + 0.5); }

// Page 1 rendered by pdftoppm; a null image when it is missing or fails.
QImage Render(const fs::path& pdf)
{
    if (!HaveTool("pdftoppm"))
        return {};
    const fs::path prefix = pdf.parent_path() / (pdf.stem().string() + "_render");
    QProcess p;
    p.start("pdftoppm", {"-png", "-r", QString::number(kDpi), "-singlefile", QString::fromStdString(pdf.string()),
                         QString::fromStdString(prefix.string())});
    if (!p.waitForFinished(60000) || p.exitCode() != 0)
        return {};
    return QImage(QString::fromStdString(prefix.string() + ".png")).convertToFormat(QImage::Format_RGB32);
}

// The page's own colour: its most frequent pixel.
QRgb BackgroundColour(const QImage& page)
{
    std::map<QRgb, int> count;
    for (int y = 0; y < page.height(); y += 3)
        for (int x = 0; x < page.width(); x += 3)
            ++count[page.pixel(x, y)];
    return std::max_element(count.begin(), count.end(), [](auto& a, auto& b) { return a.second < b.second; })->first;
}

bool Near(QRgb a, QRgb b, int tolerance)
{
    return std::abs(qRed(a) - qRed(b)) <= tolerance && std::abs(qGreen(a) - qGreen(b)) <= tolerance &&
           std::abs(qBlue(a) - qBlue(b)) <= tolerance;
}

// The pixels of the square [from, to] mm (both ways from the top-left) that
// differ from `colour`, skipping those inside [skipFrom, skipTo] mm; reports
// the first few.
std::string PixelsOtherThan(const QImage& page, double from, double to, QRgb colour, double skipFrom = 0,
                            double skipTo = 0)
{
    std::string out;
    int bad = 0;
    for (int y = Px(from); y <= Px(to); ++y)
        for (int x = Px(from); x <= Px(to); ++x) {
            if (x > Px(skipFrom) && x < Px(skipTo) && y > Px(skipFrom) && y < Px(skipTo))
                continue;
            if (!Near(page.pixel(x, y), colour, 8) && ++bad <= 3)
                out += "(" + std::to_string(x) + "," + std::to_string(y) + ") " +
                       QColor(page.pixel(x, y)).name().toStdString() + " ";
        }
    return bad ? std::to_string(bad) + " pixels, e.g. " + out : std::string();
}

TEST(CataloguePosters, ShippedCatalogueReads)
{
    const TCatalogueSource source = ReadCatalogueSource(QString::fromStdString(ShippedCatalogue().string()));
    EXPECT_FALSE(source.Manif.empty());
}

class CataloguePoster : public ::testing::TestWithParam<PosterCase> {};

TEST_P(CataloguePoster, MakesAOnePageManifesto)
{
    const PosterCase& c = GetParam();
    const fs::path dir = ProgramFolder(c.Label);
    const std::string id = std::to_string(c.IdManif);
    std::string out, err;

    if (c.Empty) {
        EXPECT_EQ(RunCli({"poster", "--app-dir", dir.string(), "--template", id, "--no-decoration"}, out, err),
                  cli::ExitFailure);
        EXPECT_NE(err.find("Errore: Il manifesto selezionato \xC3\xA8 in fase di preparazione e sar\xC3\xA0 disponibile a breve"),
                  std::string::npos)
            << err;
        EXPECT_FALSE(fs::exists(dir / "manifesto.pdf"));
        return;
    }

    std::vector<std::string> rows;
    if (c.Opt == 1)
        rows = {"--rows", clitest::Write("ici_" + c.Label + ".txt", kIciRows)};
    else if (c.Opt == 2)
        rows = {"--rows", clitest::Write("alie_" + c.Label + ".txt", kAlieRows)};

    // The same template plain, and on a theme with the coat of arms.
    const std::vector<std::pair<std::string, std::vector<std::string>>> decorations = {
        {"plain", {"--no-decoration"}},
        {"theme", {"--theme", "ISTITUZIONALE", "--coat-of-arms"}},
    };
    for (const auto& [name, options] : decorations) {
        SCOPED_TRACE(name);
        const fs::path pdf = dir / ("poster_" + name + ".pdf");
        cli::Args args = {"poster", "--app-dir", dir.string(), "--template", id, "-o", pdf.string()};
        args.insert(args.end(), rows.begin(), rows.end());
        args.insert(args.end(), options.begin(), options.end());
        ASSERT_EQ(RunCli(args, out, err), cli::ExitOk) << out << err;
        EXPECT_NE(out.find("manifesto.pdf: "), std::string::npos) << out;
        if (c.Opt == 1 || c.Opt == 2) {
            EXPECT_NE(out.find(c.Opt == 1 ? "mtICI: 4 rows" : "mtALIE: 3 rows"), std::string::npos) << out;
        }
        if (name == "theme") {
            EXPECT_NE(out.find("theme ISTITUZIONALE, coat of arms"), std::string::npos) << out;
        }
        // The text, heading included, keeps out of the coat of arms' place
        // and 2 mm round it (foreg.pdf holds the coat of arms itself only
        // when it was asked for).
        if (const QImage text = name == "plain" ? Render(dir / "foreg.pdf") : QImage(); !text.isNull()) {
            EXPECT_EQ(PixelsOtherThan(text, 8, 32, qRgb(255, 255, 255)), "") << "text in the coat of arms' place";
        }

        ASSERT_TRUE(fs::exists(pdf));
        EXPECT_EQ(PdfPages(dir / "foreg.pdf"), 1) << "the text runs over the page";
        EXPECT_EQ(PdfPages(pdf), 1);
        if (HaveTool("qpdf")) {
            std::string check;
            EXPECT_TRUE(QpdfCheck(pdf, check)) << check;
        }
        if (HaveTool("pdftotext")) {
            const std::string text = PdfText(pdf);
            EXPECT_NE(text.find("COMUNE DI FORL\xC3\x8C"), std::string::npos) << text;
            EXPECT_NE(text.find("Provincia di Forl\xC3\xAC-Cesena"), std::string::npos) << text;
            // The body's own codice catastale, never Rome's.
            EXPECT_EQ(text.find("H501"), std::string::npos) << text;
            if (text.find("codice catastale") != std::string::npos) {
                EXPECT_NE(text.find("D704"), std::string::npos) << text;
            }
        }
    }
}

std::vector<std::string> ShippedThemes()
{
    std::vector<std::string> names;
    try {
        for (const TCatalogueModello& m :
             ReadCatalogueSource(QString::fromStdString(ShippedCatalogue().string())).Modelli)
            names.push_back(m.Nome);
    } catch (...) {
        // Reported by CataloguePosters.ShippedCatalogueReads.
    }
    return names;
}

class CatalogueTheme : public ::testing::TestWithParam<std::string> {};

// Every theme leaves the coat of arms' place (and 2 mm round it) to the page's
// own colour; on a poster the coat of arms fills exactly its square, with the
// theme's colour round it, and without it the place stays clear.
TEST_P(CatalogueTheme, LeavesTheCoatOfArmsPlaceClear)
{
    const std::string theme = GetParam();
    if (!HaveTool("pdftoppm"))
        GTEST_SKIP() << "pdftoppm not installed";
    const fs::path dir = ProgramFolder("theme_" + theme);
    std::string out, err;
    for (const bool stemma : {false, true}) {
        SCOPED_TRACE(stemma ? "with the coat of arms" : "without the coat of arms");
        const fs::path pdf = dir / (std::string(stemma ? "stemma" : "plain") + ".pdf");
        cli::Args args = {"poster", "--app-dir", dir.string(), "--template", "1", "--theme", theme, "-o", pdf.string()};
        if (stemma)
            args.push_back("--coat-of-arms");
        ASSERT_EQ(RunCli(args, out, err), cli::ExitOk) << out << err;
        const QImage page = Render(pdf);
        ASSERT_FALSE(page.isNull());
        const QRgb background = BackgroundColour(page);
        if (theme == "NESSUNO") {
            EXPECT_TRUE(Near(background, qRgb(255, 255, 255), 2)) << QColor(background).name().toStdString();
        }
        if (!stemma) {
            EXPECT_EQ(PixelsOtherThan(page, 8, 32, background), "");
            continue;
        }
        // The coat of arms (a blue rounded square) at 10..30 mm; the ring
        // outside it in the page's colour.
        EXPECT_TRUE(Near(page.pixel(Px(20), Px(20)), qRgb(31, 78, 140), 12))
            << QColor(page.pixel(Px(20), Px(20))).name().toStdString();
        EXPECT_TRUE(Near(page.pixel(Px(11.5), Px(20)), qRgb(31, 78, 140), 12)) << "left edge of the coat of arms";
        EXPECT_TRUE(Near(page.pixel(Px(28.5), Px(20)), qRgb(31, 78, 140), 12)) << "right edge of the coat of arms";
        EXPECT_EQ(PixelsOtherThan(page, 8, 32, background, 9.5, 30.5), "") << "round the coat of arms";
    }
}

INSTANTIATE_TEST_SUITE_P(Shipped, CatalogueTheme, ::testing::ValuesIn(ShippedThemes()),
                         [](const ::testing::TestParamInfo<std::string>& info) { return info.param; });

INSTANTIATE_TEST_SUITE_P(Shipped, CataloguePoster, ::testing::ValuesIn(ShippedTemplates()),
                         [](const ::testing::TestParamInfo<PosterCase>& info) { return info.param.Label; });

} // namespace

namespace {

// A text that runs over its first page: the poster carries page 1 only, and
// the command says so on a line of its own; a text of one page gets no such line.
TEST(CataloguePosterLongText, SaysThatOnlyThePageOneGoesOnThePoster)
{
    const fs::path dir = ProgramFolder("long_text");
    std::string rows = "ZONA\tDEST\tVALMQ\n";
    for (int i = 1; i <= 150; ++i)
        rows += "Z" + std::to_string(i) + "\tResidenziale di completamento numero " + std::to_string(i) + "\t"
                + std::to_string(100 + i) + ",00\n";
    std::string out, err;
    ASSERT_EQ(RunCli({"poster", "--app-dir", dir.string(), "--template", "10", "--no-decoration", "--rows",
                      clitest::Write("ici_long.txt", rows)},
                     out, err),
              cli::ExitOk)
        << out << err;
    const int pages = PdfPages(dir / "foreg.pdf");
    ASSERT_GT(pages, 1);
    const std::string line = "Attenzione: Il testo occupa " + std::to_string(pages)
                             + " pagine: sul manifesto andr\xC3\xA0 solo la prima pagina";
    EXPECT_NE(out.find("\n" + line), std::string::npos) << out;
    EXPECT_EQ(PdfPages(dir / "manifesto.pdf"), 1);

    // One page: no warning.
    ASSERT_EQ(RunCli({"poster", "--app-dir", dir.string(), "--template", "10", "--no-decoration", "--rows",
                      clitest::Write("ici_short.txt", kIciRows)},
                     out, err),
              cli::ExitOk)
        << out << err;
    EXPECT_EQ(out.find("Attenzione:"), std::string::npos) << out;
}

} // namespace

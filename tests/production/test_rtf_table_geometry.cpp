// Where tables stand on the page: row alignment, \trleft, \trgaph, cell
// paddings and \cellx read as LibreOffice lays them out, kept by the writer;
// and the shipped templates with tables, opened and saved again by
// LibreOffice, give the same page as the originals.
#include <gtest/gtest.h>

#include <QAbstractTextDocumentLayout>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTextTable>

#include <algorithm>
#include <cstdlib>
#include <vector>

#include "production/pdf_export.h"
#include "production/rich_page.h"
#include "test_rtf_support.h"

using namespace production;
using namespace rtftest;

namespace {

// An A4 page with 2.5 cm margins (a text width of 9070 twips) and one table
// row of three cells, its text aligned left.
QByteArray oneRow(const QByteArray& rowDef)
{
    return "{\\rtf1\\ansi\\deff0{\\fonttbl{\\f0 Arial;}}\\paperw11906\\paperh16838\\margl1418\\margr1418 " + rowDef
           + "\\pard\\plain\\intbl\\ql\\f0\\fs24 AAA\\cell\\pard\\intbl\\ql BBB\\cell\\pard\\intbl\\ql CCC\\cell\\row"
             "\\pard\\par}";
}

// Where the text of each cell of the first row starts, in twips from the
// left margin, as the layout places it.
std::vector<int> cellTextStarts(QTextDocument& doc)
{
    std::vector<int> out;
    doc.pageCount(); // lays the document out
    const auto all = tables(doc);
    if (all.empty())
        return out;
    QAbstractTextDocumentLayout* layout = doc.documentLayout();
    const double margin = doc.rootFrame()->frameFormat().leftMargin();
    for (int c = 0; c < all[0]->columns(); ++c) {
        const QTextTableCell cell = all[0]->cellAt(0, c);
        if (cell.column() != c)
            continue;
        const QRectF r = layout->blockBoundingRect(cell.firstCursorPosition().block());
        out.push_back(LayoutToTwips(doc, r.left() - margin));
    }
    return out;
}

struct PlacementCase {
    const char* name;
    const char* rowDef;
    int first, second; // where LibreOffice puts the text of cells 1 and 2 (twips from the margin)
};

// The figures are LibreOffice's (its PDF of each row, read back with
// pdftotext -bbox), within a point.
const PlacementCase kPlacements[] = {
    // centred as LibreOffice writes it: no \trleft, the padding in the cells
    {"CentredWithoutTrleft", "\\trowd\\trqc\\cellx1715\\cellx6585\\cellx8985", 43, 1758},
    {"CentredWithGap", "\\trowd\\trgaph85\\trqc\\cellx1715\\cellx6585\\cellx8985", 128, 1843},
    {"CentredFullWidth", "\\trowd\\trgaph85\\trleft0\\trqc\\cellx1800\\cellx6670\\cellx9070", 85, 1885},
    {"CentredNarrow", "\\trowd\\trqc\\cellx1000\\cellx2000\\cellx3000", 3035, 4035},
    {"CentredWithNegativeTrleft", "\\trowd\\trgaph108\\trleft-108\\trqc\\cellx1000\\cellx2000\\cellx3000", 3089, 4197},
    {"CentredWithTrleft", "\\trowd\\trgaph108\\trleft2000\\trqc\\cellx3000\\cellx4000\\cellx5000", 3143, 4143},
    {"CentredWiderThanTheText", "\\trowd\\trgaph108\\trqc\\cellx4000\\cellx8000\\cellx12000", -1357, 2643},
    {"RightWithNegativeTrleft", "\\trowd\\trgaph108\\trleft-108\\trqr\\cellx1000\\cellx2000\\cellx3000", 6070, 7178},
    {"RightWithTrleft", "\\trowd\\trgaph108\\trleft2000\\trqr\\cellx3000\\cellx4000\\cellx5000", 6178, 7178},
    // left: the first cell's text at \trleft, its border the row's padding before it
    {"LeftAsWordWritesIt", "\\trowd\\trgaph108\\trleft-108\\cellx1000\\cellx2000\\cellx3000", -108, 1000},
    {"LeftWithTrleft", "\\trowd\\trgaph108\\trleft2000\\cellx3000\\cellx4000\\cellx5000", 2000, 3000},
    {"LeftIntoTheMargin", "\\trowd\\trgaph108\\trleft-1418\\cellx3000\\cellx6000\\cellx9000", -1418, 3000},
    // a cell's left padding is \clpadt (\clpadl is its top), in twips whatever \clpadft says
    {"CellPaddings",
     "\\trowd\\trgaph108\\clpadfl3\\clpadl600\\cellx3000\\clpadft3\\clpadt600\\cellx6000\\clpadfr3\\clpadr600"
     "\\cellx9000",
     0, 3492},
    {"RowPaddings", "\\trowd\\trgaph108\\trpaddfl3\\trpaddl600\\trpaddfr3\\trpaddr600\\cellx3000\\cellx6000\\cellx9000",
     0, 3000},
    {"PaddingWithoutUnit", "\\trowd\\trgaph108\\clpadt600\\cellx3000\\clpadt600\\cellx6000\\cellx9000", 492, 3492},
    {"PaddingOfUnitNone",
     "\\trowd\\trgaph108\\clpadft0\\clpadt600\\cellx3000\\clpadft0\\clpadt600\\cellx6000\\cellx9000", 492, 3492},
    // the row stands its own padding to the left, not its first cell's
    {"CellPaddingsWithoutGap", "\\trowd\\trql\\trleft0\\clpadft3\\clpadt75\\cellx3000\\clpadft3\\clpadt75\\cellx6000\\cellx9000",
     75, 3075},
    {"CellPaddingsAsLibreOfficeWritesThem",
     "\\trowd\\trql\\trleft0\\trpaddft3\\trpaddt0\\trpaddfl3\\trpaddl0\\trpaddfr3\\trpaddr0\\clpadft3\\clpadt75\\clpadfr3"
     "\\clpadr75\\cellx3000\\clpadft3\\clpadt75\\clpadfr3\\clpadr75\\cellx6000\\cellx9000",
     75, 3075},
    {"CellPaddingsWithGap", "\\trowd\\trql\\trleft0\\trgaph108\\clpadft3\\clpadt75\\cellx3000\\clpadft3\\clpadt75\\cellx6000\\cellx9000",
     -33, 2967},
    {"FirstCellPaddedWithTrleft", "\\trowd\\trql\\trleft500\\trgaph108\\clpadft3\\clpadt300\\cellx3000\\cellx6000\\cellx9000",
     692, 3000},
};

class TablePlacement : public ::testing::TestWithParam<PlacementCase> {};

TEST_P(TablePlacement, TextStandsWhereLibreOfficePutsIt)
{
    const PlacementCase& c = GetParam();
    auto doc = load(oneRow(c.rowDef));
    const std::vector<int> starts = cellTextStarts(*doc);
    ASSERT_EQ(starts.size(), 3u);
    EXPECT_NEAR(starts[0], c.first, 20);
    EXPECT_NEAR(starts[1], c.second, 20);

    // Written back and read again, the table stands in the same place.
    auto again = load(WriteRtf(*doc));
    const std::vector<int> back = cellTextStarts(*again);
    ASSERT_EQ(back.size(), 3u);
    EXPECT_NEAR(back[0], starts[0], 4);
    EXPECT_NEAR(back[1], starts[1], 4);
    EXPECT_EQ(tables(*again)[0]->format().intProperty(kTableRowAlignment),
              tables(*doc)[0]->format().intProperty(kTableRowAlignment));
}

INSTANTIATE_TEST_SUITE_P(Rows, TablePlacement, ::testing::ValuesIn(kPlacements),
                         [](const ::testing::TestParamInfo<PlacementCase>& info) { return std::string(info.param.name); });

// A table inside a cell is not moved by its row's padding: its border
// stands at \trleft from the cell's text (LibreOffice: NNN at 110, MMM at
// 2110 twips from the margin, the outer cell's text at 1).
TEST(TablePlacement, NestedTableStandsAtTrleftInItsCell)
{
    const QByteArray rtf =
        "{\\rtf1\\ansi\\deff0{\\fonttbl{\\f0 Arial;}}\\paperw11906\\paperh16838\\margl1418\\margr1418 "
        "\\trowd\\trgaph108\\trleft0\\cellx6000\\cellx9000\\pard\\plain\\intbl\\f0\\fs24 OOO\\par\\pard\\intbl\\itap2 "
        "NNN\\nestcell\\pard\\intbl\\itap2 MMM\\nestcell{\\*\\nesttableprops\\trowd\\trgaph108\\trleft0\\cellx2000"
        "\\cellx4000\\nestrow}\\pard\\intbl\\itap1 \\cell\\pard\\intbl PPP\\cell\\row\\pard\\par}";
    auto doc = load(rtf);
    doc->pageCount();
    const auto all = tables(*doc);
    ASSERT_EQ(all.size(), 2u);
    const double margin = doc->rootFrame()->frameFormat().leftMargin();
    auto startOf = [&](QTextTable* t, int c) {
        const QRectF r = doc->documentLayout()->blockBoundingRect(t->cellAt(0, c).firstCursorPosition().block());
        return LayoutToTwips(*doc, r.left() - margin);
    };
    QTextTable* outer = all[0]->parentFrame() == doc->rootFrame() ? all[0] : all[1];
    QTextTable* inner = outer == all[0] ? all[1] : all[0];
    EXPECT_NEAR(startOf(outer, 1), 6000, 20);
    EXPECT_NEAR(startOf(inner, 0), 110, 20);
    EXPECT_NEAR(startOf(inner, 1), 2110, 20);
}

// A centred table as wide as the text stays within the margins, whatever
// the page's left margin.
TEST(TablePlacement, CentredTableKeepsWithinTheMargins)
{
    for (const char* margins : {"\\margl1418\\margr1418", "\\margl3000\\margr600", "\\margl600\\margr3000"}) {
        SCOPED_TRACE(margins);
        const QByteArray rtf = QByteArray("{\\rtf1\\ansi\\deff0{\\fonttbl{\\f0 Arial;}}\\paperw11906\\paperh16838")
                               + margins
                               + "\\trowd\\trqc\\cellx4000\\cellx8000\\pard\\plain\\intbl\\qr\\f0 L\\cell\\pard\\intbl\\qr "
                                 "R\\cell\\row\\pard\\par}";
        auto doc = load(rtf);
        doc->pageCount();
        const PageSetup page = DocumentPageSetup(*doc);
        const int text = page.paperWidth - page.marginLeft - page.marginRight;
        const auto all = tables(*doc);
        ASSERT_EQ(all.size(), 1u);
        const QRectF box = doc->documentLayout()->frameBoundingRect(all[0]);
        const double margin = doc->rootFrame()->frameFormat().leftMargin();
        const int left = LayoutToTwips(*doc, box.left() - margin);
        EXPECT_NEAR(left, (text - 8000) / 2, 20);
        const QTextTableCell last = all[0]->cellAt(0, 1);
        const QRectF r = doc->documentLayout()->blockBoundingRect(last.firstCursorPosition().block());
        EXPECT_LE(LayoutToTwips(*doc, r.right() - margin), text + 15);
    }
}

// ---- the shipped templates saved again by LibreOffice --------------------

QString sourceDir()
{
    const char* env = std::getenv("CORIVA_SOURCE_DIR");
    return QString::fromLocal8Bit(env && *env ? env : CORIVA_TEST_SOURCE_DIR);
}

struct Word {
    QString text;
    double x = 0, y = 0, right = 0;
};

std::vector<Word> pdfWords(const QString& pdf)
{
    QProcess p;
    p.start(QStringLiteral("pdftotext"), {"-bbox", "-f", "1", "-l", "1", pdf, "-"});
    p.waitForFinished(60000);
    const QString out = QString::fromUtf8(p.readAllStandardOutput());
    static const QRegularExpression re(
        "<word xMin=\"([\\d.]+)\" yMin=\"([\\d.]+)\" xMax=\"([\\d.]+)\" yMax=\"[\\d.]+\">([^<]*)</word>");
    std::vector<Word> words;
    for (auto it = re.globalMatch(out); it.hasNext();) {
        const auto m = it.next();
        QString text = m.captured(4);
        text.replace("&amp;", "&").replace("&lt;", "<").replace("&gt;", ">").replace("&quot;", "\"").replace("&apos;", "'");
        words.push_back(Word{text, m.captured(1).toDouble(), m.captured(2).toDouble(), m.captured(3).toDouble()});
    }
    return words;
}

// The longest common sequence of words of a and b (by their text), as pairs
// of indices.
std::vector<std::pair<size_t, size_t>> matchWords(const std::vector<Word>& a, const std::vector<Word>& b)
{
    std::vector<std::vector<int>> l(a.size() + 1, std::vector<int>(b.size() + 1, 0));
    for (size_t i = a.size(); i-- > 0;)
        for (size_t j = b.size(); j-- > 0;)
            l[i][j] = a[i].text == b[j].text ? l[i + 1][j + 1] + 1 : std::max(l[i + 1][j], l[i][j + 1]);
    std::vector<std::pair<size_t, size_t>> pairs;
    for (size_t i = 0, j = 0; i < a.size() && j < b.size();) {
        if (a[i].text == b[j].text) {
            pairs.emplace_back(i++, j++);
        } else if (l[i + 1][j] >= l[i][j + 1]) {
            ++i;
        } else {
            ++j;
        }
    }
    return pairs;
}

// The edges of the tables' text: of each cell's first paragraph, the first
// word where it is aligned left (its left edge is the cell's text edge) and
// the last word where it is aligned right (its right edge is), the
// middle of a centred word alone in its cell. How wide
// the words are between them depends on the fonts' shaping, not on the
// table.
struct EdgeWord {
    QString text;
    int side = 0; // 0 its left edge, 1 its centre (a cell of one word, centred), 2 its right edge
};

std::vector<EdgeWord> tableEdgeWords(const QTextDocument& doc)
{
    std::vector<EdgeWord> out;
    for (QTextTable* t : tables(doc))
        for (int r = 0; r < t->rows(); ++r)
            for (int c = 0; c < t->columns(); ++c) {
                const QTextTableCell cell = t->cellAt(r, c);
                if (cell.row() != r || cell.column() != c)
                    continue;
                const QTextBlock block = cell.firstCursorPosition().block();
                const QStringList words = block.text().split(QRegularExpression("\\s+"), Qt::SkipEmptyParts);
                if (words.isEmpty())
                    continue;
                const Qt::Alignment align = block.blockFormat().alignment() & Qt::AlignHorizontal_Mask;
                if (align == Qt::AlignRight)
                    out.push_back(EdgeWord{words.back(), 2});
                else if (align == Qt::AlignLeft || align == Qt::AlignJustify)
                    out.push_back(EdgeWord{words.front(), 0});
                else if (align == Qt::AlignHCenter && words.size() == 1)
                    out.push_back(EdgeWord{words.front(), 1});
            }
    return out;
}

bool runSoffice(const QString& dir, const QString& format, const QString& outDir, const QStringList& files)
{
    QProcess p;
    p.setWorkingDirectory(dir);
    QStringList args{"--headless", "-env:UserInstallation=file://" + dir + "/profile", "--convert-to", format,
                     "--outdir", outDir};
    args += files;
    p.start(QStringLiteral("soffice"), args);
    return p.waitForFinished(180000) && p.exitCode() == 0;
}

TEST(TableGeometry, ShippedTemplatesSavedAgainByLibreOfficeKeepTheirPage)
{
    if (QStandardPaths::findExecutable("soffice").isEmpty() || QStandardPaths::findExecutable("pdftotext").isEmpty())
        GTEST_SKIP() << "LibreOffice or poppler-utils not installed";
    const QString models = sourceDir() + "/content/catalogo/modelli";
    QStringList names;
    for (const QString& name : QDir(models).entryList({"*.rtf"}, QDir::Files, QDir::Name)) {
        QFile f(models + '/' + name);
        if (f.open(QIODevice::ReadOnly) && f.readAll().contains("\\trowd"))
            names << name;
    }
    ASSERT_GE(names.size(), 4) << "the shipped templates with tables";

    QTemporaryDir tmp;
    ASSERT_TRUE(tmp.isValid());
    const QString dir = tmp.path();
    QStringList copies;
    for (const QString& name : names) {
        ASSERT_TRUE(QFile::copy(models + '/' + name, dir + '/' + name));
        copies << dir + '/' + name;
    }
    ASSERT_TRUE(runSoffice(dir, "rtf", dir + "/resaved", copies));
    ASSERT_TRUE(runSoffice(dir, "pdf", dir + "/lo", copies));

    for (const QString& name : names) {
        SCOPED_TRACE(name.toStdString());
        const QString base = QFileInfo(name).completeBaseName();
        QTextDocument original, resaved;
        ASSERT_TRUE(ReadRtfFile(dir + '/' + name, original).loaded);
        ASSERT_TRUE(ReadRtfFile(dir + "/resaved/" + name, resaved).loaded);
        ASSERT_FALSE(tables(resaved).empty());
        ExportPdf(original, dir + '/' + base + "-original.pdf");
        ExportPdf(resaved, dir + '/' + base + "-resaved.pdf");
        const std::vector<Word> a = pdfWords(dir + '/' + base + "-original.pdf");
        const std::vector<Word> b = pdfWords(dir + '/' + base + "-resaved.pdf");
        ASSERT_FALSE(a.empty());

        // The same words in the same places (LibreOffice's saving moves a
        // centred table by a point or two: it narrows the first cell).
        const auto pairs = matchWords(a, b);
        EXPECT_GE(pairs.size() * 100, a.size() * 95) << pairs.size() << " of " << a.size() << " words";
        for (const auto& [i, j] : pairs) {
            EXPECT_NEAR(b[j].x, a[i].x, 3.0) << a[i].text.toStdString();
            EXPECT_NEAR(b[j].y, a[i].y, 3.0) << a[i].text.toStdString();
        }
        // Nothing passes the right margin (the margins are 1418 twips).
        const double rightMargin = (11906 - 1418) / 20.0;
        for (const Word& w : b)
            EXPECT_LE(w.right, rightMargin + 1.0) << w.text.toStdString();

        // The tables' text edges stand across the page where LibreOffice's
        // own PDF of the original has them.
        const std::vector<Word> lo = pdfWords(dir + "/lo/" + base + ".pdf");
        auto only = [](const std::vector<Word>& words, const QString& text) -> const Word* {
            const Word* found = nullptr;
            for (const Word& w : words)
                if (w.text == text) {
                    if (found)
                        return nullptr;
                    found = &w;
                }
            return found;
        };
        int compared = 0;
        for (const EdgeWord& e : tableEdgeWords(original)) {
            const Word* theirs = only(lo, e.text);
            const Word* ours = only(a, e.text);
            if (!theirs || !ours)
                continue; // a word that is not written once on each page
            ++compared;
            auto at = [&](const Word& w) { return e.side == 0 ? w.x : e.side == 2 ? w.right : (w.x + w.right) / 2; };
            EXPECT_NEAR(at(*ours), at(*theirs), 3.0) << e.text.toStdString() << " (side " << e.side << ")";
        }
        EXPECT_GE(compared, 2);
    }
}

} // namespace

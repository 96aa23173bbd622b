// Makes the user manual manuale.pdf from its Markdown source.
// Usage: coriva-make-manual SOURCE.md OUTPUT.pdf
//
// The source's lines before its first chapter ("## " heading) are the title
// page; the chapters follow from page 2, after an index of the chapters with
// their page numbers. Every page but the title page carries a footer with the
// manual's name and "Pagina N di M". The PDF is A4 with margins, in the
// Liberation fonts (DejaVu where they are missing), and is written whole or
// not at all: a temporary file in the output's folder, renamed at the end.
// The build runs it with the offscreen platform (see CMakeLists.txt).
#include <QFile>
#include <QFileInfo>
#include <QFont>
#include <QFontDatabase>
#include <QFontInfo>
#include <QGuiApplication>
#include <QPageLayout>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>
#include <QSaveFile>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextFrame>
#include <QTextList>
#include <QTextTable>
#include <QAbstractTextDocumentLayout>

#include <cmath>
#include <cstdio>
#include <memory>
#include <vector>

namespace {

// Page geometry in millimetres.
constexpr double MarginLeftMm = 22.0;
constexpr double MarginRightMm = 20.0;
constexpr double MarginTopMm = 20.0;
constexpr double MarginBottomMm = 14.0;
constexpr double FooterMm = 10.0;  // reserved at the bottom of the printable area
constexpr int Dpi = 300;

const QColor Navy(0, 45, 98);
const QColor Grey(110, 110, 110);

const char* const FooterTitle = "Coriva \u2014 Manuale d'uso";

double Mm(double mm)
{
    return mm * Dpi / 25.4;
}

// The first family of the list that the font database knows.
QString Family(std::initializer_list<const char*> wanted)
{
    const QStringList known = QFontDatabase::families();
    for (const char* f : wanted)
        if (known.contains(QString::fromLatin1(f), Qt::CaseInsensitive))
            return QString::fromLatin1(f);
    return QFontDatabase::systemFont(QFontDatabase::GeneralFont).family();
}

struct TFonts {
    QString Sans = Family({"Liberation Sans", "DejaVu Sans"});
    QString Serif = Family({"Liberation Serif", "DejaVu Serif"});
};

// The source split into the title page and the chapters.
struct TSource {
    QString TitlePage;
    QString Body;
};

TSource SplitSource(const QString& text)
{
    const QStringList lines = text.split(QLatin1Char('\n'));
    TSource s;
    int i = 0;
    for (; i < lines.size(); ++i) {
        if (lines[i].startsWith(QLatin1String("## ")))
            break;
        s.TitlePage += lines[i] + QLatin1Char('\n');
    }
    for (; i < lines.size(); ++i)
        s.Body += lines[i] + QLatin1Char('\n');
    return s;
}

// Gives a block one font; the heading size steps that the Markdown reader
// puts on headings are dropped, so the sizes given here are the sizes printed.
void SetBlockFont(QTextBlock block, const QString& family, double pointSize, bool bold, const QColor& color)
{
    const auto apply = [&](QTextCharFormat f) {
        f.clearProperty(QTextFormat::FontSizeAdjustment);
        f.setFontFamilies({family});
        f.setFontPointSize(pointSize);
        f.setFontWeight(bold ? QFont::Bold : QFont::Normal);
        f.setForeground(color);
        return f;
    };
    std::vector<std::pair<QTextFragment, QTextCharFormat>> fragments;
    for (auto it = block.begin(); !it.atEnd(); ++it)
        fragments.emplace_back(it.fragment(), apply(it.fragment().charFormat()));
    for (const auto& [fragment, format] : fragments) {
        QTextCursor c(block);
        c.setPosition(fragment.position());
        c.setPosition(fragment.position() + fragment.length(), QTextCursor::KeepAnchor);
        c.setCharFormat(format);
    }
    QTextCursor(block).setBlockCharFormat(apply(block.charFormat()));
}

// Every block of the document, in tables and lists as well.
std::vector<QTextBlock> Blocks(const QTextDocument& doc)
{
    std::vector<QTextBlock> all;
    for (QTextBlock b = doc.begin(); b.isValid(); b = b.next())
        all.push_back(b);
    return all;
}

// The look of the chapters: headings in navy sans serif, body text in serif,
// tables with thin rules and some padding.
void StyleBody(QTextDocument& doc, const TFonts& fonts)
{
    for (QTextBlock b : Blocks(doc)) {
        const int level = b.blockFormat().headingLevel();
        QTextCursor c(b);
        QTextBlockFormat bf = b.blockFormat();
        bf.setLineHeight(level == 0 ? 118 : 100, QTextBlockFormat::ProportionalHeight);
        switch (level) {
        case 1:
        case 2:
            bf.setTopMargin(22);
            bf.setBottomMargin(8);
            c.setBlockFormat(bf);
            SetBlockFont(b, fonts.Sans, 16, true, Navy);
            break;
        case 3:
            bf.setTopMargin(14);
            bf.setBottomMargin(4);
            c.setBlockFormat(bf);
            SetBlockFont(b, fonts.Sans, 12.5, true, Navy);
            break;
        case 0:
            bf.setBottomMargin(b.textList() ? 3 : 7);
            c.setBlockFormat(bf);
            break;
        default:
            bf.setTopMargin(10);
            bf.setBottomMargin(3);
            c.setBlockFormat(bf);
            SetBlockFont(b, fonts.Sans, 11, true, Navy);
            break;
        }
    }
    // Tables: full width, thin grey rules, a shaded header row.
    for (QTextFrame* frame : doc.rootFrame()->childFrames()) {
        auto* table = qobject_cast<QTextTable*>(frame);
        if (!table)
            continue;
        QTextTableFormat tf = table->format();
        tf.setWidth(QTextLength(QTextLength::PercentageLength, 100));
        tf.setBorder(0.8);
        tf.setBorderBrush(QColor(150, 150, 150));
        tf.setBorderStyle(QTextFrameFormat::BorderStyle_Solid);
        tf.setBorderCollapse(true);
        tf.setCellPadding(4);
        tf.setCellSpacing(0);
        tf.setTopMargin(4);
        tf.setBottomMargin(10);
        tf.setHeaderRowCount(1);
        table->setFormat(tf);
        for (int col = 0; col < table->columns(); ++col) {
            QTextTableCell cell = table->cellAt(0, col);
            QTextTableCellFormat cf = cell.format().toTableCellFormat();
            cf.setBackground(QColor(226, 234, 244));
            cell.setFormat(cf);
        }
        // A thin rule under every row.
        for (int row = 0; row < table->rows(); ++row)
            for (int col = 0; col < table->columns(); ++col) {
                QTextTableCell cell = table->cellAt(row, col);
                QTextTableCellFormat cf = cell.format().toTableCellFormat();
                cf.setBottomBorder(0.6);
                cf.setBottomBorderStyle(QTextFrameFormat::BorderStyle_Solid);
                cf.setBottomBorderBrush(QColor(185, 185, 185));
                cell.setFormat(cf);
            }
        for (int row = 0; row < table->rows(); ++row)
            for (int col = 0; col < table->columns(); ++col) {
                QTextTableCell cell = table->cellAt(row, col);
                QTextCursor c = cell.firstCursorPosition();
                c.setPosition(cell.lastCursorPosition().position(), QTextCursor::KeepAnchor);
                QTextCharFormat f;
                f.setFontPointSize(10);
                c.mergeCharFormat(f);
                for (QTextBlock b = cell.firstCursorPosition().block(); b.isValid()
                     && b.position() <= cell.lastCursorPosition().position(); b = b.next()) {
                    QTextBlockFormat bf = b.blockFormat();
                    bf.setTopMargin(0);
                    bf.setBottomMargin(0);
                    bf.setLineHeight(105, QTextBlockFormat::ProportionalHeight);
                    QTextCursor(b).setBlockFormat(bf);
                }
            }
    }
}

struct TChapter {
    QString Title;
    QTextBlock Block;
    int Page = 0;  // physical page, counting the title page as 1
};

std::vector<TChapter> Chapters(const QTextDocument& doc)
{
    std::vector<TChapter> list;
    for (const QTextBlock& b : Blocks(doc))
        if (b.blockFormat().headingLevel() == 2)
            list.push_back({b.text().trimmed(), b, 0});
    return list;
}

// The index as Markdown, put before the chapters: one row per chapter with
// its page number (0 until the pages are known).
QString IndexMarkdown(const QStringList& titles, const std::vector<int>& pages)
{
    QString md = QStringLiteral("## Indice\n\n| Capitolo | Pagina |\n|:---|---:|\n");
    for (int i = 0; i < titles.size(); ++i) {
        QString title = titles[i];
        title.replace(QLatin1Char('|'), QLatin1String("\\|"));
        const int page = i < static_cast<int>(pages.size()) ? pages[static_cast<std::size_t>(i)] : 0;
        md += QStringLiteral("| %1 | %2 |\n").arg(title).arg(page);
    }
    return md + QLatin1Char('\n');
}

// The index table has no rules and a plain header.
void StyleIndex(QTextDocument& doc)
{
    for (QTextFrame* frame : doc.rootFrame()->childFrames()) {
        auto* table = qobject_cast<QTextTable*>(frame);
        if (!table)
            continue;
        QTextTableFormat tf = table->format();
        tf.setBorder(0);
        tf.setBorderStyle(QTextFrameFormat::BorderStyle_None);
        tf.setBottomMargin(16);
        tf.setColumnWidthConstraints({QTextLength(QTextLength::PercentageLength, 88),
                                      QTextLength(QTextLength::PercentageLength, 12)});
        table->setFormat(tf);
        for (int row = 0; row < table->rows(); ++row)
            for (int col = 0; col < table->columns(); ++col) {
                QTextTableCell cell = table->cellAt(row, col);
                QTextTableCellFormat cf = cell.format().toTableCellFormat();
                cf.setBackground(row == 0 ? QColor(226, 234, 244) : QColor(Qt::transparent));
                cf.setTopPadding(3);
                cf.setBottomPadding(3);
                cell.setFormat(cf);
                QTextCursor c = cell.firstCursorPosition();
                c.setPosition(cell.lastCursorPosition().position(), QTextCursor::KeepAnchor);
                QTextCharFormat f;
                f.setFontPointSize(row == 0 ? 10 : 11.5);
                c.mergeCharFormat(f);
            }
        return;  // the first table is the index
    }
}

int PageOf(const QTextDocument& doc, const QTextBlock& block, double pageHeight)
{
    const QRectF r = doc.documentLayout()->blockBoundingRect(block);
    return static_cast<int>(std::floor((r.top() + 1) / pageHeight));
}

// Lays the whole document out again. After a format change the layout
// redoes the text below it only partly (it works lazily), which leaves
// blocks without lines, missing from the pages.
void RelayOut(QTextDocument& doc)
{
    doc.markContentsDirty(0, doc.characterCount());
    (void)doc.size();
}

// A heading with less than three lines of room under it on its page moves to
// the next page, so no heading stands alone at the foot of a page.
void KeepHeadingsWithText(QTextDocument& doc, double pageHeight, double lineHeight)
{
    for (int round = 0; round < 50; ++round) {
        bool moved = false;
        for (const QTextBlock& b : Blocks(doc)) {
            const int level = b.blockFormat().headingLevel();
            if (level == 0 || (b.blockFormat().pageBreakPolicy() & QTextFormat::PageBreak_AlwaysBefore))
                continue;
            const QRectF r = doc.documentLayout()->blockBoundingRect(b);
            const double inPage = std::fmod(r.top(), pageHeight);
            if (inPage + r.height() + 3 * lineHeight > pageHeight && inPage > 1) {
                QTextBlockFormat bf = b.blockFormat();
                bf.setPageBreakPolicy(QTextFormat::PageBreak_AlwaysBefore);
                QTextCursor(b).setBlockFormat(bf);
                RelayOut(doc);
                moved = true;
                break;  // the layout below changed: measure again
            }
        }
        if (!moved)
            return;
    }
}

void DrawPage(QPainter& p, QTextDocument& doc, int index, double pageWidth, double pageHeight)
{
    p.save();
    const QRectF clip(0, index * pageHeight, pageWidth, pageHeight);
    p.translate(0, -index * pageHeight);
    p.setClipRect(clip);
    QAbstractTextDocumentLayout::PaintContext ctx;
    ctx.clip = clip;
    ctx.palette.setColor(QPalette::Text, Qt::black);
    doc.documentLayout()->draw(&p, ctx);
    p.restore();
}

void DrawFooter(QPainter& p, const TFonts& fonts, double width, double top, int page, int pages)
{
    p.save();
    p.setPen(QPen(QColor(170, 170, 170), Mm(0.25)));
    p.drawLine(QPointF(0, top + Mm(3)), QPointF(width, top + Mm(3)));
    QFont f(fonts.Sans);
    f.setPointSizeF(8.5);
    p.setFont(f);
    p.setPen(Grey);
    const QRectF box(0, top + Mm(4), width, Mm(6));
    p.drawText(box, Qt::AlignLeft | Qt::AlignVCenter, QString::fromUtf8(FooterTitle));
    p.drawText(box, Qt::AlignRight | Qt::AlignVCenter, QStringLiteral("Pagina %1 di %2").arg(page).arg(pages));
    p.restore();
}

// The title page: its blocks centred, the first heading large, the rest in
// sans serif, between two navy rules, a third of the way down the page.
void DrawTitlePage(QPainter& p, const QString& markdown, const TFonts& fonts, double width, double height)
{
    QTextDocument doc;
    doc.documentLayout()->setPaintDevice(p.device());
    doc.setDocumentMargin(0);
    doc.setMarkdown(markdown, QTextDocument::MarkdownDialectGitHub);
    QFont base(fonts.Sans);
    base.setPointSizeF(13);
    doc.setDefaultFont(base);
    bool firstHeading = true;
    for (QTextBlock b : Blocks(doc)) {
        QTextBlockFormat bf = b.blockFormat();
        bf.setAlignment(Qt::AlignHCenter);
        const int level = bf.headingLevel();
        bf.setBottomMargin(level == 1 && firstHeading ? 26 : 12);
        QTextCursor(b).setBlockFormat(bf);
        if (level == 1 && firstHeading) {
            SetBlockFont(b, fonts.Sans, 40, true, Navy);
            firstHeading = false;
        } else if (level > 0) {
            SetBlockFont(b, fonts.Sans, 20, true, Navy);
        }
    }
    doc.setTextWidth(width * 0.86);
    const double docHeight = doc.size().height();
    const double top = height * 0.30;
    const double left = width * 0.07;
    p.save();
    p.setPen(QPen(Navy, Mm(0.8)));
    p.drawLine(QPointF(left, top - Mm(10)), QPointF(width - left, top - Mm(10)));
    p.drawLine(QPointF(left, top + docHeight + Mm(8)), QPointF(width - left, top + docHeight + Mm(8)));
    p.translate(left, top);
    QAbstractTextDocumentLayout::PaintContext ctx;
    ctx.palette.setColor(QPalette::Text, QColor(30, 30, 30));
    doc.documentLayout()->draw(&p, ctx);
    p.restore();
}

// The chapter titles ("## " headings) of the Markdown text, in order.
QStringList ChapterTitles(const QString& markdown)
{
    QStringList titles;
    for (const QString& line : markdown.split(QLatin1Char('\n')))
        if (line.startsWith(QLatin1String("## ")))
            titles << line.mid(3).trimmed();
    return titles;
}

std::unique_ptr<QTextDocument> LayOutBody(const QString& markdown, const TFonts& fonts, QPaintDevice& device,
                                          double pageWidth, double pageHeight)
{
    auto doc = std::make_unique<QTextDocument>();
    doc->documentLayout()->setPaintDevice(&device);
    doc->setDocumentMargin(0);
    QFont base(fonts.Serif);
    base.setPointSizeF(11);
    doc->setDefaultFont(base);
    doc->setMarkdown(markdown, QTextDocument::MarkdownDialectGitHub);
    StyleBody(*doc, fonts);
    StyleIndex(*doc);
    doc->setPageSize(QSizeF(pageWidth, pageHeight));
    KeepHeadingsWithText(*doc, pageHeight, QFontMetricsF(base, &device).lineSpacing());
    RelayOut(*doc);
    return doc;
}

// True when every block with text has its lines: a block left without them
// would be missing from the pages.
bool AllLaidOut(const QTextDocument& doc)
{
    for (const QTextBlock& b : Blocks(doc))
        if (!b.text().isEmpty() && (!b.layout() || b.layout()->lineCount() == 0))
            return false;
    return true;
}

int Fail(const char* what, const QString& detail)
{
    std::fprintf(stderr, "coriva-make-manual: %s: %s\n", what, qPrintable(detail));
    return 1;
}

} // namespace

int main(int argc, char** argv)
{
    QGuiApplication app(argc, argv);
    if (argc != 3) {
        std::fprintf(stderr, "usage: coriva-make-manual SOURCE.md OUTPUT.pdf\n");
        return 2;
    }
    const QString sourcePath = QString::fromLocal8Bit(argv[1]);
    const QString outputPath = QString::fromLocal8Bit(argv[2]);

    QFile source(sourcePath);
    if (!source.open(QIODevice::ReadOnly))
        return Fail("cannot read the source", sourcePath + " (" + source.errorString() + ")");
    const QString text = QString::fromUtf8(source.readAll()).replace(QLatin1String("\r\n"), QLatin1String("\n"));
    const TSource parts = SplitSource(text);
    if (parts.TitlePage.trimmed().isEmpty() || parts.Body.trimmed().isEmpty())
        return Fail("the source needs a title page and at least one chapter (\"## \" heading)", sourcePath);

    QSaveFile out(outputPath);
    if (!out.open(QIODevice::WriteOnly))
        return Fail("cannot write", outputPath + " (" + out.errorString() + ")");

    const TFonts fonts;
    QPdfWriter writer(&out);
    writer.setCreator(QStringLiteral("Coriva"));
    writer.setTitle(QStringLiteral("Coriva - Manuale d'uso"));
    writer.setResolution(Dpi);
    writer.setPageLayout(QPageLayout(QPageSize(QPageSize::A4), QPageLayout::Portrait,
                                     QMarginsF(MarginLeftMm, MarginTopMm, MarginRightMm, MarginBottomMm),
                                     QPageLayout::Millimeter));
    QPainter painter;
    if (!painter.begin(&writer))
        return Fail("cannot start the PDF", outputPath);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::TextAntialiasing);

    const double pageWidth = writer.width();
    const double fullHeight = writer.height();
    const double pageHeight = fullHeight - Mm(FooterMm);

    // The chapters after their index, laid out on pages of the printable area
    // minus the footer. The index's page numbers are known only after a
    // layout, so it is laid out again until the numbers hold (numbers of
    // other widths could in principle move a line).
    const QStringList titles = ChapterTitles(parts.Body);
    std::vector<int> chapterPages;
    std::unique_ptr<QTextDocument> body;
    for (int pass = 0;; ++pass) {
        if (pass == 4)
            return Fail("the index's page numbers do not settle", outputPath);
        body = LayOutBody(IndexMarkdown(titles, chapterPages) + parts.Body, fonts, writer, pageWidth, pageHeight);
        std::vector<int> found;
        for (const TChapter& c : Chapters(*body))
            if (c.Title != QLatin1String("Indice"))
                found.push_back(PageOf(*body, c.Block, pageHeight) + 2);  // the title page is page 1
        if (found.size() != static_cast<std::size_t>(titles.size()))
            return Fail("the chapters of the index and of the text differ", outputPath);
        if (found == chapterPages)
            break;
        chapterPages = found;
    }
    if (!AllLaidOut(*body))
        return Fail("part of the text was not laid out", outputPath);
    const int bodyPages = body->pageCount();
    const int pages = bodyPages + 1;

    DrawTitlePage(painter, parts.TitlePage, fonts, pageWidth, fullHeight);
    for (int i = 0; i < bodyPages; ++i) {
        if (!writer.newPage())
            return Fail("cannot add a page", outputPath);
        DrawPage(painter, *body, i, pageWidth, pageHeight);
        DrawFooter(painter, fonts, pageWidth, pageHeight, i + 2, pages);
    }
    if (!painter.end())
        return Fail("cannot finish the PDF", outputPath);
    if (!out.commit())
        return Fail("cannot write", outputPath + " (" + out.errorString() + ")");
    std::printf("%s: %d pages\n", qPrintable(QFileInfo(outputPath).fileName()), pages);
    return 0;
}

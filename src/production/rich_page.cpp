/*
 * Keeps a document's page size and margins in the document itself and converts them between twips
 * and layout units. ApplyPageSetup writes the paper size to the page size and the margins to the
 * root frame, and DocumentPageSetup reads them back. Where headers, footers or notes alter the
 * body's margins, the page's own values are kept in the document's PageParts, which both functions
 * use. LaidOutPages reads the finished layout to count pages, giving 0 where its geometry can't be
 * relied on.
 */
#include "production/rich_page.h"

#include "production/page_parts.h"

#include <QAbstractTextDocumentLayout>
#include <QGuiApplication>
#include <QPaintDevice>
#include <QScreen>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextFrame>
#include <QTextFrameFormat>

#include <cmath>

namespace production {

PageSetup DefaultPageSetup()
{
    return PageSetup{};
}

PageSetup RtfDefaultPageSetup()
{
    return PageSetup{12240, 15840, 1440, 1440, 1440, 1440};
}

PageSetup PageSetupFrom(const PageAttributes& given)
{
    return PageSetupFrom(given, DefaultPageSetup());
}

PageSetup PageSetupFrom(const PageAttributes& given, const PageSetup& base)
{
    PageSetup page = base;
    // The order must match PageAttributes, since given[i] is written through fields[i]. A zero or
    // negative attribute leaves the base page's value.
    int* fields[6] = {&page.paperWidth, &page.paperHeight, &page.marginLeft,
                     &page.marginTop, &page.marginRight, &page.marginBottom};
    for (int i = 0; i < 6; ++i)
        if (given[i] > 0)
            *fields[i] = given[i];
    return page;
}

double LayoutDpi(const QTextDocument& doc)
{
    if (QAbstractTextDocumentLayout* layout = doc.documentLayout())
        if (QPaintDevice* device = layout->paintDevice())
            return device->logicalDpiY();
    // Without a GUI application there is no screen to ask, so a console program falls through to
    // 96.
    if (qobject_cast<QGuiApplication*>(QCoreApplication::instance())) {
        if (QCoreApplication::testAttribute(Qt::AA_Use96Dpi))
            return 96.0;
        if (const QScreen* screen = QGuiApplication::primaryScreen())
            return std::round(screen->logicalDotsPerInchY());
    }
    return 96.0;
}

double TwipsToLayout(const QTextDocument& doc, double twips)
{
    return twips * LayoutDpi(doc) / 1440.0;
}

int LayoutToTwips(const QTextDocument& doc, double units)
{
    // Rounds to the nearest twip, so an A4 width of 11906 twips, 793.73 units at 96 dpi, comes
    // back as 11906 and not 11905.
    return int(std::lround(units * 1440.0 / LayoutDpi(doc)));
}

void ApplyPageSetup(QTextDocument& doc, const PageSetup& page)
{
    doc.setPageSize(QSizeF(TwipsToLayout(doc, page.paperWidth), TwipsToLayout(doc, page.paperHeight)));
    // A header or footer taller than its margin pushes the body away; the
    // page keeps its own margins beside the body's.
    int top = page.marginTop;
    int bottom = page.marginBottom;
    if (PageParts* parts = PartsOf(doc)) {
        BodyMargins(doc, *parts, page.paperWidth, page.marginLeft, page.marginRight, top, bottom);
        // -1 means the root frame holds the page's own margin; 0 is a real margin, which is why
        // DocumentPageSetup tests for >= 0.
        parts->pageMarginTop = top != page.marginTop ? page.marginTop : -1;
        parts->pageMarginBottom = bottom != page.marginBottom ? page.marginBottom : -1;
    }
    if (PageParts* parts = PartsOf(doc))
        parts->notesRoom = 0;
    QTextFrame* root = doc.rootFrame();
    QTextFrameFormat f = root->frameFormat();
    f.setLeftMargin(TwipsToLayout(doc, page.marginLeft));
    f.setTopMargin(TwipsToLayout(doc, top));
    f.setRightMargin(TwipsToLayout(doc, page.marginRight));
    f.setBottomMargin(TwipsToLayout(doc, bottom));
    root->setFrameFormat(f);
    if (PageParts* parts = PartsOf(doc)) {
        ReserveNotesRoom(doc);
        // With room taken for notes, the page's own bottom margin is recorded even if BodyMargins
        // left it unchanged, so DocumentPageSetup reports it and not the frame's.
        if (parts->notesRoom > 0)
            parts->pageMarginBottom = page.marginBottom;
    }
}

PageSetup DocumentPageSetup(const QTextDocument& doc)
{
    PageSetup page;
    const QSizeF size = doc.pageSize();
    // Without a usable page size the margins are not read either, and the defaults are returned
    // whole.
    if (size.width() > 0 && size.height() > 0 && size.height() < 1e6) {
        page.paperWidth = LayoutToTwips(doc, size.width());
        page.paperHeight = LayoutToTwips(doc, size.height());
        const QTextFrameFormat f = doc.rootFrame()->frameFormat();
        page.marginLeft = LayoutToTwips(doc, f.leftMargin());
        page.marginTop = LayoutToTwips(doc, f.topMargin());
        page.marginRight = LayoutToTwips(doc, f.rightMargin());
        page.marginBottom = LayoutToTwips(doc, f.bottomMargin());
        if (const PageParts* parts = PartsOf(doc)) {
            if (parts->pageMarginTop >= 0)
                page.marginTop = parts->pageMarginTop;
            if (parts->pageMarginBottom >= 0)
                page.marginBottom = parts->pageMarginBottom;
        }
    }
    return page;
}

int LaidOutPages(const QTextDocument& doc)
{
    QAbstractTextDocumentLayout* layout = doc.documentLayout();
    const double height = layout->documentSize().height();
    // Written as a negation so that NaN is refused too.
    if (!(height >= 0) || height > kMaxLayoutHeight)
        return 0;
    // The text flows down the page: a block or table placed above the one
    // before it, or past the limit, is where the layout ran over.
    double last = 0;
    for (QTextFrame::iterator it = doc.rootFrame()->begin(); !it.atEnd(); ++it) {
        QRectF r;
        if (QTextFrame* child = it.currentFrame())
            r = layout->frameBoundingRect(child);
        else
            r = layout->blockBoundingRect(it.currentBlock());
        // One unit of slack allows for rounding: after a top of 500, 499.5 passes and 498 gives 0.
        if (!(r.top() >= last - 1) || r.bottom() > kMaxLayoutHeight)
            return 0;
        // Keeping the largest top stops small steps upward, each within the slack, from adding up
        // unnoticed.
        last = std::max(last, r.top());
    }
    return std::max(1, doc.pageCount());
}

} // namespace production

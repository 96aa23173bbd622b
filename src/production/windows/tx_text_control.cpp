// The text control: pages on a desk, the document item, zoom, control
// characters, table grid lines and the caret's page, line and column.
#include "production/windows/tx_text_control.h"

#include <algorithm>
#include <cmath>

#include <QAbstractTextDocumentLayout>
#include <QGraphicsScene>
#include <QKeyEvent>
#include <QPainter>
#include <QScrollBar>
#include <QStyleOptionGraphicsItem>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextFrame>
#include <QTextLayout>
#include <QTextTable>
#include <QWheelEvent>

#include "production/page_parts.h"

namespace {

const QColor kDesk(0x9C, 0x9C, 0x9C);
const QColor kShadow(0x6E, 0x6E, 0x6E);
const QColor kMarginMark(0xB4, 0xB4, 0xB4);
const QColor kGridLine(0x96, 0x96, 0x96);

// Walks the frame tree depth first and appends each table before the tables nested in its cells.
// The frame passed in is not tested itself, so callers hand over the root frame.
void CollectTables(QTextFrame* frame, QList<QTextTable*>& out)
{
    for (QTextFrame* child : frame->childFrames()) {
        if (auto* table = qobject_cast<QTextTable*>(child))
            out.push_back(table);
        // The recursion also enters tables, because a table is a frame too and its cells may hold
        // further tables.
        CollectTables(child, out);
    }
}

} // namespace

// -------------------------------------------------------------- the item

TTxTextItem::TTxTextItem(QGraphicsItem* parent) : QGraphicsTextItem(parent) {}

void TTxTextItem::paint(QPainter* painter, const QStyleOptionGraphicsItem* option, QWidget* widget)
{
    QStyleOptionGraphicsItem plain(*option);
    // The base class draws a dashed frame when either flag is set. The option arrives const, so
    // the flags are cleared in a copy.
    plain.state &= ~(QStyle::State_Selected | QStyle::State_HasFocus);
    QGraphicsTextItem::paint(painter, &plain, widget);
}

void TTxTextItem::keyPressEvent(QKeyEvent* event)
{
    // The base class handles the key first, so whoever answers CaretActivity reads the cursor as
    // the key left it. The other event handlers keep the same order.
    QGraphicsTextItem::keyPressEvent(event);
    emit CaretActivity();
}

void TTxTextItem::keyReleaseEvent(QKeyEvent* event)
{
    QGraphicsTextItem::keyReleaseEvent(event);
    emit CaretActivity();
}

void TTxTextItem::mousePressEvent(QGraphicsSceneMouseEvent* event)
{
    QGraphicsTextItem::mousePressEvent(event);
    emit CaretActivity();
}

// A graphics item gets move events while a button is held on it, so this is what reports a
// selection growing under a drag.
void TTxTextItem::mouseMoveEvent(QGraphicsSceneMouseEvent* event)
{
    QGraphicsTextItem::mouseMoveEvent(event);
    emit CaretActivity();
}

void TTxTextItem::mouseReleaseEvent(QGraphicsSceneMouseEvent* event)
{
    QGraphicsTextItem::mouseReleaseEvent(event);
    emit CaretActivity();
}

void TTxTextItem::mouseDoubleClickEvent(QGraphicsSceneMouseEvent* event)
{
    QGraphicsTextItem::mouseDoubleClickEvent(event);
    emit CaretActivity();
}

// Text composed through an input method arrives here and not as ordinary key presses, so it needs
// its own report.
void TTxTextItem::inputMethodEvent(QInputMethodEvent* event)
{
    QGraphicsTextItem::inputMethodEvent(event);
    emit CaretActivity();
}

// ----------------------------------------------------------- the control

TTxTextControl::TTxTextControl(QWidget* parent) : QGraphicsView(parent)
{
    setObjectName(QStringLiteral("tx1"));
    auto* scene = new QGraphicsScene(this);
    setScene(scene);
    setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    // The foreground draws page bands, table grid and the end-of-page-1 line outside the item's
    // own painting. Partial updates would leave stale pieces of them behind when the text changes.
    setViewportUpdateMode(QGraphicsView::FullViewportUpdate);
    setRenderHints(QPainter::Antialiasing | QPainter::TextAntialiasing | QPainter::SmoothPixmapTransform);
    setFrameShape(QFrame::NoFrame);
    setFocusPolicy(Qt::StrongFocus);

    m_doc = new QTextDocument(this);
    m_doc->setUndoRedoEnabled(true);
    // The page is set before the item takes the document, and set again after the item has joined
    // the scene.
    production::ApplyPageSetup(*m_doc, production::DefaultPageSetup());
    m_item = new TTxTextItem;
    m_item->setDocument(m_doc);
    m_item->setPos(0, 0);
    m_item->setTextInteractionFlags(Qt::TextEditorInteraction);
    scene->addItem(m_item);
    // The document keeps its page: the item must not have changed it.
    production::ApplyPageSetup(*m_doc, production::DefaultPageSetup());

    // The connection is to the layout object the document has now. A layout installed later would
    // not resize the desk unless it were connected too.
    connect(m_doc->documentLayout(), &QAbstractTextDocumentLayout::documentSizeChanged, this,
            &TTxTextControl::DocumentResized);
    // Edits made through code or undo do not pass through the item's event handlers, so the
    // document reports them itself.
    connect(m_doc, &QTextDocument::contentsChanged, this, &TTxTextControl::CursorChanged);
    connect(m_item, &TTxTextItem::CaretActivity, this, &TTxTextControl::CursorChanged);
    // The page was laid out before the connections existed, so the first scene rectangle is set by
    // hand.
    DocumentResized();
    SetScrollBars(3);
    m_item->setFocus();
}

TTxTextControl::~TTxTextControl()
{
    // The item goes with the scene before the document it shows.
    delete m_item;
    // Deleting an item takes it out of its scene, so the scene will not delete it again. Scene and
    // document are children of the view and go later, with the QObject base.
    m_item = nullptr;
}

QString TTxTextControl::Text() const
{
    return m_doc->toPlainText();
}

void TTxTextControl::SetText(const QString& text)
{
    // Replacing the text rebuilds the document and its root frame, which holds the margins. The
    // page is therefore read first and applied again once the new text is in.
    const production::PageSetup page = Page();
    m_doc->setPlainText(text);
    production::ClearPageParts(*m_doc); // plain text has no header, footer or notes
    production::ApplyPageSetup(*m_doc, page);
    emit CursorChanged();
}

production::TLoadResult TTxTextControl::LoadRtf(const QString& path)
{
    // The steps below run whatever the result is, since a failed load changes the document as
    // well. The caller learns of a failure from the returned value alone.
    const production::TLoadResult result = production::LoadTesto(path, *m_doc);
    // Cleared after the load, so that undo cannot step back into the filling of the document.
    m_doc->clearUndoRedoStacks();
    m_doc->setModified(false);
    DocumentResized();
    emit CursorChanged();
    return result;
}

production::PageSetup TTxTextControl::Page() const
{
    return production::DocumentPageSetup(*m_doc);
}

void TTxTextControl::SetPage(const production::PageSetup& page)
{
    // The page of a text just loaded is no edit of the person's: undoing
    // must not take the document's paper and margins away.
    const bool untouched = !m_doc->isUndoAvailable() && !m_doc->isRedoAvailable();
    // The undo state had to be read before this call, which can itself add an undo step. Right
    // after a load both stacks are empty and are emptied again; after one typed letter the page
    // change stays in the history with it.
    production::ApplyPageSetup(*m_doc, page);
    if (untouched)
        m_doc->clearUndoRedoStacks();
    DocumentResized();
}

void TTxTextControl::SetTableGridLines(bool on)
{
    m_gridLines = on;
    viewport()->update();
}

void TTxTextControl::SetEditMode(int mode)
{
    m_editMode = mode;
    // Any mode other than 0 gives read only: text can still be selected by mouse and keyboard, but
    // not typed over. Calls such as SetText() still change it.
    m_item->setTextInteractionFlags(mode == 0 ? Qt::TextEditorInteraction
                                              : Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
}

void TTxTextControl::SetZoomFactor(int percent)
{
    const int zoom = std::clamp(percent, 10, 400);
    // At 100 percent the transform is the identity, so a request for 100 is carried out and
    // signalled even when nothing changes. Repeating another zoom returns here: at 400, a request
    // for 410 is clamped to 400 and ends.
    if (zoom == m_zoom && !transform().isIdentity())
        return;
    m_zoom = zoom;
    ApplyZoom();
    emit ZoomChanged(m_zoom);
}

void TTxTextControl::ApplyZoom()
{
    const double scale = m_zoom / 100.0;
    // The transform is replaced, not multiplied, so zooms do not add up: 150 gives a scale of 1.5
    // whatever came before.
    setTransform(QTransform::fromScale(scale, scale));
    emit ViewChanged();
}

int TTxTextControl::SelStart() const
{
    // This is the moving end of a selection, not its lower end: with the anchor at 3 and the caret
    // at 8 it returns 8.
    return m_item->textCursor().position();
}

void TTxTextControl::SetSelStart(int position)
{
    QTextCursor cursor(m_doc);
    // The character count includes the closing paragraph separator, so the last caret position is
    // one less: "abc" counts 4 and allows 0 to 3, an empty text allows 0. The fresh cursor carries
    // no selection, so an existing one is dropped.
    cursor.setPosition(std::clamp(position, 0, std::max(0, m_doc->characterCount() - 1)));
    SetTextCursor(cursor);
}

void TTxTextControl::SetScrollBars(int bars)
{
    m_scrollBars = bars;
    setHorizontalScrollBarPolicy((bars & 1) ? Qt::ScrollBarAsNeeded : Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy((bars & 2) ? Qt::ScrollBarAsNeeded : Qt::ScrollBarAlwaysOff);
}

void TTxTextControl::SetShowControlChars(bool on)
{
    if (on == m_controlChars)
        return;
    m_controlChars = on;
    QTextOption option = m_doc->defaultTextOption();
    const QTextOption::Flags marks = QTextOption::ShowTabsAndSpaces | QTextOption::ShowLineAndParagraphSeparators
                                     | QTextOption::ShowDocumentTerminator;
    // Only the mark flags are switched; the rest of the option, such as wrapping and tab stops, is
    // kept.
    option.setFlags(on ? option.flags() | marks : option.flags() & ~marks);
    m_doc->setDefaultTextOption(option);
    viewport()->update();
}

QTextCursor TTxTextControl::TextCursor() const
{
    return m_item->textCursor();
}

void TTxTextControl::SetTextCursor(const QTextCursor& cursor)
{
    m_item->setTextCursor(cursor);
    // A cursor set from code raises no item event, so the companions are told here.
    emit CursorChanged();
}

int TTxTextControl::PageCount() const
{
    return std::max(1, m_doc->pageCount());
}

QSizeF TTxTextControl::PagePixels() const
{
    QSizeF size = m_doc->pageSize();
    // The test is written as a negation so that a NaN size also fails it. An unset size or a huge
    // height means a document without pages, and the default page stands in. Callers can thus
    // divide by the height.
    if (!(size.width() > 0 && size.height() > 0 && size.height() < 1e6)) {
        const production::PageSetup page = production::DefaultPageSetup();
        size = QSizeF(production::TwipsToLayout(*m_doc, page.paperWidth),
                      production::TwipsToLayout(*m_doc, page.paperHeight));
    }
    return size;
}

double TTxTextControl::UnitsPerCm() const
{
    return production::LayoutDpi(*m_doc) / 2.54;
}

// Finds the caret's line through the block layouts, then walks the text from its start to count
// the lines on that page. The walk grows with the text before the caret. Without a usable layout
// the result stays at 1, 1, 1.
TTxTextControl::TCaretPosition TTxTextControl::CaretPosition() const
{
    TCaretPosition where;
    const QTextCursor cursor = m_item->textCursor();
    const QTextBlock block = cursor.block();
    QAbstractTextDocumentLayout* layout = m_doc->documentLayout();
    const QTextLayout* text = block.layout();
    if (!block.isValid() || !text || text->lineCount() == 0)
        return where;
    const int inBlock = cursor.positionInBlock();
    const QTextLine line = text->lineForTextPosition(inBlock);
    if (!line.isValid())
        return where;
    const double pageHeight = PagePixels().height();
    // A line's y is relative to its block, so the block's top is added to get a document y. With
    // pages 1000 high, y 2300 falls on page 3. For the column, a caret at 12 in a line starting at
    // 10 gives 3.
    const double y = layout->blockBoundingRect(block).top() + line.y();
    where.Page = int(std::floor(y / pageHeight)) + 1;
    where.Col = inBlock - line.textStart() + 1;
    // Lines of the same page above the caret's, counted in the text's order.
    int lines = 0;
    // Text order is not height order inside tables: the lines of a left cell count before those of
    // the cell beside it.
    for (QTextBlock b = m_doc->begin(); b.isValid(); b = b.next()) {
        const QTextLayout* bl = b.layout();
        if (!bl)
            continue;
        const double top = layout->blockBoundingRect(b).top();
        for (int i = 0; i < bl->lineCount(); ++i) {
            const double ly = top + bl->lineAt(i).y();
            if (int(std::floor(ly / pageHeight)) + 1 == where.Page)
                ++lines;
            // The caret's own line has just been counted, so the third line of a page gives 3.
            if (b == block && i == line.lineNumber()) {
                where.Line = std::max(1, lines);
                return where;
            }
        }
    }
    return where;
}

double TTxTextControl::DocumentXIn(const QWidget* widget, double x) const
{
    const QPointF inViewport = viewportTransform().map(m_item->mapToScene(QPointF(x, 0)));
    // Both widgets are measured against the window they share, so the widget must lie in the same
    // window as this control. A viewport at 40 and a ruler at 10 add 30. Zoom and scrolling are
    // already in the mapped point.
    const QPoint offset = viewport()->mapTo(window(), QPoint(0, 0)) - widget->mapTo(window(), QPoint(0, 0));
    return inViewport.x() + offset.x();
}

void TTxTextControl::DocumentResized()
{
    const QSizeF page = PagePixels();
    const int pages = PageCount();
    // Pages are stacked without space between them; the gaps are painted over the margins. Two
    // pages of 800 by 1000 with a desk of 24 give a scene of 848 by 2048 starting at -24, -24.
    scene()->setSceneRect(QRectF(-Desk, -Desk, page.width() + 2 * Desk, pages * page.height() + 2 * Desk));
    viewport()->update();
    emit ViewChanged();
}

void TTxTextControl::drawBackground(QPainter* painter, const QRectF& rect)
{
    painter->fillRect(rect, kDesk);
    const QSizeF page = PagePixels();
    const production::PageSetup setup = Page();
    const double ml = production::TwipsToLayout(*m_doc, setup.marginLeft);
    const double mr = production::TwipsToLayout(*m_doc, setup.marginRight);
    const double mt = production::TwipsToLayout(*m_doc, setup.marginTop);
    const double mb = production::TwipsToLayout(*m_doc, setup.marginBottom);
    const double mark = 0.5 * UnitsPerCm();
    QPen pen(kMarginMark);
    // A cosmetic pen keeps its width on screen at every zoom.
    pen.setCosmetic(true);
    for (int i = 0; i < PageCount(); ++i) {
        const QRectF sheet(0, i * page.height(), page.width(), page.height());
        // The slack of 4 covers the shadow, which reaches 3 units beyond the sheet.
        if (!sheet.adjusted(-4, -4, 4, 4).intersects(rect))
            continue;
        painter->fillRect(sheet.translated(3, 3), kShadow);
        painter->fillRect(sheet, Qt::white);
        // The margins: a corner mark at each corner of the text area.
        painter->setPen(pen);
        const QRectF area = sheet.adjusted(ml, mt, -mr, -mb);
        // Margins that leave no text area get no marks; the sheet and its shadow are already
        // drawn.
        if (area.width() <= 0 || area.height() <= 0)
            continue;
        const QPointF corners[4] = {area.topLeft(), area.topRight(), area.bottomLeft(), area.bottomRight()};
        // Signs in the order of the corners. They point away from the text area, so the marks lie
        // in the margins: the top left one runs left and up.
        const double sx[4] = {-1, 1, -1, 1};
        const double sy[4] = {-1, -1, 1, 1};
        for (int c = 0; c < 4; ++c) {
            painter->drawLine(corners[c], corners[c] + QPointF(sx[c] * mark, 0));
            painter->drawLine(corners[c], corners[c] + QPointF(0, sy[c] * mark));
        }
    }
}

// Painted over the text item, in an order that matters: the grid first, then the page parts, then
// the bands that cover both at the page joints, and last the end-of-page-1 line.
void TTxTextControl::drawForeground(QPainter* painter, const QRectF& rect)
{
    if (m_gridLines)
        DrawTableGrid(painter, rect);
    const QSizeF page = PagePixels();
    // Headers, footers and footnotes: on each page, drawn, not edited here.
    for (int i = 0; i < PageCount(); ++i) {
        const QRectF sheet(0, i * page.height(), page.width(), page.height());
        if (!sheet.intersects(rect))
            continue;
        painter->save();
        // The page parts are painted with the origin at the top left of their own page; pages
        // count from 0 here.
        painter->translate(0, i * page.height());
        production::PaintPageParts(*painter, *m_doc, i, PageCount());
        painter->restore();
    }
    // Between two pages the desk shows through: a band over the bottom
    // margin of one page and the top margin of the next.
    for (int i = 1; i < PageCount(); ++i) {
        const double y = i * page.height();
        // The band is centred on the joint: with pages 1000 high and a gap of 14, the first covers
        // 993 to 1007.
        const QRectF band(-Desk, y - PageGap / 2, page.width() + 2 * Desk, PageGap);
        if (!band.intersects(rect))
            continue;
        painter->fillRect(band, kDesk);
        // The band hid the shadow of the page above, so it is drawn again: here under its bottom
        // edge, then down its right edge to where the band begins.
        painter->fillRect(QRectF(3, y - PageGap / 2, page.width(), 3), kShadow);
        painter->fillRect(QRectF(page.width(), y - PageGap / 2 - page.height() + 3, 3, page.height() - 3), kShadow);
    }
    // Where page 1 ends: what follows does not go on the poster.
    const double end = Page1EndY();
    if (end >= 0) {
        const QRectF strip(0, end - 2, page.width(), 24);
        if (strip.intersects(rect)) {
            painter->save();
            QPen pen(Page1EndColour(), 2, Qt::DashLine);
            pen.setCosmetic(true);
            painter->setPen(pen);
            painter->drawLine(QPointF(0, end), QPointF(page.width(), end));
            QFont font = painter->font();
            font.setPixelSize(11);
            font.setBold(true);
            painter->setFont(font);
            painter->drawText(QRectF(6, end + 2, page.width() - 12, 16), Qt::AlignLeft | Qt::AlignTop,
                              QString::fromUtf8(Page1EndNote));
            painter->restore();
        }
    }
}

double TTxTextControl::Page1EndY() const
{
    if (PageCount() < 2)
        return -1;
    // The bottom of page 1's text area (its bottom margin begins there; a
    // tall footer may have moved it up).
    const double mb = m_doc->rootFrame()->frameFormat().bottomMargin();
    const double height = PagePixels().height();
    // Capping the margin at the page height keeps the result at 1 or more, so it cannot be taken
    // for the -1 of a one-page text. A height of 1000 with a margin of 80 gives 921, one unit
    // below the text area.
    return std::max(0.0, height - std::min(mb, height) + 1);
}

// Qt does not hand out cell rectangles, so the edges are worked out from where the cells' text
// blocks lie. x and y hold one edge more than there are columns and rows, and each cell then picks
// its four edges from them.
void TTxTextControl::DrawTableGrid(QPainter* painter, const QRectF& rect)
{
    QList<QTextTable*> tables;
    CollectTables(m_doc->rootFrame(), tables);
    if (tables.isEmpty())
        return;
    auto* layout = m_doc->documentLayout();
    QPen pen(kGridLine, 0, Qt::DotLine);
    pen.setCosmetic(true);
    painter->save();
    painter->setPen(pen);
    for (QTextTable* table : tables) {
        const QRectF box = layout->frameBoundingRect(table);
        if (!box.intersects(rect))
            continue;
        const QTextTableFormat format = table->format();
        const int rows = table->rows();
        const int columns = table->columns();
        const double top = box.top() + format.topMargin() + format.border();
        const double bottom = box.bottom() - format.bottomMargin() - format.border();

        // Column edges: the fixed widths of the table where it has them,
        // else where the cells' text starts.
        std::vector<double> x(std::size_t(columns) + 1, 0.0);
        const QList<QTextLength> widths = format.columnWidthConstraints();
        // Widths can be summed only when each column has one and all are fixed; percentages and
        // variable widths need the laid out positions instead.
        bool fixed = widths.size() == columns;
        for (const QTextLength& w : widths)
            fixed = fixed && w.type() == QTextLength::FixedLength;
        // The first edge: where the first cell's text starts, less its padding.
        x[0] = box.left() + format.leftMargin() + format.border();
        if (rows > 0 && columns > 0) {
            const QTextTableCell first = table->cellAt(0, 0);
            const QTextTableCellFormat cf = first.format().toTableCellFormat();
            x[0] = layout->blockBoundingRect(first.firstCursorPosition().block()).left() - cf.leftPadding()
                   - format.cellPadding();
        }
        if (fixed) {
            // Each edge is the one before plus the column's width: from 10, widths of 100 and 50
            // give 10, 110 and 160.
            for (int c = 0; c < columns; ++c)
                x[std::size_t(c) + 1] = x[std::size_t(c)] + widths[c].rawValue();
        } else {
            // The edges start at the table's right side and are drawn in by the leftmost cell
            // found in each column. The last edge has no cell to move it and stays there.
            for (int c = 1; c <= columns; ++c)
                x[std::size_t(c)] = box.right() - format.rightMargin() - format.border();
            for (int r = 0; r < rows; ++r)
                for (int c = 1; c < columns; ++c) {
                    const QTextTableCell cell = table->cellAt(r, c);
                    // A slot covered by a merged cell returns that cell. Its text starts in an
                    // earlier column and would pull this edge too far left.
                    if (!cell.isValid() || cell.column() != c)
                        continue;
                    const QTextTableCellFormat cf = cell.format().toTableCellFormat();
                    const double left = layout->blockBoundingRect(cell.firstCursorPosition().block()).left()
                                        - cf.leftPadding() - format.cellPadding();
                    x[std::size_t(c)] = std::min(x[std::size_t(c)], left);
                }
        }
        // Row edges: where each row's cells start.
        std::vector<double> y(std::size_t(rows) + 1, bottom);
        y[0] = top;
        for (int r = 1; r < rows; ++r)
            for (int c = 0; c < columns; ++c) {
                const QTextTableCell cell = table->cellAt(r, c);
                if (!cell.isValid() || cell.row() != r)
                    continue;
                const QTextTableCellFormat cf = cell.format().toTableCellFormat();
                const double cellTop = layout->blockBoundingRect(cell.firstCursorPosition().block()).top()
                                       - cf.topPadding() - format.cellPadding() - cf.topBorder();
                // The highest start in the row wins, since text aligned lower in its cell would
                // put the edge too far down. A row with no cell starting in it keeps the table's
                // bottom.
                y[std::size_t(r)] = std::min(y[std::size_t(r)], cellTop);
            }
        // Each cell's sides that have no border of their own.
        for (int r = 0; r < rows; ++r)
            for (int c = 0; c < columns; ++c) {
                const QTextTableCell cell = table->cellAt(r, c);
                // A merged cell is drawn once, from its top left slot, and not again for the slots
                // it covers.
                if (!cell.isValid() || cell.row() != r || cell.column() != c)
                    continue;
                const QTextTableCellFormat cf = cell.format().toTableCellFormat();
                const double l = x[std::size_t(c)];
                // The edge after the span: a cell in column 1 spanning 2 of 3 columns ends at
                // x[3]. The limit keeps the index inside the vector.
                const double rt = x[std::size_t(std::min(columns, c + cell.columnSpan()))];
                const double t = y[std::size_t(r)];
                const double b = y[std::size_t(std::min(rows, r + cell.rowSpan()))];
                // A table with a border of its own gets no dotted lines; otherwise each side is
                // decided by the cell's own border.
                const bool framed = format.border() > 0;
                if (!framed && cf.topBorder() <= 0)
                    painter->drawLine(QPointF(l, t), QPointF(rt, t));
                if (!framed && cf.bottomBorder() <= 0)
                    painter->drawLine(QPointF(l, b), QPointF(rt, b));
                if (!framed && cf.leftBorder() <= 0)
                    painter->drawLine(QPointF(l, t), QPointF(l, b));
                if (!framed && cf.rightBorder() <= 0)
                    painter->drawLine(QPointF(rt, t), QPointF(rt, b));
            }
    }
    painter->restore();
}

void TTxTextControl::scrollContentsBy(int dx, int dy)
{
    // Scrolled first, so that answers to ViewChanged that call DocumentXIn() get the new position.
    QGraphicsView::scrollContentsBy(dx, dy);
    emit ViewChanged();
}

void TTxTextControl::resizeEvent(QResizeEvent* event)
{
    // The page is centred, so a new width can move it sideways even without scrolling.
    QGraphicsView::resizeEvent(event);
    emit ViewChanged();
}

void TTxTextControl::wheelEvent(QWheelEvent* event)
{
    if (event->modifiers() & Qt::ControlModifier) {
        const int step = event->angleDelta().y() > 0 ? 10 : -10;
        SetZoomFactor(m_zoom + step);
        // With Ctrl held the event ends here, so the view does not scroll while it zooms.
        // SetZoomFactor() keeps the steps of 10 within its range.
        event->accept();
        return;
    }
    QGraphicsView::wheelEvent(event);
}

/*
 * Gives a QTextDocument headers, footers and footnotes, which it has no notion of itself. They
 * live in a PageParts object that hangs on the document as a named child and is found again by
 * that name. Before painting, BodyMargins and ReserveNotesRoom make room for them in the body's
 * margins; then PaintDocumentPages draws the body one page at a time and calls PaintPageParts for
 * the rest. Note numbers are not stored but counted from the order of the marks, so layout and
 * painting agree. The marks are sized and drawn once RegisterFootnoteMarks has given the
 * document's layout their handler.
 */
#include "production/page_parts.h"

#include <QAbstractTextDocumentLayout>
#include <QFontMetricsF>
#include <QPageRanges>
#include <QPagedPaintDevice>
#include <QPainter>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextFrame>
#include <QTextLayout>
#include <QTextObjectInterface>

#include <algorithm>
#include <map>
#include <cmath>
#include <memory>

#include "production/rich_page.h"

namespace production {
namespace {

// Search keys for findChild: each object takes its name in its constructor, and the lookups below
// depend on it.
const char* const kPartsName = "coriva-page-parts";
const char* const kMarksName = "coriva-footnote-marks";

// The size of a mark's number against the text it stands in (superscript).
constexpr double kMarkScale = 0.58;

// Draws a footnote mark: the note's number, small and raised, in the
// format's font and colour.
class FootnoteMarkHandler : public QObject, public QTextObjectInterface {
    Q_OBJECT
    Q_INTERFACES(QTextObjectInterface)
public:
    explicit FootnoteMarkHandler(QObject* parent) : QObject(parent) { setObjectName(QLatin1String(kMarksName)); }

    QSizeF intrinsicSize(QTextDocument* doc, int position, const QTextFormat& format) override
    {
        const QTextCharFormat f = format.toCharFormat();
        const QFontMetricsF normal(f.font());
        const QFontMetricsF small(markFont(f, 1.0));
        const QString number = numberText(*doc, position);
        // As wide as the small number but as tall as the ascent of normal text, so the line keeps
        // its height and there is room to raise the number.
        return QSizeF(small.horizontalAdvance(number), normal.ascent());
    }

    void drawObject(QPainter* painter, const QRectF& rect, QTextDocument* doc, int position,
                    const QTextFormat& format) override
    {
        const QTextCharFormat f = format.toCharFormat();
        // The painter's device may resolve fonts at another resolution than
        // the layout's (a PDF at 1200 dpi under a scaled painter).
        double ratio = 1.0;
        // At 1200 dpi over a layout of 96 the ratio is 12.5. A mark in 12 pt text is 6.96 pt, and
        // is set at about 0.56 pt because the painter's own scale enlarges it by 12.5 again.
        if (painter->device()) {
            const double layoutDpi = LayoutDpi(*doc);
            if (layoutDpi > 0)
                ratio = painter->device()->logicalDpiY() / layoutDpi;
        }
        const QFont font = markFont(f, ratio > 0 ? ratio : 1.0);
        const QFontMetricsF small(markFont(f, 1.0));
        painter->save();
        painter->setFont(font);
        if (f.foreground().style() != Qt::NoBrush)
            painter->setPen(f.foreground().color());
        // The baseline lies one small ascent below the top of the rectangle, which puts the number
        // at the top of the line. The metrics are those of the layout, without the ratio, because
        // the rectangle is in layout units.
        painter->drawText(QPointF(rect.left(), rect.top() + small.ascent()), numberText(*doc, position));
        painter->restore();
    }

private:
    static QFont markFont(const QTextCharFormat& f, double ratio)
    {
        QFont font = f.font();
        const double points = font.pointSizeF() > 0 ? font.pointSizeF() : 12.0;
        font.setPointSizeF(points * kMarkScale / ratio);
        return font;
    }

    static QString numberText(const QTextDocument& doc, int position)
    {
        // A position that holds no mark gives 0 and so an empty text, not a "0" on the page.
        const int n = FootnoteNumberAt(doc, position);
        return n > 0 ? QString::number(n) : QString();
    }
};

// A part made ready to draw: the document itself, or a copy whose fields
// show this page's numbers.
std::unique_ptr<QTextDocument> filledCopy(const QTextDocument& part, int page, int pages, int note)
{
    struct Spot {
        int position, length, field;
        QTextCharFormat format;
    };
    // Gathered first and replaced afterwards, because inserting text changes the blocks being
    // walked.
    std::vector<Spot> spots;
    for (QTextBlock b = part.begin(); b.isValid(); b = b.next())
        for (auto it = b.begin(); !it.atEnd(); ++it) {
            const QTextFragment fragment = it.fragment();
            const int field = fragment.charFormat().intProperty(kPageField);
            if (field != FieldNone)
                spots.push_back(Spot{fragment.position(), fragment.length(), field, fragment.charFormat()});
        }
    // Null tells the caller that there is nothing to fill in, and the part itself can be drawn
    // without a copy.
    if (spots.empty())
        return nullptr;
    std::unique_ptr<QTextDocument> copy(part.clone());
    copy->setDocumentMargin(0);
    copy->setTextWidth(part.textWidth());
    QTextCursor cursor(copy.get());
    // From the last to the first: a "9" that becomes "10" moves what follows it, and the positions
    // still to be visited lie before it.
    for (auto it = spots.rbegin(); it != spots.rend(); ++it) {
        // Pages are counted from 0 inside and from 1 on paper. Any field that is neither the page
        // nor the page count takes the note's number.
        int value = it->field == FieldPage ? page + 1 : it->field == FieldNumPages ? pages : note;
        cursor.setPosition(it->position);
        cursor.setPosition(it->position + it->length, QTextCursor::KeepAnchor);
        cursor.insertText(QString::number(std::max(0, value)), it->format);
    }
    return copy;
}

double partHeight(const QTextDocument& part)
{
    return part.documentLayout()->documentSize().height();
}

void drawPart(QPainter& painter, const QTextDocument& part, double x, double y)
{
    painter.save();
    painter.translate(x, y);
    QAbstractTextDocumentLayout::PaintContext ctx;
    ctx.clip = QRectF(QPointF(0, 0), part.documentLayout()->documentSize());
    // Text without a colour of its own takes the palette's, which is fixed to black so that the
    // desktop's colours do not reach the paper.
    ctx.palette.setColor(QPalette::Text, Qt::black);
    part.documentLayout()->draw(&painter, ctx);
    painter.restore();
}

// The part laid out at the width of the page's text, fields filled.
struct Ready {
    // Points either to the part or to the copy held below. The copy lives on the heap, so the
    // pointer stays good when a Ready is moved into a vector.
    const QTextDocument* doc = nullptr;
    std::unique_ptr<QTextDocument> copy;
};

Ready ready(const QTextDocument* part, double width, int page, int pages, int note)
{
    Ready r;
    if (!part)
        return r;
    // Setting the width lays the part out anew, so it is left alone when it is already right to
    // within 0.01.
    if (std::abs(part->textWidth() - width) > 0.01)
        const_cast<QTextDocument*>(part)->setTextWidth(width); // its layout only
    r.copy = filledCopy(*part, page, pages, note);
    r.doc = r.copy ? r.copy.get() : part;
    return r;
}

} // namespace

// ---------------------------------------------------------------- parts

PageParts::PageParts(QTextDocument* owner) : QObject(owner)
{
    // The document is the parent, so the parts are deleted together with it.
    setObjectName(QLatin1String(kPartsName));
}

PageParts::~PageParts() = default;

QTextDocument* PageParts::NewPart()
{
    // A child of this object, which therefore owns it; callers must not delete it.
    auto* part = new QTextDocument(this);
    part->setUndoRedoEnabled(false);
    part->setDocumentMargin(0);
    if (auto* owner = qobject_cast<QTextDocument*>(parent())) {
        part->setDefaultFont(owner->defaultFont());
        part->setIndentWidth(owner->indentWidth());
    }
    return part;
}

const QTextDocument* PageParts::slotOf(QTextDocument* const* table, int page) const
{
    // The title page goes before the left and right ones. With both settings on, page 0 takes the
    // first slot, page 1 the left one and page 2 the default. An empty slot yields null and does
    // not fall back on the default.
    if (titlePage && page == 0)
        return table[SlotFirst];
    if (facingPages && page % 2 == 1)
        return table[SlotLeft]; // the default ones are the right pages
    return table[SlotDefault];
}

const QTextDocument* PageParts::HeaderOf(int page) const
{
    return slotOf(header, page);
}

const QTextDocument* PageParts::FooterOf(int page) const
{
    return slotOf(footer, page);
}

bool PageParts::HasHeaderOrFooter() const
{
    for (int i = 0; i < SlotCount; ++i)
        if (header[i] || footer[i])
            return true;
    return false;
}

bool PageParts::IsEmpty() const
{
    return !HasHeaderOrFooter() && notes.empty();
}

PageParts* PartsOf(const QTextDocument& doc)
{
    // Direct children alone are searched, so parts that belong to a document nested deeper are not
    // taken for this one's. Null when the document has none.
    return doc.findChild<PageParts*>(QLatin1String(kPartsName), Qt::FindDirectChildrenOnly);
}

PageParts& EnsurePageParts(QTextDocument& doc)
{
    if (PageParts* parts = PartsOf(doc))
        return *parts;
    return *new PageParts(&doc);
}

void ClearPageParts(QTextDocument& doc)
{
    // Deleting null does nothing, so a document without parts may be passed. Pointers to its
    // headers, footers and notes are invalid afterwards.
    delete PartsOf(doc);
}

void CopyPageParts(const QTextDocument& from, QTextDocument& to)
{
    // Cleared before the source is looked at: a target loses its own parts even when the source
    // has none. The two must be different documents, or the source would be deleted here.
    ClearPageParts(to);
    const PageParts* source = PartsOf(from);
    if (!source)
        return;
    PageParts& copy = EnsurePageParts(to);
    copy.titlePage = source->titlePage;
    copy.facingPages = source->facingPages;
    copy.noteRule = source->noteRule;
    copy.headerY = source->headerY;
    copy.footerY = source->footerY;
    auto clone = [&](const QTextDocument* part) -> QTextDocument* {
        if (!part)
            return nullptr;
        // The new parent is the target's PageParts, so the clones do not depend on the source
        // document.
        QTextDocument* c = part->clone(&copy);
        c->setDocumentMargin(0);
        return c;
    };
    for (int i = 0; i < SlotCount; ++i) {
        copy.header[i] = clone(source->header[i]);
        copy.footer[i] = clone(source->footer[i]);
    }
    // An empty entry is copied as an empty entry. The marks refer to notes by index, and leaving
    // one out would shift those after it.
    for (const QTextDocument* note : source->notes)
        copy.notes.push_back(clone(note));
    // A handler belongs to one document's layout, so the target needs its own.
    RegisterFootnoteMarks(to);
}

void BodyMargins(const QTextDocument& doc, const PageParts& parts, int paperWidth, int marginLeft, int marginRight,
                 int& top, int& bottom)
{
    const double width = std::max(1.0, TwipsToLayout(doc, paperWidth - marginLeft - marginRight));
    // The tallest of the slots counts, because the body has the same margins on every page
    // whichever header that page shows.
    auto tallest = [&](QTextDocument* const* table) {
        double height = 0;
        for (int i = 0; i < SlotCount; ++i) {
            if (!table[i])
                continue;
            if (std::abs(table[i]->textWidth() - width) > 0.01)
                table[i]->setTextWidth(width);
            height = std::max(height, partHeight(*table[i]));
        }
        return height;
    };
    const double header = tallest(parts.header);
    const double footer = tallest(parts.footer);
    // The margin can grow here but not shrink. A header 600 twips tall at 720 reaches down to 1320
    // and replaces a top margin of 1134; one of 300 reaches 1020 and changes nothing.
    if (header > 0)
        top = std::max(top, parts.headerY + LayoutToTwips(doc, header));
    if (footer > 0)
        bottom = std::max(bottom, parts.footerY + LayoutToTwips(doc, footer));
}

// ---------------------------------------------------------------- marks

void RegisterFootnoteMarks(QTextDocument& doc)
{
    QAbstractTextDocumentLayout* layout = doc.documentLayout();
    auto* handler = doc.findChild<FootnoteMarkHandler*>(QLatin1String(kMarksName), Qt::FindDirectChildrenOnly);
    if (!handler)
        handler = new FootnoteMarkHandler(&doc);
    // Looked up in the layout as well, so repeated calls are harmless and a document whose layout
    // was replaced gets its handler back.
    if (layout->handlerForObject(kFootnoteObject) != handler)
        layout->registerHandler(kFootnoteObject, handler);
}

std::vector<FootnoteMark> FootnoteMarks(const QTextDocument& doc)
{
    std::vector<FootnoteMark> marks;
    for (QTextBlock b = doc.begin(); b.isValid(); b = b.next())
        for (auto it = b.begin(); !it.atEnd(); ++it) {
            const QTextFragment fragment = it.fragment();
            const QTextCharFormat f = fragment.charFormat();
            if (f.objectType() != kFootnoteObject)
                continue;
            // Neighbouring marks with the same format share one fragment. Each character of it is
            // a mark of its own and needs its own entry.
            for (int k = 0; k < fragment.length(); ++k)
                marks.push_back(FootnoteMark{fragment.position() + k, f.intProperty(kFootnoteIndex)});
        }
    return marks;
}

int FootnoteNumberAt(const QTextDocument& doc, int position)
{
    int n = 0;
    for (const FootnoteMark& m : FootnoteMarks(doc)) {
        ++n;
        if (m.position == position)
            return n;
        // The marks come in the order of the text, so once one lies beyond the position there is
        // none at it.
        if (m.position > position)
            break;
    }
    return 0;
}

namespace {

// The notes of each page (index from 0) whose marks stand there: their
// indices into PageParts::notes with the numbers they show.
std::map<int, std::vector<std::pair<int, int>>> notesByPage(const QTextDocument& doc, const PageParts& parts)
{
    std::map<int, std::vector<std::pair<int, int>>> pages;
    const double height = doc.pageSize().height();
    const QAbstractTextDocumentLayout* layout = doc.documentLayout();
    int number = 0;
    for (const FootnoteMark& m : FootnoteMarks(doc)) {
        // Counted before the checks below: a mark whose note is missing still uses up its number,
        // just as in FootnoteNumberAt. Otherwise the notes would carry other numbers than their
        // marks.
        ++number;
        if (m.note < 0 || m.note >= int(parts.notes.size()) || !parts.notes[size_t(m.note)])
            continue;
        const QTextBlock block = doc.findBlock(m.position);
        const QTextLayout* text = block.layout();
        if (!block.isValid() || !text)
            continue;
        const QTextLine line = text->lineForTextPosition(m.position - block.position());
        const double y = layout->blockBoundingRect(block).top() + (line.isValid() ? line.y() : 0.0);
        // The y runs down the whole strip of pages, so with pages 1000 high a mark at 2350 stands
        // on page 2, the third. Both callers have made sure that the height is above zero.
        pages[int(std::floor(y / height))].emplace_back(m.note, number);
    }
    return pages;
}

// The space between the text and the notes, with the rule in its middle.
double notesGap(const QTextDocument& doc)
{
    return TwipsToLayout(doc, 113); // 2 mm
}

} // namespace

// Widens the bottom margin of the text area until the notes fit below the text on every page that
// needs it. Since the margin belongs to the whole document, the page with the greatest need
// decides. It has to run before the pages are painted, and again when the text or the notes
// change.
void ReserveNotesRoom(QTextDocument& doc)
{
    PageParts* parts = PartsOf(doc);
    if (!parts)
        return;
    const double room = parts->notesRoom;
    parts->notesRoom = 0;
    if (parts->notes.empty())
        return;
    const QSizeF paper = doc.pageSize();
    if (!(paper.width() > 0 && paper.height() > 0 && paper.height() < 1e6))
        return;
    QTextFrame* root = doc.rootFrame();
    QTextFrameFormat f = root->frameFormat();
    // Takes out the room that an earlier call added, so that repeated calls do not pile it up: a
    // margin of 100 with 30 reserved goes back to 70.
    const double bottom = f.bottomMargin() - room; // the text area's own bottom
    const double width = std::max(1.0, paper.width() - f.leftMargin() - f.rightMargin());
    double reserve = 0;
    // More room pushes lines, and the marks in them, on to later pages, which changes what each
    // page needs. So it is measured again, up to three times.
    for (int pass = 0; pass < 3; ++pass) {
        f.setBottomMargin(bottom + reserve);
        root->setFrameFormat(f);
        // The lowest line of each page.
        std::map<int, double> lowest;
        const QAbstractTextDocumentLayout* layout = doc.documentLayout();
        for (QTextBlock b = doc.begin(); b.isValid(); b = b.next()) {
            const QTextLayout* text = b.layout();
            if (!text || !b.isVisible())
                continue;
            const double top = layout->blockBoundingRect(b).top();
            for (int i = 0; i < text->lineCount(); ++i) {
                const QTextLine line = text->lineAt(i);
                const int page = int(std::floor((top + line.y()) / paper.height()));
                // Subtracting the pages before turns the position on the strip into one measured
                // from the top of its own page.
                lowest[page] = std::max(lowest[page], top + line.y() + line.height() - page * paper.height());
            }
        }
        double need = 0;
        for (const auto& [page, notes] : notesByPage(doc, *parts)) {
            double height = notesGap(doc);
            for (const auto& note : notes) {
                QTextDocument* part = parts->notes[size_t(note.first)];
                if (std::abs(part->textWidth() - width) > 0.01)
                    part->setTextWidth(width);
                height += partHeight(*part);
            }
            // A page that ends early already has space for its notes. On paper 1000 high with a
            // bottom of 70 and notes of 50, room is asked for when the text reaches below 880.
            if (lowest[page] > paper.height() - bottom - height)
                need = std::max(need, height);
        }
        // The reserve grows or stays but does not shrink, so the passes cannot swing between two
        // layouts.
        if (need <= reserve)
            break;
        reserve = need;
    }
    // Set once more because the last pass may have raised the reserve after it had set the margin.
    f.setBottomMargin(bottom + reserve);
    root->setFrameFormat(f);
    // Kept for the next call, which takes it out again, and for PaintPageParts, which needs it to
    // find where the notes end.
    parts->notesRoom = reserve;
}

// ---------------------------------------------------------------- painting

void PaintPageParts(QPainter& painter, const QTextDocument& doc, int page, int pageCount)
{
    const PageParts* parts = PartsOf(doc);
    if (!parts || parts->IsEmpty())
        return;
    const QSizeF paper = doc.pageSize();
    if (!(paper.width() > 0 && paper.height() > 0 && paper.height() < 1e6))
        return;
    const PageSetup setup = DocumentPageSetup(doc);
    const double left = TwipsToLayout(doc, setup.marginLeft);
    const double width = std::max(1.0, paper.width() - left - TwipsToLayout(doc, setup.marginRight));

    if (Ready head = ready(parts->HeaderOf(page), width, page, pageCount, 0); head.doc)
        drawPart(painter, *head.doc, left, TwipsToLayout(doc, parts->headerY));
    // The footer is placed by its lower edge: footerY is the distance from there to the end of the
    // paper, so a taller footer grows upwards, as BodyMargins reckons.
    if (Ready foot = ready(parts->FooterOf(page), width, page, pageCount, 0); foot.doc)
        drawPart(painter, *foot.doc, left,
                 paper.height() - TwipsToLayout(doc, parts->footerY) - partHeight(*foot.doc));

    if (parts->notes.empty())
        return;
    // The notes whose marks stand on this page, in the marks' order.
    const auto byPage = notesByPage(doc, *parts);
    const auto here = byPage.find(page);
    if (here == byPage.end())
        return;
    std::vector<Ready> notes;
    for (const auto& [note, number] : here->second)
        notes.push_back(ready(parts->notes[size_t(note)], width, page, pageCount, number));
    // The notes stand on the bottom of the text area, so their total height has to be known before
    // the first is drawn. None of them is null here, since notesByPage leaves out marks without a
    // note.
    double total = 0;
    for (const Ready& n : notes)
        total += partHeight(*n.doc);
    // The notes end where the page's text area ends; a short rule above them.
    const double bottom = paper.height() - doc.rootFrame()->frameFormat().bottomMargin() + parts->notesRoom;
    const double gap = notesGap(doc);
    // Paper 1000 high with a bottom margin of 120, of which 50 are reserved, gives a bottom of
    // 930, and notes 40 high start at 890.
    double y = bottom - total;
    if (parts->noteRule) {
        painter.save();
        QPen pen(Qt::black);
        pen.setWidthF(TwipsToLayout(doc, 10)); // 0.5 pt
        painter.setPen(pen);
        painter.drawLine(QPointF(left, y - gap / 2), QPointF(left + width / 4, y - gap / 2));
        painter.restore();
    }
    for (const Ready& n : notes) {
        drawPart(painter, *n.doc, left, y);
        y += partHeight(*n.doc);
    }
}

void PaintDocumentPages(const QTextDocument& doc, QPagedPaintDevice& device)
{
    QPainter painter(&device);
    if (!painter.isActive())
        return;
    QAbstractTextDocumentLayout* layout = doc.documentLayout();
    const QSizeF paper = doc.pageSize();
    if (!(paper.width() > 0 && paper.height() > 0 && paper.height() < 1e6))
        return;
    // Layout units to the device's: its resolution, then its page exactly.
    const double dpi = LayoutDpi(doc);
    const double sx = device.logicalDpiX() / dpi;
    const double sy = device.logicalDpiY() / dpi;
    painter.scale(sx, sy);
    // Together the two scalings come to the device's width over the paper's width, and likewise
    // for the height, so rounding in the resolution leaves no strip at the edge.
    painter.scale(device.width() / (paper.width() * sx), device.height() / (paper.height() * sy));
    const int pages = std::max(1, doc.pageCount());
    // A print dialog's range of pages, when one was chosen.
    const QPageRanges ranges = device.pageRanges();
    bool first = true;
    for (int i = 0; i < pages; ++i) {
        // Page ranges count from 1, the loop from 0.
        if (!ranges.isEmpty() && !ranges.contains(i + 1))
            continue;
        // The painter already stands on a fresh page at the start. Tested by a flag and not by the
        // index, so that printing pages 3 to 4 does not begin with a blank sheet.
        if (!first)
            device.newPage();
        first = false;
        painter.save();
        // The body is one long strip: it is moved up until page i lies at the top, and the clip
        // keeps the neighbouring pages off the sheet.
        painter.translate(0, -i * paper.height());
        const QRectF view(0, i * paper.height(), paper.width(), paper.height());
        painter.setClipRect(view);
        QAbstractTextDocumentLayout::PaintContext ctx;
        ctx.clip = view;
        ctx.palette.setColor(QPalette::Text, Qt::black);
        layout->draw(&painter, ctx);
        painter.restore();
        painter.save();
        // The shift along the strip has been undone by now, because the parts are placed from the
        // top left corner of their own page.
        painter.setClipRect(QRectF(QPointF(0, 0), paper));
        PaintPageParts(painter, doc, i, pages);
        painter.restore();
    }
}

} // namespace production

#include "page_parts.moc"

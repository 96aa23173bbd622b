#pragma once
// What a page of a rich-text document carries beside its body: the headers
// and footers (the default ones, the first page's, the left pages'), and the
// footnotes. The RTF reader fills them, the writer gives them back, and the
// editor, the PDF export and the print draw them on every page, read-only,
// laid out as word processors do: the header from `headerY` below the top
// edge, the footer ending `footerY` above the bottom edge, the footnotes of
// a page at the foot of its text area.
//
// They live beside the QTextDocument as a child object of it (PageParts);
// a footnote's place in the body is a mark: one object character (its
// format's object type kFootnoteObject) that shows the note's number.
#include <QObject>
#include <QTextFormat>

#include <vector>

class QPagedPaintDevice;
class QPainter;
class QTextDocument;

namespace production {

// The three header (and footer) slots a document may fill.
enum PartSlot {
    SlotDefault = 0, // \header, \headerr: every page the others do not take (odd pages with facing pages)
    SlotFirst = 1,   // \headerf: the first page, when the document asks for a title page
    SlotLeft = 2,    // \headerl: even pages, when the document asks for facing pages (none without it)
    SlotCount = 3,
};

// Character property of header, footer and note text: a field whose text is
// filled in when the page is drawn (an int: one of PageField).
constexpr int kPageField = 0x100000 + 0x4356; // QTextFormat::UserProperty + n
enum PageField { FieldNone = 0, FieldPage = 1, FieldNumPages = 2, FieldNoteNumber = 3 };

// The footnote mark in the body: its object type, and the property (an int)
// that names its note (an index into PageParts::notes).
constexpr int kFootnoteObject = QTextFormat::UserObject + 0x4357;
constexpr int kFootnoteIndex = 0x100000 + 0x4358;

class PageParts : public QObject {
    Q_OBJECT
public:
    explicit PageParts(QTextDocument* owner);
    ~PageParts() override;

    bool titlePage = false;   // \titlepg: the first page takes the first-page slot
    bool facingPages = false; // \facingp: even pages take the left slot
    bool noteRule = false;    // \ftnsep: a short rule above the notes
    int headerY = 720;        // twips from the top edge to the header
    int footerY = 720;        // twips from the bottom edge to the footer's end

    // The page's own top and bottom margins (twips) where the body's are
    // larger because a header or footer needs more room than the margin
    // gives; -1 where the body keeps the page's margin.
    int pageMarginTop = -1;
    int pageMarginBottom = -1;
    // Room (layout units) the body leaves above its bottom margin for the
    // footnotes of a page whose text would otherwise run into them; the notes
    // end at the bottom margin less this room.
    double notesRoom = 0;

    // Owned (children of this object); null where the document gave none.
    QTextDocument* header[SlotCount] = {};
    QTextDocument* footer[SlotCount] = {};
    std::vector<QTextDocument*> notes;

    // The header or footer shown on a page (index from 0), or null.
    const QTextDocument* HeaderOf(int page) const;
    const QTextDocument* FooterOf(int page) const;
    bool HasHeaderOrFooter() const;
    bool IsEmpty() const;

    // A new, empty part document laid out as the owner's (its font, its
    // layout resolution), owned by this object.
    QTextDocument* NewPart();

private:
    const QTextDocument* slotOf(QTextDocument* const* table, int page) const;
};

// The document's parts, or null when it has none.
PageParts* PartsOf(const QTextDocument& doc);
// The document's parts, made when it has none yet.
PageParts& EnsurePageParts(QTextDocument& doc);
// Removes the document's parts (a document read again, or made plain text).
void ClearPageParts(QTextDocument& doc);
// Gives `to` (a clone of `from`) copies of from's parts.
void CopyPageParts(const QTextDocument& from, QTextDocument& to);

// The body's top and bottom margins (twips) on a page with these margins
// and width: the page's own, or, as word processors do, more where a header
// (from headerY down) or a footer (up to footerY) is taller than the room
// the margin leaves.
void BodyMargins(const QTextDocument& doc, const PageParts& parts, int paperWidth, int marginLeft, int marginRight,
                 int& top, int& bottom);

// Makes the room the footnotes need: where the text of a page would run into
// its notes, the body ends higher on every page, by what that page's notes
// take (ApplyPageSetup calls it).
void ReserveNotesRoom(QTextDocument& doc);

// Lets the document's layout draw its footnote marks (the reader calls it;
// a document laid out again elsewhere needs it too).
void RegisterFootnoteMarks(QTextDocument& doc);

// The footnote marks of the body in text order: position and note index.
struct FootnoteMark {
    int position = 0;
    int note = -1;
};
std::vector<FootnoteMark> FootnoteMarks(const QTextDocument& doc);
// The number a mark at that position shows (1 for the first mark), 0 if none.
int FootnoteNumberAt(const QTextDocument& doc, int position);

// Draws the headers, footers and footnotes of one page (index from 0) in the
// document's layout units, with the page's top-left corner at the painter's
// origin.
void PaintPageParts(QPainter& painter, const QTextDocument& doc, int page, int pageCount);

// Paints every page of the document (body and parts) on a paged device
// whose page is the document's paper: the PDF export and the print.
void PaintDocumentPages(const QTextDocument& doc, QPagedPaintDevice& device);

} // namespace production

#pragma once
// The text control of the editing window (tx1): a rich-text document shown
// as pages of the document's own size on a grey desk, with its margins,
// editable in place (keyboard, mouse, clipboard, undo). It owns the
// QTextDocument that the RTF reader fills and the PDF export prints, so the
// editor and the PDF share one layout. The companions (button bar, ruler,
// status bar) follow it through CursorChanged() and ViewChanged().
#include <QGraphicsTextItem>
#include <QGraphicsView>
#include <QTextCursor>

#include "production/review.h"
#include "production/rich_page.h"

class QTextDocument;

// The document item: the control's text with its caret and selection.
class TTxTextItem : public QGraphicsTextItem {
    Q_OBJECT
public:
    explicit TTxTextItem(QGraphicsItem* parent = nullptr);
    // The text without the item's focus frame: the page is the frame.
    void paint(QPainter* painter, const QStyleOptionGraphicsItem* option, QWidget* widget) override;

signals:
    // The caret or the selection may have moved (any key, mouse or input
    // method event that reached the text).
    void CaretActivity();

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void keyReleaseEvent(QKeyEvent* event) override;
    void mousePressEvent(QGraphicsSceneMouseEvent* event) override;
    void mouseMoveEvent(QGraphicsSceneMouseEvent* event) override;
    void mouseReleaseEvent(QGraphicsSceneMouseEvent* event) override;
    void mouseDoubleClickEvent(QGraphicsSceneMouseEvent* event) override;
    void inputMethodEvent(QInputMethodEvent* event) override;
};

class TTxTextControl : public QGraphicsView {
    Q_OBJECT
public:
    explicit TTxTextControl(QWidget* parent = nullptr);
    ~TTxTextControl() override;

    QTextDocument* Document() const { return m_doc; }
    TTxTextItem* TextItem() const { return m_item; }

    // Text: setting it replaces the whole text by plain text ("" clears).
    QString Text() const;
    void SetText(const QString& text);

    // Loads an RTF file (format 5) with CaricaDocumento's checks: the
    // document is emptied first and keeps the default page when the file
    // is missing or unreadable.
    production::TLoadResult LoadRtf(const QString& path);

    // Page size and margins in twips (PageWidth, PageHeight, PageMarginL/T/R/B).
    production::PageSetup Page() const;
    void SetPage(const production::PageSetup& page);

    // Table cell borders shown (dotted) while editing, also where the table has none.
    bool TableGridLines() const { return m_gridLines; }
    void SetTableGridLines(bool on);
    // 0: the text is editable; 1: read only.
    int EditMode() const { return m_editMode; }
    void SetEditMode(int mode);
    // Zoom in percent (10 to 400).
    int ZoomFactor() const { return m_zoom; }
    void SetZoomFactor(int percent);
    // Caret position in characters from the start of the text.
    int SelStart() const;
    void SetSelStart(int position);
    // 2: pages with their margins on the desk (the one view this control has).
    int ViewMode() const { return m_viewMode; }
    void SetViewMode(int mode) { m_viewMode = mode; }
    // 0 none, 1 horizontal, 2 vertical, 3 both.
    int ScrollBars() const { return m_scrollBars; }
    void SetScrollBars(int bars);
    // Tabs, spaces and paragraph ends shown as marks.
    bool ShowControlChars() const { return m_controlChars; }
    void SetShowControlChars(bool on);

    QTextCursor TextCursor() const;
    void SetTextCursor(const QTextCursor& cursor);

    // The caret's page, line (within its page) and column, from 1.
    struct TCaretPosition {
        int Page = 1;
        int Line = 1;
        int Col = 1;
    };
    TCaretPosition CaretPosition() const;
    int PageCount() const;

    // The x of a point of the document (layout units from the page's left
    // edge) in the coordinates of widget.
    double DocumentXIn(const QWidget* widget, double x) const;
    // Layout units per centimetre.
    double UnitsPerCm() const;

    // Where page 1 ends, the only page that goes on the poster: a line in
    // this colour across the bottom margin of page 1 with a note under it,
    // drawn while the text takes more than one page. Its y in the document
    // (layout units); negative while the text fits on one page.
    static QColor Page1EndColour() { return QColor(0xD0, 0x10, 0x10); }
    double Page1EndY() const;
    static constexpr const char* Page1EndNote = "Fine della pagina 1: il testo che segue non va sul manifesto";

    // Width of the grey bands drawn between pages (layout units).
    static constexpr double PageGap = 14.0;
    static constexpr double Desk = 24.0;

signals:
    void CursorChanged();
    void ViewChanged();
    void ZoomChanged(int percent);

protected:
    void drawBackground(QPainter* painter, const QRectF& rect) override;
    void drawForeground(QPainter* painter, const QRectF& rect) override;
    void scrollContentsBy(int dx, int dy) override;
    void resizeEvent(QResizeEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;

private:
    void DocumentResized();
    void ApplyZoom();
    void DrawTableGrid(QPainter* painter, const QRectF& rect);
    QSizeF PagePixels() const;

    QTextDocument* m_doc = nullptr;
    TTxTextItem* m_item = nullptr;
    bool m_gridLines = true;
    int m_editMode = 0;
    int m_zoom = 100;
    int m_viewMode = 2;
    int m_scrollBars = 3;
    bool m_controlChars = false;
};

#pragma once
// The three companions of the text control in the editing window: the
// formatting button bar (bb1), the ruler (ruler1) and the status bar (sb1).
// Each is bound to the control (Bind) and follows its caret.
#include <functional>
#include <vector>

#include <QColor>
#include <QWidget>

class QComboBox;
class QFontComboBox;
class QHBoxLayout;
class QLabel;
class QPrinter;
class TdlgTrova;
class QToolButton;
class QTextCharFormat;
class QTextTable;
class QTextTableCell;
class TTxTextControl;

class TTxButtonBar : public QWidget {
    Q_OBJECT
public:
    explicit TTxButtonBar(QWidget* parent = nullptr);
    void Bind(TTxTextControl* control);

    // Positions (from 0) of the zoom box and of the control-characters
    // button among the bar's items; a position past the end puts it last.
    int PosZoom() const { return m_posZoom; }
    void SetPosZoom(int position);
    int PosControlChars() const { return m_posControlChars; }
    void SetPosControlChars(int position);
    // The bar's items in their order (tests and the layout).
    std::vector<QWidget*> Items() const;
    // Every item as laid out: Items() with print, undo and redo, find and
    // replace and the table rows in their places.
    std::vector<QWidget*> LaidOut() const;

    QFontComboBox* cbFontName = nullptr;
    QComboBox* cbFontSize = nullptr;
    QToolButton* btnBold = nullptr;
    QToolButton* btnItalic = nullptr;
    QToolButton* btnUnderline = nullptr;
    QToolButton* btnColor = nullptr;
    QToolButton* btnAlignLeft = nullptr;
    QToolButton* btnAlignCenter = nullptr;
    QToolButton* btnAlignRight = nullptr;
    QToolButton* btnAlignJustify = nullptr;
    QToolButton* btnBullets = nullptr;
    QToolButton* btnNumbering = nullptr;
    QToolButton* btnIndentLess = nullptr;
    QToolButton* btnIndentMore = nullptr;
    QComboBox* cbZoom = nullptr;
    QToolButton* btnControlChars = nullptr;
    QToolButton* btnPrint = nullptr;
    QToolButton* btnUndo = nullptr;
    QToolButton* btnRedo = nullptr;
    QToolButton* btnFind = nullptr;
    QToolButton* btnReplace = nullptr;
    QToolButton* btnInsertRow = nullptr;
    QToolButton* btnDeleteRow = nullptr;

    // The print dialog: true when the person chose to print. Tests put a
    // recorder here; by default it is Qt's print dialog.
    std::function<bool(QPrinter& printer, QWidget* parent)> ChoosePrinter;
    // The find and replace dialog (made at its first use).
    TdlgTrova* FindDialog();

    // The operations behind the buttons, on the control's caret or selection.
    void ApplyFontFamily(const QString& family);
    void ApplyFontSize(double points);
    void ApplyBold(bool on);
    void ApplyItalic(bool on);
    void ApplyUnderline(bool on);
    void ApplyColor(const QColor& color);
    void ApplyAlignment(Qt::Alignment alignment);
    void ToggleList(bool numbered);
    void ChangeIndent(int steps);
    void ApplyZoomText(const QString& text);
    void Undo();
    void Redo();
    // Find (Ctrl+F) and replace (Ctrl+H): the find and replace dialog.
    void OpenFind(bool replace);
    // A row below the caret's row of the table at the caret; the caret's
    // row removed (the table goes when its last row does).
    bool InsertTableRow();
    bool DeleteTableRow();
    // The print dialog, then the text printed as laid out.
    void Print();

    // Shows the caret's formats on the buttons.
    void UpdateFromCaret();

protected:
    // The find and replace dialog goes with the window.
    void hideEvent(QHideEvent* event) override;

private:
    void MergeCharFormat(const QTextCharFormat& format);
    void Relayout();
    void ChooseOtherColor();
    void SetColorIcon(const QColor& color);
    void BuildEditButtons();
    void BuildShortcuts();
    void UpdateEditButtons();
    // Runs edit on the table at the caret and its cell there; false when the
    // caret is in no table.
    bool EditTableRow(const std::function<void(QTextTable&, const QTextTableCell&)>& edit);

    TTxTextControl* m_tx = nullptr;
    QHBoxLayout* m_layout = nullptr;
    std::vector<QWidget*> m_fixed;  // items other than the zoom box and the control-characters button
    std::vector<QWidget*> m_separators;
    int m_posZoom = 99;
    int m_posControlChars = 99;
    QColor m_lastColor = Qt::red;
    bool m_updating = false;
    TdlgTrova* m_find = nullptr;
};

// The ruler: the page's width in centimetres from the left margin, the
// margins in grey, the current paragraph's first-line, left and right
// indents and its tab stops.
class TTxRuler : public QWidget {
    Q_OBJECT
public:
    explicit TTxRuler(QWidget* parent = nullptr);
    void Bind(TTxTextControl* control);

    // What the ruler shows, in layout units from the page's left edge.
    struct TMarks {
        double PageWidth = 0;
        double MarginLeft = 0;
        double MarginRight = 0;
        double FirstLine = 0;   // where the paragraph's first line starts
        double LeftIndent = 0;  // where its other lines start
        double RightIndent = 0; // where its lines end
        std::vector<double> Tabs;
    };
    TMarks Marks() const;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    TTxTextControl* m_tx = nullptr;
};

// The status bar: the caret's page, line and column.
class TTxStatusBar : public QWidget {
    Q_OBJECT
public:
    explicit TTxStatusBar(QWidget* parent = nullptr);
    void Bind(TTxTextControl* control);
    void UpdateFromCaret();

    QLabel* lblPage = nullptr;
    QLabel* lblLine = nullptr;
    QLabel* lblCol = nullptr;
    // A note after the caret's place (hidden while it has nothing to say).
    QLabel* lblParti = nullptr;

private:
    TTxTextControl* m_tx = nullptr;
};

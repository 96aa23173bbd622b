// The button bar, the ruler and the status bar of the editing window.
#include "production/windows/tx_bars.h"

#include <algorithm>
#include <cmath>
#include <functional>

#include <QAbstractTextDocumentLayout>
#include <QColorDialog>
#include <QComboBox>
#include <QFontComboBox>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPainter>
#include <QPainterPath>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextList>
#include <QToolButton>
#include <QPrintDialog>
#include <QPrinter>
#include <QShortcut>
#include <QTextTable>

#include "production/rtf_writer.h"
#include "production/windows/tx_find.h"
#include "production/windows/tx_print.h"
#include "production/windows/tx_text_control.h"

namespace {

// ---- small pictures of the bar, drawn in code

// An 18-pixel icon drawn by draw on a transparent, antialiased pixmap.
QIcon PaintedIcon(const std::function<void(QPainter&)>& draw)
{
    QPixmap pm(18, 18);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    draw(p);
    // draw has run by now, so the callers' lambdas may hold their parameters by reference. The
    // painter is ended before the pixmap is copied into the icon, as a pixmap should not be shared
    // while it is being painted on.
    p.end();
    return QIcon(pm);
}

// Five lines, 3 pixels apart, placed within x 2 to 16. A line of width 10 starts at 2 for left, at
// 2 + (14 - 10) / 2 = 4 for centred and at 16 - 10 = 6 for right; justified lines are 14 wide
// except the last, which is 9.
QIcon LinesIcon(Qt::Alignment alignment)
{
    QPixmap pm(18, 18);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setPen(QPen(QColor(40, 40, 40), 1.6));
    const int widths[5] = {14, 10, 14, 8, 14};
    for (int i = 0; i < 5; ++i) {
        int w = widths[i];
        if (alignment & Qt::AlignJustify)
            w = i == 4 ? 9 : 14;
        int x = 2;
        if (alignment & Qt::AlignHCenter)
            x = 2 + (14 - w) / 2;
        else if (alignment & Qt::AlignRight)
            x = 16 - w;
        const double y = 3 + i * 3;
        p.drawLine(QPointF(x, y), QPointF(x + w, y));
    }
    return QIcon(pm);
}

QIcon ListIcon(bool numbered)
{
    return PaintedIcon([&](QPainter& p) {
        QFont f = p.font();
        f.setPixelSize(6);
        p.setFont(f);
        // Pen and brush are set again in every row, since the text line drawn last leaves its dark
        // pen behind. The rows are centred on y 4, 9 and 14.
        for (int i = 0; i < 3; ++i) {
            const double y = 4 + i * 5;
            if (numbered) {
                p.setPen(QColor(20, 60, 160));
                p.drawText(QRectF(0, y - 4, 6, 8), Qt::AlignCenter, QString::number(i + 1));
            } else {
                p.setPen(Qt::NoPen);
                p.setBrush(QColor(20, 60, 160));
                p.drawEllipse(QPointF(3, y), 1.6, 1.6);
            }
            p.setPen(QPen(QColor(40, 40, 40), 1.6));
            p.drawLine(QPointF(7, y), QPointF(16, y));
        }
    });
}

QIcon IndentIcon(bool more)
{
    return PaintedIcon([&](QPainter& p) {
        p.setPen(QPen(QColor(40, 40, 40), 1.6));
        for (int i = 0; i < 5; ++i) {
            const double y = 3 + i * 3;
            // The three middle lines start at 8 instead of 2, which leaves the arrow its room
            // between x 1 and 6.
            const bool shifted = i >= 1 && i <= 3;
            p.drawLine(QPointF(shifted ? 8 : 2, y), QPointF(16, y));
        }
        QPainterPath arrow;
        if (more) {
            arrow.moveTo(1, 6.5);
            arrow.lineTo(6, 9);
            arrow.lineTo(1, 11.5);
        } else {
            arrow.moveTo(6, 6.5);
            arrow.lineTo(1, 9);
            arrow.lineTo(6, 11.5);
        }
        arrow.closeSubpath();
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(20, 60, 160));
        p.drawPath(arrow);
    });
}

QIcon LetterIcon(const QString& letter, bool bold, bool italic, bool underline)
{
    QPixmap pm(18, 18);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setRenderHint(QPainter::TextAntialiasing);
    QFont f(QStringLiteral("DejaVu Serif"));
    f.setPixelSize(14);
    f.setBold(bold);
    f.setItalic(italic);
    f.setUnderline(underline);
    p.setFont(f);
    p.setPen(QColor(20, 20, 20));
    p.drawText(QRect(0, 0, 18, 18), Qt::AlignCenter, letter);
    return QIcon(pm);
}

QIcon ColorIcon(const QColor& color)
{
    QPixmap pm(18, 18);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setRenderHint(QPainter::TextAntialiasing);
    QFont f(QStringLiteral("DejaVu Sans"));
    f.setPixelSize(12);
    f.setBold(true);
    p.setFont(f);
    p.setPen(QColor(20, 20, 20));
    // The letter's box ends just above y 13, where the 4-pixel band of the colour begins.
    p.drawText(QRect(0, -2, 18, 15), Qt::AlignCenter, QStringLiteral("A"));
    p.fillRect(QRect(2, 13, 14, 4), color);
    return QIcon(pm);
}

QIcon SwatchIcon(const QColor& color)
{
    QPixmap pm(14, 14);
    pm.fill(color);
    QPainter p(&pm);
    p.setPen(QColor(90, 90, 90));
    // A one-pixel outline covers one pixel more than the size given, so 13 by 13 frames the
    // 14-pixel swatch exactly.
    p.drawRect(0, 0, 13, 13);
    return QIcon(pm);
}

QIcon PrinterIcon()
{
    return PaintedIcon([&](QPainter& p) {
        p.setPen(QPen(QColor(40, 40, 40), 1.2));
        p.setBrush(Qt::white);
        p.drawRect(QRectF(5, 1.5, 8, 6));
        p.setBrush(QColor(150, 150, 150));
        p.drawRoundedRect(QRectF(1.5, 6.5, 15, 7), 1.5, 1.5);
        p.setBrush(Qt::white);
        p.drawRect(QRectF(5, 11, 8, 5.5));
    });
}

QIcon ArrowIcon(bool forward)
{
    return PaintedIcon([&](QPainter& p) {
        // Redo is undo in the mirror: the shift and the negative scale send x to 18 - x, so the
        // tip of the arrow head at 2 lands at 16. Both must come before any drawing.
        if (forward) {
            p.translate(18, 0);
            p.scale(-1, 1);
        }
        p.setPen(QPen(QColor(20, 60, 160), 2));
        QPainterPath arc;
        arc.moveTo(5, 8);
        arc.cubicTo(9, 3, 16, 5, 15, 12);
        p.drawPath(arc);
        QPainterPath head;
        head.moveTo(2, 4);
        head.lineTo(8, 6);
        head.lineTo(3, 11);
        head.closeSubpath();
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(20, 60, 160));
        p.drawPath(head);
    });
}

QIcon LensIcon(bool replace)
{
    return PaintedIcon([&](QPainter& p) {
        p.setPen(QPen(QColor(40, 40, 40), 1.8));
        p.drawEllipse(QPointF(7, 7), 4.5, 4.5);
        p.drawLine(QPointF(10.5, 10.5), QPointF(16, 16));
        if (replace) {
            p.setPen(QPen(QColor(200, 40, 40), 1.6));
            p.drawLine(QPointF(11, 2), QPointF(17, 2));
            p.drawLine(QPointF(14, 0), QPointF(17, 2));
        }
    });
}

QIcon TableRowIcon(bool insert)
{
    QPixmap pm(18, 18);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setPen(QPen(QColor(60, 60, 60), 1));
    // Three rows of 4 pixels from y 1 to 13, neighbours sharing their line. The sign below them is
    // a green plus for inserting and a red minus for deleting.
    for (int r = 0; r < 3; ++r)
        p.drawRect(QRect(1, 1 + r * 4, 11, 4));
    p.drawLine(QPoint(6, 1), QPoint(6, 13));
    p.setPen(QPen(insert ? QColor(0, 140, 0) : QColor(200, 30, 30), 2));
    p.drawLine(QPointF(11, 14.5), QPointF(17, 14.5));
    if (insert)
        p.drawLine(QPointF(14, 11.5), QPointF(14, 17.5));
    return QIcon(pm);
}

struct NamedColor {
    const char* Name;
    QColor Color;
};

// The entries of the colour menu in their order: the constructor makes an action of each, with the
// name as its text and a swatch as its icon, so a colour added here needs nothing else.
const NamedColor kColors[] = {
    {"Nero", QColor(0, 0, 0)},         {"Blu scuro", QColor(0, 0, 128)},  {"Blu", QColor(0, 0, 255)},
    {"Azzurro", QColor(0, 160, 230)},  {"Verde scuro", QColor(0, 128, 0)}, {"Verde", QColor(0, 200, 0)},
    {"Rosso scuro", QColor(128, 0, 0)}, {"Rosso", QColor(255, 0, 0)},      {"Arancione", QColor(255, 128, 64)},
    {"Giallo", QColor(255, 220, 0)},   {"Viola", QColor(128, 0, 128)},    {"Grigio", QColor(128, 128, 128)},
    {"Grigio chiaro", QColor(192, 192, 192)}, {"Bianco", QColor(255, 255, 255)},
};

QToolButton* MakeButton(QWidget* parent, const char* name, const QIcon& icon, const char* hint, bool checkable)
{
    auto* b = new QToolButton(parent);
    b->setObjectName(name);
    b->setIcon(icon);
    b->setIconSize(QSize(18, 18));
    b->setToolTip(QString::fromUtf8(hint));
    b->setCheckable(checkable);
    b->setAutoRaise(true);
    b->setFixedSize(26, 26);
    // The button takes no focus by click or Tab, so the keyboard stays with the text.
    b->setFocusPolicy(Qt::NoFocus);
    return b;
}

// Which group an item belongs to: a separator stands between two groups.
int GroupOf(const QWidget* w)
{
    // An item without the property reads as 0, which is the group of btnPrint, so a new item needs
    // its own number before Relayout() runs.
    return w->property("barGroup").toInt();
}

} // namespace

// ------------------------------------------------------------ button bar

TTxButtonBar::TTxButtonBar(QWidget* parent) : QWidget(parent)
{
    // The items are made first, then grouped and laid out, and the signals of the boxes are
    // connected last, so filling them here sets off no formatting. Bind() supplies the text
    // control later; until then the commands leave the text alone.
    setObjectName(QStringLiteral("bb1"));
    setFixedHeight(31);
    setAutoFillBackground(true);
    m_layout = new QHBoxLayout(this);
    m_layout->setContentsMargins(4, 2, 4, 2);
    m_layout->setSpacing(1);

    cbFontName = new QFontComboBox(this);
    cbFontName->setObjectName(QStringLiteral("cbFontName"));
    // Narrower when the window is: the bar's items never overlap.
    cbFontName->setMinimumWidth(110);
    cbFontName->setMaximumWidth(190);
    cbFontName->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    cbFontName->setToolTip(QStringLiteral("Carattere"));
    cbFontSize = new QComboBox(this);
    cbFontSize->setObjectName(QStringLiteral("cbFontSize"));
    cbFontSize->setEditable(true);
    cbFontSize->setFixedWidth(58);
    cbFontSize->setToolTip(QStringLiteral("Dimensione del carattere"));
    for (int size : {6, 7, 8, 9, 10, 11, 12, 14, 16, 18, 20, 22, 24, 26, 28, 32, 36, 40, 48, 56, 64, 72})
        cbFontSize->addItem(QString::number(size));

    btnBold = MakeButton(this, "btnBold", LetterIcon(QStringLiteral("G"), true, false, false), "Grassetto", true);
    btnItalic = MakeButton(this, "btnItalic", LetterIcon(QStringLiteral("C"), false, true, false), "Corsivo", true);
    btnUnderline =
        MakeButton(this, "btnUnderline", LetterIcon(QStringLiteral("S"), false, false, true), "Sottolineato", true);
    btnColor = MakeButton(this, "btnColor", ColorIcon(m_lastColor), "Colore del testo", false);
    // The face of the button applies m_lastColor again and its arrow opens the menu; the greater
    // width, 38 against 26, is room for the arrow.
    btnColor->setPopupMode(QToolButton::MenuButtonPopup);
    btnColor->setFixedSize(38, 26);
    auto* colors = new QMenu(btnColor);
    for (const NamedColor& c : kColors) {
        QAction* a = colors->addAction(SwatchIcon(c.Color), QString::fromUtf8(c.Name));
        // A copy for the lambda, which runs long after the loop has ended.
        const QColor color = c.Color;
        connect(a, &QAction::triggered, this, [this, color] { ApplyColor(color); });
    }
    colors->addSeparator();
    connect(colors->addAction(QStringLiteral("Altri colori...")), &QAction::triggered, this,
            &TTxButtonBar::ChooseOtherColor);
    btnColor->setMenu(colors);

    btnAlignLeft = MakeButton(this, "btnAlignLeft", LinesIcon(Qt::AlignLeft), "Allinea a sinistra", true);
    btnAlignCenter = MakeButton(this, "btnAlignCenter", LinesIcon(Qt::AlignHCenter), "Centra", true);
    btnAlignRight = MakeButton(this, "btnAlignRight", LinesIcon(Qt::AlignRight), "Allinea a destra", true);
    btnAlignJustify = MakeButton(this, "btnAlignJustify", LinesIcon(Qt::AlignJustify), "Giustifica", true);
    btnBullets = MakeButton(this, "btnBullets", ListIcon(false), "Elenco puntato", true);
    btnNumbering = MakeButton(this, "btnNumbering", ListIcon(true), "Elenco numerato", true);
    btnIndentLess = MakeButton(this, "btnIndentLess", IndentIcon(false), "Riduci rientro", false);
    btnIndentMore = MakeButton(this, "btnIndentMore", IndentIcon(true), "Aumenta rientro", false);

    cbZoom = new QComboBox(this);
    cbZoom->setObjectName(QStringLiteral("cbZoom"));
    cbZoom->setEditable(true);
    cbZoom->setFixedWidth(72);
    cbZoom->setToolTip(QStringLiteral("Zoom"));
    for (int z : {25, 50, 75, 100, 125, 150, 200, 300, 400})
        cbZoom->addItem(QString::number(z) + '%');
    cbZoom->setCurrentText(QStringLiteral("100%"));

    btnControlChars = new QToolButton(this);
    btnControlChars->setObjectName(QStringLiteral("btnControlChars"));
    btnControlChars->setText(QStringLiteral("\u00B6"));
    QFont pf = btnControlChars->font();
    pf.setPixelSize(16);
    pf.setBold(true);
    btnControlChars->setFont(pf);
    btnControlChars->setCheckable(true);
    btnControlChars->setAutoRaise(true);
    btnControlChars->setFixedSize(26, 26);
    btnControlChars->setFocusPolicy(Qt::NoFocus);
    btnControlChars->setToolTip(QStringLiteral("Mostra/nascondi i caratteri di controllo"));

    // Has to come after the bold, italic and underline buttons, whose tool tips and shortcuts it
    // sets, and before Relayout(), which places the buttons made there.
    BuildEditButtons();
    // m_fixed keeps these in the order listed, and the positions of the zoom box and the
    // control-characters button are counted in it. Relayout() draws a line between neighbours of
    // different number. The numbers are compared for equality and must not be negative; their size
    // says nothing about the order on the bar.
    const std::pair<QWidget*, int> groups[] = {
        {cbFontName, 1},   {cbFontSize, 1},     {btnBold, 2},        {btnItalic, 2},       {btnUnderline, 2},
        {btnColor, 3},     {btnAlignLeft, 4},   {btnAlignCenter, 4}, {btnAlignRight, 4},   {btnAlignJustify, 4},
        {btnBullets, 5},   {btnNumbering, 5},   {btnIndentLess, 6},  {btnIndentMore, 6},
    };
    for (const auto& [w, group] : groups) {
        w->setProperty("barGroup", group);
        m_fixed.push_back(w);
    }
    // Print, undo and redo, find and replace, table rows: beside the
    // formatting items, outside the positions of the zoom box and the
    // control-characters button.
    for (const auto& [w, group] : {std::pair<QWidget*, int>{btnPrint, 0}, {btnUndo, 9}, {btnRedo, 9},
                                   {btnFind, 10}, {btnReplace, 10}, {btnInsertRow, 11}, {btnDeleteRow, 11}})
        w->setProperty("barGroup", group);
    cbZoom->setProperty("barGroup", 7);
    btnControlChars->setProperty("barGroup", 8);
    Relayout();

    // currentFontChanged also comes when UpdateFromCaret() sets the box; the m_updating test keeps
    // the caret's own font from being written back to the text.
    connect(cbFontName, &QFontComboBox::currentFontChanged, this, [this](const QFont& f) {
        if (!m_updating)
            ApplyFontFamily(f.family());
    });
    // A decimal comma is taken as well as a point: 10,5 gives 10.5. What is not a number, or is 0
    // or less, is ignored. textActivated comes from the person's choice and not from
    // setCurrentText(), so there is no m_updating test.
    connect(cbFontSize, &QComboBox::textActivated, this, [this](const QString& text) {
        bool ok = false;
        const double size = QString(text).replace(',', '.').toDouble(&ok);
        if (ok && size > 0)
            ApplyFontSize(size);
    });
    // toggled comes for a click and for setChecked() alike, hence the m_updating test here and in
    // the next two; on is the button's new state.
    connect(btnBold, &QToolButton::toggled, this, [this](bool on) {
        if (!m_updating)
            ApplyBold(on);
    });
    connect(btnItalic, &QToolButton::toggled, this, [this](bool on) {
        if (!m_updating)
            ApplyItalic(on);
    });
    connect(btnUnderline, &QToolButton::toggled, this, [this](bool on) {
        if (!m_updating)
            ApplyUnderline(on);
    });
    connect(btnColor, &QToolButton::clicked, this, [this] { ApplyColor(m_lastColor); });
    // clicked does not come from setChecked(), so these need no m_updating test. A checkable
    // button has already flipped its own check mark by now; UpdateFromCaret() sets the marks again
    // from the paragraph at the caret.
    connect(btnAlignLeft, &QToolButton::clicked, this, [this] { ApplyAlignment(Qt::AlignLeft); });
    connect(btnAlignCenter, &QToolButton::clicked, this, [this] { ApplyAlignment(Qt::AlignHCenter); });
    connect(btnAlignRight, &QToolButton::clicked, this, [this] { ApplyAlignment(Qt::AlignRight); });
    connect(btnAlignJustify, &QToolButton::clicked, this, [this] { ApplyAlignment(Qt::AlignJustify); });
    connect(btnBullets, &QToolButton::clicked, this, [this] { ToggleList(false); });
    connect(btnNumbering, &QToolButton::clicked, this, [this] { ToggleList(true); });
    connect(btnIndentLess, &QToolButton::clicked, this, [this] { ChangeIndent(-1); });
    connect(btnIndentMore, &QToolButton::clicked, this, [this] { ChangeIndent(1); });
    connect(cbZoom, &QComboBox::textActivated, this, &TTxButtonBar::ApplyZoomText);
    connect(btnControlChars, &QToolButton::toggled, this, [this](bool on) {
        if (m_tx && !m_updating)
            m_tx->SetShowControlChars(on);
    });
}

void TTxButtonBar::BuildEditButtons()
{
    btnPrint = MakeButton(this, "btnPrint", PrinterIcon(), "Stampa (Ctrl+P)", false);
    btnUndo = MakeButton(this, "btnUndo", ArrowIcon(false), "Annulla l'ultima modifica (Ctrl+Z)", false);
    btnRedo = MakeButton(this, "btnRedo", ArrowIcon(true), "Ripeti la modifica annullata (Ctrl+Y)", false);
    btnFind = MakeButton(this, "btnFind", LensIcon(false), "Trova (Ctrl+F)", false);
    btnReplace = MakeButton(this, "btnReplace", LensIcon(true), "Sostituisci (Ctrl+H)", false);
    btnInsertRow = MakeButton(this, "btnInsertRow", TableRowIcon(true),
                              "Inserisci una riga nella tabella, sotto quella del cursore", false);
    btnDeleteRow = MakeButton(this, "btnDeleteRow", TableRowIcon(false),
                              "Elimina la riga della tabella in cui si trova il cursore", false);
    // The keys of the formatting buttons, in their tool tips.
    btnBold->setToolTip(QStringLiteral("Grassetto (Ctrl+B, Ctrl+G)"));
    btnItalic->setToolTip(QStringLiteral("Corsivo (Ctrl+I)"));
    btnUnderline->setToolTip(QStringLiteral("Sottolineato (Ctrl+U, Ctrl+S)"));

    connect(btnPrint, &QToolButton::clicked, this, &TTxButtonBar::Print);
    connect(btnUndo, &QToolButton::clicked, this, &TTxButtonBar::Undo);
    connect(btnRedo, &QToolButton::clicked, this, &TTxButtonBar::Redo);
    connect(btnFind, &QToolButton::clicked, this, [this] { OpenFind(false); });
    connect(btnReplace, &QToolButton::clicked, this, [this] { OpenFind(true); });
    connect(btnInsertRow, &QToolButton::clicked, this, &TTxButtonBar::InsertTableRow);
    connect(btnDeleteRow, &QToolButton::clicked, this, &TTxButtonBar::DeleteTableRow);
    BuildShortcuts();
}

void TTxButtonBar::BuildShortcuts()
{
    // The keys work anywhere in the editing window. Ctrl+G (grassetto) and
    // Ctrl+S (sottolineato) are free here: the window saves nothing by key
    // and finds with Ctrl+F. Ctrl+Z is the text's own undo key.
    const std::pair<QKeyCombination, QToolButton*> keys[] = {
        {Qt::CTRL | Qt::Key_B, btnBold},      {Qt::CTRL | Qt::Key_G, btnBold},
        {Qt::CTRL | Qt::Key_I, btnItalic},    {Qt::CTRL | Qt::Key_U, btnUnderline},
        {Qt::CTRL | Qt::Key_S, btnUnderline}, {Qt::CTRL | Qt::Key_Y, btnRedo},
        {Qt::CTRL | Qt::Key_F, btnFind},      {Qt::CTRL | Qt::Key_H, btnReplace},
        {Qt::CTRL | Qt::Key_P, btnPrint},
    };
    // Each key presses its button instead of calling the action, so a disabled button stays
    // without effect and a checkable one flips and applies its new state through toggled. Two keys
    // may lead to one button, as Ctrl+B and Ctrl+G do.
    for (const auto& [key, button] : keys) {
        auto* shortcut = new QShortcut(QKeySequence(key), this);
        shortcut->setContext(Qt::WindowShortcut);
        // A lambda cannot capture a structured binding in C++17, so the button goes in by way of a
        // plain pointer.
        QToolButton* target = button;
        connect(shortcut, &QShortcut::activated, this, [this, target] {
            if (m_tx)
                target->click();
        });
    }
}

void TTxButtonBar::hideEvent(QHideEvent* event)
{
    // The find dialog is made with the window as its parent, not the bar, so hiding the bar alone
    // would leave it open.
    if (m_find)
        m_find->close();
    QWidget::hideEvent(event);
}

// Works on the document's own undo stack. The bar is read again afterwards, since an undone step
// can change the format at the caret.
void TTxButtonBar::Undo()
{
    if (!m_tx)
        return;
    m_tx->Document()->undo();
    m_tx->setFocus();
    UpdateFromCaret();
}

void TTxButtonBar::Redo()
{
    if (!m_tx)
        return;
    m_tx->Document()->redo();
    m_tx->setFocus();
    UpdateFromCaret();
}

// Made at the first call, over the control bound at that moment; later calls return the same
// dialog. Null when there is neither a dialog nor a control, which OpenFind() takes as nothing to
// open.
TdlgTrova* TTxButtonBar::FindDialog()
{
    if (!m_find && m_tx)
        m_find = new TdlgTrova(*m_tx, window());
    return m_find;
}

void TTxButtonBar::OpenFind(bool replace)
{
    if (TdlgTrova* dialog = FindDialog())
        dialog->Open(replace);
}

bool TTxButtonBar::InsertTableRow()
{
    return EditTableRow([](QTextTable& table, const QTextTableCell& cell) {
        // insertRows() puts the new row before the index given. Adding the span steps over a
        // merged cell: one at row 1 that spans 2 rows gives index 3. In the last row the index
        // equals the row count and the new row is appended.
        table.insertRows(cell.row() + cell.rowSpan(), 1);
    });
}

bool TTxButtonBar::DeleteTableRow()
{
    // Takes out a single row, the one the cell begins in, even when the cell spans several.
    return EditTableRow([](QTextTable& table, const QTextTableCell& cell) { table.removeRows(cell.row(), 1); });
}

// The common part of the two row commands: finds the table and the cell at the caret and hands
// them to edit. False, with nothing changed, when no control is bound or the caret is outside a
// table.
bool TTxButtonBar::EditTableRow(const std::function<void(QTextTable&, const QTextTableCell&)>& edit)
{
    if (!m_tx)
        return false;
    QTextCursor cursor = m_tx->TextCursor();
    QTextTable* table = cursor.currentTable();
    if (!table)
        return false;
    edit(*table, table->cellAt(cursor));
    m_tx->setFocus();
    return true;
}

void TTxButtonBar::Print()
{
    if (!m_tx)
        return;
    QPrinter printer(QPrinter::HighResolution);
    PreparePrinter(*m_tx->Document(), printer);
    // ChoosePrinter, when set, takes the place of the dialog and answers in the same way; false
    // ends the command before the view is touched. Either of them receives the printer already
    // prepared for the document.
    const bool chosen = ChoosePrinter ? ChoosePrinter(printer, window()) : [&] {
        QPrintDialog dialog(&printer, window());
        dialog.setWindowTitle(QStringLiteral("Stampa"));
        return dialog.exec() == QDialog::Accepted;
    }();
    if (!chosen)
        return;
    // The marks of control characters are for the screen only.
    const bool marks = m_tx->ShowControlChars();
    m_tx->SetShowControlChars(false);
    PrintDocument(*m_tx->Document(), printer);
    // Puts back what the person had before, marks on or off.
    m_tx->SetShowControlChars(marks);
}

// Row commands are offered only with the caret in a table, undo and redo while the document has
// steps for them. It runs at the end of UpdateFromCaret() and also on the document's undoAvailable
// and redoAvailable signals, so the two buttons do not depend on a move of the caret.
void TTxButtonBar::UpdateEditButtons()
{
    if (!m_tx)
        return;
    const bool inTable = m_tx->TextCursor().currentTable() != nullptr;
    btnInsertRow->setEnabled(inTable);
    btnDeleteRow->setEnabled(inTable);
    btnUndo->setEnabled(m_tx->Document()->isUndoAvailable());
    btnRedo->setEnabled(m_tx->Document()->isRedoAvailable());
}

void TTxButtonBar::Bind(TTxTextControl* control)
{
    // Drops every connection from the old control and its document to this bar, so the old control
    // must still exist here. Without this the bar would go on following the old one beside the
    // new.
    if (m_tx) {
        disconnect(m_tx, nullptr, this, nullptr);
        disconnect(m_tx->Document(), nullptr, this, nullptr);
    }
    m_tx = control;
    if (m_tx) {
        connect(m_tx, &TTxTextControl::CursorChanged, this, &TTxButtonBar::UpdateFromCaret);
        connect(m_tx, &TTxTextControl::ZoomChanged, this, &TTxButtonBar::UpdateFromCaret);
        connect(m_tx->Document(), &QTextDocument::undoAvailable, this, &TTxButtonBar::UpdateEditButtons);
        connect(m_tx->Document(), &QTextDocument::redoAvailable, this, &TTxButtonBar::UpdateEditButtons);
    }
    // Shows the new control's state at once. For a null control it returns early and the bar keeps
    // what it last showed.
    UpdateFromCaret();
}

std::vector<QWidget*> TTxButtonBar::Items() const
{
    std::vector<QWidget*> items = m_fixed;
    // The two movable items, the lower position first.
    std::pair<int, QWidget*> movable[2] = {{m_posZoom, cbZoom}, {m_posControlChars, btnControlChars}};
    // The lower position goes in first, so the second insertion, further right, does not move it
    // and both end at the index asked for: 2 and 5 give items 2 and 5. With equal positions inside
    // the row the zoom box goes in first and is then pushed one place right by the other button.
    if (movable[1].first < movable[0].first)
        std::swap(movable[0], movable[1]);
    // A position past the end means the end. With the 14 fixed items, 100 is cut to 14 for the
    // first insertion and to 15 for the second, as the list has grown by then.
    for (const auto& [pos, w] : movable)
        items.insert(items.begin() + std::clamp(pos, 0, int(items.size())), w);
    return items;
}

// Adds to Items() the buttons that do not count in its positions, so SetPosZoom() and
// SetPosControlChars() keep their meaning whatever is added here. Each neighbour is looked up just
// before its insertion, because inserting into a vector invalidates iterators found earlier.
std::vector<QWidget*> TTxButtonBar::LaidOut() const
{
    std::vector<QWidget*> items = Items();
    // Undo and redo just before the bold, italic and underline keys.
    const auto bold = std::find(items.begin(), items.end(), btnBold);
    items.insert(bold, {btnUndo, btnRedo});
    // Find, replace and the table rows after the indents.
    const auto indent = std::find(items.begin(), items.end(), btnIndentMore);
    items.insert(indent + 1, {btnFind, btnReplace, btnInsertRow, btnDeleteRow});
    items.insert(items.begin(), btnPrint);
    return items;
}

void TTxButtonBar::SetPosZoom(int position)
{
    // A negative position becomes 0 here; the upper end is cut in Items(), where the length of the
    // row is known.
    m_posZoom = std::max(0, position);
    Relayout();
}

void TTxButtonBar::SetPosControlChars(int position)
{
    m_posControlChars = std::max(0, position);
    Relayout();
}

void TTxButtonBar::Relayout()
{
    // Deletes the layout's items, not the widgets in them: those stay children of the bar and are
    // added again below. The separators belong to one arrangement and are deleted as widgets.
    while (m_layout->count() > 0)
        delete m_layout->takeAt(0);
    for (QWidget* s : m_separators)
        delete s;
    m_separators.clear();
    int group = -1;
    for (QWidget* w : LaidOut()) {
        // No line comes before the first item, while group is still -1. Only neighbours are
        // compared, so a zoom box placed between bold and italic gets a line on either side and
        // splits their group.
        if (group >= 0 && GroupOf(w) != group) {
            auto* line = new QFrame(this);
            line->setFrameShape(QFrame::VLine);
            line->setFrameShadow(QFrame::Sunken);
            line->setFixedWidth(10);
            m_separators.push_back(line);
            m_layout->addWidget(line);
            line->show();
        }
        group = GroupOf(w);
        m_layout->addWidget(w);
    }
    m_layout->addStretch(1);
}

// The character commands end here. A merge changes only the properties set in format, so making a
// selection bold keeps its fonts and colours. Without a selection the cursor itself holds the
// format for the text typed next, which is why the local copy is handed back with SetTextCursor().
// The focus then returns to the text, as the font boxes may have taken it.
void TTxButtonBar::MergeCharFormat(const QTextCharFormat& format)
{
    if (!m_tx)
        return;
    QTextCursor cursor = m_tx->TextCursor();
    cursor.mergeCharFormat(format);
    m_tx->SetTextCursor(cursor);
    m_tx->setFocus();
}

void TTxButtonBar::ApplyFontFamily(const QString& family)
{
    QTextCharFormat f;
    f.setFontFamilies(QStringList{family});
    MergeCharFormat(f);
}

void TTxButtonBar::ApplyFontSize(double points)
{
    QTextCharFormat f;
    f.setFontPointSize(points);
    MergeCharFormat(f);
}

void TTxButtonBar::ApplyBold(bool on)
{
    QTextCharFormat f;
    // Off is written as the normal weight: a merge sets properties and does not take them away, so
    // leaving the weight out would change nothing.
    f.setFontWeight(on ? QFont::Bold : QFont::Normal);
    MergeCharFormat(f);
}

void TTxButtonBar::ApplyItalic(bool on)
{
    QTextCharFormat f;
    f.setFontItalic(on);
    MergeCharFormat(f);
}

void TTxButtonBar::ApplyUnderline(bool on)
{
    QTextCharFormat f;
    f.setFontUnderline(on);
    MergeCharFormat(f);
}

void TTxButtonBar::ApplyColor(const QColor& color)
{
    // Kept even when no control is bound. UpdateFromCaret() leaves it alone, so the button goes on
    // offering the last colour applied, not the one at the caret.
    m_lastColor = color;
    SetColorIcon(color);
    QTextCharFormat f;
    f.setForeground(color);
    MergeCharFormat(f);
}

void TTxButtonBar::SetColorIcon(const QColor& color)
{
    btnColor->setIcon(ColorIcon(color));
}

void TTxButtonBar::ChooseOtherColor()
{
    const QColor color = QColorDialog::getColor(m_lastColor, this, QStringLiteral("Colore del testo"));
    // A cancelled dialog returns an invalid colour; the text and m_lastColor then stay as they
    // are.
    if (color.isValid())
        ApplyColor(color);
}

void TTxButtonBar::ApplyAlignment(Qt::Alignment alignment)
{
    if (!m_tx)
        return;
    QTextCursor cursor = m_tx->TextCursor();
    QTextBlockFormat f;
    // AlignAbsolute makes left and right mean the sides of the page in a right-to-left paragraph
    // too, where Qt would otherwise swap them. Justified text has no side and is set alone below.
    f.setAlignment(alignment | Qt::AlignAbsolute);
    if (alignment == Qt::AlignJustify)
        f.setAlignment(Qt::AlignJustify);
    cursor.mergeBlockFormat(f);
    m_tx->SetTextCursor(cursor);
    m_tx->setFocus();
}

void TTxButtonBar::ToggleList(bool numbered)
{
    if (!m_tx)
        return;
    QTextCursor cursor = m_tx->TextCursor();
    const QTextListFormat::Style wanted = numbered ? QTextListFormat::ListDecimal : QTextListFormat::ListDisc;
    // One edit block, so a single undo takes back the whole change however many paragraphs it
    // touched. Three cases follow: a list that already has the wanted style is switched off, a
    // list of another style is restyled, and plain paragraphs become a new list.
    cursor.beginEditBlock();
    QTextList* list = cursor.currentList();
    if (list && list->format().style() == wanted) {
        // Off: the paragraphs leave the list and keep its indent as their own.
        const int first = cursor.selectionStart();
        const int last = cursor.selectionEnd();
        QTextBlock block = m_tx->Document()->findBlock(first);
        // The block after the last selected one, where the loop stops. When the selection reaches
        // the last paragraph it is invalid, and the isValid() test ends the loop.
        const QTextBlock end = m_tx->Document()->findBlock(last).next();
        // Each paragraph is asked for its own list, as a selection can run over several lists and
        // over plain paragraphs, which are passed by.
        for (; block.isValid() && block != end; block = block.next())
            if (QTextList* l = block.textList()) {
                l->remove(block);
                QTextCursor c(block);
                // Read only after remove(): taken before, the format would still name the list,
                // and writing it back would put the paragraph into it again.
                QTextBlockFormat bf = block.blockFormat();
                bf.setIndent(0);
                c.setBlockFormat(bf);
            }
    } else if (list) {
        QTextListFormat lf = list->format();
        lf.setStyle(wanted);
        // The style belongs to the list, so all its paragraphs change, including those outside the
        // selection.
        list->setFormat(lf);
    } else {
        QTextListFormat lf;
        lf.setStyle(wanted);
        // One level deeper than the paragraph at the caret was: indent 0 gives 1, indent 2 gives
        // 3.
        lf.setIndent(std::max(1, cursor.blockFormat().indent() + 1));
        cursor.createList(lf);
    }
    cursor.endEditBlock();
    m_tx->SetTextCursor(cursor);
    m_tx->setFocus();
}

// The two buttons pass 1 or -1. With the caret in a list the list's level changes, and with it all
// its paragraphs; otherwise the left margin of each selected paragraph moves by 1.25 cm. Either
// way it is one step for undo.
void TTxButtonBar::ChangeIndent(int steps)
{
    if (!m_tx)
        return;
    QTextCursor cursor = m_tx->TextCursor();
    const double step = 1.25 * m_tx->UnitsPerCm();
    cursor.beginEditBlock();
    if (QTextList* list = cursor.currentList()) {
        QTextListFormat lf = list->format();
        // Level 1 is the lowest: less indent there leaves the list where it is and does not switch
        // it off.
        lf.setIndent(std::max(1, lf.indent() + steps));
        list->setFormat(lf);
    } else {
        const int first = cursor.selectionStart();
        const int last = cursor.selectionEnd();
        QTextBlock block = m_tx->Document()->findBlock(first);
        const QTextBlock end = m_tx->Document()->findBlock(last).next();
        for (; block.isValid() && block != end; block = block.next()) {
            QTextCursor c(block);
            QTextBlockFormat bf = block.blockFormat();
            // Each paragraph moves from its own margin and stops at 0: margins of 2.5 and 1 cm
            // become 1.25 and 0 with one step less, so their difference can shrink.
            bf.setLeftMargin(std::max(0.0, bf.leftMargin() + steps * step));
            c.setBlockFormat(bf);
        }
    }
    cursor.endEditBlock();
    m_tx->SetTextCursor(cursor);
    m_tx->setFocus();
}

void TTxButtonBar::ApplyZoomText(const QString& text)
{
    if (!m_tx)
        return;
    QString digits = text;
    // The sign may be there or not: 125% and 125 both give 125. Words, a fraction, or a value of 0
    // or less leave the zoom unchanged.
    digits.remove('%');
    bool ok = false;
    const int percent = digits.trimmed().toInt(&ok);
    if (ok && percent > 0)
        m_tx->SetZoomFactor(percent);
    // The focus has to leave the zoom box before the update: UpdateFromCaret() does not write to
    // that box while it has the focus, and a refused entry would stay there in place of the zoom
    // in force.
    m_tx->setFocus();
    UpdateFromCaret();
}

void TTxButtonBar::UpdateFromCaret()
{
    if (!m_tx)
        return;
    // Set while the items are written, so that the toggled and currentFontChanged signals this
    // causes do not format the text. A return added between here and the reset at the end would
    // leave the guarded items without effect.
    m_updating = true;
    const QTextCursor cursor = m_tx->TextCursor();
    const QTextCharFormat cf = cursor.charFormat();
    const QFont font = cf.font();
    const QStringList families = cf.fontFamilies().toStringList();
    // Text whose format names no font shows the document's default one; of several families the
    // first is shown.
    const QString family = families.isEmpty() ? m_tx->Document()->defaultFont().family() : families.first();
    if (cbFontName->currentFont().family() != family)
        cbFontName->setCurrentFont(QFont(family));
    double points = cf.fontPointSize();
    // The size is 0 when the format sets none in points; the document's default size is shown
    // then.
    if (points <= 0)
        points = m_tx->Document()->defaultFont().pointSizeF();
    // At most three significant digits, without trailing zeros: 12 is shown as 12 and 10.5 as
    // 10.5.
    cbFontSize->setCurrentText(QString::number(points, 'g', 3));
    btnBold->setChecked(font.bold());
    btnItalic->setChecked(font.italic());
    btnUnderline->setChecked(cf.fontUnderline());
    const Qt::Alignment a = cursor.blockFormat().alignment();
    btnAlignJustify->setChecked(a & Qt::AlignJustify);
    btnAlignCenter->setChecked(a & Qt::AlignHCenter);
    btnAlignRight->setChecked((a & Qt::AlignRight) || ((a & Qt::AlignTrailing) && !(a & Qt::AlignAbsolute)));
    // Left is what remains when none of the other three holds, so a paragraph with no alignment of
    // its own shows left.
    btnAlignLeft->setChecked(!btnAlignJustify->isChecked() && !btnAlignCenter->isChecked()
                             && !btnAlignRight->isChecked());
    const QTextList* list = cursor.currentList();
    const QTextListFormat::Style style = list ? list->format().style() : QTextListFormat::ListStyleUndefined;
    btnBullets->setChecked(list && (style == QTextListFormat::ListDisc || style == QTextListFormat::ListCircle
                                    || style == QTextListFormat::ListSquare));
    // A list style that is none of the three bullets counts as numbered, letters and Roman
    // numerals included.
    btnNumbering->setChecked(list && !btnBullets->isChecked());
    // An entry being typed in the zoom box is not overwritten when the caret or the zoom changes
    // meanwhile.
    if (!cbZoom->lineEdit() || !cbZoom->lineEdit()->hasFocus())
        cbZoom->setCurrentText(QString::number(m_tx->ZoomFactor()) + '%');
    btnControlChars->setChecked(m_tx->ShowControlChars());
    UpdateEditButtons();
    m_updating = false;
}

// ----------------------------------------------------------------- ruler

TTxRuler::TTxRuler(QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("ruler1"));
    setFixedHeight(35);
    setAutoFillBackground(true);
}

void TTxRuler::Bind(TTxTextControl* control)
{
    if (m_tx) {
        disconnect(m_tx, nullptr, this, nullptr);
        disconnect(m_tx->Document(), nullptr, this, nullptr);
    }
    m_tx = control;
    if (m_tx) {
        // update() is overloaded, and qOverload<>() picks the one without arguments. The ruler
        // keeps no copy of the marks: each repaint works them out afresh with Marks().
        connect(m_tx, &TTxTextControl::CursorChanged, this, qOverload<>(&QWidget::update));
        connect(m_tx, &TTxTextControl::ViewChanged, this, qOverload<>(&QWidget::update));
    }
    update();
}

TTxRuler::TMarks TTxRuler::Marks() const
{
    // Positions are in the document's layout units from the left edge of the page. On a 21 cm page
    // with margins of 2 cm, a paragraph with a left margin of 1 cm, a text indent of -1 cm and no
    // right margin has its left indent at 3 cm, its first line at 2 and its right indent at 19.
    // Without a control the marks keep their defaults.
    TMarks m;
    if (!m_tx)
        return m;
    const QTextDocument& doc = *m_tx->Document();
    const production::PageSetup page = m_tx->Page();
    m.PageWidth = production::TwipsToLayout(doc, page.paperWidth);
    m.MarginLeft = production::TwipsToLayout(doc, page.marginLeft);
    m.MarginRight = production::TwipsToLayout(doc, page.marginRight);
    const QTextCursor cursor = m_tx->TextCursor();
    const QTextBlockFormat bf = cursor.blockFormat();
    double left = bf.leftMargin();
    // In a list the list's own level is counted, elsewhere the paragraph's; one level is
    // indentWidth() units wide.
    if (const QTextList* list = cursor.currentList())
        left += list->format().indent() * doc.indentWidth();
    else
        left += bf.indent() * doc.indentWidth();
    m.LeftIndent = m.MarginLeft + left;
    m.FirstLine = m.LeftIndent + bf.textIndent();
    m.RightIndent = m.PageWidth - m.MarginRight - bf.rightMargin();
    // Tab positions count from where the first line starts; the stop the
    // reader puts at a hanging indent is not one the text named.
    const bool hanging = bf.hasProperty(production::kHangingIndentTab);
    for (const QTextOption::Tab& tab : bf.tabPositions()) {
        // The two positions are floating-point numbers, hence a tolerance and not an exact
        // comparison.
        if (hanging && std::abs(tab.position - bf.doubleProperty(production::kHangingIndentTab)) < 0.01)
            continue;
        m.Tabs.push_back(m.FirstLine + tab.position);
    }
    return m;
}

void TTxRuler::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.fillRect(rect(), palette().color(QPalette::Window));
    if (!m_tx)
        return;
    p.setRenderHint(QPainter::Antialiasing);
    const TMarks m = Marks();
    // The control turns a document position into one in this widget, so strip, ticks and marks
    // share one scale and the ruler computes none of its own.
    auto X = [&](double x) { return m_tx->DocumentXIn(this, x); };
    // The strip runs from y 8 to 26 within the fixed height of 35; the triangles reach 6 pixels
    // beyond it, to 2 and 32.
    const QRectF strip(X(0), 8, X(m.PageWidth) - X(0), 18);
    p.fillRect(strip, QColor(200, 200, 200));
    p.fillRect(QRectF(X(m.MarginLeft), strip.top(), X(m.PageWidth - m.MarginRight) - X(m.MarginLeft), strip.height()),
               Qt::white);
    p.setPen(QColor(120, 120, 120));
    p.drawRect(strip);

    // Centimetres counted from the left margin, a tick every quarter.
    QFont f = font();
    f.setPixelSize(9);
    p.setFont(f);
    const double cm = m_tx->UnitsPerCm();
    const double mid = strip.center().y();
    // q counts quarter centimetres from the left margin and starts at the last whole quarter
    // inside the page: a margin of 2 cm starts at -8, on the page's edge, and one of 2.1 cm also
    // at -8, 0.1 cm in. The loop has no condition of its own and ends at the first tick past the
    // right edge.
    for (int q = -int(std::floor(m.MarginLeft / cm * 4)); ; ++q) {
        const double x = m.MarginLeft + q * cm / 4;
        if (x > m.PageWidth)
            break;
        if (x < 0)
            continue;
        const double px = X(x);
        p.setPen(QColor(60, 60, 60));
        if (q % 4 == 0) {
            // Every centimetre is numbered while there is room for it.
            const int every = X(cm) - X(0) < 22 ? 2 : 1;
            // The margin itself, q 0, gets no number, and abs() lets the numbers grow to both
            // sides of it. With less than 22 pixels to a centimetre only the even ones are
            // written.
            if (q != 0 && (q / 4) % every == 0)
                p.drawText(QRectF(px - 10, strip.top(), 20, strip.height()), Qt::AlignCenter,
                           QString::number(std::abs(q / 4)));
        } else {
            // Half centimetres get a tick of 4 pixels, the quarters between them one of 2. The
            // test against 0 also holds for the negative q left of the margin.
            const double len = q % 2 == 0 ? 4 : 2;
            p.drawLine(QPointF(px, mid - len / 2), QPointF(px, mid + len / 2));
        }
    }

    // The paragraph's indents: first line at the top, left and right at the bottom.
    const QColor markColor(50, 90, 170);
    p.setPen(QPen(QColor(30, 50, 110), 1));
    p.setBrush(markColor);
    // x is a document position. The base is 10 pixels wide and lies outside the strip; the tip
    // reaches one pixel into it, from above when down is set, else from below.
    auto triangle = [&](double x, bool down) {
        QPainterPath t;
        const double px = X(x);
        if (down) {
            t.moveTo(px - 5, strip.top() - 6);
            t.lineTo(px + 5, strip.top() - 6);
            t.lineTo(px, strip.top() + 1);
        } else {
            t.moveTo(px - 5, strip.bottom() + 6);
            t.lineTo(px + 5, strip.bottom() + 6);
            t.lineTo(px, strip.bottom() - 1);
        }
        t.closeSubpath();
        p.drawPath(t);
    };
    triangle(m.FirstLine, true);
    triangle(m.LeftIndent, false);
    triangle(m.RightIndent, false);

    // Tab stops: an L below the strip.
    p.setPen(QPen(QColor(20, 20, 20), 2));
    for (double tab : m.Tabs) {
        // The upright stands on the stop itself and the foot runs 5 pixels to its right.
        const double px = X(tab);
        p.drawLine(QPointF(px, strip.bottom() - 7), QPointF(px, strip.bottom() - 1));
        p.drawLine(QPointF(px, strip.bottom() - 1), QPointF(px + 5, strip.bottom() - 1));
    }
}

// ------------------------------------------------------------ status bar

TTxStatusBar::TTxStatusBar(QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("sb1"));
    setFixedHeight(18);
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(4, 0, 4, 0);
    layout->setSpacing(2);
    // Makes one sunken field of fixed width and adds it to the layout at once, so the order of the
    // calls is the order on the bar from left to right.
    auto panel = [&](const char* name) {
        auto* l = new QLabel(this);
        l->setObjectName(name);
        l->setFrameShape(QFrame::Panel);
        l->setFrameShadow(QFrame::Sunken);
        l->setFixedWidth(90);
        l->setContentsMargins(4, 0, 4, 0);
        layout->addWidget(l);
        return l;
    };
    lblPage = panel("lblPage");
    lblLine = panel("lblLine");
    lblCol = panel("lblCol");
    lblParti = new QLabel(this);
    lblParti->setObjectName(QStringLiteral("lblParti"));
    lblParti->setContentsMargins(12, 0, 4, 0);
    // Starts hidden, and UpdateFromCaret() does not touch it; the stretch after it keeps the
    // fields at the left.
    lblParti->hide();
    layout->addWidget(lblParti);
    layout->addStretch(1);
    // Needs the three labels made above. No control is bound yet, so the fields show the default
    // caret position.
    UpdateFromCaret();
}

void TTxStatusBar::Bind(TTxTextControl* control)
{
    if (m_tx) {
        disconnect(m_tx, nullptr, this, nullptr);
        disconnect(m_tx->Document(), nullptr, this, nullptr);
    }
    m_tx = control;
    if (m_tx)
        connect(m_tx, &TTxTextControl::CursorChanged, this, &TTxStatusBar::UpdateFromCaret);
    // Runs for a null control too, which brings back the default position in place of the old
    // control's last one.
    UpdateFromCaret();
}

void TTxStatusBar::UpdateFromCaret()
{
    TTxTextControl::TCaretPosition where;
    if (m_tx)
        where = m_tx->CaretPosition();
    lblPage->setText(QStringLiteral("Page %1").arg(where.Page));
    lblLine->setText(QStringLiteral("Line %1").arg(where.Line));
    lblCol->setText(QStringLiteral("Col %1").arg(where.Col));
}

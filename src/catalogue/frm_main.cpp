/*
 * Builds the main window and drives its start, its actions and its end. The product box mirrors
 * the current record of ttPRATICHE and the list mirrors the current row of ttMANIF through
 * TManifModel, so a choice in either moves the table position that the notices and the poster
 * workflow then read. Menus, tool bar and navigator share the QAction objects made by
 * BuildActions, and the hooks decide which creation actions are enabled. The first
 * setVisible(true) runs FirstShowing before the window appears. A close accepted during that time
 * sets m_closeAccepted, which stops the remaining steps.
 */
#include "catalogue/frm_main.h"

#include <cmath>

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QComboBox>
#include <QEventLoop>
#include <QFileInfo>
#include <QFrame>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QKeySequence>
#include <QLabel>
#include <QMenuBar>
#include <QPushButton>
#include <QScreen>
#include <QTableView>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>

#include "app/datamodule.h"
#include "app/notices.h"
#include "catalogue/dlg_html.h"
#include "catalogue/frm_splash.h"
#include "catalogue/icons.h"
#include "catalogue/manif_model.h"
#include "catalogue/template_loader.h"
#include "catalogue/ui_services.h"
#include "maintenance/windows/dlg_impostazioni.h"
#include "text/clock.h"
#include "text/errors.h"

namespace {

// These texts are single-byte and go through ui::FromCp before they reach Qt.
const char* const kMsgSettingsNotDone =
    "Le impostazioni dell'ente non sono state eseguite. Il manifesto potrebbe essere incompleto.\r\n"
    "Si vuole continuare ?";
// The byte F9 is the accented u of Windows-1252. The space after it also ends the hex escape,
// which would otherwise take in any following hex digit.
const char* const kMsgUpdateCheck = "Si vuole verificare se esistono versioni pi\xF9 aggiornate del software ?";
const char* const kMsgExit = "Si vuole uscire dal programma ?";

// Reads the clock at each call, so a program left open past the end of a month shows the notices
// of the new one.
int currentMonth()
{
    int year = 0, month = 0, day = 0;
    text::DecodeDate(text::Date(), year, month, day);
    return month;
}

// A navigator caption that is too wide for the bar breaks into two lines.
QString NavigatorCaption(const QString& caption, const QFont& font, int width)
{
    // Widths are measured with the font passed in, so the caller must hand over the font the
    // caption is drawn with.
    const QFontMetrics fm(font);
    if (fm.horizontalAdvance(caption) <= width)
        return caption;
    // Looks for the last space whose left part fits, to keep the first line as long as possible.
    // "Avvisi mese c&orrente" is tried as "Avvisi mese" first and then as "Avvisi". The space
    // found is replaced by the line break. When even the first word is too wide, the caption comes
    // back unbroken.
    for (qsizetype i = caption.lastIndexOf(' '); i > 0; i = caption.lastIndexOf(' ', i - 1))
        if (fm.horizontalAdvance(caption.left(i)) <= width)
            return caption.left(i) + '\n' + caption.mid(i + 1);
    return caption;
}

// The owner deletes the action, as Qt does with children. Caption and hint are single-byte text.
// Without a hint, Qt derives the tool tip from the caption and the status tip stays empty.
QAction* makeAction(QObject* owner, const char* name, const char* caption, const char* hint, TIconId icon)
{
    auto* action = new QAction(CorivaIcon(icon), ui::FromCp(caption), owner);
    action->setObjectName(name);
    action->setProperty("category", QStringLiteral("principale"));
    if (hint) {
        action->setToolTip(ui::FromCp(hint));
        action->setStatusTip(ui::FromCp(hint));
    }
    return action;
}

} // namespace

// The order of the steps matters. The actions must exist before the menus, navigator and tool bar
// that use them, and the box and the list before the calls at the end that fill and read them. The
// reference to data is kept, so the data module must outlive the window.
TfrmMain::TfrmMain(Tdm& data, QWidget* parent) : QMainWindow(parent), m_dm(data)
{
    setObjectName("frmMain");
    setWindowIcon(CorivaIcon(TIconId::Programma));
    setMinimumSize(800, 500);
    // The size the window has when it is no longer maximized.
    resize(1100, 700);
    setWindowState(Qt::WindowMaximized);

    BuildActions();
    BuildMenus();

    auto* central = new QWidget(this);
    central->setObjectName("pnlCentral");
    auto* outer = new QHBoxLayout(central);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);
    outer->addWidget(BuildNavigator());

    auto* right = new QWidget(central);
    auto* column = new QVBoxLayout(right);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addWidget(BuildProductBar());
    // BuildToolBar and BuildTemplateList return nothing but set tbMain and gridManif, so each must
    // run before the addWidget that uses its pointer. The order of the addWidget calls is the
    // order from top to bottom.
    BuildToolBar();
    column->addWidget(tbMain);
    BuildTemplateList();
    column->addWidget(gridManif, 1);

    lblFooter = new QLabel(ui::FromCp(FooterText), right);
    lblFooter->setObjectName("lblFooter");
    lblFooter->setFixedHeight(47);
    lblFooter->setAlignment(Qt::AlignCenter);
    lblFooter->setWordWrap(true);
    // A label does not paint its Window colour unless it fills its own background, so the white
    // set below would not show without this.
    lblFooter->setAutoFillBackground(true);
    QPalette footer = lblFooter->palette();
    footer.setColor(QPalette::Window, Qt::white);
    footer.setColor(QPalette::WindowText, QColor(255, 0, 0));
    lblFooter->setPalette(footer);
    QFont footerFont = lblFooter->font();
    footerFont.setBold(true);
    lblFooter->setFont(footerFont);
    column->addWidget(lblFooter);

    outer->addWidget(right, 1);
    setCentralWidget(central);

    // The box is filled again whenever the product table reports a change. The direct call after
    // it does the first filling, as no signal need come for data already there.
    connect(&m_dm.ttPRATICHE, &TStoreTable::DataChanged, this, &TfrmMain::FillProducts);
    FillProducts();
    // The hooks are still empty here, so both creation actions start disabled until SetHooks is
    // called.
    UpdateActions();
    // The clerk starts on the template list (Return makes the poster).
    gridManif->setFocus();
    // F1 opens the manual from every window of the program, the dialogs and
    // the editing window included (in this window the action's key does it).
    qApp->installEventFilter(this);
}

// Matters when the window is destroyed without ever having been shown. After the first showing the
// QPointer is null and the delete does nothing.
TfrmMain::~TfrmMain()
{
    delete m_splash;
}

// Takes over the hooks and works out again which actions can be used, because their enabled state
// depends on which hooks are filled.
void TfrmMain::SetHooks(TMainHooks hooks)
{
    m_hooks = std::move(hooks);
    UpdateActions();
}

TfrmSplash* TfrmMain::Splash() const
{
    return m_splash;
}

void TfrmMain::SetSplash(TfrmSplash* splash)
{
    m_splash = splash;
}

// ------------------------------------------------------------------ layout

void TfrmMain::BuildActions()
{
    actImpostazioni = makeAction(this, "actImpostazioni", "&Impostazione dati dell'Ente", nullptr,
                                 TIconId::Impostazioni);
    actAggiornamento = makeAction(this, "actAggiornamento", "A&ggiornamento automatico", nullptr,
                                  TIconId::Aggiornamento);
    actCreaManifesto = makeAction(this, "actCreaManifesto", "&Crea manifesto",
                                  "Crea il manifesto basato sul modello selezionato", TIconId::CreaManifesto);
    actCreaDaArchivio = makeAction(this, "actCreaDaArchivio", "Crea da &archivio",
                                   "Crea il manifesto da un testo archiviato in precedenza", TIconId::CreaDaArchivio);
    actAvvisi = makeAction(this, "actAvvisi", "Avvisi mese c&orrente", nullptr, TIconId::AvvisiCorrente);
    actAvvisi2 = makeAction(this, "actAvvisi2", "Avvisi mese &successivo", nullptr, TIconId::AvvisiSuccessivo);
    actManuale = makeAction(this, "actManuale", "&Manuale d'uso", nullptr, TIconId::Manuale);
    actInfo = makeAction(this, "actInfo", "&Informazioni sul software", nullptr, TIconId::Info);

    connect(actImpostazioni, &QAction::triggered, this, &TfrmMain::ImpostazioniAction);
    connect(actAggiornamento, &QAction::triggered, this, [this] { OpenUpdateDialog(true); });
    connect(actCreaManifesto, &QAction::triggered, this, &TfrmMain::CreaManifestoAction);
    connect(actCreaDaArchivio, &QAction::triggered, this, &TfrmMain::CreaDaArchivioAction);
    connect(actAvvisi, &QAction::triggered, this, [this] { ShowNotices(currentMonth(), true); });
    connect(actAvvisi2, &QAction::triggered, this, [this] { ShowNotices(NextMonth(currentMonth()), true); });
    connect(actManuale, &QAction::triggered, this, &TfrmMain::ManualeAction);
    // F1 opens the manual, as the "?" menu's entry does.
    actManuale->setShortcut(QKeySequence(Qt::Key_F1));
    // The shortcut acts only while this window is active. In other windows eventFilter catches F1,
    // so the two ways do not both answer one key press.
    actManuale->setShortcutContext(Qt::WindowShortcut);
    connect(actInfo, &QAction::triggered, this, &TfrmMain::InfoAction);
}

void TfrmMain::BuildMenus()
{
    QMenuBar* bar = menuBar();
    QMenu* principale = bar->addMenu(QStringLiteral("&Principale"));
    principale->setObjectName("mnuPrincipale");
    principale->addAction(actImpostazioni);
    principale->addSeparator();
    mnuUscita = principale->addAction(CorivaIcon(TIconId::Uscita), QStringLiteral("&Uscita"));
    mnuUscita->setObjectName("mnuUscita");
    mnuUscita->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Q));
    mnuUscita->setShortcutContext(Qt::WindowShortcut);
    // The menu entry does what the navigator's "Uscita" does: close, with
    // the exit question.
    connect(mnuUscita, &QAction::triggered, this, &QWidget::close);

    QMenu* manifesti = bar->addMenu(QStringLiteral("&Manifesti"));
    manifesti->setObjectName("mnuManifesti");
    // Qt menus do not show tool tips by default. This makes the hints given to makeAction visible
    // here.
    manifesti->setToolTipsVisible(true);
    manifesti->addAction(actCreaManifesto);
    manifesti->addAction(actCreaDaArchivio);
    manifesti->addSeparator();
    manifesti->addAction(actAvvisi);
    manifesti->addAction(actAvvisi2);

    QMenu* help = bar->addMenu(QStringLiteral("&?"));
    help->setObjectName("mnuHelp");
    help->addAction(actManuale);
    help->addAction(actInfo);
    // The keys of the manual (F1) and of "Uscita" (Ctrl+Q) work anywhere in the window.
    addAction(actManuale);
    addAction(mnuUscita);
}

QWidget* TfrmMain::BuildNavigator()
{
    auto* nav = new QFrame(this);
    nav->setObjectName("navigator");
    nav->setFixedWidth(180);
    nav->setFrameShape(QFrame::StyledPanel);
    nav->setAutoFillBackground(true);
    QPalette pal = nav->palette();
    pal.setColor(QPalette::Window, QColor(232, 240, 250));
    nav->setPalette(pal);
    auto* layout = new QVBoxLayout(nav);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    auto* header = new QLabel(QStringLiteral("Principale"), nav);
    header->setObjectName("navPanelPrincipale");
    header->setFixedHeight(28);
    header->setContentsMargins(8, 0, 0, 0);
    header->setAutoFillBackground(true);
    QPalette hp = header->palette();
    hp.setColor(QPalette::Window, QColor(52, 101, 164));
    hp.setColor(QPalette::WindowText, Qt::white);
    header->setPalette(hp);
    QFont hf = header->font();
    hf.setBold(true);
    header->setFont(hf);
    layout->addWidget(header);

    // Makes one navigator button and appends it to the layout, so the order of the calls below is
    // the order on screen. The caption has 180 - 32 - 22 = 126 pixels: the bar's width less the
    // icon and a reserve of 22. The accessible name keeps the caption on one line and drops the
    // "&" mark.
    auto item = [&](const char* name, const char* caption, TIconId icon) {
        auto* button = new QToolButton(nav);
        button->setObjectName(name);
        button->setText(NavigatorCaption(ui::FromCp(caption), button->font(), 180 - 32 - 22));
        button->setAccessibleName(ui::FromCp(caption).remove('&'));
        button->setIcon(CorivaIcon(icon));
        button->setIconSize(QSize(32, 32));
        button->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
        button->setAutoRaise(true);
        button->setFixedHeight(48);
        button->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        button->setCursor(Qt::PointingHandCursor);
        layout->addWidget(button);
        return button;
    };
    navImpostazioni = item("navImpostazioni", "&Impostazioni dati Ente", TIconId::Impostazioni);
    navAggiornamento = item("navAggiornamento", "A&ggiornamento software", TIconId::Aggiornamento);
    navAvvisi = item("navAvvisi", "Avvisi mese c&orrente", TIconId::AvvisiCorrente);
    navAvvisi2 = item("navAvvisi2", "Avvisi mese &successivo", TIconId::AvvisiSuccessivo);
    navUscita = item("navUscita", "&Uscita", TIconId::Uscita);
    layout->addStretch(1);

    // The buttons trigger the shared actions, so the menu and the navigator run the same code and
    // a disabled action does nothing from either.
    connect(navImpostazioni, &QToolButton::clicked, actImpostazioni, &QAction::trigger);
    connect(navAggiornamento, &QToolButton::clicked, this, [this] { OpenUpdateDialog(true); });
    connect(navAvvisi, &QToolButton::clicked, actAvvisi, &QAction::trigger);
    connect(navAvvisi2, &QToolButton::clicked, actAvvisi2, &QAction::trigger);
    connect(navUscita, &QToolButton::clicked, this, &QWidget::close);
    return nav;
}

QWidget* TfrmMain::BuildProductBar()
{
    auto* bar = new QWidget(this);
    bar->setObjectName("pnlProdotto");
    bar->setFixedHeight(40);
    bar->setAutoFillBackground(true);
    QPalette pal = bar->palette();
    // Takes the Base colour from the main window's palette, so the bar follows the colour scheme
    // instead of a fixed white.
    pal.setColor(QPalette::Window, palette().color(QPalette::Base));
    bar->setPalette(pal);
    auto* layout = new QHBoxLayout(bar);
    layout->setContentsMargins(10, 4, 10, 4);
    layout->setSpacing(8);

    auto* label = new QLabel(QStringLiteral("Prodotto:"), bar);
    label->setObjectName("lblProdotto");
    QFont lf = label->font();
    lf.setPixelSize(15);
    lf.setBold(true);
    label->setFont(lf);
    layout->addWidget(label);

    cbPratica = new QComboBox(bar);
    cbPratica->setObjectName("cbPratica");
    cbPratica->setFixedWidth(426);
    cbPratica->setFrame(false);
    QFont cf = cbPratica->font();
    cf.setPixelSize(16);
    cf.setBold(true);
    cbPratica->setFont(cf);
    QPalette cp = cbPratica->palette();
    cp.setColor(QPalette::Base, QColor(240, 251, 255));
    cp.setColor(QPalette::Button, QColor(240, 251, 255));
    cbPratica->setPalette(cp);
    // Qt sends activated only when the user picks an entry. Index changes made by FillProducts and
    // ShowCurrentProduct therefore never move the product table.
    connect(cbPratica, &QComboBox::activated, this, &TfrmMain::ProductPicked);
    layout->addWidget(cbPratica);

    btnLoadRTF = new QPushButton(QStringLiteral("loadRTF"), bar);
    btnLoadRTF->setObjectName("btnLoadRTF");
    // Stays hidden until FirstShowing finds the marker file.
    btnLoadRTF->hide();
    connect(btnLoadRTF, &QPushButton::clicked, this, &TfrmMain::LoadTemplatesAction);
    layout->addWidget(btnLoadRTF);
    layout->addStretch(1);
    return bar;
}

void TfrmMain::BuildToolBar()
{
    // The bar is placed in the right-hand column's layout, not in a tool bar area of QMainWindow,
    // so it must be neither movable nor floatable.
    tbMain = new QToolBar(this);
    tbMain->setObjectName("tbMain");
    tbMain->setFixedHeight(30);
    tbMain->setIconSize(QSize(22, 22));
    tbMain->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    tbMain->setMovable(false);
    tbMain->setFloatable(false);
    tbMain->addAction(actCreaManifesto);
    tbMain->addSeparator();
    tbMain->addAction(actCreaDaArchivio);
}

void TfrmMain::BuildTemplateList()
{
    gridManif = new QTableView(this);
    gridManif->setObjectName("gridManif");
    m_model = new TManifModel(m_dm.ttMANIF, this);
    const QFont font = TahomaFont(12);
    gridManif->setFont(font);
    m_model->SetFont(font);
    // The model must be set before the column settings and the selection connection below: the
    // header has no sections without it, and setModel gives the view a new selection model.
    gridManif->setModel(m_model);
    gridManif->setEditTriggers(QAbstractItemView::NoEditTriggers);
    gridManif->setSelectionBehavior(QAbstractItemView::SelectRows);
    gridManif->setSelectionMode(QAbstractItemView::SingleSelection);
    gridManif->setWordWrap(false);
    gridManif->setCornerButtonEnabled(false);
    // Tab leaves the list for the next control; the arrows move the row.
    gridManif->setTabKeyNavigation(false);
    gridManif->setShowGrid(true);

    QHeaderView* header = gridManif->horizontalHeader();
    header->setFixedHeight(22);
    header->setHighlightSections(false);
    header->setSectionResizeMode(QHeaderView::Interactive);
    // The name column takes the width the other columns leave; those can still be resized by hand.
    header->setSectionResizeMode(TManifModel::ColNome, QHeaderView::Stretch);
    gridManif->setColumnWidth(TManifModel::ColCodice, 40);
    gridManif->setColumnWidth(TManifModel::ColNome, 761);
    gridManif->setColumnWidth(TManifModel::ColMese, 80);
    gridManif->setColumnWidth(TManifModel::ColGiorno, 100);

    QHeaderView* indicator = gridManif->verticalHeader();
    indicator->setFixedWidth(20);
    indicator->setSectionResizeMode(QHeaderView::Fixed);
    indicator->setDefaultSectionSize(20);
    indicator->setHighlightSections(false);

    // Two-way link between model and view: a new current row in the model goes to ListRowChanged,
    // and a row the user moves to goes back through MoveTo. The flag m_syncingList breaks the
    // circle.
    connect(m_model, &TManifModel::CurrentRowChanged, this, &TfrmMain::ListRowChanged);
    // A reset can change the number of rows, and "Crea manifesto" is enabled only when there is at
    // least one.
    connect(m_model, &QAbstractItemModel::modelReset, this, &TfrmMain::UpdateActions);
    connect(gridManif->selectionModel(), &QItemSelectionModel::currentRowChanged, this,
            [this](const QModelIndex& current) {
                if (!m_syncingList && current.isValid())
                    m_model->MoveTo(current.row());
            });
    connect(gridManif, &QTableView::doubleClicked, this, [this](const QModelIndex& index) {
        if (index.isValid() && actCreaManifesto->isEnabled())
            actCreaManifesto->trigger();
    });
    // Return or Enter on the list starts "Crea manifesto", as a double click does.
    gridManif->installEventFilter(this);
    // Brings the view to the row that is already current in the model, since no signal reports it
    // after the connections are made.
    ListRowChanged(m_model->CurrentRow());
}

// Serves two registrations, one on the application and one on the list. Returning true consumes
// the key, so a Return caught by the application's filter does not arrive a second time through
// the list's own.
bool TfrmMain::eventFilter(QObject* watched, QEvent* event)
{
    // Qt also sends key events to window objects that are not widgets. Both tests are needed
    // before the casts below are valid.
    if (event->type() == QEvent::KeyPress && watched->isWidgetType()) {
        const auto* key = static_cast<QKeyEvent*>(event);
        auto* widget = static_cast<QWidget*>(watched);
        // The keypad flag is masked out, since Enter on the numeric keypad carries it. Shift, Ctrl
        // or Alt still make it a different key. F1 inside this window is left to the shortcut of
        // actManuale.
        if (key->key() == Qt::Key_F1 && (key->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier
            && widget->window() != this) {
            // The window that had the key becomes the owner, so that a message appears over the
            // dialog and not behind it.
            OpenManual(widget->window());
            return true;
        }
    }
    if (watched == gridManif && event->type() == QEvent::KeyPress) {
        const auto* key = static_cast<QKeyEvent*>(event);
        if ((key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter)
            && (key->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier) {
            if (actCreaManifesto->isEnabled() && gridManif->currentIndex().isValid())
                actCreaManifesto->trigger();
            // The key is consumed even when no poster can be made, so the table view never handles
            // a plain Return itself.
            return true;
        }
    }
    return QMainWindow::eventFilter(watched, event);
}

void TfrmMain::ListRowChanged(int row)
{
    // Setting the current index makes the view emit currentRowChanged. With the flag up, that
    // signal is not sent back to the model as a move by the user.
    m_syncingList = true;
    if (row >= 0) {
        const QModelIndex index = m_model->index(row, TManifModel::ColNome);
        gridManif->selectionModel()->setCurrentIndex(index, QItemSelectionModel::ClearAndSelect
                                                                | QItemSelectionModel::Rows);
        gridManif->scrollTo(index);
    } else {
        // A negative row means no current row: selection and current index are both removed, so
        // Return on the list finds no valid index.
        gridManif->selectionModel()->clear();
    }
    m_syncingList = false;
}

void TfrmMain::UpdateActions()
{
    // The creation actions are offered only with the poster workflow plugged
    // in (the program always plugs it in); "Crea manifesto" also needs a
    // template to make the poster from.
    actCreaManifesto->setEnabled(m_hooks.CreaManifesto && m_model->rowCount() > 0);
    actCreaDaArchivio->setEnabled(m_hooks.CreaManifesto && m_hooks.ChooseArchivedText);
}

// --------------------------------------------------------------- products

void TfrmMain::FillProducts()
{
    // Remembers the product by its ID, because positions can change when the list is rebuilt. Here
    // 0 stands for "none shown".
    const int shownId = cbPratica->currentIndex() >= 0 ? cbPratica->currentData().toInt() : 0;
    const QSignalBlocker block(cbPratica);
    cbPratica->clear();
    TStoreTable& pratiche = m_dm.ttPRATICHE;
    // A closed table leaves the box empty.
    if (!pratiche.Active())
        return;
    // The loop walks the very table whose position is the current product, so the position is
    // saved first and restored afterwards.
    const TStoreTable::TBookmark mark = pratiche.GetBookmark();
    pratiche.DisableControls();
    try {
        for (pratiche.First(); !pratiche.Eof(); pratiche.Next())
            cbPratica->addItem(ui::FromCp(pratiche.AsString("NOME")), pratiche.AsInteger("ID_PRATICA"));
        if (pratiche.BookmarkValid(mark))
            pratiche.GotoBookmark(mark);
    } catch (const Exception&) {
        // A product that cannot be read ends the list there.
    }
    // Stands after the try block so that it also runs when a read failed, keeping DisableControls
    // and EnableControls paired.
    pratiche.EnableControls();
    // The product shown before is selected again if it is still listed. Otherwise, or when none
    // was shown, the box follows the table's current record.
    const int again = shownId != 0 ? cbPratica->findData(shownId) : -1;
    if (again >= 0)
        cbPratica->setCurrentIndex(again);
    else
        ShowCurrentProduct();
}

void TfrmMain::ShowCurrentProduct()
{
    const QSignalBlocker block(cbPratica);
    // Index -1 clears the box's selection. It remains when the table is closed, empty or
    // unreadable, and findData also returns it for an ID that is not listed.
    int index = -1;
    try {
        if (m_dm.ttPRATICHE.Active() && !m_dm.ttPRATICHE.IsEmpty())
            index = cbPratica->findData(m_dm.ttPRATICHE.AsInteger("ID_PRATICA"));
    } catch (const Exception&) {
    }
    cbPratica->setCurrentIndex(index);
}

void TfrmMain::ProductPicked(int index)
{
    if (index < 0)
        return;
    try {
        // Moves the table to the picked product through the ID stored with the entry, so two
        // products of the same name stay distinct.
        m_dm.ttPRATICHE.Locate("ID_PRATICA", cbPratica->itemData(index).toInt());
    } catch (const Exception& e) {
        ui::ShowError(this, ui::FromCp(e.Message()));
    }
}

// ---------------------------------------------------------- first showing

void TfrmMain::setVisible(bool visible)
{
    if (visible && !m_firstShown) {
        // Set before the call because FirstShowing runs event loops and modal dialogs. A nested
        // setVisible(true) would otherwise start it again.
        m_firstShown = true;
        FirstShowing();
        if (m_closeAccepted)
            return;  // e.g. the update dialog asked for a restart
        // Also without a window manager the window covers the screen.
        if ((windowState() & Qt::WindowMaximized) && screen())
            setGeometry(screen()->availableGeometry());
    }
    QMainWindow::setVisible(visible);
}

// Runs once and blocks until its dialogs are closed. The product must be chosen before the
// notices, which are built from the template table.
void TfrmMain::FirstShowing()
{
    setWindowTitle(QStringLiteral("Coriva"));
    WaitSplash();
    if (m_splash) {
        m_splash->close();
        // The QPointer becomes null by itself, so Splash() returns null from here on.
        delete m_splash;
    }
    try {
        // The product current at the last shutdown is current again (the clerk's own
        // office); the first product when none was remembered or it is gone.
        if (m_dm.ttPRATICHE.Active()) {
            // Locate is tried only with a remembered ID above 0, and moves the table itself when
            // it succeeds. With 0, or with an ID no longer in the table, the first product is
            // taken.
            if (m_dm.UltimaPratica <= 0 || !m_dm.ttPRATICHE.Locate("ID_PRATICA", m_dm.UltimaPratica))
                m_dm.ttPRATICHE.First();
            ShowCurrentProduct();
        }
    } catch (const Exception& e) {
        ui::ShowError(this, ui::FromCp(e.Message()));
    }
    btnLoadRTF->setVisible(QFileInfo::exists(m_dm.AppFile(LoaderMarkerFile)));
    OfferUpdateCheck();
    if (m_closeAccepted)
        return;  // the program is ending: no notices
    ShowNotices(currentMonth(), false);
}

void TfrmMain::WaitSplash()
{
    // With a delay of zero or less the splash is not shown from here either; FirstShowing then
    // simply deletes it.
    if (m_splashDelay <= 0)
        return;
    if (m_splash) {
        m_splash->show();
        m_splash->repaint();
    }
    // The splash stays up and repaints while the time passes.
    QEventLoop wait;
    // The timer ends the local event loop, so events are still processed during the wait, which a
    // plain sleep would prevent. The wait also takes place without a splash.
    QTimer::singleShot(m_splashDelay, &wait, &QEventLoop::quit);
    wait.exec();
}

void TfrmMain::OfferUpdateCheck()
{
    const text::TDateTime today = std::floor(text::Date());
    // Both dates are cut to whole days, so the hour of the last check does not count. With a check
    // on day 45000.8, day 45006 gives 6 and no question, while day 45007 gives 7 and the question
    // comes.
    if (today - std::floor(m_dm.LastUpdate) < 7)
        return;
    if (!ui::Ask(this, QStringLiteral("Verifica aggiornamenti"), ui::FromCp(kMsgUpdateCheck)))
        return;
    // The date of the last check is the update dialog's business: it is set
    // only by a check that reached the server, so a failed one is offered
    // again at the next start.
    OpenUpdateDialog(true);
}

void TfrmMain::OpenUpdateDialog(bool autoStart)
{
    if (!m_hooks.ShowUpdateDialog)
        return;  // a window without the program's wiring (the program always plugs it in)
    try {
        m_hooks.ShowUpdateDialog(this, autoStart);
    } catch (const std::exception& e) {
        // The program's own Exception carries single-byte text for ui::FromCp; other exceptions
        // give what() in the local encoding. They are caught here because Qt does not support
        // exceptions leaving a slot.
        const auto* ours = dynamic_cast<const Exception*>(&e);
        ui::ShowError(this, ours ? ui::FromCp(ours->Message()) : QString::fromLocal8Bit(e.what()));
    }
}

// ---------------------------------------------------------------- notices

void TfrmMain::ShowNotices(int month, bool reportNone)
{
    TNotices notices;
    try {
        notices = BuildNotices(m_dm.ttMANIF, month);
    } catch (const Exception& e) {
        ui::ShowError(this, ui::FromCp(e.Message()));
        return;
    }
    // At the start reportNone is false, so a month without notices passes silently. The menu and
    // the navigator pass true, so the user gets an answer either way.
    if (notices.Found) {
        TdlgHTML dialog(this);
        dialog.SetDisplayText(notices.Text);
        dialog.setWindowTitle(ui::FromCp(notices.Title));
        dialog.exec();
    } else if (reportNone) {
        // The message names the month and the product looked at.
        ui::Inform(this, ui::FromCp(NoNoticesCaption),
                   ui::FromCp(NoNoticesText) + QStringLiteral(": %1, prodotto \u00AB%2\u00BB.")
                                                   .arg(ui::FromCp(MonthColumnText(std::to_string(month))),
                                                        cbPratica->currentText()),
                   ui::TMsgIcon::Information);
    }
}

// ---------------------------------------------------------------- actions

bool TfrmMain::RunCreaManifesto(bool fromTemplate)
{
    try {
        return m_hooks.CreaManifesto(fromTemplate);
    } catch (const std::exception& e) {
        // The standard error box: the workflow's failure ends the action.
        const auto* ours = dynamic_cast<const Exception*>(&e);
        ui::ShowError(this, ours ? ui::FromCp(ours->Message()) : QString::fromLocal8Bit(e.what()));
        return false;
    }
}

void TfrmMain::CreaManifestoAction()
{
    // An empty Denominazione counts as settings not yet made. The user may go on all the same;
    // refusing ends the action before the workflow is called.
    if (Ente.Denominazione.empty()
        && !ui::AskSafe(this, QStringLiteral("Crea manifesto"), ui::FromCp(kMsgSettingsNotDone), ui::TMsgIcon::Warning))
        return;
    if (!m_hooks.CreaManifesto)
        return;  // not offered without the workflow (UpdateActions)
    if (RunCreaManifesto(true))
        OpenManifesto();
}

void TfrmMain::CreaDaArchivioAction()
{
    if (!m_hooks.ChooseArchivedText || !m_hooks.CreaManifesto)
        return;  // not offered without the workflow (UpdateActions)
    // The archive dialog must come first, because it makes the chosen text the current record of
    // ARCHIVIO, which RunCreaManifesto(false) then uses. Cancelling or an error leaves without
    // making a poster.
    bool chosen = false;
    try {
        chosen = m_hooks.ChooseArchivedText(this);
    } catch (const std::exception& e) {
        const auto* ours = dynamic_cast<const Exception*>(&e);
        ui::ShowError(this, ours ? ui::FromCp(ours->Message()) : QString::fromLocal8Bit(e.what()));
        return;
    }
    if (chosen && RunCreaManifesto(false))
        OpenManifesto();
}

void TfrmMain::OpenManifesto()
{
    ui::OpenFileOrSayWhere(this, m_dm.AppFile(QStringLiteral("manifesto.pdf")), m_dm.AppDir, true,
                           QStringLiteral("Crea manifesto"));
}

void TfrmMain::ImpostazioniAction()
{
    TdlgImpostazioni dialog(this);
    dialog.exec();
}

void TfrmMain::ManualeAction()
{
    OpenManual(this);
}

void TfrmMain::OpenManual(QWidget* owner)
{
    ui::OpenFileOrSayWhere(owner, m_dm.AppFile(QStringLiteral("manuale.pdf")), m_dm.AppDir, false,
                           QStringLiteral("Manuale d'uso"));
}

void TfrmMain::InfoAction()
{
    // A separate splash window used as an information box. It is independent of m_splash, which
    // the first showing has deleted.
    TfrmSplash box(this);
    box.SetVersion(SplashVersionCaption());
    box.SetInformationBox(true);
    box.exec();
}

void TfrmMain::LoadTemplatesAction()
{
    try {
        LoadTributiTemplates(m_dm);
    } catch (const Exception& e) {
        ui::ShowError(this, ui::FromCp(e.Message()));
    }
}

// ------------------------------------------------------------------ close

void TfrmMain::closeEvent(QCloseEvent* event)
{
    // SkipCloseConfirm lets the program close without the question. A "no" ignores the event and
    // the window stays open.
    if (!SkipCloseConfirm && !ui::Ask(this, QStringLiteral("Fine programma"), ui::FromCp(kMsgExit))) {
        event->ignore();
        return;
    }
    event->accept();
    // Set before Closed is emitted, so a receiver that asks CloseAccepted() already gets true.
    // FirstShowing and setVisible read it too, to stop a start during which the program was
    // closed.
    m_closeAccepted = true;
    emit Closed();
}

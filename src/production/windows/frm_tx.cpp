// TfrmTx: the text review and editing window.
#include "production/windows/frm_tx.h"

#include <QTextDocument>

#include <QAction>
#include <QApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QScreen>
#include <QStyle>
#include <QToolBar>
#include <QVBoxLayout>

#include "catalogue/ui_services.h"
#include "production/fit_page.h"
#include "production/page_parts.h"
#include "production/review.h"
#include "production/windows/tx_bars.h"
#include "production/windows/tx_text_control.h"
#include "text/errors.h"

namespace {

ui::TMsgIcon BoxIcon(production::TPosterIcon icon)
{
    switch (icon) {
    case production::TPosterIcon::Information: return ui::TMsgIcon::Information;
    case production::TPosterIcon::Warning: return ui::TMsgIcon::Warning;
    case production::TPosterIcon::Question: return ui::TMsgIcon::Question;
    case production::TPosterIcon::Error: return ui::TMsgIcon::Error;
    }
    return ui::TMsgIcon::None;
}

} // namespace

TfrmTx::TfrmTx(TStoreTable& archivio, const QString& appDir, QWidget* parent)
    : QDialog(parent), m_archivio(archivio), m_appDir(appDir)
{
    setObjectName(QStringLiteral("frmTx"));
    setWindowTitle(QString::fromLatin1(Caption));
    setWindowFlags(Qt::Window | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowMinMaxButtonsHint
                   | Qt::WindowCloseButtonHint);
    setSizeGripEnabled(false);
    resize(1000, 760);
    setWindowState(Qt::WindowMaximized);

    tbMain = new QToolBar(this);
    tbMain->setObjectName(QStringLiteral("tbMain"));
    tbMain->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    tbMain->setIconSize(QSize(22, 22));
    tbMain->setMovable(false);
    actContinua = tbMain->addAction(style()->standardIcon(QStyle::SP_DialogApplyButton), QStringLiteral("Continua"));
    actContinua->setObjectName(QStringLiteral("btnContinua"));
    actContinua->setToolTip(QStringLiteral("Continua con la creazione del manifesto"));
    tbMain->addSeparator();
    actAnnulla = tbMain->addAction(style()->standardIcon(QStyle::SP_DialogCancelButton), QStringLiteral("Annulla"));
    actAnnulla->setObjectName(QStringLiteral("btnAnnulla"));
    actAnnulla->setToolTip(QStringLiteral("Annulla la creazione del manifesto"));
    // Alt+C and Alt+A, as the underlined letters of other windows.
    actContinua->setShortcut(QKeySequence(Qt::ALT | Qt::Key_C));
    actContinua->setToolTip(QStringLiteral("Continua con la creazione del manifesto (Alt+C)"));
    actAnnulla->setShortcut(QKeySequence(Qt::ALT | Qt::Key_A));
    actAnnulla->setToolTip(QStringLiteral("Annulla la creazione del manifesto (Alt+A)"));
    connect(actContinua, &QAction::triggered, this, &TfrmTx::ContinuaClick);
    connect(actAnnulla, &QAction::triggered, this, &TfrmTx::AnnullaClick);

    auto* panel = new QWidget(this);
    panel->setObjectName(QStringLiteral("Panel1"));
    bb1 = new TTxButtonBar(panel);
    ruler1 = new TTxRuler(panel);
    tx1 = new TTxTextControl(panel);
    sb1 = new TTxStatusBar(panel);
    lblParti = sb1->lblParti;
    lblParti->setText(QString::fromUtf8(NotaParti));
    auto* column = new QVBoxLayout(panel);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addWidget(bb1);
    column->addWidget(ruler1);
    column->addWidget(tx1, 1);
    column->addWidget(sb1);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(tbMain);
    layout->addWidget(panel, 1);
}

void TfrmTx::showEvent(QShowEvent* event)
{
    if (!m_shown) {
        m_shown = true;
        // Also without a window manager the window covers the screen.
        if ((windowState() & Qt::WindowMaximized) && screen())
            setGeometry(screen()->availableGeometry());
        OnShow();
    }
    QDialog::showEvent(event);
}

void TfrmTx::OnShow()
{
    tx1->SetText(QString());
    // The companions follow the text control.
    bb1->Bind(tx1);
    ruler1->Bind(tx1);
    sb1->Bind(tx1);
    tx1->SetTableGridLines(true);
    tx1->SetEditMode(0);
    CaricaDocumento(FileTesto, FormatRtf);
    tx1->SetZoomFactor(100);
    bb1->SetPosZoom(6);
    bb1->SetPosControlChars(99);
    tx1->setFocus();
    // What the person sees now is the text as loaded: only their edits count
    // as changes (the page set-up above is not one).
    tx1->Document()->setModified(false);
    // An edit after a failed "Continua" makes a new text for the archive.
    connect(tx1->Document(), &QTextDocument::contentsChanged, this, [this] { m_inArchive = false; });
}

bool TfrmTx::CaricaDocumento(const QString& path, int format)
{
    if (path.trimmed().isEmpty())
        return false;
    if (format != FormatRtf)
        return false;  // the window loads RTF only
    production::TLoadResult loaded;
    try {
        loaded = tx1->LoadRtf(path);
    } catch (const std::exception&) {
        loaded.Outcome = production::TLoadOutcome::Failed;
    }
    const production::PageParts* parts = production::PartsOf(*tx1->Document());
    lblParti->setVisible(parts && !parts->IsEmpty());
    if (loaded.Outcome == production::TLoadOutcome::EmptyPath)
        return false;
    if (!loaded.Ok()) {
        const production::TPosterMessage box = loaded.Message();
        ui::Inform(this, ui::FromCp(box.Caption), ui::FromCp(box.Text), BoxIcon(box.Icon));
        return false;
    }
    // The page of the document just loaded (the reader put the file's paper
    // and margins in place, keeping the defaults where the file gave none).
    tx1->SetPage(production::PageSetupFrom(loaded.Attributes));
    tx1->SetSelStart(0);
    tx1->SetViewMode(2);
    tx1->SetScrollBars(3);
    return true;
}

void TfrmTx::ContinuaClick()
{
    // Only the first page goes on the poster: a longer text is said so, and
    // the person may go back to editing. The text may first be shrunk evenly to fit its page; the fitted text
    // is shown in the editor, to be looked at before going on.
    const int pages = tx1->PageCount();
    if (pages > 1) {
        const QString caption = QString::fromLatin1(production::TestoLungoCaption);
        const QString said = production::MsgTestoLungo(pages, production::CutAfterFirstPage(*tx1->Document()));
        if (ui::AskSafe(this, caption, said + QStringLiteral("\r\n") + QString::fromLatin1(production::MsgAdattaPagina),
                    ui::TMsgIcon::Question)) {
            const double scale = production::FitToOnePage(*tx1->Document());
            if (scale > 0) {
                tx1->Document()->setModified(true);
                ui::Inform(this, caption, production::MsgTestoRidotto(scale));
                return;
            }
            ui::Inform(this, caption, production::MsgTestoNonRiducibile(), ui::TMsgIcon::Warning);
        }
        if (!ui::AskSafe(this, caption, said + QStringLiteral("\r\nSi vuole continuare ugualmente ?"),
                     ui::TMsgIcon::Warning))
            return;
    }
    // A text already archived by a "Continua" that failed afterwards is not
    // asked about, nor appended, again.
    const bool alreadyArchived = m_inArchive;
    const bool archive = !alreadyArchived
                         && ui::Ask(this, QString::fromLatin1(production::SalvaTestoCaption),
                                    QString::fromLatin1(production::MsgSalvaTesto), ui::TMsgIcon::Question);
    const production::TReviewRequest request{FileTesto, NomeTesto, m_appDir};
    // The marks of control characters are for the screen only.
    const bool marks = tx1->ShowControlChars();
    tx1->SetShowControlChars(false);
    bool archivedNow = false;
    try {
        production::ContinuaTesto(*tx1->Document(), request, archive, m_archivio, &archivedNow);
    } catch (const std::exception& e) {
        if (archivedNow)
            m_inArchive = true;
        tx1->SetShowControlChars(marks);
        // The failure is shown and the window stays open, its result unset.
        const auto* ours = dynamic_cast<const Exception*>(&e);
        ui::ShowError(this, ours ? ui::FromCp(ours->Message()) : QString::fromLocal8Bit(e.what()));
        return;
    }
    m_archived = archive || alreadyArchived;
    m_edited = tx1->Document()->isModified();
    accept();
}

void TfrmTx::AnnullaClick()
{
    reject();
}

void TfrmTx::reject()
{
    if (tx1->Document()->isModified()
        && !ui::AskSafe(this, QString::fromUtf8(Caption), QString::fromUtf8(MsgAbbandonaModifiche), ui::TMsgIcon::Question))
        return;
    QDialog::reject();
}

void TfrmTx::keyPressEvent(QKeyEvent* event)
{
    // Escape is "Annulla", as in every window: back, nothing done (after
    // the question, No by default, when the text was changed).
    if (event->key() == Qt::Key_Escape && (event->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier) {
        event->accept();
        AnnullaClick();
        return;
    }
    QDialog::keyPressEvent(event);
}

production::TReviewResult ReviewTextWindow(const production::TReviewRequest& request, TStoreTable& archivio,
                                           QWidget* parent)
{
    TfrmTx window(archivio, request.AppDir, parent);
    window.FileTesto = request.FileTesto;
    window.NomeTesto = request.NomeTesto;
    production::TReviewResult result;
    result.Ok = window.exec() == QDialog::Accepted;
    result.Archive = result.Ok && window.Archived();
    result.Edited = result.Ok && window.Edited() && !result.Archive;
    result.ContinuaDone = result.Ok;
    return result;
}

/*
 * Lets the person check for a new version and runs WebUpdate1 for it. The button, or the first
 * activation when AutoStart is set, leads to btnCercaClick, which passes the settings on and calls
 * DoUpdate. That call waits in an event loop, so the dialog stays alive meanwhile and the wu...
 * handlers show status and progress and answer the component's questions. m_running marks this
 * time: it blocks a second start and turns leaving the dialog into a cancellation. The outcome
 * then decides whether the dialog closes.
 */
#include "maintenance/windows/dlg_update.h"

#include <QCoreApplication>
#include <QDir>
#include <QEvent>
#include <QFrame>
#include <QHBoxLayout>
#include <QVBoxLayout>
#include <QGuiApplication>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QProgressBar>
#include <QPushButton>
#include <QScreen>

#include "app/datamodule.h"
#include "app/version.h"
#include "catalogue/ui_services.h"
#include "maintenance/version_rule.h"

namespace {

// The picture over the introduction: a globe with a small computer screen.
QPixmap globePicture()
{
    // Same size as the label that shows it; the transparent ground lets the navy panel through.
    QPixmap pm(128, 128);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF globe(8, 8, 100, 100);
    // The gradient's centre lies 18 pixels up and left of the globe's, at (40, 40), which makes
    // the disc look like a lit sphere.
    QRadialGradient sea(globe.center() - QPointF(18, 18), 70);
    sea.setColorAt(0, QColor(120, 190, 255));
    sea.setColorAt(1, QColor(20, 80, 180));
    p.setBrush(sea);
    p.setPen(QPen(QColor(10, 40, 110), 2));
    p.drawEllipse(globe);
    // Land.
    p.setBrush(QColor(60, 160, 70));
    p.setPen(Qt::NoPen);
    QPainterPath land;
    land.moveTo(30, 35);
    land.cubicTo(45, 20, 70, 25, 68, 42);
    land.cubicTo(66, 58, 48, 52, 44, 66);
    land.cubicTo(40, 80, 26, 70, 24, 56);
    land.closeSubpath();
    land.moveTo(72, 62);
    land.cubicTo(86, 58, 98, 70, 90, 84);
    land.cubicTo(82, 96, 70, 88, 72, 62);
    p.drawPath(land);
    // Meridians and parallels.
    p.setBrush(Qt::NoBrush);
    p.setPen(QPen(QColor(255, 255, 255, 90), 1));
    // Centred on the globe: 33 + 50 / 2 = 58, the same middle the two straight lines use. Moving
    // the globe means moving all three.
    p.drawEllipse(QRectF(33, 8, 50, 100));
    p.drawLine(QPointF(8, 58), QPointF(108, 58));
    p.drawLine(QPointF(58, 8), QPointF(58, 108));
    // The small computer screen in front.
    p.setPen(QPen(QColor(40, 40, 40), 2));
    p.setBrush(QColor(210, 210, 215));
    p.drawRoundedRect(QRectF(70, 78, 50, 36), 3, 3);
    p.setBrush(QColor(30, 60, 140));
    p.drawRect(QRectF(75, 83, 40, 26));
    p.setBrush(QColor(170, 170, 175));
    p.drawRect(QRectF(88, 114, 14, 5));
    p.drawRect(QRectF(80, 119, 30, 4));
    return pm;
}

} // namespace

TdlgUpdate::TdlgUpdate(QWidget* parent) : QDialog(parent)
{
    setObjectName("dlgUpdate");
    setWindowTitle("Aggiornamento automatico");
    // Resizable, so that a long result can be read whole.
    setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
    setSizeGripEnabled(true);

    // The introduction on a navy panel, the globe under its text.
    auto* panel = new QFrame(this);
    panel->setObjectName("pnlIntro");
    // The selector names the object, so the rule applies to this frame alone and not to the labels
    // in it; it must change together with the object name.
    panel->setStyleSheet("QFrame#pnlIntro { background-color: navy; }");
    m_intro = new QLabel(panel);
    m_intro->setObjectName("lblIntro");
    m_intro->setTextFormat(Qt::PlainText);
    m_intro->setWordWrap(true);
    m_intro->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    m_intro->setMargin(6);
    m_intro->setStyleSheet("QLabel { background-color: navy; color: white; font-size: 13px; }");
    // Set already here so that the size computed below takes the text into account. showEvent sets
    // it again, as AutoStart may have changed by then.
    SetIntro();

    m_picture = new QLabel(panel);
    m_picture->setObjectName("imgGlobe");
    m_picture->setFixedSize(128, 128);
    m_picture->setAttribute(Qt::WA_TranslucentBackground);
    m_picture->setStyleSheet("QLabel { background: transparent; }");
    m_picture->setPixmap(globePicture());
    auto* panelColumn = new QVBoxLayout(panel);
    panelColumn->setContentsMargins(0, 0, 0, 6);
    panelColumn->addWidget(m_intro);
    panelColumn->addWidget(m_picture, 0, Qt::AlignHCenter);
    panelColumn->addStretch(1);

    m_btnCerca = new QPushButton("&Cerca aggiornamenti", this);
    m_btnCerca->setObjectName("btnCerca");
    m_btnCerca->setMinimumHeight(41);
    connect(m_btnCerca, &QPushButton::clicked, this, &TdlgUpdate::btnCercaClick);

    m_btnUscita = new QPushButton("&Uscita", this);
    m_btnUscita->setObjectName("btnUscita");
    m_btnUscita->setMinimumHeight(41);
    connect(m_btnUscita, &QPushButton::clicked, this, &TdlgUpdate::reject);
    // Both buttons as wide as the longer label needs.
    const int buttonWidth = std::max({100, m_btnCerca->sizeHint().width(), m_btnUscita->sizeHint().width()});
    m_btnCerca->setMinimumWidth(buttonWidth);
    m_btnUscita->setMinimumWidth(buttonWidth);

    m_progress = new QProgressBar(this);
    m_progress->setObjectName("pbProgress");
    m_progress->setFixedHeight(18);
    m_progress->setTextVisible(false);

    // The result, whole: as many lines as it takes.
    m_status = new QLabel(this);
    m_status->setObjectName("lblStatus");
    m_status->setFrameShape(QFrame::StyledPanel);
    m_status->setFrameShadow(QFrame::Sunken);
    // Status texts are shown literally, even if they contain characters that look like markup.
    m_status->setTextFormat(Qt::PlainText);
    m_status->setWordWrap(true);
    m_status->setTextInteractionFlags(Qt::TextSelectableByMouse);
    // Room for three lines from the start, so that short and medium results do not shift the
    // layout.
    m_status->setMinimumHeight(3 * m_status->fontMetrics().lineSpacing() + 6);
    m_status->setAlignment(Qt::AlignLeft | Qt::AlignTop);

    auto* buttons = new QVBoxLayout;
    buttons->addWidget(m_btnCerca);
    buttons->addStretch(1);
    buttons->addWidget(m_btnUscita);
    auto* top = new QHBoxLayout;
    top->addWidget(panel, 1);
    top->addLayout(buttons);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(10, 5, 10, 5);
    layout->addLayout(top, 1);
    layout->addWidget(m_progress);
    layout->addWidget(m_status);
    setMinimumSize(436, 297);
    // The starting size is at least 436 x 340 and grows when the font or the texts need more.
    resize(std::max(436, layout->sizeHint().width()), std::max(340, layout->sizeHint().height()));

    // Without the data module m_settings stays as constructed, and the folder of the executable
    // stands in for the program folder.
    if (dm) {
        m_settings = UpdateSettingsFrom(dm->JvXML);
        m_appDir = dm->AppDir;
    } else {
        m_appDir = QCoreApplication::applicationDirPath() + "/";
    }

    WebUpdate1.OnStatus = [this](const QString& t, int s, int e) { wuStatus(t, s, e); };
    WebUpdate1.OnFileProgress = [this](const QString& f, qint64 d, qint64 s) { wuFileProgress(f, d, s); };
    WebUpdate1.OnCustomValidate = [this](const QString& m, const QString& p, bool& a) { wuCustomValidate(m, p, a); };
    WebUpdate1.OnAppRestart = [this](bool& a) { wuAppRestart(a); };

    // Comes after resize, because the centring uses the dialog's final size.
    if (QScreen* screen = QGuiApplication::primaryScreen())
        move(screen->availableGeometry().center() - rect().center());
}

void TdlgUpdate::SetIntro()
{
    // A check that starts by itself needs no instruction to start it.
    m_intro->setText(QString::fromUtf8(
        AutoStart ? "Il programma proverà a contattare il server degli aggiornamenti per verificare se esiste una "
                    "versione più aggiornata del software.\n\nLa verifica inizia da sola; per ripeterla scegliere "
                    "«Cerca aggiornamenti»."
                  : "Il programma proverà a contattare il server degli aggiornamenti per verificare se esiste una "
                    "versione più aggiornata del software.\n\nPer iniziare la verifica scegliere «Cerca "
                    "aggiornamenti» e seguire le istruzioni."));
}

// Clears what an earlier check left in the bar and the status label before the dialog appears
// again.
void TdlgUpdate::showEvent(QShowEvent* event)
{
    SetIntro();
    m_progress->setValue(0);
    m_status->clear();
    QDialog::showEvent(event);
}

bool TdlgUpdate::event(QEvent* event)
{
    const bool result = QDialog::event(event);
    if (event->type() == QEvent::WindowActivate && AutoStart) {
        // Cleared before the check is queued: the window is activated again whenever a message box
        // over it closes, and that must not start another check.
        AutoStart = false;
        // Queued: the pending messages (the first painting) are processed
        // before the check starts.
        QMetaObject::invokeMethod(this, &TdlgUpdate::btnCercaClick, Qt::QueuedConnection);
    }
    return result;
}

void TdlgUpdate::reject()
{
    // "Uscita" (or the window's close) while the check runs stops it: the
    // transfer under way is aborted, nothing stays staged, and the dialog
    // closes once the check has returned.
    if (m_running) {
        // Closing is postponed because btnCercaClick is still waiting inside DoUpdate and goes on
        // using the dialog afterwards. It reads this flag when the call returns.
        m_closeWhenDone = true;
        WebUpdate1.Cancel();
        return;
    }
    QDialog::reject();
}

// Does not return until the check has ended. Events are processed meanwhile, so the method can be
// entered again; the test of m_running stops that even for a queued automatic start, which the
// disabled button would not hold back.
void TdlgUpdate::btnCercaClick()
{
    if (m_running)
        return;
    m_running = true;
    m_closeWhenDone = false;
    m_btnCerca->setEnabled(false);

    // Handed over anew for each run, so no value from the previous one remains in the component.
    WebUpdate1.URL = m_settings.Url;
    WebUpdate1.UserName.clear();
    WebUpdate1.Password.clear();
    WebUpdate1.PublicKey = m_settings.PublicKey;
    WebUpdate1.AppDir = m_appDir;
    // Changes the working directory of the whole process, and it is not set back after the check.
    QDir::setCurrent(m_appDir);
    // The component stages its downloads under AppDir, never in the system's temporary folder.

    m_outcome = TUpdateOutcome::Failed;
    // Counts for this run only; wuStatus raises it at the first answer of the server.
    m_reached = false;
    // Exceptions from the event handlers come out of DoUpdate. Catching them here lets the lines
    // below clear m_running and enable the button again, while m_outcome remains Failed.
    try {
        m_outcome = WebUpdate1.DoUpdate();
    } catch (const Exception& e) {
        ui::ShowError(this, ui::FromCp(e.Message()));
    } catch (const std::exception& e) {
        ui::ShowError(this, QString::fromLocal8Bit(e.what()));
    }
    m_running = false;
    m_btnCerca->setEnabled(true);
    // A restart takes precedence over a pending wish to close, so the caller receives Accepted;
    // other outcomes leave the dialog open unless closing was asked for.
    if (m_outcome == TUpdateOutcome::Restarting)
        done(QDialog::Accepted);
    else if (m_closeWhenDone)
        QDialog::reject();
}

void TdlgUpdate::wuStatus(const QString& text, int status, int /*error*/)
{
    // An answer of the server (also "nothing new" or a refused file) counts
    // as a check made.
    switch (status) {
    case usFileNotFound:
    case usDownloading:
    case usNoNewVersion:
    case usStaged:
    case usRefused:
    case usNotApplied:
    case usRestarting:
    case usAvailable:
        m_reached = true;
        break;
    // Connecting, connection errors, a refused address, local errors and a cancellation do not
    // count by themselves. They do not lower the flag either: a check cancelled during a download
    // has still reached the server.
    default:
        break;
    }
    if (status == usNoNewVersion)
        ui::Inform(this, "Informazione", MsgNoNewVersion, ui::TMsgIcon::Information);
    if (status == usFileNotFound)
        ui::Inform(this, "Informazione", MsgFileNotFound, ui::TMsgIcon::Information);
    // Replaces the previous text, so after the run the label shows the last status reported.
    m_status->setText(text);
}

void TdlgUpdate::wuFileProgress(const QString& /*file*/, qint64 done, qint64 size)
{
    // The bar counts in units small enough for its int range.
    qint64 unit = 1;
    // For a file of 5 GiB (5368709120 bytes) one step gives unit 1024 and a maximum of 5242880.
    // Smaller files keep unit 1 and count in bytes.
    while (size / unit > std::numeric_limits<int>::max())
        unit *= 1024;
    // The maximum goes first, since QProgressBar ignores a value above its range. A size of 0
    // gives the range 0 to 0, which Qt shows as a busy indicator.
    m_progress->setMaximum(static_cast<int>(size / unit));
    // Limited to size, so a count beyond the announced length leaves the bar full.
    m_progress->setValue(static_cast<int>(std::min(done, size) / unit));
}

void TdlgUpdate::wuCustomValidate(const QString& msg, const QString& param, bool& allow)
{
    // For other messages allow keeps the value the component gave it.
    if (msg != VersionValidateMsg)
        return;
    // A malformed parameter raises the conversion error: the check stops.
    if (IsNewerVersion(ui::ToCp(param), ProgramVersion)) {
        allow = true;
        return;
    }
    // The offered version is compared with ProgramVersion, the one built in. When it is not newer
    // the person is told, and the refusal makes the run end as NotAllowed.
    ui::Inform(this, "Aggiornamento", MsgNotNecessary, ui::TMsgIcon::Information);
    allow = false;
}

void TdlgUpdate::wuAppRestart(bool& allow)
{
    const bool yes = ui::Ask(this, "Conferma", MsgRestart, ui::TMsgIcon::Question);
    allow = yes;
    // Follows the answer both ways, so a No also clears a Yes left from an earlier check.
    SkipCloseConfirm = yes;
}

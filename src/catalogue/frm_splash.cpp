/*
 * Lays out and paints a frameless dialog of fixed size. The constructor creates the label and the
 * button once at absolute positions, while the panel, pictures, band and title are drawn afresh at
 * each paint. Both take their measures in design pixels through px and designRect, which keeps
 * widgets and drawing aligned. The caller supplies the version text and chooses the mode, which
 * decides whether the button shows.
 */
#include "catalogue/frm_splash.h"

#include <QGuiApplication>
#include <QLabel>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QScreen>

#include "app/version.h"
#include "catalogue/icons.h"

namespace {

// Adding 0.5 before the cast rounds to the nearest pixel for values from zero up: 554 gives 443.2,
// hence 443.
int px(double designPixels)
{
    return static_cast<int>(designPixels * TfrmSplash::Scale + 0.5);
}

// Position and size are rounded separately, so a right edge can be one pixel off px(x + w): x 6
// and w 542 give 5 + 434 = 439, but px(548) is 438.
QRect designRect(double x, double y, double w, double h)
{
    return QRect(px(x), px(y), px(w), px(h));
}

// Layout at 120 dpi.
constexpr double kWidth = 554, kHeight = 353;
constexpr double kBandTop = 262;

} // namespace

QString SplashVersionCaption()
{
    return QStringLiteral("Versione: ") + QString::fromLatin1(ProgramVersion);
}

TfrmSplash::TfrmSplash(QWidget* parent) : QDialog(parent, Qt::Dialog | Qt::FramelessWindowHint)
{
    setObjectName("frmSplash");
    setWindowTitle(QStringLiteral("Coriva"));
    setWindowIcon(CorivaIcon(TIconId::Programma));
    setFixedSize(px(kWidth), px(kHeight));
    QPalette pal = palette();
    pal.setColor(QPalette::Window, Qt::white);
    setPalette(pal);
    setAutoFillBackground(true);

    lblVersione = new QLabel(this);
    lblVersione->setObjectName("lblVersione");
    QFont versionFont = TahomaFont(px(15), true);
    lblVersione->setFont(versionFont);
    QPalette navy = lblVersione->palette();
    navy.setColor(QPalette::WindowText, QColor(0, 0, 128));
    lblVersione->setPalette(navy);
    lblVersione->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    lblVersione->setGeometry(designRect(6, kBandTop + 50, 542, 24));

    btnChiudi = new QPushButton(QStringLiteral("&Chiudi"), this);
    btnChiudi->setObjectName("btnChiudi");
    QFont buttonFont = TahomaFont(px(23), true);
    btnChiudi->setFont(buttonFont);
    btnChiudi->setGeometry(designRect(322, 16, 216, 82));
    btnChiudi->setCursor(Qt::PointingHandCursor);
    // An explicit hide is needed, as a child would otherwise appear together with its parent.
    btnChiudi->hide();
    connect(btnChiudi, &QPushButton::clicked, this, &QDialog::accept);
}

void TfrmSplash::SetVersion(const QString& caption)
{
    lblVersione->setText(caption);
}

QString TfrmSplash::Version() const
{
    return lblVersione->text();
}

void TfrmSplash::SetInformationBox(bool on)
{
    btnChiudi->setVisible(on);
    if (on)
        btnChiudi->setDefault(true);
}

void TfrmSplash::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    if (QScreen* screen = QGuiApplication::primaryScreen()) {
        const QRect area = screen->availableGeometry();
        // Runs at each showing, so a moved window returns to the centre.
        move(area.center() - rect().center());
    }
}

void TfrmSplash::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.fillRect(rect(), Qt::white);
    // the panel in the colour of inactive window captions
    p.fillRect(designRect(6, 6, 542, 341), QColor(191, 205, 219));
    p.setPen(QPen(QColor(150, 166, 186), 1));
    p.setBrush(Qt::NoBrush);
    // A one-pixel pen draws a rectangle one pixel wider and higher than its size; the adjustment
    // keeps the frame on the panel.
    p.drawRect(designRect(6, 6, 542, 341).adjusted(0, 0, -1, -1));

    PaintPinnedSheet(p, designRect(14, 10, 239, 248));
    PaintLogo(p, designRect(326, 128, 211, 100));

    // the band with the title
    const QRect band = designRect(6, kBandTop, 542, 85);
    QLinearGradient bandFill(0, band.top(), 0, band.bottom());
    bandFill.setColorAt(0, QColor(255, 255, 255, 150));
    bandFill.setColorAt(1, QColor(255, 255, 255, 40));
    // Translucent white, painted after the panel so that it lightens the panel's colour, strongest
    // at the top.
    p.fillRect(band, bandFill);

    const QFont title = TahomaFont(px(32), true);
    const QString caption = QStringLiteral("Coriva");
    const QFontMetricsF fm(title);
    const double w = fm.horizontalAdvance(caption);
    const double x = band.left() + (band.width() - w) / 2;
    // addText takes the baseline, not the top of the text, hence the added ascent.
    const double y = band.top() + px(6) + fm.ascent();
    QPainterPath textPath;
    textPath.addText(QPointF(x, y), title, caption);
    QLinearGradient fill(x, 0, x + w, 0);
    fill.setColorAt(0, QColor(0, 0, 128));
    fill.setColorAt(1, QColor(0, 0, 255));
    p.setPen(Qt::NoPen);
    p.setBrush(fill);
    p.drawPath(textPath);
}

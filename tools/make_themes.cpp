// Draws the graphic themes of the shipped catalogue: for each theme a
// one-page A4 PDF background (vector shapes only) and a PNG thumbnail painted
// from the same drawing. Usage: coriva-make-themes OUTPUT_FOLDER
// Run it when a theme changes and commit the files it writes into
// content/catalogo/temi.
#include <QCoreApplication>
#include <QDir>
#include <QGuiApplication>
#include <QImage>
#include <QPageLayout>
#include <QPageSize>
#include <QPainter>
#include <QPainterPath>
#include <QPdfWriter>
#include <QRandomGenerator>
#include <QSaveFile>

#include <cstdio>
#include <functional>

namespace {

// Every theme draws on a page of 210 x 297 units (millimetres).
constexpr double PageW = 210.0;
constexpr double PageH = 297.0;

using TDraw = std::function<void(QPainter&)>;

// The coat of arms goes 10 mm from the left and top edges, 20 x 20 mm; no
// theme draws anything in that square or within 2 mm of it.
constexpr double StemmaClearFrom = 8.0;
constexpr double StemmaClearTo = 32.0;

// A rectangle inset by `inset` from the page edges whose top-left corner
// steps in around the coat of arms: from the top edge down to `notch`, across
// to the left edge.
QPainterPath NotchedFrame(double inset, double notch)
{
    QPainterPath path;
    path.moveTo(inset, notch);
    path.lineTo(inset, PageH - inset);
    path.lineTo(PageW - inset, PageH - inset);
    path.lineTo(PageW - inset, inset);
    path.lineTo(notch, inset);
    path.lineTo(notch, notch);
    path.closeSubpath();
    return path;
}

void Tricolore(QPainter& p)
{
    const double b = 4.5;  // border width, kept outside the coat of arms' place
    const QColor verde(0, 146, 70), bianco(255, 255, 255), rosso(206, 43, 55);
    // Three bands around the page: green outside, white, red inside.
    const QColor bands[] = {verde, bianco, rosso};
    for (int i = 0; i < 3; ++i) {
        const double o = 2.5 + i * b / 3.0;
        QPen pen(bands[i], b / 3.0);
        pen.setJoinStyle(Qt::MiterJoin);
        p.setPen(pen);
        p.setBrush(Qt::NoBrush);
        p.drawRect(QRectF(o + b / 6.0, o + b / 6.0, PageW - 2 * o - b / 3.0, PageH - 2 * o - b / 3.0));
    }
    // A thin grey line inside the border, stepping round the coat of arms.
    p.setPen(QPen(QColor(150, 150, 150), 0.3));
    p.drawPath(NotchedFrame(13, StemmaClearTo + 3));
}

void Istituzionale(QPainter& p)
{
    const QColor blu(0, 51, 102), oro(184, 150, 60);
    p.setBrush(Qt::NoBrush);
    p.setPen(QPen(blu, 1.6));
    p.drawRect(QRectF(5.5, 5.5, PageW - 11, PageH - 11));
    // The gold line steps round the coat of arms.
    const double notch = StemmaClearTo + 4;
    p.setPen(QPen(oro, 0.5));
    p.drawPath(NotchedFrame(11, notch));
    // Corner ornaments: a small square turned by 45 degrees; the top-left one
    // on the inner corner of the step.
    p.setBrush(oro);
    p.setPen(Qt::NoPen);
    for (const QPointF c : {QPointF(notch, notch), QPointF(PageW - 11, 11), QPointF(11, PageH - 11), QPointF(PageW - 11, PageH - 11)}) {
        QPainterPath d;
        d.moveTo(c.x(), c.y() - 3);
        d.lineTo(c.x() + 3, c.y());
        d.lineTo(c.x(), c.y() + 3);
        d.lineTo(c.x() - 3, c.y());
        d.closeSubpath();
        p.drawPath(d);
    }
    // A rule under the heading area and above the signature area.
    p.setPen(QPen(oro, 0.4));
    p.drawLine(QPointF(40, 60), QPointF(PageW - 40, 60));
}

void Pergamena(QPainter& p)
{
    // A light warm paper with faint fibres (a fixed seed: the same file every run).
    p.fillRect(QRectF(0, 0, PageW, PageH), QColor(250, 244, 228));
    QRandomGenerator rng(1234);
    for (int i = 0; i < 220; ++i) {
        const double x = rng.bounded(PageW), y = rng.bounded(PageH);
        const double len = 4 + rng.bounded(14.0);
        const double dy = rng.bounded(2.0) - 1.0;
        // No fibre in the coat of arms' place.
        if (QRectF(x, y - 1.5, len, 3).intersects(
                QRectF(StemmaClearFrom, StemmaClearFrom, StemmaClearTo - StemmaClearFrom, StemmaClearTo - StemmaClearFrom)))
            continue;
        QPainterPath f;
        f.moveTo(x, y);
        f.quadTo(x + len / 2, y + dy * 1.5, x + len, y + dy);
        p.setPen(QPen(QColor(214, 198, 160, 90 + rng.bounded(60)), 0.15 + rng.bounded(0.25)));
        p.drawPath(f);
    }
    // Darker edges (within the first 7 mm).
    for (int i = 0; i < 5; ++i) {
        p.setPen(QPen(QColor(205, 185, 140, 40), 1.2));
        p.setBrush(Qt::NoBrush);
        p.drawRect(QRectF(0.6 + i * 1.2, 0.6 + i * 1.2, PageW - 1.2 - i * 2.4, PageH - 1.2 - i * 2.4));
    }
}

void Fascia(QPainter& p)
{
    const QColor blu(0, 51, 102), azzurro(70, 130, 180);
    p.setPen(Qt::NoPen);
    p.setBrush(blu);
    // The top band stays above the coat of arms.
    p.drawRect(QRectF(0, 0, PageW, 6));
    p.setBrush(azzurro);
    p.drawRect(QRectF(0, 6, PageW, 1.5));
    p.setBrush(blu);
    p.drawRect(QRectF(0, PageH - 8, PageW, 8));
    p.setBrush(azzurro);
    p.drawRect(QRectF(0, PageH - 10, PageW, 1.2));
}

bool WritePdf(const QString& file, const TDraw& draw)
{
    const QString tmp = file + ".tmp";
    {
        QPdfWriter pdf(tmp);
        pdf.setCreator("Coriva");
        pdf.setPageLayout(QPageLayout(QPageSize(QPageSize::A4), QPageLayout::Portrait, QMarginsF(0, 0, 0, 0)));
        pdf.setResolution(720);
        QPainter p(&pdf);
        if (!p.isActive())
            return false;
        const double scale = pdf.width() / PageW;
        p.scale(scale, scale);
        p.setRenderHint(QPainter::Antialiasing);
        draw(p);
    }
    QFile::remove(file);
    return QFile::rename(tmp, file);
}

bool WriteThumb(const QString& file, const TDraw& draw)
{
    QImage img(105, 149, QImage::Format_RGB32);
    img.fill(Qt::white);
    {
        QPainter p(&img);
        p.setRenderHint(QPainter::Antialiasing);
        p.scale(img.width() / PageW, img.height() / PageH);
        draw(p);
        // A hint of text lines, so the thumbnail reads as a poster.
        p.setPen(QPen(QColor(170, 170, 170), 1.2));
        for (double y = 70; y < 230; y += 9)
            p.drawLine(QPointF(30, y), QPointF(PageW - 30, y));
        p.setPen(QPen(QColor(130, 130, 130), 0.6));
        p.setBrush(Qt::NoBrush);
        p.drawRect(QRectF(0.5, 0.5, PageW - 1, PageH - 1));
    }
    QSaveFile out(file);
    return out.open(QIODevice::WriteOnly) && img.save(&out, "PNG") && out.commit();
}

} // namespace

int main(int argc, char** argv)
{
    QGuiApplication app(argc, argv);
    if (argc != 2) {
        std::fprintf(stderr, "usage: coriva-make-themes OUTPUT_FOLDER\n");
        return 2;
    }
    const QString dir = QString::fromLocal8Bit(argv[1]);
    QDir().mkpath(dir);
    const std::pair<const char*, TDraw> themes[] = {
        {"tricolore", Tricolore}, {"istituzionale", Istituzionale}, {"pergamena", Pergamena}, {"fascia", Fascia}};
    for (const auto& [name, draw] : themes) {
        const QString base = dir + "/" + QString::fromLatin1(name);
        if (!WritePdf(base + ".pdf", draw) || !WriteThumb(base + ".png", draw)) {
            std::fprintf(stderr, "cannot write %s\n", qPrintable(base));
            return 1;
        }
        std::printf("%s.pdf, %s.png\n", qPrintable(base), qPrintable(base));
    }
    return 0;
}

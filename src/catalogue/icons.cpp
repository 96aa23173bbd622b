/*
 * Draws the icons and the splash pictures as vector shapes on fixed design grids, which the
 * painter's transformation maps to the wanted rectangle. An icon request becomes a QIcon holding a
 * small engine that keeps just the id; when Qt asks for a painting or a pixmap, the engine calls
 * PaintIcon, which sets up the 48-unit grid and hands over to paintIcon48. The disabled look is
 * made afterwards from the finished pixels. The public painting functions save and restore the
 * painter, so the helpers beneath them may change pen and brush freely, and later shapes cover
 * earlier ones.
 */
#include "catalogue/icons.h"

#include <cmath>

#include <QIconEngine>
#include <QImage>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QPixmap>
#include <QRadialGradient>

namespace {

const QColor kOutline(46, 52, 54);

// The width is in units of the current grid, so the line grows with the icon: 1.5 on the 48-unit
// grid becomes 3 pixels at 96 pixels.
QPen outline(qreal width = 1.5, QColor color = kOutline)
{
    QPen pen(color, width);
    pen.setJoinStyle(Qt::RoundJoin);
    pen.setCapStyle(Qt::RoundCap);
    return pen;
}

// The top and bottom are coordinates of the grid, not fractions of the shape, so they have to
// match the shape being filled; beyond them the end colours simply continue.
QLinearGradient vertical(qreal top, qreal bottom, QColor a, QColor b)
{
    QLinearGradient g(0, top, 0, bottom);
    g.setColorAt(0, a);
    g.setColorAt(1, b);
    return g;
}

// A gear centred on (cx, cy): outer radius r, eight teeth.
QPainterPath gear(qreal cx, qreal cy, qreal r)
{
    QPainterPath path;
    const int teeth = 8;
    const qreal inner = r * 0.74;
    // Four points make one tooth of 45 degrees. For the first they lie at -5.6 (inner), 16.9 and
    // 28.1 (outer) and 28.1 degrees (inner); the next tooth starts at 39.4. With r = 10 the outer
    // points are 10 from the centre and the inner ones 7.4.
    for (int i = 0; i < teeth * 4; ++i) {
        const qreal a = (i / 4.0) * 2 * M_PI / teeth + (M_PI / teeth / 2) * (i % 4 == 0 || i % 4 == 3 ? -0.5 : 0.5);
        const qreal rr = (i % 4 == 1 || i % 4 == 2) ? r : inner;
        const QPointF pt(cx + rr * std::cos(a), cy + rr * std::sin(a));
        if (i == 0)
            path.moveTo(pt);
        else
            path.lineTo(pt);
    }
    path.closeSubpath();
    QPainterPath hole;
    hole.addEllipse(QPointF(cx, cy), r * 0.32, r * 0.32);
    // Subtracting the hole leaves a real opening, through which whatever was painted before
    // remains visible.
    return path.subtracted(hole);
}

// The angle is the direction in which the head points, in radians, growing clockwise on screen
// because y runs downwards. The back corners lie at 2.6 radians to either side of it, at distance
// size from the tip: for angle 0 and size 8 they are about 6.9 behind the tip and 4.1 above and
// below it.
void arrowHead(QPainter& p, QPointF tip, qreal angle, qreal size, QColor color)
{
    QPainterPath head;
    head.moveTo(tip);
    head.lineTo(tip + QPointF(std::cos(angle + 2.6) * size, std::sin(angle + 2.6) * size));
    head.lineTo(tip + QPointF(std::cos(angle - 2.6) * size, std::sin(angle - 2.6) * size));
    head.closeSubpath();
    p.setPen(outline(1.0, color.darker(150)));
    p.setBrush(color);
    p.drawPath(head);
}

void paintSheet(QPainter& p, const QRectF& r, qreal fold)
{
    QPainterPath sheet;
    sheet.moveTo(r.left(), r.top());
    sheet.lineTo(r.right() - fold, r.top());
    sheet.lineTo(r.right(), r.top() + fold);
    sheet.lineTo(r.right(), r.bottom());
    sheet.lineTo(r.left(), r.bottom());
    sheet.closeSubpath();
    p.setPen(outline());
    p.setBrush(vertical(r.top(), r.bottom(), QColor(255, 255, 255), QColor(232, 234, 236)));
    p.drawPath(sheet);
    // Left open on purpose of the stroke: the fill closes the triangle by itself, and its slanted
    // side has already been drawn as part of the sheet's outline.
    QPainterPath corner;
    corner.moveTo(r.right() - fold, r.top());
    corner.lineTo(r.right() - fold, r.top() + fold);
    corner.lineTo(r.right(), r.top() + fold);
    p.setBrush(QColor(210, 214, 218));
    p.drawPath(corner);
    p.setPen(outline(1.6, QColor(150, 156, 162)));
    // The text lines start below the fold and stop 4 units before the bottom edge. The sheet of
    // CreaManifesto (top 4, height 38, fold 8) gets five, at 16, 21, 26, 31 and 36.
    for (qreal y = r.top() + fold + 4; y < r.bottom() - 4; y += 5)
        p.drawLine(QPointF(r.left() + 4, y), QPointF(r.right() - 5, y));
}

void paintCalendar(QPainter& p, bool next)
{
    const QRectF body(6, 9, 34, 33);
    p.setPen(outline());
    p.setBrush(vertical(body.top(), body.bottom(), Qt::white, QColor(230, 233, 236)));
    p.drawRoundedRect(body, 3, 3);
    p.setBrush(vertical(9, 18, QColor(239, 80, 70), QColor(190, 30, 30)));
    QPainterPath band;
    band.addRoundedRect(QRectF(6, 9, 34, 9), 3, 3);
    p.drawPath(band);
    // rings
    p.setBrush(QColor(180, 186, 190));
    // The rings reach from 5 to 13 and overlap the red band, which starts at 9, so they must come
    // after it.
    p.drawRoundedRect(QRectF(13, 5, 4, 8), 2, 2);
    p.drawRoundedRect(QRectF(29, 5, 4, 8), 2, 2);
    // days
    p.setPen(Qt::NoPen);
    for (int row = 0; row < 4; ++row)
        for (int col = 0; col < 5; ++col) {
            const QRectF day(9.5 + col * 6, 21 + row * 5, 4, 3);
            // Only the calendar without the arrow marks a day: the cell at (21.5, 26), enlarged by
            // one unit on each side to 6 by 5.
            const bool marked = !next && row == 1 && col == 2;
            p.setBrush(marked ? QColor(204, 0, 0) : QColor(136, 144, 150));
            p.drawRect(marked ? day.adjusted(-1, -1, 1, 1) : day);
        }
    // Painted last, as the arrow covers some of the days at the lower right and runs past the
    // calendar's edge at 40 to 46.
    if (next) {
        QPainterPath arrow;
        arrow.moveTo(26, 33);
        arrow.lineTo(36, 33);
        arrow.lineTo(36, 28);
        arrow.lineTo(46, 37);
        arrow.lineTo(36, 46);
        arrow.lineTo(36, 41);
        arrow.lineTo(26, 41);
        arrow.closeSubpath();
        p.setPen(outline(1.2, QColor(32, 74, 135)));
        p.setBrush(vertical(28, 46, QColor(114, 159, 207), QColor(52, 101, 164)));
        p.drawPath(arrow);
    }
}

// Expects a painter already scaled to the 48-unit grid and leaves its pen and brush changed;
// PaintIcon takes care of both. Each case sets its own pen and brush before drawing, so no icon
// depends on what the caller had set.
void paintIcon48(QPainter& p, TIconId id)
{
    switch (id) {
    case TIconId::Impostazioni: {
        const QColor stone(236, 226, 200), stoneDark(120, 100, 62);
        p.setPen(outline(1.4, stoneDark));
        p.setBrush(vertical(6, 18, QColor(246, 238, 214), QColor(214, 198, 160)));
        QPolygonF pediment({QPointF(5, 17), QPointF(24, 6), QPointF(43, 17)});
        p.drawPolygon(pediment);
        p.setBrush(stone);
        p.drawRect(QRectF(6, 17, 36, 4));
        // Four columns, 8 units apart, filling the height from the beam's lower edge at 21 to the
        // step at 36.
        for (qreal x : {9.0, 17.0, 25.0, 33.0})
            p.drawRect(QRectF(x, 21, 5, 15));
        p.setBrush(QColor(214, 198, 160));
        p.drawRect(QRectF(5, 36, 38, 3.5));
        p.drawRect(QRectF(3, 39.5, 42, 4));
        // the Italian colours on the pediment
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(0, 146, 70));
        p.drawRect(QRectF(20, 12, 2.7, 3.5));
        p.setBrush(Qt::white);
        p.drawRect(QRectF(22.7, 12, 2.7, 3.5));
        p.setBrush(QColor(206, 43, 55));
        p.drawRect(QRectF(25.4, 12, 2.7, 3.5));
        // gear
        p.setPen(outline(1.2, QColor(46, 52, 54)));
        p.setBrush(vertical(28, 46, QColor(186, 189, 182), QColor(110, 114, 108)));
        // Drawn after the building so that the gear covers its lower right corner; with radius 10
        // around (37, 36) it still ends at 47, inside the grid.
        p.drawPath(gear(37, 36, 10));
        break;
    }
    case TIconId::Aggiornamento: {
        // The gradient's centre lies up and left of the globe's own centre (24, 24), which puts
        // the highlight there.
        QRadialGradient globe(QPointF(20, 18), 22);
        globe.setColorAt(0, QColor(190, 220, 250));
        globe.setColorAt(1, QColor(52, 101, 164));
        p.setPen(outline(1.4, QColor(32, 74, 135)));
        p.setBrush(globe);
        p.drawEllipse(QPointF(24, 24), 15, 15);
        p.setPen(outline(1.0, QColor(255, 255, 255, 150)));
        p.setBrush(Qt::NoBrush);
        p.drawEllipse(QPointF(24, 24), 6.5, 15);
        p.drawLine(QPointF(9, 24), QPointF(39, 24));
        const QColor green(78, 154, 6);
        QPen arc(green, 4.2);
        // Flat caps end the arcs exactly at their angles; other caps would stick out by half the
        // pen's width.
        arc.setCapStyle(Qt::FlatCap);
        p.setPen(arc);
        const QRectF ring(4, 4, 40, 40);
        // Qt counts arc angles in sixteenths of a degree, counter-clockwise from three o'clock.
        // The two arcs run from 20 to 150 and from 200 to 330 degrees, leaving gaps for the heads.
        p.drawArc(ring, 20 * 16, 130 * 16);
        p.drawArc(ring, 200 * 16, 130 * 16);
        // heads at the end of each arc (counter-clockwise on screen)
        const auto at = [](qreal deg) {
            // The sign is turned because y runs downwards, so that these angles agree with those
            // of drawArc; the radius of 20 is that of the ring.
            const qreal a = -deg * M_PI / 180;
            return QPointF(24 + 20 * std::cos(a), 24 + 20 * std::sin(a));
        };
        // The heads sit 8 degrees past the ends of the arcs. The first points down at about (4.5,
        // 19.5), the second up at about (43.5, 28.5), so each is the other turned by half a circle
        // around (24, 24).
        arrowHead(p, at(158) + QPointF(-1, 3), M_PI / 2 + 0.35, 8, green);
        arrowHead(p, at(338) + QPointF(1, -3), -M_PI / 2 + 0.35, 8, green);
        break;
    }
    case TIconId::AvvisiCorrente:
        paintCalendar(p, false);
        break;
    case TIconId::AvvisiSuccessivo:
        paintCalendar(p, true);
        break;
    case TIconId::Uscita: {
        p.setPen(outline());
        p.setBrush(QColor(85, 87, 83));
        p.drawRect(QRectF(8, 5, 24, 39));
        // The leaf keeps its left edge on the frame, while its free edge at 24 is shifted down, to
        // 9 and 47. That makes it look open and leaves the dark frame visible from 24 to 32.
        QPainterPath door;
        door.moveTo(8, 5);
        door.lineTo(24, 9);
        door.lineTo(24, 47);
        door.lineTo(8, 44);
        door.closeSubpath();
        p.setBrush(vertical(5, 47, QColor(193, 125, 17), QColor(143, 89, 2)));
        p.drawPath(door);
        p.setBrush(QColor(252, 233, 79));
        p.drawEllipse(QPointF(20.5, 27), 1.6, 1.6);
        QPainterPath arrow;
        arrow.moveTo(27, 21);
        arrow.lineTo(36, 21);
        arrow.lineTo(36, 15);
        arrow.lineTo(46, 25);
        arrow.lineTo(36, 35);
        arrow.lineTo(36, 29);
        arrow.lineTo(27, 29);
        arrow.closeSubpath();
        p.setPen(outline(1.2, QColor(164, 0, 0)));
        p.setBrush(vertical(15, 35, QColor(239, 41, 41), QColor(204, 0, 0)));
        p.drawPath(arrow);
        break;
    }
    case TIconId::CreaManifesto: {
        paintSheet(p, QRectF(7, 4, 27, 38), 8);
        QRadialGradient g(QPointF(34, 33), 12);
        g.setColorAt(0, QColor(138, 226, 52));
        g.setColorAt(1, QColor(78, 154, 6));
        p.setPen(outline(1.3, QColor(60, 110, 10)));
        p.setBrush(g);
        p.drawEllipse(QPointF(36, 36), 10, 10);
        p.setPen(QPen(Qt::white, 3.4, Qt::SolidLine, Qt::FlatCap));
        p.drawLine(QPointF(36, 30), QPointF(36, 42));
        p.drawLine(QPointF(30, 36), QPointF(42, 36));
        break;
    }
    case TIconId::CreaDaArchivio: {
        // The sheet comes first: the lid, from 16 downwards, and the box then hide its lower part,
        // so that it seems to stick out.
        paintSheet(p, QRectF(13, 3, 22, 24), 6);
        p.setPen(outline(1.4, QColor(110, 70, 10)));
        p.setBrush(vertical(22, 44, QColor(233, 185, 110), QColor(193, 125, 17)));
        p.drawRect(QRectF(6, 22, 36, 22));
        p.setBrush(vertical(16, 23, QColor(240, 200, 130), QColor(206, 145, 50)));
        p.drawRect(QRectF(4, 16, 40, 7));
        p.setBrush(QColor(255, 255, 255, 210));
        p.drawRoundedRect(QRectF(17, 28, 14, 6), 2, 2);
        break;
    }
    case TIconId::Manuale: {
        p.setPen(outline());
        p.setBrush(QColor(245, 245, 240));
        // The pages reach 2 units further right and 3 further down than the cover painted over
        // them, and show there as a rim.
        p.drawRect(QRectF(12, 8, 28, 37));
        p.setBrush(vertical(4, 42, QColor(114, 159, 207), QColor(32, 74, 135)));
        p.drawRoundedRect(QRectF(8, 4, 30, 38), 2.5, 2.5);
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(20, 50, 100, 120));
        p.drawRect(QRectF(8.8, 4.8, 4, 36.4));
        p.setBrush(Qt::white);
        p.drawRoundedRect(QRectF(17, 11, 17, 9), 1.5, 1.5);
        p.setPen(QPen(QColor(32, 74, 135), 1.4));
        p.drawLine(QPointF(19.5, 14), QPointF(31.5, 14));
        p.drawLine(QPointF(19.5, 17), QPointF(28, 17));
        break;
    }
    case TIconId::Info: {
        QRadialGradient g(QPointF(19, 16), 26);
        g.setColorAt(0, QColor(140, 185, 235));
        g.setColorAt(1, QColor(32, 74, 135));
        p.setPen(outline(1.4, QColor(20, 50, 100)));
        p.setBrush(g);
        p.drawEllipse(QPointF(24, 24), 20, 20);
        p.setPen(Qt::NoPen);
        p.setBrush(Qt::white);
        p.drawEllipse(QPointF(24, 13.5), 3.2, 3.2);
        p.drawRoundedRect(QRectF(21, 19.5, 6, 17), 1.5, 1.5);
        p.drawRoundedRect(QRectF(18.5, 34, 11, 3), 1, 1);
        p.drawRoundedRect(QRectF(18.5, 19.5, 5, 2.6), 1, 1);
        break;
    }
    case TIconId::Programma:
        // The picture's 240 by 250 grid is squeezed into a square here, so it becomes slightly
        // flatter (factors 0.2 and 0.192).
        PaintPinnedSheet(p, QRectF(0, 0, 48, 48));
        break;
    }
}

// Adapts the drawing code to QIcon, so that an icon is painted at the size asked for instead of
// being scaled from a stored image. Modes other than Disabled look alike, and the on/off state has
// no effect.
class TPaintedIconEngine : public QIconEngine {
public:
    explicit TPaintedIconEngine(TIconId id) : m_id(id) {}

    void paint(QPainter* painter, const QRect& rect, QIcon::Mode mode, QIcon::State state) override
    {
        if (mode == QIcon::Disabled) {
            // Greying works on finished pixels, which the target painter doesn't offer, so this
            // mode goes through an image. There is no endless recursion, since pixmap calls
            // PaintIcon and not paint.
            painter->drawPixmap(rect, pixmap(rect.size(), mode, state));
            return;
        }
        PaintIcon(*painter, m_id, rect);
    }

    QPixmap pixmap(const QSize& size, QIcon::Mode mode, QIcon::State) override
    {
        QImage image(size, QImage::Format_ARGB32_Premultiplied);
        // A new QImage holds undefined pixels; without the fill they would show around the
        // drawing.
        image.fill(Qt::transparent);
        {
            // The inner block ends the painter before the pixels are read and changed below.
            QPainter p(&image);
            PaintIcon(p, m_id, QRectF(0, 0, size.width(), size.height()));
        }
        if (mode == QIcon::Disabled) {
            for (int y = 0; y < image.height(); ++y) {
                auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
                for (int x = 0; x < image.width(); ++x) {
                    const QRgb c = line[x];
                    const int a = qAlpha(c) * 45 / 100;
                    // Grey never exceeds alpha, as the premultiplied format demands. An opaque red
                    // of (204, 0, 0) has grey 70 and becomes 31 with alpha 114.
                    const int grey = qGray(c) * 45 / 100;  // premultiplied: scaled with alpha
                    line[x] = qRgba(grey, grey, grey, a);
                }
            }
        }
        return QPixmap::fromImage(image);
    }

    QSize actualSize(const QSize& size, QIcon::Mode, QIcon::State) override { return size; }
    QIconEngine* clone() const override { return new TPaintedIconEngine(m_id); }
    QString key() const override { return QStringLiteral("coriva-painted"); }

private:
    TIconId m_id;
};

} // namespace

// The size is in pixels, not points, so text keeps its proportion to layouts given in pixels or
// grid units whatever the screen's resolution. It must be greater than zero.
QFont TahomaFont(int pixelSize, bool bold)
{
    QFont font;
    // Where Tahoma is missing, a narrow sans serif keeps the designed widths.
    font.setFamilies({QStringLiteral("Tahoma"), QStringLiteral("Liberation Sans"), QStringLiteral("Arial"),
                      QStringLiteral("DejaVu Sans")});
    font.setPixelSize(pixelSize);
    font.setBold(bold);
    return font;
}

QIcon CorivaIcon(TIconId id)
{
    // The QIcon takes ownership of the engine and deletes it.
    return QIcon(new TPaintedIconEngine(id));
}

void PaintIcon(QPainter& painter, TIconId id, const QRectF& rect)
{
    // The shorter side sets the scale and the rest is split evenly: a rectangle of 100 by 60 gives
    // side 60, a shift of 20 to the right and the factor 1.25. The shift comes before the scaling
    // because it's measured in the caller's units.
    const qreal side = std::min(rect.width(), rect.height());
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.translate(rect.left() + (rect.width() - side) / 2, rect.top() + (rect.height() - side) / 2);
    painter.scale(side / 48.0, side / 48.0);
    paintIcon48(painter, id);
    painter.restore();
}

void PaintPinnedSheet(QPainter& p, const QRectF& rect)
{
    // Design grid 240 x 250.
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    p.translate(rect.topLeft());
    p.scale(rect.width() / 240.0, rect.height() / 250.0);

    p.save();
    // Moves the origin near the middle of the sheet before turning, so that the sheet tilts in
    // place, 4 degrees counter-clockwise. Up to the matching restore, coordinates count from this
    // point, and the shadow and print tilt along.
    p.translate(120, 130);
    p.rotate(-4);
    const QRectF sheet(-88, -108, 176, 222);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(0, 0, 0, 45));
    p.drawRect(sheet.translated(6, 7));
    p.setPen(QPen(QColor(150, 156, 162), 1.2));
    p.setBrush(vertical(sheet.top(), sheet.bottom(), QColor(255, 255, 255), QColor(236, 238, 240)));
    p.drawRect(sheet);
    // a small coat of arms at the head of the poster
    QPainterPath shield;
    shield.moveTo(-12, -92);
    shield.lineTo(12, -92);
    shield.lineTo(12, -78);
    shield.quadTo(12, -66, 0, -60);
    shield.quadTo(-12, -66, -12, -78);
    shield.closeSubpath();
    p.setPen(QPen(QColor(32, 74, 135), 1.5));
    p.setBrush(vertical(-92, -60, QColor(114, 159, 207), QColor(52, 101, 164)));
    p.drawPath(shield);
    // title and text lines
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(60, 64, 70));
    p.drawRect(QRectF(-58, -50, 116, 7));
    p.setBrush(QColor(120, 126, 132));
    p.drawRect(QRectF(-40, -37, 80, 4));
    p.setBrush(QColor(168, 174, 180));
    for (int i = 0; i < 10; ++i) {
        // Every fourth line is shorter, like the end of a paragraph: those with i = 3 and 7, at y
        // 10 and 50.
        const qreal w = (i % 4 == 3) ? 90 : 140;
        p.drawRect(QRectF(-70, -20 + i * 10, w, 3.5));
    }
    p.setBrush(QColor(204, 0, 0));
    p.drawRect(QRectF(10, 92, 60, 3.5));
    // Back to the upright grid, so the pin doesn't tilt with the sheet.
    p.restore();

    // the red pushpin at the top left corner
    p.setPen(QPen(QColor(90, 90, 90), 3, Qt::SolidLine, Qt::RoundCap));
    // The needle goes first; its upper end at (44, 42) lies within the head's radius of 16 and is
    // covered by it.
    p.drawLine(QPointF(44, 42), QPointF(56, 56));
    QRadialGradient head(QPointF(34, 28), 22);
    head.setColorAt(0, QColor(255, 140, 130));
    head.setColorAt(0.5, QColor(220, 20, 20));
    head.setColorAt(1, QColor(130, 0, 0));
    p.setPen(QPen(QColor(110, 0, 0), 1.5));
    p.setBrush(head);
    p.drawEllipse(QPointF(38, 34), 16, 16);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(255, 255, 255, 170));
    p.drawEllipse(QPointF(33, 28), 5, 3.5);
    p.restore();
}

void PaintLogo(QPainter& p, const QRectF& rect)
{
    // Design grid 211 x 100.
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    p.translate(rect.topLeft());
    p.scale(rect.width() / 211.0, rect.height() / 100.0);
    // a shield in the Italian colours
    QPainterPath shield;
    shield.moveTo(8, 12);
    shield.lineTo(66, 12);
    shield.lineTo(66, 50);
    shield.quadTo(66, 78, 37, 92);
    shield.quadTo(8, 78, 8, 50);
    shield.closeSubpath();
    p.save();
    // The clip cuts the three plain stripes to the shield's shape. They overlap by half a unit (8
    // to 28, 27.5 to 47.5, 47 to 67), so that no seam shows between them.
    p.setClipPath(shield);
    p.fillRect(QRectF(8, 12, 20, 80), QColor(0, 146, 70));
    p.fillRect(QRectF(27.5, 12, 20, 80), Qt::white);
    p.fillRect(QRectF(47, 12, 20, 80), QColor(206, 43, 55));
    // Lifts the clip before the outline is drawn, which would otherwise lose the outer half of its
    // width.
    p.restore();
    p.setPen(QPen(QColor(0, 0, 90), 3));
    p.setBrush(Qt::NoBrush);
    p.drawPath(shield);
    // the words
    QFont big = TahomaFont(30, true);
    big.setItalic(true);
    // Shrink the word until it fits where Tahoma is not installed.
    while (big.pixelSize() > 12 && QFontMetricsF(big).horizontalAdvance(QStringLiteral("Manifesti")) > 132)
        big.setPixelSize(big.pixelSize() - 1);
    p.setFont(big);
    p.setPen(QColor(0, 0, 110));
    p.drawText(QRectF(74, 14, 137, 40), Qt::AlignLeft | Qt::AlignVCenter, QStringLiteral("Manifesti"));
    QFont small = TahomaFont(15, false);
    // The same fitting for the second line, from 15 down to 8 at the least; from 76 it ends by 208
    // when it fits.
    while (small.pixelSize() > 8
           && QFontMetricsF(small).horizontalAdvance(QStringLiteral("per gli Enti locali")) > 132)
        small.setPixelSize(small.pixelSize() - 1);
    p.setFont(small);
    p.setPen(QColor(40, 60, 120));
    p.drawText(QRectF(76, 54, 135, 22), Qt::AlignLeft | Qt::AlignVCenter, QStringLiteral("per gli Enti locali"));
    p.setPen(QPen(QColor(204, 0, 0), 3, Qt::SolidLine, Qt::RoundCap));
    p.drawLine(QPointF(76, 82), QPointF(200, 82));
    p.restore();
}

#pragma once
// The program's icons and the pictures of the splash window, drawn in code
// (so they are sharp at any size and need no image plug-in). One coherent
// set: soft fills, a darker outline, a 48-unit design grid.
#include <QFont>
#include <QIcon>

class QPainter;
class QRectF;

enum class TIconId {
    Impostazioni,      // the body's settings: a town hall with a gear
    Aggiornamento,     // software update: a globe with two turning arrows
    AvvisiCorrente,    // notices of this month: a calendar with today marked
    AvvisiSuccessivo,  // notices of next month: a calendar with an arrow
    Uscita,            // exit: a door with an arrow
    CreaManifesto,     // a new poster: a sheet with a plus
    CreaDaArchivio,    // a poster from the archive: a box with a sheet
    Manuale,           // the user manual: a book
    Info,              // the information box: an "i"
    Programma,         // the program itself: a pinned sheet
};

QIcon CorivaIcon(TIconId id);
// Draws the icon into rect (any size; the drawing keeps its proportions
// inside the largest centred square).
void PaintIcon(QPainter& painter, TIconId id, const QRectF& rect);

// The splash window's pictures: a sheet of paper held by a red pushpin at
// its top left, and the program's logo. Both fill rect (stretched).
void PaintPinnedSheet(QPainter& painter, const QRectF& rect);
void PaintLogo(QPainter& painter, const QRectF& rect);

// Tahoma at a pixel size, falling back to a narrow sans serif.
QFont TahomaFont(int pixelSize, bool bold = false);

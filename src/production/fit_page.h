#pragma once
// A text that runs past its first page: what would be cut from the poster,
// and the offer to fit it, shrinking the whole text evenly until it fits one
// page. Shared by the editing window and the headless road.
#include <QString>

class QTextDocument;

namespace production {

// The smallest factor the text is shrunk by: a body of 14 pt stays at 9.8 pt
// and the 12 pt of a table's cells at 8.4 pt, still readable on a wall.
inline constexpr double kMinimumFitScale = 0.7;

// The lines of the text that lie past the end of its first page (the
// document's page size as it is laid out): how many, and the first of them.
struct TPageCut {
    int Lines = 0;
    QString FirstLine;  // trimmed, at most 60 characters
};
TPageCut CutAfterFirstPage(const QTextDocument& doc);

// "le ultime N righe, dalla riga '…'" (one line: "l'ultima riga, '…'").
QString DescribeCut(const TPageCut& cut);

// Shrinks every font size, paragraph spacing, indent, fixed line height and
// picture of the text by one factor, the largest (in steps of one per cent)
// with which the text fits its first page, down to minimumScale. Returns the
// factor used: 1 when the text already fits (nothing changed), 0 when even
// minimumScale does not make it fit (nothing changed either). The change is
// one step of the document's undo history.
double FitToOnePage(QTextDocument& doc, double minimumScale = kMinimumFitScale);

} // namespace production

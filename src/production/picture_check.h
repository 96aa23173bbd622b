#pragma once
// A picture chosen for the poster (the coat of arms in the settings, a
// background in "Scelta del modello") is checked when it is chosen, so that
// the person learns at once, not from a poster that comes out without it.
#include <QString>

namespace production {

// Why the file at path cannot be used on the poster, in Italian ("il file non
// esiste", "non contiene un'immagine che il programma sappia leggere", …), or
// an empty text when it can. A picture larger than the page needs is
// usable: the poster reads it scaled down.
QString PosterPictureProblem(const QString& path);

// "Il file «…» non può essere usato come <what>: <problem>."
QString MsgPictureRefused(const QString& path, const QString& what, const QString& problem);

} // namespace production

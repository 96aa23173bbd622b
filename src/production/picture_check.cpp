// The check of a picture chosen for the poster.
#include "production/picture_check.h"

#include <QFileInfo>
#include <QImage>
#include <QImageReader>

#include "production/composition.h"

namespace production {

QString PosterPictureProblem(const QString& path)
{
    if (path.trimmed().isEmpty())
        return {};
    const QFileInfo info(path);
    if (!info.exists())
        return QStringLiteral("il file non esiste");
    if (!info.isFile())
        return QStringLiteral("non \u00E8 un file");
    if (info.size() > kMaxPosterPictureBytes)
        return QStringLiteral("il file \u00E8 troppo grande (oltre %1 MB)").arg(kMaxPosterPictureBytes / (1024 * 1024));
    QImageReader reader(path);
    reader.setAllocationLimit(kPosterPictureAllocationMb);
    const QSize size = reader.size();
    if (!reader.canRead() || (size.isValid() && size.isEmpty()))
        return QStringLiteral("non contiene un'immagine che il programma sappia leggere");
    // Decoded small, as a thumbnail: a damaged picture shows here, a big one
    // costs no more than its scaled reading on the poster.
    if (size.isValid())
        reader.setScaledSize(size.scaled(QSize(256, 256), Qt::KeepAspectRatio).expandedTo(QSize(1, 1)));
    if (reader.read().isNull())
        return QStringLiteral("l'immagine \u00E8 danneggiata o non si pu\u00F2 leggere");
    return {};
}

QString MsgPictureRefused(const QString& path, const QString& what, const QString& problem)
{
    return QStringLiteral("Il file \u00AB%1\u00BB non pu\u00F2 essere usato come %2: %3.")
        .arg(QFileInfo(path).fileName().isEmpty() ? path : QFileInfo(path).fileName(), what, problem);
}

} // namespace production

#include "production/catalogue_pictures.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImageReader>

namespace production {

QImage LoadCataloguePicture(const QString& catalogueFolder, const QString& src)
{
    if (catalogueFolder.isEmpty() || src.trimmed().isEmpty())
        return {};
    const QString root = QFileInfo(catalogueFolder).canonicalFilePath();
    if (root.isEmpty())
        return {};
    // A name, or a file: address; any other scheme (http:, qrc:, data:...) is no catalogue file.
    QString path = src.trimmed();
    const QUrl url(path);
    if (url.scheme().compare(QLatin1String("file"), Qt::CaseInsensitive) == 0)
        path = url.toLocalFile();
    else if (url.scheme().size() > 1)
        return {};
    path.replace(QLatin1Char('\\'), QLatin1Char('/'));  // names written on Windows
    const QFileInfo info(QDir(root).absoluteFilePath(path));
    // Every link and ".." resolved: still inside the catalogue folder.
    const QString real = info.canonicalFilePath();
    if (real.isEmpty() || !real.startsWith(root + QLatin1Char('/')))
        return {};
    const QFileInfo target(real);
    if (!target.isFile() || target.size() > kMaxCataloguePictureBytes)
        return {};
    QFile file(real);
    if (!file.open(QIODevice::ReadOnly) || file.size() > kMaxCataloguePictureBytes)
        return {};
    QImageReader reader(&file);
    // No decoding may take more than this, whatever the header claims.
    reader.setAllocationLimit(64);
    // The size the header claims, before anything is decoded.
    const QSize size = reader.size();
    if (!size.isValid() || qint64(size.width()) * size.height() > kMaxCataloguePicturePixels)
        return {};
    QImage image;
    if (!reader.read(&image))
        return {};
    return image;
}

QVariant CatalogueResource(const QString& catalogueFolder, int type, const QUrl& name)
{
    if (type != QTextDocument::ImageResource)
        return {};
    const QString src = name.isLocalFile() ? name.toLocalFile() : name.toString();
    const QImage image = LoadCataloguePicture(catalogueFolder, src);
    if (!image.isNull())
        return image;
    // A refused picture shows as one transparent pixel: given nothing, the
    // text layout would load the name from the disk by itself.
    QImage none(1, 1, QImage::Format_ARGB32);
    none.fill(Qt::transparent);
    return none;
}

} // namespace production

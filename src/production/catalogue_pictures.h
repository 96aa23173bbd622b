#pragma once
// Pictures that question texts and notices show (<IMG SRC=...>): only files
// shipped with the catalogue. A name is taken relative to the catalogue
// folder; once every link in it is resolved it must still lie inside that
// folder, be a regular file no larger than the picture limit, and hold a
// picture of reasonable size. Anything else shows no picture: other local
// files, devices, addresses of other kinds, ".." or a link leading out.
#include <utility>

#include <QImage>
#include <QString>
#include <QTextDocument>
#include <QUrl>
#include <QVariant>

namespace production {

inline constexpr qint64 kMaxCataloguePictureBytes = qint64(16) * 1024 * 1024;
inline constexpr qint64 kMaxCataloguePicturePixels = 50'000'000;

// The picture named src, or a null image when it is not one the catalogue ships.
QImage LoadCataloguePicture(const QString& catalogueFolder, const QString& src);

// For loadResource overrides: the picture of an image resource (as a QImage
// in a QVariant; a refused one is a single transparent pixel, never nothing,
// or Qt's text layout would read the file itself), nothing for every other
// kind of resource (style sheets among them).
QVariant CatalogueResource(const QString& catalogueFolder, int type, const QUrl& name);

// A text document whose pictures come only from the catalogue folder
// (empty folder: no pictures at all).
class TCatalogueTextDocument : public QTextDocument {
public:
    explicit TCatalogueTextDocument(QString catalogueFolder, QObject* parent = nullptr)
        : QTextDocument(parent), m_folder(std::move(catalogueFolder))
    {
    }

protected:
    QVariant loadResource(int type, const QUrl& name) override { return CatalogueResource(m_folder, type, name); }

private:
    QString m_folder;
};

} // namespace production

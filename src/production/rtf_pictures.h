#pragma once
// Pictures of RTF picture groups (\pict) as images. PNG and JPEG data is
// read as it is; the metafiles the template engine writes (\emfblip, and
// \wmetafile with eoGraphicsWmfCompatible) carry one stretched device-
// independent bitmap, which is what we show. Nothing here throws: data that
// cannot be read gives a null image.
#include <QByteArray>
#include <QImage>
#include <QSizeF>

namespace production {

enum class PictureKind { Unknown, Png, Jpeg, Emf, Wmf, Dib };

struct DecodedPicture {
    QImage image;
    // The picture's own physical size in twips when the data carries one
    // (an enhanced metafile's frame), else empty.
    QSizeF naturalTwips;
};

DecodedPicture DecodePicture(PictureKind kind, const QByteArray& data);

// A device-independent bitmap (BITMAPINFO + bits, no file header).
QImage DecodeDib(const QByteArray& dib);
// The largest bitmap drawn by an enhanced metafile (EMR_STRETCHDIBITS and
// its relatives); frameHimetric receives the header's frame size in 0.01 mm.
QImage DecodeEmfBitmap(const QByteArray& emf, QSizeF* frameHimetric = nullptr);
// The largest bitmap drawn by a Windows metafile (META_STRETCHDIB,
// META_DIBSTRETCHBLT, META_DIBBITBLT, META_SETDIBTODEV).
QImage DecodeWmfBitmap(const QByteArray& wmf);

} // namespace production

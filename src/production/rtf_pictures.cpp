/*
 * Turns the raw bytes of a picture into a QImage, with Qt's image reader doing all the pixel
 * decoding. DecodePicture picks the route: PNG and JPEG bytes go straight to the reader, while a
 * bare bitmap first gets a file header in DecodeDib. The two metafile decoders don't replay
 * drawing; they walk the records, cut out embedded bitmaps, pass them through DecodeDib and keep
 * the one with the most pixels. Failure at any stage shows up as a null image, and no state is
 * kept between calls.
 */
#include "production/rtf_pictures.h"

#include <QBuffer>
#include <QImageReader>

#include <cstdint>

namespace production {
namespace {

uint32_t u32(const QByteArray& b, qsizetype at)
{
    // Reading past the end gives 0, so callers can fetch header fields before checking the length
    // and let their own tests on the value reject short data.
    if (at < 0 || at + 4 > b.size())
        return 0;
    const auto* p = reinterpret_cast<const unsigned char*>(b.constData()) + at;
    return uint32_t(p[0]) | (uint32_t(p[1]) << 8) | (uint32_t(p[2]) << 16) | (uint32_t(p[3]) << 24);
}

int32_t i32(const QByteArray& b, qsizetype at)
{
    return int32_t(u32(b, at));
}

uint16_t u16(const QByteArray& b, qsizetype at)
{
    if (at < 0 || at + 2 > b.size())
        return 0;
    const auto* p = reinterpret_cast<const unsigned char*>(b.constData()) + at;
    return uint16_t(p[0] | (p[1] << 8));
}

void put32(QByteArray& b, uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        b.append(char((v >> (8 * i)) & 0xFF));
}

// A null format lets Qt work out the type from the content.
QImage readImage(const QByteArray& data, const char* format)
{
    QBuffer buffer;
    buffer.setData(data);
    if (!buffer.open(QIODevice::ReadOnly))
        return {};
    QImageReader reader(&buffer, format);
    reader.setAutoTransform(false);
    QImage image = reader.read();
    return image;
}

// The larger of two candidate images, by pixel count.
void keepLarger(QImage& best, QImage candidate)
{
    if (candidate.isNull())
        return;
    // The products are 64-bit because width times height can overflow an int. On a tie the earlier
    // image stays.
    if (best.isNull() || qint64(candidate.width()) * candidate.height() > qint64(best.width()) * best.height())
        best = std::move(candidate);
}

} // namespace

QImage DecodeDib(const QByteArray& dib)
{
    const uint32_t headerSize = u32(dib, 0);
    if (headerSize < 12 || headerSize > uint32_t(dib.size()))
        return {};
    uint32_t colours = 0;
    uint32_t entrySize = 4;
    uint32_t masks = 0;
    if (headerSize == 12) { // BITMAPCOREHEADER
        const uint16_t bits = u16(dib, 10);
        entrySize = 3;
        // A palette has one entry per possible pixel value: 4 bits give 16 entries, here of 3
        // bytes each, so 48 bytes.
        colours = bits <= 8 ? (1u << bits) : 0;
    } else {
        if (headerSize < 40)
            return {};
        const uint16_t bits = u16(dib, 14);
        const uint32_t compression = u32(dib, 16);
        const uint32_t used = u32(dib, 32);
        // A used count of 0 means the full palette for up to 8 bits per pixel, and no palette
        // above that.
        colours = used ? used : (bits <= 8 ? (1u << bits) : 0);
        if (colours > 256 && bits <= 8)
            colours = 256;
        // Only the 40-byte header has its colour masks after it, three or four of 4 bytes; longer
        // headers hold them inside.
        if (headerSize == 40 && (compression == 3 || compression == 6))
            masks = compression == 3 ? 12 : 16;
    }
    // Where the pixels start in the finished file. A 40-byte header with 256 colours gives 14 + 40
    // + 0 + 1024 = 1078. The sum is 64-bit so that a huge colour count cannot wrap round and pass
    // the test below.
    const quint64 offset = 14ull + headerSize + masks + quint64(colours) * entrySize;
    if (offset > quint64(dib.size()) + 14)
        return {};
    QByteArray bmp;
    bmp.reserve(dib.size() + 14);
    bmp.append("BM", 2);
    put32(bmp, uint32_t(dib.size() + 14));
    put32(bmp, 0);
    put32(bmp, uint32_t(offset));
    bmp.append(dib);
    return readImage(bmp, "BMP");
}

QImage DecodeEmfBitmap(const QByteArray& emf, QSizeF* frameHimetric)
{
    // EMR_HEADER: type 1, " EMF" signature at offset 40.
    if (u32(emf, 0) != 1 || u32(emf, 40) != 0x464D4520)
        return {};
    // Filled in before the records are walked, so the caller gets the frame even if no bitmap is
    // found.
    if (frameHimetric) {
        const int32_t l = i32(emf, 24), t = i32(emf, 28), r = i32(emf, 32), b = i32(emf, 36);
        *frameHimetric = QSizeF(double(r) - l, double(b) - t);
    }
    QImage best;
    qsizetype at = 0;
    int guard = 0;
    while (at + 8 <= emf.size() && ++guard < 1000000) {
        const uint32_t type = u32(emf, at);
        const uint32_t size = u32(emf, at + 4);
        // A size below 8 could stop the walk from advancing. A bad record ends the loop, but the
        // best image so far is still returned.
        if (size < 8 || size % 4 != 0 || quint64(at) + size > quint64(emf.size()))
            break;
        const QByteArray rec = emf.mid(at, size);
        qsizetype offBmi = -1, cbBmi = 0, offBits = -1, cbBits = 0;
        switch (type) {
        case 81: // EMR_STRETCHDIBITS
        case 80: // EMR_SETDIBITSTODEVICE
            offBmi = u32(rec, 48), cbBmi = u32(rec, 52), offBits = u32(rec, 56), cbBits = u32(rec, 60);
            break;
        case 76: // EMR_BITBLT
        case 77: // EMR_STRETCHBLT
            offBmi = u32(rec, 84), cbBmi = u32(rec, 88), offBits = u32(rec, 92), cbBits = u32(rec, 96);
            break;
        default:
            break;
        }
        if (offBmi > 0 && cbBmi > 0 && offBits > 0 && quint64(offBmi) + cbBmi <= quint64(size)
            && quint64(offBits) + cbBits <= quint64(size)) {
            // The header and the pixels may lie apart in the record; DecodeDib needs them back to
            // back.
            QByteArray dib = rec.mid(offBmi, cbBmi);
            dib.append(rec.mid(offBits, cbBits));
            keepLarger(best, DecodeDib(dib));
        }
        if (type == 14) // EMR_EOF
            break;
        at += size;
    }
    return best;
}

QImage DecodeWmfBitmap(const QByteArray& wmfData)
{
    QByteArray wmf = wmfData;
    if (u32(wmf, 0) == 0x9AC6CDD7u) // placeable header
        wmf = wmf.mid(22);
    const uint16_t headerWords = u16(wmf, 2);
    if ((u16(wmf, 0) != 1 && u16(wmf, 0) != 2) || headerWords != 9)
        return {};
    QImage best;
    qsizetype at = 18;
    int guard = 0;
    while (at + 6 <= wmf.size() && ++guard < 1000000) {
        // Record sizes count 16-bit words, so a stored 20 means 40 bytes.
        const quint64 bytes = quint64(u32(wmf, at)) * 2;
        const uint16_t function = u16(wmf, at + 4);
        if (bytes < 6 || quint64(at) + bytes > quint64(wmf.size()))
            break;
        if (function == 0) // META_EOF
            break;
        qsizetype dibAt = -1;
        switch (function) {
        case 0x0F43: dibAt = 28; break;                                  // META_STRETCHDIB
        // This record type can come without a bitmap, so it counts only if more than 12 bytes, the
        // smallest bitmap header, follow the offset.
        case 0x0B41: if (bytes > 26 + 12) dibAt = 26; break;             // META_DIBSTRETCHBLT
        case 0x0940: if (bytes > 22 + 12) dibAt = 22; break;             // META_DIBBITBLT
        case 0x0D33: dibAt = 24; break;                                  // META_SETDIBTODEV
        default: break;
        }
        if (dibAt > 0 && quint64(dibAt) < bytes)
            keepLarger(best, DecodeDib(wmf.mid(at + dibAt, qsizetype(bytes) - dibAt)));
        at += qsizetype(bytes);
    }
    return best;
}

DecodedPicture DecodePicture(PictureKind kind, const QByteArray& data)
{
    DecodedPicture out;
    switch (kind) {
    case PictureKind::Png:
        out.image = readImage(data, "PNG");
        break;
    case PictureKind::Jpeg:
        out.image = readImage(data, "JPEG");
        break;
    case PictureKind::Emf: {
        QSizeF frame;
        out.image = DecodeEmfBitmap(data, &frame);
        // 2540 hundredths of a millimetre make an inch, or 1440 twips. An empty or inverted frame,
        // or data rejected as a metafile, leaves naturalTwips unset.
        if (frame.width() > 0 && frame.height() > 0)
            out.naturalTwips = QSizeF(frame.width() * 1440.0 / 2540.0, frame.height() * 1440.0 / 2540.0);
        break;
    }
    case PictureKind::Wmf:
        out.image = DecodeWmfBitmap(data);
        break;
    case PictureKind::Dib:
        out.image = DecodeDib(data);
        break;
    case PictureKind::Unknown:
        // Some writers put a PNG or JPEG without saying which: try by content.
        out.image = readImage(data, nullptr);
        break;
    }
    // The data may not match its declared kind, so a failed PNG, JPEG or bitmap is tried again by
    // content. Unknown has already had that attempt.
    if (out.image.isNull() && kind != PictureKind::Unknown && kind != PictureKind::Emf && kind != PictureKind::Wmf)
        out.image = readImage(data, nullptr);
    return out;
}

} // namespace production

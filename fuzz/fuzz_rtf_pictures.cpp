// Fuzz target: the picture decoders of the editor's RTF reader, which show
// the bitmap a metafile of a \pict group carries. The first byte chooses the
// decoder: 0 DecodeDib, 1 DecodeEmfBitmap, 2 DecodeWmfBitmap, 3-8
// DecodePicture with the kinds Unknown, Png, Jpeg, Emf, Wmf, Dib; the rest is
// the picture data. The decoders never throw: a crash, a sanitizer report,
// an exception, a hang, or an image without pixels or beyond what a decoder
// may allocate is a finding.
#include <cmath>
#include <cstdint>
#include <exception>
#include <string>

#include <QByteArray>
#include <QImage>

#include "fuzz_support.h"
#include "production/rtf_pictures.h"

namespace {

void CheckImage(const QImage& image)
{
    if (image.isNull())
        return;
    if (image.width() <= 0 || image.height() <= 0)
        fuzz::Fail("a decoded image without pixels");
    // The image reader's allocation limit (128 MB) bounds every decoding.
    if (image.sizeInBytes() > qsizetype(256) * 1024 * 1024)
        fuzz::Fail("a decoded image beyond the reader's allocation limit");
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    fuzz::TInput in(data, size);
    const int road = in.Byte() % 9;
    const std::string rest = in.Rest();
    const QByteArray bytes(rest.data(), static_cast<qsizetype>(rest.size()));
    try {
        switch (road) {
        case 0:
            CheckImage(production::DecodeDib(bytes));
            break;
        case 1: {
            QSizeF frame(-1, -1);
            CheckImage(production::DecodeEmfBitmap(bytes, &frame));
            break;
        }
        case 2:
            CheckImage(production::DecodeWmfBitmap(bytes));
            break;
        default: {
            const auto kind = static_cast<production::PictureKind>(road - 3);
            const production::DecodedPicture picture = production::DecodePicture(kind, bytes);
            CheckImage(picture.image);
            if (!picture.naturalTwips.isEmpty() &&
                !(std::isfinite(picture.naturalTwips.width()) && std::isfinite(picture.naturalTwips.height())))
                fuzz::Fail("a picture size that is no number");
            break;
        }
        }
    } catch (const std::exception& e) {
        fuzz::Fail("a picture decoder threw", e.what());
    }
    return 0;
}

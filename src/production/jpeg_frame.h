#pragma once
// The frame header of a JPEG file: what the poster needs to put a JPEG into
// the PDF as it is (DCTDecode) without decoding it.
#include <optional>

#include <QByteArray>

namespace production {

// Size and colour components of a JPEG with 8-bit samples, from its frame header.
struct JpegFrame {
    int width = 0;
    int height = 0;
    int components = 0;
};

// The first frame header (SOF0-SOF15 but DHT, JPG and DAC) of a JPEG file,
// walking its marker segments from the start-of-image marker. Nothing when the
// bytes are no JPEG, a segment runs past the end, the samples are not 8-bit,
// or a scan or the end comes before any frame header.
std::optional<JpegFrame> ReadJpegFrame(const QByteArray& bytes);

}  // namespace production

/*
 * Finds the dimensions and component count of a JPEG by hopping from segment to segment, without
 * touching the image data. Each malformed step ends the walk with no result.
 */
#include "production/jpeg_frame.h"

namespace production {

std::optional<JpegFrame> ReadJpegFrame(const QByteArray& bytes)
{
    const auto byte = [&bytes](qsizetype i) { return static_cast<unsigned char>(bytes[i]); };
    if (bytes.size() < 4 || byte(0) != 0xFF || byte(1) != 0xD8)
        return std::nullopt;
    qsizetype i = 2;
    while (i + 4 <= bytes.size()) {
        if (byte(i) != 0xFF)
            return std::nullopt;
        const unsigned char marker = byte(i + 1);
        if (marker == 0xFF) {  // fill byte
            ++i;
            continue;
        }
        if (marker == 0x01 || (marker >= 0xD0 && marker <= 0xD7)) {  // no length
            i += 2;
            continue;
        }
        // Big-endian, and it counts its own two bytes: 00 11 is 17, so the next marker lies 19
        // bytes on from this one.
        const int length = (byte(i + 2) << 8) | byte(i + 3);
        if (length < 2 || i + 2 + length > bytes.size())
            return std::nullopt;
        const bool frame = marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 &&
                           marker != 0xCC;
        if (frame) {
            // Two bytes of length, one of precision, two each of height and width and one of
            // components make 8, the least that the reads below need.
            if (length < 8)
                return std::nullopt;
            const qsizetype p = i + 4;
            if (byte(p) != 8)  // sample precision
                return std::nullopt;
            JpegFrame f;
            f.height = (byte(p + 1) << 8) | byte(p + 2);
            f.width = (byte(p + 3) << 8) | byte(p + 4);
            f.components = byte(p + 5);
            return f;
        }
        if (marker == 0xDA || marker == 0xD9)  // scan or end before any frame header
            return std::nullopt;
        i += 2 + length;
    }
    return std::nullopt;
}

}  // namespace production

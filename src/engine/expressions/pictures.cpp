#include "engine/expressions/pictures.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <new>
#include <fstream>
#include <sstream>


// The decoder allocates through these: every byte it holds is counted
// against the picture's memory budget while it decodes (see DecodeBitmap).
namespace picture_memory {
void* Allocate(std::size_t size);
void* Reallocate(void* block, std::size_t size);
void Release(void* block);
} // namespace picture_memory

#define STBI_MALLOC(sz) picture_memory::Allocate(sz)
#define STBI_REALLOC(p, newsz) picture_memory::Reallocate(p, newsz)
#define STBI_FREE(p) picture_memory::Release(p)
#define STB_IMAGE_IMPLEMENTATION
#define STBI_NO_STDIO
#define STBI_ONLY_JPEG
#define STBI_ONLY_PNG
#define STBI_ONLY_BMP
#define STBI_ONLY_GIF
#define STBI_MAX_DIMENSIONS 65535
#if defined(__GNUC__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wunused-function"
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"
#pragma GCC diagnostic ignored "-Wsign-compare"
#pragma GCC diagnostic ignored "-Wimplicit-fallthrough"
#pragma GCC diagnostic ignored "-Wunused-but-set-variable"
#endif
#include <stb_image.h>
#if defined(__GNUC__)
#pragma GCC diagnostic pop
#endif

#include "engine/dataset.h"
#include "engine/limits.h"
#include "platform/platform.h"
#include "engine/expressions/udf.h"
#include "engine/expressions/value_output.h"
#include "text/cp1252.h"
#include "text/errors.h"

namespace picture_memory {

namespace {

// Each block carries its size in front of it, so that freeing and
// reallocating can count it; 16 bytes keep the block's alignment.
constexpr std::size_t kHead = 16;

// The budget of the decode running on this thread: bytes held now, and the
// most it may hold (0: no budget, outside a decode).
thread_local std::size_t tHeld = 0;
thread_local std::size_t tLimit = 0;

bool Fits(std::size_t more)
{
    return tLimit == 0 || (more <= tLimit && tHeld <= tLimit - more);
}

} // namespace

void* Allocate(std::size_t size)
{
    if (size > SIZE_MAX - kHead || !Fits(size))
        return nullptr;
    auto* block = static_cast<unsigned char*>(std::malloc(size + kHead));
    if (!block)
        return nullptr;
    std::memcpy(block, &size, sizeof size);
    tHeld += size;
    return block + kHead;
}

void Release(void* p)
{
    if (!p)
        return;
    auto* block = static_cast<unsigned char*>(p) - kHead;
    std::size_t size = 0;
    std::memcpy(&size, block, sizeof size);
    tHeld -= std::min(size, tHeld);
    std::free(block);
}

void* Reallocate(void* p, std::size_t size)
{
    if (!p)
        return Allocate(size);
    auto* block = static_cast<unsigned char*>(p) - kHead;
    std::size_t old = 0;
    std::memcpy(&old, block, sizeof old);
    if (size > old && (size > SIZE_MAX - kHead || !Fits(size - old)))
        return nullptr;
    auto* moved = static_cast<unsigned char*>(std::realloc(block, size + kHead));
    if (!moved)
        return nullptr;
    std::memcpy(moved, &size, sizeof size);
    tHeld = tHeld - std::min(old, tHeld) + size;
    return moved + kHead;
}

// Counts what a decode holds against a budget, from its start to its end.
class TBudget {
public:
    explicit TBudget(std::size_t limit)
    {
        tHeld = 0;
        tLimit = limit;
    }
    ~TBudget() { tLimit = 0; }
    TBudget(const TBudget&) = delete;
    TBudget& operator=(const TBudget&) = delete;
};

} // namespace picture_memory

// ------------------------------------------------------------ TPixelBuffer

void TPixelBuffer::TFree::operator()(std::uint8_t* p) const { picture_memory::Release(p); }

void TPixelBuffer::assign(std::size_t count, std::uint8_t value)
{
    fData.reset();
    fSize = 0;
    if (count == 0)
        return;
    auto* p = static_cast<std::uint8_t*>(picture_memory::Allocate(count));
    if (!p)
        throw std::bad_alloc();
    std::memset(p, value, count);
    fData.reset(p);
    fSize = count;
}

void TPixelBuffer::Adopt(std::uint8_t* block, std::size_t size)
{
    fData.reset(block);
    fSize = block ? size : 0;
}

namespace {

// The engine draws as a screen of 96 pixels per inch would.
constexpr int kScreenPixelsPerInch = 96;

// Nearest integer, halves to even.
long RoundEven(double v) { return std::lrint(v); }

// Low byte first, as both metafile formats and the bitmap header expect whatever the host's byte
// order: 24 is stored as 18 00.
void Put16(std::string& s, std::uint16_t v)
{
    s.push_back(static_cast<char>(v & 0xFF));
    s.push_back(static_cast<char>(v >> 8));
}

// Low byte first: 0x00CC0020 is stored as 20 00 CC 00.
void Put32(std::string& s, std::uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        s.push_back(static_cast<char>((v >> (8 * i)) & 0xFF));
}

// The cast keeps the two's complement bit pattern, so -1 is stored as FF FF FF FF.
void PutS32(std::string& s, std::int32_t v) { Put32(s, static_cast<std::uint32_t>(v)); }

// Reads four bytes, low byte first, with no range check: the caller must know that at + 4 does not
// exceed the size. The loop starts at the highest byte, so 20 45 4D 46 gives 0x464D4520.
std::uint32_t Get32(const std::string& s, std::size_t at)
{
    std::uint32_t v = 0;
    for (int i = 3; i >= 0; --i)
        v = (v << 8) | static_cast<unsigned char>(s[at + static_cast<std::size_t>(i)]);
    return v;
}

// Overwrites four bytes in place, the inverse of Get32 and under the same precondition. The string
// does not grow, so offsets and sizes stored elsewhere in it stay valid.
void Set32(std::string& s, std::size_t at, std::uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        s[at + static_cast<std::size_t>(i)] = static_cast<char>((v >> (8 * i)) & 0xFF);
}

// Where a picture's data goes: appended to the output as it is or as
// hexadecimal text, or only counted (to write the byte count of \bin first).
// The data is made piece by piece straight into the output, so a picture is
// never held as a bitmap, a metafile and a text at once.
class TSink {
public:
    enum class TMode { Count, Raw, Hex };
    TSink(std::string* out, TMode mode) : fOut(out), fMode(mode) {}

    bool Counting() const { return fMode == TMode::Count; }
    std::size_t Count() const { return fCount; }
    void Reserve(std::size_t bytes)
    {
        if (fOut && !Counting())
            fOut->reserve(fOut->size() + (fMode == TMode::Hex ? 2 * bytes : bytes));
    }
    void Append(const char* p, std::size_t n)
    {
        fCount += n;
        if (fMode == TMode::Raw) {
            fOut->append(p, n);
        } else if (fMode == TMode::Hex) {
            static const char kHex[] = "0123456789ABCDEF";
            const std::size_t at = fOut->size();
            fOut->resize(at + 2 * n);
            char* to = fOut->data() + at;
            for (std::size_t i = 0; i < n; ++i) {
                const auto b = static_cast<unsigned char>(p[i]);
                to[2 * i] = kHex[b >> 4];
                to[2 * i + 1] = kHex[b & 0x0F];
            }
        }
    }
    void Append(const std::string& s) { Append(s.data(), s.size()); }
    void Skip(std::size_t n) { fCount += n; }

private:
    std::string* fOut;
    TMode fMode;
    std::size_t fCount = 0;
};

// A device-independent bitmap of the picture: BITMAPINFOHEADER and 24-bit
// rows, the bottom row first, each padded to four bytes.
std::size_t DibStride(const TLoadedPicture& p) { return (static_cast<std::size_t>(p.Width) * 3 + 3) / 4 * 4; }
std::size_t DibBitsSize(const TLoadedPicture& p) { return DibStride(p) * static_cast<std::size_t>(p.Height); }

std::string DibHeader(const TLoadedPicture& p)
{
    std::string header;
    Put32(header, 40);
    PutS32(header, p.Width);
    PutS32(header, p.Height);
    Put16(header, 1);   // planes
    Put16(header, 24);  // bits per pixel
    Put32(header, 0);   // no compression
    Put32(header, static_cast<std::uint32_t>(DibBitsSize(p)));
    Put32(header, 3780);  // 96 pixels per inch
    Put32(header, 3780);
    Put32(header, 0);
    Put32(header, 0);
    return header;
}

// The bitmap's rows, bottom first, each as blue, green, red and padding.
void AppendDibBits(TSink& sink, const TLoadedPicture& p)
{
    const std::size_t stride = DibStride(p);
    if (sink.Counting() || p.Width <= 0 || p.Height <= 0) {
        sink.Skip(DibBitsSize(p));
        return;
    }
    const std::size_t rowBytes = static_cast<std::size_t>(p.Width) * 3;
    std::string row(stride, '\0');
    for (int y = p.Height - 1; y >= 0; --y) {
        const std::size_t at = static_cast<std::size_t>(y) * rowBytes;
        if (at + rowBytes <= p.Rgb.size()) {
            const std::uint8_t* src = p.Rgb.data() + at;
            for (std::size_t x = 0; x < rowBytes; x += 3) {
                row[x] = static_cast<char>(src[x + 2]);
                row[x + 1] = static_cast<char>(src[x + 1]);
                row[x + 2] = static_cast<char>(src[x]);
            }
        } else {
            std::fill(row.begin(), row.end(), '\0');
        }
        sink.Append(row);
    }
}

// Accepts the extension with or without its dot, so ".PNG" and "png" both become "png". Just one
// leading dot is removed and only A-Z are lowered, independent of the locale.
std::string LowerExtension(std::string ext)
{
    if (!ext.empty() && ext.front() == '.')
        ext.erase(0, 1);
    for (char& c : ext)
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    return ext;
}

std::string ExtensionOf(const std::string& fileName)
{
    const std::size_t dot = fileName.find_last_of('.');
    const std::size_t slash = fileName.find_last_of("/\\");
    // A dot before the last separator belongs to a folder name: "a.b/c" has no extension, while
    // "a/b.c" gives "c". Both slash styles count on each platform.
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash))
        return std::string();
    return fileName.substr(dot + 1);
}

// Reads a picture file named by a template: only a regular file, and only
// when it is not larger than the picture limit (checked on the open file,
// before anything is read). A device, a FIFO, a folder or a huge file is
// refused without reading, so it can neither hang the run nor fill memory.
bool ReadWholeFile(const std::string& name, std::string& data)
{
    constexpr std::int64_t cap = engine_limits::kMaxPictureFileSize;
    return platform::ReadRegularFile(platform::PathFromUtf8(name), static_cast<std::uint64_t>(cap), data);
}

// The field types whose content may be tried as a picture; WritePictureField throws for the others
// before it reads the value.
bool IsBlobType(TFieldType t)
{
    return t == TFieldType::ftBlob || t == TFieldType::ftGraphic || t == TFieldType::ftMemo ||
           t == TFieldType::ftBytes || t == TFieldType::ftVarBytes;
}

constexpr std::uint32_t kEmfSignature = 0x464D4520;  // " EMF"

// Requires record type 1 at offset 0 and the signature at offset 40. The minimum of 88 bytes also
// covers the header reads up to offset 39 in LoadEnhancedMetafile and MakeEnhancedMetafile, which
// make no length check of their own.
bool LooksLikeEnhancedMetafile(const std::string& data)
{
    return data.size() >= 88 && Get32(data, 0) == 1 && Get32(data, 40) == kEmfSignature;
}

} // namespace

// ------------------------------------------------------------ TImageFormat

TImageFormat TImageFormat::FromPixels(int width, int height)
{
    TImageFormat f;
    // Casting to 16 bits without this would wrap: 70000 would become 4464 instead of 65535. The
    // millimetre sizes are computed from the clamped counts, so the two stay in step.
    auto clamp = [](int v) { return static_cast<std::uint16_t>(v < 0 ? 0 : (v > 65535 ? 65535 : v)); };
    f.WidthPx = clamp(width);
    f.HeightPx = clamp(height);
    f.WidthMM = f.WidthPx * kMillimetresPerPixel;
    f.HeightMM = f.HeightPx * kMillimetresPerPixel;
    return f;
}

// Keeps the width in points and in twips (20 to the point) together. The cap at 3.5 points comes
// before the conversion, so the result is at most 70 twips and fits its single byte. The colour is
// stored unchecked; WriteLoaded tests its range before using it.
void TImageFormat::SetBorder(std::uint8_t style, float widthPt, std::uint16_t color)
{
    BorderStyle = style;
    if (widthPt > 3.5f)
        widthPt = 3.5f;
    BorderWidthPt = widthPt;
    long twips = RoundEven(static_cast<double>(widthPt) * 20);
    if (twips < 0)
        twips = 0;
    if (twips > 75)
        twips = 75;
    BorderWidthTwips = static_cast<std::uint8_t>(twips);
    // A width that rounds to nothing means no border: 0.02 points is 0.4 twips, so 0, and the
    // style is dropped as well.
    if (BorderWidthTwips == 0)
        BorderStyle = 0;
    BorderColor = color;
}

// A border colour number is an index into this table, so reordering the entries would change the
// colours of existing reports.
const std::array<TRgbColor, 16>& BorderPalette()
{
    static const std::array<TRgbColor, 16> palette = {{
        {0, 0, 0}, {0, 0, 255}, {0, 255, 255}, {0, 255, 0},
        {255, 0, 255}, {255, 0, 0}, {255, 255, 0}, {255, 255, 255},
        {0, 0, 128}, {0, 128, 128}, {0, 128, 0}, {128, 0, 128},
        {128, 0, 0}, {128, 128, 0}, {128, 128, 128}, {192, 192, 192},
    }};
    return palette;
}

// ------------------------------------------------------------ loading

namespace {

bool Refuse(std::string* reason, const char* why)
{
    if (reason)
        *reason = why;
    return false;
}

std::uint32_t Get32Big(const std::string& s, std::size_t at)
{
    std::uint32_t v = 0;
    for (std::size_t i = 0; i < 4; ++i)
        v = (v << 8) | static_cast<unsigned char>(s[at + i]);
    return v;
}

// A PNG without its empty IDAT chunks (which carry nothing of the picture):
// the decoder copies an empty chunk into a buffer it has not made yet.
// False when there is none, and the data is taken as it is.
bool WithoutEmptyPngData(const std::string& data, std::string& cleaned)
{
    static const char kSignature[] = "\x89PNG\r\n\x1a\n";
    if (data.size() < 8 || data.compare(0, 8, kSignature, 8) != 0)
        return false;
    bool found = false;
    std::size_t at = 8;
    std::size_t copied = 0;
    while (at + 12 <= data.size()) {
        const std::uint32_t length = Get32Big(data, at);
        if (length > data.size() - at - 12)
            break;
        if (length == 0 && data.compare(at + 4, 4, "IDAT") == 0) {
            if (!found)
                cleaned.reserve(data.size());
            found = true;
            cleaned.append(data, copied, at - copied);
            copied = at + 12;
        }
        at += 12 + length;
    }
    if (found)
        cleaned.append(data, copied, std::string::npos);
    return found;
}

// False for a bitmap file (BMP) shorter than the rows its header claims:
// the decoder would make up the missing rows, so a few bytes could claim a
// picture of hundreds of megabytes. Other formats compress their pixels.
bool BitmapFileHoldsItsRows(const std::string& data)
{
    if (data.size() < 26 || data[0] != 'B' || data[1] != 'M')
        return true;
    const std::uint32_t offset = Get32(data, 10);
    const std::uint32_t headerSize = Get32(data, 14);
    std::int64_t width = 0, height = 0, bitsPerPixel = 0;
    if (headerSize == 12) {
        width = static_cast<unsigned char>(data[18]) | (static_cast<unsigned char>(data[19]) << 8);
        height = static_cast<unsigned char>(data[20]) | (static_cast<unsigned char>(data[21]) << 8);
        bitsPerPixel = static_cast<unsigned char>(data[24]) | (static_cast<unsigned char>(data[25]) << 8);
    } else {
        if (data.size() < 30)
            return true;
        width = static_cast<std::int32_t>(Get32(data, 18));
        height = static_cast<std::int32_t>(Get32(data, 22));
        bitsPerPixel = static_cast<unsigned char>(data[28]) | (static_cast<unsigned char>(data[29]) << 8);
    }
    width = width < 0 ? -width : width;
    height = height < 0 ? -height : height;
    if (width == 0 || height == 0 || bitsPerPixel == 0)
        return true;  // the decoder refuses it
    const std::int64_t stride = (width * bitsPerPixel + 31) / 32 * 4;
    // The last row may come without its padding.
    const std::int64_t needed = std::int64_t{offset} + stride * (height - 1) + (width * bitsPerPixel + 7) / 8;
    return static_cast<std::int64_t>(data.size()) >= needed;
}

} // namespace

bool DecodeBitmap(const std::string& input, TLoadedPicture& picture, std::string* reason)
{
    if (input.empty() || input.size() > 0x7FFFFFFF)
        return Refuse(reason, "no image data");
    std::string cleaned;
    const std::string& data = WithoutEmptyPngData(input, cleaned) ? cleaned : input;
    int w = 0, h = 0, channels = 0;
    const auto* bytes = reinterpret_cast<const stbi_uc*>(data.data());
    const int length = static_cast<int>(data.size());
    // The header's claims are checked before anything is decoded: a few
    // bytes can claim a picture of gigabytes.
    if (!stbi_info_from_memory(bytes, length, &w, &h, &channels)) {
        if (reason)
            *reason = stbi_failure_reason() ? stbi_failure_reason() : "unknown image format";
        return false;
    }
    // The pixels are kept (3 bytes each) while the picture's data goes into
    // the output (a 24-bit bitmap, twice as many bytes as hexadecimal text):
    // that whole road must fit the budget of one picture.
    const std::int64_t pixels = static_cast<std::int64_t>(w) * h;
    if (w <= 0 || h <= 0 || pixels > engine_limits::kMaxPicturePixels ||
        pixels * 9 > engine_limits::kMaxPictureMemory)
        return Refuse(reason, "picture too large");
    if (!BitmapFileHoldsItsRows(data))
        return Refuse(reason, "picture data is truncated");
    // Pictures with 16 bits per channel (PNG only, among the formats read)
    // are refused: the library's conversion of them to 8 bits is not safe
    // against hostile data.
    if (stbi_is_16_bit_from_memory(bytes, length))
        return Refuse(reason, "16-bit pictures are not supported");
    // Only a picture with transparency is decoded with four channels.
    const bool alpha = channels == 2 || channels == 4;
    const int wanted = alpha ? 4 : 3;
    w = h = channels = 0;
    stbi_uc* pixelData = nullptr;
    {
        // Whatever the decoder holds at once stays within the budget: past
        // it an allocation fails and the decoder gives up.
        picture_memory::TBudget budget(static_cast<std::size_t>(engine_limits::kMaxPictureMemory));
        pixelData = stbi_load_from_memory(bytes, length, &w, &h, &channels, wanted);
    }
    if (!pixelData) {
        const char* why = stbi_failure_reason();
        if (why && std::strcmp(why, "outofmem") == 0)
            why = "picture too large";
        return Refuse(reason, why ? why : "unknown image format");
    }
    const std::size_t count = static_cast<std::size_t>(w) * static_cast<std::size_t>(h);
    if (alpha) {
        // Metafile bitmaps have no transparency: alpha is laid over white,
        // and the rows close up to three bytes a pixel in the same buffer.
        for (std::size_t i = 0; i < count; ++i) {
            const unsigned a = pixelData[4 * i + 3];
            for (std::size_t c = 0; c < 3; ++c) {
                const unsigned v = pixelData[4 * i + c];
                pixelData[3 * i + c] = static_cast<stbi_uc>((v * a + 255u * (255u - a) + 127u) / 255u);
            }
        }
        if (void* smaller = picture_memory::Reallocate(pixelData, count * 3))
            pixelData = static_cast<stbi_uc*>(smaller);
    }
    picture = TLoadedPicture();
    picture.Kind = TLoadedPicture::TKind::Bitmap;
    picture.Width = w;
    picture.Height = h;
    picture.Rgb.Adopt(pixelData, count * 3);
    return true;
}

bool LoadEnhancedMetafile(const std::string& data, TLoadedPicture& picture)
{
    // Taken as it is: a metafile from a field or a host function is bounded
    // as a picture file is.
    if (!LooksLikeEnhancedMetafile(data) ||
        static_cast<std::int64_t>(data.size()) > engine_limits::kMaxPictureFileSize)
        return false;
    const auto left = static_cast<std::int32_t>(Get32(data, 24));
    const auto top = static_cast<std::int32_t>(Get32(data, 28));
    const auto right = static_cast<std::int32_t>(Get32(data, 32));
    const auto bottom = static_cast<std::int32_t>(Get32(data, 36));
    double w = (static_cast<double>(right) - left) * kScreenPixelsPerInch / 2540.0;
    double h = (static_cast<double>(bottom) - top) * kScreenPixelsPerInch / 2540.0;
    if (w <= 0 || h <= 0) {
        // No frame: the bounds in device pixels (inclusive).
        w = static_cast<double>(static_cast<std::int32_t>(Get32(data, 16))) -
            static_cast<std::int32_t>(Get32(data, 8)) + 1;
        h = static_cast<double>(static_cast<std::int32_t>(Get32(data, 20))) -
            static_cast<std::int32_t>(Get32(data, 12)) + 1;
    }
    if (w < 0 || h < 0 || w > 65535 || h > 65535)
        return false;
    picture = TLoadedPicture();
    picture.Kind = TLoadedPicture::TKind::EnhancedMetafile;
    picture.Width = static_cast<int>(RoundEven(w));
    picture.Height = static_cast<int>(RoundEven(h));
    picture.Metafile = data;
    return true;
}

// The extension only chooses between metafile and bitmap. Within the bitmap group the decoder
// looks at the content, so PNG data named .jpg still loads. An unknown or empty extension returns
// false without looking at the data.
bool LoadPictureData(const std::string& data, const std::string& extension, TLoadedPicture& picture)
{
    const std::string ext = LowerExtension(extension);
    if (ext == "emf")
        return LoadEnhancedMetafile(data, picture);
    if (ext == "bmp" || ext == "jpg" || ext == "jpeg" || ext == "jpe" || ext == "jfif" || ext == "png" ||
        ext == "gif")
        return DecodeBitmap(data, picture);
    return false;
}

// ------------------------------------------------------------ metafiles

namespace {

void AppendEnhancedMetafile(TSink& sink, const TLoadedPicture& picture, int frameWidth, int frameHeight)
{
    if (picture.Kind == TLoadedPicture::TKind::EnhancedMetafile) {
        // Its own records, with the new frame.
        const std::string& source = picture.Metafile;
        std::string head = source.substr(0, 40);
        const auto left = static_cast<std::int32_t>(Get32(head, 24));
        const auto top = static_cast<std::int32_t>(Get32(head, 28));
        Set32(head, 32, static_cast<std::uint32_t>(left + frameWidth));
        Set32(head, 36, static_cast<std::uint32_t>(top + frameHeight));
        sink.Append(head);
        sink.Append(source.data() + head.size(), source.size() - head.size());
        return;
    }
    const int w = picture.Width;
    const int h = picture.Height;
    const std::string dibHeader = DibHeader(picture);
    const std::size_t bits = DibBitsSize(picture);

    std::string stretch;
    const std::uint32_t stretchSize = static_cast<std::uint32_t>(80 + dibHeader.size() + bits);
    Put32(stretch, 81);  // EMR_STRETCHDIBITS
    Put32(stretch, stretchSize);
    PutS32(stretch, 0);  // bounds
    PutS32(stretch, 0);
    PutS32(stretch, w - 1);
    PutS32(stretch, h - 1);
    PutS32(stretch, 0);  // destination x, y
    PutS32(stretch, 0);
    PutS32(stretch, 0);  // source x, y, width, height
    PutS32(stretch, 0);
    PutS32(stretch, w);
    PutS32(stretch, h);
    Put32(stretch, 80);  // bitmap header offset and size
    Put32(stretch, static_cast<std::uint32_t>(dibHeader.size()));
    Put32(stretch, static_cast<std::uint32_t>(80 + dibHeader.size()));  // bits offset and size
    Put32(stretch, static_cast<std::uint32_t>(bits));
    Put32(stretch, 0);           // DIB_RGB_COLORS
    Put32(stretch, 0x00CC0020);  // SRCCOPY
    PutS32(stretch, w);          // destination width, height
    PutS32(stretch, h);
    stretch += dibHeader;

    std::string eof;
    Put32(eof, 14);  // EMR_EOF
    Put32(eof, 20);
    Put32(eof, 0);
    Put32(eof, 16);
    Put32(eof, 20);

    std::string emf;
    const std::uint32_t headerSize = 88;
    Put32(emf, 1);  // EMR_HEADER
    Put32(emf, headerSize);
    PutS32(emf, 0);  // bounds in device pixels (inclusive)
    PutS32(emf, 0);
    PutS32(emf, w - 1);
    PutS32(emf, h - 1);
    PutS32(emf, 0);  // frame in hundredths of a millimetre
    PutS32(emf, 0);
    PutS32(emf, frameWidth);
    PutS32(emf, frameHeight);
    Put32(emf, kEmfSignature);
    Put32(emf, 0x00010000);
    Put32(emf, static_cast<std::uint32_t>(headerSize + stretchSize + eof.size()));
    Put32(emf, 3);  // records
    Put16(emf, 1);  // handles (slot 0 reserved)
    Put16(emf, 0);
    Put32(emf, 0);  // no description
    Put32(emf, 0);
    Put32(emf, 0);  // no palette
    // A reference device of 96 pixels per inch: 960 pixels are 254 mm.
    PutS32(emf, 960);
    PutS32(emf, 960);
    PutS32(emf, 254);
    PutS32(emf, 254);
    sink.Append(emf);
    sink.Append(stretch);
    AppendDibBits(sink, picture);
    sink.Append(eof);
}

void AppendWindowsMetafile(TSink& sink, const TLoadedPicture& picture)
{
    const int w = picture.Width;
    const int h = picture.Height;
    const std::string dibHeader = DibHeader(picture);
    const std::size_t bits = DibBitsSize(picture);
    auto clamp16 = [](int v) { return static_cast<std::uint16_t>(v > 32767 ? 32767 : (v < 0 ? 0 : v)); };

    // Every record but the bitmap's is written whole; the bitmap record's
    // bits follow its head.
    std::string records;
    std::uint32_t maxRecord = 0;
    auto record = [&](std::uint16_t function, const std::string& params, std::size_t more) {
        const auto words = static_cast<std::uint32_t>(3 + (params.size() + more) / 2);
        Put32(records, words);
        Put16(records, function);
        records += params;
        if (words > maxRecord)
            maxRecord = words;
    };
    std::string p;
    Put16(p, 8);  // MM_ANISOTROPIC
    record(0x0103, p, 0);  // META_SETMAPMODE
    p.clear();
    Put16(p, 0);
    Put16(p, 0);
    record(0x020B, p, 0);  // META_SETWINDOWORG (y, x)
    p.clear();
    Put16(p, clamp16(h));
    Put16(p, clamp16(w));
    record(0x020C, p, 0);  // META_SETWINDOWEXT (y, x)
    p.clear();
    Put32(p, 0x00CC0020);  // SRCCOPY
    Put16(p, 0);           // DIB_RGB_COLORS
    Put16(p, clamp16(h));  // source height, width, y, x
    Put16(p, clamp16(w));
    Put16(p, 0);
    Put16(p, 0);
    Put16(p, clamp16(h));  // destination height, width, y, x
    Put16(p, clamp16(w));
    Put16(p, 0);
    Put16(p, 0);
    p += dibHeader;
    record(0x0F43, p, bits);  // META_STRETCHDIB, its bits to follow
    std::string eof;
    Put32(eof, 3);
    Put16(eof, 0x0000);  // META_EOF

    std::string wmf;
    Put16(wmf, 1);       // memory metafile
    Put16(wmf, 9);       // header size in words
    Put16(wmf, 0x0300);  // version
    Put32(wmf, static_cast<std::uint32_t>((18 + records.size() + bits + eof.size()) / 2));
    Put16(wmf, 0);  // objects
    Put32(wmf, maxRecord);
    Put16(wmf, 0);
    sink.Append(wmf);
    sink.Append(records);
    AppendDibBits(sink, picture);
    sink.Append(eof);
}

} // namespace

std::string MakeEnhancedMetafile(const TLoadedPicture& picture, int frameWidth, int frameHeight)
{
    std::string emf;
    TSink sink(&emf, TSink::TMode::Raw);
    AppendEnhancedMetafile(sink, picture, frameWidth, frameHeight);
    return emf;
}

std::string MakeWindowsMetafile(const TLoadedPicture& picture)
{
    std::string wmf;
    TSink sink(&wmf, TSink::TMode::Raw);
    AppendWindowsMetafile(sink, picture);
    return wmf;
}

// ------------------------------------------------------------ output

void TPictureOutput::WritePictureFile(std::string& out, const std::string& fileName, const TFormatSpec& format) const
{
    std::string data;
    bool read = ReadWholeFile(fileName, data);
    if (!read) {
        // The value is Windows-1252 text; the file system may name files in UTF-8.
        const std::string utf8 = text::Cp1252ToUtf8(fileName);
        if (utf8 != fileName)
            read = ReadWholeFile(utf8, data);
    }
    TLoadedPicture picture;
    if (!read || !LoadPictureData(data, ExtensionOf(fileName), picture)) {
        out += "#Can't load file ";
        AppendEscapedRtf(out, fileName);
        return;
    }
    std::string().swap(data);  // the file's bytes are not needed while it is written
    WriteLoaded(out, picture, format);
}

void TPictureOutput::WritePictureField(std::string& out, const TField& field, const TFormatSpec& format) const
{
    if (!IsBlobType(field.DataType()))
        throw Exception("Invalid class typecast");
    const std::string data = field.AsBlob();
    if (data.empty())
        return;  // a picture with no image writes nothing
    TLoadedPicture picture;
    // The search is limited to the first 20 bytes so that the same letters deeper in the data
    // cannot choose the branch. A PNG, or a JPEG without the JFIF mark, goes through the last
    // branch to the same decoder; only the error message differs.
    const std::string head = data.substr(0, 20);
    std::string reason;
    if (head.find("JFIF") != std::string::npos || head.find("GIF8") != std::string::npos) {
        if (!DecodeBitmap(data, picture, &reason))
            throw Exception("JPEG error: " + reason);
    } else if (LooksLikeEnhancedMetafile(data)) {
        if (!LoadEnhancedMetafile(data, picture))
            throw Exception("Invalid metafile");
    } else if (!DecodeBitmap(data, picture, &reason)) {
        throw Exception("Bitmap image is not valid");
    }
    WriteLoaded(out, picture, format);
}

void TPictureOutput::WritePicture(std::string& out, const TPicture& picture, const TFormatSpec& format) const
{
    if (picture.Empty())
        return;
    TLoadedPicture loaded;
    // The content is also tried when a known extension did not match it, such as metafile data
    // labelled png.
    if (!LoadPictureData(picture.Data, picture.Extension, loaded)) {
        // Without a known extension the content decides.
        if (!LoadEnhancedMetafile(picture.Data, loaded) && !DecodeBitmap(picture.Data, loaded))
            throw Exception("Unsupported picture format: " + picture.Extension);
    }
    WriteLoaded(out, loaded, format);
}

void TPictureOutput::WriteLoaded(std::string& out, const TLoadedPicture& picture, const TFormatSpec& format) const
{
    if (picture.Kind == TLoadedPicture::TKind::None || picture.Width <= 0 || picture.Height <= 0)
        return;
    TImageFormat f = TImageFormat::FromPixels(picture.Width, picture.Height);
    if (fSettings.OnImageFormat)
        fSettings.OnImageFormat(format.Width, f);
    if (f.BorderColor > 15)
        f.SetBorder(f.BorderStyle, f.BorderWidthPt, 0);

    const bool wmf = fSettings.Options.Contains(eoGraphicsWmfCompatible) &&
                     picture.Kind == TLoadedPicture::TKind::Bitmap;
    const int frameWidth = static_cast<int>(RoundEven(f.WidthMM * 100));
    const int frameHeight = static_cast<int>(RoundEven(f.HeightMM * 100));
    // The metafile is made twice: first only counted (for \bin and the
    // room it takes), then straight into the output.
    auto make = [&](TSink& sink) {
        if (wmf)
            AppendWindowsMetafile(sink, picture);
        else
            AppendEnhancedMetafile(sink, picture, frameWidth, frameHeight);
    };
    TSink counter(nullptr, TSink::TMode::Count);
    make(counter);
    const std::size_t dataSize = counter.Count();

    const TRgbColor& c = BorderPalette()[f.BorderColor];
    const int colorNumber =
        fSettings.AddColor ? fSettings.AddColor("\\red" + std::to_string(c.Red) + "\\green" + std::to_string(c.Green) +
                                                "\\blue" + std::to_string(c.Blue) + ";")
                           : 0;

    if (wmf) {
        out += "{\\pict\\picscalex100\\picscaley100";
    } else {
        out += "{\\pict\\picscalex";
        out += std::to_string(f.ScaleX);
        out += "\\picscaley";
        out += std::to_string(f.ScaleY);
    }
    out += "\\piccropl0\\piccropr0\\piccropt0\\piccropb0";
    if (wmf) {
        out += "\\picw" + std::to_string(RoundEven(f.WidthPx * 26.4596930676));
        out += "\\pich" + std::to_string(RoundEven(f.HeightPx * 26.4596930676));
        out += "\\wmetafile8";
    } else {
        out += "\\picw" + std::to_string(RoundEven(f.WidthMM * 56.69));
        out += "\\pich" + std::to_string(RoundEven(f.HeightMM * 56.69));
        out += "\\emfblip";
    }
    static const char* const kBorders[] = {"", "\\brdrs", "\\brdrdb", "\\brdrth", "\\brdrsh", "\\brdrdot", "\\brdrhair"};
    if (f.BorderStyle >= 1 && f.BorderStyle <= 6) {
        out += kBorders[f.BorderStyle];
        out += "\\brdrw" + std::to_string(f.BorderWidthTwips);
        out += "\\brdrcf" + std::to_string(colorNumber);
    }
    const bool binary = fSettings.Options.Contains(eoGraphicsBinary);
    if (binary) {
        out += "\\bin" + std::to_string(dataSize) + " ";
    } else {
        out += ' ';
    }
    TSink sink(&out, binary ? TSink::TMode::Raw : TSink::TMode::Hex);
    sink.Reserve(dataSize + 4);
    make(sink);
    out += "\r}";
}

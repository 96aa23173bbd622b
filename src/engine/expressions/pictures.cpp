#include "engine/expressions/pictures.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <fstream>
#include <sstream>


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

namespace {

// The engine draws as a screen of 96 pixels per inch would.
constexpr int kScreenPixelsPerInch = 96;

// Nearest integer, halves to even.
long RoundEven(double v) { return std::lrint(v); }

void Put16(std::string& s, std::uint16_t v)
{
    s.push_back(static_cast<char>(v & 0xFF));
    s.push_back(static_cast<char>(v >> 8));
}

void Put32(std::string& s, std::uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        s.push_back(static_cast<char>((v >> (8 * i)) & 0xFF));
}

void PutS32(std::string& s, std::int32_t v) { Put32(s, static_cast<std::uint32_t>(v)); }

std::uint32_t Get32(const std::string& s, std::size_t at)
{
    std::uint32_t v = 0;
    for (int i = 3; i >= 0; --i)
        v = (v << 8) | static_cast<unsigned char>(s[at + static_cast<std::size_t>(i)]);
    return v;
}

void Set32(std::string& s, std::size_t at, std::uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        s[at + static_cast<std::size_t>(i)] = static_cast<char>((v >> (8 * i)) & 0xFF);
}

// A device-independent bitmap of the picture: BITMAPINFOHEADER and 24-bit
// rows, the bottom row first, each padded to four bytes.
struct TDib {
    std::string Header;
    std::string Bits;
};

TDib MakeDib(const TLoadedPicture& p)
{
    TDib dib;
    const std::size_t stride = (static_cast<std::size_t>(p.Width) * 3 + 3) / 4 * 4;
    Put32(dib.Header, 40);
    PutS32(dib.Header, p.Width);
    PutS32(dib.Header, p.Height);
    Put16(dib.Header, 1);   // planes
    Put16(dib.Header, 24);  // bits per pixel
    Put32(dib.Header, 0);   // no compression
    Put32(dib.Header, static_cast<std::uint32_t>(stride * static_cast<std::size_t>(p.Height)));
    Put32(dib.Header, 3780);  // 96 pixels per inch
    Put32(dib.Header, 3780);
    Put32(dib.Header, 0);
    Put32(dib.Header, 0);
    dib.Bits.assign(stride * static_cast<std::size_t>(p.Height), '\0');
    for (int y = 0; y < p.Height; ++y) {
        const std::uint8_t* src = p.Rgb.data() + static_cast<std::size_t>(y) * static_cast<std::size_t>(p.Width) * 3;
        char* dst = dib.Bits.data() + static_cast<std::size_t>(p.Height - 1 - y) * stride;
        for (int x = 0; x < p.Width; ++x) {
            dst[3 * x] = static_cast<char>(src[3 * x + 2]);
            dst[3 * x + 1] = static_cast<char>(src[3 * x + 1]);
            dst[3 * x + 2] = static_cast<char>(src[3 * x]);
        }
    }
    return dib;
}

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

bool IsBlobType(TFieldType t)
{
    return t == TFieldType::ftBlob || t == TFieldType::ftGraphic || t == TFieldType::ftMemo ||
           t == TFieldType::ftBytes || t == TFieldType::ftVarBytes;
}

constexpr std::uint32_t kEmfSignature = 0x464D4520;  // " EMF"

bool LooksLikeEnhancedMetafile(const std::string& data)
{
    return data.size() >= 88 && Get32(data, 0) == 1 && Get32(data, 40) == kEmfSignature;
}

} // namespace

// ------------------------------------------------------------ TImageFormat

TImageFormat TImageFormat::FromPixels(int width, int height)
{
    TImageFormat f;
    auto clamp = [](int v) { return static_cast<std::uint16_t>(v < 0 ? 0 : (v > 65535 ? 65535 : v)); };
    f.WidthPx = clamp(width);
    f.HeightPx = clamp(height);
    f.WidthMM = f.WidthPx * kMillimetresPerPixel;
    f.HeightMM = f.HeightPx * kMillimetresPerPixel;
    return f;
}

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
    if (BorderWidthTwips == 0)
        BorderStyle = 0;
    BorderColor = color;
}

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

bool DecodeBitmap(const std::string& data, TLoadedPicture& picture, std::string* reason)
{
    if (data.empty() || data.size() > 0x7FFFFFFF) {
        if (reason)
            *reason = "no image data";
        return false;
    }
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
    if (w <= 0 || h <= 0 || static_cast<std::int64_t>(w) * h > engine_limits::kMaxPicturePixels) {
        if (reason)
            *reason = "picture too large";
        return false;
    }
    // Pictures with 16 bits per channel (PNG only, among the formats read)
    // are refused: the library's conversion of them to 8 bits is not safe
    // against hostile data.
    if (stbi_is_16_bit_from_memory(bytes, length)) {
        if (reason)
            *reason = "16-bit pictures are not supported";
        return false;
    }
    w = h = channels = 0;
    stbi_uc* pixels = stbi_load_from_memory(reinterpret_cast<const stbi_uc*>(data.data()),
                                            static_cast<int>(data.size()), &w, &h, &channels, 4);
    if (!pixels) {
        if (reason)
            *reason = stbi_failure_reason() ? stbi_failure_reason() : "unknown image format";
        return false;
    }
    picture = TLoadedPicture();
    picture.Kind = TLoadedPicture::TKind::Bitmap;
    picture.Width = w;
    picture.Height = h;
    const std::size_t count = static_cast<std::size_t>(w) * static_cast<std::size_t>(h);
    picture.Rgb.resize(count * 3);
    for (std::size_t i = 0; i < count; ++i) {
        // Metafile bitmaps have no transparency: alpha is laid over white.
        const unsigned a = pixels[4 * i + 3];
        for (int c = 0; c < 3; ++c) {
            const unsigned v = pixels[4 * i + static_cast<std::size_t>(c)];
            picture.Rgb[3 * i + static_cast<std::size_t>(c)] =
                static_cast<std::uint8_t>((v * a + 255u * (255u - a) + 127u) / 255u);
        }
    }
    stbi_image_free(pixels);
    return true;
}

bool LoadEnhancedMetafile(const std::string& data, TLoadedPicture& picture)
{
    if (!LooksLikeEnhancedMetafile(data))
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

std::string MakeEnhancedMetafile(const TLoadedPicture& picture, int frameWidth, int frameHeight)
{
    if (picture.Kind == TLoadedPicture::TKind::EnhancedMetafile) {
        std::string emf = picture.Metafile;
        const auto left = static_cast<std::int32_t>(Get32(emf, 24));
        const auto top = static_cast<std::int32_t>(Get32(emf, 28));
        Set32(emf, 32, static_cast<std::uint32_t>(left + frameWidth));
        Set32(emf, 36, static_cast<std::uint32_t>(top + frameHeight));
        return emf;
    }
    const int w = picture.Width;
    const int h = picture.Height;
    const TDib dib = MakeDib(picture);

    std::string stretch;
    const std::uint32_t stretchSize = static_cast<std::uint32_t>(80 + dib.Header.size() + dib.Bits.size());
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
    Put32(stretch, static_cast<std::uint32_t>(dib.Header.size()));
    Put32(stretch, static_cast<std::uint32_t>(80 + dib.Header.size()));  // bits offset and size
    Put32(stretch, static_cast<std::uint32_t>(dib.Bits.size()));
    Put32(stretch, 0);           // DIB_RGB_COLORS
    Put32(stretch, 0x00CC0020);  // SRCCOPY
    PutS32(stretch, w);          // destination width, height
    PutS32(stretch, h);
    stretch += dib.Header;
    stretch += dib.Bits;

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
    Put32(emf, static_cast<std::uint32_t>(headerSize + stretch.size() + eof.size()));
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
    emf += stretch;
    emf += eof;
    return emf;
}

std::string MakeWindowsMetafile(const TLoadedPicture& picture)
{
    const int w = picture.Width;
    const int h = picture.Height;
    const TDib dib = MakeDib(picture);
    auto clamp16 = [](int v) { return static_cast<std::uint16_t>(v > 32767 ? 32767 : (v < 0 ? 0 : v)); };

    std::string records;
    std::uint32_t maxRecord = 0;
    auto record = [&](std::uint16_t function, const std::string& params) {
        const auto words = static_cast<std::uint32_t>(3 + params.size() / 2);
        Put32(records, words);
        Put16(records, function);
        records += params;
        if (words > maxRecord)
            maxRecord = words;
    };
    std::string p;
    Put16(p, 8);  // MM_ANISOTROPIC
    record(0x0103, p);  // META_SETMAPMODE
    p.clear();
    Put16(p, 0);
    Put16(p, 0);
    record(0x020B, p);  // META_SETWINDOWORG (y, x)
    p.clear();
    Put16(p, clamp16(h));
    Put16(p, clamp16(w));
    record(0x020C, p);  // META_SETWINDOWEXT (y, x)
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
    p += dib.Header;
    p += dib.Bits;
    record(0x0F43, p);  // META_STRETCHDIB
    record(0x0000, std::string());  // META_EOF

    std::string wmf;
    Put16(wmf, 1);       // memory metafile
    Put16(wmf, 9);       // header size in words
    Put16(wmf, 0x0300);  // version
    Put32(wmf, static_cast<std::uint32_t>((18 + records.size()) / 2));
    Put16(wmf, 0);  // objects
    Put32(wmf, maxRecord);
    Put16(wmf, 0);
    wmf += records;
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
    const std::string data = wmf ? MakeWindowsMetafile(picture) : MakeEnhancedMetafile(picture, frameWidth, frameHeight);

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
    if (fSettings.Options.Contains(eoGraphicsBinary)) {
        out += "\\bin" + std::to_string(data.size()) + " ";
        out += data;
    } else {
        static const char kHex[] = "0123456789ABCDEF";
        out += ' ';
        out.reserve(out.size() + data.size() * 2 + 2);
        for (const char ch : data) {
            const auto b = static_cast<unsigned char>(ch);
            out.push_back(kHex[b >> 4]);
            out.push_back(kHex[b & 0x0F]);
        }
    }
    out += "\r}";
}

#pragma once
// Pictures in the output: obtaining a picture (from a file, a blob field or
// a host function's result), measuring it, settling its size and border
// (TImageFormat, with the report's OnImageFormat event), converting it to an
// enhanced metafile or, for older readers, a Windows metafile, and writing
// the RTF picture group.
#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine/expressions/formats.h"
#include "engine/options.h"
#include "engine/rtf_scanner.h"

class TField;
struct TPicture;

// The size and border of one picture.
struct TImageFormat {
    double WidthMM = 0;
    double HeightMM = 0;
    std::uint16_t WidthPx = 0;
    std::uint16_t HeightPx = 0;
    std::uint16_t ScaleX = 100;  // percent
    std::uint16_t ScaleY = 100;
    std::uint8_t BorderStyle = 0;  // 0 none, 1 single, 2 double, 3 thick, 4 shadowed, 5 dotted, 6 hairline
    float BorderWidthPt = 0;
    std::uint16_t BorderColor = 0;  // index into the border palette
    std::uint8_t BorderWidthTwips = 0;
    std::uint8_t Flag = 1;          // no effect on output

    static constexpr double kMillimetresPerPixel = 0.264596930676;

    // A format for a picture of the given pixel size.
    static TImageFormat FromPixels(int width, int height);
    // Stores the style, limits the width to 3.5 points, derives the width in
    // twips (round(width x 20), at most 75; the style becomes 0 when that is
    // 0) and stores the colour index.
    void SetBorder(std::uint8_t style, float widthPt, std::uint16_t color);
};

// The 16 colours picture borders are drawn with.
const std::array<TRgbColor, 16>& BorderPalette();

// The pixels of a decoded bitmap: the decoder's own buffer, taken over
// without a copy (a picture's pixels can take a hundred megabytes).
class TPixelBuffer {
public:
    std::size_t size() const { return fSize; }
    bool empty() const { return fSize == 0; }
    const std::uint8_t* data() const { return fData.get(); }
    std::uint8_t* data() { return fData.get(); }
    std::uint8_t operator[](std::size_t i) const { return fData.get()[i]; }
    // count bytes of value.
    void assign(std::size_t count, std::uint8_t value);
    // Takes over a block of the decoder's.
    void Adopt(std::uint8_t* block, std::size_t size);

private:
    struct TFree {
        void operator()(std::uint8_t* p) const;
    };
    std::unique_ptr<std::uint8_t, TFree> fData;
    std::size_t fSize = 0;
};

// A picture ready to be converted: a bitmap (24-bit rows, top first, RGB)
// or an enhanced metafile taken as it is.
struct TLoadedPicture {
    enum class TKind { None, Bitmap, EnhancedMetafile };
    TKind Kind = TKind::None;
    int Width = 0;   // pixels (a metafile: measured from its header)
    int Height = 0;
    TPixelBuffer Rgb;      // Bitmap: Width * Height * 3 bytes
    std::string Metafile;  // EnhancedMetafile: its bytes
};

// Decodes JPEG, PNG, BMP and GIF data (alpha laid over white). False when
// the data is not a picture stb_image can read; reason then tells why.
// A picture whose way into the output would take more memory than one
// picture may (engine_limits::kMaxPictureMemory: the decoder's buffers, the
// pixels and the picture's text in the output) is refused before it is
// decoded ("picture too large"), and so is a bitmap file shorter than the
// rows its header claims; the decoder never holds more than that budget.
bool DecodeBitmap(const std::string& data, TLoadedPicture& picture, std::string* reason = nullptr);
// Takes an enhanced metafile as it is, measuring it from its header (its
// frame in hundredths of a millimetre, at 96 pixels per inch).
bool LoadEnhancedMetafile(const std::string& data, TLoadedPicture& picture);
// Loads picture data by the kind its file extension names (bmp, jpg, jpeg,
// jpe, jfif, png, gif, emf; any case, with or without the dot).
bool LoadPictureData(const std::string& data, const std::string& extension, TLoadedPicture& picture);

// An enhanced metafile of the picture's pixel size holding one record that
// stretches the bitmap over it; its frame (physical size) is the given size
// in hundredths of a millimetre. An enhanced metafile source keeps its
// records and gets the new frame.
std::string MakeEnhancedMetafile(const TLoadedPicture& picture, int frameWidth, int frameHeight);
// A Windows metafile (anisotropic mapping mode, window of the picture's pixel
// size) holding one record that stretches the bitmap over it.
std::string MakeWindowsMetafile(const TLoadedPicture& picture);

// Writes pictures into a run's output.
class TPictureOutput {
public:
    struct TSettings {
        TRtfOptions Options;
        // Adds a colour entry ("\redR\greenG\blueB;") to the document's colour
        // table and returns its number.
        std::function<int(const std::string& entry)> AddColor;
        // The report's OnImageFormat, or empty.
        std::function<void(int formatIndex, TImageFormat& format)> OnImageFormat;
    };

    explicit TPictureOutput(TSettings settings) : fSettings(std::move(settings)) {}

    // FIMG around a value: the value names a picture file (Windows-1252 text).
    // A file that cannot be loaded writes "#Can't load file " and the name.
    void WritePictureFile(std::string& out, const std::string& fileName, const TFormatSpec& format) const;
    // FIMG or a graphic field: the field's content. Raises "Invalid class
    // typecast" for a field that is not a blob, and the reader's error for
    // content it cannot read.
    void WritePictureField(std::string& out, const TField& field, const TFormatSpec& format) const;
    // A picture made by a host function.
    void WritePicture(std::string& out, const TPicture& picture, const TFormatSpec& format) const;
    // The picture group of a loaded picture (nothing for an empty one).
    void WriteLoaded(std::string& out, const TLoadedPicture& picture, const TFormatSpec& format) const;

private:
    TSettings fSettings;
};

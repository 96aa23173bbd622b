// Pictures in the output: the border rule and palette, the picture group's
// header byte for byte in both metafile kinds and both data encodings, the
// metafiles themselves, pictures from files, blob fields and host functions,
// OnImageFormat, and pictures that cannot be loaded. A LibreOffice check
// renders a merged picture when soffice is installed.
#include <gtest/gtest.h>

#include <filesystem>

#include <cstdlib>

#define STB_IMAGE_WRITE_IMPLEMENTATION
#if defined(__GNUC__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"
#pragma GCC diagnostic ignored "-Wunused-function"
#endif
#include <stb/stb_image_write.h>
#if defined(__GNUC__)
#pragma GCC diagnostic pop
#endif

#include "engine/errors.h"
#include "engine/expressions/pictures.h"
#include "engine/limits.h"
#include "engine/memtable.h"
#include "merge_fixture.h"
#include "support/test_platform.h"

namespace {

// A file name as RTF text shows it: a backslash (the Windows separator) doubled.
std::string RtfEscaped(const std::string& name)
{
    std::string out;
    for (const char c : name) {
        if (c == '\\')
            out += '\\';
        out += c;
    }
    return out;
}

// Reads a little-endian 32-bit value, highest byte first, so the bytes 20 45 4D 46 give
// 0x464D4520. The cast to unsigned char stops bytes from 0x80 up being sign-extended, and at()
// throws if the data is too short.
std::uint32_t U32(const std::string& s, std::size_t at)
{
    std::uint32_t v = 0;
    for (int i = 3; i >= 0; --i)
        v = (v << 8) | static_cast<unsigned char>(s.at(at + static_cast<std::size_t>(i)));
    return v;
}

// Little-endian like U32: the bytes 43 0F give 0x0F43.
std::uint16_t U16(const std::string& s, std::size_t at)
{
    return static_cast<std::uint16_t>(static_cast<unsigned char>(s.at(at)) |
                                      (static_cast<unsigned char>(s.at(at + 1)) << 8));
}

// A w x h picture: red at the top-left pixel, blue elsewhere.
std::vector<unsigned char> Pixels(int w, int h)
{
    // Three bytes per pixel in RGB order, rows packed without padding. Both dimensions must be at
    // least 1, because the first pixel is written without a check.
    std::vector<unsigned char> p(static_cast<std::size_t>(w) * static_cast<std::size_t>(h) * 3);
    for (std::size_t i = 0; i < p.size(); i += 3) {
        p[i] = 0;
        p[i + 1] = 0;
        p[i + 2] = 255;
    }
    // The green byte is already 0. One odd pixel in a corner makes an upside-down picture or
    // swapped red and blue visible in the output bytes.
    p[0] = 255;
    p[2] = 0;
    return p;
}

// Callback for the stb writers, which may deliver a picture in several pieces; it therefore
// appends. The context must be the std::string that Encoded passes.
void AppendBytes(void* context, void* data, int size)
{
    static_cast<std::string*>(context)->append(static_cast<const char*>(data), static_cast<std::size_t>(size));
}

std::string Encoded(const char* kind, int w, int h)
{
    const std::vector<unsigned char> p = Pixels(w, h);
    std::string out;
    // A kind other than bmp or png falls through to JPEG. JPEG is lossy even at quality 95, so
    // exact pixel checks need one of the other two.
    if (std::string(kind) == "bmp")
        stbi_write_bmp_to_func(AppendBytes, &out, w, h, 3, p.data());
    else if (std::string(kind) == "png")
        stbi_write_png_to_func(AppendBytes, &out, w, h, 3, p.data(), w * 3);
    else
        stbi_write_jpg_to_func(AppendBytes, &out, w, h, 3, p.data(), 95);
    return out;
}

// Returns the path as text so that a test can use it as the value of LOGO. The extension in the
// name matters: PNG bytes under logo.xyz are refused.
std::string WriteTemp(const std::string& name, const std::string& bytes)
{
    const auto path = mergetest::TempDir() / name;
    mergetest::WriteFile(path, bytes);
    return path.string();
}

// Has a font table but no colour table, so a colour table in the output must come from the merge.
const std::string kTemplate = "{\\rtf1{\\fonttbl{\\f0 Arial;}}\\\\FIMG(LOGO)\\\\}";

// The picture group of a merged output: from "{\pict" to the end of the group.
struct TGroup {
    std::string Header;  // up to and including the blank after \binN, or the blank before the hex digits
    std::string Data;    // the metafile bytes (hex decoded)
    // What follows the data: the \r that ends it, the brace closing the picture group, then the
    // rest of the document.
    std::string Tail;
};

// Splits at the count given by \binN for binary data, because the bytes may themselves hold
// blanks, braces or backslashes; hexadecimal data is read up to the \r. Without a picture group it
// records a failure and returns empty parts.
TGroup SplitGroup(const std::string& out, bool binary)
{
    TGroup g;
    const std::size_t start = out.find("{\\pict");
    EXPECT_NE(start, std::string::npos);
    if (start == std::string::npos)
        return g;
    if (binary) {
        const std::size_t bin = out.find("\\bin", start);
        const std::size_t blank = out.find(' ', bin);
        // Skips the four characters of \bin and takes the digits up to the blank.
        const std::size_t n = std::stoul(out.substr(bin + 4, blank - bin - 4));
        g.Header = out.substr(start, blank + 1 - start);
        g.Data = out.substr(blank + 1, n);
        // Throws if \binN promises more bytes than the output holds, so a count that is too large
        // cannot pass unnoticed.
        g.Tail = out.substr(blank + 1 + n);
    } else {
        const std::size_t blank = out.find(' ', start);
        g.Header = out.substr(start, blank + 1 - start);
        std::size_t i = blank + 1;
        // Handles digits and upper-case letters only, relying on digits sorting before letters; 4
        // and 5 combine to 4 * 16 + 5 = 0x45.
        auto hex = [](char c) { return c <= '9' ? c - '0' : c - 'A' + 10; };
        // Steps over pairs of digits; the bound on i + 1 keeps the second digit of a pair inside
        // the string.
        while (i + 1 < out.size() && out[i] != '\r') {
            EXPECT_TRUE((out[i] >= '0' && out[i] <= '9') || (out[i] >= 'A' && out[i] <= 'F')) << i;
            g.Data.push_back(static_cast<char>(hex(out[i]) * 16 + hex(out[i + 1])));
            i += 2;
        }
        g.Tail = out.substr(i);
    }
    return g;
}

// Merges kTemplate with the picture's path in LOGO. Each call uses its own report, so two results
// differ only through the options and the file.
std::string MergePicture(TRtfOptions options, const std::string& file, int* colorNumber = nullptr)
{
    TRtfReport r;
    r.SetOptions(options);
    r.AddStringVariable("LOGO", file);
    (void)colorNumber;
    return mergetest::Merge(r, kTemplate);
}

} // namespace

TEST(Pictures, SetBorder)
{
    struct Row {
        std::uint8_t style;
        float width;
        std::uint16_t color;
        std::uint8_t expectStyle;
        float expectWidth;
        std::uint8_t expectTwips;
    };
    // Twips are points times 20, and widths are capped at 3.5 points, hence 70. Halves round to
    // even: 0.125 gives 2.5 and then 2, 0.375 gives 7.5 and then 8. A width that rounds to 0 twips
    // also resets the style to 0, though the width in points and the colour are kept.
    const Row rows[] = {
        {1, 1.0f, 3, 1, 1.0f, 20},   {2, 5.0f, 4, 2, 3.5f, 70},  {3, 0.01f, 0, 0, 0.01f, 0},
        {1, 0.125f, 0, 1, 0.125f, 2}, {1, 0.375f, 0, 1, 0.375f, 8}, {6, 3.5f, 15, 6, 3.5f, 70},
        {4, 0.02f, 7, 0, 0.02f, 0},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.width);
        TImageFormat f = TImageFormat::FromPixels(10, 10);
        f.SetBorder(row.style, row.width, row.color);
        EXPECT_EQ(f.BorderStyle, row.expectStyle);
        EXPECT_FLOAT_EQ(f.BorderWidthPt, row.expectWidth);
        EXPECT_EQ(f.BorderWidthTwips, row.expectTwips);
        EXPECT_EQ(f.BorderColor, row.color);
    }
    const TImageFormat f = TImageFormat::FromPixels(100, 50);
    EXPECT_DOUBLE_EQ(f.WidthMM, 100 * 0.264596930676);
    EXPECT_DOUBLE_EQ(f.HeightMM, 50 * 0.264596930676);
    EXPECT_EQ(f.ScaleX, 100);
    EXPECT_EQ(f.ScaleY, 100);
    EXPECT_EQ(f.Flag, 1);
}

TEST(Pictures, BorderPalette)
{
    const auto& p = BorderPalette();
    // The order is part of the contract, since a border colour is an index into this table: index
    // 5 must be red, which the OnImageFormat test relies on.
    const int expected[16][3] = {{0, 0, 0},     {0, 0, 255},   {0, 255, 255}, {0, 255, 0},   {255, 0, 255}, {255, 0, 0},
                                 {255, 255, 0}, {255, 255, 255}, {0, 0, 128}, {0, 128, 128}, {0, 128, 0},   {128, 0, 128},
                                 {128, 0, 0},   {128, 128, 0}, {128, 128, 128}, {192, 192, 192}};
    for (int i = 0; i < 16; ++i) {
        EXPECT_EQ(p[static_cast<std::size_t>(i)].Red, expected[i][0]) << i;
        EXPECT_EQ(p[static_cast<std::size_t>(i)].Green, expected[i][1]) << i;
        EXPECT_EQ(p[static_cast<std::size_t>(i)].Blue, expected[i][2]) << i;
    }
}

TEST(Pictures, EnhancedMetafileBinary)
{
    // BMP keeps the pixels exactly, which the byte checks at the end need.
    const std::string file = WriteTemp("logo.bmp", Encoded("bmp", 100, 50));
    const std::string out = MergePicture({eoGraphicsBinary, eoDotAsColon}, file);
    // The colour of the (absent) border is added even without a border,
    // after the lone ";" of an empty colour table, right after the font table.
    ASSERT_EQ(out.rfind("{\\rtf1{\\fonttbl{\\f0 Arial;}}{\\colortbl;\\red0\\green0\\blue0;}{\\pict", 0), 0u) << out.substr(0, 120);
    const TGroup g = SplitGroup(out, true);
    // An enhanced metafile gives its size in twips, 15 per pixel here: 100 pixels make 1500 and 50
    // make 750. The \bin count must equal the data length, or a reader would lose the end of the
    // group.
    EXPECT_EQ(g.Header, "{\\pict\\picscalex100\\picscaley100\\piccropl0\\piccropr0\\piccropt0\\piccropb0"
                        "\\picw1500\\pich750\\emfblip\\bin" + std::to_string(g.Data.size()) + " ");
    EXPECT_EQ(g.Tail, "\r}}");

    const std::string& emf = g.Data;
    // The least that a header, a stretch record, its bitmap header and the end record can take. It
    // is an ASSERT because the pixel checks below index without bounds checks.
    ASSERT_GE(emf.size(), 88u + 80u + 40u + 20u);
    EXPECT_EQ(U32(emf, 0), 1u);                 // EMR_HEADER
    EXPECT_EQ(U32(emf, 40), 0x464D4520u);       // " EMF"
    EXPECT_EQ(U32(emf, 48), emf.size());        // nBytes
    EXPECT_EQ(U32(emf, 52), 3u);                // header, stretch, end
    // Bounds are inclusive, so 100 pixels run from 0 to 99.
    EXPECT_EQ(U32(emf, 16), 99u);               // bounds: 100 x 50 pixels
    EXPECT_EQ(U32(emf, 20), 49u);
    // 100 pixels times 0.264596930676 is 26.46 mm, written as 2646.
    EXPECT_EQ(U32(emf, 32), 2646u);             // frame: millimetres x 100
    EXPECT_EQ(U32(emf, 36), 1323u);
    // The second field of a record is its size, so the header's size is also the offset of the
    // next record. The offsets inside that record count from its own start, hence the r + below.
    const std::size_t r = U32(emf, 4);
    EXPECT_EQ(U32(emf, r), 81u);                // EMR_STRETCHDIBITS
    EXPECT_EQ(U32(emf, r + 40), 100u);          // source size
    EXPECT_EQ(U32(emf, r + 44), 50u);
    EXPECT_EQ(U32(emf, r + 72), 100u);          // destination size
    EXPECT_EQ(U32(emf, r + 76), 50u);
    EXPECT_EQ(U32(emf, r + 68), 0x00CC0020u);   // SRCCOPY
    const std::size_t bmi = r + U32(emf, r + 48);
    EXPECT_EQ(U32(emf, bmi), 40u);
    EXPECT_EQ(U16(emf, bmi + 14), 24u);
    // Bottom row first: the red top-left pixel is in the last row (BGR).
    const std::size_t bits = r + U32(emf, r + 56);
    // A bitmap row is padded to a multiple of four bytes; 100 * 3 = 300 already is one, so no
    // padding enters the sums.
    const std::size_t stride = 300;
    // Row 49 is the last one stored and thus the top of the picture; in BGR order the red value is
    // the third byte.
    EXPECT_EQ(static_cast<unsigned char>(emf[bits + 49 * stride + 2]), 255);
    EXPECT_EQ(static_cast<unsigned char>(emf[bits + 49 * stride + 0]), 0);
    EXPECT_EQ(static_cast<unsigned char>(emf[bits + 0]), 255);  // blue elsewhere
    const std::size_t last = r + U32(emf, r + 4);
    EXPECT_EQ(U32(emf, last), 14u);  // EMR_EOF
    // The end record takes 20 bytes and nothing may follow it.
    EXPECT_EQ(last + 20, emf.size());
}

TEST(Pictures, WindowsMetafileAndHexadecimal)
{
    const std::string file = WriteTemp("logo.png", Encoded("png", 100, 50));
    // The same picture is merged in both encodings, so that the decoded hexadecimal data can be
    // compared with the binary data directly.
    const std::string binary = MergePicture({eoGraphicsWmfCompatible, eoGraphicsBinary}, file);
    const std::string hex = MergePicture({eoGraphicsWmfCompatible}, file);
    const TGroup b = SplitGroup(binary, true);
    const TGroup h = SplitGroup(hex, false);
    // Here the size is in hundredths of a millimetre, 2646 x 1323, not in twips as for an enhanced
    // metafile.
    EXPECT_EQ(b.Header, "{\\pict\\picscalex100\\picscaley100\\piccropl0\\piccropr0\\piccropt0\\piccropb0"
                        "\\picw2646\\pich1323\\wmetafile8\\bin" + std::to_string(b.Data.size()) + " ");
    EXPECT_EQ(h.Header, "{\\pict\\picscalex100\\picscaley100\\piccropl0\\piccropr0\\piccropt0\\piccropb0"
                        "\\picw2646\\pich1323\\wmetafile8 ");
    EXPECT_EQ(h.Data, b.Data);
    EXPECT_EQ(h.Tail, "\r}}");
    // The digits form one unbroken run; a line feed anywhere would mean they had been wrapped.
    EXPECT_EQ(hex.find('\n'), std::string::npos);

    const std::string& wmf = b.Data;
    ASSERT_GE(wmf.size(), 18u);
    EXPECT_EQ(U16(wmf, 0), 1u);
    EXPECT_EQ(U16(wmf, 2), 9u);
    EXPECT_EQ(U16(wmf, 4), 0x0300u);
    // The header counts the file size in 16-bit words, so it is doubled to compare with bytes.
    EXPECT_EQ(U32(wmf, 6) * 2, wmf.size());
    // SETMAPMODE(MM_ANISOTROPIC), SETWINDOWORG(0,0), SETWINDOWEXT(50,100)
    EXPECT_EQ(wmf.substr(18, 8), std::string("\x04\0\0\0\x03\x01\x08\0", 8));
    EXPECT_EQ(wmf.substr(26, 10), std::string("\x05\0\0\0\x0B\x02\0\0\0\0", 10));
    // The height comes before the width in this record: 0x32 is 50 and 0x64 is 100. The explicit
    // length is needed because the literal contains zero bytes.
    EXPECT_EQ(wmf.substr(36, 10), std::string("\x05\0\0\0\x0C\x02\x32\0\x64\0", 10));
    EXPECT_EQ(U16(wmf, 50), 0x0F43u);  // META_STRETCHDIB
    EXPECT_EQ(U32(wmf, 52), 0x00CC0020u);
    // The stretch record starts at byte 46, after 18 + 8 + 10 + 10. Its own size is in words too,
    // and the closing record adds 6 bytes.
    EXPECT_EQ(U32(wmf, 46) * 2 + 46 + 6, wmf.size());  // then META_EOF
    EXPECT_EQ(wmf.substr(wmf.size() - 6), std::string("\x03\0\0\0\0\0", 6));
    EXPECT_EQ(U32(wmf, 12), U32(wmf, 46));  // the largest record
}

TEST(Pictures, EmfWithoutBinaryIsHexadecimal)
{
    // With neither graphics option set, the result is an enhanced metafile in hexadecimal digits.
    // The JPEG source covers the third bitmap format.
    const std::string file = WriteTemp("logo.jpg", Encoded("jpg", 20, 10));
    const std::string out = MergePicture({eoDotAsColon}, file);
    const TGroup g = SplitGroup(out, false);
    EXPECT_EQ(g.Header, "{\\pict\\picscalex100\\picscaley100\\piccropl0\\piccropr0\\piccropt0\\piccropb0"
                        "\\picw300\\pich150\\emfblip ");
    EXPECT_EQ(U32(g.Data, 40), 0x464D4520u);
}

TEST(Pictures, FilesThatCannotBeLoaded)
{
    const std::string notPicture = WriteTemp("broken.png", "not a picture");
    const std::string unknownKind = WriteTemp("logo.xyz", Encoded("png", 2, 2));
    struct Row {
        std::string value;
        std::string expected;
    };
    const Row rows[] = {
        {"C:\\dati\\manca.png", "#Can't load file C:\\\\dati\\\\manca.png"},
        {notPicture, "#Can't load file " + RtfEscaped(notPicture)},
        {unknownKind, "#Can't load file " + RtfEscaped(unknownKind)},
        {"{x}\xE8.bmp", "#Can't load file \\{x\\}\\'E8.bmp"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.value);
        TRtfReport r;
        r.AddStringVariable("LOGO", row.value);
        EXPECT_EQ(mergetest::Merge(r, "{\\rtf1 \\\\FIMG(LOGO)\\b\\\\}"), "{\\rtf1 " + row.expected + "\\b}");
    }
}

// Names a template may give that are no picture files: a device, a FIFO, a
// folder, a file past the size limit. None is read; each writes the text of
// a file that cannot be loaded (before, /dev/zero was read without end and a
// FIFO without a writer hung the run).
TEST(Pictures, OnlyRegularFilesWithinTheLimitAreRead)
{
    const auto dir = mergetest::TempDir();
    std::vector<std::string> names{testplatform::Device()};
    // A FIFO without a writer and a link to the device, where the system has them.
    const std::string fifo = (dir / "pipe.png").string();
    std::filesystem::remove(fifo);
    if (testplatform::MakeFifo(fifo))
        names.push_back(fifo);
    const std::string zeroLink = (dir / "zero.png").string();
    std::filesystem::remove(zeroLink);
    if (testplatform::MakeSymlink(testplatform::Device(), zeroLink))
        names.push_back(zeroLink);
    const std::string folder = (dir / "folder.png").string();
    std::filesystem::create_directories(folder);
    names.push_back(folder);
    // A sparse file one byte past the limit that starts as a real picture.
    const std::string huge = WriteTemp("huge.png", Encoded("png", 2, 2));
    std::filesystem::resize_file(huge, engine_limits::kMaxPictureFileSize + 1);
    names.push_back(huge);
    const std::string atLimit = WriteTemp("limit.png", Encoded("png", 2, 2));
    std::filesystem::resize_file(atLimit, engine_limits::kMaxPictureFileSize);

    for (const std::string& name : names) {
        SCOPED_TRACE(name);
        TRtfReport r;
        r.AddStringVariable("LOGO", name);
        EXPECT_EQ(mergetest::Merge(r, "{\\rtf1 \\\\FIMG(LOGO)\\\\}"), "{\\rtf1 #Can't load file " + RtfEscaped(name) + "}");
    }
    // A file exactly at the limit is read (the PNG reader ignores what follows its end).
    TRtfReport r;
    r.AddStringVariable("LOGO", atLimit);
    EXPECT_NE(mergetest::Merge(r, "{\\rtf1 \\\\FIMG(LOGO)\\\\}").find("{\\pict"), std::string::npos);
}

// A few bytes that claim a huge picture are refused from their header, before
// any pixel memory is taken; so is a 16-bit PNG, whose conversion to 8 bits
// is never run.
TEST(Pictures, PictureHeadersAreCheckedBeforeDecoding)
{
    auto le32 = [](std::string& s, std::uint32_t v) {
        for (int i = 0; i < 4; ++i)
            s.push_back(static_cast<char>((v >> (8 * i)) & 0xFF));
    };
    auto be32 = [](std::string& s, std::uint32_t v) {
        for (int i = 3; i >= 0; --i)
            s.push_back(static_cast<char>((v >> (8 * i)) & 0xFF));
    };
    // A 54-byte BMP claiming 10000 x 10000 pixels at 24 bits.
    std::string bmp = "BM";
    le32(bmp, 54);
    le32(bmp, 0);
    le32(bmp, 54);
    le32(bmp, 40);
    le32(bmp, 10000);
    le32(bmp, 10000);
    bmp += std::string("\x01\x00\x18\x00", 4);
    for (int i = 0; i < 6; ++i)
        le32(bmp, 0);
    ASSERT_EQ(bmp.size(), 54u);
    // PNG headers (signature and IHDR; the library does not check CRCs).
    auto png = [&](std::uint32_t w, std::uint32_t h, char depth, char colour) {
        std::string p("\x89PNG\r\n\x1a\n", 8);
        be32(p, 13);
        p += "IHDR";
        be32(p, w);
        be32(p, h);
        p += std::string{depth, colour, 0, 0, 0};
        be32(p, 0);
        be32(p, 0);
        p += "IEND";
        be32(p, 0);
        return p;
    };
    struct Row {
        const char* name;
        std::string data;
        const char* reason;
    };
    const Row rows[] = {
        {"BMP 10000 x 10000", bmp, "picture too large"},
        {"PNG 8000 x 8000", png(8000, 8000, 8, 6), "picture too large"},
        {"PNG 16-bit", png(4, 4, 16, 2), "16-bit pictures are not supported"},
        {"PNG 16-bit grey with alpha", png(4, 4, 16, 4), "16-bit pictures are not supported"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        TLoadedPicture picture;
        std::string reason;
        EXPECT_FALSE(DecodeBitmap(row.data, picture, &reason));
        EXPECT_EQ(reason, row.reason);
        EXPECT_EQ(picture.Kind, TLoadedPicture::TKind::None);
    }
    // From a file and from a blob field the same refusal: the file's text, the field's error.
    const std::string bomb = WriteTemp("bomb.bmp", bmp);
    TRtfReport r;
    r.AddStringVariable("LOGO", bomb);
    EXPECT_EQ(mergetest::Merge(r, "{\\rtf1 \\\\FIMG(LOGO)\\\\}"), "{\\rtf1 #Can't load file " + RtfEscaped(bomb) + "}");
    // A real picture still decodes.
    TLoadedPicture ok;
    EXPECT_TRUE(DecodeBitmap(Encoded("bmp", 30, 20), ok));
    EXPECT_EQ(ok.Width, 30);
}

TEST(Pictures, OnImageFormat)
{
    const std::string file = WriteTemp("logo.bmp", Encoded("bmp", 100, 50));
    struct Row {
        const char* name;
        std::function<void(TImageFormat&)> change;
        std::string expectedPart;
        std::string expectedColors;
    };
    // \brdrcf1 refers to the first entry after the lone semicolon of the colour table. Widths are
    // in twips: 2.0 points give 40. In the last row 10 mm gives 567 twips, and without a border no
    // border words stand between \emfblip and \bin.
    const Row rows[] = {
        {"colour index above 15 becomes 0, width kept", [](TImageFormat& f) { f.SetBorder(1, 2.0f, 20); },
         "\\emfblip\\brdrs\\brdrw40\\brdrcf1\\bin", ";\\red0\\green0\\blue0;"},
        {"a palette colour is added to the colour table", [](TImageFormat& f) { f.SetBorder(2, 1.0f, 5); },
         "\\emfblip\\brdrdb\\brdrw20\\brdrcf1\\bin", ";\\red255\\green0\\blue0;"},
        {"scale and size", [](TImageFormat& f) {
             f.ScaleX = 50;
             f.ScaleY = 75;
             f.WidthMM = 10;
             f.HeightMM = 20;
         },
         "{\\pict\\picscalex50\\picscaley75\\piccropl0\\piccropr0\\piccropt0\\piccropb0\\picw567\\pich1134\\emfblip\\bin",
         ";\\red0\\green0\\blue0;"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        TRtfReport r;
        r.AddStringVariable("LOGO", file);
        // Stays at -1 if the callback never runs, so the check for 7 also proves the call.
        int index = -1;
        r.OnImageFormat = [&](int formatIndex, TImageFormat& f) {
            index = formatIndex;
            EXPECT_EQ(f.WidthPx, 100);
            EXPECT_EQ(f.HeightPx, 50);
            row.change(f);
        };
        // The second argument of FIMG arrives in the callback as the format index.
        const std::string out = mergetest::Merge(r, "{\\rtf1{\\fonttbl{\\f0 A;}}\\\\FIMG(LOGO,7)\\\\}");
        EXPECT_EQ(index, 7);
        EXPECT_NE(out.find(row.expectedPart), std::string::npos) << out.substr(0, 200);
        EXPECT_NE(out.find("{\\colortbl" + row.expectedColors + "}"), std::string::npos);
    }
}

TEST(Pictures, FromBlobFields)
{
    auto t = std::make_unique<TMemTable>("mtP");
    t->AddField("LOGO", TFieldType::ftGraphic);
    t->AddField("FOTO", TFieldType::ftBlob);
    t->AddField("NOME", TFieldType::ftString, 20);
    t->Open();
    t->Append();
    static_cast<TMemField*>(t->Fields(0))->SetAsBlob(Encoded("bmp", 4, 2));
    static_cast<TMemField*>(t->Fields(1))->SetAsBlob(Encoded("jpg", 8, 6));
    static_cast<TMemField*>(t->Fields(2))->SetAsString("x");
    t->Post();
    t->Append();
    // The explicit length keeps the zero byte inside the data. The bytes start like a JPEG, so the
    // failure comes from the JPEG decoder. LOGO is not set in this record, which serves as the
    // empty graphic field.
    static_cast<TMemField*>(t->Fields(1))->SetAsBlob(std::string("\xFF\xD8\xFF\xE0\0\x10JFIF broken", 17));
    t->Post();
    t->First();

    TRtfReport r;
    // A graphic field is a picture without FIMG; a blob field with FIMG; an empty one writes nothing.
    const std::string out =
        mergetest::Merge(r, "{\\rtf1 \\\\A.LOGO\\\\|\\\\FIMG(A.FOTO)\\\\}", {t.get()});
    // At 15 twips per pixel, 4 x 2 pixels give 60 x 30 and the 8 x 6 picture gives 120 x 90.
    EXPECT_NE(out.find("\\picw60\\pich30\\emfblip\\bin"), std::string::npos);
    EXPECT_NE(out.find("\\picw120\\pich90\\emfblip\\bin"), std::string::npos);

    t->Next();
    TRtfReport r2;
    EXPECT_EQ(mergetest::Merge(r2, "{\\rtf1 <\\\\A.LOGO\\\\>}", {t.get()}), "{\\rtf1 <>}");
    try {
        TRtfReport r3;
        // Damaged data in a field raises an exception, unlike a damaged file, which writes a
        // message into the document.
        mergetest::Merge(r3, "{\\rtf1 \\\\FIMG(A.FOTO)\\\\}", {t.get()});
        ADD_FAILURE() << "no exception";
    } catch (const Exception& e) {
        // Only the prefix is compared, since the rest of the message describes the particular
        // decoding failure.
        EXPECT_EQ(e.Message().rfind("JPEG error: ", 0), 0u) << e.Message();
    }
    try {
        t->First();
        TRtfReport r4;
        mergetest::Merge(r4, "{\\rtf1 \\\\FIMG(A.NOME)\\\\}", {t.get()});
        ADD_FAILURE() << "no exception";
    } catch (const Exception& e) {
        EXPECT_EQ(e.Message(), "Invalid class typecast");
    }
}

TEST(Pictures, HostFunctionPicture)
{
    // Declared before the report, so the list passed by address outlives it.
    TUDFList list;
    TUDF& f = *list.Functions().Add();
    f.SetName("STEMMA");
    f.SetResultType(udfrTPicture);
    // The function hands over encoded bytes with the extension naming their format; the result
    // becomes a picture without FIMG.
    f.SetOnCalculate([](TBaseReport*, TUDFArgs&, int, TUDFResult& result) {
        result.Picture->Data = Encoded("png", 10, 10);
        result.Picture->Extension = "png";
    });
    TRtfReport r;
    r.SetUDFList(&list);
    const std::string out = mergetest::Merge(r, "{\\rtf1 \\\\STEMMA()\\i\\\\}");
    // The template has no font table here, and no colour table appears before the picture.
    EXPECT_EQ(out.rfind("{\\rtf1 {\\pict\\picscalex100\\picscaley100\\piccropl0\\piccropr0\\piccropt0\\piccropb0"
                        "\\picw150\\pich150\\emfblip\\bin",
                        0),
              0u);
    EXPECT_EQ(out.substr(out.size() - 5), "\r}\\i}");
}

TEST(Pictures, EnhancedMetafileFileIsTakenAsItIs)
{
    // A metafile made by the writer itself, read back from a file: measured
    // from its frame, its records kept, the frame set from the format.
    TLoadedPicture bitmap;
    bitmap.Kind = TLoadedPicture::TKind::Bitmap;
    bitmap.Width = 3;
    bitmap.Height = 2;
    // 3 x 2 pixels of three bytes make 18.
    bitmap.Rgb.assign(18, 0x80);
    const std::string emf = MakeEnhancedMetafile(bitmap, 2000, 1000);  // 20 x 10 mm
    TLoadedPicture loaded;
    ASSERT_TRUE(LoadPictureData(emf, ".EMF", loaded));
    // 20 mm divided by 0.264596930676 is 75.6, rounded to 76; 10 mm gives 38 in the same way.
    EXPECT_EQ(loaded.Width, 76);  // 20 mm at 96 pixels per inch
    EXPECT_EQ(loaded.Height, 38);
    const std::string file = WriteTemp("stemma.emf", emf);
    const std::string out = MergePicture({eoGraphicsBinary}, file);
    const TGroup g = SplitGroup(out, true);
    EXPECT_NE(g.Header.find("\\picw1140\\pich570\\emfblip"), std::string::npos) << g.Header;
    ASSERT_EQ(g.Data.size(), emf.size());
    // The first 88 bytes are the header, where the frame is rewritten; the records after it must
    // match the source file byte for byte.
    EXPECT_EQ(g.Data.substr(88), emf.substr(88));
    // The frame follows the rounded pixel size, so it is 2011 and not the 2000 the file was made
    // with.
    EXPECT_EQ(U32(g.Data, 32), 2011u);  // 76 px = 20.11 mm
}

TEST(Pictures, RendersInLibreOffice)
{
    if (std::system("command -v soffice > /dev/null 2>&1") != 0)
        GTEST_SKIP() << "LibreOffice (soffice) is not installed";
    // The first set gives a binary enhanced metafile, the second a Windows metafile in hexadecimal
    // digits.
    for (TRtfOptions options : {TRtfOptions{eoGraphicsBinary}, TRtfOptions{eoGraphicsWmfCompatible}}) {
        SCOPED_TRACE(options.ToString());
        const std::string file = WriteTemp("render.png", Encoded("png", 200, 100));
        TRtfReport r;
        r.SetOptions(options);
        r.AddStringVariable("LOGO", file);
        const auto dir = mergetest::TempDir() / "render";
        std::filesystem::create_directories(dir);
        const auto in = mergetest::TempDir() / "render_tpl.rtf";
        const auto rtf = dir / "picture.rtf";
        mergetest::WriteFile(in, "{\\rtf1\\ansi{\\fonttbl{\\f0 Arial;}}\\pard Logo: \\\\FIMG(LOGO)\\\\\\par}");
        r.SetInFile(in.string());
        r.SetOutFile(rtf.string());
        r.ProcessToFile({});
        // A profile inside the test's own folder keeps the run apart from the user's settings and
        // from an instance already open. The cd makes the PDF land beside the RTF file.
        const std::string cmd = "cd '" + dir.string() + "' && soffice --headless '-env:UserInstallation=file://" + dir.string() + "/profile' --convert-to pdf picture.rtf > /dev/null 2>&1";
        ASSERT_EQ(std::system(cmd.c_str()), 0);
        const std::string pdf = mergetest::ReadFile(dir / "picture.pdf");
        ASSERT_FALSE(pdf.empty());
        // Either marker will do, as the picture may be embedded as an image or as another drawing
        // object; its appearance is not compared.
        EXPECT_TRUE(pdf.find("/Image") != std::string::npos || pdf.find("/XObject") != std::string::npos);
    }
}

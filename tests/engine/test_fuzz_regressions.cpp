// Bad inputs that once cost the engine gigabytes, minutes or a sanitizer
// report, each replayed: picture bombs, a PNG with an empty data chunk,
// data files of merge --data that are too large or too wide, RTF fragments
// (FRTF) that are not balanced RTF or bring a hundred thousand fonts.
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#define STB_IMAGE_WRITE_STATIC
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
#include "engine/rtf_fragment.h"
#include "engine/text_data_set.h"
#include "merge_fixture.h"

namespace {

void Le16(std::string& s, std::uint32_t v)
{
    s.push_back(static_cast<char>(v & 0xFF));
    s.push_back(static_cast<char>((v >> 8) & 0xFF));
}

void Le32(std::string& s, std::uint32_t v)
{
    Le16(s, v & 0xFFFF);
    Le16(s, v >> 16);
}

void Be32(std::string& s, std::uint32_t v)
{
    for (int i = 3; i >= 0; --i)
        s.push_back(static_cast<char>((v >> (8 * i)) & 0xFF));
}

// A BMP header of 54 bytes for a w x h picture of 24 bits, with no rows.
std::string BmpHeaderOnly(std::uint32_t w, std::uint32_t h)
{
    std::string b = "BM";
    Le32(b, 54);
    Le32(b, 0);
    Le32(b, 54);  // the rows would start here
    Le32(b, 40);
    Le32(b, w);
    Le32(b, h);
    Le16(b, 1);
    Le16(b, 24);
    for (int i = 0; i < 6; ++i)
        Le32(b, 0);
    return b;
}

// A GIF of 35 bytes whose screen and only image claim w x h pixels.
std::string TinyGif(std::uint32_t w, std::uint32_t h)
{
    std::string g = "GIF89a";
    Le16(g, w);
    Le16(g, h);
    g += std::string("\x80\x00\x00", 3);           // a global table of two colours
    g += std::string("\x00\x00\x00\xFF\xFF\xFF", 6);
    g += ',';
    Le16(g, 0);
    Le16(g, 0);
    Le16(g, w);
    Le16(g, h);
    g.push_back('\0');
    g += std::string("\x02\x02\x4C\x01\x00;", 6);  // code size 2, one block, the trailer
    return g;
}

// The start of a progressive JPEG of w x h with n components, and its end:
// no tables, no scans.
std::string ProgressiveJpegHeader(std::uint32_t w, std::uint32_t h, int n)
{
    std::string j("\xFF\xD8\xFF\xC2", 4);
    const std::uint32_t length = 8 + 3 * static_cast<std::uint32_t>(n);
    j.push_back(static_cast<char>(length >> 8));
    j.push_back(static_cast<char>(length & 0xFF));
    j.push_back(8);
    j.push_back(static_cast<char>(h >> 8));
    j.push_back(static_cast<char>(h & 0xFF));
    j.push_back(static_cast<char>(w >> 8));
    j.push_back(static_cast<char>(w & 0xFF));
    j.push_back(static_cast<char>(n));
    for (int i = 0; i < n; ++i)
        j += std::string{static_cast<char>(i + 1), 0x11, 0};
    j += "\xFF\xD9";
    return j;
}

void AppendBytes(void* context, void* data, int size)
{
    static_cast<std::string*>(context)->append(static_cast<const char*>(data), static_cast<std::size_t>(size));
}

std::string SmallPng()
{
    std::vector<unsigned char> rgb(4 * 3 * 3);
    for (std::size_t i = 0; i < rgb.size(); ++i)
        rgb[i] = static_cast<unsigned char>(i * 7);
    std::string png;
    stbi_write_png_to_func(AppendBytes, &png, 4, 3, 3, rgb.data(), 4 * 3);
    return png;
}

// The PNG with an empty IDAT chunk before its first one (and one after).
std::string WithEmptyDataChunks(const std::string& png)
{
    const std::size_t idat = png.find("IDAT") - 4;
    std::string empty;
    Be32(empty, 0);
    empty += "IDAT";
    Be32(empty, 0x35AF061E);  // the CRC of an empty IDAT
    std::string out = png.substr(0, idat) + empty;
    const std::size_t length = (static_cast<unsigned char>(png[idat]) << 24) |
                               (static_cast<unsigned char>(png[idat + 1]) << 16) |
                               (static_cast<unsigned char>(png[idat + 2]) << 8) |
                               static_cast<unsigned char>(png[idat + 3]);
    out += png.substr(idat, 12 + length) + empty + png.substr(idat + 12 + length);
    return out;
}

std::string WriteTemp(const std::string& name, const std::string& bytes)
{
    const auto path = mergetest::TempDir() / name;
    mergetest::WriteFile(path, bytes);
    return path.string();
}

} // namespace

TEST(FuzzRegressions, PictureBombsAreRefusedBeforeTheyCostMemory)
{
    // A few bytes that claim pictures whose road into the output (pixels,
    // the bitmap in the metafile, its text) would take hundreds of megabytes.
    struct Row {
        const char* name;
        std::string file;
        std::string data;
        const char* reason;
    };
    const Row rows[] = {
        {"54-byte BMP of 7000 x 7000", "bomb.bmp", BmpHeaderOnly(7000, 7000), "picture too large"},
        {"35-byte GIF of 7000 x 7000", "bomb.gif", TinyGif(7000, 7000), "picture too large"},
        // Within the header check; its rows are not in the file.
        {"54-byte BMP of 4000 x 4000", "short.bmp", BmpHeaderOnly(4000, 4000), "picture data is truncated"},
        // Within the header check; the decoder's buffers for four
        // progressive components would take more than the budget.
        {"26-byte JPEG of 4600 x 4600", "wide.jpg", ProgressiveJpegHeader(4600, 4600, 4), "picture too large"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        ASSERT_LE(row.data.size(), 54u);
        TLoadedPicture picture;
        std::string reason;
        EXPECT_FALSE(DecodeBitmap(row.data, picture, &reason));
        EXPECT_EQ(reason, row.reason);
        EXPECT_EQ(picture.Kind, TLoadedPicture::TKind::None);
        const std::string file = WriteTemp(row.file, row.data);
        TRtfReport r;
        r.AddStringVariable("LOGO", file);
        const std::string out = mergetest::Merge(r, "{\\rtf1 \\\\FIMG(LOGO)\\\\ fine}");
        // The message is RTF text: a backslash of a Windows path is written \\.
        std::string shown;
        for (char c : file)
            shown += c == '\\' ? std::string("\\\\") : std::string(1, c);
        EXPECT_EQ(out.substr(0, 200), "{\\rtf1 #Can't load file " + shown + " fine}");
    }
    // A metafile from a field or a host function is bounded as a file is:
    // one past the limit is not taken (it would be copied and written whole).
    TLoadedPicture bitmap;
    bitmap.Kind = TLoadedPicture::TKind::Bitmap;
    bitmap.Width = 2;
    bitmap.Height = 2;
    bitmap.Rgb.assign(12, 0x40);
    std::string emf = MakeEnhancedMetafile(bitmap, 100, 100);
    TLoadedPicture taken;
    EXPECT_TRUE(LoadEnhancedMetafile(emf, taken));
    emf.resize(static_cast<std::size_t>(engine_limits::kMaxPictureFileSize) + 1, '\0');
    EXPECT_FALSE(LoadEnhancedMetafile(emf, taken));
    // A small picture of the same kinds still loads.
    TLoadedPicture gif;
    ASSERT_TRUE(DecodeBitmap(TinyGif(3, 2), gif));
    EXPECT_EQ(gif.Width, 3);
    EXPECT_EQ(gif.Rgb.size(), 18u);
}

TEST(FuzzRegressions, PngWithAnEmptyDataChunkDecodesAsWithout)
{
    // The decoder once copied an empty IDAT chunk into a buffer it had not
    // made yet (memcpy to a null pointer, found by the picture fuzz target).
    const std::string png = SmallPng();
    const std::string odd = WithEmptyDataChunks(png);
    ASSERT_EQ(odd.size(), png.size() + 24);
    TLoadedPicture plain, withEmpty;
    ASSERT_TRUE(DecodeBitmap(png, plain));
    std::string reason;
    ASSERT_TRUE(DecodeBitmap(odd, withEmpty, &reason)) << reason;
    EXPECT_EQ(withEmpty.Width, 4);
    EXPECT_EQ(withEmpty.Height, 3);
    ASSERT_EQ(withEmpty.Rgb.size(), plain.Rgb.size());
    EXPECT_EQ(std::string(withEmpty.Rgb.data(), withEmpty.Rgb.data() + withEmpty.Rgb.size()),
              std::string(plain.Rgb.data(), plain.Rgb.data() + plain.Rgb.size()));
    // Only an empty chunk: no picture, and no report.
    std::string onlyEmpty = png.substr(0, png.find("IDAT") - 4);
    Be32(onlyEmpty, 0);
    onlyEmpty += "IDAT";
    Be32(onlyEmpty, 0x35AF061E);
    onlyEmpty += png.substr(png.find("IEND") - 4);
    TLoadedPicture none;
    EXPECT_FALSE(DecodeBitmap(onlyEmpty, none));
}

namespace {

// The message of the engine error a data text raises, or "" when it loads.
std::string DataSetError(const std::string& text)
{
    try {
        TTextDataSet::LoadFromText("mtA", text, "a.tsv", text::TFormatSettings::Italian());
    } catch (const Exception& e) {
        return e.Message();
    }
    return "";
}

std::string Header(int fields, const std::string& last = "")
{
    std::string h;
    for (int i = 0; i < fields; ++i)
        h += (i ? "\t" : "") + ("F" + std::to_string(i));
    return h + last + "\n";
}

} // namespace

TEST(FuzzRegressions, DataFilesOfMergeAreBoundedAndTheirHeaderReadInLinearTime)
{
    const int max = engine_limits::kMaxDataFields;
    // A million columns once took minutes (each name was looked for among
    // all the names before it); the limit refuses them before any is made,
    // a TAB-only line included.
    EXPECT_EQ(DataSetError(Header(1'000'000)), "Data file a.tsv has more than 4096 fields");
    EXPECT_EQ(DataSetError(std::string(5'000'000, '\t') + "\n"), "Data file a.tsv has more than 4096 fields");
    EXPECT_EQ(DataSetError(Header(max + 1)), "Data file a.tsv has more than 4096 fields");
    // As many as the limit load; a name repeated in other case at the end is found.
    EXPECT_EQ(DataSetError(Header(max) + "1\n"), "");
    EXPECT_EQ(DataSetError(Header(max - 1, "\tf17")), "mtA: Duplicate field name 'f17'");
    EXPECT_EQ(DataSetError("A\t\tB\n"), "mtA: Field name missing");
    // A short file whose records would each need room for thousands of
    // fields: 20,000 lines of two bytes would ask for more than a gigabyte.
    std::string wide = Header(max);
    for (int i = 0; i < 20'000; ++i)
        wide += "x\n";
    EXPECT_EQ(DataSetError(wide), "Data file a.tsv has more values than a data set can hold");
}

TEST(FuzzRegressions, ADataFileAboveTheLimitIsRefusedBeforeItIsRead)
{
    // A sparse file of a gigabyte on one line: refused by its size, so
    // neither read nor held (it once took 4 GB).
    const std::filesystem::path file = mergetest::TempDir() / "huge.tsv";
    mergetest::WriteFile(file, "A\t");
    std::filesystem::resize_file(file, std::uintmax_t{1} << 30);
    try {
        TTextDataSet::LoadFromFile("mtA", file.string(), text::TFormatSettings::Italian());
        ADD_FAILURE() << "a data file of 1 GB was loaded";
    } catch (const EConvertError& e) {
        EXPECT_EQ(e.Message(), "Data file " + file.string() + " is larger than 268435456 bytes");
    }
    std::filesystem::remove(file);
}

namespace {

// Braces outside \bin data, escapes and control symbols: open minus close,
// and whether the count ever went below zero.
int Balance(const std::string& rtf, bool& negative)
{
    int depth = 0;
    negative = false;
    for (std::size_t i = 0; i < rtf.size(); ++i) {
        if (rtf[i] == '\\') {
            if (rtf.compare(i, 4, "\\bin") == 0) {
                std::size_t j = i + 4;
                std::size_t n = 0;
                while (j < rtf.size() && rtf[j] >= '0' && rtf[j] <= '9')
                    n = n * 10 + static_cast<std::size_t>(rtf[j++] - '0');
                if (j < rtf.size() && rtf[j] == ' ')
                    ++j;
                i = j + n - 1;
                continue;
            }
            ++i;
            continue;
        }
        if (rtf[i] == '{')
            ++depth;
        else if (rtf[i] == '}' && --depth < 0)
            negative = true;
    }
    return depth;
}

std::string MergeFragment(const std::string& fragment)
{
    TRtfReport r;
    r.AddStringVariable("X", fragment);
    return mergetest::Merge(r, "{\\rtf1{\\fonttbl{\\f0 Arial;}} prima \\\\FRTF(X)\\\\ dopo\\par}");
}

} // namespace

TEST(FuzzRegressions, RtfFragmentsComeOutBalanced)
{
    struct Row {
        const char* name;
        std::string fragment;
        std::string content;  // the fragment as inserted
    };
    const Row rows[] = {
        {"groups left open are closed", "{\\rtf1 {\\b uno {\\i due", "{{\\b uno {\\i due}}}"},
        {"closing braces after the end are not the fragment's", "{\\rtf1 uno}}}}", "{uno}"},
        // \bin10^12: a count far above the bytes there are once made a
        // reader take the rest of the document as binary data.
        {"a \\bin count above the fragment's bytes", "{\\rtf1 A\\bin1000000000000 B}", "{A\\bin5 000 B}"},
        {"a \\bin count within the fragment is kept", "{\\rtf1 A\\bin3 {{{B}", "{A\\bin3 {{{B}"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const std::string out = MergeFragment(row.fragment);
        EXPECT_EQ(out, "{\\rtf1{\\fonttbl{\\f0 Arial;}} prima " + row.content + " dopo\\par}");
        bool negative = false;
        EXPECT_EQ(Balance(out, negative), 0);
        EXPECT_FALSE(negative);
    }
}

TEST(FuzzRegressions, AFragmentNestedTooDeeplyIsRefused)
{
    // A hundred thousand unbalanced braces once went into the document as
    // they were; now the fragment is refused, and the output keeps nothing of it.
    const std::string deep = "{\\rtf1 " + std::string(100'000, '{') + "testo";
    std::vector<std::string> fonts, colors, styles;
    std::string out = "prima ";
    try {
        InsertRtfFragment(out, deep, fonts, colors, styles, false);
        ADD_FAILURE() << "the fragment was inserted";
    } catch (const EBadRtfFormat& e) {
        EXPECT_EQ(e.Message(), "RTF fragment has groups nested more than 256 deep");
    }
    EXPECT_EQ(out, "prima ");
    // Nesting up to the limit is fine (closed at the end).
    out.clear();
    InsertRtfFragment(out, "{\\rtf1 " + std::string(kMaxFragmentDepth, '{') + "x", fonts, colors, styles, false);
    bool negative = false;
    EXPECT_EQ(Balance(out, negative), 0);
    // Through the engine: the run fails with the message.
    try {
        MergeFragment(deep);
        ADD_FAILURE() << "the merge succeeded";
    } catch (const EBadRtfFormat& e) {
        EXPECT_EQ(e.Message(), "RTF fragment has groups nested more than 256 deep");
    }
}

TEST(FuzzRegressions, AFragmentWithAHundredThousandFontsAndColoursIsMappedWhole)
{
    // The font and colour tables were searched once for every entry
    // (seconds for this one); each entry is now one look-up. Font numbers
    // above 65535 are no font-table entries: 60,000 fonts, 100,000 colours.
    constexpr int fontCount = 60'000;
    constexpr int colorCount = 100'000;
    std::string fragment = "{\\rtf1{\\fonttbl";
    for (int i = 0; i < fontCount; ++i)
        fragment += "{\\f" + std::to_string(i) + "\\fnil Font" + std::to_string(i) + ";}";
    fragment += "}{\\colortbl;";
    for (int i = 0; i < colorCount; ++i)
        fragment += "\\red" + std::to_string(i % 256) + "\\green" + std::to_string(i / 256 % 256) + "\\blue" +
                    std::to_string(i / 65536) + ";";
    fragment += "}\\f" + std::to_string(fontCount - 1) + "\\cf" + std::to_string(colorCount) + " fine}";
    // The document has Arial as f0 and black: the fragment's fonts come
    // after Arial, its colours after black, which is the fragment's first.
    std::vector<std::string> fonts{"{\\f0\\fnil Arial;}"}, colors{";", "\\red0\\green0\\blue0;"}, styles;
    std::string out;
    InsertRtfFragment(out, fragment, fonts, colors, styles, true);
    EXPECT_EQ(out, "{\\f" + std::to_string(fontCount) + "\\cf" + std::to_string(colorCount) + " fine}");
    ASSERT_EQ(fonts.size(), static_cast<std::size_t>(fontCount) + 1);
    EXPECT_EQ(fonts.back(), "{\\f" + std::to_string(fontCount) + "\\fnil Font" + std::to_string(fontCount - 1) + ";}");
    EXPECT_EQ(colors.size(), static_cast<std::size_t>(colorCount) + 1);
    // The same fragment again adds nothing.
    std::string again;
    InsertRtfFragment(again, fragment, fonts, colors, styles, true);
    EXPECT_EQ(again, out);
    EXPECT_EQ(fonts.size(), static_cast<std::size_t>(fontCount) + 1);
    EXPECT_EQ(colors.size(), static_cast<std::size_t>(colorCount) + 1);
}

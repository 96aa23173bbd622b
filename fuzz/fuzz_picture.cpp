// Fuzz target: picture data as a template brings it (FIMG files, blob fields,
// host function results): DecodeBitmap, LoadEnhancedMetafile and
// LoadPictureData by extension, then the picture group written from what
// loads. The first byte picks the reader: 0-5 an extension (bmp, png, jpg,
// gif, emf, none), 6 the bitmap decoder, 7 the metafile reader; the rest is
// the data. A decoded picture must stay within the pixel budget and have the
// bytes its size needs.
#include <cstdint>
#include <string>

#include "engine/expressions/pictures.h"
#include "engine/limits.h"
#include "fuzz_support.h"
#include "text/errors.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    fuzz::TInput in(data, size);
    const int reader = in.Byte() % 8;
    const std::string bytes = in.Rest();
    static const char* const extensions[] = {"bmp", "png", "jpg", "gif", "emf", ""};

    TLoadedPicture picture;
    bool loaded = false;
    if (reader < 6)
        loaded = LoadPictureData(bytes, extensions[reader], picture);
    else if (reader == 6)
        loaded = DecodeBitmap(bytes, picture);
    else
        loaded = LoadEnhancedMetafile(bytes, picture);
    if (!loaded)
        return 0;
    if (picture.Kind == TLoadedPicture::TKind::Bitmap) {
        const std::int64_t pixels = std::int64_t{picture.Width} * picture.Height;
        if (picture.Width <= 0 || picture.Height <= 0 || pixels > engine_limits::kMaxPicturePixels)
            fuzz::Fail("a decoded picture is outside the pixel budget", std::to_string(picture.Width) + " x "
                                                                              + std::to_string(picture.Height));
        if (picture.Rgb.size() != static_cast<std::size_t>(pixels) * 3)
            fuzz::Fail("a decoded picture has the wrong number of bytes", std::to_string(picture.Rgb.size()));
    }
    // Small pictures only from here: writing a large one is slow, not wrong.
    if (std::int64_t{picture.Width} * picture.Height > 1'000'000)
        return 0;
    TPictureOutput::TSettings settings;
    settings.Options = TRtfOptions();
    settings.AddColor = [](const std::string&) { return 1; };
    TPictureOutput output(settings);
    std::string out;
    try {
        output.WriteLoaded(out, picture, TFormatSpec());
    } catch (const Exception&) {
        // A picture the writer refuses with its documented error.
    }
    return 0;
}

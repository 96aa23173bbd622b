#pragma once
// Shared helpers of the fuzz targets: the input split into option bytes and
// text, and the rule that a documented engine error is an expected outcome.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

namespace fuzz {

// Reads the input front to back: option bytes first, then the rest as text.
class TInput {
public:
    TInput(const std::uint8_t* data, std::size_t size) : fData(data), fSize(size) {}
    // The next byte, or 0 when the input is used up.
    std::uint8_t Byte()
    {
        if (fPos >= fSize)
            return 0;
        return fData[fPos++];
    }
    std::string Rest()
    {
        std::string s(reinterpret_cast<const char*>(fData) + fPos, fSize - fPos);
        fPos = fSize;
        return s;
    }

private:
    const std::uint8_t* fData;
    std::size_t fSize;
    std::size_t fPos = 0;
};

// A broken invariant is a finding: print it and abort, so that libFuzzer
// keeps the input as a crash.
[[noreturn]] inline void Fail(const char* what, std::string_view detail = {})
{
    std::fprintf(stderr, "fuzz invariant broken: %s\n%.*s\n", what, static_cast<int>(detail.size()),
                 detail.data());
    std::abort();
}

} // namespace fuzz

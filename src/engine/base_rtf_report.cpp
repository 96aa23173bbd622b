/*
 * Composes names for output files from a directory, a prefix, the clock and a random number. The
 * short form passes ".doc" to the full one; neither creates a file.
 */
#include "engine/base_rtf_report.h"

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <random>

#include "engine/errors.h"
#include "platform/platform.h"
#include "text/cp1252.h"

TBaseRtfReport::TBaseRtfReport() = default;
TBaseRtfReport::~TBaseRtfReport() = default;

std::string TBaseRtfReport::CreateFileName(const std::string& directory, const std::string& prefix)
{
    return CreateFileName(directory, prefix, ".doc");
}

std::string TBaseRtfReport::CreateFileName(const std::string& directory, const std::string& prefix,
                                           const std::string& extension)
{
    std::string dir = directory;
    if (!dir.empty()) {
        std::error_code ec;
        // The error_code overload keeps a failed lookup from throwing a filesystem error, so it
        // ends in the EIOError too.
        if (!std::filesystem::is_directory(platform::PathFromUtf8(dir), ec))
            throw EIOError("CreateFileName: directory " + text::Utf8ToCp1252Lossy(directory) + " does not exist");
        if (dir.back() != '/' && dir.back() != '\\')
            dir += '/';
    }
    const auto ticks = static_cast<std::uint32_t>(
        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
            .count());
    // Seeded once per process, so calls within the same millisecond draw successive numbers.
    static std::mt19937 generator{std::random_device{}()};
    const auto random = static_cast<unsigned>(std::uniform_int_distribution<unsigned>(0, 65534)(generator));
    char buf[32];
    // Ticks 255 and random number 10 give "FF000A".
    std::snprintf(buf, sizeof buf, "%X%04X", ticks, random);
    std::string ext = extension;
    if (!ext.empty() && ext.front() != '.')
        ext.insert(ext.begin(), '.');
    return dir + prefix + buf + ext;
}

#pragma once
// Helpers of the template-processing tests: a template written to a
// temporary file, merged through ProcessToFile, the result read back.
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "engine/rtf_report.h"
#include "platform/platform.h"

namespace mergetest {

inline std::filesystem::path TempDir()
{
    static const std::filesystem::path dir = [] {
        auto d = std::filesystem::temp_directory_path() /
                 ("coriva_merge_tests_" + std::to_string(platform::ProcessId()));
        std::filesystem::create_directories(d);
        return d;
    }();
    return dir;
}

inline void WriteFile(const std::filesystem::path& p, const std::string& bytes)
{
    std::ofstream out(p, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

inline std::string ReadFile(const std::filesystem::path& p)
{
    std::ifstream in(p, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

// Merges the template with the report as it is set up; returns the output.
inline std::string Merge(TRtfReport& report, const std::string& templateText,
                         const std::vector<TDataSet*>& dataSets = {})
{
    const auto in = TempDir() / "template.rtf";
    const auto out = TempDir() / "result.rtf";
    WriteFile(in, templateText);
    report.SetInFile(in.string());
    report.SetOutFile(out.string());
    report.ProcessToFile(dataSets);
    return ReadFile(out);
}

} // namespace mergetest

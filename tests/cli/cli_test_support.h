#pragma once
// Helpers of the command-line tests: a scratch folder per test process, files
// written and read byte for byte, and coriva-cli run in-process with its
// streams captured.

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "cli/cli.h"
#include "platform/platform.h"

namespace clitest {

inline std::filesystem::path Dir()
{
    static const auto d = [] {
        auto p = std::filesystem::temp_directory_path() / ("coriva_cli_" + std::to_string(platform::ProcessId()));
        std::filesystem::create_directories(p);
        return p;
    }();
    return d;
}

inline std::string Write(const std::string& name, const std::string& bytes)
{
    const auto p = Dir() / name;
    std::ofstream(p, std::ios::binary) << bytes;
    return p.string();
}

inline std::string Read(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

inline int RunCli(const cli::Args& args, std::string& out, std::string& err)
{
    std::ostringstream o, e;
    const int rc = cli::Run(args, o, e);
    out = o.str();
    err = e.str();
    return rc;
}

} // namespace clitest

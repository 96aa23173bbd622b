#pragma once
// What the tests need of the file system that only some systems have: FIFOs,
// symbolic links and an endless device. Where a system has none of these the
// helper says so, and the test keeps what it can check there (Windows has no
// FIFOs; its symbolic links need a privilege an office PC does not give; its
// endless device is "NUL", which ends at once but is no regular file).
#include <filesystem>
#include <string>
#include <system_error>

#include <csignal>

#ifndef _WIN32
#include <sys/stat.h>
#endif

namespace testplatform {

// Whether the system has FIFOs.
constexpr bool HasFifos()
{
#ifdef _WIN32
    return false;
#else
    return true;
#endif
}

// While it lives, a write to a pipe whose reader has gone fails instead of
// ending the process (where the system sends a signal for it).
struct TIgnoreBrokenPipe {
#ifdef _WIN32
    TIgnoreBrokenPipe() {}
#else
    TIgnoreBrokenPipe() : previous(std::signal(SIGPIPE, SIG_IGN)) {}
    ~TIgnoreBrokenPipe() { std::signal(SIGPIPE, previous); }
    void (*previous)(int);
#endif
    TIgnoreBrokenPipe(const TIgnoreBrokenPipe&) = delete;
    TIgnoreBrokenPipe& operator=(const TIgnoreBrokenPipe&) = delete;
};

// Makes a FIFO at path; false where the system has none.
inline bool MakeFifo(const std::filesystem::path& path)
{
#ifdef _WIN32
    (void)path;
    return false;
#else
    return ::mkfifo(path.c_str(), 0600) == 0;
#endif
}

// Makes a symbolic link at link to target; false where it cannot be made.
inline bool MakeSymlink(const std::filesystem::path& target, const std::filesystem::path& link)
{
#ifdef _WIN32
    (void)target;
    (void)link;
    return false;
#else
    std::error_code ec;
    std::filesystem::create_symlink(target, link, ec);
    return !ec;
#endif
}

// A device that is no regular file (reading /dev/zero never ends).
inline std::string Device()
{
#ifdef _WIN32
    return "NUL";
#else
    return "/dev/zero";
#endif
}

} // namespace testplatform

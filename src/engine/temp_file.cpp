#include "engine/temp_file.h"

#include <atomic>
#include <cerrno>
#include <string>

#ifdef _WIN32
#include <process.h>
#else
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace engine_files {

std::FILE* CreateTempBeside(const std::filesystem::path& target, std::filesystem::path& tempPath)
{
#ifdef _WIN32
    const unsigned pid = static_cast<unsigned>(::_getpid());
#else
    const unsigned pid = static_cast<unsigned>(::getpid());
#endif
    static std::atomic<unsigned> counter{0};
    for (int attempt = 0; attempt < 100; ++attempt) {
        std::filesystem::path temp = target;
        temp += ".tmp" + std::to_string(pid);
        if (attempt > 0)
            temp += "." + std::to_string(counter++);
        // "x": created new or not at all (O_CREAT | O_EXCL); an existing name,
        // a symbolic link included, makes the open fail instead of being followed.
#ifdef _WIN32
        std::FILE* f = ::_wfopen(temp.c_str(), L"wbx");
#else
        std::FILE* f = std::fopen(temp.c_str(), "wbx");
#endif
        if (f) {
            tempPath = temp;
            return f;
        }
        if (errno != EEXIST)
            return nullptr;
    }
    return nullptr;
}

bool IsSpecialFile(const std::filesystem::path& target)
{
#ifdef _WIN32
    (void)target;
    return false;  // the result is always a file on disk
#else
    struct stat st {};
    if (target.empty() || ::stat(target.c_str(), &st) != 0)
        return false;
    return !S_ISREG(st.st_mode) && !S_ISDIR(st.st_mode);
#endif
}

bool WriteSpecialFile(const std::filesystem::path& target, const std::string& data)
{
#ifdef _WIN32
    (void)target;
    (void)data;
    return false;
#else
    // O_NONBLOCK for the open only: a FIFO without a reader fails at once
    // (ENXIO) instead of hanging the run; the writes then block as usual.
    // No O_CREAT, no O_TRUNC: the special file is used as it is.
    const int fd = ::open(target.c_str(), O_WRONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0)
        return false;
    struct stat st {};
    bool ok = ::fstat(fd, &st) == 0 && !S_ISREG(st.st_mode) && !S_ISDIR(st.st_mode);
    if (ok) {
        const int flags = ::fcntl(fd, F_GETFL);
        ok = flags >= 0 && ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) == 0;
    }
    std::size_t done = 0;
    while (ok && done < data.size()) {
        const ssize_t n = ::write(fd, data.data() + done, data.size() - done);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            ok = false;
            break;
        }
        done += static_cast<std::size_t>(n);
    }
    ok = ::close(fd) == 0 && ok;
    return ok;
#endif
}

} // namespace engine_files

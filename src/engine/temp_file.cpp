#include "engine/temp_file.h"

#include <atomic>
#include <cerrno>
#include <string>

#ifdef _WIN32
#include <process.h>
#else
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

} // namespace engine_files

#include "engine/temp_file.h"

#include <atomic>
#include <string>

#include "platform/platform.h"

namespace engine_files {

std::FILE* CreateTempBeside(const std::filesystem::path& target, std::filesystem::path& tempPath)
{
    const unsigned pid = platform::ProcessId();
    static std::atomic<unsigned> counter{0};
    for (int attempt = 0; attempt < 100; ++attempt) {
        std::filesystem::path temp = target;
        temp += ".tmp" + std::to_string(pid);
        if (attempt > 0)
            temp += "." + std::to_string(counter++);
        // Created new or not at all: an existing name, a symbolic link
        // included, makes the open fail instead of being followed.
        bool taken = false;
        std::FILE* f = platform::CreateNewFile(temp, &taken);
        if (f) {
            tempPath = temp;
            return f;
        }
        if (!taken)
            return nullptr;
    }
    return nullptr;
}

bool IsSpecialFile(const std::filesystem::path& target) { return platform::IsSpecialFile(target); }

bool WriteSpecialFile(const std::filesystem::path& target, const std::string& data)
{
    return platform::WriteSpecialFile(target, data);
}

} // namespace engine_files

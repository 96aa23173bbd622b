#pragma once
// The temporary file a result is written to before it takes the result's
// name. It is always a new file: a name that exists already (a file, or a
// symbolic link someone planted in a shared folder) is never opened, so the
// write can neither follow a link nor overwrite someone else's file.
#include <cstdio>
#include <filesystem>

namespace engine_files {

// Creates a new file beside target, named target + ".tmp" + the process id
// (with a further counter when that name is taken), opened for binary
// writing. Sets tempPath to its name. Returns nullptr when no new file can be
// made there.
std::FILE* CreateTempBeside(const std::filesystem::path& target, std::filesystem::path& tempPath);

} // namespace engine_files

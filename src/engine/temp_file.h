#pragma once
// The temporary file a result is written to before it takes the result's
// name. It is always a new file: a name that exists already (a file, or a
// symbolic link someone planted in a shared folder) is never opened, so the
// write can neither follow a link nor overwrite someone else's file.
#include <cstdio>
#include <filesystem>
#include <string>

namespace engine_files {

// Creates a new file beside target, named target + ".tmp" + the process id
// (with a further counter when that name is taken), opened for binary
// writing. Sets tempPath to its name. Returns nullptr when no new file can be
// made there.
std::FILE* CreateTempBeside(const std::filesystem::path& target, std::filesystem::path& tempPath);

// True when target names something that exists and is neither a regular file
// nor a folder (a device such as /dev/null, a FIFO, a socket), following
// symbolic links. Such a result is written in place: replacing it with a
// renamed temporary file would put a regular file where the device was.
bool IsSpecialFile(const std::filesystem::path& target);

// Writes data in place into the special file target, without creating,
// truncating or replacing it. A FIFO that no one reads is refused at once
// rather than waited for. False when it cannot be opened or written.
bool WriteSpecialFile(const std::filesystem::path& target, const std::string& data);

} // namespace engine_files

#pragma once
// The one place that knows which operating system the program runs on. Every
// call that differs between Windows and POSIX is here: paths from UTF-8 text,
// opening files by UTF-8 names, exclusive creation of new files, renames that
// replace their target, the desktop's opener, the command line as UTF-8, the
// local time, and the few system calls the engine's fast paths use. The rest
// of the program calls these and never tests for the platform itself.
//
// Text in and out of this module is UTF-8 (Windows names are UTF-16 inside).
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

namespace platform {

// ------------------------------------------------------------------ paths

// The path a UTF-8 name stands for. On Windows the name becomes UTF-16 (a
// plain std::filesystem::path(std::string) would read it in the ANSI code
// page, byte by byte); on POSIX the bytes are the name. Bytes that are not
// UTF-8 on Windows give an empty path, which no file has.
std::filesystem::path PathFromUtf8(std::string_view utf8);

// The UTF-8 text of a path (for messages and for handing it on as text).
std::string Utf8FromPath(const std::filesystem::path& path);

// The folder separator the system writes ('\\' on Windows, '/' elsewhere).
char PreferredSeparator();

// What the names of executables end in (".exe" on Windows, nothing elsewhere).
const char* ExecutableSuffix();

// ------------------------------------------------------------------ files

// std::fopen by a path (wide on Windows). mode as for fopen ("rb", "wb", "ab").
std::FILE* OpenFile(const std::filesystem::path& path, const char* mode);

// A new file at path, opened for binary writing, created new or not at all:
// an existing name (a symbolic link included) is never opened nor followed,
// and the handle is not inherited by programs started meanwhile. nullptr on
// failure, with *alreadyExists (when given) telling whether the name was
// taken.
std::FILE* CreateNewFile(const std::filesystem::path& path, bool* alreadyExists = nullptr);

// Renames from to to, replacing an existing file at to in one step (Windows'
// own rename refuses an existing target). ec is set on failure.
void RenameReplacing(const std::filesystem::path& from, const std::filesystem::path& to, std::error_code& ec);

// The bytes written to a file reach the disk: fsync of fd, or _commit on
// Windows. A file open without a C runtime descriptor (fd -1: Qt's files on
// Windows) is flushed through its path instead. False on failure.
bool SyncFile(int fd, const std::filesystem::path& path);

// The entries of a folder (renames, new and removed names) reach the disk.
// Windows has no such call: its renames are journalled by the file system.
void SyncFolder(const std::filesystem::path& folder);

// Whether an existing path is neither a regular file nor a folder (a device,
// a FIFO): a result named so is written in place, never replaced. Always
// false on Windows, where results are files on disk.
bool IsSpecialFile(const std::filesystem::path& target);
// Writes data to such a special file as it is (no creation, no truncation);
// a FIFO without a reader fails at once instead of hanging. False on failure.
bool WriteSpecialFile(const std::filesystem::path& target, const std::string& data);

// Reads a whole file that must be a regular file of at most maxBytes bytes.
// The type and the size are checked on the open file before anything is
// read, and a device or a FIFO is opened without waiting: it can neither
// hang the caller nor fill memory. False when the file is not such a file
// or cannot be read; data is then unchanged.
bool ReadRegularFile(const std::filesystem::path& path, std::uint64_t maxBytes, std::string& data);

// A file open for reading in large blocks (the data sets of merge --data).
class TReadFile {
public:
    explicit TReadFile(const std::filesystem::path& path);
    ~TReadFile();
    TReadFile(const TReadFile&) = delete;
    TReadFile& operator=(const TReadFile&) = delete;

    bool IsOpen() const;
    // The size of a regular file, 0 when it is not known (a pipe, a device).
    std::size_t KnownSize() const;
    // Up to want bytes into to; got is 0 at the end. False on an error.
    bool Read(char* to, std::size_t want, std::size_t& got);

private:
    int fFd = -1;
};

// ------------------------------------------------------------------ memory

// A new zero-filled block of at least bytes at a 2 MiB boundary, backed by
// huge pages, and its length; nullptr where the system offers no such
// mapping (then the caller uses the heap).
char* MapHugeBlock(std::size_t bytes, std::size_t& length);
// Gives back a block MapHugeBlock made.
void UnmapBlock(char* block, std::size_t length);
// Maps the pages of a new block in one go, not one fault at a time as they
// are first written (Linux; elsewhere nothing happens).
void Prefault(const void* block, std::size_t bytes);

// ------------------------------------------------------------------ locks

// What taking a lock on a file gave.
enum class TLockResult {
    Locked,      // the lock is ours until UnlockFile or the process's end
    Held,        // another process holds it
    NoLocks,     // the file system has no locks at all: open, but not locked
    CannotOpen,  // the file could not be opened or created
    CannotLock,  // the lock failed for another reason
};

// Opens the file at path (creating it writable for everyone who shares the
// folder), takes an exclusive lock on it without waiting, and on Locked or
// NoLocks writes text at its start where the file can be written. The lock
// lies beyond the text, so others can read the text while it is held. handle
// is the open file (to give to UnlockFile) on Locked and NoLocks.
TLockResult LockFileExclusive(const std::filesystem::path& path, const std::string& text, long long& handle);
// Lets go of the lock and closes the file.
void UnlockFile(long long handle);

// The name of the user the program runs as (UTF-8), or empty.
std::string CurrentUserName();

// ------------------------------------------------------------------ processes

// This process's id.
unsigned ProcessId();

// Whether the process with this id is running (false for 0 or less).
bool ProcessRunning(long long pid);

// The broken-down local time of t.
std::tm LocalTime(std::time_t t);

// The command line's arguments as UTF-8, argv[0] included. On Windows they
// are taken from the wide command line (the narrow argv holds them in the
// ANSI code page, which cannot hold every name); elsewhere argv as it is.
std::vector<std::string> Utf8Arguments(int argc, char** argv);

// The full UTF-8 path of the running executable; argv0 when it is unknown.
std::string ExecutablePath(const char* argv0);

// Runs program with args (args[0] is the name shown as the program's own)
// and the same standard streams. On POSIX this process becomes the program
// (same id, so a signal sent to it reaches the program) and the call returns
// only on failure; on Windows the program runs to its end and its exit code
// is returned. On failure returns -1 and sets error to the reason.
int RunInPlace(const std::string& program, const std::vector<std::string>& args, std::string& error);

// One Windows command-line argument as CreateProcess's reader splits it
// back: quoted when it is empty or holds blanks or quotes, with backslashes
// doubled before a quote. (On every platform, so that it can be tested.)
std::string QuoteWindowsArgument(const std::string& arg);

// Opens a file with the program the desktop associates with it (ShellExecute
// "open" on Windows, xdg-open elsewhere), without a shell between. Returns
// what ShellExecute returns: above 32 when the program was started,
// otherwise its error code (2 when the file does not exist, 31 when no
// program is associated).
int OpenWithDesktop(const std::string& utf8Path, int showCommand);

} // namespace platform

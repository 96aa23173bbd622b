/*
 * Gives the program one set of calls for files, memory, locks and processes, each with a Windows
 * and a POSIX body chosen at compile time. Names come in as UTF-8, become paths in PathFromUtf8
 * and go to the system from there. ReadRegularFile and TReadFile share the same descriptor
 * helpers, which open, measure, read and close. Some calls belong together: the length from
 * MapHugeBlock goes back to UnmapBlock, and the handle from LockFileExclusive to UnlockFile. To
 * replace a file durably, the new file is synced first, then renamed over the old one, then its
 * folder is synced.
 */
#include "platform/platform.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstring>
#include <iostream>

#ifdef _WIN32
#include <fcntl.h>
#include <io.h>
#include <process.h>
#include <sys/stat.h>
#include <windows.h>
#include <shellapi.h>
#else
#include <fcntl.h>
#include <csignal>
#include <pwd.h>
#include <spawn.h>
#include <sys/file.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>
// POSIX leaves this declaration to the program; OpenWithDesktop hands it to the opener so that it
// inherits our environment.
extern char** environ;
#endif

namespace platform {

#ifdef _WIN32
namespace {

// Returns an empty string both for empty input and for a failure, so only ok tells them apart.
// Each call sets ok afresh, overwriting what an earlier call left in it.
std::wstring WideFromUtf8(std::string_view utf8, bool& ok)
{
    ok = true;
    if (utf8.empty())
        return {};
    // The system call takes the length as an int; a longer text would be cut by the cast.
    if (utf8.size() > static_cast<std::size_t>(INT_MAX)) {
        ok = false;
        return {};
    }
    // The first call only counts UTF-16 units, the second fills the string. The two bytes of "è"
    // give n = 1. MB_ERR_INVALID_CHARS makes malformed bytes fail here instead of becoming
    // replacement characters, which could name a different file.
    const int n = ::MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, utf8.data(), int(utf8.size()), nullptr, 0);
    if (n <= 0) {
        ok = false;
        return {};
    }
    std::wstring wide(std::size_t(n), L'\0');
    ::MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, utf8.data(), int(utf8.size()), wide.data(), n);
    return wide;
}

// The reverse of WideFromUtf8, with the same count-then-fill pair of calls. It has no error flag:
// a failed conversion gives an empty string, just as empty input does.
std::string Utf8FromWide(std::wstring_view wide)
{
    if (wide.empty())
        return {};
    const int n = ::WideCharToMultiByte(CP_UTF8, 0, wide.data(), int(wide.size()), nullptr, 0, nullptr, nullptr);
    if (n <= 0)
        return {};
    std::string utf8(std::size_t(n), '\0');
    ::WideCharToMultiByte(CP_UTF8, 0, wide.data(), int(wide.size()), utf8.data(), n, nullptr, nullptr);
    return utf8;
}

} // namespace
#endif

// ------------------------------------------------------------------ paths

std::filesystem::path PathFromUtf8(std::string_view utf8)
{
#ifdef _WIN32
    bool ok = true;
    std::wstring wide = WideFromUtf8(utf8, ok);
    if (!ok)
        return {};
    return std::filesystem::path(std::move(wide));
#else
    return std::filesystem::path(std::string(utf8));
#endif
}

std::string Utf8FromPath(const std::filesystem::path& path)
{
#ifdef _WIN32
    return Utf8FromWide(path.native());
#else
    return path.native();
#endif
}

char PreferredSeparator()
{
#ifdef _WIN32
    return '\\';
#else
    return '/';
#endif
}

const char* ExecutableSuffix()
{
#ifdef _WIN32
    return ".exe";
#else
    return "";
#endif
}

// ------------------------------------------------------------------ files

std::FILE* OpenFile(const std::filesystem::path& path, const char* mode)
{
    // PathFromUtf8 gives an empty path for a name it cannot convert, so such a name ends here as
    // an ordinary failure to open.
    if (path.empty())
        return nullptr;
#ifdef _WIN32
    bool ok = true;
    const std::wstring wideMode = WideFromUtf8(mode, ok);
    return ::_wfopen(path.c_str(), wideMode.c_str());
#else
    return std::fopen(path.c_str(), mode);
#endif
}

std::FILE* CreateNewFile(const std::filesystem::path& path, bool* alreadyExists)
{
    // Cleared before the first return, so the caller reads a defined value on every way out.
    if (alreadyExists)
        *alreadyExists = false;
    if (path.empty())
        return nullptr;
#ifdef _WIN32
    // msvcrt's fopen ignores "x": _O_EXCL is the only exclusive creation.
    const int fd = ::_wopen(path.c_str(), _O_CREAT | _O_EXCL | _O_WRONLY | _O_BINARY | _O_NOINHERIT,
                            _S_IREAD | _S_IWRITE);
#else
    // O_EXCL makes the test for the name and the creation one step, so two processes cannot both
    // create the file. The mode 0666 is still narrowed by the umask.
    const int fd = ::open(path.c_str(), O_CREAT | O_EXCL | O_WRONLY | O_CLOEXEC | O_NOFOLLOW | O_NOCTTY, 0666);
#endif
    if (fd < 0) {
        // errno is read before any other call can change it. Only EEXIST counts as taken; a
        // missing folder or a denied access leaves the flag false.
        if (alreadyExists)
            *alreadyExists = errno == EEXIST;
        return nullptr;
    }
#ifdef _WIN32
    std::FILE* f = ::_fdopen(fd, "wb");
    if (!f)
        ::_close(fd);
#else
    // From here the stream owns the descriptor and fclose closes both. Only when no stream could
    // be made must the descriptor be closed by hand.
    std::FILE* f = ::fdopen(fd, "wb");
    if (!f)
        ::close(fd);
#endif
    return f;
}

// Both names must lie on the same volume: neither rename nor MoveFileExW with these flags falls
// back to copying. On Windows the call waits until the move is on disk; on POSIX that takes a
// SyncFolder afterwards.
void RenameReplacing(const std::filesystem::path& from, const std::filesystem::path& to, std::error_code& ec)
{
    ec.clear();
#ifdef _WIN32
    if (!::MoveFileExW(from.c_str(), to.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH))
        ec = std::error_code(int(::GetLastError()), std::system_category());
#else
    if (std::rename(from.c_str(), to.c_str()) != 0)
        ec = std::error_code(errno, std::generic_category());
#endif
}

bool SyncFile(int fd, const std::filesystem::path& path)
{
#ifdef _WIN32
    if (fd >= 0)
        return ::_commit(fd) == 0;
    // FlushFileBuffers needs a handle with write access. All three share modes are granted because
    // the file is usually still open elsewhere, and a narrower sharing would make this second open
    // fail.
    HANDLE h = ::CreateFileW(path.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                             nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h == INVALID_HANDLE_VALUE)
        return false;
    const bool ok = ::FlushFileBuffers(h) != 0;
    ::CloseHandle(h);
    return ok;
#else
    if (fd >= 0)
        return ::fsync(fd) == 0;
    // fsync works on the file, not on one descriptor's writes, so a second descriptor also flushes
    // what was written through another one. Without O_CREAT a wrong path fails instead of leaving
    // an empty file.
    const int own = ::open(path.c_str(), O_WRONLY | O_CLOEXEC | O_NOCTTY);
    if (own < 0)
        return false;
    const bool ok = ::fsync(own) == 0;
    ::close(own);
    return ok;
#endif
}

// Done as far as the system allows: a folder that cannot be opened or synced is passed over
// without a report, so callers cannot rely on it having worked.
void SyncFolder(const std::filesystem::path& folder)
{
#ifdef _WIN32
    (void)folder;
#else
    const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd >= 0) {
        ::fsync(fd);
        ::close(fd);
    }
#endif
}

namespace {

// noWait matters only for FIFOs and devices; regular files read the same either way.
// ReadRegularFile sets it because it rejects such files right after opening, TReadFile does not
// because it reads from them.
int OpenForReading(const std::filesystem::path& path, bool noWait)
{
    if (path.empty())
        return -1;
#ifdef _WIN32
    (void)noWait;
    return ::_wopen(path.c_str(), _O_RDONLY | _O_BINARY | _O_NOINHERIT);
#else
    // O_NONBLOCK: opening a FIFO must not wait for a writer.
    return ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | (noWait ? O_NONBLOCK : 0));
#endif
}

void CloseFd(int fd)
{
#ifdef _WIN32
    ::_close(fd);
#else
    ::close(fd);
#endif
}

// The size of the regular file open at fd; false when it is no regular file.
bool RegularFileSize(int fd, std::uint64_t& size)
{
#ifdef _WIN32
    struct _stat64 info {};
    if (::_fstat64(fd, &info) != 0 || (info.st_mode & _S_IFMT) != _S_IFREG || info.st_size < 0)
        return false;
#else
    // Asking the open descriptor rather than the path means the file checked is the very one read
    // later, even if the name is given to another file in between.
    struct stat info {};
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode) || info.st_size < 0)
        return false;
#endif
    size = static_cast<std::uint64_t>(info.st_size);
    return true;
}

// Up to want bytes; -1 on an error (an interrupted call is repeated).
long long ReadFd(int fd, char* to, std::size_t want)
{
#ifdef _WIN32
    // _read returns an int, so one call is held to 1 GiB: a request for 3 GiB gets at most 1 GiB
    // back. Callers must therefore accept short reads and go on until 0.
    const unsigned n = static_cast<unsigned>(std::min<std::size_t>(want, std::size_t(1) << 30));
    return ::_read(fd, to, n);
#else
    for (;;) {
        const ssize_t n = ::read(fd, to, want);
        if (n >= 0 || errno != EINTR)
            return n;
    }
#endif
}

} // namespace

bool IsSpecialFile(const std::filesystem::path& target)
{
#ifdef _WIN32
    (void)target;
    return false;  // the result is always a file on disk
#else
    // stat follows symbolic links, so a link to a device counts as the device. A name that does
    // not exist is not special and gives false.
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
    // The type is checked again on the open descriptor, since the name may have changed hands
    // after IsSpecialFile looked. Nothing has been written yet if it turns out to be a regular
    // file.
    bool ok = ::fstat(fd, &st) == 0 && !S_ISREG(st.st_mode) && !S_ISDIR(st.st_mode);
    if (ok) {
        const int flags = ::fcntl(fd, F_GETFL);
        // Blocking mode is restored before the first write; otherwise a full pipe would return
        // EAGAIN and the loop would take it for a failure.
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
        // A pipe may accept only part of the data, so the next write goes on from here.
        done += static_cast<std::size_t>(n);
    }
    // close stands first so that it runs even when ok is already false; its own failure also
    // counts as a failed write.
    ok = ::close(fd) == 0 && ok;
    return ok;
#endif
}

// The bytes gather in a local buffer and move to data only at the very end, which is what leaves
// data unchanged on every failure. The measured size is a first guess: the loop ends when a read
// returns 0, not when that size is reached.
bool ReadRegularFile(const std::filesystem::path& path, std::uint64_t maxBytes, std::string& data)
{
    const int fd = OpenForReading(path, true);
    if (fd < 0)
        return false;
    std::uint64_t size = 0;
    if (!RegularFileSize(fd, size) || size > maxBytes) {
        CloseFd(fd);
        return false;
    }
    std::string buffer;
    bool ok = true;
    try {
        buffer.resize(static_cast<std::size_t>(size));
        std::size_t done = 0;
        for (;;) {
            // A full buffer does not prove the end of the file, so it is enlarged and read once
            // more. With size 100 and maxBytes 10000 it grows to min(4296, 10001) = 4296; the next
            // read returns 0 and the buffer shrinks back to 100. A file that reports size 0 starts
            // with 4096 bytes the same way.
            if (done == buffer.size()) {
                // The file grew since it was measured: read on, up to the limit.
                if (buffer.size() > maxBytes) {
                    // The buffer grows to at most maxBytes + 1, so filling it completely means the
                    // file holds at least one byte too many.
                    ok = false;
                    break;
                }
                buffer.resize(static_cast<std::size_t>(
                    std::min<std::uint64_t>(buffer.size() * 2 + 4096, maxBytes + 1)));
            }
            const long long n = ReadFd(fd, buffer.data() + done, buffer.size() - done);
            if (n < 0) {
                ok = false;
                break;
            }
            if (n == 0)
                break;
            done += static_cast<std::size_t>(n);
        }
        buffer.resize(done);
    } catch (const std::bad_alloc&) {
        // Running out of memory becomes a plain false, and the descriptor is still closed below.
        ok = false;
    }
    CloseFd(fd);
    if (!ok || buffer.size() > maxBytes)
        return false;
    data = std::move(buffer);
    return true;
}

// Does not throw when the file cannot be opened; the caller asks IsOpen before reading. Opening a
// FIFO waits here until a writer appears.
TReadFile::TReadFile(const std::filesystem::path& path) : fFd(OpenForReading(path, false)) {}

TReadFile::~TReadFile()
{
    if (fFd >= 0)
        CloseFd(fFd);
}

bool TReadFile::IsOpen() const
{
    return fFd >= 0;
}

// An empty regular file also gives 0, so the result serves as a hint for reserving memory and not
// as a test for the end; that comes from Read.
std::size_t TReadFile::KnownSize() const
{
    std::uint64_t size = 0;
    if (!RegularFileSize(fFd, size) || size > SIZE_MAX)
        return 0;
    return static_cast<std::size_t>(size);
}

// May deliver fewer bytes than wanted before the end, as a pipe does, so only got == 0 marks the
// end. On an error got keeps its old value.
bool TReadFile::Read(char* to, std::size_t want, std::size_t& got)
{
    const long long n = ReadFd(fFd, to, want);
    if (n < 0)
        return false;
    got = static_cast<std::size_t>(n);
    return true;
}

// ------------------------------------------------------------------ memory

#if defined(__linux__) && defined(MADV_HUGEPAGE) && defined(MAP_ANONYMOUS)
namespace {

constexpr std::size_t kSmallPage = 4096;
constexpr std::size_t kHugePage = std::size_t(2) << 20;

// Whether the system gives huge pages to a mapping that asks for them.
bool HugePagesAllowed()
{
    // Read once per process; the initialization of a static local is also safe when several
    // threads arrive together. A later change of the system setting goes unnoticed.
    static const bool allowed = [] {
        const int fd = ::open("/sys/kernel/mm/transparent_hugepage/enabled", O_RDONLY | O_CLOEXEC);
        if (fd < 0)
            return false;
        char text[128];
        const ssize_t n = ::read(fd, text, sizeof text);
        ::close(fd);
        if (n <= 0)
            return false;
        const std::string_view mode(text, static_cast<std::size_t>(n));
        // The kernel lists all modes and puts brackets around the active one: "always [madvise]
        // never" gives true, "always madvise [never]" gives false.
        return mode.find("[always]") != std::string_view::npos || mode.find("[madvise]") != std::string_view::npos;
    }();
    return allowed;
}

} // namespace

char* MapHugeBlock(std::size_t bytes, std::size_t& length)
{
    // A block under 2 MiB cannot hold one huge page. The upper bound keeps the rounding and the
    // added 2 MiB below from overflowing.
    if (bytes < kHugePage || bytes > SIZE_MAX / 2 || !HugePagesAllowed())
        return nullptr;
    // Rounded up to whole small pages, so 3000000 bytes become 3002368. The tail after the last
    // full 2 MiB stays on small pages.
    const std::size_t size = (bytes + kSmallPage - 1) & ~(kSmallPage - 1);
    // mmap promises only small-page alignment, so 2 MiB extra are reserved to be sure that a
    // boundary with size bytes behind it lies inside.
    void* const area = ::mmap(nullptr, size + kHugePage, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (area == MAP_FAILED)
        return nullptr;
    // The part before the boundary and the one after the block go back.
    const auto start = reinterpret_cast<std::uintptr_t>(area);
    // If the area starts 1 MiB past a boundary, aligned is 1 MiB further on: 1 MiB is given back
    // in front and 2 - 1 = 1 MiB behind. If it starts on a boundary, nothing goes in front and the
    // full 2 MiB behind.
    const std::uintptr_t aligned = (start + kHugePage - 1) & ~(kHugePage - 1);
    if (aligned > start)
        ::munmap(area, aligned - start);
    if (const std::size_t after = kHugePage - (aligned - start); after > 0)
        ::munmap(reinterpret_cast<void*>(aligned + size), after);
    char* const block = reinterpret_cast<char*>(aligned);
    ::madvise(block, size, MADV_HUGEPAGE);
    // Must follow the MADV_HUGEPAGE advice: pages populated before it would already be small ones.
    Prefault(block, size);
    // The rounded size, not the requested one; UnmapBlock needs exactly this to release the whole
    // block.
    length = size;
    return block;
}

void UnmapBlock(char* block, std::size_t length)
{
    if (block && length > 0)
        ::munmap(block, length);
}
#else
char* MapHugeBlock(std::size_t, std::size_t&)
{
    return nullptr;
}

void UnmapBlock(char*, std::size_t) {}
#endif

void Prefault(const void* block, std::size_t bytes)
{
#ifdef MADV_POPULATE_WRITE
    constexpr std::uintptr_t kPage = 4096;
    const auto start = reinterpret_cast<std::uintptr_t>(block);
    // The start is rounded up and the end down, so only pages lying wholly inside the block are
    // touched: a start of 0x1010 gives 0x2000. Ranges of 16 pages (64 KiB) or less are left to
    // ordinary faults. The result of madvise is ignored, since without it the pages just arrive on
    // first use.
    const std::uintptr_t begin = (start + kPage - 1) & ~(kPage - 1);
    const std::uintptr_t end = (start + bytes) & ~(kPage - 1);
    if (end > begin + 16 * kPage)
        ::madvise(reinterpret_cast<void*>(begin), end - begin, MADV_POPULATE_WRITE);
#else
    (void)block;
    (void)bytes;
#endif
}

// ------------------------------------------------------------------ locks

#ifdef _WIN32
namespace {
// The locked byte lies far beyond the file's text.
constexpr DWORD kLockOffsetHigh = 0x7FFF;
HANDLE AsHandle(long long h) { return reinterpret_cast<HANDLE>(static_cast<intptr_t>(h)); }
} // namespace
#endif

TLockResult LockFileExclusive(const std::filesystem::path& path, const std::string& text, long long& handle)
{
#ifdef _WIN32
    HANDLE h = CreateFileW(path.wstring().c_str(), GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                           nullptr, OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h == INVALID_HANDLE_VALUE)
        return TLockResult::CannotOpen;
    OVERLAPPED at = {};
    // Windows locks keep other processes from reading the locked bytes, so the lock takes one byte
    // far past the text. UnlockFile has to name the same offset and length.
    at.OffsetHigh = kLockOffsetHigh;
    if (!LockFileEx(h, LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY, 0, 1, 0, &at)) {
        // Saved at once, because CloseHandle may replace the last error.
        const DWORD why = GetLastError();
        CloseHandle(h);
        return why == ERROR_LOCK_VIOLATION || why == ERROR_IO_PENDING ? TLockResult::Held : TLockResult::CannotLock;
    }
    // Emptied and rewritten only once the lock is held; doing it earlier would wipe the text of
    // the current holder.
    DWORD written = 0;
    SetFilePointer(h, 0, nullptr, FILE_BEGIN);
    SetEndOfFile(h);
    WriteFile(h, text.data(), static_cast<DWORD>(text.size()), &written, nullptr);
    FlushFileBuffers(h);
    handle = static_cast<long long>(reinterpret_cast<intptr_t>(h));
    return TLockResult::Locked;
#else
    const std::string name = path.string();
    // Everyone who shares the folder must be able to take the lock after us:
    // the file is made writable for all, whatever the umask. A file another
    // user made without that is locked through a read-only descriptor.
    bool writable = true;
    // Exclusive creation tells whether the file is ours: only its owner may change the mode, so
    // fchmod runs just in that case. It is needed because the umask commonly turns 0666 into 0644.
    // When the name exists, the next open takes the file as it is.
    int fd = ::open(name.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0666);
    if (fd >= 0)
        ::fchmod(fd, 0666);
    else
        fd = ::open(name.c_str(), O_RDWR | O_CLOEXEC | O_NOFOLLOW);
    if (fd < 0 && errno == EACCES) {
        fd = ::open(name.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
        writable = false;
    }
    if (fd < 0)
        return TLockResult::CannotOpen;
    // flock asks for no write access, so the read-only descriptor from above can hold an exclusive
    // lock too.
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        const int why = errno;
        if (why == ENOLCK || why == EOPNOTSUPP || why == ENOTSUP || why == ENOSYS) {
            // The descriptor stays open and passes to the caller, who must still give it to
            // UnlockFile.
            handle = fd;
            return TLockResult::NoLocks;
        }
        ::close(fd);
        return why == EWOULDBLOCK || why == EAGAIN || why == EINTR ? TLockResult::Held : TLockResult::CannotLock;
    }
    // Truncating comes after the lock, so a failed attempt leaves the holder's text alone. With a
    // read-only descriptor the old text remains although the lock is now ours.
    if (writable && ::ftruncate(fd, 0) == 0) {
        const ssize_t n = ::pwrite(fd, text.data(), text.size(), 0);
        (void)n;  // the text is a help for the person; the lock is what counts
    }
    handle = fd;
    return TLockResult::Locked;
#endif
}

void UnlockFile(long long handle)
{
#ifdef _WIN32
    HANDLE h = AsHandle(handle);
    OVERLAPPED at = {};
    at.OffsetHigh = kLockOffsetHigh;
    UnlockFileEx(h, 0, 1, 0, &at);
    CloseHandle(h);
#else
    ::flock(static_cast<int>(handle), LOCK_UN);
    ::close(static_cast<int>(handle));
#endif
}

std::string CurrentUserName()
{
#ifdef _WIN32
    wchar_t name[256];
    DWORD size = 256;
    // The returned size counts the terminating null, hence size - 1.
    if (GetUserNameW(name, &size) && size > 0)
        return Utf8FromWide(std::wstring_view(name, size - 1));
    return {};
#else
    // Takes the effective user, whose rights apply to file access. The entry lies in storage the C
    // library reuses, so the name is copied out at once; a user without an entry gives an empty
    // name.
    if (const passwd* pw = ::getpwuid(::geteuid()); pw && pw->pw_name)
        return pw->pw_name;
    return {};
#endif
}

// ------------------------------------------------------------------ processes

unsigned ProcessId()
{
#ifdef _WIN32
    return static_cast<unsigned>(::_getpid());
#else
    return static_cast<unsigned>(::getpid());
#endif
}

bool ProcessRunning(long long pid)
{
    if (pid <= 0)
        return false;
#ifdef _WIN32
    HANDLE h = ::OpenProcess(SYNCHRONIZE, FALSE, static_cast<DWORD>(pid));
    if (!h)
        return false;
    // Opening alone proves little, as a process object outlives its process while someone holds a
    // handle. The handle is signalled at the end of the process, so a timeout after 0 ms means it
    // still runs.
    const bool running = ::WaitForSingleObject(h, 0) == WAIT_TIMEOUT;
    ::CloseHandle(h);
    return running;
#else
    // Signal 0 delivers nothing and only checks the target. EPERM means the process exists but
    // belongs to another user, so it counts as running.
    return ::kill(static_cast<pid_t>(pid), 0) == 0 || errno == EPERM;
#endif
}

std::tm LocalTime(std::time_t t)
{
    std::tm local{};
#ifdef _WIN32
    localtime_s(&local, &t);
#else
    localtime_r(&t, &local);
#endif
    return local;
}

std::vector<std::string> Utf8Arguments(int argc, char** argv)
{
#ifdef _WIN32
    int count = 0;
    LPWSTR* wide = ::CommandLineToArgvW(::GetCommandLineW(), &count);
    if (wide) {
        std::vector<std::string> args;
        args.reserve(std::size_t(count));
        for (int i = 0; i < count; ++i)
            args.push_back(Utf8FromWide(wide[i]));
        ::LocalFree(wide);
        // Used only when both lists have the same length; otherwise the caller's argv is taken as
        // the valid one.
        if (count == argc)
            return args;
    }
#endif
    return std::vector<std::string>(argv, argv + argc);
}

std::string ExecutablePath(const char* argv0)
{
#ifdef _WIN32
    std::wstring self(32768, L'\0');
    const DWORD n = ::GetModuleFileNameW(nullptr, self.data(), DWORD(self.size()));
    // A result equal to the buffer size means the path was cut off, so it is dropped in favour of
    // argv0.
    if (n > 0 && n < self.size())
        return Utf8FromWide(std::wstring_view(self.data(), n));
#else
    char self[PATH_MAX];
    const ssize_t n = ::readlink("/proc/self/exe", self, sizeof self - 1);
    // readlink writes no terminating null, so the length comes from n.
    if (n > 0)
        return std::string(self, std::size_t(n));
#endif
    return argv0 ? std::string(argv0) : std::string();
}

// Backslashes are counted and written only when the next character is known, because they are
// special only before a quote. The four characters a\"b become "a\\\"b": one pending backslash
// gives 2 * 1 + 1 = 3 before the quote.
std::string QuoteWindowsArgument(const std::string& arg)
{
    if (!arg.empty() && arg.find_first_of(" \t\n\v\"") == std::string::npos)
        return arg;
    std::string quoted = "\"";
    std::size_t backslashes = 0;
    for (const char c : arg) {
        if (c == '\\') {
            ++backslashes;
            continue;
        }
        if (c == '"')
            quoted.append(backslashes * 2 + 1, '\\');
        else
            quoted.append(backslashes, '\\');
        backslashes = 0;
        quoted += c;
    }
    quoted.append(backslashes * 2, '\\');
    quoted += '"';
    return quoted;
}

int RunInPlace(const std::string& program, const std::vector<std::string>& args, std::string& error)
{
    // A successful execv discards this process's memory with any unwritten output in it, and on
    // Windows the child's output would overtake ours.
    std::cout.flush();
    std::cerr.flush();
    std::fflush(nullptr);
#ifdef _WIN32
    std::string line;
    for (const std::string& a : args) {
        if (!line.empty())
            line += ' ';
        line += QuoteWindowsArgument(a);
    }
    bool ok = true;
    const std::wstring wideProgram = WideFromUtf8(program, ok);
    std::wstring wideLine = WideFromUtf8(line, ok);
    if (!ok) {
        error = "the command line is not UTF-8";
        return -1;
    }
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdInput = ::GetStdHandle(STD_INPUT_HANDLE);
    startup.hStdOutput = ::GetStdHandle(STD_OUTPUT_HANDLE);
    startup.hStdError = ::GetStdHandle(STD_ERROR_HANDLE);
    PROCESS_INFORMATION process{};
    if (!::CreateProcessW(wideProgram.c_str(), wideLine.data(), nullptr, nullptr, TRUE, 0, nullptr, nullptr,
                          &startup, &process)) {
        error = std::system_category().message(int(::GetLastError()));
        return -1;
    }
    ::CloseHandle(process.hThread);
    ::WaitForSingleObject(process.hProcess, INFINITE);
    // Stands if the exit code cannot be fetched, so that case reads as a failure and not as 0.
    DWORD code = 1;
    ::GetExitCodeProcess(process.hProcess, &code);
    ::CloseHandle(process.hProcess);
    return int(code);
#else
    std::vector<char*> argv;
    for (const std::string& a : args)
        argv.push_back(const_cast<char*>(a.c_str()));
    // execv finds the end of the list by this null. The pointers lead into the strings of args,
    // which outlive the call.
    argv.push_back(nullptr);
    ::execv(program.c_str(), argv.data());
    // Reached only when execv failed, since on success it does not return.
    error = std::strerror(errno);
    return -1;
#endif
}

int OpenWithDesktop(const std::string& utf8Path, int showCommand)
{
    const std::filesystem::path path = PathFromUtf8(utf8Path);
    std::error_code ec;
    if (path.empty() || !std::filesystem::exists(path, ec))
        return 2;
#ifdef _WIN32
    const auto result = reinterpret_cast<INT_PTR>(
        ::ShellExecuteW(nullptr, L"open", path.c_str(), nullptr, nullptr, showCommand));
    // The value is pointer-sized; a plain cast could turn a large success value into one of 32 or
    // less, which callers read as an error.
    return result > INT_MAX ? INT_MAX : int(result);
#else
    (void)showCommand;
    // The desktop's handler, started without a shell: the file name is one argument.
    const char* opener = "xdg-open";
    std::string name = utf8Path;
    char* argv[] = {const_cast<char*>(opener), name.data(), nullptr};
    pid_t pid = 0;
    // Returns the error number directly instead of setting errno, and looks for the opener along
    // PATH. Success says that the opener started, not that it could show the file.
    if (::posix_spawnp(&pid, opener, nullptr, nullptr, argv, environ) != 0)
        return 31;
    return 42;
#endif
}

} // namespace platform

#pragma once
// One program at a time per program folder. The poster road works through
// fixed working files in the folder (_foreg.mod, foreg.rtf, foreg.pdf,
// backg.pdf, manifesto.pdf), and the shutdown writes CORIVA.XML, ici.txt and
// alie.txt: two programs on one folder would swap each other's texts and
// overwrite each other's settings. Every entry point that starts the data
// module takes the folder's lock first and keeps it until it has shut down.
//
// The lock is an operating-system lock on the file AppDir + "coriva.lock"
// (flock on POSIX, a byte-range lock on Windows; both work on network
// drives): it dies with its process, so a crashed program leaves no stale
// lock behind. The file's text tells who holds it: user, computer, process
// and the time it was taken, one "key=value" a line (UTF-8). The file itself
// stays in the folder; only the lock on it matters. On a file system that
// has no locks at all (flock fails with ENOLCK or "not supported") the lock
// is taken without keeping others out, so that the program still runs there.
#include <QString>

namespace app {

inline constexpr const char* FolderLockFileName = "coriva.lock";

// Who holds a folder's lock, as its file tells (fields may be empty when the
// holder is still writing it, or the file cannot be read).
struct TFolderLockOwner {
    QString User;
    QString Host;
    qint64 Pid = 0;
    QString Since;  // "dd/MM/yyyy hh:mm:ss", local time of the holder
};

class TFolderLock {
public:
    TFolderLock() = default;
    ~TFolderLock();
    TFolderLock(const TFolderLock&) = delete;
    TFolderLock& operator=(const TFolderLock&) = delete;

    // Takes the lock of appDir (ending with "/"), trying again for up to
    // waitMs milliseconds while another program holds it. True when taken;
    // false when it is held by another (Owner() then tells by whom) or the
    // lock file cannot be made (Error() says why).
    bool Acquire(const QString& appDir, int waitMs = 0);
    void Release();
    bool Held() const { return m_handle != InvalidHandle; }

    const TFolderLockOwner& Owner() const { return m_owner; }
    // Empty when the lock was refused because another program holds it.
    const QString& Error() const { return m_error; }

    // The Italian message for the person when Acquire failed: the folder is
    // in use, by whom and since when (when the lock file tells).
    QString RefusalMessage() const;

private:
    bool TryOnce();
    static constexpr long long InvalidHandle = -1;
    long long m_handle = InvalidHandle;  // file descriptor, or HANDLE on Windows
    QString m_path;
    QString m_appDir;
    TFolderLockOwner m_owner;
    QString m_error;
};

// Reads the holder's details from a lock file's text.
TFolderLockOwner ParseFolderLockOwner(const QByteArray& text);

} // namespace app

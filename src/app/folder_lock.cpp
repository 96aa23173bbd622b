#include "app/folder_lock.h"

#include <chrono>
#include <thread>

#include <QByteArray>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QSysInfo>
#include <QCoreApplication>

#ifdef _WIN32
#include <windows.h>
#else
#include <cerrno>
#include <fcntl.h>
#include <pwd.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace app {
namespace {

QString currentUser()
{
#ifdef _WIN32
    wchar_t name[256];
    DWORD size = 256;
    if (GetUserNameW(name, &size) && size > 0)
        return QString::fromWCharArray(name, static_cast<int>(size) - 1);
    return qEnvironmentVariable("USERNAME");
#else
    if (const passwd* pw = ::getpwuid(::geteuid()); pw && pw->pw_name)
        return QString::fromLocal8Bit(pw->pw_name);
    return qEnvironmentVariable("USER");
#endif
}

QByteArray ownerText()
{
    QByteArray text;
    text += "user=" + currentUser().toUtf8() + "\n";
    text += "host=" + QSysInfo::machineHostName().toUtf8() + "\n";
    text += "pid=" + QByteArray::number(QCoreApplication::applicationPid()) + "\n";
    text += "since=" + QDateTime::currentDateTime().toString("dd/MM/yyyy hh:mm:ss").toUtf8() + "\n";
    return text;
}

#ifdef _WIN32
// The locked byte lies far beyond the file's text, so that others can read
// the text while the lock is held.
constexpr DWORD kLockOffsetHigh = 0x7FFF;

HANDLE asHandle(long long h) { return reinterpret_cast<HANDLE>(static_cast<intptr_t>(h)); }
#endif

} // namespace

TFolderLockOwner ParseFolderLockOwner(const QByteArray& text)
{
    TFolderLockOwner owner;
    for (const QByteArray& raw : text.left(4096).split('\n')) {
        const int eq = raw.indexOf('=');
        if (eq < 0)
            continue;
        const QByteArray key = raw.left(eq);
        const QString value = QString::fromUtf8(raw.mid(eq + 1)).trimmed().left(200);
        if (key == "user")
            owner.User = value;
        else if (key == "host")
            owner.Host = value;
        else if (key == "pid")
            owner.Pid = value.toLongLong();
        else if (key == "since")
            owner.Since = value;
    }
    return owner;
}

TFolderLock::~TFolderLock()
{
    Release();
}

bool TFolderLock::Acquire(const QString& appDir, int waitMs)
{
    Release();
    m_appDir = appDir;
    m_path = appDir + FolderLockFileName;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(waitMs > 0 ? waitMs : 0);
    for (;;) {
        if (TryOnce())
            return true;
        if (!m_error.isEmpty() || std::chrono::steady_clock::now() >= deadline)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
}

bool TFolderLock::TryOnce()
{
    m_error.clear();
    m_owner = TFolderLockOwner();
#ifdef _WIN32
    const std::wstring name = QDir::toNativeSeparators(m_path).toStdWString();
    HANDLE h = CreateFileW(name.c_str(), GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                           OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h == INVALID_HANDLE_VALUE) {
        m_error = QStringLiteral("il file %1 non pu\u00F2 essere creato").arg(QDir::toNativeSeparators(m_path));
        return false;
    }
    OVERLAPPED at = {};
    at.OffsetHigh = kLockOffsetHigh;
    if (!LockFileEx(h, LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY, 0, 1, 0, &at)) {
        CloseHandle(h);
        QFile f(m_path);
        if (f.open(QIODevice::ReadOnly))
            m_owner = ParseFolderLockOwner(f.read(4096));
        return false;
    }
    const QByteArray text = ownerText();
    DWORD written = 0;
    SetFilePointer(h, 0, nullptr, FILE_BEGIN);
    SetEndOfFile(h);
    WriteFile(h, text.constData(), static_cast<DWORD>(text.size()), &written, nullptr);
    FlushFileBuffers(h);
    m_handle = static_cast<long long>(reinterpret_cast<intptr_t>(h));
    return true;
#else
    const QByteArray name = QFile::encodeName(m_path);
    // Everyone who shares the folder must be able to take the lock after us:
    // the file is made writable for all, whatever the umask. A file another
    // user made without that is locked through a read-only descriptor.
    bool writable = true;
    int fd = ::open(name.constData(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0666);
    if (fd >= 0)
        ::fchmod(fd, 0666);
    else
        fd = ::open(name.constData(), O_RDWR | O_CLOEXEC | O_NOFOLLOW);
    if (fd < 0 && errno == EACCES) {
        fd = ::open(name.constData(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
        writable = false;
    }
    if (fd < 0) {
        m_error = QStringLiteral("il file %1 non pu\u00F2 essere creato").arg(m_path);
        return false;
    }
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        const int why = errno;
        if (why == ENOLCK || why == EOPNOTSUPP || why == ENOTSUP || why == ENOSYS) {
            // A file system that has no locks at all (an old network share):
            // the program runs as it did before there was a lock, rather than
            // not at all.
            m_handle = fd;
            return true;
        }
        ::close(fd);
        if (why != EWOULDBLOCK && why != EAGAIN && why != EINTR) {
            m_error = QStringLiteral("il file %1 non pu\u00F2 essere bloccato").arg(m_path);
            return false;
        }
        QFile f(m_path);
        if (f.open(QIODevice::ReadOnly))
            m_owner = ParseFolderLockOwner(f.read(4096));
        return false;
    }
    const QByteArray text = ownerText();
    if (writable && ::ftruncate(fd, 0) == 0) {
        const ssize_t n = ::pwrite(fd, text.constData(), static_cast<size_t>(text.size()), 0);
        (void)n;  // the text is a help for the person; the lock is what counts
    }
    m_handle = fd;
    return true;
#endif
}

void TFolderLock::Release()
{
    if (m_handle == InvalidHandle)
        return;
#ifdef _WIN32
    HANDLE h = asHandle(m_handle);
    OVERLAPPED at = {};
    at.OffsetHigh = kLockOffsetHigh;
    UnlockFileEx(h, 0, 1, 0, &at);
    CloseHandle(h);
#else
    ::flock(static_cast<int>(m_handle), LOCK_UN);
    ::close(static_cast<int>(m_handle));
#endif
    m_handle = InvalidHandle;
}

QString TFolderLock::RefusalMessage() const
{
    const QString folder = QDir::toNativeSeparators(m_appDir);
    if (!m_error.isEmpty())
        return QStringLiteral("Impossibile bloccare la cartella del programma %1: %2.").arg(folder, m_error);
    QString who;
    if (!m_owner.User.isEmpty())
        who += QStringLiteral(" dall'utente %1").arg(m_owner.User);
    if (!m_owner.Host.isEmpty())
        who += QStringLiteral(" sul computer %1").arg(m_owner.Host);
    if (m_owner.Pid > 0)
        who += QStringLiteral(" (processo %1)").arg(m_owner.Pid);
    if (!m_owner.Since.isEmpty())
        who += QStringLiteral(" dal %1").arg(m_owner.Since);
    return QStringLiteral("La cartella del programma %1 \u00E8 in uso da parte di un altro programma Coriva%2.\n"
                          "Si pu\u00F2 lavorare con un solo programma alla volta su questa cartella: "
                          "chiudere l'altro programma e riprovare.")
        .arg(folder, who);
}

} // namespace app

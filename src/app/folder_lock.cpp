/*
 * Takes, holds and gives up the lock on a program folder, and words the refusal when it cannot be
 * had. Acquire repeats TryOnce until the lock is taken, an error turns up or the time runs out.
 * Each try starts with a clean m_error and m_owner and leaves there why it failed; RefusalMessage
 * builds its text from them, so it belongs after a failed Acquire.
 */
#include "app/folder_lock.h"

#include <chrono>
#include <thread>

#include <QByteArray>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QSysInfo>
#include <QCoreApplication>

#include "platform/platform.h"

namespace app {
namespace {

QString currentUser()
{
    const QString name = QString::fromStdString(platform::CurrentUserName());
    if (!name.isEmpty())
        return name;
    const QString fromEnv = qEnvironmentVariable("USER");
    return fromEnv.isEmpty() ? qEnvironmentVariable("USERNAME") : fromEnv;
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


} // namespace

TFolderLockOwner ParseFolderLockOwner(const QByteArray& text)
{
    TFolderLockOwner owner;
    // Both cuts, 4096 bytes of text and 200 characters a value, keep the refusal message short
    // whatever the file holds.
    for (const QByteArray& raw : text.left(4096).split('\n')) {
        // The first "=" splits the line, so "user=a=b" gives the value "a=b"; a line without one
        // is skipped.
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
    // A lock already held is given up first, even one on the same folder, so a failed call leaves
    // the object holding nothing.
    Release();
    m_appDir = appDir;
    m_path = appDir + FolderLockFileName;
    // A zero or negative wait still allows one try.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(waitMs > 0 ? waitMs : 0);
    for (;;) {
        if (TryOnce())
            return true;
        // Only a lock held elsewhere is worth waiting for; an error ends the wait at once. The
        // time is checked after a try, so with waitMs 250 the tries fall at about 0, 100, 200 and
        // 300 ms.
        if (!m_error.isEmpty() || std::chrono::steady_clock::now() >= deadline)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
}

bool TFolderLock::TryOnce()
{
    m_error.clear();
    m_owner = TFolderLockOwner();
long long handle = InvalidHandle;
    const std::string text = ownerText().toStdString();
    switch (platform::LockFileExclusive(platform::PathFromUtf8(QDir::toNativeSeparators(m_path).toStdString()), text,
                                        handle)) {
    case platform::TLockResult::Locked:
    case platform::TLockResult::NoLocks:
        // (A file system that has no locks at all, an old network share:
        // the program runs as it did before there was a lock, rather than
        // not at all.)
        m_handle = handle;
        return true;
    case platform::TLockResult::Held: {
        // When the file cannot be read the owner stays empty, and the refusal then names nobody.
        QFile f(m_path);
        if (f.open(QIODevice::ReadOnly))
            m_owner = ParseFolderLockOwner(f.read(4096));
        return false;
    }
    case platform::TLockResult::CannotOpen:
        m_error = QStringLiteral("il file %1 non pu\u00F2 essere creato").arg(QDir::toNativeSeparators(m_path));
        return false;
    case platform::TLockResult::CannotLock:
        break;
    }
    m_error = QStringLiteral("il file %1 non pu\u00F2 essere bloccato").arg(QDir::toNativeSeparators(m_path));
    return false;
}

void TFolderLock::Release()
{
    // Makes a second call harmless, which the destructor relies on after an explicit Release.
    if (m_handle == InvalidHandle)
        return;
    platform::UnlockFile(m_handle);
    m_handle = InvalidHandle;
}

QString TFolderLock::RefusalMessage() const
{
    const QString folder = QDir::toNativeSeparators(m_appDir);
    if (!m_error.isEmpty())
        return QStringLiteral("Impossibile bloccare la cartella del programma %1: %2.").arg(folder, m_error);
    // Each known detail brings its own leading space, so with none known the sentence closes right
    // after "Coriva".
    QString who;
    if (!m_owner.User.isEmpty())
        who += QStringLiteral(" dall'utente %1").arg(m_owner.User);
    if (!m_owner.Host.isEmpty())
        who += QStringLiteral(" sul computer %1").arg(m_owner.Host);
    if (m_owner.Pid > 0)
        who += QStringLiteral(" (processo %1)").arg(m_owner.Pid);
    if (!m_owner.Since.isEmpty())
        who += QStringLiteral(" dal %1").arg(m_owner.Since);
    // One arg call with both texts replaces them in a single pass; chained calls would also
    // replace a "%2" occurring in the folder's name.
    return QStringLiteral("La cartella del programma %1 \u00E8 in uso da parte di un altro programma Coriva%2.\n"
                          "Si pu\u00F2 lavorare con un solo programma alla volta su questa cartella: "
                          "chiudere l'altro programma e riprovare.")
        .arg(folder, who);
}

} // namespace app

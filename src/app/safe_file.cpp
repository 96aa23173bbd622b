#include "app/safe_file.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

#include <QFile>
#include <QFileInfo>
#include <QTemporaryFile>

#include "platform/platform.h"

namespace app {
namespace {

std::function<bool(const QString&)>& beforeRenameHook()
{
    static std::function<bool(const QString&)> hook;
    return hook;
}

} // namespace

void SetBeforeRenameHook(std::function<bool(const QString& target)> hook)
{
    beforeRenameHook() = std::move(hook);
}

bool WriteFileWhole(const QString& path, const QByteArray& data, QString* error)
{
    auto fail = [&](const QString& reason) {
        if (error)
            *error = reason;
        return false;
    };
    const QFileInfo target(path);
    QString tempName;
    {
        QTemporaryFile temp(target.absolutePath() + "/." + target.fileName() + ".XXXXXX");
        temp.setAutoRemove(true);
        if (!temp.open())
            return fail(temp.errorString());
        if (temp.write(data) != data.size() || !temp.flush())
            return fail(temp.errorString());
        // The bytes reach the disk before the name points at them, so a power cut
        // after the rename cannot leave an empty file in place of the old one.
        if (!platform::SyncFile(temp.handle(), platform::PathFromUtf8(temp.fileName().toStdString())))
            return fail(QString::fromLocal8Bit(std::strerror(errno)));
        // The new file gets the permissions of the one it replaces, or the usual
        // ones for a new file (a temporary file is private to its owner).
        const QFileDevice::Permissions perms = target.exists()
            ? QFile::permissions(path)
            : (QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadUser | QFileDevice::WriteUser
               | QFileDevice::ReadGroup | QFileDevice::ReadOther);
        temp.setPermissions(perms);
        temp.setAutoRemove(false);
        tempName = temp.fileName();
    }  // the file is closed here: on Windows a closed QTemporaryFile keeps its handle until it goes
    if (beforeRenameHook() && !beforeRenameHook()(path)) {
        QFile::remove(tempName);
        return fail(QStringLiteral("interrupted before the rename"));
    }
    std::error_code ec;
    platform::RenameReplacing(platform::PathFromUtf8(tempName.toStdString()),
                              platform::PathFromUtf8(target.absoluteFilePath().toStdString()), ec);
    if (ec) {
        QFile::remove(tempName);
        return fail(QString::fromStdString(ec.message()));
    }
    return true;
}

} // namespace app

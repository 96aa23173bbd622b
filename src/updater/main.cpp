// coriva-updater: started by the update component when the person accepts
// the restart. Waits until the program has ended, replaces the program's
// files by the verified ones staged in AppDir + "_update/" (keeping every
// replaced file until all new ones are in place, and putting them back on
// any failure), records what it did in WUPDATE.LOG and starts the program
// again.
//
//   coriva-updater --app-dir DIR [--wait-pid PID] [--timeout SECONDS] [--restart PROGRAM]
//
// Exit code: 0 applied (or nothing staged), 1 refused or rolled back,
// 2 bad arguments, 3 the program did not end in time (nothing changed).
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <string>
#include <thread>

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QStringList>

#include "app/folder_lock.h"
#include "maintenance/update_apply.h"
#include "platform/platform.h"

namespace {

int usage(const char* why)
{
    std::fprintf(stderr,
                 "coriva-updater: %s\nUsage: coriva-updater --app-dir DIR [--wait-pid PID] [--timeout SECONDS] "
                 "[--restart PROGRAM]\n",
                 why);
    return 2;
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = QCoreApplication::arguments();
    QString appDir, restart;
    qint64 pid = 0;
    int timeoutSeconds = 120;
    for (int i = 1; i < args.size(); ++i) {
        const QString& a = args[i];
        if (i + 1 >= args.size())
            return usage("every option needs a value");
        bool ok = true;
        if (a == "--app-dir")
            appDir = args[++i];
        else if (a == "--wait-pid")
            pid = args[++i].toLongLong(&ok);
        else if (a == "--timeout")
            timeoutSeconds = args[++i].toInt(&ok);
        else if (a == "--restart")
            restart = args[++i];
        else
            return usage("unknown option");
        if (!ok)
            return usage("not a number");
    }
    if (appDir.isEmpty() || !QFileInfo(appDir).isDir())
        return usage("--app-dir must name the program folder");
    appDir = QDir(appDir).absolutePath() + "/";
    const auto log = [&](const QString& line) {
        update_apply::AppendLog(appDir, "updater: " + line);
        std::fprintf(stderr, "%s\n", line.toLocal8Bit().constData());
    };

    // The program saves its tables and settings while it ends: wait for it.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(timeoutSeconds);
    while (platform::ProcessRunning(pid)) {
        if (std::chrono::steady_clock::now() > deadline) {
            log(QString("the program (process %1) did not end in time: nothing replaced").arg(pid));
            return 3;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }

    // Nothing is replaced while another program works in the folder.
    app::TFolderLock lock;
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    if (!lock.Acquire(appDir, static_cast<int>(std::max<long long>(left.count(), 1000)))) {
        log("the program folder is in use by another program: nothing replaced");
        return 3;
    }

    QString message;
    const update_apply::TApplyResult result = update_apply::ApplyStagedUpdate(appDir, log, message);
    if (result == update_apply::TApplyResult::NothingStaged)
        log("nothing staged");

    // The program comes back in every case: updated, or as it was (and it
    // takes the folder's lock itself).
    lock.Release();
    if (!restart.isEmpty()) {
        if (QProcess::startDetached(restart, {}, appDir))
            log("started " + restart);
        else
            log("cannot start " + restart);
    }
    return result == update_apply::TApplyResult::Applied || result == update_apply::TApplyResult::NothingStaged ? 0 : 1;
}

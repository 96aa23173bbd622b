#include "cli/data_session.h"

#include <cstdlib>
#include <ostream>

#include <QDir>
#include <QString>

#include "app/datamodule.h"
#include "app/folder_lock.h"
#include "app/program_folder.h"
#include "maintenance/update_apply.h"
#include "text/cp1252.h"

namespace cli {

namespace {

// How long a command waits for the program folder while another program
// holds it (--lock-wait SECONDS).
int g_lockWaitMs = DefaultLockWaitSeconds * 1000;

} // namespace

std::string TakeAppDir(Args& args)
{
    std::string dir;
    g_lockWaitMs = DefaultLockWaitSeconds * 1000;
    for (std::size_t i = 0; i < args.size(); ++i) {
        if (args[i] == "--lock-wait") {
            const std::string value = TakeValue(args, i);
            char* end = nullptr;
            const long seconds = std::strtol(value.c_str(), &end, 10);
            if (value.empty() || *end != '\0' || seconds < 0 || seconds > 3600)
                throw UsageError("--lock-wait needs a whole number of seconds from 0 to 3600, not '" + value + "'");
            g_lockWaitMs = static_cast<int>(seconds) * 1000;
            args.erase(args.begin() + static_cast<std::ptrdiff_t>(i - 1), args.begin() + static_cast<std::ptrdiff_t>(i + 1));
            i -= 2;
            continue;
        }
        if (args[i] != "--app-dir")
            continue;
        dir = TakeValue(args, i);
        args.erase(args.begin() + static_cast<std::ptrdiff_t>(i - 1), args.begin() + static_cast<std::ptrdiff_t>(i + 1));
        i -= 2;
    }
    return dir;
}

std::string Out(const std::string& cp1252)
{
    return text::Cp1252ToUtf8(cp1252);
}

int RunWithData(const char* command, const std::string& appDir, std::ostream& err,
                const std::function<int(Tdm&)>& work)
{
    app::EnsureCoreApplication();
    const QString dir = appDir.empty() ? app::ExecutableFolder() : QString::fromStdString(appDir);
    Tdm data(dir);
    // One program at a time on a folder; the lock is held until this
    // function returns, after the data module's shutdown.
    // (The start makes a missing program folder; so does the lock.)
    QDir().mkpath(data.AppDir);
    app::TFolderLock lock;
    if (!lock.Acquire(data.AppDir, g_lockWaitMs)) {
        err << "coriva-cli " << command << ": " << lock.RefusalMessage().toStdString() << "\n";
        return ExitFailure;
    }
    // An update replacement that was interrupted is rolled back before
    // anything in the folder is read.
    if (!update_apply::RecoverAtStart(data.AppDir)) {
        err << "coriva-cli " << command
            << ": un aggiornamento interrotto non è stato annullato del tutto (vedere WUPDATE.LOG)\n";
        return ExitFailure;
    }
    int code = ExitOk;
    try {
        data.Start();
        for (const TDataMessage& m : data.Messages())
            err << Out(m.Caption) << ": " << Out(m.Text) << "\n";
        code = work(data);
    } catch (const UsageError&) {
        throw;
    } catch (const Exception& e) {
        err << "coriva-cli " << command << ": " << Out(e.Message()) << "\n";
        code = ExitFailure;
    }
    for (const std::string& e : data.Shutdown())
        err << "coriva-cli " << command << ": " << Out(e) << "\n";
    return code;
}

} // namespace cli

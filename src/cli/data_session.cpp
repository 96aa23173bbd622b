/*
 * Brackets a command's work between the start and shutdown of the data module, and converts the
 * program's Windows-1252 texts to UTF-8 on their way to the terminal. A command takes --app-dir
 * out of its arguments first and passes the folder to RunWithData.
 */
#include "cli/data_session.h"

#include <ostream>

#include <QString>

#include "app/datamodule.h"
#include "app/program_folder.h"
#include "text/cp1252.h"

namespace cli {

std::string TakeAppDir(Args& args)
{
    std::string dir;
    for (std::size_t i = 0; i < args.size(); ++i) {
        if (args[i] != "--app-dir")
            continue;
        dir = TakeValue(args, i);
        args.erase(args.begin() + static_cast<std::ptrdiff_t>(i - 1), args.begin() + static_cast<std::ptrdiff_t>(i + 1));
        // After TakeValue i stood on the value, and the option and value are now gone. With the
        // option at 0, i is 1 and wraps round below zero; the loop's ++i brings it back to 0, the
        // argument that followed. A repeated option is removed too, and the last value wins.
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
    // Also reached after an error printed above. Shutdown failures are printed but leave the exit
    // code as it was.
    for (const std::string& e : data.Shutdown())
        err << "coriva-cli " << command << ": " << Out(e) << "\n";
    return code;
}

} // namespace cli

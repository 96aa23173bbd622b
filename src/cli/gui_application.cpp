/*
 * Makes sure a QGuiApplication exists before text is laid out, creating one that the caller then
 * owns, or refusing when a plain QCoreApplication already runs.
 */
#include "cli/gui_application.h"

#include <ostream>

#include <QGuiApplication>

#include "app/program_folder.h"

namespace cli {

bool EnsureGuiApplication(const char* command, std::ostream& err, std::unique_ptr<QGuiApplication>& owned)
{
    if (!QCoreApplication::instance()) {
        // A platform chosen in the environment wins; the default must be set before the
        // constructor reads it.
        if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
            qputenv("QT_QPA_PLATFORM", "offscreen");
        // Static because Qt keeps referring to argc and argv after construction.
        static int argc = 1;
        static char name[] = "coriva-cli";
        static char* argv[] = {name, nullptr};
        owned = std::make_unique<QGuiApplication>(argc, argv);
        app::InstallProgramFonts();
        return true;
    }
    if (!qobject_cast<QGuiApplication*>(QCoreApplication::instance())) {
        err << "coriva-cli " << command << ": needs a GUI application object to lay text out\n";
        return false;
    }
    return true;
}

} // namespace cli

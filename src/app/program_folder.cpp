/*
 * Makes sure a Qt application object exists, then takes the executable's folder from it, with
 * forward slashes and one at the end.
 */
#include "app/program_folder.h"

#include <QCoreApplication>
#include <QDir>

namespace app {

void EnsureCoreApplication()
{
    if (QCoreApplication::instance())
        return;
    // QCoreApplication keeps references to argc and argv, so both must outlive this call.
    static int argc = 1;
    static char name[] = "coriva-cli";
    static char* argv[] = {name, nullptr};
    static QCoreApplication* application = new QCoreApplication(argc, argv);
    (void)application;
}

QString ExecutableFolder()
{
    EnsureCoreApplication();
    QString dir = QDir::fromNativeSeparators(QCoreApplication::applicationDirPath());
    if (!dir.endsWith('/'))
        dir += '/';
    return dir;
}

} // namespace app

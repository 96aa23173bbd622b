#include "app/program_folder.h"

#include <QCoreApplication>
#include <QDir>
#include <QFont>
#include <QFontDatabase>
#include <QGuiApplication>

namespace app {

void EnsureCoreApplication()
{
    if (QCoreApplication::instance())
        return;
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

void InstallProgramFonts()
{
    static bool installed = false;
    if (installed || !qobject_cast<QGuiApplication*>(QCoreApplication::instance()))
        return;
    installed = true;
    const QDir fonts(ExecutableFolder() + QStringLiteral("fonts"));
    for (const QString& file : fonts.entryList({QStringLiteral("*.ttf")}, QDir::Files, QDir::Name))
        QFontDatabase::addApplicationFont(fonts.filePath(file));
    // Only where the system has the Liberation family and not the one named.
    const QStringList families = QFontDatabase::families();
    const std::pair<const char*, const char*> standIns[] = {{"Times New Roman", "Liberation Serif"},
                                                            {"Arial", "Liberation Sans"},
                                                            {"Courier New", "Liberation Mono"}};
    for (const auto& [named, liberation] : standIns)
        if (!families.contains(QLatin1String(named), Qt::CaseInsensitive)
            && families.contains(QLatin1String(liberation), Qt::CaseInsensitive))
            QFont::insertSubstitution(QLatin1String(named), QLatin1String(liberation));
}

} // namespace app

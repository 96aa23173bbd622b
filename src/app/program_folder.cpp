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

void InstallProgramFonts()
{
    static bool installed = false;
    if (installed || !qobject_cast<QGuiApplication*>(QCoreApplication::instance()))
        return;
    installed = true;
    const QDir fonts(ExecutableFolder() + QStringLiteral("fonts"));
    const QStringList shipped = fonts.entryList({QStringLiteral("*.ttf")}, QDir::Files, QDir::Name);
    for (const QString& file : shipped)
        QFontDatabase::addApplicationFont(fonts.filePath(file));
    if (!shipped.isEmpty()) {
        // Glyphs hinted vertically only, as the Linux desktop's font
        // configuration has them: the words keep their design widths, so the
        // lines break and stand where they do there.
        QFont font = QGuiApplication::font();
        font.setHintingPreference(QFont::PreferVerticalHinting);
        QGuiApplication::setFont(font);
    }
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

// The program: shows the splash, starts the data module, shows the main
// window (whose first showing finishes the start), runs the message loop
// until the main window is closed, then shuts the data module down.
#include "program/program.h"

#include <cmath>

#include <QApplication>
#include <QLibraryInfo>
#include <QLocale>
#include <QTranslator>

#include "app/datamodule.h"
#include "app/folder_lock.h"
#include "app/program_folder.h"
#include "catalogue/frm_main.h"
#include "catalogue/frm_splash.h"
#include "catalogue/icons.h"
#include "catalogue/ui_services.h"
#include "maintenance/update_apply.h"
#include "maintenance/windows/dlg_update.h"
#include "production/windows/qt_poster_ui.h"
#include "text/clock.h"
#include "text/errors.h"

namespace {

QString joinLines(const std::vector<std::string>& lines)
{
    std::string all;
    for (const std::string& line : lines)
        all += (all.empty() ? "" : "\r\n") + line;
    return ui::FromCp(all);
}

} // namespace

void InstallItalian(QApplication& app)
{
    QLocale::setDefault(QLocale(QLocale::Italian, QLocale::Italy));
    // One translator for the application's whole life.
    static QTranslator* translator = nullptr;
    if (translator)
        return;
    translator = new QTranslator(&app);
    const QString shipped = QCoreApplication::applicationDirPath() + QStringLiteral("/translations");
    if (translator->load(QLocale(QLocale::Italian, QLocale::Italy), QStringLiteral("qtbase"), QStringLiteral("_"),
                         shipped)
        || translator->load(QStringLiteral("qtbase_it"), QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
        app.installTranslator(translator);
}

int RunProgram(QApplication& app, const TProgramOptions& options)
{
    QApplication::setApplicationName(QStringLiteral("Coriva"));
    QApplication::setWindowIcon(CorivaIcon(TIconId::Programma));
    // The main window's close ends the program, not the last window that
    // happens to close (the start's dialogs come before the main window).
    QApplication::setQuitOnLastWindowClosed(false);
    InstallItalian(app);
    app::InstallProgramFonts();

    // The splash is visible while the data module starts.
    auto* splash = new TfrmSplash;
    splash->SetVersion(SplashVersionCaption());
    splash->show();
    splash->repaint();
    QApplication::processEvents();

    Tdm data(options.AppDir);
    // One program at a time on a folder: a second one would overwrite the
    // first one's settings at exit and swap its posters' working files. The
    // lock is held until this function returns, after the data module's shutdown.
    app::TFolderLock lock;
    if (!lock.Acquire(data.AppDir)) {
        delete splash;
        ui::Inform(nullptr, QStringLiteral("Cartella in uso"), lock.RefusalMessage(), ui::TMsgIcon::Error);
        return 1;
    }
    update_apply::RecoverAtStart(data.AppDir);  // an interrupted update replacement is rolled back first
    try {
        data.Start();
    } catch (const Exception& e) {
        delete splash;
        ui::Inform(nullptr, QStringLiteral("Errore"),
                   QStringLiteral("Il programma non pu\u00F2 essere avviato.\n") + ui::FromCp(e.Message()),
                   ui::TMsgIcon::Error);
        return 1;
    } catch (const std::exception& e) {
        delete splash;
        ui::Inform(nullptr, QStringLiteral("Errore"),
                   QStringLiteral("Il programma non pu\u00F2 essere avviato.\n") + QString::fromLocal8Bit(e.what()),
                   ui::TMsgIcon::Error);
        return 1;
    }
    for (const TDataMessage& message : data.Messages())
        ui::Inform(nullptr, ui::FromCp(message.Caption), ui::FromCp(message.Text),
                   message.Caption == "Errore" ? ui::TMsgIcon::Error : ui::TMsgIcon::Warning);

    int result = 0;
    {
        TfrmMain window(data);
        // The poster workflow, the archive dialog and the update dialog plug
        // in through the window's hooks.
        TMainHooks hooks = PosterHooks(data, &window, window.Hooks());
        hooks.ShowUpdateDialog = [&options, &data](QWidget* parent, bool autoStart) {
            // The dialog takes the update address and the maker's key that
            // the maintenance layer gives the program.
            TdlgUpdate dialog(parent);
            dialog.AutoStart = autoStart;
            if (options.PrepareUpdate)
                options.PrepareUpdate(dialog);
            dialog.exec();
            // The start's question waits a week only after a check that
            // reached the server.
            if (dialog.ReachedServer())
                data.LastUpdate = std::floor(text::Date());
        };
        window.SetHooks(hooks);
        window.SetSplash(splash);
        if (options.SplashDelay >= 0)
            window.SetSplashDelay(options.SplashDelay);
        QObject::connect(&window, &TfrmMain::Closed, &app, &QCoreApplication::quit, Qt::QueuedConnection);
        if (options.WindowReady)
            options.WindowReady(window, data);
        window.showMaximized();
        if (!window.CloseAccepted())
            result = app.exec();
        window.hide();
    }

    const std::vector<std::string> errors = data.Shutdown();
    if (!errors.empty())
        ui::Inform(nullptr, QStringLiteral("Errore"), joinLines(errors), ui::TMsgIcon::Error);
    return result;
}

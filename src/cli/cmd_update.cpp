// coriva-cli update [--app-dir DIR] [--url URL] [--key PUBLIC_KEY] [--check-only]:
// the program's update check without windows. Prints the status texts, the
// version decision and what it staged; with --check-only it downloads
// nothing. It never restarts anything: a staged update is applied by the
// updater when the program is restarted from its update dialog.
#include <memory>
#include <ostream>

#include <QCoreApplication>
#include <QDir>
#include <QFile>

#include "app/folder_lock.h"
#include "app/version.h"
#include "app/xml_settings.h"
#include "cli/cli.h"
#include "cli/data_session.h"
#include "maintenance/update_apply.h"
#include "maintenance/version_rule.h"
#include "maintenance/web_update.h"
#include "text/cp1252.h"

namespace cli {

int CommandUpdate(const Args& args, std::ostream& out, std::ostream& err)
{
    std::string appDirArg, urlArg, keyArg;
    bool checkOnly = false;
    for (std::size_t i = 0; i < args.size(); ++i) {
        if (args[i] == "--app-dir")
            appDirArg = TakeValue(args, i);
        else if (args[i] == "--url")
            urlArg = TakeValue(args, i);
        else if (args[i] == "--key")
            keyArg = TakeValue(args, i);
        else if (args[i] == "--check-only")
            checkOnly = true;
        else
            throw UsageError("unexpected argument '" + args[i] + "'");
    }

    std::unique_ptr<QCoreApplication> app;
    if (!QCoreApplication::instance()) {
        static int argc = 1;
        static char name[] = "coriva-cli";
        static char* argv[] = {name, nullptr};
        app = std::make_unique<QCoreApplication>(argc, argv);
    }
    QString appDir = appDirArg.empty() ? QCoreApplication::applicationDirPath() : QString::fromStdString(appDirArg);
    if (!QDir(appDir).exists()) {
        err << "coriva-cli update: no such folder: " << appDirArg << "\n";
        return ExitFailure;
    }
    appDir = QDir(appDir).absolutePath() + "/";
    // The check stages files in the folder: not while another program works there.
    app::TFolderLock lock;
    if (!lock.Acquire(appDir, DefaultLockWaitSeconds * 1000)) {
        err << "coriva-cli update: " << lock.RefusalMessage().toStdString() << "\n";
        return ExitFailure;
    }

    // The address as the program would take it from CORIVA.XML; the key is the built-in one.
    TXmlSettings settings;
    QFile settingsFile(appDir + "CORIVA.XML");
    if (settingsFile.open(QIODevice::ReadOnly)) {
        try {
            settings.LoadFromText(settingsFile.readAll().toStdString());
        } catch (const Exception& e) {
            err << "coriva-cli update: CORIVA.XML not read (" << e.Message() << "); using the defaults\n";
        }
    }
    TUpdateSettings s = UpdateSettingsFrom(settings);
    if (!urlArg.empty())
        s.Url = QString::fromStdString(urlArg);
    if (!keyArg.empty())
        s.PublicKey = QByteArray::fromStdString(keyArg);

    // A replacement interrupted earlier is rolled back before anything else.
    if (!update_apply::RecoverAtStart(appDir))
        err << "coriva-cli update: an interrupted update could not be rolled back completely (see WUPDATE.LOG)\n";

    TWebUpdate web;
    web.URL = s.Url;
    web.PublicKey = s.PublicKey;
    web.AppDir = appDir;
    web.CheckOnly = checkOnly;
    web.OnStatus = [&](const QString& text, int code, int) {
        out << "status " << code << ": " << text.toStdString() << "\n";
    };
    web.OnCustomValidate = [&](const QString& msg, const QString& param, bool& allow) {
        if (msg != VersionValidateMsg) {
            out << "validation '" << msg.toStdString() << "': the component decides\n";
            return;
        }
        const bool newer = IsNewerVersion(text::Utf8ToCp1252Lossy(param.toStdString()), ProgramVersion);
        out << "version: server " << param.toStdString() << ", program " << ProgramVersion << ": "
            << (newer ? "newer, update" : "not newer, no update") << "\n";
        allow = newer;
    };
    web.OnAppRestart = [&](bool& allow) { allow = false; };
    out << "update address: " << s.Url.toStdString() << "\n";
    try {
        const TUpdateOutcome outcome = web.DoUpdate();
        switch (outcome) {
        case TUpdateOutcome::Available:
            for (const QString& f : web.Files())
                out << "to download: " << f.toStdString() << "\n";
            return ExitOk;
        case TUpdateOutcome::Staged:
            for (const QString& f : web.Files())
                out << "staged: " << f.toStdString() << "\n";
            out << "staged in " << update_apply::StagingDir(appDir).toStdString()
                << " (applied by coriva-updater when the program restarts)\n";
            return ExitOk;
        case TUpdateOutcome::NotAllowed:
        case TUpdateOutcome::NoNewVersion:
            return ExitOk;
        case TUpdateOutcome::Failed:
        case TUpdateOutcome::Restarting:
            break;
        }
        return ExitFailure;
    } catch (const Exception& e) {
        err << "coriva-cli update: " << e.ClassName() << ": " << e.Message() << "\n";
        return ExitFailure;
    }
}

} // namespace cli

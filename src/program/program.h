#pragma once
// The program's wiring, shared by the coriva executable and by the tests that
// start the real program in-process: the splash, the data module's start, the
// main window with every function plugged in, the message loop, the shutdown.
#include <functional>

#include <QString>

class QApplication;
class TdlgUpdate;
class TfrmMain;
class Tdm;

struct TProgramOptions {
    // The program folder, with a trailing separator.
    QString AppDir;
    // How long the first showing keeps the splash up (the window's default
    // when negative). Tests shorten it.
    int SplashDelay = -1;
    // Called once the main window exists and is wired, before it is shown:
    // tests use it to reach the window the clerk sees.
    std::function<void(TfrmMain&, Tdm&)> WindowReady;
    // Called on each update dialog after it is made with the program's own
    // settings and before it is shown: tests point it at a local server and
    // record the updater's start instead of ending the process.
    std::function<void(TdlgUpdate&)> PrepareUpdate;
};

// Qt's own texts in Italian (standard buttons "Sì", "No", "Annulla") and the
// Italian locale as the default; called once per application object.
void InstallItalian(QApplication& app);

// Runs the program over options.AppDir until the main window is closed and
// the data module has shut down; the result is the process's exit code.
int RunProgram(QApplication& app, const TProgramOptions& options);

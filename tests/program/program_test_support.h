#pragma once
// Starting the real program in-process: the same wiring as the coriva
// executable (RunProgram), over a temporary program folder that holds the
// shipped catalogue. Message boxes are answered through guitest's scripted
// boxes; the test's steps run inside the program's message loop, where the
// clerk's clicks and keys would arrive.
#include <functional>

#include <QAbstractItemModel>
#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTableView>
#include <QTimer>

#include <gtest/gtest.h>

#include "app/datamodule.h"
#include "app/ente.h"
#include "catalogue/frm_main.h"
#include "catalogue/gui_test_support.h"
#include "program/program.h"

namespace programtest {

// The sources' folder, as the environment names it first: under Wine the
// build's own path has no drive, and reads from whatever drive is current.
// The shipped catalogue is its content/catalogo.
inline QString SourceDir()
{
    const QString named = qEnvironmentVariable("CORIVA_SOURCE_DIR");
    return named.isEmpty() ? QStringLiteral(CORIVA_TEST_SOURCE_DIR) : named;
}

inline QString ShippedCatalogue() { return SourceDir() + QStringLiteral("/content/catalogo"); }

inline void CopyTree(const QString& from, const QString& to)
{
    QDir().mkpath(to);
    QDirIterator it(from, QDir::Files | QDir::NoDotAndDotDot, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString source = it.next();
        const QString target = to + source.mid(from.size());
        QDir().mkpath(QFileInfo(target).absolutePath());
        QFile::remove(target);
        ASSERT_TRUE(QFile::copy(source, target)) << source.toStdString();
    }
}

// A program folder with the shipped catalogue in it.
class TShippedFolder : public guitest::TProgramFolder {
public:
    TShippedFolder()
    {
        QDir(Path() + "catalogo").removeRecursively();
        CopyTree(ShippedCatalogue(), Path() + "catalogo");
    }
};

// Waits, processing events, until done() or the time runs out.
// The text of a PDF as pdftotext reads it, blanks squeezed; a null string
// when pdftotext is not installed.
inline QString PdfTextOf(const QString& pdf)
{
    if (QStandardPaths::findExecutable(QStringLiteral("pdftotext")).isEmpty())
        return QString();
    QProcess p;
    p.start(QStringLiteral("pdftotext"), {pdf, QStringLiteral("-")});
    p.waitForFinished(30000);
    return QString::fromUtf8(p.readAllStandardOutput()).simplified();
}

inline bool WaitFor(const std::function<bool()>& done, int milliseconds = 5000)
{
    QElapsedTimer clock;
    clock.start();
    while (!done()) {
        if (clock.elapsed() > milliseconds)
            return false;
        QApplication::processEvents(QEventLoop::AllEvents, 10);
    }
    return true;
}

// Runs the real program over folder. steps runs once the main window is on
// the screen (inside its message loop) and ends by closing it; the program's
// exit code is returned. The splash is not held.
// prepare, when given, changes the options first (an update dialog pointed at
// a local server). The steps start once the window is visible and no modal
// dialog of the start (the update check, the notices) is open any more.
inline int RunRealProgram(const QString& appDir, std::function<void(TfrmMain&, Tdm&)> steps,
                          std::function<void(TProgramOptions&)> prepare = {})
{
    TProgramOptions options;
    options.AppDir = appDir;
    options.SplashDelay = 0;
    options.WindowReady = [steps](TfrmMain& window, Tdm& data) {
        auto* poll = new QTimer(&window);
        poll->setInterval(10);
        QObject::connect(poll, &QTimer::timeout, &window, [poll, &window, &data, steps] {
            if (!window.isVisible() || QApplication::activeModalWidget())
                return;
            poll->stop();
            poll->deleteLater();
            steps(window, data);
        });
        poll->start();
    };
    if (prepare)
        prepare(options);
    const int result = RunProgram(*qApp, options);
    Ente = TEnte{};
    SkipCloseConfirm = false;
    return result;
}

// Makes the template current in the main window's list, through its product,
// as the person does with the product box and the list.
inline bool SelectTemplate(TfrmMain& window, Tdm& data, int idManif)
{
    for (int p = 0; p < window.cbPratica->count(); ++p) {
        window.cbPratica->setCurrentIndex(p);
        emit window.cbPratica->activated(p);
        QApplication::processEvents();
        QAbstractItemModel* rows = window.gridManif->model();
        for (int r = 0; r < rows->rowCount(); ++r) {
            window.gridManif->setCurrentIndex(rows->index(r, 0));
            QApplication::processEvents();
            if (data.ttMANIF.AsInteger("ID_MANIF") == idManif)
                return true;
        }
    }
    return false;
}

} // namespace programtest

// One program per program folder: a second start on a folder that another
// program holds says so in Italian, by whom and since when, and does not run
// (it would overwrite the first one's settings at its exit).
#include "program/program_test_support.h"

#include <QToolButton>

#include "app/folder_lock.h"

namespace {

using programtest::RunRealProgram;
using programtest::TShippedFolder;

QByteArray read(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
}

TEST(RealProgram, ASecondStartOnAFolderInUseSaysSoAndDoesNotRun)
{
    TShippedFolder folder;
    const QString app = folder.Path();
    const QByteArray settingsBefore = read(app + "CORIVA.XML");

    app::TFolderLock first;  // the program that is already running
    ASSERT_TRUE(first.Acquire(app));

    guitest::TScriptedBoxes boxes;
    bool windowShown = false;
    const int result = RunRealProgram(app, [&](TfrmMain&, Tdm&) { windowShown = true; });
    EXPECT_EQ(result, 1);
    EXPECT_FALSE(windowShown);
    ASSERT_EQ(boxes.Calls.size(), 1u);
    EXPECT_EQ(boxes.Calls[0].Caption, "Cartella in uso");
    const QString text = boxes.Calls[0].Text;
    EXPECT_TRUE(text.contains("è in uso da parte di un altro programma Coriva")) << text.toStdString();
    EXPECT_TRUE(text.contains(QStringLiteral("(processo %1)").arg(QCoreApplication::applicationPid())))
        << text.toStdString();
    EXPECT_TRUE(text.contains(" dal " + QDate::currentDate().toString("dd/MM/yyyy"))) << text.toStdString();
    EXPECT_TRUE(text.contains("sul computer " + QSysInfo::machineHostName())) << text.toStdString();
    // Nothing of the folder was touched: no settings written at a shutdown.
    EXPECT_EQ(read(app + "CORIVA.XML"), settingsBefore);

    // Once the first program has ended, the folder is free again.
    first.Release();
    guitest::TScriptedBoxes again;
    again.Answers = {false, true};  // no update check now; yes to the exit question
    guitest::TModalCloser closer;
    const int second = RunRealProgram(app, [&](TfrmMain& window, Tdm&) { window.navUscita->click(); });
    EXPECT_EQ(second, 0);
    for (const guitest::TBoxCall& call : again.Calls)
        EXPECT_NE(call.Caption, "Cartella in uso");
}

} // namespace

// The real program rolls back an update replacement that was cut short
// (journal left in the staging folder) as it starts, before anything else:
// the replaced file is back, the half-applied update is gone, and a later
// check no longer finds a journal asking for a restart.
#include "program/program_test_support.h"

#include <QToolButton>

#include "app/datamodule.h"
#include "maintenance/update_apply.h"

namespace {

using programtest::RunRealProgram;
using programtest::TShippedFolder;

void write(const QString& path, const QByteArray& data)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(data);
}

QByteArray read(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
}

TEST(RealProgram, InterruptedUpdateReplacementIsRolledBackAtStart)
{
    TShippedFolder folder;
    const QString app = folder.Path();
    // The updater moved the old file aside, put the new one in place and was
    // killed before it finished.
    write(update_apply::BackupDir(app) + "leggimi.txt", "vecchio\n");
    write(app + "leggimi.txt", "nuovo\n");
    write(update_apply::JournalPath(app), "R leggimi.txt\n");
    write(update_apply::PlanPath(app), "6 " + QByteArray(64, 'a') + " 0 leggimi.txt\n");

    guitest::TScriptedBoxes boxes;
    boxes.Answers = {false, true};  // no update check now; yes to the exit question
    guitest::TModalCloser closer;
    bool journalWhileRunning = true;
    QByteArray fileWhileRunning;
    const int result = RunRealProgram(app, [&](TfrmMain& window, Tdm&) {
        journalWhileRunning = QFileInfo::exists(update_apply::JournalPath(app));
        fileWhileRunning = read(app + "leggimi.txt");
        window.navUscita->click();
    });
    EXPECT_EQ(result, 0);
    EXPECT_FALSE(journalWhileRunning);
    EXPECT_EQ(fileWhileRunning, "vecchio\n");
    EXPECT_EQ(read(app + "leggimi.txt"), "vecchio\n");
    EXPECT_FALSE(QFileInfo::exists(update_apply::StagingDir(app)));
    EXPECT_TRUE(read(app + "WUPDATE.LOG").contains("start: rollback: restored leggimi.txt"));
}

} // namespace

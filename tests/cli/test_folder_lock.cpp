// One poster run at a time per program folder. Runs of coriva-cli on one
// folder share its fixed working files (_foreg.mod, foreg.rtf, foreg.pdf,
// backg.pdf, manifesto.pdf) and its settings: the folder's lock keeps a
// second run out until the first has ended, waits a bounded time (--lock-wait)
// and then refuses in Italian, saying who holds the folder and since when.
// The lock is the operating system's: it dies with its process.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include <QCoreApplication>
#include <QDate>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QSysInfo>
#include <QThread>

#include "app/folder_lock.h"
#include "cli_test_support.h"
#include "maintenance/update_apply.h"

namespace fs = std::filesystem;
using clitest::RunCli;

namespace {

fs::path SourceDir()
{
    const char* env = std::getenv("CORIVA_SOURCE_DIR");
    return fs::path(env && *env ? env : CORIVA_TEST_SOURCE_DIR);
}

QString CliProgram()
{
    const char* env = std::getenv("CORIVA_BIN_DIR");
    const QString dir = env && *env ? QString::fromLocal8Bit(env)
                                    : QDir(QCoreApplication::applicationDirPath() + "/../bin").absolutePath();
    return dir + "/coriva-cli";
}

fs::path ProgramFolder(const std::string& name)
{
    const fs::path dir = clitest::Dir() / ("lock_" + name);
    fs::remove_all(dir);
    fs::create_directories(dir);
    fs::copy(SourceDir() / "content" / "catalogo", dir / "catalogo", fs::copy_options::recursive);
    return dir;
}

std::string PdfText(const QString& pdf)
{
    QProcess p;
    p.start("pdftotext", {pdf, "-"});
    if (!p.waitForFinished(20000) || p.exitCode() != 0)
        return {};
    return p.readAllStandardOutput().toStdString();
}

// Template 1 prints the place of deposit as answered.
QStringList PosterArgs(const fs::path& dir, int n, const QString& out)
{
    return {"poster", "--app-dir", QString::fromStdString(dir.string()), "--template", "1", "--no-decoration",
            "--answer", QStringLiteral("SEDE_DEPOSITO=la sede numero %1 bis").arg(n), "-o", out};
}

class FolderLock : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (!QFileInfo(CliProgram()).isExecutable())
            GTEST_SKIP() << "coriva-cli is not built (CORIVA_BIN_DIR)";
    }
};

// Ten runs at once on one folder: each one's PDF carries its own answer and
// no other run's, or the run refused clearly; none is wrong.
TEST_F(FolderLock, TenParallelPostersOnOneFolderNeverSwapTheirTexts)
{
    if (QStandardPaths::findExecutable("pdftotext").isEmpty())
        GTEST_SKIP() << "pdftotext not installed";
    const fs::path dir = ProgramFolder("ten");
    constexpr int kRuns = 10;
    std::vector<std::unique_ptr<QProcess>> runs;
    std::vector<QString> outs;
    for (int n = 0; n < kRuns; ++n) {
        outs.push_back(QString::fromStdString((dir / ("poster_" + std::to_string(n) + ".pdf")).string()));
        auto p = std::make_unique<QProcess>();
        p->start(CliProgram(), PosterArgs(dir, n, outs.back()));
        runs.push_back(std::move(p));
    }
    int made = 0;
    for (int n = 0; n < kRuns; ++n) {
        SCOPED_TRACE("run " + std::to_string(n));
        QProcess& p = *runs[static_cast<std::size_t>(n)];
        ASSERT_TRUE(p.waitForFinished(120000));
        const std::string err = p.readAllStandardError().toStdString();
        if (p.exitCode() != 0) {
            // A refusal says why, and writes nothing.
            EXPECT_NE(err.find("in uso da parte di un altro programma Coriva"), std::string::npos) << err;
            EXPECT_FALSE(QFileInfo::exists(outs[static_cast<std::size_t>(n)]));
            continue;
        }
        ++made;
        const std::string text = PdfText(outs[static_cast<std::size_t>(n)]);
        EXPECT_NE(text.find("la sede numero " + std::to_string(n) + " bis"), std::string::npos) << text;
        for (int other = 0; other < kRuns; ++other) {
            if (other != n) {
                EXPECT_EQ(text.find("la sede numero " + std::to_string(other) + " bis"), std::string::npos)
                    << "run " << n << " printed run " << other << "'s text";
            }
        }
    }
    // The default wait (60 s) lets every run have its turn.
    EXPECT_EQ(made, kRuns);
}

// While another program holds the folder, a run waits as long as --lock-wait
// says, then exits 1 with the Italian message naming who and since when; the
// folder's files are left alone. The holder's death frees the folder.
TEST_F(FolderLock, HeldFolderRefusesAfterTheWaitAndIsFreedWhenTheHolderDies)
{
    const fs::path dir = ProgramFolder("held");
    const QString appDir = QString::fromStdString(dir.string()) + "/";
    const QString out = appDir + "poster.pdf";

    // Held by this process (in-process run: the same message).
    {
        app::TFolderLock holder;
        ASSERT_TRUE(holder.Acquire(appDir));
        std::string sout, serr;
        EXPECT_EQ(RunCli({"catalogue", "--app-dir", dir.string(), "--lock-wait", "0"}, sout, serr), 1);
        EXPECT_NE(serr.find("coriva-cli catalogue: La cartella del programma"), std::string::npos) << serr;
        EXPECT_NE(serr.find("(processo " + std::to_string(QCoreApplication::applicationPid()) + ")"),
                  std::string::npos) << serr;
        EXPECT_NE(serr.find("sul computer " + QSysInfo::machineHostName().toStdString()), std::string::npos) << serr;
        EXPECT_NE(serr.find(" dal " + QDate::currentDate().toString("dd/MM/yyyy").toStdString()), std::string::npos)
            << serr;
        EXPECT_FALSE(fs::exists(dir / "CORIVA.XML"));  // no shutdown ran
        EXPECT_FALSE(fs::exists(dir / "dati"));
        EXPECT_EQ(RunCli({"catalogue", "--app-dir", dir.string(), "--lock-wait", "x"}, sout, serr), 2);
    }

    // Held by another process (flock(1) takes the same lock on the file),
    // which is then killed.
    QProcess other;
    if (QStandardPaths::findExecutable("flock").isEmpty())
        GTEST_SKIP() << "flock(1) not installed";
    other.start("flock", {"--no-fork", "-x", appDir + app::FolderLockFileName, "sleep", "30"});
    ASSERT_TRUE(other.waitForStarted());
    for (int i = 0; i < 50; ++i) {  // until it holds the lock
        app::TFolderLock probe;
        if (!probe.Acquire(appDir))
            break;
        probe.Release();
        QThread::msleep(20);
    }
    QProcess refused;
    refused.start(CliProgram(), PosterArgs(dir, 1, out) << "--lock-wait" << "1");
    ASSERT_TRUE(refused.waitForFinished(30000));
    EXPECT_EQ(refused.exitCode(), 1);
    const std::string err = refused.readAllStandardError().toStdString();
    EXPECT_NE(err.find("coriva-cli poster: La cartella del programma"), std::string::npos) << err;
    EXPECT_NE(err.find("è in uso da parte di un altro programma Coriva"), std::string::npos) << err;
    EXPECT_FALSE(QFileInfo::exists(out));

    other.kill();  // the holder dies: its lock goes with it, the file stays
    other.waitForFinished();
    EXPECT_TRUE(QFileInfo::exists(appDir + app::FolderLockFileName));
    QProcess after;
    after.start(CliProgram(), PosterArgs(dir, 2, out) << "--lock-wait" << "5");
    ASSERT_TRUE(after.waitForFinished(30000));
    EXPECT_EQ(after.exitCode(), 0) << after.readAllStandardError().toStdString();
    EXPECT_TRUE(QFileInfo::exists(out));
}

// Every command that works on the program folder rolls back an interrupted
// update replacement before it reads anything there.
TEST_F(FolderLock, EveryDataCommandRollsBackAnInterruptedUpdateFirst)
{
    for (const char* command : {"catalogue", "ente", "notices", "poster"}) {
        SCOPED_TRACE(command);
        const fs::path dir = ProgramFolder(std::string("recover_") + command);
        const QString appDir = QString::fromStdString(dir.string()) + "/";
        // The updater moved the old catalogue aside, put a broken one in place
        // and was killed.
        const QString manifest = appDir + "catalogo/catalogo.txt";
        const QString backup = update_apply::BackupDir(appDir) + "catalogo/catalogo.txt";
        QDir().mkpath(QFileInfo(backup).absolutePath());
        ASSERT_TRUE(QFile::rename(manifest, backup));
        {
            QFile broken(manifest);
            ASSERT_TRUE(broken.open(QIODevice::WriteOnly));
            broken.write("half of a new catalogue [");
        }
        {
            QFile journal(update_apply::JournalPath(appDir));
            ASSERT_TRUE(journal.open(QIODevice::WriteOnly));
            journal.write("R catalogo/catalogo.txt\n");
        }
        cli::Args args = {command, "--app-dir", dir.string()};
        if (std::string(command) == "poster")
            args = {"poster", "--app-dir", dir.string(), "--template", "1", "--no-decoration"};
        std::string out, err;
        EXPECT_EQ(RunCli(args, out, err), 0) << err;
        EXPECT_FALSE(QFileInfo::exists(update_apply::JournalPath(appDir)));
        QFile restored(manifest);
        ASSERT_TRUE(restored.open(QIODevice::ReadOnly));
        EXPECT_FALSE(restored.readAll().contains("half of a new catalogue"));
    }
}

} // namespace

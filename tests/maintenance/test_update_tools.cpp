// The maker's tools and the updater as programs: keygen and release make a
// signed update, `coriva-cli update` checks and stages it from a server on
// 127.0.0.1, and coriva-updater applies it once the program has ended and
// starts the program again.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDate>
#include <QEventLoop>
#include <QProcess>
#include <QThread>
#include <QTimer>

#include "app/xml_settings.h"
#include "maintenance/update_test_support.h"
#include "maintenance/web_update.h"

namespace {

using namespace update_test;

struct TRun {
    int exitCode = -1;
    QString out, err;
};

// CORIVA_BIN_DIR, else the build's bin/ beside the tests/ folder of this program.
QString binDir()
{
    const QByteArray dir = qgetenv("CORIVA_BIN_DIR");
    if (!dir.isEmpty())
        return QString::fromLocal8Bit(dir) + "/";
    return QDir(QCoreApplication::applicationDirPath() + "/../bin").absolutePath() + "/";
}

// Runs a program while this thread's event loop keeps serving the test server.
TRun run(const QString& program, const QStringList& args, int timeoutMs = 60000)
{
    QProcess p;
    QEventLoop loop;
    QObject::connect(&p, &QProcess::finished, &loop, &QEventLoop::quit);
    QObject::connect(&p, &QProcess::errorOccurred, &loop, &QEventLoop::quit);
    QTimer::singleShot(timeoutMs, &loop, &QEventLoop::quit);
    p.start(program, args);
    loop.exec();
    TRun r;
    if (p.state() != QProcess::NotRunning) {
        p.kill();
        p.waitForFinished();
        r.err = "timed out";
        return r;
    }
    r.exitCode = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
    r.out = QString::fromUtf8(p.readAllStandardOutput());
    r.err += QString::fromUtf8(p.readAllStandardError());
    return r;
}

class UpdateTools : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (binDir().isEmpty() || !QFileInfo(binDir() + "coriva-cli").isExecutable()
            || !QFileInfo(binDir() + "coriva-updater").isExecutable())
            GTEST_SKIP() << "coriva-cli and coriva-updater are not built (CORIVA_BIN_DIR)";
        cli = binDir() + "coriva-cli";
        updater = binDir() + "coriva-updater";
        dir = temp.path() + "/";
        appDir = dir + "app/";
        WriteFile(appDir + "coriva", OldProgram);
        WriteFile(appDir + "catalogo/modelli.txt", OldCatalogue);
        WriteFile(dir + "src/coriva", NewProgram);
        WriteFile(dir + "src/modelli.txt", NewCatalogue);
    }

    // keygen + release: returns the public key.
    QByteArray publish(const QString& version)
    {
        const TRun k = run(cli, {"keygen", "--private", dir + "maker.pem", "--public", dir + "maker.pub"});
        EXPECT_EQ(k.exitCode, 0) << k.err.toStdString();
        const TRun r = run(cli, {"release", "--key", dir + "maker.pem", "--version", version, "--out", dir + "rel",
                                 dir + "src/coriva", dir + "src/modelli.txt=catalogo/modelli.txt"});
        EXPECT_EQ(r.exitCode, 0) << r.err.toStdString();
        return ReadFile(dir + "maker.pub").trimmed();
    }

    QTemporaryDir temp;
    QString cli, updater, dir, appDir;
};

TEST_F(UpdateTools, KeygenKeepsThePrivateKeyPrivateAndNeverOverwritesIt)
{
    const TRun k = run(cli, {"keygen", "--private", dir + "maker.pem", "--public", dir + "maker.pub"});
    ASSERT_EQ(k.exitCode, 0) << k.err.toStdString();
    const QByteArray pub = ReadFile(dir + "maker.pub").trimmed();
    EXPECT_TRUE(k.out.contains("public key: " + QString::fromLatin1(pub)));
    EXPECT_EQ(signature::PublicKeyOf(ReadFile(dir + "maker.pem")), pub);
    EXPECT_EQ(QFile::permissions(dir + "maker.pem") & 0x0077,  // group and others: nothing
              QFileDevice::Permissions());
    const QByteArray before = ReadFile(dir + "maker.pem");
    const TRun again = run(cli, {"keygen", "--private", dir + "maker.pem"});
    EXPECT_EQ(again.exitCode, 1);
    EXPECT_EQ(ReadFile(dir + "maker.pem"), before);
    EXPECT_EQ(run(cli, {"keygen"}).exitCode, 2);
}

TEST_F(UpdateTools, ReleaseWritesASignedControlFileAndTheFiles)
{
    const QByteArray pub = publish("4.11");
    const QByteArray text = ReadFile(dir + "rel/update.inf");
    EXPECT_TRUE(signature::Verify(pub, text, ReadFile(dir + "rel/update.inf.sig")));
    const TUpdateControlFile c = TUpdateControlFile::Parse(text);
    EXPECT_EQ(c.ValidateMsg, "VERSION");
    EXPECT_EQ(c.ValidateParam, "4.11");
    EXPECT_EQ(c.Version, "4.11");
    EXPECT_EQ(c.Expires, QDate::currentDate().addDays(30).toString("dd/MM/yyyy"));
    ASSERT_EQ(c.Files.size(), 2u);
    EXPECT_EQ(c.Files[1].Name, "catalogo/modelli.txt");
    EXPECT_EQ(c.Files[1].Size, NewCatalogue.size());
    EXPECT_EQ(c.Files[1].Sha256, update_apply::FileSha256(dir + "src/modelli.txt"));
    EXPECT_FALSE(c.Files[1].Date.isEmpty());
    EXPECT_EQ(ReadFile(dir + "rel/catalogo/modelli.txt"), NewCatalogue);

    struct Row {
        QStringList args;
        int exit;
    };
    const Row rows[] = {
        {{"release", "--key", dir + "maker.pem", "--version", "4", "--out", dir + "x", dir + "src/coriva"}, 1},
        {{"release", "--key", dir + "maker.pub", "--version", "4.11", "--out", dir + "x", dir + "src/coriva"}, 1},
        {{"release", "--key", dir + "maker.pem", "--version", "4.11", "--out", dir + "x",
          dir + "src/coriva=../coriva"}, 1},
        {{"release", "--key", dir + "maker.pem", "--version", "4.11", "--out", dir + "x", dir + "nope"}, 1},
        {{"release", "--key", dir + "maker.pem", "--version", "4.11", "--out", dir + "x"}, 2},
        // A part above 65535 would wrap round to a small version in a 16-bit reader.
        {{"release", "--key", dir + "maker.pem", "--version", "4.65547", "--out", dir + "x", dir + "src/coriva"}, 1},
        {{"release", "--key", dir + "maker.pem", "--version", "65536.0", "--out", dir + "x", dir + "src/coriva"}, 1},
        {{"release", "--key", dir + "maker.pem", "--version", "4.11", "--valid-days", "x", "--out", dir + "x",
          dir + "src/coriva"}, 2},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.args.join(' ').toStdString());
        EXPECT_EQ(run(cli, row.args).exitCode, row.exit);
    }
    EXPECT_FALSE(QFileInfo::exists(dir + "x/update.inf"));
}

// A release published with a key of one's own is checked and staged by
// `coriva-cli update --key`, but the updater trusts only its built-in key: it
// replaces nothing, discards the staged files and starts the old program again.
TEST_F(UpdateTools, ReleaseStagedWithAnotherKeyIsNotAppliedByTheUpdater)
{
    const QByteArray pub = publish("4.11");
    TTestHttpServer server(dir + "rel");
    ASSERT_TRUE(server.Listening());
    const QString url = server.Url("update.inf");

    const TRun check = run(cli, {"update", "--app-dir", appDir, "--url", url, "--key", pub, "--check-only"});
    EXPECT_EQ(check.exitCode, 0) << check.err.toStdString();
    EXPECT_TRUE(check.out.contains("version: server 4.11, program 4.10: newer, update")) << check.out.toStdString();
    EXPECT_TRUE(check.out.contains("to download: coriva\n"));
    EXPECT_TRUE(check.out.contains("to download: catalogo/modelli.txt\n"));
    EXPECT_FALSE(QFileInfo::exists(update_apply::StagingDir(appDir)));

    const TRun stage = run(cli, {"update", "--app-dir", appDir, "--url", url, "--key", pub});
    EXPECT_EQ(stage.exitCode, 0) << stage.err.toStdString();
    EXPECT_TRUE(stage.out.contains("status 5: Aggiornamento scaricato e verificato.")) << stage.out.toStdString();
    ASSERT_TRUE(update_apply::HasStagedUpdate(appDir));
    EXPECT_TRUE(QFileInfo::exists(update_apply::StagedControlPath(appDir)));
    EXPECT_TRUE(QFileInfo::exists(update_apply::StagedSignaturePath(appDir)));

    // The program started again finds its folder free: the updater has let go of the lock.
    WriteFile(appDir + "restarted.sh",
              "#!/bin/sh\nd=\"$(dirname \"$0\")\"\n"
              "if flock -n \"$d/coriva.lock\" true; then echo restarted > \"$d/restarted.txt\"; "
              "else echo locked > \"$d/restarted.txt\"; fi\n");
    QFile::setPermissions(appDir + "restarted.sh", QFile::permissions(appDir + "restarted.sh") | QFileDevice::ExeOwner);
    const TRun apply = run(updater, {"--app-dir", appDir, "--wait-pid", "0", "--restart", appDir + "restarted.sh"});
    EXPECT_EQ(apply.exitCode, 1) << apply.err.toStdString();
    EXPECT_EQ(ReadFile(appDir + "coriva"), OldProgram);
    EXPECT_EQ(ReadFile(appDir + "catalogo/modelli.txt"), OldCatalogue);
    EXPECT_TRUE(update_apply::ReadInstalledRelease(appDir).isEmpty());
    EXPECT_FALSE(QFileInfo::exists(update_apply::StagingDir(appDir)));
    for (int i = 0; i < 100 && !QFileInfo::exists(appDir + "restarted.txt"); ++i)
        QThread::msleep(50);
    EXPECT_EQ(ReadFile(appDir + "restarted.txt"), "restarted\n");
    EXPECT_TRUE(ReadFile(appDir + "WUPDATE.LOG").contains("not signed with the program's key"));
}

TEST_F(UpdateTools, NotNewerAndRefusedUpdatesReportedByTheCli)
{
    const QByteArray pub = publish("4.10");
    TTestHttpServer server(dir + "rel");
    const TRun same = run(cli, {"update", "--app-dir", appDir, "--url", server.Url("update.inf"), "--key", pub});
    EXPECT_EQ(same.exitCode, 0);
    EXPECT_TRUE(same.out.contains("version: server 4.10, program 4.10: not newer, no update")) << same.out.toStdString();

    const QByteArray otherKey = signature::GenerateKeyPair().PublicKey;
    const TRun refused =
        run(cli, {"update", "--app-dir", appDir, "--url", server.Url("update.inf"), "--key", otherKey});
    EXPECT_EQ(refused.exitCode, 1);
    EXPECT_TRUE(refused.out.contains("status 7: Aggiornamento rifiutato: la firma del file di controllo non è valida."))
        << refused.out.toStdString();
    EXPECT_EQ(ReadFile(appDir + "coriva"), OldProgram);
}

TEST_F(UpdateTools, UpdaterChangesNothingWhileTheProgramDoesNotEnd)
{
    std::vector<TPlanEntry> plan = {{"coriva", NewProgram.size(), update_apply::FileSha256(dir + "src/coriva"), false}};
    WriteFile(update_apply::StagedFilesDir(appDir) + "coriva", NewProgram);
    WriteFile(update_apply::PlanPath(appDir), update_apply::PlanToText(plan));
    QProcess program;
    program.start("sleep", {"30"});
    ASSERT_TRUE(program.waitForStarted());
    const TRun r = run(updater, {"--app-dir", appDir, "--wait-pid", QString::number(program.processId()),
                                 "--timeout", "1"});
    program.kill();
    program.waitForFinished();
    EXPECT_EQ(r.exitCode, 3);
    EXPECT_EQ(ReadFile(appDir + "coriva"), OldProgram);
    EXPECT_TRUE(update_apply::HasStagedUpdate(appDir));
}

TEST_F(UpdateTools, UpdaterRefusesAnUnsignedPlan)
{
    WriteFile(update_apply::StagedFilesDir(appDir) + "coriva", NewProgram);
    WriteFile(update_apply::StagedFilesDir(appDir) + "sub/x.txt", "x");
    const std::vector<TPlanEntry> plan = {
        {"coriva", NewProgram.size(), update_apply::FileSha256(update_apply::StagedFilesDir(appDir) + "coriva"), false},
        {"sub/x.txt", 1, update_apply::FileSha256(update_apply::StagedFilesDir(appDir) + "sub/x.txt"), false}};
    WriteFile(update_apply::PlanPath(appDir), update_apply::PlanToText(plan));
    WriteFile(appDir + "sub", "a file where a folder is needed");
    // A plan with no signed control file is refused before anything moves.
    const TRun r = run(updater, {"--app-dir", appDir, "--wait-pid", "0"});
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_EQ(ReadFile(appDir + "coriva"), OldProgram);
    EXPECT_TRUE(ReadFile(appDir + "WUPDATE.LOG").contains("has no signed control file"));
    EXPECT_EQ(run(updater, {"--app-dir", dir + "nope"}).exitCode, 2);
}

// A key written into CORIVA.XML is not the trust anchor: the release signed
// by that key is refused, and the settings file stays as it was.
TEST_F(UpdateTools, KeyInTheSettingsFileIsIgnored)
{
    const QByteArray pub = publish("4.11");
    TTestHttpServer server(dir + "rel");
    ASSERT_TRUE(server.Listening());
    TXmlSettings settings;
    settings.WriteValue("SETUP\\DIRNAME", "uffici");
    settings.WriteValue(UpdateUrlKey, server.Url("update.inf").toStdString());
    settings.WriteValue(UpdateKeyKey, pub.toStdString());
    const QByteArray xml = QByteArray::fromStdString(settings.SaveToText());
    WriteFile(appDir + "CORIVA.XML", xml);

    const TRun r = run(cli, {"update", "--app-dir", appDir});
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_TRUE(r.out.contains("update address: " + server.Url("update.inf"))) << r.out.toStdString();
    EXPECT_TRUE(r.out.contains("status 7: Aggiornamento rifiutato: la firma del file di controllo non è valida."))
        << r.out.toStdString();
    EXPECT_FALSE(QFileInfo::exists(update_apply::StagingDir(appDir)));
    EXPECT_EQ(ReadFile(appDir + "coriva"), OldProgram);
    EXPECT_EQ(ReadFile(appDir + "CORIVA.XML"), xml);
}

// A replacement cut short (the old program moved aside, the new one in
// place, the journal saying so) is rolled back by the next `update` before it
// checks, instead of asking for a restart for ever.
TEST_F(UpdateTools, InterruptedReplacementIsRolledBackBeforeTheCheck)
{
    const QByteArray pub = publish("4.11");
    TTestHttpServer server(dir + "rel");
    WriteFile(update_apply::BackupDir(appDir) + "coriva", OldProgram);
    WriteFile(appDir + "coriva", NewProgram);
    WriteFile(update_apply::StagedFilesDir(appDir) + "catalogo/modelli.txt", NewCatalogue);
    WriteFile(update_apply::JournalPath(appDir), "R coriva\n");
    WriteFile(update_apply::PlanPath(appDir), "1 " + QByteArray(64, 'a') + " 0 coriva\n");

    const TRun r = run(cli, {"update", "--app-dir", appDir, "--url", server.Url("update.inf"), "--key", pub,
                             "--check-only"});
    EXPECT_EQ(r.exitCode, 0) << r.out.toStdString() << r.err.toStdString();
    EXPECT_FALSE(r.out.contains("riavviare")) << r.out.toStdString();
    EXPECT_TRUE(r.out.contains("to download: coriva\n")) << r.out.toStdString();
    EXPECT_EQ(ReadFile(appDir + "coriva"), OldProgram);
    EXPECT_EQ(ReadFile(appDir + "catalogo/modelli.txt"), OldCatalogue);
    EXPECT_FALSE(QFileInfo::exists(update_apply::StagingDir(appDir)));
    EXPECT_TRUE(ReadFile(appDir + "WUPDATE.LOG").contains("start: rollback: restored coriva"));
}

} // namespace

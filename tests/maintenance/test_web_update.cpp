// The update component against a real HTTP server on 127.0.0.1 serving a
// release folder: the version decision, verification of the control file and
// of each file, staging, the restart hand-over, and every refusal leaving the
// program folder as it was.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QDate>
#include <QTcpServer>
#include <QTimer>

#include "app/version.h"
#include "app/xml_settings.h"
#include "maintenance/update_test_support.h"
#include "maintenance/version_rule.h"
#include "maintenance/web_update.h"
#include "text/errors.h"

namespace {

using namespace update_test;

// Keeps the first two arguments of OnStatus, the text and the code; the recorder drops the third.
struct TStatus {
    QString text;
    int code;
};

// A component wired to record every event, deciding the version as the
// program does and answering the restart question with restartAnswer.
struct TRecorder {
    // The constructor's handlers capture this recorder by address, so it must stay where it was
    // built: a copied or moved one would still record into the old object.
    TWebUpdate web;
    std::vector<TStatus> statuses;
    std::vector<std::pair<QString, QString>> validations;
    int restartQuestions = 0;
    // False unless a test sets it, so a check that succeeds normally ends as Staged, with the
    // files kept and no updater started.
    bool restartAnswer = false;
    std::vector<std::pair<QString, QStringList>> started;
    int terminated = 0;
    // -1 tells "no progress was reported" from a reported size of 0.
    qint64 lastProgressSize = -1;
    // Stays true once a single report has had more bytes done than the size; a later good report
    // does not clear it.
    bool progressBeyondSize = false;

    // Wires the component to the world's program folder and to the maker's public key, which
    // matches the key that signs the world's release by default. Tests that need another key,
    // timeout or handler change the field on web after this and before DoUpdate.
    TRecorder(const TUpdateWorld& world, const QString& url)
    {
        web.URL = url;
        web.PublicKey = MakerKeys().PublicKey;
        web.AppDir = world.AppDir;
        // Limits a transfer that stalls. The limit on the whole transfer is a separate field,
        // TransferDeadlineMs, which keeps its default here; the slow-server test shows why both
        // are needed.
        web.TransferTimeoutMs = 10000;
        web.OnStatus = [this](const QString& t, int c, int) { statuses.push_back({t, c}); };
        // The size is kept from the last call, so after several downloads it belongs to the last
        // file.
        web.OnFileProgress = [this](const QString&, qint64 done, qint64 size) {
            lastProgressSize = size;
            progressBeyondSize = progressBeyondSize || done > size;
        };
        // Sets allow for the version message alone; with another message the value the component
        // passed in stands, and with it the component's own decision. An error thrown while the
        // version is compared is not caught here and travels out through DoUpdate, as
        // MalformedVersionParameterStopsTheCheck expects.
        web.OnCustomValidate = [this](const QString& msg, const QString& param, bool& allow) {
            validations.push_back({msg, param});
            if (msg == VersionValidateMsg)
                allow = IsNewerVersion(param.toStdString(), ProgramVersion);
        };
        web.OnAppRestart = [this](bool& allow) {
            ++restartQuestions;
            allow = restartAnswer;
        };
        // Reports success without starting a process, so the component goes on to its terminate
        // step while the tests can look at the program and arguments it chose.
        web.StartProgram = [this](const QString& p, const QStringList& a, const QString&) {
            started.push_back({p, a});
            return true;
        };
        // Counts the request instead of quitting, since the component runs inside the test
        // process.
        web.Terminate = [this] { ++terminated; };
    }

    // The codes in the order they were reported, so that a test can compare the whole course of a
    // check and not just its end.
    std::vector<int> Codes() const
    {
        std::vector<int> c;
        for (const TStatus& s : statuses)
            c.push_back(s.code);
        return c;
    }
    bool HasCode(int code) const
    {
        for (const TStatus& s : statuses)
            if (s.code == code)
                return true;
        return false;
    }
    // Gives an empty string when no status was reported, where statuses.back() on the empty vector
    // would be undefined behaviour.
    QString LastText() const { return statuses.empty() ? QString() : statuses.back().text; }
};

// Puts an executable updater into the program folder. Without it an accepted restart ends as
// Staged with usLocalError. The script itself is not run, because the recorder replaces
// StartProgram.
void makeUpdater(const TUpdateWorld& world)
{
    WriteFile(world.AppDir + "coriva-updater", "#!/bin/sh\n");
    // The execute bit is added to the permissions the file already has; setting it alone would
    // take away reading and writing.
    QFile::setPermissions(world.AppDir + "coriva-updater", QFile::permissions(world.AppDir + "coriva-updater")
                                                              | QFileDevice::ExeOwner);
}

TEST(WebUpdate, NewerVersionIsDownloadedVerifiedStagedAndRestarted)
{
    TUpdateWorld world("4.11");
    // An assertion that ends the test at once: without a listening server each later check would
    // fail for the same reason.
    ASSERT_TRUE(world.Server->Listening());
    makeUpdater(world);
    TRecorder r(world, world.ControlUrl());
    r.restartAnswer = true;
    EXPECT_EQ(r.web.DoUpdate(), TUpdateOutcome::Restarting);

    // Must stop the test when the count is wrong, because the next lines index the vector.
    ASSERT_EQ(r.validations.size(), 1u);
    EXPECT_EQ(r.validations[0].first, "VERSION");
    EXPECT_EQ(r.validations[0].second, "4.11");
    // The unchanged file is not downloaded.
    EXPECT_EQ(r.web.Files(), QStringList({"coriva", "catalogo/modelli.txt"}));
    // The order matters: the control file and its signature come first, and the program's files
    // follow in the order of Files(). leggimi.txt is part of the release too, but its installed
    // copy is identical, so it is absent here.
    EXPECT_EQ(world.Server->Requests(),
              QStringList({"update.inf", "update.inf.sig", "coriva", "catalogo/modelli.txt"}));
    // usDownloading appears twice, once for each of the two changed files.
    EXPECT_EQ(r.Codes(), (std::vector<int>{usConnecting, usDownloading, usDownloading, usStaged, usRestarting}));
    // The catalogue is the last file fetched, so its size is the one left in the recorder.
    EXPECT_EQ(r.lastProgressSize, NewCatalogue.size());
    EXPECT_FALSE(r.progressBeyondSize);

    // Staged and verified; the installed program untouched until the updater runs.
    const QString staged = update_apply::StagedFilesDir(world.AppDir);
    // Reading back the full content shows that staging keeps the release's relative paths, with
    // catalogo/ as a subfolder.
    EXPECT_EQ(ReadFile(staged + "coriva"), NewProgram);
    EXPECT_EQ(ReadFile(staged + "catalogo/modelli.txt"), NewCatalogue);
    EXPECT_TRUE(update_apply::HasStagedUpdate(world.AppDir));
    EXPECT_EQ(ReadFile(world.AppDir + "coriva"), OldProgram);

    EXPECT_EQ(r.restartQuestions, 1);
    ASSERT_EQ(r.started.size(), 1u);
    EXPECT_EQ(r.started[0].first, world.AppDir + "coriva-updater");
    const QStringList& args = r.started[0].second;
    ASSERT_EQ(args.size(), 6);
    EXPECT_EQ(args[0], "--app-dir");
    EXPECT_EQ(args[1], world.AppDir);
    EXPECT_EQ(args[2], "--wait-pid");
    // The component runs in the test process, so the process the updater is told to wait for is
    // this one.
    EXPECT_EQ(args[3], QString::number(QCoreApplication::applicationPid()));
    EXPECT_EQ(args[4], "--restart");
    EXPECT_EQ(r.terminated, 1);

    const QByteArray log = ReadFile(world.AppDir + "WUPDATE.LOG");
    EXPECT_TRUE(log.contains("update check started: " + world.ControlUrl().toUtf8()));
    EXPECT_TRUE(log.contains("verified coriva"));
}

TEST(WebUpdate, AcceptedRestartEndsTheMainLoopEvenWhenAskedBeforeItRuns)
{
    TUpdateWorld world("4.11");
    makeUpdater(world);
    TRecorder r(world, world.ControlUrl());
    r.restartAnswer = true;
    // With no handler set the component has to end the application itself. A plain
    // QCoreApplication::quit() called before exec() has no effect, so the request must survive
    // until the loop starts.
    r.web.Terminate = nullptr;  // the program's own way of ending
    // The check runs before the main loop, as from the main window's first showing.
    EXPECT_EQ(r.web.DoUpdate(), TUpdateOutcome::Restarting);
    QTimer bound;  // should the quit be lost; stopped with this test
    bound.setSingleShot(true);
    // Exit code 99 makes a lost quit show up as a failed comparison with 0 after ten seconds,
    // instead of a test that hangs.
    QObject::connect(&bound, &QTimer::timeout, [] { QCoreApplication::exit(99); });
    bound.start(10000);
    // Returns 0 when the component's own quit reaches the loop.
    EXPECT_EQ(QCoreApplication::exec(), 0);
    EXPECT_EQ(r.started.size(), 1u);
}

TEST(WebUpdate, DeclinedRestartKeepsTheStagedUpdateAndStartsNothing)
{
    // A higher first part is enough to be newer, although the second part falls from 10 to 0.
    TUpdateWorld world("5.0");
    makeUpdater(world);
    TRecorder r(world, world.ControlUrl());
    r.restartAnswer = false;
    EXPECT_EQ(r.web.DoUpdate(), TUpdateOutcome::Staged);
    EXPECT_EQ(r.restartQuestions, 1);
    EXPECT_TRUE(r.started.empty());
    EXPECT_EQ(r.terminated, 0);
    // Declining is reported with the same code as a version the program turns down; the outcome,
    // Staged or NotAllowed, tells the two apart.
    EXPECT_EQ(r.statuses.back().code, usNotApplied);
    EXPECT_TRUE(update_apply::HasStagedUpdate(world.AppDir));
    EXPECT_EQ(ReadFile(world.AppDir + "coriva"), OldProgram);
}

TEST(WebUpdate, MissingUpdaterProgramEndsNothing)
{
    TUpdateWorld world("4.11");
    // makeUpdater is left out on purpose: the restart is accepted, yet with no updater to hand
    // over to, the program must keep running and the staged files must remain.
    TRecorder r(world, world.ControlUrl());
    r.restartAnswer = true;
    EXPECT_EQ(r.web.DoUpdate(), TUpdateOutcome::Staged);
    EXPECT_TRUE(r.started.empty());
    EXPECT_EQ(r.terminated, 0);
    EXPECT_EQ(r.statuses.back().code, usLocalError);
}

TEST(WebUpdate, VersionNotNewerStopsBeforeAnyDownload)
{
    // The parts are compared as whole numbers, first part first. 4.10 is not newer than the
    // installed version; 4.9 would beat 4.10 as a decimal or as text, but 9 is less than 10; 3.99
    // has a larger second part, but 3 is less than 4.
    for (const char* version : {"4.10", "4.9", "3.99"}) {
        SCOPED_TRACE(version);
        TUpdateWorld world(version);
        TRecorder r(world, world.ControlUrl());
        EXPECT_EQ(r.web.DoUpdate(), TUpdateOutcome::NotAllowed);
        EXPECT_EQ(world.Server->Requests(), QStringList({"update.inf", "update.inf.sig"}));
        EXPECT_EQ(r.restartQuestions, 0);
        // A refusal by the program's own rule ends as usNotApplied; usNoNewVersion is kept for the
        // component's own finding that there is nothing to take.
        EXPECT_FALSE(r.HasCode(usNoNewVersion));
        EXPECT_EQ(r.statuses.back().code, usNotApplied);
        world.ExpectIntact();
    }
}

TEST(WebUpdate, OtherValidationLeavesTheComponentsOwnDecision)
{
    // Files differ from the installed ones: the component goes on.
    {
        TUpdateWorld world("4.11");
        QByteArray text = ReadFile(world.ReleaseDir + "update.inf");
        // With a message other than VERSION the recorder leaves allow alone, so the outcome rests
        // on the component.
        text.replace("validatemsg=VERSION", "validatemsg=LICENSE");
        world.Server->Override("update.inf", text);
        // The signature covers the exact bytes of the control file, so each edit needs a new one;
        // otherwise the check would stop at the signature and not reach the validation.
        world.Server->Override("update.inf.sig", signature::Sign(MakerKeys().PrivatePem, text));
        TRecorder r(world, world.ControlUrl());
        EXPECT_EQ(r.web.DoUpdate(), TUpdateOutcome::Staged);
        ASSERT_EQ(r.validations.size(), 1u);
        EXPECT_EQ(r.validations[0].first, "LICENSE");
        EXPECT_EQ(ReadFile(update_apply::StagedFilesDir(world.AppDir) + "coriva"), NewProgram);
    }
    // The installed files already are the offered ones: nothing newer.
    {
        TUpdateWorld world("4.11");
        QByteArray text = ReadFile(world.ReleaseDir + "update.inf");
        text.replace("validatemsg=VERSION", "validatemsg=LICENSE");
        world.Server->Override("update.inf", text);
        world.Server->Override("update.inf.sig", signature::Sign(MakerKeys().PrivatePem, text));
        // Together with the unchanged leggimi.txt these two make the installed folder equal to the
        // release, although no release has been recorded as installed.
        WriteFile(world.AppDir + "coriva", NewProgram);
        WriteFile(world.AppDir + "catalogo/modelli.txt", NewCatalogue);
        TRecorder r(world, world.ControlUrl());
        EXPECT_EQ(r.web.DoUpdate(), TUpdateOutcome::NoNewVersion);
        EXPECT_EQ(r.statuses.back().code, usNoNewVersion);
        EXPECT_EQ(world.Server->Requests(), QStringList({"update.inf", "update.inf.sig"}));
        // The staging folder itself must be absent, not merely empty.
        EXPECT_FALSE(QFileInfo::exists(update_apply::StagingDir(world.AppDir)));
    }
}

TEST(WebUpdate, CheckOnlyDownloadsNothing)
{
    TUpdateWorld world("4.11");
    TRecorder r(world, world.ControlUrl());
    r.web.CheckOnly = true;
    EXPECT_EQ(r.web.DoUpdate(), TUpdateOutcome::Available);
    // The list of changed files is worked out by comparing the installed files with the control
    // file, so it is available although nothing was downloaded.
    EXPECT_EQ(r.web.Files(), QStringList({"coriva", "catalogo/modelli.txt"}));
    EXPECT_EQ(world.Server->Requests(), QStringList({"update.inf", "update.inf.sig"}));
    EXPECT_EQ(r.statuses.back().code, usAvailable);
    world.ExpectIntact();
}

// Every refusal: the status that tells why, nothing staged, the program intact,
// no restart question.
TEST(WebUpdate, TamperingAndFailuresStageNothing)
{
    struct Row {
        const char* name;
        // Runs when the release is published and the server is up. The server looks for overrides
        // first and reads the folder at each request, so replacing a reply, deleting a file or
        // publishing again all take effect for the coming check.
        std::function<void(TUpdateWorld&)> spoil;
        int code;
        const char* text;
    };
    const Row rows[] = {
        {"tampered file, same size",
         [](TUpdateWorld& w) {
             // A copy with just the first letter changed, from n to N. The size still matches, so
             // only the hash can reveal the difference.
             QByteArray evil = NewProgram;
             evil[0] = 'N';
             w.Server->Override("coriva", evil);
         },
         usRefused, "Aggiornamento rifiutato: il file coriva non corrisponde al file di controllo."},
        {"tampered file, longer",
         [](TUpdateWorld& w) { w.Server->Override("catalogo/modelli.txt", NewCatalogue + "rm -rf /\n"); }, usRefused,
         "Aggiornamento rifiutato: il file catalogo/modelli.txt non corrisponde al file di controllo."},
        {"tampered file, shorter", [](TUpdateWorld& w) { w.Server->Override("coriva", "x"); }, usRefused,
         "Aggiornamento rifiutato: il file coriva non corrisponde al file di controllo."},
        {"tampered control file",
         [](TUpdateWorld& w) {
             // 9.99 would pass the program's version rule, so the refusal has to come from the
             // signature, which still belongs to the original text.
             QByteArray text = ReadFile(w.ReleaseDir + "update.inf");
             text.replace("validateparam=4.11", "validateparam=9.99");
             w.Server->Override("update.inf", text);
         },
         usRefused, "Aggiornamento rifiutato: la firma del file di controllo non è valida."},
        {"signed by another key",
         [](TUpdateWorld& w) { w.Publish("4.11", signature::GenerateKeyPair().PrivatePem); }, usRefused,
         "Aggiornamento rifiutato: la firma del file di controllo non è valida."},
        {"signature garbled", [](TUpdateWorld& w) { w.Server->Override("update.inf.sig", "garbage"); }, usRefused,
         "Aggiornamento rifiutato: la firma del file di controllo non è valida."},
        {"signature missing", [](TUpdateWorld& w) { QFile::remove(w.ReleaseDir + "update.inf.sig"); }, usRefused,
         "Aggiornamento rifiutato: il file di controllo non è firmato."},
        {"signed but not a control file",
         [](TUpdateWorld& w) {
             // Signed with the maker's key below, so the signature holds and the content must be
             // what is refused. The name would climb out of the program folder; the 64 digits give
             // the hash the length of a SHA-256 in hex.
             const QByteArray text = "[files]\ncount=1\n[file1]\nname=../../etc/x\nsize=1\nsha256="
                                     + QByteArray(64, '0') + "\n";
             w.Server->Override("update.inf", text);
             w.Server->Override("update.inf.sig", signature::Sign(MakerKeys().PrivatePem, text));
         },
         usRefused, "Aggiornamento rifiutato: il file di controllo non è valido."},
        {"listed file missing on the server",
         [](TUpdateWorld& w) { QFile::remove(w.ReleaseDir + "catalogo/modelli.txt"); }, usFileNotFound,
         "File non trovato sul server: catalogo/modelli.txt"},
        {"control file missing on the server", [](TUpdateWorld& w) { QFile::remove(w.ReleaseDir + "update.inf"); },
         usFileNotFound, "File non trovato sul server: update.inf"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        TUpdateWorld world("4.11");
        // The updater is present and the restart would be accepted, so the failed check is the one
        // thing left to prevent a start.
        makeUpdater(world);
        row.spoil(world);
        TRecorder r(world, world.ControlUrl());
        r.restartAnswer = true;
        EXPECT_EQ(r.web.DoUpdate(), TUpdateOutcome::Failed);
        EXPECT_EQ(r.statuses.back().code, row.code);
        EXPECT_EQ(r.LastText(), QString::fromUtf8(row.text));
        EXPECT_EQ(r.restartQuestions, 0);
        EXPECT_TRUE(r.started.empty());
        // The list is empty even when the failure came after the files to fetch had been worked
        // out, as with a file missing on the server.
        EXPECT_TRUE(r.web.Files().isEmpty());
        world.ExpectIntact();
    }
}

TEST(WebUpdate, UnreachableServerStagesNothing)
{
    TUpdateWorld world("4.11");
    // A port that was just free: nobody listens there.
    quint16 port = 0;
    {
        // Port 0 lets the system pick a free port. The probe is destroyed at the end of this
        // block, which closes the port again before the check connects to it.
        QTcpServer probe;
        ASSERT_TRUE(probe.listen(QHostAddress::LocalHost, 0));
        port = probe.serverPort();
    }
    TRecorder r(world, QString("http://127.0.0.1:%1/update.inf").arg(port));
    EXPECT_EQ(r.web.DoUpdate(), TUpdateOutcome::Failed);
    EXPECT_EQ(r.statuses.back().code, usConnectionError);
    // Just the beginning is compared, because a reason in parentheses can follow, as in the
    // slow-server test.
    EXPECT_TRUE(r.LastText().startsWith("Impossibile contattare il server degli aggiornamenti"));
    world.ExpectIntact();
}

TEST(WebUpdate, StaleStagingIsClearedBeforeACheck)
{
    // A version the program turns down, so the check stages nothing itself and whatever
    // ExpectIntact finds would be left over from the files planted below.
    TUpdateWorld world("4.10");
    WriteFile(update_apply::StagedFilesDir(world.AppDir) + "coriva", "stale");
    // With a plan beside the file, the folder holds both pieces of an earlier staging, not just a
    // stray file.
    WriteFile(update_apply::PlanPath(world.AppDir), "1 " + QByteArray(64, '0') + " 0 coriva\n");
    TRecorder r(world, world.ControlUrl());
    EXPECT_EQ(r.web.DoUpdate(), TUpdateOutcome::NotAllowed);
    world.ExpectIntact();
}

TEST(WebUpdate, MalformedVersionParameterStopsTheCheck)
{
    TUpdateWorld world("4.11");
    QByteArray text = ReadFile(world.ReleaseDir + "update.inf");
    // Only the parameter handed to the program's rule changes; the control file's own version line
    // stays at 4.11, so the file still reads as valid.
    text.replace("validateparam=4.11", "validateparam=4");
    world.Server->Override("update.inf", text);
    world.Server->Override("update.inf.sig", signature::Sign(MakerKeys().PrivatePem, text));
    TRecorder r(world, world.ControlUrl());
    try {
        r.web.DoUpdate();
        // Reached only when DoUpdate returns normally, which would mean the error was swallowed.
        ADD_FAILURE() << "no error";
    } catch (const EConvertError& e) {
        // The quotes hold the text that failed to convert. It is empty, not 4: the parameter has
        // no second part, and that missing part is what cannot be read as a number.
        EXPECT_EQ(e.Message(), "'' is not a valid integer value");
    }
    EXPECT_EQ(world.Server->Requests(), QStringList({"update.inf", "update.inf.sig"}));
    world.ExpectIntact();
}

TEST(WebUpdate, AddressRule)
{
    struct Row {
        const char* url;
        bool allowed;
    };
    // https is allowed for any host, http for this machine alone: the whole 127.x.x.x range, ::1,
    // and localhost in any letter case. 127.0.0.1.example.it is a host name that merely begins
    // like a loopback address, so comparing the start of the text would let it through.
    const Row rows[] = {
        {"https://aggiornamenti.example.it/coriva/update.inf", true},
        {"https://10.0.0.1/update.inf", true},
        {"http://127.0.0.1:8080/update.inf", true},
        {"http://127.1.2.3/update.inf", true},
        {"http://[::1]:9000/update.inf", true},
        {"http://localhost/update.inf", true},
        {"http://LOCALHOST:80/update.inf", true},
        {"http://example.it/update.inf", false},
        {"http://10.0.0.1/update.inf", false},
        {"http://127.0.0.1.example.it/update.inf", false},
        {"ftp://127.0.0.1/update.inf", false},
        {"file:///tmp/update.inf", false},
        {"update.inf", false},
        {"", false},
    };
    for (const Row& row : rows)
        EXPECT_EQ(IsAllowedUpdateAddress(QUrl(row.url)), row.allowed) << row.url;

    TUpdateWorld world("4.11");
    TRecorder r(world, "http://example.it/update.inf");
    EXPECT_EQ(r.web.DoUpdate(), TUpdateOutcome::Failed);
    // The only status reported: the address is turned down before usConnecting, so no connection
    // is announced.
    EXPECT_EQ(r.Codes(), std::vector<int>{usAddressNotAllowed});
    world.ExpectIntact();
}

TEST(WebUpdate, BadPublicKeyRefusesBeforeAnyTransfer)
{
    TUpdateWorld world("4.11");
    TRecorder r(world, world.ControlUrl());
    r.web.PublicKey = "not a key";
    EXPECT_EQ(r.web.DoUpdate(), TUpdateOutcome::Failed);
    EXPECT_EQ(r.statuses.back().code, usRefused);
    // The key is examined before the control file is asked for, so a key that cannot be read costs
    // no request.
    EXPECT_TRUE(world.Server->Requests().isEmpty());
    world.ExpectIntact();
}

TEST(WebUpdate, OnlyTheAddressComesFromTheSettingsFileNeverTheKey)
{
    TXmlSettings empty;
    const TUpdateSettings d = UpdateSettingsFrom(empty);
    EXPECT_EQ(d.Url, DefaultUpdateUrl);
    EXPECT_EQ(d.PublicKey, QByteArray(DefaultUpdatePublicKey));
    EXPECT_TRUE(d.Url.startsWith("https://"));
    // The built-in key has to decode, or each check made with the default settings would be
    // refused as in the test above.
    EXPECT_NO_THROW(signature::DecodePublicKey(d.PublicKey));

    // Two lines in CORIVA.XML must not make another key trusted.
    TXmlSettings s;
    s.WriteValue(UpdateUrlKey, "http://127.0.0.1:8000/update.inf");
    s.WriteValue(UpdateKeyKey, MakerKeys().PublicKey.toStdString());
    const TUpdateSettings set = UpdateSettingsFrom(s);
    EXPECT_EQ(set.Url, "http://127.0.0.1:8000/update.inf");
    EXPECT_EQ(set.PublicKey, QByteArray(DefaultUpdatePublicKey));
    // The line is left in the settings as it stands.
    EXPECT_EQ(s.ReadValue(UpdateKeyKey).value_or(""), MakerKeys().PublicKey.toStdString());

    // An address that is present but empty counts as missing and gives way to the default.
    TXmlSettings blank;
    blank.WriteValue(UpdateUrlKey, "");
    EXPECT_EQ(UpdateSettingsFrom(blank).Url, DefaultUpdateUrl);

    // The component fed from those settings refuses the other key's release.
    TUpdateWorld world("4.11");
    TRecorder r(world, world.ControlUrl());
    // Replaces the maker's key set by the recorder. The world's release is signed with the maker's
    // key, so it must fail against the built-in one.
    r.web.PublicKey = set.PublicKey;
    EXPECT_EQ(r.web.DoUpdate(), TUpdateOutcome::Failed);
    EXPECT_EQ(r.LastText(), QString::fromUtf8("Aggiornamento rifiutato: la firma del file di controllo non è valida."));
    world.ExpectIntact();
}

// A server that sends a byte now and then holds a transfer only until the
// overall deadline, not for ever.
TEST(WebUpdate, SlowServerIsCutOffAtTheOverallDeadline)
{
    TUpdateWorld world("4.11");
    // Promises 1000000 bytes and sends one every 100 ms, which would take more than a day.
    TTrickleServer slow;
    TRecorder r(world, slow.Url("update.inf"));
    // Bytes arrive about a hundred times within this limit, so a timeout that starts again with
    // each byte cannot expire.
    r.web.TransferTimeoutMs = 10000;
    r.web.TransferDeadlineMs = 1500;
    QElapsedTimer clock;
    clock.start();
    EXPECT_EQ(r.web.DoUpdate(), TUpdateOutcome::Failed);
    // Below the 10000 ms timeout and well above the 1500 ms deadline, so the deadline must have
    // ended the transfer, with room for a busy machine.
    EXPECT_LT(clock.elapsed(), 8000);
    EXPECT_EQ(r.statuses.back().code, usConnectionError);
    EXPECT_EQ(r.LastText(), QString::fromUtf8("Impossibile contattare il server degli aggiornamenti (il server non ha "
                                              "risposto in tempo)."));
    world.ExpectIntact();
}

TEST(WebUpdate, CancelStopsTheTransferUnderWay)
{
    TUpdateWorld world("4.11");
    TTrickleServer slow;
    TRecorder r(world, slow.Url("update.inf"));
    // Far beyond the 8000 ms checked below, so a quick end can be put down to the cancel and not
    // to the deadline.
    r.web.TransferDeadlineMs = 60000;
    // Fires inside the event loop that DoUpdate runs while it waits, so Cancel arrives in the
    // middle of the transfer on the same thread.
    QTimer::singleShot(300, [&] { r.web.Cancel(); });
    QElapsedTimer clock;
    clock.start();
    EXPECT_EQ(r.web.DoUpdate(), TUpdateOutcome::Failed);
    EXPECT_LT(clock.elapsed(), 8000);
    EXPECT_EQ(r.statuses.back().code, usCancelled);
    EXPECT_EQ(r.LastText(), "Verifica annullata.");
    world.ExpectIntact();
    // The next check is not cancelled in advance.
    TRecorder again(world, world.ControlUrl());
    EXPECT_EQ(again.web.DoUpdate(), TUpdateOutcome::Staged);
}

// Serves the release's control file changed by edit, signed again by the maker.
void resign(TUpdateWorld& world, const std::function<void(QByteArray&)>& edit)
{
    // Reads the published file, not an earlier override, so a second call starts afresh and drops
    // the edit of the first. Signing comes after the edit because the signature must cover the
    // edited bytes.
    QByteArray text = ReadFile(world.ReleaseDir + "update.inf");
    edit(text);
    world.Server->Override("update.inf", text);
    world.Server->Override("update.inf.sig", signature::Sign(MakerKeys().PrivatePem, text));
}

// Cuts from the header up to the next section, which must exist. With "[a]\nx=1\n[b]\n" and "[a]",
// from is 0 and to is 7; removing 8 characters takes the newline too and leaves "[b]\n". The
// assertion returns from this function alone; the caller goes on.
void removeSection(QByteArray& text, const QByteArray& header)
{
    const qsizetype from = text.indexOf(header);
    ASSERT_GE(from, 0);
    const qsizetype to = text.indexOf("\n[", from + 1);
    text.remove(from, to - from + 1);
}

// Maker-signed control files that offer old content, or that are old
// themselves, are refused whatever the program's own rule says.
TEST(WebUpdate, RollbackAndReplayAreRefused)
{
    struct Row {
        const char* name;
        const char* version;
        // Changes either what the server offers or what the program folder records as installed.
        // The files still differ from the release in each row, so a file comparison alone would
        // find something to download.
        std::function<void(TUpdateWorld&)> prepare;
        TUpdateOutcome outcome;
        int code;
        const char* text;
    };
    const Row rows[] = {
        {"old release without the program's check", "4.9",
         [](TUpdateWorld& w) { resign(w, [](QByteArray& t) { removeSection(t, "[custom]"); }); },
         TUpdateOutcome::NoNewVersion, usNoNewVersion, "Nessuna nuova versione disponibile."},
        {"no version at all", "4.11",
         [](TUpdateWorld& w) {
             // Both places that carry a version go: the section with the program's check and the
             // control file's own version line.
             resign(w, [](QByteArray& t) {
                 removeSection(t, "[custom]");
                 t.replace("version=4.11\n", "");
             });
         },
         TUpdateOutcome::Failed, usRefused, "Aggiornamento rifiutato: il file di controllo non è valido."},
        {"version part above 65535", "4.11",
         [](TUpdateWorld& w) {
             // 65547 is 65536 + 11, so a part cut to 16 bits would read as 4.11 and look like a
             // proper newer version. The value must be refused, not wrapped.
             resign(w, [](QByteArray& t) { t.replace("version=4.11\n", "version=4.65547\n"); });
         },
         TUpdateOutcome::Failed, usRefused, "Aggiornamento rifiutato: il file di controllo non è valido."},
        {"older than the installed release", "4.11",
         [](TUpdateWorld& w) { WriteFile(update_apply::InstalledReleasePath(w.AppDir), "4.12\n"); },
         TUpdateOutcome::NoNewVersion, usNoNewVersion, "Nessuna nuova versione disponibile."},
        {"the installed release again", "4.11",
         [](TUpdateWorld& w) { WriteFile(update_apply::InstalledReleasePath(w.AppDir), "4.11\n"); },
         TUpdateOutcome::NoNewVersion, usNoNewVersion, "Nessuna nuova versione disponibile."},
        {"expired yesterday", "4.11",
         [](TUpdateWorld& w) {
             resign(w, [](QByteArray& t) {
                 const qsizetype at = t.indexOf("expires=");
                 // 18 characters are the 8 of "expires=" plus the 10 of a dd/MM/yyyy date, so the
                 // old date is replaced exactly and the rest of the line stays.
                 t.replace(at, 18, "expires=" + QDate::currentDate().addDays(-1).toString("dd/MM/yyyy").toLatin1());
             });
         },
         TUpdateOutcome::Failed, usRefused, "Aggiornamento rifiutato: il file di controllo è scaduto."},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        TUpdateWorld world(row.version);
        makeUpdater(world);
        row.prepare(world);
        TRecorder r(world, world.ControlUrl());
        r.restartAnswer = true;
        EXPECT_EQ(r.web.DoUpdate(), row.outcome);
        EXPECT_EQ(r.statuses.back().code, row.code);
        EXPECT_EQ(r.LastText(), QString::fromUtf8(row.text));
        // Each of these refusals is decided from the signed control file and the local record,
        // before a program file is requested.
        EXPECT_EQ(world.Server->Requests(), QStringList({"update.inf", "update.inf.sig"}));
        EXPECT_EQ(r.restartQuestions, 0);
        world.ExpectIntact();
    }
}

TEST(WebUpdate, ControlFileValidThroughItsLastDay)
{
    TUpdateWorld world("4.11");
    resign(world, [](QByteArray& t) {
        const qsizetype at = t.indexOf("expires=");
        // Today's date must still be accepted; with the "expired yesterday" row above, this fixes
        // the limit at the end of the named day.
        t.replace(at, 18, "expires=" + QDate::currentDate().toString("dd/MM/yyyy").toLatin1());
    });
    TRecorder r(world, world.ControlUrl());
    EXPECT_EQ(r.web.DoUpdate(), TUpdateOutcome::Staged);
}

TEST(WebUpdate, AppliedReleaseIsRecordedAndNotTakenAgain)
{
    TUpdateWorld world("4.11");
    {
        TRecorder r(world, world.ControlUrl());
        ASSERT_EQ(r.web.DoUpdate(), TUpdateOutcome::Staged);
    }
    // The release number travels with the staged files, so that applying them can record it as
    // installed.
    EXPECT_EQ(ReadFile(update_apply::StagedReleasePath(world.AppDir)), "4.11\n");
    QString message;
    // Applies in this process what the updater would do after the hand-over. The maker's key is
    // passed in because the release was signed with it, not with the built-in key.
    ASSERT_EQ(update_apply::ApplyStagedUpdate(world.AppDir, [](const QString&) {}, message, MakerKeys().PublicKey),
              update_apply::TApplyResult::Applied);
    EXPECT_EQ(update_apply::ReadInstalledRelease(world.AppDir), "4.11");
    EXPECT_EQ(ReadFile(world.AppDir + "coriva"), NewProgram);

    // The program's file put back by hand: the same signed release is still
    // not installed again.
    WriteFile(world.AppDir + "coriva", OldProgram);
    // The old program file now differs from the release again, so only the recorded 4.11 can
    // explain the answer that nothing is new.
    TRecorder again(world, world.ControlUrl());
    EXPECT_EQ(again.web.DoUpdate(), TUpdateOutcome::NoNewVersion);
    EXPECT_FALSE(QFileInfo::exists(update_apply::StagingDir(world.AppDir)));
}

} // namespace

// coriva-cli poster really killed (SIGKILL) at several moments of a poster
// run and of the shutdown that follows: the store, the archive, the
// remembered answers, CORIVA.XML, ici.txt and alie.txt are each left old or
// new and whole, every working file present is whole, and the next start
// reads everything.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <QElapsedTimer>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>

#include "app/crash_check.h"
#include "app/crash_support.h"
#include "production/test_poster_support.h"

using namespace crashtest;

namespace {

QString CliPath()
{
    const QString bin = qEnvironmentVariable("CORIVA_BIN_DIR");
    return bin.isEmpty() ? QString() : bin + "/coriva-cli";
}

// The poster test catalogue (questions, OPT 1 and 2, the AZZURRO theme).
void WriteCatalogue(const QString& folder)
{
    using namespace postertest;
    const QString cat = folder + "catalogo/";
    WriteFile(cat + "catalogo.txt", QByteArray(kCatalogue));
    WriteFile(cat + "m/domande.rtf", QByteArray::fromStdString(kQuestionsRtf));
    WriteFile(cat + "m/domande.txt", QByteArray::fromStdString(kQuestionsInput));
    WriteFile(cat + "m/ici.rtf", QByteArray::fromStdString(kIciRtf));
    WriteFile(cat + "m/alie.rtf", QByteArray::fromStdString(kAlieRtf));
    WriteFile(cat + "m/rotto.rtf", QByteArray::fromStdString(kBrokenRtf));
    WriteFile(cat + "m/citta.rtf", QByteArray::fromStdString(kCittaQuestionRtf));
    WriteFile(cat + "t/azzurro.pdf", PdfWithWord("SFONDOAZZURRO"));
}

ino_t Inode(const QString& path)
{
    struct stat st {};
    return ::stat(QFile::encodeName(path).constData(), &st) == 0 ? st.st_ino : 0;
}

class CliKill : public ::testing::Test {
protected:
    QTemporaryDir base;
    QTemporaryDir inputs;
    QString cli;

    QString Base() const { return base.path() + '/'; }

    void SetUp() override
    {
        cli = CliPath();
        if (cli.isEmpty() || !QFileInfo(cli).isExecutable())
            GTEST_SKIP() << "coriva-cli is not built (CORIVA_BIN_DIR)";
        WriteCatalogue(Base());
        // An earlier session: an answer remembered, a text archived, a row in
        // mtICI, the settings written.
        postertest::WriteFile(inputs.path() + "/old.txt", "A1\tResidenziale\t120,00\r\n");
        postertest::WriteFile(inputs.path() + "/new.txt", "B2\tArtigianale\t80,50\r\nC3\tAgricola\t\r\n");
        ASSERT_EQ(Run({"poster", "--template", "1", "--answer", "ORA=10:30", "--archive-text", "--no-decoration"},
                      Base()), 0);
        ASSERT_EQ(Run({"poster", "--template", "2", "--rows", inputs.path() + "/old.txt", "--no-decoration"}, Base()),
                  0);
    }

    // The run under test: new answers and rows, the text archived, a theme.
    QStringList PosterArgs() const
    {
        return {"poster", "--template", "2", "--rows", inputs.path() + "/new.txt", "--archive-text",
                "--theme", "AZZURRO"};
    }

    int Run(QStringList args, const QString& folder) const
    {
        args << "--app-dir" << folder;
        QProcess p;
        p.start(cli, args);
        if (!p.waitForFinished(120000))
            return -1;
        return p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
    }
};

TEST_F(CliKill, KilledAtSeveralMomentsLeavesEveryStoredFileWhole)
{
    const TKept before = ReadCopy(Base());
    ASSERT_EQ(before.archivio.size(), 1u);

    // A whole run gives the new state and its length.
    QTemporaryDir whole;
    CopyFolder(Base(), whole.path());
    QElapsedTimer timer;
    timer.start();
    ASSERT_EQ(Run(PosterArgs(), whole.path() + '/'), 0);
    const qint64 length = timer.elapsed();
    const TKept after = ReadCopy(whole.path());
    ASSERT_EQ(after.archivio.size(), 2u);
    ASSERT_NE(after.files.at("ici.txt"), before.files.at("ici.txt"));

    // Kills spread over the run, the last ones close to its end, where the
    // shutdown writes the files.
    const int kills = 12;
    int killedRunning = 0;
    for (int i = 1; i <= kills; ++i) {
        const qint64 at = i < kills - 2 ? length * i / (kills - 2) * 9 / 10 : length - (kills - i) * 15;
        QTemporaryDir run;
        CopyFolder(Base(), run.path());
        QProcess p;
        QStringList args = PosterArgs();
        args << "--app-dir" << run.path() + '/';
        p.start(cli, args);
        ASSERT_TRUE(p.waitForStarted());
        QThread::msleep(static_cast<unsigned long>(std::max<qint64>(at, 1)));
        const bool running = !p.waitForFinished(0);
        if (running) {
            p.kill();  // SIGKILL
            ++killedRunning;
        }
        p.waitForFinished(120000);
        const QByteArray said = p.readAllStandardOutput();
        SCOPED_TRACE("killed after " + std::to_string(at) + " ms" + (running ? "" : " (had ended)")
                     + ", last step: " + said.trimmed().split('\n').last().toStdString());
        const QString left = run.path() + '/';
        ExpectWholeWorkingFiles(left);
        ExpectOldOrNew(StartAndRead(left), before, after);
    }
    // The run is long enough that the kills hit it; a machine so fast that
    // none did has tested nothing.
    EXPECT_GT(killedRunning, 0) << "the run took " << length << " ms";
}

TEST_F(CliKill, KilledRightAfterEachFileIsWrittenLeavesEveryStoredFileWhole)
{
    const TKept before = ReadCopy(Base());
    QTemporaryDir whole;
    CopyFolder(Base(), whole.path());
    ASSERT_EQ(Run(PosterArgs(), whole.path() + '/'), 0);
    const TKept after = ReadCopy(whole.path());

    // Each moment: as soon as the folder shows that file written (a working
    // file back after the run deleted it, another file replaced), the program
    // is killed, so the kills fall inside the run and inside the shutdown.
    for (const char* name : {"_foreg.mod", "foreg.rtf", "foreg.pdf", "backg.pdf", "manifesto.pdf", "ici.txt",
                             "alie.txt", "CORIVA.XML"}) {
        QTemporaryDir run;
        CopyFolder(Base(), run.path());
        const QString path = run.path() + '/' + name;
        const ino_t old = Inode(path);
        // The run deletes these first (their inode may come back); the others
        // (manifesto.pdf among them) are replaced.
        const bool working = QString(name).startsWith("foreg") || QString(name) == "backg.pdf";
        QProcess p;
        QStringList args = PosterArgs();
        args << "--app-dir" << run.path() + '/';
        p.start(cli, args);
        ASSERT_TRUE(p.waitForStarted());
        bool gone = false, seen = false;
        const auto look = [&] {
            const ino_t now = Inode(path);
            gone = gone || now == 0;
            seen = working ? (gone || old == 0) && now != 0 : now != 0 && now != old;
        };
        while (!seen && !p.waitForFinished(0)) {
            look();
            if (!seen)
                QThread::usleep(200);
        }
        // On a loaded machine the run may write its last file and end
        // between two looks: the file is then written, the kill comes late.
        if (!seen)
            look();
        const bool running = seen && p.state() == QProcess::Running;
        if (running)
            p.kill();  // SIGKILL
        p.waitForFinished(120000);
        SCOPED_TRACE(std::string("killed once ") + name + " was written" + (running ? "" : " (the run had ended)"));
        EXPECT_TRUE(seen);
        const QString left = run.path() + '/';
        ExpectWholeWorkingFiles(left);
        ExpectOldOrNew(StartAndRead(left), before, after);
    }
}

} // namespace

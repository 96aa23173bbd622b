// coriva-cli as a process: the light front runs the engine's commands itself
// and hands every other command, arguments, streams and exit code, to
// coriva-cli-core.
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QString>

#include <gtest/gtest.h>

#include "cli/cli_test_support.h"
#include "platform/platform.h"

namespace {

struct TRun {
    // Stays -1 unless the process ended normally, a value that matches none of the exit codes the
    // tests compare.
    int Code = -1;
    std::string Out;
    std::string Err;
};

QString binDir()
{
    // Empty when the variable is unset, which SetUp turns into a skip.
    return qEnvironmentVariable("CORIVA_BIN_DIR");
}

TRun runFront(const QStringList& args)
{
    QProcess p;
    p.start(binDir() + "/coriva-cli", args);
    // EXPECT, not ASSERT: a fatal assertion returns without a value and so cannot stand in a
    // function that returns a TRun.
    EXPECT_TRUE(p.waitForFinished(120000));
    TRun r;
    // After a crash exitCode() means nothing, so -1 takes its place.
    r.Code = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
    // Windows' console streams end their lines with CR LF.
    r.Out = p.readAllStandardOutput().replace("\r\n", "\n").toStdString();
    r.Err = p.readAllStandardError().replace("\r\n", "\n").toStdString();
    return r;
}

class CliFront : public ::testing::Test {
protected:
    void SetUp() override
    {
        // QFile::exists needs the exact file name, suffix included. Both programs must be there,
        // since the front passes commands on to the core.
        const QString exe = QString::fromLatin1(platform::ExecutableSuffix());
        if (binDir().isEmpty() || !QFile::exists(binDir() + "/coriva-cli" + exe)
            || !QFile::exists(binDir() + "/coriva-cli-core" + exe))
            GTEST_SKIP() << "coriva-cli and coriva-cli-core are not built (CORIVA_BIN_DIR)";
    }
};

TEST_F(CliFront, LinksNoQtLibrary)
{
    // ldd also lists the libraries that other libraries pull in, so an indirect dependency shows
    // up too.
    const QString ldd = QStandardPaths::findExecutable("ldd");
    if (ldd.isEmpty())
        GTEST_SKIP() << "ldd not found";
    QProcess p;
    p.start(ldd, {binDir() + "/coriva-cli"});
    ASSERT_TRUE(p.waitForFinished(30000));
    const QString libraries = QString::fromLocal8Bit(p.readAllStandardOutput());
    // Proves that ldd really gave a list: with empty output the checks for absent names below
    // would all pass.
    ASSERT_TRUE(libraries.contains("libc.so")) << libraries.toStdString();
    // Beginnings of names: "libQt6" also matches libQt6Core.
    for (const char* heavy : {"libQt6", "libqpdf", "libcrypto", "libsqlite"})
        EXPECT_FALSE(libraries.contains(heavy)) << heavy << "\n" << libraries.toStdString();
}

TEST_F(CliFront, RunsEngineCommandsItself)
{
    const TRun version = runFront({"--version"});
    EXPECT_EQ(version.Code, 0);
    EXPECT_EQ(version.Out, "4.10\n");

    // Once C++ has read the escapes, the field is A+B between double backslashes, followed by
    // \par. With A=2 and B=3 the merge must leave " 5\par", the blank being the one after
    // "Totale:".
    const std::string tpl = clitest::Write("front.rtf", "{\\rtf1\\ansi Totale: \\\\A+B\\\\\\par}");
    const std::string out = (clitest::Dir() / "front_out.rtf").string();
    const TRun merge = runFront({"merge", QString::fromStdString(tpl), "-o", QString::fromStdString(out), "--num",
                                 "A=2", "--num", "B=3"});
    ASSERT_EQ(merge.Code, 0) << merge.Err;
    EXPECT_NE(clitest::Read(out).find(" 5\\par"), std::string::npos) << clitest::Read(out);

    // An ENDIF with no IF before it must give exit code 1 and the error's name, on either stream.
    const TRun broken = runFront({"check", QString::fromStdString(clitest::Write("front_bad.rtf",
                                                                                 "{\\rtf1 \\\\ENDIF\\\\ x\\par}"))});
    EXPECT_EQ(broken.Code, 1) << broken.Out << broken.Err;
    EXPECT_NE((broken.Out + broken.Err).find("EIllegalIFUse"), std::string::npos) << broken.Out << broken.Err;
}

// Each row: arguments, the exit code coriva-cli-core gives them, a text that
// must be in what it printed.
TEST_F(CliFront, HandsTheOtherCommandsToTheCoreWithTheirExitCodes)
{
    struct TCase {
        QStringList Args;
        // A negative code is listed but not compared: POSIX hands the parent only the low 8 bits,
        // so -2 arrives as 254. That row rests on its text alone.
        int Code;
        std::string Expected;
    };
    const std::string missing = (clitest::Dir() / "no-such-folder").string();
    const TCase cases[] = {
        {{"catalogue", "--app-dir", QString::fromStdString(missing)}, -2, "catalogo"},
        {{"notices", "--month", "13"}, 2, "--month must be between 1 and 12"},
        {{"poster"}, 2, "Usage: coriva-cli poster"},
        {{"topdf"}, 2, "no input file"},
    };
    for (const TCase& c : cases) {
        const TRun r = runFront(c.Args);
        if (c.Code >= 0) {
            EXPECT_EQ(r.Code, c.Code) << c.Args.join(' ').toStdString() << "\n" << r.Out << r.Err;
        }
        EXPECT_NE((r.Out + r.Err).find(c.Expected), std::string::npos)
            << c.Args.join(' ').toStdString() << "\n" << r.Out << r.Err;
    }
}

TEST_F(CliFront, HelpListsEveryCommand)
{
    const TRun help = runFront({"--help"});
    EXPECT_EQ(help.Code, 0);
    // The expected lines come from the command table itself, so a command added there is checked
    // here without a change to this test.
    for (const cli::CommandText& c : cli::CommandTexts())
        EXPECT_NE(help.Out.find(std::string("  ") + c.synopsis), std::string::npos) << c.name;
}

} // namespace

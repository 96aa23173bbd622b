// Runs the display smoke test: the real program on a virtual X display
// (skipped where xvfb-run, xdotool or ImageMagick's import are missing, or
// the program has not been built).
#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QProcessEnvironment>

#include <gtest/gtest.h>

namespace {

// Runs the display script on the built program and judges it by its exit code and by the
// screenshots it leaves in the folder passed to it.
TEST(DisplaySmoke, ProgramStartsShowsItsMainWindowAndClosesCleanly)
{
    const QString binDir = qEnvironmentVariable("CORIVA_BIN_DIR");
    if (binDir.isEmpty() || !QFileInfo(binDir + "/coriva").isExecutable())
        GTEST_SKIP() << "the program coriva has not been built (CORIVA_BIN_DIR)";
    const QString script = QStringLiteral(CORIVA_TEST_FIXTURES) + "/catalogue/display/display_smoke.sh";
    const QString shots = QDir(binDir).absoluteFilePath("../smoke-shots");
    // Removes earlier screenshots, which could otherwise satisfy the checks at the end.
    QDir(shots).removeRecursively();

    QProcess run;
    run.setProcessChannelMode(QProcess::MergedChannels);
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // An inherited platform choice, such as offscreen, would keep the program off the X display.
    env.remove("QT_QPA_PLATFORM");
    run.setProcessEnvironment(env);
    run.start("bash", {script, binDir + "/coriva", shots});
    ASSERT_TRUE(run.waitForStarted());
    const bool ended = run.waitForFinished(120000);
    const std::string output = run.readAll().toStdString();
    if (!ended) {
        // The process must have ended before the QProcess object is destroyed.
        run.kill();
        run.waitForFinished();
        FAIL() << "the display smoke test did not end\n" << output;
    }
    // By this exit code the script asks to be skipped, so it must be tested before the check for
    // 0.
    if (run.exitCode() == 77)
        GTEST_SKIP() << output;
    ASSERT_EQ(run.exitCode(), 0) << output;
    for (const char* name : {"1-splash", "2-update-question", "3-notices", "4-main-window", "5-exit-question"}) {
        const QFileInfo png(shots + "/" + name + ".png");
        EXPECT_TRUE(png.exists() && png.size() > 1000) << name;
    }
}

} // namespace

// The result of a merge is written to a new temporary file beside it and then
// renamed: a symbolic link planted under the temporary file's name (in a
// folder others can write) is never followed, whether the header tables
// stand as written or are rewritten at the end of the run.
#include <gtest/gtest.h>
#ifndef _WIN32
// Devices and FIFOs as merge results (POSIX only).
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>
#endif

#include <thread>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "engine/errors.h"
#include "merge_fixture.h"
#include "platform/platform.h"
#include "support/test_platform.h"
#include "text/cp1252.h"

namespace {

namespace fs = std::filesystem;

// A name planted under the run's temporary name: a symbolic link to a
// victim where links can be made, otherwise a file of its own. Either is left
// as it was.
struct TPlanted {
    fs::path dir, out, victim, link;
    bool isLink = false;
    TPlanted()
    {
        dir = mergetest::TempDir() / "planted";
        fs::remove_all(dir);
        fs::create_directories(dir);
        out = dir / "manifesto.rtf";
        victim = dir / "victim.txt";
        mergetest::WriteFile(victim, "precious\n");
        link = out;
        link += ".tmp" + std::to_string(platform::ProcessId());
        isLink = testplatform::MakeSymlink(victim, link);
        if (!isLink)
            mergetest::WriteFile(link, "precious\n");
    }
    void ExpectUntouched() const
    {
        EXPECT_EQ(mergetest::ReadFile(victim), "precious\n");
        if (isLink)
            EXPECT_TRUE(fs::is_symlink(link));
        else
            EXPECT_EQ(mergetest::ReadFile(link), "precious\n");
    }
};

std::string mergeTo(const fs::path& out)
{
    const fs::path in = out.parent_path() / "template.rtf";
    mergetest::WriteFile(in, "{\\rtf1 Avviso \\\\NOME\\\\}");
    TRtfReport r;
    r.AddStringVariable("NOME", "IMU");
    r.SetInFile(in.string());
    r.SetOutFile(out.string());
    r.ProcessToFile({});
    return mergetest::ReadFile(out);
}

TEST(OutputFiles, PlantedLinkIsNotFollowedThroughTheTemporaryOutput)
{
    TPlanted p;
    EXPECT_EQ(mergeTo(p.out), "{\\rtf1 Avviso \\lang0 IMU}");
    p.ExpectUntouched();
    EXPECT_FALSE(fs::is_symlink(p.out));
}

TEST(OutputFiles, TablesGrownDuringTheRunAreRewrittenBesideTheResult)
{
    // A fragment brings a font and a colour: the header tables written at
    // the start no longer hold, and the file is rewritten with them; the
    // planted link is left alone and no temporary file stays.
    TPlanted p;
    const fs::path in = p.dir / "template.rtf";
    mergetest::WriteFile(in, "{\\rtf1{\\fonttbl{\\f0 Arial;}}{\\colortbl;\\red255\\green0\\blue0;}"
                             "\\pard \\\\FRTF(TESTO)\\\\ fine\\par}");
    TRtfReport r;
    r.AddStringVariable("TESTO", "{\\rtf1{\\fonttbl{\\f0 Courier;}}{\\colortbl;\\red0\\green0\\blue255;}"
                                 "\\f0\\cf1 Nota}");
    r.SetInFile(in.string());
    r.SetOutFile(p.out.string());
    r.ProcessToFile({});
    const std::string result = mergetest::ReadFile(p.out);
    EXPECT_EQ(result.rfind("{\\rtf1{\\fonttbl{\\f0 Arial;}{\\f1 Courier;}}"
                           "{\\colortbl;\\red255\\green0\\blue0;\\red0\\green0\\blue255;}", 0), 0u)
        << result;
    EXPECT_NE(result.find("\\f1\\cf2 Nota"), std::string::npos) << result;
    EXPECT_NE(result.find(" fine\\par}"), std::string::npos) << result;
    p.ExpectUntouched();
    int files = 0;
    for (const auto& entry : fs::directory_iterator(p.dir)) {
        (void)entry;
        ++files;
    }
    EXPECT_EQ(files, 4) << "template, result, victim and the planted link, nothing else";
}

TEST(OutputFiles, AFailedRunLeavesNoFileBehind)
{
    const fs::path dir = mergetest::TempDir() / "failed-run";
    fs::remove_all(dir);
    fs::create_directories(dir);
    const fs::path in = dir / "template.rtf";
    // A value that is no date: the run fails in its run pass, after its
    // output file was made.
    mergetest::WriteFile(in, "{\\rtf1 Inizio \\\\STRTODATE(X)\\\\ fine}");
    TRtfReport r;
    r.AddStringVariable("X", "xx");
    r.SetInFile(in.string());
    r.SetOutFile((dir / "out.rtf").string());
    EXPECT_THROW(r.ProcessToFile({}), Exception);
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(dir))
        names.push_back(entry.path().filename().string());
    EXPECT_EQ(names, std::vector<std::string>{"template.rtf"});
}

#ifndef _WIN32
// A device or a FIFO named as the result is written in place: it is never
// removed at the start nor replaced by the renamed temporary file (as root,
// "-o /dev/null" once left a regular file of megabytes in /dev).
TEST(OutputFiles, ADeviceAsTheResultIsWrittenInPlaceNotReplaced)
{
    // A null device of the test's own where it may make one (as root),
    // so that a fault cannot replace the system's; else /dev/null itself,
    // which a user other than root cannot replace anyway.
    const fs::path dir = mergetest::TempDir() / "device";
    fs::remove_all(dir);
    fs::create_directories(dir);
    fs::path device = dir / "null";
    if (::mknod(device.c_str(), S_IFCHR | 0666, makedev(1, 3)) != 0)
        device = "/dev/null";
    struct stat before {};
    ASSERT_EQ(::stat(device.c_str(), &before), 0);
    ASSERT_TRUE(S_ISCHR(before.st_mode));
    const fs::path in = mergetest::TempDir() / "device-template.rtf";
    // A font table makes the run write its output file in segments.
    mergetest::WriteFile(in, "{\\rtf1{\\fonttbl{\\f0 Arial;}} Avviso \\\\NOME\\\\}");
    TRtfReport r;
    r.AddStringVariable("NOME", "IMU");
    r.SetInFile(in.string());
    r.SetOutFile(device.string());
    r.ProcessToFile({});
    struct stat after {};
    ASSERT_EQ(::stat(device.c_str(), &after), 0);
    EXPECT_TRUE(S_ISCHR(after.st_mode));
    EXPECT_EQ(after.st_rdev, before.st_rdev);
    EXPECT_EQ(after.st_ino, before.st_ino);
    // Nothing was left beside it by the run.
    for (const auto& entry : fs::directory_iterator(device.parent_path()))
        EXPECT_EQ(entry.path().filename().string().find("null.tmp"), std::string::npos) << entry.path();
}

TEST(OutputFiles, AFifoAsTheResultGetsTheWholeResultOrARefusal)
{
    const fs::path dir = mergetest::TempDir() / "fifo";
    fs::remove_all(dir);
    fs::create_directories(dir);
    const fs::path fifo = dir / "out.rtf";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    const fs::path in = dir / "template.rtf";
    mergetest::WriteFile(in, "{\\rtf1 Avviso \\\\NOME\\\\}");
    TRtfReport r;
    r.AddStringVariable("NOME", "IMU");
    r.SetInFile(in.string());
    r.SetOutFile(fifo.string());

    // No one reads: a clear refusal at once, not a hang, and the FIFO stays.
    try {
        r.ProcessToFile({});
        ADD_FAILURE() << "a FIFO without a reader was written";
    } catch (const EIOError& e) {
        EXPECT_EQ(e.Message(), "Can't write file " + fifo.string());
    }
    EXPECT_TRUE(fs::is_fifo(fifo));

    // A reader: it gets the result, and the FIFO is still a FIFO.
    const int fd = ::open(fifo.c_str(), O_RDONLY | O_NONBLOCK);
    ASSERT_GE(fd, 0);
    std::string got;
    std::thread reader([&] {
        ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
        char buf[4096];
        // Waits for the writer's first bytes, then reads to its close.
        for (;;) {
            const ssize_t n = ::read(fd, buf, sizeof buf);
            if (n > 0)
                got.append(buf, static_cast<std::size_t>(n));
            else if (n == 0 && !got.empty())
                break;
            else if (n < 0 && errno != EINTR)
                break;
        }
    });
    r.ProcessToFile({});
    reader.join();
    ::close(fd);
    EXPECT_EQ(got, "{\\rtf1 Avviso \\lang0 IMU}");
    EXPECT_TRUE(fs::is_fifo(fifo));
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(dir))
        names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"out.rtf", "template.rtf"}));
}
#endif

} // namespace

namespace {

// Names as offices give them, in a folder with blanks: the engine takes
// UTF-8 names, and its messages (Windows-1252 text, like every engine
// message) show them with their own characters, not their UTF-8 bytes.
TEST(OutputFiles, OfficeNamesAreReadWrittenAndShownInMessages)
{
    const fs::path dir = mergetest::TempDir() / platform::PathFromUtf8("Uffici comunali \u2013 citt\u00E0");
    fs::remove_all(dir);
    fs::create_directories(dir);
    const std::string in = platform::Utf8FromPath(dir / platform::PathFromUtf8("citt\u00E0.rtf"));
    const std::string out = platform::Utf8FromPath(dir / platform::PathFromUtf8("Delibera n\u00B0 12 \u2013 2027.rtf"));
    mergetest::WriteFile(platform::PathFromUtf8(in), "{\\rtf1 Avviso \\\\NOME\\\\}");
    for (int round = 0; round < 2; ++round) {  // the second run replaces the first one's file
        TRtfReport r;
        r.AddStringVariable("NOME", round == 0 ? "IMU" : "TARI");
        r.SetInFile(in);
        r.SetOutFile(out);
        r.ProcessToFile({});
    }
    EXPECT_EQ(mergetest::ReadFile(platform::PathFromUtf8(out)), "{\\rtf1 Avviso \\lang0 TARI}");

    const std::string shownDir = text::Utf8ToCp1252(platform::Utf8FromPath(dir));
    struct Row {
        std::string in, out, message;
    } rows[] = {
        {platform::Utf8FromPath(dir / platform::PathFromUtf8("manca citt\u00E0.rtf")), out,
         "Can't read report template from file: " + shownDir + text::Utf8ToCp1252(
             std::string(1, platform::PreferredSeparator()) + "manca citt\u00E0.rtf")},
        {in, platform::Utf8FromPath(dir / platform::PathFromUtf8("non c'\u00E8") / "esito.rtf"),
         "Can't create file " + shownDir + text::Utf8ToCp1252(std::string(1, platform::PreferredSeparator()) +
                                                             "non c'\u00E8" + platform::PreferredSeparator() +
                                                             "esito.rtf")},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.message);
        TRtfReport r;
        r.AddStringVariable("NOME", "IMU");
        r.SetInFile(row.in);
        r.SetOutFile(row.out);
        try {
            r.ProcessToFile({});
            ADD_FAILURE() << "no error";
        } catch (const EIOError& e) {
            EXPECT_EQ(e.Message(), row.message);
        }
    }
}

} // namespace

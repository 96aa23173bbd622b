// The result of a merge is written to a new temporary file beside it and then
// renamed: a symbolic link planted under the temporary file's name (in a
// folder others can write) is never followed, whether the header tables
// stand as written or are rewritten at the end of the run.
#include <gtest/gtest.h>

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

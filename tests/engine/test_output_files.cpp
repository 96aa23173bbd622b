// The result of a merge is written to a new temporary file beside it and then
// renamed: a symbolic link planted under the temporary file's name (in a
// folder others can write) is never followed, whether the header tables
// stand as written or are rewritten at the end of the run.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "engine/errors.h"
#include "merge_fixture.h"

namespace {

namespace fs = std::filesystem;

struct TPlanted {
    fs::path dir, out, victim, link;
    TPlanted()
    {
        dir = mergetest::TempDir() / "planted";
        fs::remove_all(dir);
        fs::create_directories(dir);
        out = dir / "manifesto.rtf";
        victim = dir / "victim.txt";
        mergetest::WriteFile(victim, "precious\n");
        link = out;
        link += ".tmp" + std::to_string(::getpid());
        fs::create_symlink(victim, link);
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
    EXPECT_EQ(mergetest::ReadFile(p.victim), "precious\n");
    EXPECT_TRUE(fs::is_symlink(p.link));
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
    EXPECT_EQ(mergetest::ReadFile(p.victim), "precious\n");
    EXPECT_TRUE(fs::is_symlink(p.link));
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

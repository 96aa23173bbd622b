// The result of a merge is written to a new temporary file beside it and then
// renamed: a symbolic link planted under the temporary file's name (in a
// folder others can write) is never followed, whichever way the output is
// assembled (through the engine's temporary output file or in memory).
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>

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

TEST(OutputFiles, PlantedLinkIsNotFollowedWhenTheOutputStaysInMemory)
{
    TPlanted p;
    // Without a temporary folder the engine assembles the output in memory.
    const char* old = std::getenv("TMPDIR");
    const std::string saved = old ? old : "";
    ::setenv("TMPDIR", (p.dir / "no such folder").c_str(), 1);
    std::string result;
    EXPECT_NO_THROW(result = mergeTo(p.out));
    if (old)
        ::setenv("TMPDIR", saved.c_str(), 1);
    else
        ::unsetenv("TMPDIR");
    EXPECT_EQ(result, "{\\rtf1 Avviso \\lang0 IMU}");
    EXPECT_EQ(mergetest::ReadFile(p.victim), "precious\n");
    EXPECT_TRUE(fs::is_symlink(p.link));
}

} // namespace

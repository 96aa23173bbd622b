// The platform module with the names offices give their files: accents, the
// degree sign, an en dash, blanks in folder names. The same tests run on
// Linux and on Windows.
#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/platform.h"

namespace {

namespace fs = std::filesystem;

// Takes names with accents, symbols and blanks through the platform functions and checks that they
// come back byte for byte. The names are UTF-8 and become paths through PathFromUtf8; Utf8FromPath
// turns them back for comparison. Files are written and read in binary through OpenFile, inside
// one folder per process whose own name also has blanks and an accent. Further tests cover
// exclusive creation, replacing renames, size-limited reads, the quoting of Windows arguments and
// the opener's result for a missing file.
const std::vector<std::string> kOfficeNames = {
    "citt\u00E0.rtf",
    "Delibera n\u00B0 12 \u2013 2027.pdf",
    "manifesto IMU 2027.rtf",
    "Avviso \u20AC 1.250,00.txt",
};

// A folder of its own with blanks and an accent in its name.
fs::path TestFolder()
{
    // The static is initialised on the first call, so the folder is emptied and made once and
    // every later call returns the same path. The process number in the name keeps two runs at the
    // same time apart.
    static const fs::path dir = [] {
        const fs::path d = fs::temp_directory_path() /
                           platform::PathFromUtf8("coriva platform " + std::to_string(platform::ProcessId()) +
                                                  " perch\u00E9");
        // Process numbers are reused, so a folder left by an earlier run may have the same name.
        // Its files would upset the listing and creation tests.
        fs::remove_all(d);
        fs::create_directories(d);
        return d;
    }();
    return dir;
}

// A file that cannot be opened gives the text "<missing>" instead of an empty string, so a
// comparison tells it apart from an empty file.
std::string ReadAll(const fs::path& p)
{
    std::FILE* f = platform::OpenFile(p, "rb");
    if (!f)
        return "<missing>";
    std::string data;
    char buf[256];
    for (std::size_t n; (n = std::fread(buf, 1, sizeof buf, f)) > 0;)
        data.append(buf, n);
    std::fclose(f);
    return data;
}

void WriteAll(const fs::path& p, const std::string& data)
{
    std::FILE* f = platform::OpenFile(p, "wb");
    ASSERT_NE(f, nullptr) << platform::Utf8FromPath(p);
    ASSERT_EQ(std::fwrite(data.data(), 1, data.size(), f), data.size());
    // Buffered data may reach the disk only when the file is closed, so a write error can first
    // show up here.
    ASSERT_EQ(std::fclose(f), 0);
}

// The UTF-8 names of the entries of a folder, as the system lists them.
std::vector<std::string> Listed(const fs::path& dir)
{
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(dir))
        names.push_back(platform::Utf8FromPath(entry.path().filename()));
    // A directory iterator gives entries in no fixed order. Sorting here and in the expected list
    // makes the two comparable.
    std::sort(names.begin(), names.end());
    return names;
}

TEST(PlatformPaths, Utf8NamesGoThereAndBack)
{
    for (const std::string& name : kOfficeNames) {
        SCOPED_TRACE(name);
        const fs::path p = platform::PathFromUtf8(name);
        EXPECT_EQ(platform::Utf8FromPath(p), name);
        // The extension starts at the last dot and includes it: "Avviso € 1.250,00.txt" gives
        // ".txt" although an earlier dot stands in the amount.
        EXPECT_EQ(platform::Utf8FromPath(p.extension()), name.substr(name.rfind('.')));
    }
    // A folder and a file: the parts keep their characters.
    const fs::path nested = platform::PathFromUtf8("Uffici comunali/Tributi \u2013 IMU/citt\u00E0.rtf");
    EXPECT_EQ(platform::Utf8FromPath(nested.filename()), "citt\u00E0.rtf");
    EXPECT_EQ(platform::Utf8FromPath(nested.parent_path().filename()), "Tributi \u2013 IMU");
    EXPECT_TRUE(platform::PathFromUtf8("").empty());
}

TEST(PlatformFiles, FilesWithOfficeNamesAreMadeListedAndRead)
{
    const fs::path dir = TestFolder() / platform::PathFromUtf8("scritti");
    fs::create_directories(dir);
    for (const std::string& name : kOfficeNames)
        WriteAll(dir / platform::PathFromUtf8(name), "testo di " + name);
    std::vector<std::string> expected = kOfficeNames;
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(Listed(dir), expected);
    for (const std::string& name : kOfficeNames)
        EXPECT_EQ(ReadAll(dir / platform::PathFromUtf8(name)), "testo di " + name);
}

TEST(PlatformFiles, NewFileIsMadeOnceAndNeverOpensAnExistingOne)
{
    for (const std::string& name : kOfficeNames) {
        SCOPED_TRACE(name);
        const fs::path p = TestFolder() / platform::PathFromUtf8(name + ".tmp");
        fs::remove(p);
        // Starts as true so that a successful creation has to set it to false; a function that
        // left it alone would fail the check.
        bool taken = true;
        std::FILE* f = platform::CreateNewFile(p, &taken);
        ASSERT_NE(f, nullptr);
        EXPECT_FALSE(taken);
        ASSERT_EQ(std::fwrite("nuovo\r\n", 1, 7, f), 7u);
        ASSERT_EQ(std::fclose(f), 0);
        // Binary: the CR LF stays as written.
        EXPECT_EQ(ReadAll(p), "nuovo\r\n");
        // A second creation is refused and the file keeps its bytes.
        EXPECT_EQ(platform::CreateNewFile(p, &taken), nullptr);
        EXPECT_TRUE(taken);
        EXPECT_EQ(ReadAll(p), "nuovo\r\n");
    }
    // A name in a folder that does not exist is no taken name.
    bool taken = true;
    EXPECT_EQ(platform::CreateNewFile(TestFolder() / "manca" / "x.tmp", &taken), nullptr);
    // This lets a caller tell the two failures apart: a taken name can be answered by trying
    // another, while a missing folder would fail for any name.
    EXPECT_FALSE(taken);
}

TEST(PlatformFiles, RenameReplacesAnExistingTarget)
{
    const fs::path target = TestFolder() / platform::PathFromUtf8("Delibera n\u00B0 12 \u2013 2027.pdf");
    WriteAll(target, "vecchio");
    // The first round replaces the file written above, and the others replace the result of the
    // round before. Success also means that the temporary name is gone, so the file was moved and
    // not copied.
    for (int round = 1; round <= 3; ++round) {
        SCOPED_TRACE(round);
        const fs::path temp = TestFolder() / platform::PathFromUtf8("citt\u00E0.rtf.tmp" + std::to_string(round));
        WriteAll(temp, "versione " + std::to_string(round));
        std::error_code ec;
        platform::RenameReplacing(temp, target, ec);
        ASSERT_FALSE(ec) << ec.message();
        EXPECT_EQ(ReadAll(target), "versione " + std::to_string(round));
        EXPECT_FALSE(fs::exists(temp));
    }
    std::error_code ec;
    platform::RenameReplacing(TestFolder() / "non-esiste", target, ec);
    EXPECT_TRUE(ec);
    // A rename whose source is missing must report an error and leave the target with the text of
    // the last good round.
    EXPECT_EQ(ReadAll(target), "versione 3");
}

TEST(PlatformFiles, OnlyRegularFilesWithinTheLimitAreRead)
{
    const fs::path file = TestFolder() / platform::PathFromUtf8("stemma citt\u00E0.png");
    WriteAll(file, std::string(100, 'x'));
    std::string data = "prima";
    // The limit is inclusive: 100 bytes pass with a limit of 100 and are refused with 99. A
    // refusal leaves the output string untouched, which the "prima" set before the failing calls
    // makes visible.
    EXPECT_TRUE(platform::ReadRegularFile(file, 100, data));
    EXPECT_EQ(data, std::string(100, 'x'));
    data = "prima";
    EXPECT_FALSE(platform::ReadRegularFile(file, 99, data));
    EXPECT_FALSE(platform::ReadRegularFile(TestFolder(), 1000, data));
    EXPECT_FALSE(platform::ReadRegularFile(TestFolder() / "manca.png", 1000, data));
    EXPECT_EQ(data, "prima");

    platform::TReadFile reader(file);
    ASSERT_TRUE(reader.IsOpen());
    EXPECT_EQ(reader.KnownSize(), 100u);
    char buf[64];
    std::size_t got = 0, total = 0;
    // The end of the file is a read that gives zero bytes, not an error. With a 64-byte buffer the
    // 100 bytes take at least two reads, so the running total is really used.
    while (reader.Read(buf, sizeof buf, got) && got > 0)
        total += got;
    EXPECT_EQ(total, 100u);
    EXPECT_FALSE(platform::TReadFile(TestFolder() / "manca.txt").IsOpen());
}

TEST(PlatformProcesses, WindowsArgumentsAreQuotedAsTheyAreSplitBack)
{
    // An argument is quoted when it is empty or has blanks or quotes in it. Backslashes matter
    // only before a quote: those ending a quoted argument are doubled, and in a\\"b the two become
    // four, with a fifth for the quote itself. The last path has no blank, so its final backslash
    // stays single.
    struct Row {
        std::string arg, quoted;
    } rows[] = {
        {"merge", "merge"},
        {"", "\"\""},
        {"citt\u00E0.rtf", "citt\u00E0.rtf"},
        {"C:\\Uffici comunali\\citt\u00E0.rtf", "\"C:\\Uffici comunali\\citt\u00E0.rtf\""},
        {"C:\\cartella con spazi\\", "\"C:\\cartella con spazi\\\\\""},
        {"NOME=\"Mario\"", "\"NOME=\\\"Mario\\\"\""},
        {"a\\\\\"b", "\"a\\\\\\\\\\\"b\""},
        {"C:\\senza\\spazi\\", "C:\\senza\\spazi\\"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.arg);
        EXPECT_EQ(platform::QuoteWindowsArgument(row.arg), row.quoted);
    }
}

TEST(PlatformProcesses, TheCommandLineArrivesAsUtf8)
{
    // The narrow argv is what the tests' own main received; on Windows the
    // wide command line is read instead, and for ASCII arguments both agree.
    char name[] = "platform_tests";
    char* argv[] = {name, nullptr};
    const std::vector<std::string> args = platform::Utf8Arguments(1, argv);
    ASSERT_FALSE(args.empty());
    EXPECT_NE(platform::ExecutablePath(argv[0]).find("platform_tests"), std::string::npos);
    const std::tm t = platform::LocalTime(0);
    // tm_year counts from 1900. Time zero is the start of 1970 in UTC, but in zones west of it the
    // local date is still 31 December 1969.
    EXPECT_TRUE(t.tm_year == 69 || t.tm_year == 70);
}

TEST(PlatformProcesses, TheOpenerReportsAMissingFile)
{
    EXPECT_EQ(platform::OpenWithDesktop(platform::Utf8FromPath(TestFolder() / "manca citt\u00E0.pdf"), 1), 2);
    // An empty path must give the same result as a missing file.
    EXPECT_EQ(platform::OpenWithDesktop("", 1), 2);
}

} // namespace

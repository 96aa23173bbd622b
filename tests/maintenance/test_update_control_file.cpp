// Reading and writing update.inf, and the names it may give.
#include <gtest/gtest.h>

#include "maintenance/update_control_file.h"

namespace {

const QByteArray Digest = QByteArray(64, 'a');

QByteArray entry(int n, const QByteArray& name, const QByteArray& size = "10",
                 const QByteArray& sha = QByteArray(64, 'a'))
{
    return "[file" + QByteArray::number(n) + "]\nname=" + name + "\nsize=" + size + "\nsha256=" + sha
           + "\ndate=14/12/2026\ntime=10:30\n";
}

const QByteArray Header = "[update]\nversion=4.11\nexpires=31/12/2026\n";

TEST(UpdateControlFile, WrittenTextReadsBack)
{
    TUpdateControlFile c;
    c.Version = "4.11";
    c.Date = "14/12/2026";
    c.Time = "09:05";
    c.Expires = "13/01/2027";
    c.HasCustom = true;
    c.ValidateMsg = "VERSION";
    c.ValidateParam = "4.11";
    c.Files.push_back({"coriva", 1234, Digest, "13/12/2026", "18:00", true});
    c.Files.push_back({"catalogo/modelli àè.txt", 0, QByteArray(64, '0'), "", "", false});
    const TUpdateControlFile r = TUpdateControlFile::Parse(c.ToText());
    EXPECT_EQ(r.Version, "4.11");
    EXPECT_EQ(r.Date, "14/12/2026");
    EXPECT_EQ(r.Time, "09:05");
    EXPECT_EQ(r.Expires, "13/01/2027");
    EXPECT_TRUE(r.HasCustom);
    EXPECT_EQ(r.ValidateMsg, "VERSION");
    EXPECT_EQ(r.ValidateParam, "4.11");
    ASSERT_EQ(r.Files.size(), 2u);
    EXPECT_EQ(r.Files[0].Name, "coriva");
    EXPECT_EQ(r.Files[0].Size, 1234);
    EXPECT_EQ(r.Files[0].Sha256, Digest);
    EXPECT_EQ(r.Files[0].Date, "13/12/2026");
    EXPECT_TRUE(r.Files[0].Executable);
    EXPECT_EQ(r.Files[1].Name, "catalogo/modelli àè.txt");
    EXPECT_FALSE(r.Files[1].Executable);
}

TEST(UpdateControlFile, ReadsHandWrittenText)
{
    const QByteArray text = "; comment\r\n# another\r\n[Update]\r\nVersion=4.11\r\nexpires=01/02/2027\r\n"
                            "unknown=kept for later readers\r\n[Custom]\r\n ValidateMsg = OTHER \r\nvalidateparam=x\r\n"
                            "[FILES]\r\nCount=1\r\n[file1]\r\nNAME=a.txt\r\nsize=10\r\nSHA256="
                            + QByteArray(64, 'B') + "\r\n";
    const TUpdateControlFile r = TUpdateControlFile::Parse(text);
    EXPECT_TRUE(r.HasCustom);
    EXPECT_EQ(r.ValidateMsg, "OTHER");
    ASSERT_EQ(r.Files.size(), 1u);
    EXPECT_EQ(r.Files[0].Sha256, QByteArray(64, 'b'));
    EXPECT_EQ(r.Version, "4.11");
    EXPECT_EQ(r.Expires, "01/02/2027");
    EXPECT_FALSE(TUpdateControlFile::Parse(Header + "[files]\ncount=0\n").HasCustom);
}

TEST(UpdateControlFile, InvalidTextIsRefusedWhole)
{
    struct Row {
        const char* name;
        QByteArray text;
        const char* message;
    };
    const Row rows[] = {
        {"no files section", "[custom]\nvalidatemsg=VERSION\n", "update.inf has no [files] section"},
        {"no count", "[files]\n", "update.inf: [files] has no count"},
        {"bad count", "[files]\ncount=two\n", "update.inf: [files] count is not a number from 0 to 10000"},
        {"entry missing", "[files]\ncount=2\n" + entry(1, "a"), "update.inf: [file2] is missing"},
        {"key outside", "count=1\n", "update.inf line 1: key outside a section"},
        {"not key=value", "[files]\ncount\n", "update.inf line 2: expected KEY=VALUE"},
        {"bad header", "[files\n", "update.inf line 1: bad section header"},
        {"section twice", "[files]\ncount=0\n[FILES]\n", "update.inf line 3: section [files] given twice"},
        {"key twice", "[files]\ncount=0\nCOUNT=0\n", "update.inf line 3: key count given twice"},
        {"no name", "[files]\ncount=1\n[file1]\nsize=1\nsha256=" + Digest + "\n", "update.inf: [file1] has no name"},
        {"bad size", "[files]\ncount=1\n" + entry(1, "a", "-1"),
         "update.inf: [file1] size is not a byte count up to 1 GiB"},
        {"huge size", "[files]\ncount=1\n" + entry(1, "a", "2000000000"),
         "update.inf: [file1] size is not a byte count up to 1 GiB"},
        {"short digest", "[files]\ncount=1\n" + entry(1, "a", "1", "abc"),
         "update.inf: [file1] sha256 is not 64 hexadecimal digits"},
        {"digest not hex", "[files]\ncount=1\n" + entry(1, "a", "1", QByteArray(64, 'g')),
         "update.inf: [file1] sha256 is not 64 hexadecimal digits"},
        {"listed twice", "[files]\ncount=2\n" + entry(1, "A.txt") + entry(2, "a.txt"),
         "update.inf: the file 'a.txt' is listed twice"},
        {"escaping name", "[files]\ncount=1\n" + entry(1, "../coriva"),
         "update.inf: [file1] name '../coriva' is not a file inside the program folder"},
        {"bad date", "[files]\ncount=1\n[file1]\nname=a\nsize=1\nsha256=" + Digest + "\ndate=2026-12-14\n",
         "update.inf: [file1] date is not dd/mm/yyyy"},
        // Without its version a signed file could offer old content as new;
        // without its expiry an old one could be served forever.
        {"no version", "[update]\nexpires=31/12/2026\n[custom]\nvalidatemsg=VERSION\nvalidateparam=4.11\n"
                       "[files]\ncount=0\n",
         "update.inf: [update] has no version"},
        {"no update section", "[files]\ncount=0\n", "update.inf: [update] has no version"},
        {"version part above 65535", "[update]\nversion=4.65547\nexpires=31/12/2026\n[files]\ncount=0\n",
         "update.inf: [update] version '4.65547' is not MAJOR.MINOR with parts from 0 to 65535"},
        {"version not a number", "[update]\nversion=4.x\nexpires=31/12/2026\n[files]\ncount=0\n",
         "update.inf: [update] version '4.x' is not MAJOR.MINOR with parts from 0 to 65535"},
        {"no expiry", "[update]\nversion=4.11\n[files]\ncount=0\n", "update.inf: [update] has no expires date"},
        {"bad expiry", "[update]\nversion=4.11\nexpires=2026-12-31\n[files]\ncount=0\n",
         "update.inf: [update] expires is not dd/mm/yyyy"},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        try {
            TUpdateControlFile::Parse(r.text);
            ADD_FAILURE() << "accepted";
        } catch (const EUpdateError& e) {
            EXPECT_EQ(e.Message(), r.message);
        }
    }
    EXPECT_THROW(TUpdateControlFile::Parse(QByteArray(TUpdateControlFile::MaxControlFileSize + 1, ';')),
                 EUpdateError);
}

TEST(UpdateControlFile, OnlyNamesInsideTheProgramFolderAreSafe)
{
    for (const char* name : {"coriva", "catalogo/modelli.txt", "a b/c.d", "tx/tx4ole.ocx", "..a", "dati/x"})
        EXPECT_TRUE(TUpdateControlFile::IsSafeName(QString::fromUtf8(name))) << name;
    for (const char* name : {"", "/etc/passwd", "../x", "a/../../x", "a/./b", "a//b", "a/", "C:x", "a\\b",
                             "_update/files/x", "_UPDATE/plan", " a", "a\tb"})
        EXPECT_FALSE(TUpdateControlFile::IsSafeName(QString::fromUtf8(name))) << name;
}

TEST(UpdateControlFile, NamesWindowsReadsAsAnotherFileAreRefused)
{
    // Windows drops trailing dots and blanks, opens a device for a device
    // name with any extension, and may resolve an 8.3 short name to another
    // entry (such as the staging folder _update as _UPDAT~1).
    for (const char* name : {"coriva.", "a/b.", "coriva ", "a /b", "NUL", "nul.txt", "Con", "CON.inf",
                             "prn", "AUX.x.y", "com1", "COM9.dll", "lpt1", "LPT5.txt", "sub/nul", "NUL .txt",
                             "_UPDAT~1/files/x", "PROGRA~1.EXE", "a~12b", "dati/CORIVA~2.XML", "COM¹"})
        EXPECT_FALSE(TUpdateControlFile::IsSafeName(QString::fromUtf8(name))) << name;
    for (const char* name : {"console.txt", "nullo", "com.txt", "com10", "lpt", "auxiliary", "a.b", "x~y",
                             "~temp", "dati/con_fine.txt", ".hidden", "a~"})
        EXPECT_TRUE(TUpdateControlFile::IsSafeName(QString::fromUtf8(name))) << name;
    // The control file refuses such a name as it refuses any unsafe one.
    EXPECT_THROW(TUpdateControlFile::Parse(Header + "[files]\ncount=1\n" + entry(1, "NUL.dll")), EUpdateError);
}

} // namespace

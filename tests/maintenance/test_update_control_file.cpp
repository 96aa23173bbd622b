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

TEST(UpdateControlFile, WrittenTextReadsBack)
{
    TUpdateControlFile c;
    c.Version = "4.11";
    c.Date = "14/12/2026";
    c.Time = "09:05";
    c.HasCustom = true;
    c.ValidateMsg = "VERSION";
    c.ValidateParam = "4.11";
    c.Files.push_back({"coriva", 1234, Digest, "13/12/2026", "18:00", true});
    c.Files.push_back({"catalogo/modelli àè.txt", 0, QByteArray(64, '0'), "", "", false});
    const TUpdateControlFile r = TUpdateControlFile::Parse(c.ToText());
    EXPECT_EQ(r.Version, "4.11");
    EXPECT_EQ(r.Date, "14/12/2026");
    EXPECT_EQ(r.Time, "09:05");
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
    const QByteArray text = "; comment\r\n# another\r\n[Custom]\r\n ValidateMsg = OTHER \r\nvalidateparam=x\r\n"
                            "[FILES]\r\nCount=1\r\n[file1]\r\nNAME=a.txt\r\nsize=10\r\nSHA256="
                            + QByteArray(64, 'B') + "\r\n";
    const TUpdateControlFile r = TUpdateControlFile::Parse(text);
    EXPECT_TRUE(r.HasCustom);
    EXPECT_EQ(r.ValidateMsg, "OTHER");
    ASSERT_EQ(r.Files.size(), 1u);
    EXPECT_EQ(r.Files[0].Sha256, QByteArray(64, 'b'));
    EXPECT_FALSE(TUpdateControlFile::Parse("[files]\ncount=0\n").HasCustom);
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

} // namespace

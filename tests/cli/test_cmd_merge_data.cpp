// coriva-cli merge --data NAME=FILE: the typed header of the tab-separated
// data file, rows scanned by a template, and the errors of a bad file.
#include <gtest/gtest.h>

#include "cli_test_support.h"

using namespace clitest;

TEST(CliMergeData, EveryTypeOfTheHeaderThroughAScan)
{
    // One column of each type; CR LF and LF line ends; a Windows-1252 byte.
    const std::string data = Write("all.tsv",
                                   "NOME\tN:integer\tX:float\tEURO:currency\tOK:boolean\tGIORNO:date\tORA:datetime\r\n"
                                   "Citt\xE0\t7\t2.5\t10.25\ttrue\t2024-03-05\t2024-03-05 14:30:00\n"
                                   "Roma\t-3\t0.5\t1\tFALSE\t2023-12-31\t2023-12-31 00:00:00\r\n");
    const std::string tmpl = Write("all.rtf", "{\\rtf1 \\\\SCAN(mtDati),SUM(A.N,TN),SUM(A.EURO,TE)\\\\"
                                              "[\\\\A.NOME\\\\|\\\\A.N\\\\|\\\\A.X\\\\|\\\\A.EURO\\\\|\\\\A.OK\\\\|"
                                              "\\\\A.GIORNO\\\\|\\\\A.ORA\\\\|\\\\FDTM(A.ORA,\"hh:nn\")\\\\]"
                                              "\\\\ENDSCAN\\\\=\\\\TN\\\\/\\\\TE\\\\}");
    const std::string out = (Dir() / "all_out.rtf").string();
    std::string so, se;
    ASSERT_EQ(RunCli({"merge", tmpl, "-o", out, "--data", "mtDati=" + data}, so, se), 0) << se;
    EXPECT_EQ(Read(out), "{\\rtf1 "
                         "[\\lang0 Citt\\'E0|\\lang0 7|\\lang0 2,5|\\lang0 10,25|\\lang0 True|"
                         "\\lang0 05/03/2024|\\lang0 05/03/2024|\\lang0 14:30]"
                         "[\\lang0 Roma|\\lang0 -3|\\lang0 0,5|\\lang0 1|\\lang0 False|"
                         "\\lang0 31/12/2023|\\lang0 31/12/2023|\\lang0 00:00]"
                         "=\\lang0 4/\\lang0 11,25}");
}

TEST(CliMergeData, EmptyDataSetAndNoeof)
{
    const std::string data = Write("empty.tsv", "NOME\r\n");
    const std::string tmpl = Write("empty.rtf", "{\\rtf1 <\\\\SCAN(A),noeof\\\\x\\\\ENDSCAN\\\\>"
                                                "\\\\SCAN(A)\\\\[\\\\A.NOME\\\\]\\\\ENDSCAN\\\\}");
    const std::string out = (Dir() / "empty_out.rtf").string();
    std::string so, se;
    ASSERT_EQ(RunCli({"merge", tmpl, "-o", out, "--data", "mtE=" + data}, so, se), 0) << se;
    EXPECT_EQ(Read(out), "{\\rtf1 <>[ ]}");
}

TEST(CliMergeData, BadFilesFailWithOneLine)
{
    const std::string tmpl = Write("bad.rtf", "{\\rtf1 \\\\SCAN(A)\\\\\\\\ENDSCAN\\\\}");
    struct Row {
        const char* name;
        std::string content;
        std::string messageStart;
    };
    const Row rows[] = {
        {"unknown type", "N:number\n1\n", "EConvertError: Unknown field type 'number' in data file "},
        {"bad boolean", "OK:boolean\nsi\n", "EConvertError: 'si' is not a valid boolean value"},
        {"bad date", "D:date\n05/03/2024\n", "EConvertError: '05/03/2024' is not a valid date"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const std::string data = Write("bad.tsv", row.content);
        std::string so, se;
        EXPECT_EQ(RunCli({"merge", tmpl, "-o", (Dir() / "bad_out.rtf").string(), "--data", "mtB=" + data}, so, se), 1);
        EXPECT_EQ(se.rfind(row.messageStart, 0), 0u) << se;
        EXPECT_EQ(se.find('\n'), se.size() - 1) << se;
    }
    // A scan over an alias that names no data set given.
    std::string so, se;
    EXPECT_EQ(RunCli({"merge", tmpl, "-o", (Dir() / "bad_out.rtf").string()}, so, se), 1);
    EXPECT_EQ(se, "EIllegalScanUse: Scan Alias not found: A\n");
}

TEST(CliMergeData, LineBreaksWhereTheFileIsReadInBlocks)
{
    // A CR as the last byte of a 64 KiB block (where a reader taking the
    // file in blocks, or its scanner 16 bytes at a time, cuts) is either the
    // first half of CR LF or a break of its own; a line longer than a block,
    // CR-only breaks, a blank line and a last line without a break read as
    // anywhere else.
    const std::string tmpl = Write("blocks.rtf", "{\\rtf1 \\\\SCAN(A)\\\\[\\\\A.N\\\\]\\\\ENDSCAN\\\\}");
    const std::string header = "S\tN:integer\r\n";
    const std::size_t blockEnd = 65535;  // offset of the first block's last byte
    struct Row {
        const char* name;
        std::string afterCr;
    };
    const Row rows[] = {{"CR LF across the block end", "\n"}, {"CR alone at the block end", ""}};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        std::string content = header;
        content += std::string(blockEnd - header.size() - 2, 'x') + "\t0\r";
        ASSERT_EQ(content.size(), blockEnd + 1);
        content += row.afterCr + "b\t1\r" + std::string(70000, 'y') + "\t2\r\rd\t3";
        const std::string data = Write("blocks.tsv", content);
        const std::string out = (Dir() / "blocks_out.rtf").string();
        std::string so, se;
        ASSERT_EQ(RunCli({"merge", tmpl, "-o", out, "--data", "mtB=" + data}, so, se), 0) << se;
        EXPECT_EQ(Read(out), "{\\rtf1 [\\lang0 0][\\lang0 1][\\lang0 2][\\lang0 3]}");
    }
}

TEST(CliMergeData, NumbersInEveryWritingReadTheSame)
{
    // Plain numbers (up to 15 digits) and the others (more digits, an
    // exponent, no digit before the point) give the same values.
    const std::string data = Write("numbers.tsv", "X:float\tC:currency\n"
                                                  "0.1\t-2.5\n"
                                                  "007.50\t99999999999999.9\n"
                                                  "123456789012345\t0.30000000000000004\n"
                                                  "1234567890123456\t1e3\n"
                                                  "-0\t.5\n");
    const std::string tmpl = Write("numbers.rtf", "{\\rtf1 \\\\SCAN(A)\\\\[\\\\A.X\\\\|\\\\A.C\\\\]\\\\ENDSCAN\\\\}");
    const std::string out = (Dir() / "numbers_out.rtf").string();
    std::string so, se;
    ASSERT_EQ(RunCli({"merge", tmpl, "-o", out, "--data", "mtN=" + data}, so, se), 0) << se;
    EXPECT_EQ(Read(out), "{\\rtf1 [\\lang0 0,1|\\lang0 -2,5][\\lang0 7,5|\\lang0 99999999999999,9]"
                         "[\\lang0 123456789012345|\\lang0 0,3][\\lang0 1,23456789012346E15|\\lang0 1000]"
                         "[\\lang0 0|\\lang0 0,5]}");
}

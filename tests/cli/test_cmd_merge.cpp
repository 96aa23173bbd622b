// coriva-cli merge and check, run in-process with captured streams.
#include <gtest/gtest.h>

#include "cli_test_support.h"

using namespace clitest;

// Each source of values feeds its own tags: --var NOME, --num X, and the two data sets A.CITTA and
// B:(1). The letters follow the order of the --data options, as a scan over A also finds a sole
// data set named mtE in the data tests.
TEST(CliMerge, VariablesNumbersDataAndOptions)
{
    // Four backslashes in the literal are two in the file, RTF's escape for one, so the document's
    // text holds \NOME\.
    const std::string tmpl = Write("t.rtf", "{\\rtf1 \\\\NOME\\\\|\\\\X\\\\|\\\\A.CITTA\\\\|\\\\B:(1)\\\\|\\\\MISS\\\\}");
    const std::string data1 = Write("d1.tsv", "CITTA\r\nMilano\r\n");
    // A header cell may carry a type after the colon; without one, as in CITTA above, the column
    // is text. The index in B:(1) counts from 0, so it picks QUANDO, not ID.
    const std::string data2 = Write("d2.tsv", "ID:integer\tQUANDO:date\tOK:boolean\n7\t2024-03-05\ttrue\n");
    const std::string out = (Dir() / "o.rtf").string();
    std::string so, se;
    const int rc = RunCli({"merge", tmpl, "-o", out, "--var", "NOME=Citt\xC3\xA0", "--num", "X=2.5", "--data",
                        "mtA=" + data1, "--data", "mtB=" + data2, "--options", "eoDotAsColon,eoClearMissedFields",
                        "--lang", "1040"},
                       so, se);
    ASSERT_EQ(rc, 0) << se;
    // The UTF-8 argument comes out as the Windows-1252 escape \'E0, 2.5 gets a decimal comma and
    // the ISO date is turned to day/month/year. With eoClearMissedFields the unknown MISS leaves
    // nothing, not even a \lang prefix.
    EXPECT_EQ(Read(out),
              "{\\rtf1 \\lang1040 Citt\\'E0|\\lang1040 2,5|\\lang1040 Milano|\\lang1040 05/03/2024|}");
}

TEST(CliMerge, DashAsOutputWritesStandardOutput)
{
    const std::string tmpl = Write("stdout.rtf", "{\\rtf1{\\fonttbl{\\f0 A;}} \\\\NOME\\\\}");
    std::string so, se;
    ASSERT_EQ(RunCli({"merge", tmpl, "-o", "-", "--var", "NOME=IMU"}, so, se), 0) << se;
    // The whole stream is compared, so a status line or an added line break on standard output
    // would fail here. Without --lang the fields get \lang0.
    EXPECT_EQ(so, "{\\rtf1{\\fonttbl{\\f0 A;}} \\lang0 IMU}");
    // A file literally named "-" could land in the scratch folder or in the current one, so both
    // are looked at.
    EXPECT_FALSE(std::filesystem::exists(Dir() / "-"));
    EXPECT_FALSE(std::filesystem::exists("-"));
}

TEST(CliMerge, LocaleTrueValueAndCharset)
{
    const std::string tmpl = Write("t2.rtf", "{\\rtf1{\\fonttbl{\\f0\\fcharset0 A;}}\\\\X\\\\ \\\\true\\\\}");
    const std::string out = (Dir() / "o2.rtf").string();
    std::string so, se;
    ASSERT_EQ(RunCli({"merge", tmpl, "-o", out, "--num", "X=1.5", "--locale", "en", "--true-value", "S\xC3\xAC",
                   "--charset", "2"},
                  so, se),
              0)
        << se;
    EXPECT_EQ(Read(out), "{\\rtf1{\\fonttbl{\\f0\\fcharset2 A;}}\\lang0 1.5 \\lang0 S\\'EC}");
    // Without --charset every font gets charset 0, the Windows-1252 text's.
    const std::string tmpl3 = Write("t3.rtf", "{\\rtf1{\\fonttbl{\\f0\\fcharset1 A;}{\\f1\\fcharset238 B;}}x}");
    // The output path is the one used above, so this run must replace the earlier file for the
    // next comparison to hold.
    ASSERT_EQ(RunCli({"merge", tmpl3, "-o", out}, so, se), 0) << se;
    EXPECT_EQ(Read(out), "{\\rtf1{\\fonttbl{\\f0\\fcharset0 A;}{\\f1\\fcharset0 B;}}x}");
}

TEST(CliMerge, EngineErrorIsOneLineAndExitOne)
{
    const std::string tmpl = Write("bad.rtf", "{\\rtf1 \\\\ELSE\\\\}");
    std::string so, se;
    EXPECT_EQ(RunCli({"merge", tmpl, "-o", (Dir() / "x.rtf").string()}, so, se), 1);
    // Exact equality also proves that the message is a single line with nothing before or after
    // it.
    EXPECT_EQ(se, "EIllegalIFUse: Error: \"else\" must be after \"if\": ELSE\n");
    EXPECT_EQ(RunCli({"merge", (Dir() / "none.rtf").string(), "-o", (Dir() / "x.rtf").string()}, so, se), 1);
    EXPECT_EQ(se, "EIOError: Can't read report template from file: " + (Dir() / "none.rtf").string() + "\n");
}

TEST(CliMerge, UsageErrorsExitTwo)
{
    const std::string tmpl = Write("u.rtf", "{\\rtf1 x}");
    // The first two rows lack the output and the template; the others add one bad option to a
    // complete command. --num takes a decimal point only, even though merged numbers may print
    // with a comma.
    const cli::Args rows[] = {
        {"merge", tmpl},
        {"merge", "-o", "x.rtf"},
        {"merge", tmpl, "-o", "x.rtf", "--var", "NOVALUE"},
        {"merge", tmpl, "-o", "x.rtf", "--num", "X=1,5"},
        {"merge", tmpl, "-o", "x.rtf", "--options", "eoNothing"},
        {"merge", tmpl, "-o", "x.rtf", "--locale", "fr"},
        {"merge", tmpl, "-o", "x.rtf", "--lang", "70000"},
        {"merge", tmpl, "-o", "x.rtf", "--bogus"},
    };
    for (const auto& args : rows) {
        SCOPED_TRACE(args.back());
        std::string so, se;
        EXPECT_EQ(RunCli(args, so, se), 2);
        EXPECT_FALSE(se.empty());
    }
}

TEST(CliCheck, ReportsEveryErrorOrOk)
{
    std::string so, se;
    EXPECT_EQ(RunCli({"check", Write("ok.rtf", "{\\rtf1 \\\\IF(1=1)\\\\a\\\\ENDIF\\\\}")}, so, se), 0);
    EXPECT_EQ(so, "ok\n");
    EXPECT_EQ(RunCli({"check", Write("two.rtf", "{\\rtf1 \\\\ELSE\\\\ \\\\IF(1=1)\\\\}")}, so, se), 1);
    // Checking goes on after the first error: the stray ELSE is reported where it is met, the
    // unclosed IF only at the end of the document. Unlike merge, check writes its errors to
    // standard output.
    EXPECT_EQ(so,
              "EIllegalIFUse: Error: \"else\" must be after \"if\": ELSE\n"
              "EIllegalIFUse: Endif expected, but end of document found\n");
}

TEST(CliCheck, NotesTheAuthorsSlipsAndStillSaysOk)
{
    // Slips that are no errors: a tag in a hyperlink's text, IF without
    // parentheses (a plain field then), a SCAN that cuts a table.
    const std::string text = "{\\rtf1 {\\field{\\*\\fldinst HYPERLINK \"http://x\"}{\\fldrslt Sito di \\\\COMUNE\\\\}}"
                             "\\par \\\\IF ANNO\\\\\\par "
                             "\\trowd\\cellx1\\intbl \\\\SCAN(A)\\\\Citt\\'e0\\cell\\row\\pard \\\\ENDSCAN\\\\}";
    // Reported positions count from 1 in the raw RTF, hence the + 1 on find's offset. Searching
    // with the leading backslashes keeps "SCAN" from matching inside ENDSCAN.
    auto at = [&](const char* tag) { return std::to_string(text.find(tag) + 1); };
    std::string so, se;
    EXPECT_EQ(RunCli({"check", Write("slips.rtf", text)}, so, se), 0);
    // Excerpts show the document's text, with \'e0 decoded and the link's address left out. The
    // first breaks off at \END, 30 characters after its field; the later ones reach the end of the
    // text.
    EXPECT_EQ(so, "Attenzione: il campo \\COMUNE\\ (posizione " + at("\\\\COMUNE") +
                      ") sta nel testo di un collegamento o di un campo del documento e non verrà compilato; "
                      "scriverlo fuori dal collegamento: «Sito di \\COMUNE\\ \\IF ANNO\\ \\SCAN(A)\\Città \\END...»\n"
                      "Attenzione: IF senza parentesi in \\IF ANNO\\ (posizione " + at("\\\\IF") +
                      "); si scrive IF(condizione): «Sito di \\COMUNE\\ \\IF ANNO\\ \\SCAN(A)\\Città \\ENDSCAN\\»\n"
                      "Attenzione: \\SCAN(A)\\ (posizione " + at("\\\\SCAN") + ") e il suo ENDSCAN (posizione " +
                      at("\\\\ENDSCAN") +
                      ") tagliano una tabella; per ripetere una riga, SCAN va all'inizio della prima cella ed ENDSCAN "
                      "alla fine dell'ultima cella della stessa riga: «Sito di \\COMUNE\\ \\IF ANNO\\ \\SCAN(A)\\Città "
                      "\\ENDSCAN\\»\n"
                      "ok\n");

    // ";" between the arguments of a known function is also an error: the
    // note comes first, then the errors, and the check fails.
    EXPECT_EQ(RunCli({"check", Write("semicolon.rtf", "{\\rtf1 Nome: \\\\UPPER(\"a;b\";X)\\\\.}")}, so, se), 1);
    // Position 14 follows the 7 characters of "{\rtf1 " and the 6 of "Nome: ". The semicolon
    // inside the quotes belongs to the string; the error points after "a;b", at the one used as a
    // separator.
    EXPECT_EQ(so, "Attenzione: \";\" tra gli argomenti di una funzione in \\UPPER(\"a;b\";X)\\ (posizione 14); gli "
                  "argomenti si separano con la virgola: «Nome: \\UPPER(\"a;b\";X)\\.»\n"
                  "EIllegalFunctionUse: Cannot process an expression: \"a;b\";X error after \"a;b\"\n");
}

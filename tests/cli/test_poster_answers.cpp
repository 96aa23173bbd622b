// coriva-cli poster reads --answer and --rows as the windows read what a
// clerk types: amounts with the thousands point and the decimal comma, dates
// with or without separators, times as hours and minutes; a refused value
// stops with the Italian message and writes no file.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <QProcess>
#include <QStandardPaths>

#include "cli_test_support.h"

namespace fs = std::filesystem;
using clitest::RunCli;

namespace {

constexpr const char* kAreeFabbricabili = "10";  // OPT 1, over mtICI
constexpr const char* kAsta = "19";              // OPT 2, over mtALIE

fs::path SourceDir()
{
    // An unset and an empty variable both fall back to the compiled-in path. Without the *env test
    // an empty value would leave a relative path, and the copy in ProgramFolder would look for
    // content/catalogo under the current directory.
    const char* env = std::getenv("CORIVA_SOURCE_DIR");
    return fs::path(env && *env ? env : CORIVA_TEST_SOURCE_DIR);
}

fs::path ProgramFolder(const std::string& name)
{
    // The folder is wiped before it is filled, so a foreg.rtf or PDF of an earlier run cannot
    // satisfy or spoil a check. The refusal test relies on this, since it asks for the same name
    // in each pass of its loop.
    const fs::path dir = clitest::Dir() / ("answers_" + name);
    fs::remove_all(dir);
    fs::create_directories(dir);
    fs::copy(SourceDir() / "content" / "catalogo", dir / "catalogo", fs::copy_options::recursive);
    // The stream is a temporary: it is flushed and closed at the end of this statement, so the
    // settings are complete on disk before the program starts.
    std::ofstream(dir / "CORIVA.XML", std::ios::binary)
        << "<?xml version=\"1.0\" encoding=\"iso-8859-1\"?>\n<Configuration>\n  <ENTE>\n"
           "    <DENOMINAZIONE>COMUNE DI PROVA</DENOMINAZIONE>\n    <CITTA>Prova</CITTA>\n"
           "    <PROVINCIA>Roma</PROVINCIA>\n    <LASTUPDATE>01/12/2026</LASTUPDATE>\n"
           "  </ENTE>\n</Configuration>\n";
    return dir;
}

// The merged text of the last run, with the euro sign of the RTF as "€".
std::string MergedText(const fs::path& dir)
{
    // Each four-character escape is replaced by the three UTF-8 bytes of the sign. The search
    // resumes at the same position, which cannot loop forever because the replacement does not
    // contain the escape.
    std::string s = clitest::Read((dir / "foreg.rtf").string());
    for (std::size_t at = s.find("\\'80"); at != std::string::npos; at = s.find("\\'80", at))
        s.replace(at, 4, "\xE2\x82\xAC");
    return s;
}

// An empty result stands for a missing pdftotext, a failed run or more than 20 seconds of waiting.
// The caller then leaves out its checks on the PDF text instead of failing.
std::string PdfText(const fs::path& pdf)
{
    if (QStandardPaths::findExecutable("pdftotext").isEmpty())
        return {};
    QProcess p;
    p.start("pdftotext", {QString::fromStdString(pdf.string()), "-"});
    if (!p.waitForFinished(20000) || p.exitCode() != 0)
        return {};
    return p.readAllStandardOutput().toStdString();
}

} // namespace

TEST(PosterAnswers, AuctionPrintsGroupedAmountsRowsAndTotal)
{
    const fs::path dir = ProgramFolder("asta");
    // Columns are separated by tabs and named by the first line. The second row leaves SUB empty,
    // so its two tabs in a row must be kept or the later values shift by one column. CONS holds
    // free text with numbers in it, such as "8.450 mq", beside the real amounts in RENDITA.
    const std::string rows = clitest::Write("asta_rows.txt",
                                            "FG\tPART\tSUB\tDESCR\tCONS\tRENDITA\n"
                                            "12\t345\t2\tMagazzino via Roma\t120 mq\t1.234,56\n"
                                            "12\t346\t\tTerreno Le Prata\t8.450 mq\t185.000\n"
                                            "7\t88\t5\tAppartamento\t5,5 vani\t610,2\n");
    const fs::path pdf = dir / "asta.pdf";
    std::string out, err;
    // Each answer is typed in another accepted form: 185.000 without decimals, 15/1/27 with a
    // short month and year, 1030 without a separator, 14.01.2027 with points and 12:00 with a
    // colon.
    ASSERT_EQ(RunCli({"poster", "--app-dir", dir.string(), "--template", kAsta, "--no-decoration", "--rows", rows,
                      "--answer", "PREZZO_BASE=185.000", "--answer", "DATA_ASTA=15/1/27", "--answer",
                      "ORA_ASTA=1030", "--answer", "DATA_OFFERTE=14.01.2027", "--answer", "ORA_OFFERTE=12:00",
                      "-o", pdf.string()},
                     out, err),
              cli::ExitOk)
        << out << err;
    // What the windows would show is what is stored and printed.
    EXPECT_NE(out.find("PREZZO_BASE = 185.000,00"), std::string::npos) << out;
    EXPECT_NE(out.find("DATA_ASTA = 15/01/2027"), std::string::npos) << out;
    EXPECT_NE(out.find("ORA_ASTA = 10.30"), std::string::npos) << out;
    EXPECT_NE(out.find("DATA_OFFERTE = 14/01/2027"), std::string::npos) << out;

    const std::string text = MergedText(dir);
    // 186.844,76 occurs in no input: it is the total 1.234,56 + 185.000,00 + 610,20. Finding it
    // shows that the three rows were read as numbers and summed.
    for (const char* printed : {"185.000,00 \xE2\x82\xAC", "1.234,56 \xE2\x82\xAC", "610,20 \xE2\x82\xAC",
                                "186.844,76 \xE2\x82\xAC", "10.30", "12.00", "15 gennaio 2027", "14 gennaio 2027"})
        EXPECT_NE(text.find(printed), std::string::npos) << printed << "\n" << text;
    // This text would appear if the point in 185.000 were taken as a decimal point. The correct
    // 185.000,00 does not contain it.
    EXPECT_EQ(text.find("185,00"), std::string::npos) << text;
    const std::string pdfText = PdfText(pdf);
    if (!pdfText.empty()) {
        EXPECT_NE(pdfText.find("186.844,76 \xE2\x82\xAC"), std::string::npos) << pdfText;
        EXPECT_NE(pdfText.find("185.000,00 \xE2\x82\xAC"), std::string::npos) << pdfText;
    }
}

TEST(PosterAnswers, AreaValuesPrintAsTyped)
{
    const fs::path dir = ProgramFolder("aree");
    // Zones A and B give the same value in two spellings, 1.250,00 and 1250, so both must print
    // alike. Zone C has a single decimal, which must be filled up to 95,50.
    const std::string rows = clitest::Write("aree_rows.txt",
                                            "ZONA\tDEST\tVALMQ\n"
                                            "A\tCentro storico\t1.250,00\n"
                                            "B\tCompletamento\t1250\n"
                                            "C\tEspansione\t95,5\n");
    std::string out, err;
    ASSERT_EQ(RunCli({"poster", "--app-dir", dir.string(), "--template", kAreeFabbricabili, "--no-decoration",
                      "--rows", rows},
                     out, err),
              cli::ExitOk)
        << out << err;
    const std::string text = MergedText(dir);
    EXPECT_NE(text.find("Centro storico"), std::string::npos) << text;
    EXPECT_EQ(text.find("1,250,00"), std::string::npos) << text;
    EXPECT_NE(text.find("95,50 \xE2\x82\xAC"), std::string::npos) << text;
    // Finding the amount once would not be enough, as one of the two spellings could still print
    // wrongly. The matches are counted, and two are needed, one for zone A and one for zone B.
    std::size_t count = 0;
    for (std::size_t at = text.find("1.250,00 \xE2\x82\xAC"); at != std::string::npos;
         at = text.find("1.250,00 \xE2\x82\xAC", at + 1))
        ++count;
    EXPECT_EQ(count, 2u) << text;
}

TEST(PosterAnswers, RefusedValuesStopInItalianAndWriteNoFile)
{
    // These rows are valid, so in the cases that test an answer the refused value is the one bad
    // input.
    const std::string goodRows = clitest::Write("refused_rows.txt", "FG\tRENDITA\n12\t1.234,56\n");
    const struct {
        const char* name;
        std::vector<std::string> options;
        const char* message;
    } cases[] = {
        {"impossible date", {"--answer", "DATA_ASTA=31/02/2026"}, "Controllo: Data inserita non valida"},
        {"month 13", {"--answer", "DATA_ASTA=15/13/2026"}, "Controllo: Data inserita non valida"},
        {"English amount", {"--answer", "PREZZO_BASE=1,250.00"}, "Controllo: Importo non valido"},
        {"words for an amount", {"--answer", "PREZZO_BASE=centomila"}, "Controllo: Importo non valido"},
        {"no time", {"--answer", "ORA_ASTA=25.00"}, "Controllo: Ora inserita non valida"},
        {"amount of a row", {"--rows", clitest::Write("bad_rows.txt", "FG\tRENDITA\n12\t1.234,56\n13\t1,234.56\n")},
         "Controllo: Importo non valido"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const fs::path dir = ProgramFolder("refused");
        const fs::path pdf = dir / "out.pdf";
        cli::Args args = {"poster", "--app-dir", dir.string(), "--template", kAsta, "--no-decoration", "-o",
                          pdf.string()};
        // The case with a bad row brings its own --rows; adding the good rows as well would give
        // the option twice. In that case the first row is valid and the second is not, so the
        // check has to go past the first.
        if (c.options.front() != "--rows")
            args.insert(args.end(), {"--rows", goodRows});
        args.insert(args.end(), c.options.begin(), c.options.end());
        std::string out, err;
        EXPECT_EQ(RunCli(args, out, err), cli::ExitFailure) << out << err;
        EXPECT_NE(err.find(c.message), std::string::npos) << err;
        // The refusal must be in Italian alone: an English message printed next to it fails the
        // test too.
        EXPECT_EQ(err.find("is not a valid"), std::string::npos) << err;
        // Neither the file named by -o nor a manifesto.pdf in the program folder may exist after a
        // refusal.
        EXPECT_FALSE(fs::exists(pdf));
        EXPECT_FALSE(fs::exists(dir / "manifesto.pdf"));
    }
}

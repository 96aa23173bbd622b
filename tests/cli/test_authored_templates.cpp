// Templates written the way offices write them, in LibreOffice and Word
// (tests/authored, see its README.md): every source that is not RTF is saved
// as RTF by LibreOffice, merged with the built coriva-cli, and LibreOffice's
// plain-text reading of the result must hold the lines of expect.txt and
// none of absent.txt. The shipped catalogue, saved again by LibreOffice,
// must merge to the same text as the catalogue itself. LibreOffice runs
// twice in all (once to RTF, once to text). Skipped without soffice.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include <QProcess>
#include <QStandardPaths>
#include <QStringList>

#include "cli_test_support.h"

namespace fs = std::filesystem;

namespace {

// The environment variable wins over the path compiled in, and an empty value counts as unset, so
// a test binary can be run against another source tree without a rebuild.
fs::path SourceDir()
{
    const char* env = std::getenv("CORIVA_SOURCE_DIR");
    return fs::path(env && *env ? env : CORIVA_TEST_SOURCE_DIR);
}

// Binary mode keeps carriage returns and the byte-order mark, which Lines and TextOf strip
// themselves. A file that cannot be opened reads as an empty string, so callers must check for
// emptiness where a missing file matters.
std::string ReadText(const fs::path& p)
{
    std::ifstream in(p, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

// The non-empty lines of a file (CR removed); none when it is missing.
std::vector<std::string> Lines(const fs::path& p)
{
    std::vector<std::string> out;
    std::istringstream in(ReadText(p));
    std::string line;
    while (std::getline(in, line)) {
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        // Tested after the CR is dropped: a blank line of a CRLF file arrives as a lone "\r" and
        // becomes empty only then. An empty entry would be found in any text and make its check
        // meaningless.
        if (!line.empty())
            out.push_back(line);
    }
    return out;
}

// Empty when CORIVA_BIN_DIR is unset, which the test turns into a skip.
QString CliPath()
{
    const QString bin = qEnvironmentVariable("CORIVA_BIN_DIR");
    return bin.isEmpty() ? QString() : bin + "/coriva-cli";
}

// Runs LibreOffice once over the files; false (with its output) on failure.
bool Soffice(const fs::path& profile, const QString& filter, const fs::path& outDir,
             const std::vector<fs::path>& files, std::string& log)
{
    // A profile of its own keeps the run apart from the user's LibreOffice settings and from an
    // instance that is already open.
    QStringList args = {"--headless", QString::fromStdString("-env:UserInstallation=file://" + profile.string()),
                        "--convert-to", filter, "--outdir", QString::fromStdString(outDir.string())};
    for (const fs::path& f : files)
        args << QString::fromStdString(f.string());
    QProcess p;
    p.start("soffice", args);
    // The limit is in milliseconds, four minutes for the whole batch. The second wait after kill
    // lets the process end before the QProcess is destroyed.
    if (!p.waitForFinished(240000)) {
        p.kill();
        p.waitForFinished();
        log = "soffice did not finish";
        return false;
    }
    // Read before the exit status is judged, so the log is filled on success too; the test prints
    // it later when a single file turns out to be missing.
    log = (p.readAllStandardOutput() + p.readAllStandardError()).toStdString();
    return p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
}

// coriva-cli merge TEMPLATE -o OUTPUT ARGS...; the exit code, its output in `log`.
int Merge(const fs::path& tmpl, const fs::path& output, const std::vector<std::string>& extra, std::string& log)
{
    QStringList args = {"merge", QString::fromStdString(tmpl.string()), "-o", QString::fromStdString(output.string())};
    for (const std::string& a : extra)
        args << QString::fromStdString(a);
    QProcess p;
    p.start(CliPath(), args);
    if (!p.waitForFinished(60000)) {
        p.kill();
        p.waitForFinished();
        log = "coriva-cli did not finish";
        return -1;
    }
    log = (p.readAllStandardOutput() + p.readAllStandardError()).toStdString();
    // A crash gives -1, the same as a timeout, so a caller that compares with 0 needs no separate
    // case for it.
    return p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
}

// The merge arguments of args.txt: one option a line, its value after the
// first blank; the file of a --data NAME=FILE is relative to the case folder.
std::vector<std::string> CaseArguments(const fs::path& caseDir)
{
    std::vector<std::string> out;
    for (const std::string& line : Lines(caseDir / "args.txt")) {
        // Only the first blank splits, so "--var SINDACO=Maria Rossi" gives "--var" and
        // "SINDACO=Maria Rossi" with no quoting. A line without a blank is passed on whole as a
        // bare option.
        const std::size_t blank = line.find(' ');
        const std::string option = line.substr(0, blank);
        out.push_back(option);
        if (blank == std::string::npos)
            continue;
        std::string value = line.substr(blank + 1);
        if (option == "--data") {
            const std::size_t eq = value.find('=');
            // With the case folder /c, "mtICI=ici.tsv" becomes "mtICI=/c/ici.tsv"; the substring
            // up to eq + 1 keeps the equals sign. A value without one is left as it is.
            if (eq != std::string::npos)
                value = value.substr(0, eq + 1) + (caseDir / value.substr(eq + 1)).string();
        }
        out.push_back(value);
    }
    return out;
}

// LibreOffice's text without its byte-order mark.
std::string TextOf(const fs::path& txt)
{
    std::string t = ReadText(txt);
    // Matches at position 0 only. Once the mark is gone, a file that held nothing else is empty
    // and the emptiness checks of the test catch it.
    if (t.rfind("\xEF\xBB\xBF", 0) == 0)
        t.erase(0, 3);
    return t;
}

// One folder of tests/authored. Name is the folder's name and also the stem of the case's files in
// the work folders, which is how the steps of the test find each other's output.
struct AuthoredCase {
    std::string Name;
    fs::path Dir;
    fs::path Source;
};

std::vector<AuthoredCase> AuthoredCases()
{
    std::vector<AuthoredCase> cases;
    const fs::path root = SourceDir() / "tests" / "authored";
    // With the error code a missing folder yields no entries instead of an exception, and the test
    // then reports that there are no cases.
    std::error_code ec;
    for (const auto& entry : fs::directory_iterator(root, ec)) {
        if (!entry.is_directory())
            continue;
        // The order is a priority: the first source found is taken, so a folder gives at most one
        // case even if it holds several formats.
        for (const char* ext : {"fodt", "docx", "doc", "html", "rtf"}) {
            const fs::path source = entry.path() / (std::string("source.") + ext);
            if (fs::exists(source)) {
                cases.push_back({entry.path().filename().string(), entry.path(), source});
                break;
            }
        }
    }
    // Directory order is unspecified; sorting keeps runs and their failure output comparable.
    std::sort(cases.begin(), cases.end(), [](const auto& a, const auto& b) { return a.Name < b.Name; });
    return cases;
}

// The merge arguments of a shipped template: its data sets, and every
// variable it asks for, with one date-like value.
std::vector<std::string> CatalogueArguments(const fs::path& tmpl, const fs::path& scratch)
{
    // The stream is a temporary that closes at the end of the statement, so the file is complete
    // before the first merge reads it.
    std::ofstream(scratch / "ici.tsv", std::ios::binary)
        << "ZONA\tDEST\tVALMQ\nA\tCentro storico - residenziale\t180,00\nB1\tResidenziale di completamento\t135,50\n";
    std::ofstream(scratch / "alie.tsv", std::ios::binary)
        << "FG\tPART\tSUB\tDESCR\tCONS\tRENDITA\n12\t345\t2\tFabbricato ad uso magazzino, via Roma 10\t120 mq\t"
           "1.250,50\n12\t346\t\tTerreno agricolo, localit\xC3\xA0 Le Prata\t8.450 mq\t42,30\n";
    // Variables given here keep realistic, accented text; the ones found by the loop below get a
    // date.
    std::vector<std::string> args = {"--data", "mtICI=" + (scratch / "ici.tsv").string(),
                                     "--data", "mtALIE=" + (scratch / "alie.tsv").string(),
                                     "--var", "CITTA=Forl\xC3\xAC", "--var", "PROV=Forl\xC3\xAC-Cesena",
                                     "--var", "SINDACO=Maria Teresa Lucchesi"};
    // The names are learned from the program's own error: each failed merge names a variable,
    // which is added before the next try. "report variable not found: DATA" adds "--var
    // DATA=15/03/2027". This text must stay equal to the message of coriva-cli, or the loop stops
    // at the first round.
    const std::string marker = "report variable not found: ";
    for (int round = 0; round < 40; ++round) {
        std::string log;
        if (Merge(tmpl, scratch / "probe.rtf", args, log) == 0)
            break;
        const std::size_t at = log.find(marker);
        // Another kind of failure ends the probing; the caller's own merge with these arguments
        // then shows it.
        if (at == std::string::npos)
            break;
        std::string name = log.substr(at + marker.size());
        name = name.substr(0, name.find_first_of("\r\n "));
        if (name.empty())
            break;
        args.push_back("--var");
        args.push_back(name + "=15/03/2027");
    }
    return args;
}

TEST(AuthoredTemplates, MergeRightWhenLibreOfficeReadsThem)
{
    if (QStandardPaths::findExecutable("soffice").isEmpty())
        GTEST_SKIP() << "LibreOffice (soffice) is not installed";
    if (CliPath().isEmpty() || !fs::exists(CliPath().toStdString()))
        GTEST_SKIP() << "coriva-cli is not built (CORIVA_BIN_DIR)";
    const std::vector<AuthoredCase> cases = AuthoredCases();
    ASSERT_FALSE(cases.empty()) << "no cases in tests/authored";

    const fs::path work = clitest::Dir() / "authored";
    // Clears what an earlier process with the same id may have left, so that old output cannot
    // pass for new.
    fs::remove_all(work);
    for (const char* sub : {"in", "rtf", "merged", "txt"})
        fs::create_directories(work / sub);
    const fs::path profile = work / "profile";

    // The sources as LibreOffice saves them in RTF, and the shipped
    // catalogue saved again: one call.
    std::vector<fs::path> toRtf;
    std::map<std::string, fs::path> templates;  // merged name -> template
    for (const AuthoredCase& c : cases) {
        if (c.Source.extension() == ".rtf") {
            templates[c.Name] = c.Source;
            continue;
        }
        // The sources are all named "source" plus an extension and LibreOffice names its output
        // after the stem, so in one output folder they would overwrite each other. A case "letter"
        // goes from letter/source.docx to in/letter.docx to rtf/letter.rtf.
        const fs::path copy = work / "in" / (c.Name + c.Source.extension().string());
        fs::copy_file(c.Source, copy, fs::copy_options::overwrite_existing);
        toRtf.push_back(copy);
        templates[c.Name] = work / "rtf" / (c.Name + ".rtf");
    }
    std::vector<fs::path> shipped;
    for (const auto& entry : fs::directory_iterator(SourceDir() / "content" / "catalogo" / "modelli"))
        if (entry.path().extension() == ".rtf")
            shipped.push_back(entry.path());
    std::sort(shipped.begin(), shipped.end());
    ASSERT_FALSE(shipped.empty());
    for (const fs::path& t : shipped) {
        const fs::path copy = work / "in" / ("resaved_" + t.filename().string());
        fs::copy_file(t, copy, fs::copy_options::overwrite_existing);
        toRtf.push_back(copy);
    }
    std::string log;
    ASSERT_TRUE(Soffice(profile, "rtf:Rich Text Format", work / "rtf", toRtf, log)) << log;

    // Each authored template merged with its arguments.
    std::vector<fs::path> merged;
    std::vector<const AuthoredCase*> mergedCases;
    for (const AuthoredCase& c : cases) {
        SCOPED_TRACE(c.Name);
        // An exit code of 0 does not prove that each file was written, so each one is looked for.
        if (!fs::exists(templates[c.Name])) {
            ADD_FAILURE() << "LibreOffice did not save it as RTF: " << log;
            continue;
        }
        const fs::path out = work / "merged" / (c.Name + ".rtf");
        const int rc = Merge(templates[c.Name], out, CaseArguments(c.Dir), log);
        EXPECT_EQ(rc, 0) << log;
        if (rc != 0)
            continue;
        merged.push_back(out);
        // The pointers stay valid because cases is const and outlives them. A case whose merge
        // failed is not listed, as it has no text to check.
        mergedCases.push_back(&c);
    }
    // The catalogue and its resaved copy merged alike.
    for (const fs::path& t : shipped) {
        SCOPED_TRACE(t.filename().string());
        const fs::path resaved = work / "rtf" / ("resaved_" + t.filename().string());
        ASSERT_TRUE(fs::exists(resaved)) << log;
        // Worked out once from the shipped template and used for both merges, so a difference in
        // the text comes from the resaving and not from the data.
        const std::vector<std::string> args = CatalogueArguments(t, work);
        const fs::path a = work / "merged" / ("shipped_" + t.filename().string());
        const fs::path b = work / "merged" / ("resaved_" + t.filename().string());
        EXPECT_EQ(Merge(t, a, args, log), 0) << log;
        EXPECT_EQ(Merge(resaved, b, args, log), 0) << log;
        merged.push_back(a);
        merged.push_back(b);
    }
    // A poster's text, as the program's poster road merges it, for a body
    // with accents in its name.
    const fs::path app = work / "app";
    fs::create_directories(app);
    fs::copy(SourceDir() / "content" / "catalogo", app / "catalogo", fs::copy_options::recursive);
    // The accents are single ISO-8859-1 bytes, as the XML header declares: \xCC, \xEC and \xF2.
    // The checks on the poster's text look for the same letters in UTF-8, \xC3\x8C, \xC3\xAC and
    // \xC3\xB2.
    std::ofstream(app / "CORIVA.XML", std::ios::binary)
        << "<?xml version=\"1.0\" encoding=\"iso-8859-1\"?>\n<Configuration>\n  <ENTE>\n"
           "    <DENOMINAZIONE>COMUNE DI FORL\xCC</DENOMINAZIONE>\n    <CITTA>Forl\xEC</CITTA>\n"
           "    <PROVINCIA>Forl\xEC-Cesena</PROVINCIA>\n    <PRSIGLA>FC</PRSIGLA>\n"
           "    <LASTUPDATE>01/12/2026</LASTUPDATE>\n    <ULTIMAPRATICA>1</ULTIMAPRATICA>\n"
           "    <BELFIORE>D704</BELFIORE>\n    <SINDACO>Nicol\xF2 Bianchi</SINDACO>\n"
           "    <UFFICIALE>Nicol\xF2 Bianchi</UFFICIALE>\n    <LOGO></LOGO>\n"
           "    <SITOWEB>www.comune.forli.fc.it</SITOWEB>\n  </ENTE>\n  <SETUP>\n    <LASTGRAFICA/>\n"
           "  </SETUP>\n</Configuration>\n";
    {
        // Run in-process, unlike the merges above, which start the built program.
        std::string out, err;
        ASSERT_EQ(clitest::RunCli({"poster", "--app-dir", app.string(), "--template", "1", "--no-decoration"}, out, err),
                  cli::ExitOk)
            << out << err;
        fs::copy_file(app / "foreg.rtf", work / "merged" / "poster_foreg.rtf", fs::copy_options::overwrite_existing);
        merged.push_back(work / "merged" / "poster_foreg.rtf");
    }

    ASSERT_TRUE(Soffice(profile, "txt:Text (encoded):UTF8", work / "txt", merged, log)) << log;

    {
        SCOPED_TRACE("poster");
        const std::string text = TextOf(work / "txt" / "poster_foreg.txt");
        EXPECT_NE(text.find("COMUNE DI FORL\xC3\x8C"), std::string::npos) << text;
        EXPECT_NE(text.find("Provincia di Forl\xC3\xAC-Cesena"), std::string::npos) << text;
        EXPECT_NE(text.find("Nicol\xC3\xB2 Bianchi"), std::string::npos) << text;
        // These three bytes are U+FFFD in UTF-8, the replacement character that stands in for
        // undecodable input.
        EXPECT_EQ(text.find("\xEF\xBF\xBD"), std::string::npos) << "a character LibreOffice cannot read:\n" << text;
    }

    // The loop variable hides the vector of the same name, which is no longer needed here.
    for (const AuthoredCase* merged : mergedCases) {
        const AuthoredCase& c = *merged;
        SCOPED_TRACE(c.Name);
        const std::string text = TextOf(work / "txt" / (c.Name + ".txt"));
        ASSERT_FALSE(text.empty()) << "no text from LibreOffice: " << log;
        const std::vector<std::string> expected = Lines(c.Dir / "expect.txt");
        // Without this a missing expect.txt would pass with nothing compared, while absent.txt is
        // optional.
        EXPECT_FALSE(expected.empty()) << "expect.txt is missing or empty";
        for (const std::string& line : expected)
            EXPECT_NE(text.find(line), std::string::npos) << "missing: " << line << "\nin:\n" << text;
        for (const std::string& line : Lines(c.Dir / "absent.txt"))
            EXPECT_EQ(text.find(line), std::string::npos) << "present: " << line << "\nin:\n" << text;
    }
    for (const fs::path& t : shipped) {
        SCOPED_TRACE(t.filename().string());
        const std::string a = TextOf(work / "txt" / ("shipped_" + t.stem().string() + ".txt"));
        const std::string b = TextOf(work / "txt" / ("resaved_" + t.stem().string() + ".txt"));
        // Two missing files would both read as empty and compare equal, so emptiness is ruled out
        // first.
        EXPECT_FALSE(a.empty());
        EXPECT_EQ(a, b);
        EXPECT_EQ(a.find("\xEF\xBF\xBD"), std::string::npos) << "a character LibreOffice cannot read:\n" << a;
    }
}

} // namespace

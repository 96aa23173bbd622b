// Every message family of template processing, and the execute frame: the
// success flag and last error, OnFinished, data-set controls, stream output,
// the shell open of ProcessAndOpen, CreateFileName.
#include <gtest/gtest.h>

#include <regex>

#include "engine/errors.h"
#include "engine/memtable.h"
#include "merge_fixture.h"

namespace {

// One failing template with the exception expected from it. In the C++ text four backslashes stand
// for two in the template, and two backslashes open or close a tag, so the rows below hold tags
// such as IF(1=1) between such pairs.
struct ErrorCase {
    const char* templateText;
    std::string className;
    std::string message;
};

// Runs one template in a fresh report and checks the failure on both sides: the exception that
// reaches the caller and the state kept in the report. Catching the base class and comparing
// ClassName lets one function serve all exception types.
void ExpectFailure(const ErrorCase& c)
{
    SCOPED_TRACE(c.templateText);
    TRtfReport r;
    // Some templates use N, as in ELSIF(N=1) and FFIX(N,x); without the variable they could fail
    // for another reason than the one tested.
    r.AddFloatVariable("N", 1);
    try {
        mergetest::Merge(r, c.templateText);
        ADD_FAILURE() << "no exception";
    } catch (const Exception& e) {
        EXPECT_EQ(e.ClassName(), c.className);
        EXPECT_EQ(e.Message(), c.message);
        // The exception passes through to the caller, but the report must still record it, so that
        // code which looks only at Success and LastError sees the same message.
        EXPECT_FALSE(r.Success());
        EXPECT_EQ(r.LastError(), c.message);
    }
}

} // namespace

// The messages end with the text of the offending tag, except for a missing ENDIF, which is
// noticed at the end of the document where no tag can be quoted. In the ELSIF case with a nested
// IF, the one ENDIF closes the inner IF, so the outer one is still open.
TEST(MergeErrors, ConditionalStatementMessages)
{
    const std::string I = "EIllegalIFUse";
    const ErrorCase rows[] = {
        {"{\\rtf1 \\\\IF(1=1),x\\\\}", I, "Illegal using of \"if\" command: IF(1=1),x"},
        {"{\\rtf1 \\\\IF(a)x\\\\}", I, "Illegal using of \"if\" keyword: IF(a)x"},
        {"{\\rtf1 \\\\ELSE\\\\}", I, "Error: \"else\" must be after \"if\": ELSE"},
        {"{\\rtf1 \\\\IF(1=1)\\\\\\\\ELSE,x\\\\}", I, "Illegal using of \"Else\" command: ELSE,x"},
        {"{\\rtf1 \\\\IF(1=1)\\\\\\\\ELSE\\\\\\\\ELSE\\\\\\\\ENDIF\\\\}", I, "Error: \"else\" is not expected: ELSE"},
        {"{\\rtf1 \\\\ELSIF(1=1)\\\\}", I, "Error: \"elseif\" must be after \"if\": ELSIF(1=1)"},
        {"{\\rtf1 \\\\IF(1=1)\\\\\\\\ELSE\\\\\\\\ELSIF(N=1)\\\\}", I, "Error: \"elseif\" is not expected: ELSIF(N=1)"},
        {"{\\rtf1 \\\\IF(1=1)\\\\\\\\ELSIF(1=1),x\\\\}", I, "Illegal using of \"elsif\" command: ELSIF(1=1),x"},
        {"{\\rtf1 \\\\IF(1=1)\\\\\\\\ELSIF(a)b\\\\}", I, "Illegal using of \"elsif\" keyword: ELSIF(a)b"},
        {"{\\rtf1 \\\\ENDIF\\\\}", I, "Error: \"endif\" must be after \"if\": ENDIF"},
        {"{\\rtf1 \\\\IF(1=1)\\\\\\\\ENDIF,x\\\\}", I, "Illegal using of \"endif\" command: ENDIF,x"},
        {"{\\rtf1 \\\\IF(1=1)\\\\x}", I, "Endif expected, but end of document found"},
        {"{\\rtf1 \\\\IF(1=1)\\\\\\\\ELSIF(N=2)\\\\\\\\IF(1=1)\\\\\\\\ENDIF\\\\}", I,
         "Endif expected, but end of document found"},
        {"{\\rtf1 \\\\IF(1=1)\\\\\\\\ELSE\\\\x}", I, "Endif expected, but end of document found"},
    };
    for (const ErrorCase& c : rows)
        ExpectFailure(c);
}

// A template must begin with "{\rtf" in lower case at its very first byte, so a leading space, a
// byte order mark, capitals and an empty text give the same message. The table errors come from a
// \fcharset without a number and from a colour table that ends in the middle.
TEST(MergeErrors, TemplateMessages)
{
    const ErrorCase rows[] = {
        {" {\\rtf1}", "EBadRtfFormat", "Template is not RTF file."},
        {"\xEF\xBB\xBF{\\rtf1}", "EBadRtfFormat", "Template is not RTF file."},
        {"{\\RTF1}", "EBadRtfFormat", "Template is not RTF file."},
        {"", "EBadRtfFormat", "Template is not RTF file."},
        {"{\\rtf1{\\fonttbl{\\f0\\fcharset Arial;}}}", "EBadRtfFormat", "Can't read font table from input file"},
        {"{\\rtf1{\\colortbl;\\red0", "EBadRtfFormat", "Can't read color table from input file"},
        {"{\\rtf1 \\\\SCAN(A)\\\\}", "EIllegalScanUse", "Scan Alias not found: A"},
        {"{\\rtf1 \\\\FFIX(N,x)\\\\}", "EIllegalFunctionUse",
         "Illegal use of format function FFIX(N,x) - cannot understand argument x"},
    };
    for (const ErrorCase& c : rows)
        ExpectFailure(c);
}

TEST(MergeErrors, MissingTemplateFile)
{
    TRtfReport r;
    r.SetInFile((mergetest::TempDir() / "does-not-exist.rtf").string());
    r.SetOutFile((mergetest::TempDir() / "never.rtf").string());
    try {
        // The list of data sets may be empty; the run fails on reading the template, before an
        // output file exists.
        r.ProcessToFile({});
        ADD_FAILURE() << "no exception";
    } catch (const EIOError& e) {
        EXPECT_EQ(e.Message(), "Can't read report template from file: " + r.InFile());
    }
    EXPECT_FALSE(std::filesystem::exists(r.OutFile()));
}

TEST(MergeErrors, OutFileDeletedAtStartAndNotWrittenOnFailure)
{
    const auto out = mergetest::TempDir() / "stale.rtf";
    // An old result lies at the output path. It is deleted when the run starts, so after a failure
    // nobody can take the stale file for the new result.
    mergetest::WriteFile(out, "old result");
    const auto in = mergetest::TempDir() / "bad.rtf";
    mergetest::WriteFile(in, "{\\rtf1 \\\\ENDIF\\\\}");
    TRtfReport r;
    r.SetInFile(in.string());
    r.SetOutFile(out.string());
    EXPECT_THROW(r.ProcessToFile({}), EIllegalIFUse);
    EXPECT_FALSE(std::filesystem::exists(out));
    // The next successful run starts with a clean state.
    mergetest::WriteFile(in, "{\\rtf1 ok}");
    // The same report object is used again after its failure: the run must reset the success flag
    // and the last error.
    r.ProcessToFile({});
    EXPECT_TRUE(r.Success());
    EXPECT_EQ(r.LastError(), "No errors.");
    EXPECT_EQ(mergetest::ReadFile(out), "{\\rtf1 ok}");
}

TEST(ExecuteFrame, InitialStateAndDefaults)
{
    TRtfReport r;
    // Before the first run Success is false although LastError says "No errors.", so the text
    // alone does not tell that a run has succeeded.
    EXPECT_FALSE(r.Success());
    EXPECT_EQ(r.LastError(), "No errors.");
    EXPECT_EQ(r.OutFile(), "outfile.doc");
    EXPECT_EQ(r.Options(), (TRtfOptions{eoGraphicsBinary, eoDotAsColon}));
    EXPECT_EQ(r.Charset(), 1);
    EXPECT_EQ(r.Lang(), 0);
    EXPECT_TRUE(r.DisableControls());
}

TEST(ExecuteFrame, OnFinishedCalledWithSenderAndItsFailureFailsTheRun)
{
    TRtfReport r;
    TRtfReport* sender = nullptr;
    r.OnFinished = [&](TRtfReport* s) { sender = s; };
    mergetest::Merge(r, "{\\rtf1 x}");
    EXPECT_EQ(sender, &r);
    // The handler runs inside the execute frame: what it throws reaches the caller, its message
    // becomes the last error, and a document that merged well still counts as failed.
    r.OnFinished = [](TRtfReport*) { throw EIOError("handler failed"); };
    EXPECT_THROW(mergetest::Merge(r, "{\\rtf1 x}"), EIOError);
    EXPECT_FALSE(r.Success());
    EXPECT_EQ(r.LastError(), "handler failed");
}

TEST(ExecuteFrame, DataSetControlsRestoredExactlyOnce)
{
    TMemTable free("mtA");
    TMemTable held("mtB");
    for (TMemTable* t : {&free, &held}) {
        t->AddField("NOME", TFieldType::ftString);
        t->Open();
    }
    // Disabling is counted in levels. This table enters the run with one level of its own, which
    // the run must neither remove nor add to.
    held.DisableControls();
    bool seenDisabled = false;
    TRtfReport r;
    // The handler is called while the run still holds the controls, so it can see that both tables
    // are disabled.
    r.OnFinished = [&](TRtfReport*) { seenDisabled = free.ControlsDisabled() && held.ControlsDisabled(); };
    mergetest::Merge(r, "{\\rtf1 x}", {&free, &held});
    EXPECT_TRUE(seenDisabled);
    EXPECT_FALSE(free.ControlsDisabled());
    EXPECT_TRUE(held.ControlsDisabled());
    // One call is enough to enable the table again. If the run had released too little, the table
    // would still be disabled here; had it released too much, the check above would have failed.
    held.EnableControls();
    EXPECT_FALSE(held.ControlsDisabled());  // the run left exactly one level behind
    held.DisableControls();
    // The levels must be given back on the way out of an exception too.
    EXPECT_THROW(mergetest::Merge(r, "{\\rtf1 \\\\ENDIF\\\\}", {&free, &held}), EIllegalIFUse);
    EXPECT_FALSE(free.ControlsDisabled());
    held.EnableControls();
    EXPECT_FALSE(held.ControlsDisabled());
    // Without DisableControls nothing is touched.
    r.SetDisableControls(false);
    r.OnFinished = [&](TRtfReport*) { seenDisabled = free.ControlsDisabled(); };
    mergetest::Merge(r, "{\\rtf1 x}", {&free});
    EXPECT_FALSE(seenDisabled);
}

TEST(ExecuteFrame, ProcessToStreamKeepsTheTailAndRewinds)
{
    const auto in = mergetest::TempDir() / "stream.rtf";
    mergetest::WriteFile(in, "{\\rtf1 \\\\NOME\\\\}");
    TRtfReport r;
    r.AddStringVariable("NOME", "Roma");
    r.SetInFile(in.string());
    r.SetOutFile((mergetest::TempDir() / "unused.rtf").string());
    std::stringstream stream;
    // Writing leaves the stream position at 40, yet the result must start at 0, so the run has to
    // go back to the start before it writes.
    stream << std::string(40, '#');
    r.ProcessToStream({}, stream);
    EXPECT_EQ(stream.tellg(), 0);
    // The document takes 19 bytes and overwrites as many of the 40 signs, so 21 of them stay
    // behind it. The stream is not shortened; a caller who reuses a longer stream must deal with
    // the tail.
    EXPECT_EQ(stream.str(), "{\\rtf1 \\lang0 Roma}" + std::string(40 - 19, '#'));
    EXPECT_TRUE(r.Success());
}

TEST(ExecuteFrame, ProcessAndOpenUsesTheOpenerAndReportsShellErrors)
{
    TRtfReport r;
    std::string opened;
    int shown = -1;
    r.SetShellOpener([&](const std::string& file, int show) {
        opened = file;
        shown = show;
        // The opener answers like ShellExecute, where a value above 32 means success. 42 therefore
        // passes, while 32 in the table below is still an error.
        return 42;
    });
    const auto in = mergetest::TempDir() / "open.rtf";
    mergetest::WriteFile(in, "{\\rtf1 x}");
    r.SetInFile(in.string());
    r.SetOutFile((mergetest::TempDir() / "opened.rtf").string());
    r.ProcessAndOpen({}, 3);
    EXPECT_EQ(opened, r.OutFile());
    EXPECT_EQ(shown, 3);
    // Codes without a text of their own, such as 7, fall back to "Reason unknown."
    const struct {
        int result;
        const char* text;
    } rows[] = {{0, "The operating system is out of memory or resources."},
                {2, "The specified file was not found."},
                {31, "There is no application associated with the given filename extension."},
                {32, "The specified dynamic-link library was not found."},
                {7, "Reason unknown."}};
    for (const auto& row : rows) {
        SCOPED_TRACE(row.result);
        r.SetShellOpener([&](const std::string&, int) { return row.result; });
        try {
            r.ProcessAndOpen({}, 1);
            ADD_FAILURE() << "no exception";
        } catch (const EIOError& e) {
            EXPECT_EQ(e.Message(), std::string("Failed to open report results. Error message: ") + row.text);
        }
        // The document was merged and written, but the failed opening turns the whole run into a
        // failure.
        EXPECT_FALSE(r.Success());
    }
}

TEST(CreateFileName, FormsAndMissingDirectory)
{
    TRtfReport r;
    const std::string dir = mergetest::TempDir().string();
    const std::string a = r.CreateFileName(dir, "rpt");
    // The directory is put into the pattern with its special characters escaped, so that a dot in
    // the path matches only a dot. The rest asks for at least five upper-case hexadecimal digits
    // after the prefix, and ".doc" when no extension is given.
    EXPECT_TRUE(std::regex_match(a, std::regex(std::regex_replace(dir, std::regex(R"([.^$|()\[\]{}*+?\\])"),
                                                                  R"(\$&)") +
                                               "/rpt[0-9A-F]+[0-9A-F]{4}\\.doc")))
        << a;
    // An empty directory gives a bare name without a slash and without the check for existence.
    // The extension may come with or without its dot; the result has one dot in both cases.
    EXPECT_TRUE(std::regex_match(r.CreateFileName("", "x", "txt"), std::regex("x[0-9A-F]{5,}\\.txt")));
    EXPECT_TRUE(std::regex_match(r.CreateFileName("", "x", ".rtf"), std::regex("x[0-9A-F]{5,}\\.rtf")));
    try {
        r.CreateFileName("/no/such/dir", "p");
        ADD_FAILURE() << "no exception";
    } catch (const EIOError& e) {
        EXPECT_EQ(e.Message(), "CreateFileName: directory /no/such/dir does not exist");
    }
}

TEST(DataSetFields, ValuesMissingFieldsAndEnd)
{
    TMemTable t("mtICI");
    t.AddField("NOME", TFieldType::ftString);
    t.AddField("Quota", TFieldType::ftFloat);
    t.Open();
    t.Append();
    static_cast<TMemField*>(t.Fields(0))->SetAsString("Rossi");
    static_cast<TMemField*>(t.Fields(1))->SetAsFloat(12.5);
    t.Post();
    t.First();
    // The fields in turn: by name, by number with the table name in another case, from a data set
    // that is not there, with an unknown field name, and with formatting text. Number 1 gives
    // Quota, the second field, so the count starts at 0.
    const std::string tmpl = "{\\rtf1 \\\\A.NOME\\\\|\\\\mtici:(1)\\\\|\\\\B.NOME\\\\|\\\\A.XX\\\\|\\\\\\b A.NOME\\\\}";
    {
        TRtfReport r;
        EXPECT_EQ(mergetest::Merge(r, tmpl, {&t}),
                  "{\\rtf1 \\lang0 Rossi|\\lang0 12,5|\\\\B.NOME\\\\|\\\\A.XX\\\\|\\lang0 Rossi\\b }");
    }
    {
        TRtfReport r;
        r.SetOptions(TRtfOptions{eoDotAsColon, eoClearMissedFields});
        // With eoClearMissedFields the two missing fields vanish and leave three bars in a row;
        // without it, as above, their tags stay in the text as written.
        EXPECT_EQ(mergetest::Merge(r, tmpl, {&t}), "{\\rtf1 \\lang0 Rossi|\\lang0 12,5|||\\lang0 Rossi\\b }");
    }
    {
        // A data set at its end gives a space and the formatting text.
        t.Next();
        // The expected text below holds only at the end of the data, so the test stops here if the
        // step past the single record did not set Eof.
        ASSERT_TRUE(t.Eof());
        TRtfReport r;
        EXPECT_EQ(mergetest::Merge(r, tmpl, {&t}), "{\\rtf1  | |\\\\B.NOME\\\\|\\\\A.XX\\\\| \\b }");
    }
    {
        // With no data sets given, every data-set field is a missing field.
        TRtfReport r;
        EXPECT_EQ(mergetest::Merge(r, "{\\rtf1 \\\\A.NOME\\\\}"), "{\\rtf1 \\\\A.NOME\\\\}");
    }
}

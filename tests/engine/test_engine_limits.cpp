// Guards against hostile or broken templates: nesting of blocks and of
// expressions, scans that never end, the size of the output, of the values an
// expression builds and of the template. Each limit is checked one step past
// it (a clear error, never a crash or a hang), far past it where a deep
// nesting could exhaust the stack, and just under it (the template still
// merges as before).
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "engine/base_report.h"
#include "engine/compiled_template.h"
#include "engine/dataset.h"
#include "engine/errors.h"
#include "engine/expressions/evaluator.h"
#include "engine/expressions/expression.h"
#include "engine/limits.h"
#include "merge_fixture.h"

namespace {

using namespace engine_limits;

// A literal backslash as the RTF file holds it: the tag delimiter.
const std::string D = "\\\\";

std::string Tag(const std::string& body) { return D + body + D; }
// A statement standing alone in its paragraph, as templates write them: the
// paragraph check after the statement then looks only up to this mark.
std::string Stmt(const std::string& body) { return D + body + D + "\\par "; }
std::string Rtf(const std::string& body) { return "{\\rtf1 " + body + "}"; }
std::string Repeat(const std::string& s, std::int64_t n)
{
    std::string r;
    r.reserve(s.size() * static_cast<std::size_t>(n));
    for (std::int64_t i = 0; i < n; ++i)
        r += s;
    return r;
}
std::size_t Count(const std::string& text, char c)
{
    std::size_t n = 0;
    for (char x : text)
        n += x == c;
    return n;
}

// A data set of n records without fields: a scan over it costs next to
// nothing per record, so a scan can reach the repetition limits quickly.
class TRows : public TDataSet {
public:
    TRows(std::string name, std::int64_t count) : fName(std::move(name)), fCount(count) {}
    std::string Name() const override { return fName; }
    int FieldCount() const override { return 0; }
    TField* Fields(int) const override { return nullptr; }
    TField* FindField(const std::string&) const override { return nullptr; }
    void First() override { fPos = 0; fBof = true; }
    void Last() override { fPos = fCount > 0 ? fCount - 1 : 0; }
    void Next() override
    {
        fBof = false;
        if (fPos < fCount)
            ++fPos;
    }
    void Prior() override
    {
        if (fPos > 0)
            --fPos;
        else
            fBof = true;
    }
    bool Eof() const override { return fPos >= fCount; }
    bool Bof() const override { return fBof; }
    bool IsEmpty() const override { return fCount == 0; }
    void DisableControls() override { ++fDisabled; }
    void EnableControls() override { --fDisabled; }
    bool ControlsDisabled() const override { return fDisabled > 0; }

private:
    std::string fName;
    std::int64_t fCount;
    std::int64_t fPos = 0;
    bool fBof = true;
    int fDisabled = 0;
};

struct HostileCase {
    std::string name;
    std::string templateText;
    std::string className;
    std::string message;
};

// Merges a hostile template and expects the run to fail with exactly this
// class and message, recorded as the last error, and no result file.
void ExpectRefused(TRtfReport& r, const HostileCase& c, const std::vector<TDataSet*>& dataSets = {})
{
    SCOPED_TRACE(c.name);
    const auto out = mergetest::TempDir() / "result.rtf";
    try {
        mergetest::Merge(r, c.templateText, dataSets);
        ADD_FAILURE() << "no exception";
    } catch (const Exception& e) {
        EXPECT_EQ(e.ClassName(), c.className);
        EXPECT_EQ(e.Message(), c.message);
        EXPECT_FALSE(r.Success());
        EXPECT_EQ(r.LastError(), c.message);
    }
    EXPECT_FALSE(std::filesystem::exists(out));
}

std::string TooDeep(const std::string& expression) { return ExpressionTooDeepMessage(expression); }

const std::string kBlocksTooDeep = "Blocks nested too deeply (more than 256 levels): ";
const std::string kTooManyBlocks = "Too many blocks in template (more than 65535): ";

} // namespace

TEST(EngineLimits, HostileBlockNesting)
{
    const std::string I = "EIllegalIFUse", S = "EIllegalScanUse";
    const std::string ifTrue = Stmt("IF(TRUE)"), endif = Stmt("ENDIF");
    const HostileCase rows[] = {
        {"IF one level too deep", Rtf(Repeat(ifTrue, 257) + "x" + Repeat(endif, 257)), I,
         kBlocksTooDeep + "IF(TRUE)"},
        {"SCAN one level too deep",
         Rtf(Repeat(ifTrue, 256) + Stmt("SCAN(),while(FALSE)") + Stmt("ENDSCAN") + Repeat(endif, 256)), S,
         kBlocksTooDeep + "SCAN(),while(FALSE)"},
        // Each ELSIF keeps one more level open until the ENDIF.
        {"ELSIF chain one too long", Rtf(Stmt("IF(N=0)") + Repeat(Stmt("ELSIF(N=2)"), 256) + endif), I,
         kBlocksTooDeep + "ELSIF(N=2)"},
        {"100000 nested IF", Rtf(Repeat(ifTrue, 100000) + Repeat(endif, 100000)), I, kBlocksTooDeep + "IF(TRUE)"},
        {"100000 nested SCAN", Rtf(Repeat(Stmt("SCAN(),while(TRUE)"), 100000)), S,
         kBlocksTooDeep + "SCAN(),while(TRUE)"},
        {"one IF block too many", Rtf(Repeat(ifTrue + "x" + endif, 65536)), I, kTooManyBlocks + "IF(TRUE)"},
        {"ELSE makes a block too", Rtf(Repeat(ifTrue + Stmt("ELSE") + endif, 32768)), I, kTooManyBlocks + "ELSE"},
        {"ELSIF makes two", Rtf(Repeat(ifTrue + endif, 65534) + Stmt("IF(N=0)") + Stmt("ELSIF(N=1)") + endif), I,
         kTooManyBlocks + "ELSIF(N=1)"},
        {"one SCAN block too many",
         Rtf(Repeat(ifTrue + endif, 65535) + Stmt("SCAN(),while(FALSE)") + Stmt("ENDSCAN")), S,
         kTooManyBlocks + "SCAN(),while(FALSE)"},
    };
    for (const HostileCase& c : rows) {
        TRtfReport r;
        r.AddFloatVariable("N", 1);
        ExpectRefused(r, c);
    }
}

TEST(EngineLimits, BlocksJustUnderTheLimitsMerge)
{
    TRtfReport r;
    r.AddFloatVariable("N", 256);
    const std::string endif = Stmt("ENDIF");

    // 256 nested IF, the innermost with an ELSE (which does not nest deeper).
    std::string out = mergetest::Merge(
        r, Rtf(Repeat(Stmt("IF(TRUE)"), 256) + "x" + Stmt("ELSE") + "y" + Repeat(endif, 256)));
    EXPECT_EQ(Count(out, 'x'), 1u);
    EXPECT_EQ(Count(out, 'y'), 0u);

    // 256 nested scans, each over a one-record data set.
    TRows rows("ROWS", 1);
    out = mergetest::Merge(r, Rtf(Repeat("<" + Stmt("SCAN(ROWS)"), 256) + "x" + Repeat(Stmt("ENDSCAN") + ">", 256)),
                           {&rows});
    EXPECT_EQ(Count(out, 'x'), 1u);
    EXPECT_EQ(Count(out, '<'), 256u);

    // IF with 255 ELSIF: the last branch is chosen.
    std::string chain = Stmt("IF(N=0)") + "i";
    for (int k = 1; k <= 255; ++k)
        chain += Stmt("ELSIF(N=" + std::to_string(k + 1) + ")") + (k == 255 ? "x" : "e");
    out = mergetest::Merge(r, Rtf(chain + Stmt("ELSE") + "y" + endif));
    EXPECT_EQ(Count(out, 'x'), 1u);
    EXPECT_EQ(Count(out, 'e'), 0u);
    EXPECT_EQ(Count(out, 'y'), 0u);

    // 65535 blocks one after the other.
    out = mergetest::Merge(r, Rtf(Repeat(Stmt("IF(TRUE)") + "x" + endif, 65535)));
    EXPECT_EQ(Count(out, 'x'), 65535u);
}

TEST(EngineLimits, HostileExpressionNesting)
{
    const std::string F = "EIllegalFunctionUse";
    const std::string parens257 = Repeat("(", 257) + "N+1" + Repeat(")", 257);
    const std::string trim257 = Repeat("TRIM(", 257) + "\"a\"" + Repeat(")", 257);
    const std::string chain257 = "N" + Repeat("+N", 257);
    const std::string condition = Repeat("(", 300) + "N=1" + Repeat(")", 300);
    // As many calls as one tag can hold (a tag ends after 10000 characters).
    const std::string longest = Repeat("TRIM(", 1600) + "N" + Repeat(")", 1600);
    const HostileCase rows[] = {
        {"brackets one level too deep", Rtf(Tag(parens257)), F, TooDeep(parens257)},
        {"calls one level too deep", Rtf(Tag(trim257)), F, TooDeep(trim257)},
        {"operator chain one too long", Rtf(Tag(chain257)), F, TooDeep(chain257)},
        {"calls inside an argument", Rtf(Tag("SYS_ADD(" + trim257 + ",\"b\")")), F,
         TooDeep("SYS_ADD(" + trim257 + ",\"b\")")},
        {"IF condition", Rtf(Tag("IF(" + condition + ")") + Tag("ENDIF")), F, TooDeep(condition)},
        {"scan function item", Rtf(Tag("SCAN(),while(FALSE)," + trim257) + Tag("ENDSCAN")), F, TooDeep(trim257)},
        {"longest tag of calls", Rtf(Tag(longest)), F, TooDeep(longest)},
    };
    for (const HostileCase& c : rows) {
        TRtfReport r;
        r.AddFloatVariable("N", 1);
        ExpectRefused(r, c);
    }
}

TEST(EngineLimits, ExpressionsJustUnderTheLimitMerge)
{
    TRtfReport r;
    r.AddFloatVariable("N", 1);
    const std::string parens = Repeat("(", 256) + "N+1" + Repeat(")", 256);
    const std::string calls = Repeat("TRIM(", 256) + "\"a\"" + Repeat(")", 256);
    const std::string chain = "N" + Repeat("+N", 256);
    const std::string out =
        mergetest::Merge(r, Rtf("[" + Tag(parens) + "][" + Tag(calls) + "][" + Tag(chain) + "]"));
    EXPECT_NE(out.find("[\\lang0 2][\\lang0 a][\\lang0 257]"), std::string::npos) << out;
}

TEST(EngineLimits, VeryDeepExpressionsRaiseInsteadOfOverflowingTheStack)
{
    // Beyond what a tag can hold: the compiler's own entry points.
    const std::string parens = Repeat("(", 100000) + "N+1" + Repeat(")", 100000);
    const std::string chain = "N" + Repeat("+N", 5000);
    for (const std::string& e : {parens, chain}) {
        try {
            CompileExpression(e, true);
            ADD_FAILURE() << "no exception";
        } catch (const EIllegalFunctionUse& x) {
            EXPECT_EQ(x.Message(), TooDeep(e));
        }
    }

    TBaseReport report;
    TCompiledTemplate ct;
    ct.Begin(1);
    TExpressionCompiler compiler(report, ct, TRtfOptions());
    const std::string calls = Repeat("TRIM(", 20000) + "N" + Repeat(")", 20000);
    try {
        compiler.EmitExpressionField(1, calls, calls, "", TFormatSpec{}, 0);
        ADD_FAILURE() << "no exception";
    } catch (const EIllegalFunctionUse& x) {
        EXPECT_EQ(x.Message(), TooDeep(calls));
    }
}

TEST(EngineLimits, ScansThatNeverEnd)
{
    const std::string S = "EIllegalScanUse";
    {
        TRtfReport r;
        ExpectRefused(r, {"WHILE that stays true", Rtf(Tag("SCAN(),while(TRUE)") + "x" + Tag("ENDSCAN")), S,
                          "Scan repeated too many times (more than 1000000): SCAN(),while(TRUE)"});
    }
    {
        // The ENDSCAN's item moves the data set back before NEXT moves it on.
        TRtfReport r;
        TRows rows("ROWS", 3);
        ExpectRefused(r,
                      {"data set moved back", Rtf(Tag("SCAN(ROWS)") + "x" + Tag("ENDSCAN,PRIOR(ROWS)")), S,
                       "Scan repeated too many times (more than 1000000): SCAN(ROWS)"},
                      {&rows});
    }
    {
        // Each scan within its own limit, together past the run's.
        TRtfReport r;
        TRows outer("OUTER", 11), inner("INNER", 1000000);
        ExpectRefused(r,
                      {"nested scans", Rtf(Tag("SCAN(OUTER)") + Tag("SCAN(INNER)") + Tag("ENDSCAN") + Tag("ENDSCAN")),
                       S,
                       "Scans repeated too many times in one run (more than 10000000 repetitions in all): "
                       "SCAN(INNER)"},
                      {&outer, &inner});
    }
}

TEST(EngineLimits, ScansJustUnderTheLimitsRunToTheEnd)
{
    TRtfReport r;
    TRows rows("ROWS", kMaxScanRepetitions);
    std::string out = mergetest::Merge(r, Rtf(Tag("SCAN(ROWS)") + "x" + Tag("ENDSCAN")), {&rows});
    EXPECT_EQ(Count(out, 'x'), static_cast<std::size_t>(kMaxScanRepetitions));

    // The repetition count starts again each time a scan starts.
    TRows outer("OUTER", 9), inner("INNER", kMaxScanRepetitions);
    out = mergetest::Merge(
        r, Rtf(Tag("SCAN(OUTER)") + "o" + Tag("SCAN(INNER)") + Tag("ENDSCAN") + Tag("ENDSCAN")), {&outer, &inner});
    EXPECT_EQ(Count(out, 'o'), 9u);
}

TEST(EngineLimits, WorkOfARun)
{
    const std::string F = "EIllegalFunctionUse";
    // A loop of POS over the longest string a value may be: within every
    // repetition limit, it once kept a run busy for hours (each round reads
    // the whole string). The work budget ends it; here a tenth of the
    // default, so that the test takes a fraction of a second.
    {
        TRtfReport r;
        EXPECT_EQ(r.WorkBudget(), kMaxRunWork);
        r.SetWorkBudget(kMaxRunWork / 10);
        r.AddStringVariable("S", std::string(kMaxValueLength, 'x'));
        r.AddFloatVariable("N", 0);
        ExpectRefused(r, {"POS over a long string", Rtf(Tag("SCAN(),while(TRUE),SET(N,POS(\"y\",S))") + Tag("ENDSCAN")),
                          F, "Work limit exceeded (more than 200000000 steps in one run), expression SET(N,POS(\"y\",S))"});
    }
    // A WHILE that never ends does cheap steps: a small budget (as fuzzing
    // gives) ends it long before the million repetitions.
    {
        TRtfReport r;
        r.SetWorkBudget(10'000);
        ExpectRefused(r, {"WHILE that stays true", Rtf(Tag("SCAN(),while(TRUE)") + "x" + Tag("ENDSCAN")), F,
                          "Work limit exceeded (more than 10000 steps in one run), expression while(TRUE)"});
    }
    // The same run within its budget merges as before.
    {
        TRtfReport r;
        r.SetWorkBudget(10'000);
        r.AddStringVariable("S", "abc");
        EXPECT_EQ(mergetest::Merge(r, Rtf(Tag("POS(\"c\",S)"))), "{\\rtf1 \\lang0 3}");
    }
}

TEST(EngineLimits, OutputSize)
{
    // A 1 MiB value written on every pass of a scan that never ends: the
    // output limit trips long before the repetition limit.
    TRtfReport r;
    r.AddStringVariable("S", std::string(1 << 20, 'a'));
    ExpectRefused(r, {"output", Rtf(Tag("SCAN(),while(TRUE)") + Tag("S") + Tag("ENDSCAN")), "EIOError",
                      "Merged output too large (more than 268435456 bytes)"});
}

TEST(EngineLimits, StringValuesAnExpressionBuilds)
{
    const std::string F = "EIllegalFunctionUse";
    const std::string tooLong = "String value too long (more than 16777216 characters). ";
    const HostileCase rows[] = {
        {"doubling in a loop", Rtf(Tag("SCAN(),while(TRUE),SET(S,S+S)") + Tag("ENDSCAN")), F,
         tooLong + "Operation \"+\", expression SET(S,S+S)"},
        {"STR padded", Rtf(Tag("STR(1, 2000000000)")), F, tooLong + "Function \"STR\", expression STR(1,2000000000)"},
        {"STR padded with decimals", Rtf(Tag("STR(1,16777217,2)")), F,
         tooLong + "Function \"STR\", expression STR(1,16777217,2)"},
    };
    for (const HostileCase& c : rows) {
        TRtfReport r;
        // Two doublings away from the limit.
        r.AddStringVariable("S", std::string(kMaxValueLength / 4 + 1, 'z'));
        ExpectRefused(r, c);
    }

    // Just at the limit: the value is built and written.
    TRtfReport r;
    r.AddStringVariable("S", std::string(kMaxValueLength / 2, 'z'));
    const std::string out = mergetest::Merge(r, Rtf(Tag("S+S")));
    EXPECT_EQ(Count(out, 'z'), kMaxValueLength);
}

TEST(EngineLimits, TemplateFileSize)
{
    // A sparse file: its size is past the limit without taking the disk space.
    const auto in = mergetest::TempDir() / "huge.rtf";
    mergetest::WriteFile(in, "{\\rtf1 x}");
    std::filesystem::resize_file(in, static_cast<std::uintmax_t>(kMaxTemplateSize) + 1);
    TRtfReport r;
    r.SetInFile(in.string());
    r.SetOutFile((mergetest::TempDir() / "huge_out.rtf").string());
    try {
        r.ProcessToFile({});
        ADD_FAILURE() << "no exception";
    } catch (const EIOError& e) {
        EXPECT_EQ(e.Message(), "Template file too large (more than 268435456 bytes): " + in.string());
    }
    std::filesystem::remove(in);
}

TEST(EngineLimits, StatementsWithoutParagraphMarksCompileInLinearTime)
{
    // Each statement looks ahead for the paragraph mark after it, and back at
    // the text before it in its paragraph: in a template without paragraph
    // marks, or with one only at its end, those looks must not start over at
    // every statement (130,000 statements took many minutes that way).
    const std::string ifTrue = Tag("IF(TRUE)"), endif = Tag("ENDIF");
    {
        TRtfReport r;
        ExpectRefused(r, {"one IF block too many, no paragraph marks", Rtf(Repeat(ifTrue + "x" + endif, 65536)),
                          "EIllegalIFUse", kTooManyBlocks + "IF(TRUE)"});
    }
    TRtfReport r;
    std::string out = mergetest::Merge(r, Rtf(Repeat(ifTrue + "x" + endif, 65535)));
    EXPECT_EQ(Count(out, 'x'), 65535u);
    out = mergetest::Merge(r, Rtf(Repeat(ifTrue + "x" + endif, 65535) + "\\par y"));
    EXPECT_EQ(Count(out, 'x'), 65535u);
    EXPECT_NE(out.find("\\par y"), std::string::npos);
}

TEST(EngineLimits, TemplateCheckReportsDeepNestingWithoutCrashing)
{
    const auto in = mergetest::TempDir() / "deep_check.rtf";
    mergetest::WriteFile(in, Rtf(Repeat(Stmt("IF(TRUE)"), 10000) + Repeat(Stmt("ENDIF"), 10000)));
    TRtfReport r;
    r.SetInFile(in.string());
    const std::vector<std::string> messages = r.CheckTemplate();
    ASSERT_FALSE(messages.empty());
    EXPECT_EQ(messages.front(), "EIllegalIFUse: " + kBlocksTooDeep + "IF(TRUE)");
}

// Scans over data sets merged end to end: the output shapes (header, entry,
// body, footer, page, noeof, while, nesting, brace balance), the scan events,
// the aggregates with their reset rule and NORESET (also inside skipped
// scans), the data-set functions, and every message of the scan statements.
#include <gtest/gtest.h>

#include "engine/errors.h"
#include "engine/memtable.h"
#include "merge_fixture.h"

namespace {

// Templates are written with '|' for the tag delimiter (a literal backslash
// typed twice in the RTF file).
std::string T(std::string_view text)
{
    std::string s;
    for (char c : text) {
        if (c == '|')
            s += "\\\\";
        else
            s += c;
    }
    return s;
}

// A data set named name with the fields NOME (string), IMPORTO (integer)
// and N (integer); one row per name, IMPORTO as given, N counting from 1.
std::unique_ptr<TMemTable> Table(const std::string& name, const std::vector<std::string>& names,
                                 const std::vector<int>& amounts = {})
{
    // The caller owns the table. The tests hand raw pointers to the merge, so the returned pointer
    // has to be kept until the merge is over. The order of the fields matters too, because the
    // loop below reaches them by index.
    auto t = std::make_unique<TMemTable>(name);
    t->AddField("NOME", TFieldType::ftString, 20);
    t->AddField("IMPORTO", TFieldType::ftInteger);
    t->AddField("N", TFieldType::ftInteger);
    t->Open();
    for (std::size_t i = 0; i < names.size(); ++i) {
        t->Append();
        static_cast<TMemField*>(t->Fields(0))->SetAsString(names[i]);
        // amounts may be shorter than names, or left out: the rows past its end get 0, which CTN
        // does not count and which leaves a SUM as it is.
        static_cast<TMemField*>(t->Fields(1))->SetAsInteger(i < amounts.size() ? amounts[i] : 0);
        static_cast<TMemField*>(t->Fields(2))->SetAsInteger(static_cast<int>(i) + 1);
        t->Post();
    }
    // The loop ends on the last row added, so the table goes back to its first one. A scan with
    // while and functions such as NEXT or PRIOR work from the current record, so the starting row
    // shows in their results.
    t->First();
    return t;
}

// RunCases passes templateText through T but compares expected as it stands, so expected holds the
// merged RTF with its real backslashes. A case whose output still contains tag delimiters has to
// wrap expected in T itself.
struct ScanCase {
    const char* name;
    std::string templateText;  // '|' = tag delimiter
    std::string expected;
};

// The order of dataSets decides the one-letter aliases, whatever the tables are called: A is the
// first, B the second, C the third. That is why the empty mtE is C in OutputShapes but B in
// Aggregates, and why reordering a list changes what the templates scan.
std::string MergeWith(TRtfReport& r, const std::string& templateText, const std::vector<TDataSet*>& dataSets)
{
    return mergetest::Merge(r, T(templateText), dataSets);
}

// makeSets returns pointers that own nothing, so the tables must live in variables outside the
// lambda. setUp, when given, runs on the new report before the merge and is the place to declare
// variables with a starting value.
void RunCases(const std::vector<ScanCase>& cases, const std::function<std::vector<TDataSet*>()>& makeSets,
              const std::function<void(TRtfReport&)>& setUp = {})
{
    for (const ScanCase& c : cases) {
        SCOPED_TRACE(c.name);
        // A new report for every case, and below a new call of makeSets, keep variables and record
        // positions from leaking into the next case. Many templates leave their data set at its
        // end, which would change the result of a following noeof or while.
        TRtfReport r;
        if (setUp)
            setUp(r);
        // A merge that throws is recorded as a failure of this case alone, with the engine's class
        // and message, and the loop goes on to the remaining cases.
        try {
            EXPECT_EQ(MergeWith(r, c.templateText, makeSets()), c.expected);
        } catch (const Exception& e) {
            ADD_FAILURE() << e.ClassName() << ": " << e.Message();
        }
    }
}

} // namespace

// A value is written after \lang0, while a field of a data set at its end gives a lone blank. The
// noeof case shows which position counts: the first scan leaves A at its end, so the second, which
// looks at the position it finds, writes nothing, and the third, without noeof, goes back to the
// first record and writes zzz. The same return to the first record makes the inner scan of the
// nested case give x and y for each of a, b and c.
TEST(Scans, OutputShapes)
{
    // The owners live outside the lambda so that the raw pointers it returns stay valid during the
    // merge. Each call replaces the tables of the case before.
    std::unique_ptr<TMemTable> a, b, empty;
    auto sets = [&]() {
        a = Table("mtA", {"a", "b", "c"});
        b = Table("mtB", {"x", "y"});
        empty = Table("mtE", {});
        return std::vector<TDataSet*>{a.get(), b.get(), empty.get()};
    };
    // Brace balance by example: the body {\b |A.NOME| opens one group and leaves it open, so a
    // closing brace is added before b and before c, while the last group is closed by the
    // template's own brace after ENDSCAN. In the opposite case an opening brace is added in the
    // same two places. In the case of the statement tags' formatting, the text of SCAN comes out
    // once, before the first repetition, and that of ENDSCAN after each of the three.
    RunCases(
        {
            {"header, entry, body, footer", R"({\rtf1 H|SCAN(A)|h|SCANENTRY|[|A.NOME|]|SCANFOOTER|f|ENDSCAN|E})",
             R"({\rtf1 Hh[\lang0 a][\lang0 b][\lang0 c]fE})"},
            {"no entry: everything from SCAN repeats", R"({\rtf1 |SCAN(A)|<|A.NOME|>|ENDSCAN|.})",
             R"({\rtf1 <\lang0 a><\lang0 b><\lang0 c>.})"},
            {"no footer, with entry", R"({\rtf1 |SCAN(A)|h|SCANENTRY|-|A.NOME||ENDSCAN|.})",
             R"({\rtf1 h-\lang0 a-\lang0 b-\lang0 c.})"},
            {"footer without entry", R"({\rtf1 |SCAN(A)|<|A.NOME|>|SCANFOOTER|f|ENDSCAN|.})",
             R"({\rtf1 <\lang0 a><\lang0 b><\lang0 c>f.})"},
            {"page between repetitions, never after the last", R"({\rtf1 |SCAN(A),page|x|A.NOME||ENDSCAN|})",
             R"({\rtf1 x\lang0 a\page x\lang0 b\page x\lang0 c})"},
            {"alias by name, any case, and colon form", R"({\rtf1 |scan(mtb)||mtB:NOME||endscan|})",
             R"({\rtf1 \lang0 x\lang0 y})"},
            {"empty data set without noeof: the body once, fields as a space",
             R"({\rtf1 |SCAN(C)|h|SCANENTRY|[|C.NOME|]|SCANFOOTER|f|ENDSCAN|.})", R"({\rtf1 h[ ]f.})"},
            {"empty data set with noeof: only the scan's own texts", R"({\rtf1 <|SCAN(C),noeof|h[|C.NOME|]f|ENDSCAN|>})",
             R"({\rtf1 <>})"},
            {"noeof on a data set an earlier scan left at its end",
             R"({\rtf1 |SCAN(A)|x|ENDSCAN||SCAN(A),NOEOF|y|ENDSCAN||SCAN(A)|z|ENDSCAN|})", R"({\rtf1 xxxzzz})"},
            {"nested scans", R"({\rtf1 |SCAN(A)||A.NOME|:|SCAN(B)||B.NOME||ENDSCAN|;|ENDSCAN|})",
             R"({\rtf1 \lang0 a:\lang0 x\lang0 y;\lang0 b:\lang0 x\lang0 y;\lang0 c:\lang0 x\lang0 y;})"},
            {"while with a data set stops at the first false condition",
             R"({\rtf1 |SCAN(A),while(A.N<3)||A.NOME||ENDSCAN|.})", R"({\rtf1 \lang0 a\lang0 b.})"},
            {"statement tags alone in their paragraphs leave no empty paragraph",
             "{\\rtf1 \\pard H\\par |SCAN(A)|\\par [|A.NOME|]\\par |ENDSCAN|\\par E\\par}",
             "{\\rtf1 \\pard H\\par [\\lang0 a]\\par [\\lang0 b]\\par [\\lang0 c]\\par E\\par}"},
            {"a body that opens a group gets it closed before each next repetition",
             R"({\rtf1 |SCAN(A)|{\b |A.NOME| |ENDSCAN|}})", R"({\rtf1 {\b \lang0 a }{\b \lang0 b }{\b \lang0 c }})"},
            {"a body that closes a group gets one opened before each next repetition",
             R"({\rtf1 {{|SCAN(A)||A.NOME|}|ENDSCAN|}})", R"({\rtf1 {{\lang0 a}{\lang0 b}{\lang0 c}}})"},
            {"formatting text of the statement tags", R"({\rtf1 |SCAN(A){\b}|x|ENDSCAN\i0|.})",
             R"({\rtf1 {\b}x\i0x\i0x\i0.})"},
            {"an IF inside the body", R"({\rtf1 |SCAN(A)||IF(A.N=2)|-|ELSE||A.NOME||ENDIF||ENDSCAN|})",
             R"({\rtf1 \lang0 a-\lang0 c})"},
        },
        sets);
}

TEST(Scans, WhileWithoutDataSet)
{
    RunCases(
        {
            {"repeats while the condition holds", R"({\rtf1 |SCAN(),while(I<3)||I:=I+1|[|I|]|ENDSCAN|})",
             R"({\rtf1 [\lang0 1][\lang0 2][\lang0 3]})"},
        },
        [] { return std::vector<TDataSet*>{}; }, [](TRtfReport& r) { r.AddFloatVariable("I", 0); });
    RunCases(
        {
            {"false from the start: once without noeof", R"({\rtf1 |SCAN(),while(I<3)||I:=I+1|[|I|]|ENDSCAN|})",
             R"({\rtf1 [\lang0 6]})"},
            {"false from the start: never with noeof", R"({\rtf1 <|SCAN(),while(I<3),noeof|[|I|]|ENDSCAN|>})",
             R"({\rtf1 <>})"},
        },
        [] { return std::vector<TDataSet*>{}; }, [](TRtfReport& r) { r.AddFloatVariable("I", 5); });
}

TEST(Scans, WhileStartsAtTheCurrentRecord)
{
    auto a = Table("mtA", {"a", "b", "c", "d"});
    a->Next();  // on b
    TRtfReport r;
    // With while the scan does not return to the first record: it goes on from b, where N is 2,
    // takes c with 3 and stops at d, where N<4 is false. Neither a nor d is printed.
    EXPECT_EQ(MergeWith(r, R"({\rtf1 |SCAN(A),while(A.N<4)||A.NOME||ENDSCAN|.})", {a.get()}),
              R"({\rtf1 \lang0 b\lang0 c.})");
    // The data set is left where the scan left it.
    EXPECT_EQ(a->Fields(0)->AsString(), "d");
}

// The counts tell the three events apart: before and eof come once for each scan reached, even
// when noeof skips its body, and record comes once for each repetition. In the nested case the
// outer scan gives one before and one eof and the inner one three of each, hence 4 and 4, while
// the 3 records all belong to the outer scan.
TEST(Scans, Events)
{
    struct Row {
        const char* name;
        const char* templateText;
        int before, record, eof;
    };
    const Row rows[] = {
        {"three records", R"({\rtf1 |SCAN(A)|x|ENDSCAN|})", 1, 3, 1},
        {"three records with a footer", R"({\rtf1 |SCAN(A)|x|SCANFOOTER|f|ENDSCAN|})", 1, 3, 1},
        {"empty data set, body once", R"({\rtf1 |SCAN(B)|x|ENDSCAN|})", 1, 1, 1},
        {"empty data set, skipped", R"({\rtf1 |SCAN(B),noeof|x|ENDSCAN|})", 1, 0, 1},
        {"nested: the inner scan once per outer record", R"({\rtf1 |SCAN(A)||SCAN(B),noeof||ENDSCAN||ENDSCAN|})", 4,
         3, 4},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // The tables are built again for each row, so that noeof and the record counts start from
        // a first record and not from where the last merge stopped.
        auto a = Table("mtA", {"a", "b", "c"});
        auto b = Table("mtB", {});
        TRtfReport r;
        int before = 0, record = 0, eof = 0;
        r.OnScanBefore = [&](TScanInfo* s) {
            // A fatal assertion leaves only this lambda, not the test; that is enough to keep a
            // null s from being read on the next line. In that case before is not raised either,
            // so the count below fails as well.
            ASSERT_NE(s, nullptr);
            EXPECT_EQ(s->Kind, bkScan);
            ++before;
        };
        r.OnScanRecord = [&](TScanInfo*) { ++record; };
        r.OnScanEof = [&](TScanInfo*) { ++eof; };
        MergeWith(r, row.templateText, {a.get(), b.get()});
        EXPECT_EQ(before, row.before);
        EXPECT_EQ(record, row.record);
        EXPECT_EQ(eof, row.eof);
    }
}

TEST(Scans, FunctionItemsRunWhereTheirRecordsStand)
{
    std::unique_ptr<TMemTable> a;
    auto sets = [&]() {
        // The middle record is the one the aggregates can tell apart: its blank NOME is not
        // counted by CTS and its IMPORTO of 0 is not counted by CTN. SUM therefore runs 1, 1, 6
        // and CTN 1, 1, 2.
        a = Table("mtA", {"a", " ", "c"}, {1, 0, 5});
        return std::vector<TDataSet*>{a.get()};
    };
    // The printed running values show when an item runs. In the SCANFOOTER case the body prints T
    // before the item of the same repetition has run, so it shows 0, 1, 1 and the final 2 appears
    // only after the scan; the first 0 is the starting value from the setUp below. Where an item
    // should run once, a single s or z in the output proves it, as SET appends one letter per run.
    RunCases(
        {
            {"SCAN items run at the start of every repetition without SCANENTRY",
             R"({\rtf1 |SCAN(A),SUM(A.IMPORTO,T)|[|T|]|ENDSCAN|})", R"({\rtf1 [\lang0 1][\lang0 1][\lang0 6]})"},
            {"SCAN items run once with SCANENTRY",
             R"({\rtf1 |VAR(X)||SCAN(A),SET(X,X+"s")||SCANENTRY|-|ENDSCAN|[|X|]})", R"({\rtf1 ---[\lang0 s]})"},
            {"SCANENTRY items at the start of every repetition",
             R"({\rtf1 |SCAN(A)||SCANENTRY,CTN(A.IMPORTO,T)|[|T|]|ENDSCAN|})", R"({\rtf1 [\lang0 1][\lang0 1][\lang0 2]})"},
            {"SCANFOOTER items at the end of every repetition",
             R"({\rtf1 |SCAN(A)|[|T|]|SCANFOOTER,CTS(A.NOME,T)||ENDSCAN|=|T|})",
             R"({\rtf1 [\lang0 0][\lang0 1][\lang0 1]=\lang0 2})"},
            {"ENDSCAN items at the end of every repetition without footer",
             R"({\rtf1 |SCAN(A)||ENDSCAN,SUM(A.N,T)|=|T|})", R"({\rtf1 =\lang0 6})"},
            {"ENDSCAN items once after a footer", R"({\rtf1 |SCAN(A)||SCANFOOTER||ENDSCAN,VAR(Z),SET(Z,Z+"z")|=|Z|})",
             R"({\rtf1 =\lang0 z})"},
        },
        sets, [](TRtfReport& r) { r.AddFloatVariable("T", 0); });
}

TEST(Scans, Aggregates)
{
    std::unique_ptr<TMemTable> a, e, c;
    auto sets = [&]() {
        // The amounts add up to 6 and two of the three are not zero; the empty middle name leaves
        // two texts for CTS. A total of 6 after two scans thus means a restart, and 12 means that
        // the first sum was kept.
        a = Table("mtA", {"a", "", "c"}, {1, 0, 5});
        e = Table("mtE", {});
        // The two records of mtC drive the outer scan of the nested cases. Each runs the three
        // records of A with SUM(1,T), which gives 3 and 3 when the inner scan restarts the sum,
        // and 3 and 6 with NORESET.
        c = Table("mtC", {"x", "y"});
        return std::vector<TDataSet*>{a.get(), e.get(), c.get()};
    };
    // Further numbers: V stays 2.5 over three records, so W ends at 7.5, printed with a decimal
    // comma. The scan over the empty B runs its body once, yet SUM adds nothing and T is 0.
    // Outside a block the second SUM does not add to the first, so 5 and then 7 leave 7.
    RunCases(
        {
            {"SUM inside a scan restarts on the first record",
             R"({\rtf1 |SCAN(A)||SUM(A.IMPORTO,TOT)||ENDSCAN||SCAN(A)||SUM(A.IMPORTO,TOT)||ENDSCAN|[|TOT|]})",
             R"({\rtf1 [\lang0 6]})"},
            {"NORESET keeps adding across scans",
             R"({\rtf1 |SCAN(A)||SUM(A.IMPORTO,TOT,NORESET)||ENDSCAN||SCAN(A)||SUM(A.IMPORTO,TOT,noreset)||ENDSCAN|[|TOT|]})",
             R"({\rtf1 [\lang0 12]})"},
            {"CTN counts non-zero values, CTS non-blank texts",
             R"({\rtf1 |SCAN(A)||CTN(A.IMPORTO,K)||CTS(A.NOME,S)||ENDSCAN|[|K|,|S|]})", R"({\rtf1 [\lang0 2,\lang0 2]})"},
            {"outside any block every call restarts", R"({\rtf1 |SUM(5,T)||SUM(7,T)|[|T|]})", R"({\rtf1 [\lang0 7]})"},
            {"variables and expressions as first argument",
             R"({\rtf1 |SCAN(A)||SUM(A.IMPORTO*2,T)||SUM(V,W)||ENDSCAN|[|T|,|W|]})", R"({\rtf1 [\lang0 12,\lang0 7,5]})"},
            {"a field of a data set at its end adds nothing",
             R"({\rtf1 |SCAN(B)||SUM(B.IMPORTO,T)||ENDSCAN|[|T|]})", R"({\rtf1 [\lang0 0]})"},
            {"a nested scan restarts its own accumulator per outer record",
             R"({\rtf1 |SCAN(C)||SCAN(A)||SUM(1,T)||ENDSCAN|<|T|>|ENDSCAN|})", R"({\rtf1 <\lang0 3><\lang0 3>})"},
            {"unless NORESET", R"({\rtf1 |SCAN(C)||SCAN(A)||SUM(1,T,NORESET)||ENDSCAN|<|T|>|ENDSCAN|})",
             R"({\rtf1 <\lang0 3><\lang0 6>})"},
        },
        sets, [](TRtfReport& r) { r.AddFloatVariable("V", 2.5); });
}

TEST(Scans, AggregatesInSkippedScansAndBranches)
{
    // The only data set given, so the empty mtE is alias A here and noeof skips the scan over it.
    auto e = Table("mtE", {});
    TRtfReport r;
    EXPECT_EQ(MergeWith(r, R"({\rtf1 <|SCAN(A),noeof||SUM(A.IMPORTO,TOT)||VAR(V)||ENDSCAN|>|IF(FALSE)||SUM(1,T2)||ENDIF|})",
                        {e.get()}),
              R"({\rtf1 <>})");
    // The skipped scan still declared its variables; the skipped branch did nothing.
    ASSERT_GT(r.FindVariable("TOT"), 0);
    // FindVariable gives 0 for a name it does not know, as the check on T2 below relies on, so the
    // assertion above stops the test before an index of 0 is used to read a text or a kind.
    EXPECT_EQ(r.VariableText(r.FindVariable("TOT")), "0");
    EXPECT_EQ(r.VariableKind(r.FindVariable("TOT")), vkNumber);
    EXPECT_GT(r.FindVariable("V"), 0);
    EXPECT_EQ(r.FindVariable("T2"), 0);
    EXPECT_EQ(r.FindVariable("NORESET"), 0);

    // A skipped scan resets an existing accumulator, unless NORESET.
    TRtfReport r2;
    // Both start at 9 and not at 0, so that a reset can be seen: the skipped SUM brings TOT down
    // to 0, while KEEP still holds its 9.
    r2.AddFloatVariable("TOT", 9);
    r2.AddFloatVariable("KEEP", 9);
    MergeWith(r2, R"({\rtf1 |SCAN(A),noeof||SUM(A.IMPORTO,TOT)||SUM(A.IMPORTO,KEEP,NORESET)||ENDSCAN|})", {e.get()});
    EXPECT_EQ(r2.VariableText(r2.FindVariable("TOT")), "0");
    EXPECT_EQ(r2.VariableText(r2.FindVariable("KEEP")), "9");
}

// Each case starts on record a. Functions inside one template share the position of the data set,
// so the results depend on the order of the tags.
TEST(Scans, DataSetFunctions)
{
    std::unique_ptr<TMemTable> a;
    auto sets = [&]() {
        a = Table("mtA", {"a", "b", "c"});
        return std::vector<TDataSet*>{a.get()};
    };
    // PRIOR after LAST gives b, not c: LAST stands on the last record but already counts as at the
    // end, so the field prints as a blank and one step back passes c. BOF turns true again only at
    // the second PRIOR, which tries to go before a. In the scan, NEXT moves from a to b and the
    // scan's own step goes on to c, so b is never printed.
    RunCases(
        {
            {"moving and testing (LAST leaves the data set at its end)",
             R"({\rtf1 |LAST(A)|<|A.NOME|>|PRIOR(A)||A.NOME||FIRST(mtA)||A.NOME||NEXT(A)||A.NOME|})",
             R"({\rtf1 < >\lang0 b\lang0 a\lang0 b})"},
            {"ends", R"({\rtf1 |EOF(A)|,|BOF(A)|,|NEXT(A)||BOF(A)|,|PRIOR(A)||PRIOR(A)||BOF(A)|,|LAST(A)||NEXT(A)||EOF(A)|})",
             R"({\rtf1 \lang0 False,\lang0 True,\lang0 False,\lang0 True,\lang0 True})"},
            {"NEXT inside a scan skips a record", R"({\rtf1 |SCAN(A)||A.NOME||NEXT(A)||ENDSCAN|})",
             R"({\rtf1 \lang0 a\lang0 c})"},
        },
        sets);
}

namespace {

// className and message are compared in full, so a change of wording, quotes or spacing in the
// engine's messages shows up here.
struct ErrorCase {
    std::string templateText;
    std::string className;
    std::string message;
};

void ExpectFailure(const ErrorCase& c)
{
    SCOPED_TRACE(c.templateText);
    // One data set and the variable X are all that the templates can refer to: A and X resolve,
    // while B, Z, mtZ and MISSING lead to the messages for unknown names.
    auto a = Table("mtA", {"a"});
    TRtfReport r;
    r.AddFloatVariable("X", 1);
    // A merge that returns normally is a failure too; without the line after it, a template that
    // is wrongly accepted would pass unnoticed.
    try {
        MergeWith(r, c.templateText, {a.get()});
        ADD_FAILURE() << "no exception";
    } catch (const Exception& e) {
        EXPECT_EQ(e.ClassName(), c.className);
        EXPECT_EQ(e.Message(), c.message);
        // The report must keep the failure after the exception has left it: Success is false and
        // LastError holds the message alone, without the class name.
        EXPECT_FALSE(r.Success());
        EXPECT_EQ(r.LastError(), c.message);
    }
}

} // namespace

// A misplaced statement or an unknown plain word in SCAN gives the scan class, while an unknown
// function or a wrong argument gives the function class. With several blocks open at the end of
// the document the innermost one is reported, so an IF inside a SCAN gives the message about
// endif.
TEST(Scans, StatementMessages)
{
    const std::string S = "EIllegalScanUse";
    const std::string F = "EIllegalFunctionUse";
    // The items of a SCAN tag are stricter than the same functions in the body: SUM(1,T) and
    // SUM(X+1,T) are refused here as items, while Aggregates uses SUM(1,T) and SUM(A.IMPORTO*2,T)
    // as tags of their own. Messages quote the tag as typed, but an alias comes without the blanks
    // around it, so SCAN( mtZ ) reports mtZ.
    const ErrorCase rows[] = {
        {R"({\rtf1 |SCAN(A)x||ENDSCAN|})", S, "Illegal using of \"scan\" keyword: SCAN(A)x"},
        {R"({\rtf1 |SCAN(B)||ENDSCAN|})", S, "Scan Alias not found: B"},
        {R"({\rtf1 |SCAN( mtZ )||ENDSCAN|})", S, "Scan Alias not found: mtZ"},
        {R"({\rtf1 |SCAN(A),while(X>0),while(X>1)||ENDSCAN|})", S,
         "More than one \"while\" function is not allowed in command SCAN(A),while(X>0),while(X>1)"},
        {R"({\rtf1 |SCAN(),page||ENDSCAN|})", S,
         "Either \"scan\" with DataSet or \"while\" function must be present in command SCAN(),page"},
        {R"({\rtf1 |SCAN(A),pages||ENDSCAN|})", S, "Cannot process expression pages in scan command SCAN(A),pages"},
        {R"({\rtf1 |SCAN(A),X+1||ENDSCAN|})", S, "Cannot process expression X+1 in scan command SCAN(A),X+1"},
        {R"({\rtf1 |SCAN(A),FFIX(STR(X))||ENDSCAN|})", S,
         "Format function FFIX(STR(X)) not allowed in scan command SCAN(A),FFIX(STR(X))"},
        {R"({\rtf1 |SCAN(A),FOO(X)||ENDSCAN|})", F, "Function not found: FOO(X)"},
        {R"({\rtf1 |SCAN(A),VAR(X,1)||ENDSCAN|})", F,
         "Illegal function use: 1 - report variable expected as argument in expression VAR(X,1)"},
        {R"({\rtf1 |SCAN(A),VAR(FFIX(X))||ENDSCAN|})", F,
         "Illegal function use: FFIX(X) - format function not allowed in scan command in expression VAR(FFIX(X))"},
        {R"({\rtf1 |SCAN(A),SUM(1,T)||ENDSCAN|})", F,
         "Illegal function use: 1 - datafield, variable or UDF expected as first argument in expression SUM(1,T)"},
        {R"({\rtf1 |SCAN(A),SUM(X+1,T)||ENDSCAN|})", F,
         "Illegal function use: X+1 - datafield, variable or UDF expected as first argument in expression SUM(X+1,T)"},
        {R"({\rtf1 |SCAN(A),CTN(A.N,A.N)||ENDSCAN|})", F,
         "Illegal function use: A.N - report variable expected as second argument in expression CTN(A.N,A.N)"},
        {R"({\rtf1 |SCAN(A),CTS(X,T,KEEP)||ENDSCAN|})", F,
         "Illegal function use: KEEP - symbol \")\" or keyword \"NORESET\" expected as third argument in expression "
         "CTS(X,T,KEEP)"},
        {R"({\rtf1 |SCAN(A),SUM(FNUM(X),T)||ENDSCAN|})", F,
         "Illegal function use: FNUM(X) - format function not allowed in scan command in expression SUM(FNUM(X),T)"},
        {R"({\rtf1 |SCANENTRY|})", S, "Error: Scanentry must be after scan: SCANENTRY"},
        {R"({\rtf1 |SCAN(A)||SCANENTRY||SCANENTRY||ENDSCAN|})", S,
         "Error: Scanentry already exists for scan block: SCANENTRY"},
        {R"({\rtf1 |SCAN(A)||SCANFOOTER||SCANENTRY||ENDSCAN|})", S,
         "Error: Scanentry not allowed after scanfooter: SCANENTRY"},
        {R"({\rtf1 |SCAN(A)||IF(X=1)||SCANENTRY||ENDIF||ENDSCAN|})", S, "Error: Scanentry is not expected: SCANENTRY"},
        {R"({\rtf1 |SCANFOOTER|})", S, "Error: Scanfooter must be after Scan: SCANFOOTER"},
        {R"({\rtf1 |SCAN(A)||SCANFOOTER||SCANFOOTER||ENDSCAN|})", S,
         "Error: Scanfooter already exists for scan block: SCANFOOTER"},
        {R"({\rtf1 |SCAN(A)||IF(X=1)||SCANFOOTER||ENDIF||ENDSCAN|})", S, "Error: Scanfooter is not expected: SCANFOOTER"},
        {R"({\rtf1 |ENDSCAN|})", S, "Error: Endscan must be after scan: ENDSCAN"},
        {R"({\rtf1 |SCAN(A)||IF(X=1)||ENDSCAN|})", S, "Error: Endscan is not expected: ENDSCAN"},
        {R"({\rtf1 |SCAN(A)||ENDIF||ENDSCAN|})", "EIllegalIFUse", "Error: \"endif\" is not expected: ENDIF"},
        {R"({\rtf1 |SCAN(A)|x})", S, "Nesting error - endscan expected, but end of document found"},
        {R"({\rtf1 |SCAN(A)||IF(X=1)|x})", "EIllegalIFUse", "Endif expected, but end of document found"},
        {R"({\rtf1 |SCAN(A)||ENDSCAN,FOO(1)|})", F, "Function not found: FOO(1)"},
        {R"({\rtf1 |SUM(MISSING,T)|})", F, "Illegal function use: SUM(MISSING,T) - report variable MISSING not found"},
        {R"({\rtf1 |EOF(Z)|})", F, "Illegal function use: EOF(Z) - dataset alias not found: Z"},
        {R"({\rtf1 |NEXT("A")|})", F,
         "Illegal function use: NEXT(\"A\") - dataset identifier expected as a first argument of function \"NEXT\""},
        {R"({\rtf1 |BOF(A.NOME)|})", F,
         "Illegal function use: BOF(A.NOME) - dataset identifier expected as argument of function \"BOF\""},
    };
    // ExpectFailure builds its own report and table for every row, so the rows do not affect each
    // other and may stand in any order.
    for (const ErrorCase& c : rows)
        ExpectFailure(c);
}

TEST(Scans, OneLetterAliasBeyondTheDataSetsGiven)
{
    auto a = Table("mtA", {"a"});
    TRtfReport r;
    try {
        // The letter b would mean the second data set, but only one is given. The lookup has to
        // end in the message for an unknown alias, with the letter in the case it was typed, and
        // not reach past the list.
        MergeWith(r, R"({\rtf1 |SCAN(b)||ENDSCAN|})", {a.get()});
        ADD_FAILURE() << "no exception";
    } catch (const EIllegalScanUse& e) {
        EXPECT_EQ(e.Message(), "Scan Alias not found: b");
    }
}

TEST(Scans, TemplateCheckWithoutDataSets)
{
    // A check has no data sets: scans over aliases are accepted, their
    // structure is still checked.
    TRtfReport r;
    // CheckTemplate reads its template from a file, so the text is written out first. The second
    // check writes over the same path and uses the same report, which shows that the file is read
    // again and that the first result does not stay.
    const auto in = mergetest::TempDir() / "check.rtf";
    mergetest::WriteFile(in, T(R"({\rtf1 |SCAN(mtICI),page,SUM(A.X,T)||SCANENTRY||A.X||SCANFOOTER||ENDSCAN|})"));
    r.SetInFile(in.string());
    EXPECT_TRUE(r.CheckTemplate().empty());
    mergetest::WriteFile(in, T(R"({\rtf1 |SCAN(A)||SCANFOOTER||SCANFOOTER||ENDSCAN|})"));
    // The check returns its findings instead of throwing: one string for each, made of the
    // exception class, a colon and the message. An empty list means that nothing was found.
    EXPECT_EQ(r.CheckTemplate(),
              std::vector<std::string>{"EIllegalScanUse: Error: Scanfooter already exists for scan block: SCANFOOTER"});
}

TEST(Scans, AmountsTypedWithThousandsSeparatorsAddUp)
{
    // The property table keeps its amounts as text, as the clerk typed them.
    TMemTable t("mtALIE");
    // RENDITA is a text field, so SUM, CTN and FCUR have to turn the typed text into a number
    // themselves, with dots between thousands and a comma before the decimals.
    t.AddField("DESCR", TFieldType::ftString, 50);
    t.AddField("RENDITA", TFieldType::ftString, 20);
    t.Open();
    for (const auto& [descr, rendita] : std::vector<std::pair<const char*, const char*>>{
             {"Casa", "1.234,56"}, {"Negozio", "12.345.678,9"}, {"Box", "250"}, {"Terreno", "1.000.000"}}) {
        t.Append();
        t.FieldByName("DESCR")->SetAsString(descr);
        t.FieldByName("RENDITA")->SetAsString(rendita);
        t.Post();
    }
    t.First();
    TRtfReport r;
    // The items of SCANFOOTER run at the end of each of the four repetitions, and the footer's
    // text is written once after the last, so TOT and K are complete when it prints them. Neither
    // variable is declared beforehand; the aggregates create them.
    const std::string out = MergeWith(
        r,
        "{\\rtf1 |SCAN(mtALIE)||SCANENTRY||mtALIE.DESCR| |FCUR(mtALIE.RENDITA)|\\par "
        "|SCANFOOTER,SUM(mtALIE.RENDITA,TOT),CTN(mtALIE.RENDITA,K)|Totale |FCUR(TOT)| (|K|)|ENDSCAN|}",
        {&t});
    // Only the parts that matter are searched for, and the whole output is printed when one is
    // missing. FCUR fills up to two decimals, so 12.345.678,9 becomes 12.345.678,90, and \'80 is
    // the euro sign in the Windows code page.
    EXPECT_NE(out.find("Casa \\lang0 1.234,56 \\'80"), std::string::npos) << out;
    EXPECT_NE(out.find("Negozio \\lang0 12.345.678,90 \\'80"), std::string::npos) << out;
    EXPECT_NE(out.find("Terreno \\lang0 1.000.000,00 \\'80"), std::string::npos) << out;
    // The total is 1234.56 + 12345678.90 + 250 + 1000000 = 13347163.46. A dot read as a decimal
    // point, or a text cut at its first dot, would give another sum.
    EXPECT_NE(out.find("Totale \\lang0 13.347.163,46 \\'80"), std::string::npos) << out;
    EXPECT_NE(out.find("(\\lang0 4)"), std::string::npos) << out;
}

TEST(Scans, ALiteralBackslashBeforeABraceEscapesNothing)
{
    // A tag left as text (here one that starts with ")") ends with "\\"
    // before the group's closing brace: the brace still closes the group, so
    // no brace is added between repetitions and a skipped branch keeps none.
    std::unique_ptr<TMemTable> a;
    // The first case wraps expected in T because its tag stays in the output with both delimiters.
    // Were the last backslash taken as escaping the brace, the body would seem to leave a group
    // open and an extra brace would appear between the repetitions. In the skipped branch both
    // braces go together with the text, which leaves xy.
    RunCases(
        {
            {"in a scan's body", R"({\rtf1 |SCAN(A)|{\b |)|}|ENDSCAN|})", T(R"({\rtf1 {\b |)|}{\b |)|}{\b |)|}})")},
            {"the control symbols \\{ and \\} are no group braces", R"({\rtf1 |SCAN(A)|\{x\}|ENDSCAN|})",
             R"({\rtf1 \{x\}\{x\}\{x\}})"},
            {"in an IF branch that is skipped", R"({\rtf1 x|IF(1=2)|{\b |)|}|ENDIF|y})", R"({\rtf1 xy})"},
        },
        [&]() {
            a = Table("mtA", {"a", "b", "c"});
            return std::vector<TDataSet*>{a.get()};
        });
}

// Whole templates through TRtfReport: fields with formats, expressions with
// IIF, host functions, and the messages of format and expression errors, with
// the exact output bytes.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/errors.h"
#include "engine/expressions/udf.h"
#include "engine/merge_fixture.h"
#include "engine/rtf_report.h"

namespace {

// Both texts leave out the wrapper, which the loop puts back around them. Four backslashes in a
// literal are two in the RTF, so "\\\\X\\\\" is the field \\X\\.
struct MergeCase {
    const char* name;
    const char* body;      // between "{\rtf1 " and "}"
    const char* expected;  // between "{\rtf1 " and "}"
};

// Loads the same variables into each report that calls it. Field names and expected numbers in the
// tables below rely on these values, so changing one changes the expected text of many cases.
void SetUpVariables(TRtfReport& r) {
    r.AddFloatVariable("X", 3.14159);
    r.AddFloatVariable("NEG", -1);
    r.AddFloatVariable("MILLE", 1500);
    r.AddFloatVariable("MEZZO", 1500.5);
    r.AddFloatVariable("ZERO", 0);
    r.AddStringVariable("NOME", "Roma");
    r.AddStringVariable("OGGI", "15/03/2024");
    r.AddStringVariable("PAT", "mmmm");
    // The bar parts the link address from the text to show. PAGINA has no bar, and there FLNK uses
    // the address for both.
    r.AddStringVariable("SITO", "albo.htm|Albo");
    r.AddStringVariable("PAGINA", "albo.htm");
    r.AddStringVariable("FLAG", "true");
    // Holds characters that RTF can't carry raw: braces, a backslash, a tab and a byte above 7F.
    // The escaping case expects \{a\}, \\, \tab and \'E8 for them.
    r.AddStringVariable("SPECIALE", "{a}\\\t\xE8");
}

// No language is set, hence \lang0 before each value. The expected text assumes a comma for
// decimals, a dot for thousands and Italian month names. The formats ending in R put a dash where
// the decimal comma would be, so 1500.5 gives 1500-50 with two decimals, and a whole 1500 gives
// 1500= instead.
TEST(MergeValues, FormatsAndExpressions) {
    // The 1/0 in the IIF cases is a probe: it raises an error when evaluated, as the Errors test
    // shows, so a plain result proves that the branch not chosen was left alone. SET yields no
    // value, so its case expects neither \lang0 nor text, just the formatting that stood inside
    // the field.
    const std::vector<MergeCase> cases = {
        {"plain number", "\\\\X\\\\", "\\lang0 3,14159"},
        {"FFIX default", "\\\\FFIX(X)\\\\", "\\lang0 3,14"},
        {"FFIX 0 decimals", "\\\\FFIX(X,0)\\\\", "\\lang0 3"},
        {"FFIX width:decimals", "\\\\FFIX(X,12:3)\\\\", "\\lang0 3,142"},
        {"FNUM constant", "\\\\FNUM(1234567.891,2)\\\\", "\\lang0 1.234.567,89"},
        {"FCUR locale decimals", "\\\\FCUR(X)\\\\", "\\lang0 3,14 \\'80"},
        {"FEXP", "\\\\FEXP(X,2)\\\\", "\\lang0 3,14159000000000000E+00"},
        {"FFIXR whole", "\\\\FFIXR(MILLE,2)\\\\", "\\lang0 1500="},
        {"FFIXR fraction", "\\\\FFIXR(MEZZO,2)\\\\", "\\lang0 1500-50"},
        {"FNUMR", "\\\\FNUMR(MEZZO,1)\\\\", "\\lang0 1.500-5"},
        {"FFIX zero", "\\\\FFIX(ZERO)\\\\", "\\lang0 0,00"},
        {"FFIX text", "\\\\FFIX(NOME)\\\\", "\\lang0 Roma"},
        {"FDTM literal", "\\\\FDTM(OGGI,\"yyyy\")\\\\", "\\lang0 2024"},
        {"FDTM variable picture", "\\\\FDTM(OGGI,PAT)\\\\", "\\lang0 marzo"},
        {"FLNK with text", "\\\\FLNK(SITO)\\\\",
         "{\\field{\\*\\fldinst {\\lang0 HYPERLINK \"albo.htm\" }}{\\fldrslt \\lang0 Albo}}"},
        {"FLNK address only", "\\\\FLNK(PAGINA)\\\\",
         "{\\field{\\*\\fldinst {\\lang0 HYPERLINK \"albo.htm\" }}{\\fldrslt \\lang0 albo.htm}}"},
        {"FBOOL", "\\\\FBOOL(FLAG)\\\\", "\\lang0 True"},
        {"escaping", "\\\\SPECIALE\\\\", "\\lang0 \\{a\\}\\\\\\tab \\'E8"},
        {"formatting text follows the value", "\\\\FFIX(X)\\b \\\\z", "\\lang0 3,14\\b z"},
        {"expression", "\\\\X * 2\\\\", "\\lang0 6,28318"},
        {"expression with format", "\\\\FFIX(X * 2,1)\\\\", "\\lang0 6,3"},
        {"comparison", "\\\\X > 3\\\\", "\\lang0 True"},
        {"IIF taken", "\\\\IIF(X > 0, \"positivo\", 1/0)\\\\", "\\lang0 positivo"},
        {"IIF not taken", "\\\\IIF(NEG > 0, 1/0, \"negativo\")\\\\", "\\lang0 negativo"},
        {"IIF nested", "\\\\IIF(X > 0, IIF(NEG > 0, 1/0, \"b\"), 1/0)\\\\", "\\lang0 b"},
        {"no result writes the formatting text", "a\\\\SET(NOME, \"x\")\\b \\\\z", "a\\b z"},
        {"skipped VAR still creates", "\\\\IIF(NEG > 0, VAR(NUOVA), 0)\\\\", "\\lang0 0"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A new report for each case, because SET(NOME, "x") and VAR(NUOVA) alter the report's
        // variables and would otherwise leak into later cases.
        TRtfReport r;
        SetUpVariables(r);
        EXPECT_EQ(mergetest::Merge(r, std::string("{\\rtf1 ") + c.body + "}"),
                  std::string("{\\rtf1 ") + c.expected + "}");
    }
}

// One report goes through three merges, and its settings carry over: \lang1040 from the first step
// is still expected in the last, so the steps can't be reordered freely.
TEST(MergeValues, LangAndOptions) {
    TRtfReport r;
    SetUpVariables(r);
    r.SetLang(1040);
    EXPECT_EQ(mergetest::Merge(r, "{\\rtf1 \\\\NOME\\\\ \\\\X+1\\\\}"),
              "{\\rtf1 \\lang1040 Roma \\lang1040 4,14159}");
    // A zero is now blanked, but only its digits vanish: the language tag and the field's own \b
    // are still written.
    r.SetOptions(TRtfOptions{eoNumericFormatClearZero, eoDotAsColon});
    EXPECT_EQ(mergetest::Merge(r, "{\\rtf1 [\\\\FFIX(ZERO)\\b \\\\][\\\\FFIXR(ZERO,2)\\\\]}"),
              "{\\rtf1 [\\lang1040 \\b ][\\lang1040 ]}");
    // The new text replaces True both for FBOOL and for a bare comparison, and its byte EC is
    // escaped on output. FLAG still holds "true" and still counts as true, so reading a boolean
    // doesn't depend on the text chosen for display.
    r.SetTrueValue("S\xEC");
    EXPECT_EQ(mergetest::Merge(r, "{\\rtf1 \\\\FBOOL(FLAG)\\\\ \\\\X>0\\\\}"),
              "{\\rtf1 \\lang1040 S\\'EC \\lang1040 S\\'EC}");
}

// NEG is -1, so IIF takes the 0 and VAR sits in the branch not chosen. The variable must exist
// afterwards all the same, which the output alone can't show.
TEST(MergeValues, SkippedVarCreatesTheVariable) {
    TRtfReport r;
    SetUpVariables(r);
    mergetest::Merge(r, "{\\rtf1 \\\\IIF(NEG > 0, VAR(NUOVA), 0)\\\\}");
    EXPECT_GT(r.FindVariable("NUOVA"), 0);
}

// Unlike VAR inside IIF, a SUM inside a skipped IF block must leave nothing behind. FindVariable
// returns 0 for a name it doesn't know, so 0 here means that TOT was never created.
TEST(MergeValues, AggregateInsideASkippedIfBranchHasNoEffect) {
    TRtfReport r;
    SetUpVariables(r);
    EXPECT_EQ(mergetest::Merge(r, "{\\rtf1 a\\\\IF(NEG > 0)\\\\b\\\\SUM(X, TOT)\\\\c\\\\ENDIF\\\\d}"),
              "{\\rtf1 ad}");
    EXPECT_EQ(r.FindVariable("TOT"), 0);
}

struct ErrorCase {
    const char* body;
    const char* error;  // "<class>: <message>"
};

TEST(MergeValues, Errors) {
    // Expressions appear in the messages with their blanks removed, as in IIF(NEG>0,...). In the
    // division case NEG is -1, so the third argument is the one evaluated and its error must come
    // through.
    const std::vector<ErrorCase> cases = {
        {"\\\\FFIX(X,a)\\\\",
         "EIllegalFunctionUse: Illegal use of format function FFIX(X,a) - cannot understand argument a"},
        {"\\\\FFIX(X,1,2)\\\\",
         "EIllegalFunctionUse: Illegal format function use: FFIX(X,1,2) - number of arguments is more "
         "than maximum allowed"},
        {"\\\\FDTM(X)\\\\",
         "EIllegalFunctionUse: Illegal format function use: FDTM(X) - number of arguments is less "
         "than minimum required"},
        {"\\\\FFIX(SUM(X,TOT))\\\\",
         "EIllegalFunctionUse: Format function FFIX doesn't conform to it's expression: SUM(X,TOT)"},
        {"\\\\TRIM(FFIX(X))\\\\",
         "EIllegalFunctionUse: Illegal function use: expression FFIX(X) has format function FFIX, "
         "which is not allowed within another expression"},
        {"\\\\IIF(NEG > 0, \"positivo\", 1/0)\\\\",
         "Exception: Division by zero. Operation \"/\", expression IIF(NEG>0,\"positivo\",1/0)"},
        {"\\\\IIF(NOME > 0, 1, 2)\\\\",
         "Exception: Operator/operand type mismatch. Operation \">\", expression IIF(NOME>0,1,2)"},
        {"\\\\SUBSTR(MANCA, 2)\\\\", "EIOError: Get variable: report variable not found: MANCA"},
        {"\\\\FDTM(OGGI,NOPAT)\\\\", "EIOError: Get variable: report variable not found: NOPAT"},
        {"\\\\FDTM(NOME,\"yyyy\")\\\\", "EConvertError: 'Roma' is not a valid date and time"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.body);
        TRtfReport r;
        SetUpVariables(r);
        // The starting text makes a merge that doesn't throw fail the comparison, instead of
        // passing unnoticed.
        std::string got = "(no exception)";
        try {
            mergetest::Merge(r, std::string("{\\rtf1 ") + c.body + "}");
        } catch (const Exception& e) {
            got = std::string(e.ClassName()) + ": " + e.Message();
        }
        EXPECT_EQ(got, c.error);
        EXPECT_FALSE(r.Success());
    }
}

// Covers the three ways a host function can answer: through result.Variable, with nothing at all,
// or through result.Stream, depending on the result type set.
TEST(MergeValues, HostFunctions) {
    TUDFList list;
    TUDF* trim = list.Functions().Add();
    trim->SetName("TRIM");
    trim->SetArgMinCount(1);
    trim->SetArgMaxCount(1);
    // The angle brackets show that this function ran and not the built-in TRIM of the same name.
    trim->SetOnCalculate([](TBaseReport*, TUDFArgs& args, int, TUDFResult& result) {
        result.Variable->SetAsString("<" + args[0].Variable->GetAsString() + ">");
    });
    TUDF* nil = list.Functions().Add();
    nil->SetName("NIENTE");
    nil->SetResultType(udfrNil);
    TUDF* rtf = list.Functions().Add();
    rtf->SetName("GRASSETTO");
    rtf->SetArgMinCount(1);
    rtf->SetArgMaxCount(1);
    rtf->SetResultType(udfrTMemoryStream);
    rtf->SetOnCalculate([](TBaseReport*, TUDFArgs& args, int, TUDFResult& result) {
        // Stream bytes enter the document as they are: the braces stay unescaped and no \lang is
        // added, unlike a text value.
        result.Stream->Bytes = "{\\b " + args[0].Variable->GetAsString() + "}";
    });

    TRtfReport r;
    SetUpVariables(r);
    r.SetUDFList(&list);
    EXPECT_EQ(mergetest::Merge(
                  r, "{\\rtf1 \\\\TRIM(NOME)\\\\|\\\\NIENTE()\\b \\\\|\\\\GRASSETTO(NOME)\\i \\\\}"),
              "{\\rtf1 \\lang0 <Roma>|\\b |{\\b Roma}\\i }");
}

TEST(MergeValues, UDFListCannotChangeDuringARun) {
    TUDFList list;
    TUDF* f = list.Functions().Add();
    f->SetName("STACCA");
    f->SetResultType(udfrNil);
    // The sender is the report that is running, so this tries to detach the list from inside the
    // merge that is using it.
    f->SetOnCalculate([](TBaseReport* sender, TUDFArgs&, int, TUDFResult&) { sender->SetUDFList(nullptr); });
    TRtfReport r;
    r.SetUDFList(&list);
    std::string got = "(no exception)";
    try {
        mergetest::Merge(r, "{\\rtf1 \\\\STACCA()\\\\}");
    } catch (const EIllegalFunctionUse& e) {
        got = e.Message();
    }
    EXPECT_EQ(got, "Can't set UDFList while executing report");
    // The refused call must leave the list attached, and the message must outlive the exception in
    // LastError.
    EXPECT_EQ(r.UDFList(), &list);
    EXPECT_EQ(r.LastError(), "Can't set UDFList while executing report");
    // After the run the list can be dropped.
    r.SetUDFList(nullptr);
    EXPECT_EQ(r.UDFList(), nullptr);
}

}  // namespace

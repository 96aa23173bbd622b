/*
 * Checks how the text of a tag is sorted into a statement or a field, and a field into its class,
 * name and format. ClassifyTag runs over a table of tag texts, StatementKind over the edge cases
 * of brackets. A statement is known by how its text begins, in either letter case, so ELSEWHERE
 * counts as ELSE; the rest are fields.
 */
#include <gtest/gtest.h>

#include "engine/classify.h"
#include "engine/errors.h"
#include "engine/expressions/expression.h"

TEST(Classify, StatementsAndFieldClasses)
{
    // With eoDotAsColon set, A.NOME comes out as the colon field A:NOME.
    const TRtfOptions options{eoGraphicsBinary, eoDotAsColon};
    const auto fs = text::TFormatSettings::Italian();
    const struct {
        const char* text;
        TTagKind kind;
        int code;
        const char* name;
        int format;
    } rows[] = {
        {"scan(A)", TTagKind::Scan, -5, "", 0},
        {"SCANENTRY", TTagKind::ScanEntry, -5, "", 0},
        {"ScanFooter,VAR(X)", TTagKind::ScanFooter, -5, "", 0},
        {"ENDSCANXYZ", TTagKind::EndScan, -5, "", 0},
        {"IF(A>1)", TTagKind::If, -5, "", 0},
        {"endif", TTagKind::EndIf, -5, "", 0},
        {"Else", TTagKind::Else, -5, "", 0},
        {"ELSEWHERE", TTagKind::Else, -5, "", 0},
        {"ELSIF(X)", TTagKind::Elsif, -5, "", 0},
        {"NOME", TTagKind::Field, tc::Variable, "NOME", 0},
        {"FNUM(TOTALE,2)", TTagKind::Field, tc::Variable, "TOTALE", fmtFNUM},
        {"12.5", TTagKind::Field, tc::Number, "12.5", 0},
        {"\"Roma\"", TTagKind::Field, tc::String, "\"Roma\"", 0},
        {"true", TTagKind::Field, tc::Boolean, "TRUE", 0},
        {"{2024-03-05}", TTagKind::Field, tc::Date, "{2024-03-05}", 0},
        {"A.NOME", TTagKind::Field, tc::ColonField, "A:NOME", 0},
        {"A:NOME", TTagKind::Field, tc::ColonField, "A:NOME", 0},
        {"UPPER(NOME)", TTagKind::Field, tc::Call, "UPPER(NOME)", 0},
        {"A+B", TTagKind::Field, tc::Expression, "A+B", 0},
        {"", TTagKind::Field, tc::None, "", 0},
        {")x", TTagKind::Field, tc::None, "", 0},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.text);
        const TTagClass c = ClassifyTag(row.text, options, fs);
        EXPECT_EQ(c.Kind, row.kind);
        // The -5 in the statement rows is a filler: code, name and format are compared for fields
        // only.
        if (row.kind == TTagKind::Field) {
            EXPECT_EQ(c.Code, row.code);
            if (row.code != tc::None) {
                EXPECT_EQ(c.Name, row.name);
            }
            EXPECT_EQ(c.Format.Format.FormatId, row.format);
        }
    }
}

TEST(Classify, IfWithoutCloseIsNoStatement)
{
    EXPECT_EQ(StatementKind("IF("), TTagKind::Field);
    EXPECT_EQ(StatementKind("IF()"), TTagKind::Field);  // ')' at position 4
    EXPECT_EQ(StatementKind("IF(x)"), TTagKind::If);
    // ELSIF() is no statement, just like IF(), but SCAN() is one with nothing between its
    // brackets.
    EXPECT_EQ(StatementKind("ELSIF()"), TTagKind::Field);
    EXPECT_EQ(StatementKind("SCAN()"), TTagKind::Scan);
}

TEST(Classify, DotStaysDotWithoutTheOption)
{
    const TTagClass c = ClassifyTag("A.NOME", TRtfOptions{}, text::TFormatSettings::Italian());
    EXPECT_EQ(c.Code, tc::DotField);
    EXPECT_EQ(c.Name, "A.NOME");
}

TEST(Classify, BadFormatWrapperRaises)
{
    // The second argument is not a number, and the tag must fail instead of passing as an ordinary
    // call.
    EXPECT_THROW(ClassifyTag("FFIX(X,a)", TRtfOptions{}, text::TFormatSettings::Italian()), EIllegalFunctionUse);
}

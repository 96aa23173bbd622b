// The expression language: extraction from the field's RTF, operands,
// operators, compilation to SYS_ calls, argument splitting, call parsing and
// function lookup.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/base_report.h"
#include "engine/errors.h"
#include "engine/expressions/expression.h"
#include "engine/expressions/functions.h"
#include "engine/expressions/udf.h"

namespace {

// The call text, or "<Class>: <message>" of the failure.
std::string Compile(const std::string& text, bool dotAsColon = true)
{
    // Every outcome becomes one string, so a single table can hold call texts and failures alike.
    // A failed compile yields the class name, a colon and the message, which checks the exception
    // class and its wording together. An exception not derived from Exception is not caught here
    // and fails the test by itself.
    try {
        return CompileExpression(text, dotAsColon);
    } catch (const Exception& e) {
        return std::string(e.ClassName()) + ": " + e.Message();
    }
}

// Also serves the ParseCall table further down, where expected holds the text built by Parse and
// not a compiled call.
struct CompileCase {
    const char* text;
    const char* expected;
};

// The right operand becomes the first argument and the left one the second: a-b gives
// SYS_SUB(b,a). For a+b*c the product is built first as SYS_MULT(c,b), and then serves as the
// right operand of the sum, giving SYS_ADD(SYS_MULT(c,b),a). Code that evaluates these calls has
// to take the arguments in this swapped order, or subtraction, division, comparison and assignment
// come out reversed.
TEST(CompileExpression, CallTexts)
{
    // The rows fix the binding order. Unary signs bind tightest, then * / %, then + and -, then
    // comparisons, then the logical pair, with := last. && and || share one level and run left to
    // right, so a||b&&c becomes SYS_AND(c,SYS_OR(b,a)). A minus before a number that opens the
    // text stays in the literal, as in -5+3, but after an operator it becomes SYS_UMINUS(5). The
    // arguments of a named call stay uncompiled: a>0 inside IIF comes out as written.
    const CompileCase cases[] = {
        {"a+b*c", "SYS_ADD(SYS_MULT(c,b),a)"},
        {"(a+b)*c", "SYS_MULT(c,SYS_ADD(b,a))"},
        {"a||b&&c", "SYS_AND(c,SYS_OR(b,a))"},
        {"a&&b||c", "SYS_OR(c,SYS_AND(b,a))"},
        {"x<=-1", "SYS_LTEQ(SYS_UMINUS(1),x)"},
        {"x<>-1", "SYS_NOTEQ(SYS_UMINUS(1),x)"},
        {"x!=1", "SYS_NOTEQ(1,x)"},
        {"x=>1", "SYS_GTEQ(1,x)"},
        {"x>=1", "SYS_GTEQ(1,x)"},
        {"x<1", "SYS_LT(1,x)"},
        {"x>1", "SYS_GT(1,x)"},
        {"x=1", "SYS_EQ(1,x)"},
        {"v:=-5", "SYS_LET(SYS_UMINUS(5),v)"},
        {"-5+3", "SYS_ADD(3,-5)"},
        {"3 * -5", "SYS_MULT(SYS_UMINUS(5),3)"},
        {"3*+5", "SYS_MULT(SYS_UPLUS(5),3)"},
        {"!!a", "SYS_NOT(SYS_NOT(a))"},
        {"!a&&b", "SYS_AND(b,SYS_NOT(a))"},
        {"-a", "SYS_UMINUS(a)"},
        {"-a*b", "SYS_MULT(b,SYS_UMINUS(a))"},
        {"-(a+b)", "SYS_UMINUS(SYS_ADD(b,a))"},
        {"a-b", "SYS_SUB(b,a)"},
        {"a-b-c", "SYS_SUB(c,SYS_SUB(b,a))"},
        {"x:=a+1", "SYS_LET(SYS_ADD(1,a),x)"},
        {"7%3", "SYS_PERCENT(3,7)"},
        {"a/b*c", "SYS_MULT(c,SYS_DIV(b,a))"},
        {"a-(b+c)*d", "SYS_SUB(SYS_MULT(d,SYS_ADD(c,b)),a)"},
        {"2*(a+b)-c", "SYS_SUB(c,SYS_MULT(SYS_ADD(b,a),2))"},
        {"((a))+1", "SYS_ADD(1,a)"},
        {"a=1&&b<2", "SYS_AND(SYS_LT(2,b),SYS_EQ(1,a))"},
        {"x:=a=1", "SYS_LET(SYS_EQ(1,a),x)"},
        {"TRIM(a)+\"b\"", "SYS_ADD(\"b\",TRIM(a))"},
        {"IIF(a>0,1,2)*3", "SYS_MULT(3,IIF(a>0,1,2))"},
        {"x:=TRUE", "SYS_LET(TRUE,x)"},
        {"x=false", "SYS_EQ(FALSE,x)"},
        {"d+{2024-01-05}", "SYS_ADD({2024-01-05},d)"},
        {"A.NOME='x'", "SYS_EQ('x',A:NOME)"},
        {"A:(3)+1", "SYS_ADD(1,A:(3))"},
        {"Nome Ente+\"  due  spazi \"", "SYS_ADD(\"  due  spazi \",Nome Ente)"},
        {"1.5e3+.5", "SYS_ADD(.5,1.5e3)"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(Compile(c.text), c.expected);
    }
    // The same input as in the table, now with the flag off. The dot survives, which shows that
    // the colon in the table's result comes from dotAsColon and not from the operator handling.
    EXPECT_EQ(Compile("A.NOME='x'", false), "SYS_EQ('x',A.NOME)");
}

// An expression must contain an operation. A lone operand is refused even when it is well formed,
// so a, (a) and F(x) all end in the message about a missing operation or function name. Callers
// have to recognise plain fields and plain calls before they turn to CompileExpression.
TEST(CompileExpression, Failures)
{
    // The text after "error after" lists the operands read so far, joined without their operators:
    // a+b? reports ab, and a+1ex reports a. With no operand read yet the list is empty, which
    // leaves the two blanks in the rows for !-a and --a. A unary sign is accepted after * or <=
    // but refused after && and after another unary operator, and ! is refused after a binary
    // operator such as * or =.
    const CompileCase cases[] = {
        {"a*!b", "EIllegalFunctionUse: Cannot process an expression: a*!b error after a \"!\" not expected"},
        {"a&&-b", "EIllegalFunctionUse: Cannot process an expression: a&&-b error after a \"-\" not expected"},
        {"a=!b", "EIllegalFunctionUse: Cannot process an expression: a=!b error after a \"!\" not expected"},
        {"!-a", "EIllegalFunctionUse: Cannot process an expression: !-a error after  \"-\" not expected"},
        {"--a", "EIllegalFunctionUse: Cannot process an expression: --a error after  \"-\" not expected"},
        {"a\"b\"", "EIllegalFunctionUse: Cannot process an expression: a\"b\" error after a operation expected"},
        {"(a)b", "EIllegalFunctionUse: Cannot process an expression: (a)b error after a operation expected"},
        {"1(", "EIllegalFunctionUse: Cannot process an expression: 1( error after 1 \"(\" not expected"},
        {"a!b", "EIllegalFunctionUse: Cannot process an expression: a!b error after a \"!\" not expected"},
        {"(a)(b)", "EIllegalFunctionUse: Cannot process an expression: (a)(b) error after a \"(\" not expected"},
        {"()", "EIllegalFunctionUse: Cannot process an expression: () error after  \")\" not expected"},
        {"a+*b", "EIllegalFunctionUse: Cannot process an expression: a+*b error after a \"*\" not expected"},
        {"a+)", "EIllegalFunctionUse: Cannot process an expression: a+) error after a \")\" not expected"},
        {"TRUEVALUE", "EIllegalFunctionUse: Cannot process an expression: TRUEVALUE error after TRUE operation expected"},
        {"(a)", "EIllegalFunctionUse: Operation or function name missed in expression: (a), operand: a"},
        {"a", "EIllegalFunctionUse: Operation or function name missed in expression: a, operand: a"},
        {"F(x)", "EIllegalFunctionUse: Operation or function name missed in expression: F(x), operand: F(x)"},
        {"a)", "EIllegalFunctionUse: Cannot process an expression: a) - number of \")\" is more than number of \"(\" brackets"},
        {"(a+b", "EIllegalFunctionUse: Cannot process an expression: (a+b \")\" expected"},
        {"(", "EIllegalFunctionUse: Cannot process an expression: ( \")\" expected"},
        {"a+", "EIllegalFunctionUse: Unexpected end of expression: a+"},
        {"-", "EIllegalFunctionUse: Unexpected end of expression: -"},
        {"!", "EIllegalFunctionUse: Unexpected end of expression: !"},
        {"*a", "EIllegalFunctionUse: Cannot process an expression: *a"},
        {")", "EIllegalFunctionUse: Cannot process an expression: )"},
        {"", "EIllegalFunctionUse: Cannot process an expression: "},
        {"[a]", "EIllegalFunctionUse: Cannot process an expression: [a]"},
        {"a&b", "EIllegalFunctionUse: Cannot process an expression: a&b error after a"},
        {"a+1ex", "EIllegalFunctionUse: Cannot process an expression: a+1ex error after a"},
        {"a+b?", "EIllegalFunctionUse: Cannot process an expression: a+b? error after ab"},
        // Text that did not go through the field's blank removal: an
        // identifier may not end with a blank.
        {"a + b", "EIllegalFunctionUse: Cannot process an expression: a + b"},
    };
    // No separate check for a throw is needed: had a text compiled, Compile would return its SYS_
    // call, which matches none of these messages.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(Compile(c.text), c.expected);
    }
}

// One reading step: the token taken from the front of text and the tail left for the next step.
// Token and Rest together give the input back, except that leading blanks are dropped, TRUE and
// FALSE are put in capitals, and a field's dot turns into a colon when dotAsColon is set.
struct OperandCase {
    const char* text;
    bool dotAsColon;
    int code;
    const char* token;
    const char* rest;
};

// The reader takes the longest operand it can from the front and leaves the remainder unjudged.
// 1.5.3 gives 1.5 and leaves .3, and TRUEVALUE gives TRUE and leaves VALUE, so it is
// CompileExpression that reports the missing operation. A bracket inside quotes does not close a
// call, as in F(")"). Before := the name x stays a variable, since the colon there belongs to the
// operator.
TEST(ReadOperand, Tokens)
{
    // Some literals are split in two, as in "\xE0" "b", because a hex escape in C++ takes in every
    // hex digit that follows. Written in one piece, the b would become part of the escape. Keep
    // the split wherever the next letter is a to f or a digit. The last rows return tc::Expression
    // with an empty token and the whole text as Rest: an opening bracket or a unary operator comes
    // first and no operand has been consumed.
    const OperandCase cases[] = {
        {"1.5x", false, tc::Number, "1.5", "x"},
        {"1.5.3", false, tc::Number, "1.5", ".3"},
        {"1e5x", false, tc::Number, "1e5", "x"},
        {"1E+5", false, tc::Number, "1E+5", ""},
        {"-5+1", false, tc::Number, "-5", "+1"},
        {"+.5", false, tc::Number, "+.5", ""},
        {"12", false, tc::Number, "12", ""},
        {"{2024-03-05}+1", false, tc::Date, "{2024-03-05}", "+1"},
        {"true", false, tc::Boolean, "TRUE", ""},
        {"FalseX", false, tc::Boolean, "FALSE", "X"},
        {"TRUEVALUE", false, tc::Boolean, "TRUE", "VALUE"},
        {"\"ab\"+c", false, tc::String, "\"ab\"", "+c"},
        {"'a''", false, tc::String, "'a'", "'"},
        {"`x`", false, tc::String, "`x`", ""},
        {"~x~", false, tc::String, "~x~", ""},
        {"\x93Roma\x94", false, tc::String, "\x93Roma\x94", ""},
        {"\x94Roma\x94", false, tc::String, "\x94Roma\x94", ""},
        {"\xABRoma\xBB", false, tc::String, "\xABRoma\xBB", ""},
        {"  Nome Ente+1", false, tc::Variable, "Nome Ente", "+1"},
        {"_x1", false, tc::Variable, "_x1", ""},
        {"\xE0" "b", false, tc::Variable, "\xE0" "b", ""},
        {"F(a,(b))+1", false, tc::Call, "F(a,(b))", "+1"},
        {"F(\")\")", false, tc::Call, "F(\")\")", ""},
        {"A.NOME", false, tc::DotField, "A.NOME", ""},
        {"A.NOME", true, tc::ColonField, "A:NOME", ""},
        {"A:NOME CLIENTE+1", false, tc::ColonField, "A:NOME CLIENTE", "+1"},
        {"A:(3)", false, tc::ColonField, "A:(3)", ""},
        {"A.(3)*2", false, tc::DotField, "A.(3)", "*2"},
        {"x:=1", false, tc::Variable, "x", ":=1"},
        {"x.=1", false, tc::Variable, "x", ".=1"},
        {"(a)", false, tc::Expression, "", "(a)"},
        {"!a", false, tc::Expression, "", "!a"},
        {"-e5", false, tc::Expression, "", "-e5"},
        {"+", false, tc::Expression, "", "+"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        const TOperandToken t = ReadOperand(c.text, c.dotAsColon);
        EXPECT_EQ(t.Code, c.code);
        EXPECT_EQ(t.Token, c.token);
        EXPECT_EQ(t.Rest, c.rest);
    }
}

// These texts begin neither an operand nor a bracketed or unary part. A number needs digits on
// both sides of its exponent mark and after its point, a date needs two-digit months, and quotes
// and brackets must be closed. A name may contain blanks but not end in one, so abc +1 is refused
// while Nome Ente+1 is read. A bracketed field reference takes a number: A:(3) reads and A:(x)
// does not.
TEST(ReadOperand, NothingReadable)
{
    for (const char* text : {"", "   ", ")", ":a", "<", ">", "=", "*a", "/", "%", "1.x", "1ex", "1.5e", "5.e3",
                             "..5", ".", "{2024-3-05}", "\"abc", "abc +1", "F(a", "F(", "x:", "A.", "A:(x)",
                             "[a]", "?"}) {
        SCOPED_TRACE(text);
        // Only the code is checked, so the test promises nothing about Token and Rest when nothing
        // could be read.
        EXPECT_EQ(ReadOperand(text, false).Code, tc::None);
    }
}

// Two-character symbols are tried ahead of their first character: !=1 yields != and not !, and <=1
// yields <= and not <. The caller says through the second argument whether a unary operator may
// stand here. The same text -a then gives u- or a plain -, which keeps negation apart from
// subtraction, while * comes back as * either way.
TEST(ReadOperator, Symbols)
{
    const struct {
        const char* text;
        bool unary;
        bool ok;
        const char* symbol;
        const char* rest;
    } cases[] = {
        {" :=x", false, true, ":=", "x"}, {"&&a", false, true, "&&", "a"}, {"||a", false, true, "||", "a"},
        {"<=1", false, true, "<=", "1"},  {">=1", false, true, ">=", "1"}, {"=>1", false, true, "=>", "1"},
        {"<>1", false, true, "<>", "1"},  {"!=1", false, true, "!=", "1"}, {"!a", false, true, "!", "a"},
        {"-a", true, true, "u-", "a"},    {"-a", false, true, "-", "a"},   {"+1", true, true, "u+", "1"},
        {"*", true, true, "*", ""},       {"(", false, true, "(", ""},     {"&a", false, false, "", "&a"},
        {"x", false, false, "", "x"},     {"", false, false, "", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        const TOperatorToken t = ReadOperator(c.text, c.unary);
        EXPECT_EQ(t.Ok, c.ok);
        // When no operator is found, Symbol is empty and Rest is the whole input, as for &a, where
        // a single & is no operator. Nothing has been consumed, so the caller can still quote or
        // reread the text.
        EXPECT_EQ(t.Symbol, c.symbol);
        EXPECT_EQ(t.Rest, c.rest);
    }
}

// One pass sorts the raw RTF into two strings: what the expression needs, and the control words
// and stray bytes around it. For \b NOME\b0 the expression is NOME and the formatting is both
// control words with their blanks. Blanks and square brackets are dropped outside quotes and kept
// inside them, so string literals reach the compiler unchanged.
TEST(ExtractExpression, ExpressionAndFormattingText)
{
    // A byte can end up in either string depending on how it was written. The escape \'e0 gives
    // the letter to the expression, while the raw byte E0 goes to the formatting text. \'00
    // vanishes from both. \lquote5 is a control word with a number and not a quote, so it is
    // treated as formatting as a whole. Blanks between typographic quotes are kept just as between
    // straight ones.
    const struct {
        const char* raw;
        const char* expression;
        const char* formatting;
    } cases[] = {
        {"[Nome Ente] + \"  due  spazi \"", "Nome Ente+\"  due  spazi \"", ""},
        {"\\ldblquote Roma\\rdblquote ", "\x93Roma\x94", ""},
        {"\\lquote x\\rquote", "'x'", ""},
        {"\\b NOME\\b0 ", "NOME", "\\b \\b0 "},
        {"\\cf1\\fs24 A + B", "A+B", "\\cf1\\fs24 "},
        {"\\'e0x", "\xE0x", ""},
        {"\\'00x", "x", ""},
        {"\\{x\\}\\\\", "{x}\\", ""},
        {"a\\~b", "ab", ""},
        {"\"a\\~b\"", "\"a b\"", ""},
        {"{\\b NOME}", "NOME", "{\\b }"},
        {"{\\*\\pn \\pnlvlblt{\\pntxtb x}}NOME", "NOME", "{\\*\\pn \\pnlvlblt{\\pntxtb x}}"},
        {"{\\*\\pnx}N", "N", "{\\*\\pnx}"},
        {"A\xE0", "A", "\xE0"},
        {"a^b", "ab", "^"},
        {"a\x01\x7F\x80\x90\x95\xAA\xAC\xBA\xBC" "b", "ab", "\x01\x7F\x80\x90\x95\xAA\xAC\xBA\xBC"},
        {"\x93 a b \x94", "\x93 a b \x94", ""},
        {"\xAB a \xBB\xB0", "\xAB a \xBB", "\xB0"},
        {"\\lquote5", "", "\\lquote5"},
        {"  x  :=  [a b]  ", "x:=a b", ""},
        {"\"[a]\"+[b]", "\"[a]\"+b", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.raw);
        const TExtractedExpression e = ExtractExpression(c.raw);
        EXPECT_EQ(e.Expression, c.expression);
        EXPECT_EQ(e.Formatting, c.formatting);
    }
}

// Tags as word processors write them: RTF's own reading of control words,
// \uN characters with their fallbacks, ignorable destinations and
// typographic single quotes.
TEST(ExtractExpression, TagsAsWordProcessorsWriteThem)
{
    const struct {
        const char* raw;
        const char* expression;
        const char* formatting;
    } cases[] = {
        // a control word ends after its letters and its number; one blank
        // belongs to it; CR and LF end it and join neither side
        {"NO}{\\b\\loch\nME", "NOME", "}{\\b\\loch\n"},
        {"CITTA}{\\loch\\cf6\\loch\n_RES", "CITTA_RES", "}{\\loch\\cf6\\loch\n"},
        {"\\loch\r\nME", "ME", "\\loch\r\n"},
        {"\\b1ME", "ME", "\\b1 "},
        {"\\li-720X", "X", "\\li-720 "},
        {"\\b-X", "-X", "\\b "},
        {"\\insrsid1234567 NO}{\\insrsid7654321 ME", "NOME", "\\insrsid1234567 }{\\insrsid7654321 "},
        {"NO\\-ME", "NOME", "\\-"},
        {"NOME\\b", "NOME", "\\b"},
        {"\\b\x91x\x92", "'x'", "\\b "},
        // \uN: the Windows-1252 character, else the fallback; neither in the
        // formatting text
        {"IIF(X>1,\\u8220\\'93uno\\u8221\\'94,\\u8220\\'93altro\\u8221\\'94)",
         "IIF(X>1,\x93uno\x94,\x93" "altro\x94)", ""},
        {"IIF(X>1,\\uc2 \\u8220\\'81\\'67uno\\u8221\\'81\\'68,\\u8220\\'81\\'67altro\\u8221\\'81\\'68)",
         "IIF(X>1,\x93uno\x94,\x93" "altro\x94)", "\\uc2 "},
        {"Citt\\u224\\'e0", "Citt\xE0", ""},
        {"Citt\\u224 \\'e0", "Citt\xE0", ""},
        {"\\u8364\\'80 5", "\x80" "5", ""},
        {"A\\u1488?B", "A?B", ""},
        {"A\\u1488\\'3fB", "A?B", ""},
        {"A\\u1488\\~B", "AB", ""},  // a blank fallback, removed with the blanks
        {"A\\u-4064?B", "A?B", ""},
        {"\\uc0\\u8220 x\\u8221 ", "\x93x\x94", "\\uc0"},
        {"{\\uc2 \\u232\\'81\\'82}\\u232\\'e8", "\xE8\xE8", "{\\uc2 }"},
        {"A\\u232\\'e8\\b B", "A\xE8" "B", "\\b "},
        // ignorable destinations go whole to the formatting text
        {"CO{\\*\\bkmkstart _GoBack}{\\*\\bkmkend _GoBack}DICE", "CODICE",
         "{\\*\\bkmkstart _GoBack}{\\*\\bkmkend _GoBack}"},
        {"A{\\*\\atrfstart 1}B{\\*\\annotation{\\*\\atnid x} nota}C", "ABC",
         "{\\*\\atrfstart 1}{\\*\\annotation{\\*\\atnid x} nota}"},
        {"A{\\*\\oldcprops \\b x}B", "AB", "{\\*\\oldcprops \\b x}"},
        {"A{\\*\\bkmkstart x", "A", "{\\*\\bkmkstart x"},
        {"{\\*\\pn \\pnlvlblt{\\pntxtb x}}NOME", "NOME", "{\\*\\pn \\pnlvlblt{\\pntxtb x}}"},
        // typographic single quotes in every form read as \lquote and \rquote
        {"IIF(X>1,\\'91uno\\'92,\\'91altro\\'92)", "IIF(X>1,'uno','altro')", ""},
        {"IIF(X>1,\\u8216\\'91uno\\u8217\\'92,\\u8216\\'91altro\\u8217\\'92)", "IIF(X>1,'uno','altro')", ""},
        {"IIF(X>1,\\uc2 \\u8216\\'81\\'65uno\\u8217\\'81\\'66,'')", "IIF(X>1,'uno','')", "\\uc2 "},
        {"\x91uno\x92", "'uno'", ""},
        {"\\lquote uno\\rquote ", "'uno'", ""},
        // inside a literal of another quote they stay what they are; between
        // two letters inside '...' a right quote is an apostrophe
        {"\"dell\\'92anno\"", "\"dell\x92" "anno\"", ""},
        {"\\'93l\\u8217\\'92anno\\'94", "\x93l\x92" "anno\x94", ""},
        {"'dell\\'92anno'", "'dell\x92" "anno'", ""},
        {"\\'91dell\\u8217\\'92anno\\u8217\\'92", "'dell\x92" "anno'", ""},
        {"\\'91l\\'92\\'e8\\'92", "'l\x92\xE8'", ""},
        {"\\lquote dell\\rquote anno\\rquote ", "'dell\x92" "anno'", ""},
        {"\"dell\\rquote anno\"", "\"dell'anno\"", ""},
        {"'a'+\\'91b\\'92", "'a'+'b'", ""},
        {"dell\\'92" "anno", "dell\x92" "anno", ""},
        {"l\\rquote anno", "l\x92" "anno", ""},
        {"l\\rquote  anno", "l' anno", ""},  // not between letters: a quote
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.raw);
        const TExtractedExpression e = ExtractExpression(c.raw);
        EXPECT_EQ(e.Expression, c.expression);
        EXPECT_EQ(e.Formatting, c.formatting);
    }
    // The \ucN in effect where the text begins comes from the caller.
    const TExtractedExpression two = ExtractExpression("\\u8220\\'81\\'67x", 2);
    // Both escaped bytes are swallowed as the fallback because the caller passed 2. With a count
    // of one, \'67 would count as text and put a g in front of the x.
    EXPECT_EQ(two.Expression, "\x93x");
    EXPECT_EQ(two.Formatting, "");
}

// The two steps work only in this order. CompileExpression refuses square brackets and names that
// end in a blank, as the failure table shows with [a] and a + b, and ExtractExpression is what
// removes both. The blanks inside the quotes pass through the two steps untouched.
TEST(ExtractExpression, FieldTextCompiles)
{
    const TExtractedExpression e = ExtractExpression("[Nome Ente] + \"  due  spazi \"");
    EXPECT_EQ(CompileExpression(e.Expression, true), "SYS_ADD(\"  due  spazi \",Nome Ente)");
    const TExtractedExpression q = ExtractExpression("X = \\ldblquote Roma\\rdblquote ");
    EXPECT_EQ(CompileExpression(q.Expression, true), "SYS_EQ(\x93Roma\x94,X)");
}

// Commas split only outside brackets and quotes, and the pieces are not trimmed: "a, b" gives a
// second piece that starts with a blank. A trailing comma adds an empty piece, but empty or blank
// text gives no pieces at all, which lets NOW() count as a call with no arguments. With unbalanced
// brackets the result is false and the pieces read so far remain in the vector.
TEST(SplitArguments, Pieces)
{
    const struct {
        const char* text;
        bool balanced;
        std::vector<std::string> args;
    } cases[] = {
        {"a,(b,c)", true, {"a", "(b,c)"}},
        {"\"a,b\"", true, {"\"a,b\""}},
        {"'(',b", true, {"'('", "b"}},
        {"a,", true, {"a", ""}},
        {"a, b", true, {"a", " b"}},
        {"", true, {}},
        {"   ", true, {}},
        {"a)", false, {"a"}},
        {"(a", false, {"(a"}},
        {"F(x),G(y,z)", true, {"F(x)", "G(y,z)"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        // A new vector for each row, so the comparison sees only what this call stored.
        std::vector<std::string> args;
        EXPECT_EQ(SplitArguments(c.text, args), c.balanced);
        EXPECT_EQ(args, c.args);
    }
}

// ParseCall has three outcomes and each gets its own text: true with the call filled in, false
// when the text is no call, and an exception for a call that is wrong. Without a report only the
// built-in functions are known.
std::string Parse(const std::string& text, const TBaseReport* report = nullptr)
{
    try {
        TParsedCall call;
        if (!ParseCall(text, report, call))
            return "no call";
        std::string s = std::to_string(call.FunctionId) + ":";
        // The brackets around each argument make empty ones and blanks visible: MID(a,) reads
        // -26:[a][], which a plain list could not tell from a single argument.
        for (const std::string& a : call.Args)
            s += "[" + a + "]";
        return s;
    } catch (const Exception& e) {
        return std::string(e.ClassName()) + ": " + e.Message();
    }
}

// A closing bracket too few means "no call", while one too many raises an error. (a)+(b) starts
// and ends with brackets, so it is taken as a call of the function with the empty name, and its
// inner text a)+(b then breaks the balance. Names match in either case and may be followed by
// blanks before the bracket. The argument limits are checked for known functions only; UNKNOWN(a)
// is simply no call.
TEST(ParseCall, CallsAndFailures)
{
    const CompileCase cases[] = {
        {"MID(a,(b,c))", "-26:[a][(b,c)]"},
        {"mid ( \"x\",1)", "-26:[ \"x\"][1]"},
        {"MID(a,)", "-26:[a][]"},
        {"(x)", "-22:[x]"},
        {"NOW()", "-42:"},
        {"VAR(a,b,c)", "-4:[a][b][c]"},
        {"SYS_ADD(1,a)", "-16:[1][a]"},
        {"UNKNOWN(a)", "no call"},
        {"TRIM", "no call"},
        {"TRIM(a", "no call"},
        {"TRIM(", "no call"},
        {"a+b", "no call"},
        {"TRIM(a))", "EIllegalFunctionUse: Brackets balance violation in function TRIM(a))"},
        {"(a)+(b)", "EIllegalFunctionUse: Brackets balance violation in function (a)+(b)"},
        {"TRIM()", "EIllegalFunctionUse: Illegal function use: TRIM() - number of arguments is less than minimum required"},
        {"()", "EIllegalFunctionUse: Illegal function use: () - number of arguments is less than minimum required"},
        {"TRIM(a,b)", "EIllegalFunctionUse: Illegal function use: TRIM(a,b) - number of arguments is more than maximum allowed"},
        {"NOW(1)", "EIllegalFunctionUse: Illegal function use: NOW(1) - number of arguments is more than maximum allowed"},
        {"IIF(a,b)", "EIllegalFunctionUse: Illegal function use: IIF(a,b) - number of arguments is less than minimum required"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(Parse(c.text), c.expected);
    }
}

// Built-in functions have negative ids and host functions use their position in the list, starting
// at 0. Zero is therefore a valid id, and a failed lookup shows only in the return value. The
// empty name is a function of its own, the one behind plain brackets.
TEST(FindFunction, HostFunctionsHideBuiltins)
{
    TBaseReport report;
    int id = 0;
    ASSERT_TRUE(FindFunction("TRIM", &report, id));
    EXPECT_EQ(id, fid::TRIM);
    ASSERT_TRUE(FindFunction("", &report, id));
    EXPECT_EQ(id, fid::BRACKETS);
    EXPECT_FALSE(FindFunction("NOPE", &report, id));

    TUDFList list;
    TUDF* f = list.Functions().Add();
    f->SetName("Doppio");
    f->SetArgMaxCount(1);
    // Second in the list, hence id 1. Its name differs from the built-in TRIM only in case, and
    // its limit of 5 arguments and its stream result let the checks below tell which of the two
    // was found.
    TUDF* t = list.Functions().Add();
    t->SetName("trim");
    t->SetArgMaxCount(5);
    t->SetResultType(udfrTMemoryStream);
    // From here on a lookup goes through the host list first and then the built-in table. The
    // lookups above ran without a list and found the built-in TRIM.
    report.SetUDFList(&list);

    ASSERT_TRUE(FindFunction("TRIM", &report, id));
    EXPECT_EQ(id, 1);
    ASSERT_TRUE(FindFunction(" doppio ", &report, id));
    EXPECT_EQ(id, 0);
    ASSERT_TRUE(FindFunction("UPPER", &report, id));
    EXPECT_EQ(id, fid::UPPER);
    EXPECT_EQ(FunctionArgMax(1, &report), 5);
    EXPECT_EQ(FunctionResultType(1, &report), udfrTMemoryStream);
    // The built-in TRIM takes one argument and would refuse three, so this call passes only
    // because the limit is read from the host function.
    EXPECT_EQ(Parse("TRIM(a,b,c)", &report), "1:[a][b][c]");
    EXPECT_EQ(Parse("DOPPIO(a,b)", &report),
              "EIllegalFunctionUse: Illegal function use: DOPPIO(a,b) - number of arguments is more than maximum allowed");
    EXPECT_EQ(Parse("(x)", &report), "-22:[x]");
}

// The id of a function follows from its place in the table: row 0 is -1, row 24 (TRIM) is -25. A
// row inserted in the middle moves the ids of all rows after it, so new functions belong at the
// end unless the fid constants and the ids expected by other tests are changed as well.
TEST(FunctionTable, IdsNamesCountsAndResultTypesInOrder)
{
    const struct {
        const char* name;
        // min and max limit the argument count. A result of 0 means that the function yields no
        // value, and 1 that it yields one, which decides whether a format wrapper may enclose it.
        int min, max, result;
    } rows[] = {
        {"SUM", 2, 3, 0},          {"CTN", 2, 3, 0},           {"CTS", 2, 3, 0},
        {"VAR", 1, 10000, 0},      {"SYS_AND", 2, 2, 1},       {"SYS_OR", 2, 2, 1},
        {"SYS_LTEQ", 2, 2, 1},     {"SYS_GTEQ", 2, 2, 1},      {"SYS_NOTEQ", 2, 2, 1},
        {"SYS_UMINUS", 1, 1, 1},   {"SYS_UPLUS", 1, 1, 1},     {"SYS_NOT", 1, 1, 1},
        {"SYS_MULT", 2, 2, 1},     {"SYS_DIV", 2, 2, 1},       {"SYS_PERCENT", 2, 2, 1},
        {"SYS_ADD", 2, 2, 1},      {"SYS_SUB", 2, 2, 1},       {"SYS_GT", 2, 2, 1},
        {"SYS_LT", 2, 2, 1},       {"IF", 1, 1, 1},            {"WHILE", 1, 1, 1},
        {"", 1, 1, 1},             {"SYS_EQ", 2, 2, 1},        {"SET", 2, 2, 0},
        {"TRIM", 1, 1, 1},         {"MID", 2, 3, 1},           {"SUBSTR", 2, 3, 1},
        {"COPY", 2, 3, 1},         {"UPPER", 1, 1, 1},         {"LOWER", 1, 1, 1},
        {"STR", 1, 3, 1},          {"VAL", 1, 1, 1},           {"EOF", 1, 1, 1},
        {"BOF", 1, 1, 1},          {"NEXT", 1, 1, 0},          {"PRIOR", 1, 1, 0},
        {"FIRST", 1, 1, 0},        {"LAST", 1, 1, 0},          {"INT", 1, 1, 1},
        {"FRAC", 1, 1, 1},         {"ROUND", 1, 2, 1},         {"NOW", 0, 0, 1},
        {"DATE", 0, 0, 1},         {"TIME", 0, 0, 1},          {"DATETOSTR", 1, 1, 1},
        {"DATETIMETOSTR", 1, 1, 1}, {"TIMETOSTR", 1, 1, 1},    {"STRTODATE", 1, 1, 1},
        {"STRTODATETIME", 1, 1, 1}, {"STRTOTIME", 1, 1, 1},    {"YEAR", 1, 1, 1},
        {"MONTH", 1, 1, 1},        {"DAY", 1, 1, 1},           {"SYEAR", 1, 1, 1},
        {"SMONTH", 1, 1, 1},       {"SDAY", 1, 1, 1},          {"DTOS", 1, 1, 1},
        {"STOD", 1, 1, 1},         {"FORMATFLOAT", 2, 2, 1},   {"POWER", 2, 2, 1},
        {"INTPOWER", 2, 2, 1},     {"IIF", 3, 3, 1},           {"ELSIF", 1, 1, 1},
        {"POS", 2, 2, 1},          {"SYS_LET", 2, 2, 0},       {"SYS_IIF_TEST", 1, 1, 1},
        {"SYS_IIF_TRUE", 1, 1, 1}, {"SYS_IIF_FALSE", 1, 1, 1},
    };
    const auto table = BuiltinFunctions();
    // Fatal on purpose: the loop indexes table by the positions of rows and would read past its
    // end if the table were shorter.
    ASSERT_EQ(table.size(), std::size(rows));
    for (std::size_t i = 0; i < std::size(rows); ++i) {
        SCOPED_TRACE(rows[i].name);
        const int id = -static_cast<int>(i) - 1;
        EXPECT_EQ(table[i].Id, id);
        EXPECT_STREQ(table[i].Name, rows[i].name);
        EXPECT_EQ(FunctionArgMin(id, nullptr), rows[i].min);
        EXPECT_EQ(FunctionArgMax(id, nullptr), rows[i].max);
        EXPECT_EQ(FunctionResultType(id, nullptr), rows[i].result);
        int found = 0;
        ASSERT_TRUE(FindFunction(rows[i].name, nullptr, found));
        EXPECT_EQ(found, id);
        // This compares addresses, not contents, so BuiltinFunctions must hand out a view of the
        // same storage that BuiltinFunction points into. The name lookup above also fails for one
        // of two rows if they ever share a name.
        EXPECT_EQ(BuiltinFunction(id), &table[i]);
    }
    EXPECT_EQ(BuiltinFunction(0), nullptr);
    // The table has 68 rows, so -68 is the last valid id and this is the first one past the end.
    // Both ends must give a null pointer and not a neighbouring entry.
    EXPECT_EQ(BuiltinFunction(-69), nullptr);
}

TEST(WorkingStructures, IndexFailures)
{
    // Gives an empty string when nothing was thrown, so a missing exception shows up as a mismatch
    // against the expected text.
    auto failure = [](auto f) {
        try {
            f();
        } catch (const Exception& e) {
            return std::string(e.ClassName()) + ": " + e.Message();
        }
        return std::string();
    };
    TExpression e;
    TOperand o;
    o.Text = "a";
    o.IsOperand = true;
    o.AllowBoolArg = true;
    e.Add(o);
    EXPECT_EQ(e.GetOperand(0).Text, "a");
    EXPECT_EQ(failure([&] { e.GetOperand(1); }), "Exception: TExpression GetOperand 1 - invalid index of operand");
    EXPECT_EQ(failure([&] { e.GetOperand(-1); }), "Exception: TExpression GetOperand -1 - invalid index of operand");
    // An operand that requires a boolean argument must also allow one. Add refuses the
    // contradictory pair instead of storing it.
    TOperand bad;
    bad.ReqBoolArg = true;
    bad.AllowBoolArg = false;
    EXPECT_EQ(failure([&] { e.Add(bad); }),
              "Exception: TExpression Add  - cannot set AllowBoolArg to false when ReqBoolArg is true");
    TOperationStack s;
    s.Push(o);
    // The same variable is changed and pushed again. Both texts are found afterwards, so the stack
    // keeps a copy of each operation. Index 0 is the top, the one Pop returns next.
    o.Text = "b";
    s.Push(o);
    EXPECT_EQ(s.GetOperation(0).Text, "b");
    EXPECT_EQ(s.GetOperation(1).Text, "a");
    EXPECT_EQ(failure([&] { s.GetOperation(2); }),
              "Exception: TOperationStack GetOperation 2 - invalid index of operation");
    EXPECT_EQ(s.Pop().Text, "b");
}

} // namespace

#include "engine/options.h"

namespace {

// Does for plain text what ExtractExpression does for RTF. Blanks and tabs go, except inside
// quotes and between the words of a bracketed name. The brackets themselves are dropped along with
// the blanks next to them: [ Data di nascita ] becomes Data di nascita.
TEST(CompactExpressionText, BlanksAndBrackets)
{
    const struct {
        const char* text;
        const char* expected;
    } cases[] = {
        {"  a + b * c ", "a+b*c"},
        {"[Nome Ente] + \"  due  spazi \"", "Nome Ente+\"  due  spazi \""},
        {"x := '[ a ]'", "x:='[ a ]'"},
        {"\tA . NOME", "A.NOME"},
        {"[ Data di nascita ]", "Data di nascita"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(CompactExpressionText(c.text), c.expected);
    }
}

// Option names are read without regard to case and with blanks around the commas, but ToString
// writes them in their own spelling with bare commas. A text that was read and written back can
// therefore differ from the input while meaning the same set.
TEST(RtfOptions, NamesAndLists)
{
    TRtfOptions o;
    ASSERT_TRUE(ParseRtfOptions("eoGraphicsBinary, eodotascolon", o));
    EXPECT_TRUE(o.Contains(eoGraphicsBinary));
    EXPECT_TRUE(o.Contains(eoDotAsColon));
    EXPECT_FALSE(o.Contains(eoKeepFrtfPar));
    EXPECT_EQ(o.ToString(), "eoGraphicsBinary,eoDotAsColon");
    // An empty list is valid and replaces the two options read before, so parsing assigns the set
    // and does not add to it.
    ASSERT_TRUE(ParseRtfOptions("", o));
    EXPECT_TRUE(o.Empty());
    std::string bad;
    o = TRtfOptions{eoClearMissedFields};
    // The first name is valid, yet it must not be applied, because the list as a whole fails. The
    // offending name comes back through the last argument, which may be left out.
    EXPECT_FALSE(ParseRtfOptions("eoDotAsColon,eoNope", o, &bad));
    EXPECT_EQ(bad, "eoNope");
    EXPECT_EQ(o, (TRtfOptions{eoClearMissedFields}));  // unchanged on failure
    TRtfOptions all{eoGraphicsWmfCompatible, eoGraphicsBinary, eoClearMissedFields, eoDotAsColon,
                    eoNumericFormatClearZero, eoKeepFrtfPar};
    TRtfOptions back;
    ASSERT_TRUE(ParseRtfOptions(all.ToString(), back));
    EXPECT_EQ(back, all);
    back.Exclude(eoDotAsColon);
    EXPECT_FALSE(back.Contains(eoDotAsColon));
}

} // namespace

// The built-in functions and operators, called directly with value holders,
// data-set fields or nothing as arguments.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "engine/base_report.h"
#include "engine/errors.h"
#include "engine/expressions/functions.h"
#include "text/clock.h"
#include "text/conversions.h"

namespace {

// A data set of one record whose end flag a test sets.
class FakeDataSet : public TDataSet {
public:
    // Changed by the tests alone, since the navigation methods below do nothing. It decides
    // whether a field of this data set still counts in conditions and aggregates.
    bool AtEnd = false;
    std::string Name() const override { return "T"; }
    int FieldCount() const override { return 0; }
    // The data set does not know its fields. The link runs the other way, from
    // FakeField::DataSet() to this object, which is how a function finds the end flag for a field
    // argument.
    TField* Fields(int) const override { return nullptr; }
    TField* FindField(const std::string&) const override { return nullptr; }
    void First() override {}
    void Last() override {}
    void Next() override {}
    void Prior() override {}
    bool Eof() const override { return AtEnd; }
    bool Bof() const override { return false; }
    bool IsEmpty() const override { return false; }
    void DisableControls() override {}
    void EnableControls() override {}
    bool ControlsDisabled() const override { return false; }
};

// A field whose value is spread over separate members, one for each way of reading it. Nothing
// converts between them, so a test has to set the member that matches the field type: Number for
// the numeric types, Text for strings, Flag for booleans, When for dates.
class FakeField : public TField {
public:
    // The data set is kept as a plain pointer and not owned, so it has to outlive the field.
    FakeField(TFieldType type, FakeDataSet* ds) : fType(type), fDataSet(ds) {}
    std::string Text = "";
    double Number = 0;
    bool Flag = false;
    text::TDateTime When = 0;

    std::string FieldName() const override { return "F"; }
    TFieldType DataType() const override { return fType; }
    TDataSet* DataSet() const override { return fDataSet; }
    bool IsNull() const override { return false; }
    std::string AsString() const override { return Text; }
    // The cast cuts the fraction off, so a Number of 7.9 reads as 7 through an integer field but
    // stays 7.9 through AsFloat.
    std::int32_t AsInteger() const override { return static_cast<std::int32_t>(Number); }
    std::int64_t AsLargeInt() const override { return static_cast<std::int64_t>(Number); }
    double AsFloat() const override { return Number; }
    double AsCurrency() const override { return Number; }
    bool AsBoolean() const override { return Flag; }
    text::TDateTime AsDateTime() const override { return When; }
    std::string AsBlob() const override { return {}; }

private:
    TFieldType fType;
    FakeDataSet* fDataSet;
};

// Builds arguments, runs one built-in and turns its outcome into a single string, so a test can
// compare value, kind or error in one line. The helpers differ in which pointer of TFunctionArg
// they fill, because the functions tell a missing operand, an unknown kind and a wrong kind apart.
class Functions : public ::testing::Test {
protected:
    // Declared before the holders, and therefore destroyed after them, because each holder is
    // built with a pointer to this report.
    TBaseReport report;
    // Arguments carry raw pointers to these holders. Keeping each one behind a unique_ptr leaves
    // its address unchanged when the vector grows, so arguments made earlier in the same call stay
    // valid.
    std::vector<std::unique_ptr<TReportVariable>> holders;
    TPicture picture;

    // Makes a value without a variable name. Text and kind are set together as given, which lets a
    // test pair the text "1" with a kind that an operator must refuse.
    TFunctionArg Local(const std::string& textValue, TValueKind kind)
    {
        holders.push_back(std::make_unique<TReportVariable>(TReportVariable::Local(&report)));
        holders.back()->SetTextAndKind(textValue, kind);
        TFunctionArg a;
        a.Variable = holders.back().get();
        return a;
    }
    TFunctionArg S(const std::string& v) { return Local(v, vkString); }
    TFunctionArg N(const std::string& v) { return Local(v, vkNumber); }
    // The text is "True" or "False" even when a test has given the report other words; the
    // results, in contrast, are written with the report's words.
    TFunctionArg B(bool v) { return Local(v ? "True" : "False", vkBoolean); }
    TFunctionArg D(const std::string& v) { return Local(v, vkDate); }
    // A holder exists but its kind is unknown. This is not the same as Nothing(), and several
    // functions answer the two with different messages.
    TFunctionArg U() { return Local("", vkUnknown); }
    // Only binds the name; the variable need not exist. Reading a missing one fails inside the
    // function called, while VAR and the aggregates create it.
    TFunctionArg Var(const std::string& name)
    {
        holders.push_back(std::make_unique<TReportVariable>(&report));
        holders.back()->Bind(name);
        TFunctionArg a;
        a.Variable = holders.back().get();
        return a;
    }
    static TFunctionArg Nothing() { return {}; }
    // An argument with just the picture pointer filled. It has no kind that the functions can work
    // with, and IIF refuses it although it accepts a branch that is nothing.
    TFunctionArg Pic()
    {
        TFunctionArg a;
        a.Picture = &picture;
        return a;
    }
    static TFunctionArg Fld(TField* f)
    {
        TFunctionArg a;
        a.Field = f;
        return a;
    }

    static std::string Render(const TReportVariable& v)
    {
        // Indexed by the numeric value of the kind, so the letters must follow the order of
        // TValueKind, and a new kind needs its letter here.
        static const char kinds[] = {'U', 'S', 'N', 'B', 'D'};
        return std::string(1, kinds[v.GetValueKind()]) + ":" + v.GetText();
    }

    // "K:text" of the result ("nil" for functions without one) or
    // "<Class>: <message>" of the failure. The expression text is "E".
    std::string Call(int id, std::vector<TFunctionArg> args)
    {
        // The function table says whether this id returns a value. For udfrNil the call gets a
        // null result pointer, as such functions have nowhere to write.
        const TBaseFunctionIDs* row = BuiltinFunction(id);
        TReportVariable result = TReportVariable::Local(&report);
        TFunctionCall call{report, args, row->ResultType == udfrNil ? nullptr : &result, "E", nullptr};
        try {
            CallBuiltin(id, call);
        } catch (const Exception& e) {
            // The class name is part of the string, so a test also fixes which exception class is
            // raised, not just the wording.
            return std::string(e.ClassName()) + ": " + e.Message();
        }
        return row->ResultType == udfrNil ? "nil" : Render(result);
    }
    // A binary operator written "L op R": the right operand comes first.
    std::string Op(int id, TFunctionArg l, TFunctionArg r) { return Call(id, {r, l}); }
};

TEST_F(Functions, Arithmetic)
{
    EXPECT_EQ(Op(fid::SYS_ADD, S("ab"), S("cd")), "S:abcd");
    EXPECT_EQ(Op(fid::SYS_ADD, N("1"), N("2.5")), "N:3.5");
    // Results are written with up to 15 significant digits, which hides the binary error of 0.1 +
    // 0.2 and ends 1/3 after fifteen 3s.
    EXPECT_EQ(Op(fid::SYS_ADD, N("0.1"), N("0.2")), "N:0.3");
    EXPECT_EQ(Op(fid::SYS_ADD, D("{2024-01-01}"), N("30")), "D:{2024-01-31,00:00:00:000}");
    // Dates count in days, so 1.5 adds a day and a half and ends at noon of the next day. Either
    // operand of the sum may be the date.
    EXPECT_EQ(Op(fid::SYS_ADD, N("1.5"), D("{2024-01-01}")), "D:{2024-01-02,12:00:00:000}");
    // Day zero is 1899-12-30, which makes 1899-12-31 the number 1, and adding it moves the date on
    // by one day.
    EXPECT_EQ(Op(fid::SYS_ADD, D("{2024-01-01}"), D("{1899-12-31}")), "D:{2024-01-02,00:00:00:000}");
    // The difference of two dates stays a date. The 30 days between them are counted from
    // 1899-12-30 and come out as 1900-01-29.
    EXPECT_EQ(Op(fid::SYS_SUB, D("{2024-01-31}"), D("{2024-01-01}")), "D:{1900-01-29,00:00:00:000}");
    EXPECT_EQ(Op(fid::SYS_SUB, D("{2024-01-31,12:00:00:000}"), N("1")), "D:{2024-01-30,12:00:00:000}");
    EXPECT_EQ(Op(fid::SYS_SUB, N("5"), N("7")), "N:-2");
    EXPECT_EQ(Op(fid::SYS_MULT, N("3"), N("-5")), "N:-15");
    EXPECT_EQ(Op(fid::SYS_DIV, N("7"), N("2")), "N:3.5");
    EXPECT_EQ(Op(fid::SYS_DIV, N("1"), N("3")), "N:0.333333333333333");
    EXPECT_EQ(Op(fid::SYS_PERCENT, N("7"), N("3")), "N:1");
    // The remainder takes the sign of the left operand: -7 is -2 times 3 with -1 left. Fractions
    // are kept as well, so 7.5 % 2 gives 1.5.
    EXPECT_EQ(Op(fid::SYS_PERCENT, N("-7"), N("3")), "N:-1");
    EXPECT_EQ(Op(fid::SYS_PERCENT, N("7.5"), N("2")), "N:1.5");
    EXPECT_EQ(Call(fid::SYS_UMINUS, {N("5")}), "N:-5");
    // Negating zero must not leave a minus sign in the text.
    EXPECT_EQ(Call(fid::SYS_UMINUS, {N("0")}), "N:0");
    EXPECT_EQ(Call(fid::SYS_UPLUS, {N("5.50")}), "N:5.5");
    // The product 1e400 is beyond the range of a double. It is reported as an error instead of
    // being returned as infinity, and this message names neither operation nor expression.
    EXPECT_EQ(Op(fid::SYS_MULT, N("1e200"), N("1e200")), "Exception: Floating point overflow");
}

TEST_F(Functions, LogicAndComparisons)
{
    // With other words for true and false set, the expected texts show that boolean results are
    // written with the report's words, here in the Windows-1252 code page.
    report.SetTrueValue("S\xEC");
    report.SetFalseValue("No");
    EXPECT_EQ(Op(fid::SYS_AND, B(true), B(false)), "B:No");
    EXPECT_EQ(Op(fid::SYS_OR, B(true), B(false)), "B:S\xEC");
    EXPECT_EQ(Call(fid::SYS_NOT, {B(false)}), "B:S\xEC");
    EXPECT_EQ(Op(fid::SYS_LT, S("a"), S("B")), "B:No");  // byte order: "B" before "a"
    EXPECT_EQ(Op(fid::SYS_GT, S("\xE0"), S("z")), "B:S\xEC");  // bytes compare unsigned
    EXPECT_EQ(Op(fid::SYS_EQ, S("abc"), S("ABC")), "B:No");
    EXPECT_EQ(Op(fid::SYS_EQ, S("abc"), S("abc")), "B:S\xEC");
    EXPECT_EQ(Op(fid::SYS_NOTEQ, S("abc"), S("ABC")), "B:S\xEC");
    // Numbers compare by value, not by text: 1.0 equals 1, and 2 is below 10 although "2" sorts
    // after "10".
    EXPECT_EQ(Op(fid::SYS_EQ, N("1.0"), N("1")), "B:S\xEC");
    EXPECT_EQ(Op(fid::SYS_LT, N("2"), N("10")), "B:S\xEC");
    EXPECT_EQ(Op(fid::SYS_LTEQ, N("2"), N("2")), "B:S\xEC");
    EXPECT_EQ(Op(fid::SYS_GTEQ, N("1"), N("2")), "B:No");
    EXPECT_EQ(Op(fid::SYS_GT, B(true), B(false)), "B:S\xEC");  // false before true
    // A date without a time equals midnight of that day, and one millisecond is enough to make a
    // difference.
    EXPECT_EQ(Op(fid::SYS_LT, D("{2024-01-01}"), D("{2024-01-01,00:00:00:001}")), "B:S\xEC");
    EXPECT_EQ(Op(fid::SYS_EQ, D("{2024-01-01}"), D("{2024-01-01,00:00:00:000}")), "B:S\xEC");
}

TEST_F(Functions, OperatorMessages)
{
    // The label is the operator as the message quotes it. It is not always the operator's sign:
    // SYS_NOTEQ is reported as "not equal".
    const struct {
        int id;
        const char* label;
    } ops[] = {
        {fid::SYS_AND, "\"&&\""},  {fid::SYS_OR, "\"||\""},  {fid::SYS_LTEQ, "\"<=\""},
        {fid::SYS_GTEQ, "\">=\""}, {fid::SYS_NOTEQ, "\"not equal\""}, {fid::SYS_MULT, "\"*\""},
        {fid::SYS_DIV, "\"/\""},   {fid::SYS_PERCENT, "\"%\""}, {fid::SYS_ADD, "\"+\""},
        {fid::SYS_SUB, "\"-\""},   {fid::SYS_GT, "\">\""},   {fid::SYS_LT, "\"<\""},
        {fid::SYS_EQ, "\"=\""},
    };
    for (const auto& o : ops) {
        SCOPED_TRACE(o.label);
        const std::string unknown = std::string("Exception: Operand type unknown. Operation ") + o.label + ", expression E";
        const std::string mismatch =
            std::string("Exception: Operator/operand type mismatch. Operation ") + o.label + ", expression E";
        // Comparisons look at whether both kinds agree before asking if they are known. An unknown
        // beside a string is therefore a mismatch for them, while two unknowns agree and get the
        // unknown message. The other operators test for unknown first.
        const bool comparison = o.id == fid::SYS_LTEQ || o.id == fid::SYS_GTEQ || o.id == fid::SYS_NOTEQ ||
                                o.id == fid::SYS_GT || o.id == fid::SYS_LT || o.id == fid::SYS_EQ;
        EXPECT_EQ(Op(o.id, Nothing(), N("1")), unknown);
        EXPECT_EQ(Op(o.id, N("1"), Pic()), unknown);
        EXPECT_EQ(Op(o.id, U(), U()), unknown);
        // One unknown kind: comparisons report the mismatch first.
        EXPECT_EQ(Op(o.id, U(), S("a")), comparison ? mismatch : unknown);
        EXPECT_EQ(Op(o.id, S("a"), B(true)), mismatch);
    }
    // No operand is converted to fit the other: a number plus a string is refused, not joined.
    // Strings have a "+" but no "-".
    EXPECT_EQ(Op(fid::SYS_ADD, N("1"), S("a")), "Exception: Operator/operand type mismatch. Operation \"+\", expression E");
    EXPECT_EQ(Op(fid::SYS_SUB, S("a"), S("b")), "Exception: Operator/operand type mismatch. Operation \"-\", expression E");
    EXPECT_EQ(Op(fid::SYS_ADD, D("{2024-01-01}"), S("b")),
              "Exception: Operator/operand type mismatch. Operation \"+\", expression E");
    EXPECT_EQ(Op(fid::SYS_AND, N("1"), B(true)), "Exception: Operator/operand type mismatch. Operation \"&&\", expression E");
    EXPECT_EQ(Op(fid::SYS_DIV, N("1"), N("0")), "Exception: Division by zero. Operation \"/\", expression E");
    EXPECT_EQ(Op(fid::SYS_PERCENT, N("1"), N("0")), "Exception: Division by zero. Operation \"%\", expression E");

    // Each unary operator is paired with one kind it must refuse. Here an argument of unknown kind
    // gets the same message as a missing one.
    const struct {
        int id;
        const char* label;
        TValueKind wrong;
    } unary[] = {{fid::SYS_UMINUS, "unary \"-\"", vkString},
                 {fid::SYS_UPLUS, "unary \"+\"", vkBoolean},
                 {fid::SYS_NOT, "not \"!\"", vkNumber}};
    for (const auto& o : unary) {
        SCOPED_TRACE(o.label);
        EXPECT_EQ(Call(o.id, {Nothing()}), std::string("Exception: Operand type unknown. Operation ") + o.label + ", expression E");
        EXPECT_EQ(Call(o.id, {U()}), std::string("Exception: Operand type unknown. Operation ") + o.label + ", expression E");
        EXPECT_EQ(Call(o.id, {Local("1", o.wrong)}),
                  std::string("Exception: Operator/operand type mismatch. Operation ") + o.label + ", expression E");
    }
    // A variable that does not exist fails when the operator reads it.
    EXPECT_EQ(Op(fid::SYS_ADD, Var("NOME"), N("1")), "EIOError: Get variable: report variable not found: NOME");
}

TEST_F(Functions, AssignmentAndSet)
{
    report.AddStringVariable("X", "old");
    // The target is the left operand, which Op passes last. The name is found without regard to
    // case, and the list entry takes the spelling of the assignment, hence x=1.
    EXPECT_EQ(Op(fid::SYS_LET, Var("x"), N("1")), "nil");
    EXPECT_EQ(report.VarList().Strings(0), "x=1");
    // Variable numbers start at 1, while the strings of VarList start at 0, so both lines look at
    // the same variable.
    EXPECT_EQ(report.VariableKind(1), vkNumber);
    // An assignment replaces the kind along with the text: X goes from number to boolean, then to
    // date and string.
    EXPECT_EQ(Op(fid::SYS_LET, Var("X"), B(true)), "nil");
    EXPECT_EQ(report.VariableText(1), "True");
    EXPECT_EQ(report.VariableKind(1), vkBoolean);
    EXPECT_EQ(Op(fid::SYS_LET, Var("X"), D("{2024-03-05}")), "nil");
    EXPECT_EQ(report.VariableText(1), "{2024-03-05,00:00:00:000}");
    // SET takes the variable first, in the order it is written, so it goes through Call and not
    // through Op.
    EXPECT_EQ(Call(fid::SET, {Var("X"), S("nuovo")}), "nil");
    EXPECT_EQ(report.VariableText(1), "nuovo");
    EXPECT_EQ(report.VariableKind(1), vkString);

    // Assigning does not create a variable; a missing one is an error.
    EXPECT_EQ(Op(fid::SYS_LET, Var("Y"), N("1")), "EIOError: Set variable: report variable not found: Y");
    EXPECT_EQ(Op(fid::SYS_LET, Nothing(), N("1")),
              "EIllegalFunctionUse: Illegal expression: E - variable expected as a left argument of operation \":=\"");
    // A literal and a variable with an empty name both have a holder but no usable identifier, and
    // so get another message than an argument without a holder.
    EXPECT_EQ(Op(fid::SYS_LET, N("2"), N("1")),
              "EIllegalFunctionUse: Illegal expression: E - variable identifier expected as a left argument of operation \":=\"");
    EXPECT_EQ(Op(fid::SYS_LET, Var(""), N("1")),
              "EIllegalFunctionUse: Illegal expression: E - variable identifier expected as a left argument of operation \":=\"");
    EXPECT_EQ(Op(fid::SYS_LET, Var("X"), Nothing()), "Exception: Right argument type unknown. Operation \":=\", expression E");
    EXPECT_EQ(Op(fid::SYS_LET, Var("X"), U()), "Exception: Right argument type unknown. Operation \":=\", expression E");

    EXPECT_EQ(Call(fid::SET, {Pic(), N("1")}),
              "EIllegalFunctionUse: Illegal function use: E - variable expected as a first argument of function \"SET\"");
    EXPECT_EQ(Call(fid::SET, {S("a"), N("1")}),
              "EIllegalFunctionUse: Illegal function use: E - variable identifier expected as a first argument of function \"SET\"");
    // SET tells a missing value from one of unknown kind, whereas ":=" answers both with the same
    // text.
    EXPECT_EQ(Call(fid::SET, {Var("X"), Nothing()}), "Exception: Second operand type unknown. Function \"SET\", expression E");
    EXPECT_EQ(Call(fid::SET, {Var("X"), U()}), "Exception: Operand type unknown. Function \"SET\", expression E");
    // The refused calls must have left X as it was.
    EXPECT_EQ(report.VariableText(1), "nuovo");
}

TEST_F(Functions, StringFunctions)
{
    // Tabs and line ends are trimmed as well as blanks, but only at the two ends.
    EXPECT_EQ(Call(fid::TRIM, {S(" \t a b \n")}), "S:a b");
    // Case conversion covers the accented letters above byte 127, one byte for one byte.
    EXPECT_EQ(Call(fid::UPPER, {S("citt\xE0 s\x9A")}), "S:CITT\xC0 S\x8A");
    EXPECT_EQ(Call(fid::LOWER, {S("CITT\xC0")}), "S:citt\xE0");
    // Positions start at 1. With a start below 1 the two forms differ: without a count the result
    // is empty, with a count reading begins at the first character, so both 0,2 and -3,2 give Ro.
    // A count past the end is cut short, and a negative one gives an empty string.
    const struct {
        std::vector<const char*> args;
        const char* expected;
    } mids[] = {
        {{"2"}, "S:oma"}, {{"9"}, "S:"},  {{"0"}, "S:"},         {{"4"}, "S:a"},
        {{"5"}, "S:"},    {{"2", "2"}, "S:om"}, {{"0", "2"}, "S:Ro"}, {{"-3", "2"}, "S:Ro"},
        {{"3", "10"}, "S:ma"}, {{"2", "-1"}, "S:"}, {{"5", "1"}, "S:"}, {{"4", "1"}, "S:a"},
    };
    // Three names for one function, so each row has to hold for each of them.
    for (int id : {fid::MID, fid::SUBSTR, fid::COPY})
        for (const auto& m : mids) {
            SCOPED_TRACE(std::string(m.args[0]) + (m.args.size() > 1 ? std::string(",") + m.args[1] : ""));
            std::vector<TFunctionArg> args = {S("Roma")};
            for (const char* a : m.args)
                args.push_back(N(a));
            EXPECT_EQ(Call(id, args), m.expected);
        }
    // The position has to be a whole number; 2.5 is neither rounded nor cut.
    EXPECT_EQ(Call(fid::MID, {S("Roma"), N("2.5")}), "EConvertError: '2.5' is not a valid integer value");
    // The text sought comes first and positions count from 1. The search respects case, and both
    // no match and an empty search text give 0.
    EXPECT_EQ(Call(fid::POS, {S("ma"), S("Roma")}), "N:3");
    EXPECT_EQ(Call(fid::POS, {S("MA"), S("Roma")}), "N:0");
    EXPECT_EQ(Call(fid::POS, {S(""), S("Roma")}), "N:0");
}

TEST_F(Functions, StrAndVal)
{
    // The arguments are value, width and decimals. The width pads on the left and never cuts:
    // 1234.5 with width 2 gives 1235. Given a width but no decimals, the value is rounded to a
    // whole number; with neither, it is written as it is. 999.996 gains a digit by rounding and
    // fills its seven places exactly. A negative value that rounds to zero loses its sign.
    const struct {
        std::vector<const char*> args;
        const char* expected;
    } strs[] = {
        {{"3.14159", "8", "2"}, "S:    3.14"}, {{"3.14159", "0", "2"}, "S:3.14"},
        {{"1234.5"}, "S:1234.5"},             {{"2.5", "5"}, "S:    3"},
        {{"-2.5", "0", "0"}, "S:-3"},         {{"1234.5", "2"}, "S:1235"},
        {{"0.005", "0", "2"}, "S:0.01"},      {{"-0.001", "0", "2"}, "S:0.00"},
        {{"999.996", "7", "2"}, "S:1000.00"}, {{"12", "-5", "1"}, "S:12.0"},
        {{"1e20", "0", "0"}, "S:100000000000000000000"}, {{"0.1"}, "S:0.1"},
    };
    for (const auto& s : strs) {
        SCOPED_TRACE(s.args[0]);
        std::vector<TFunctionArg> args;
        for (const char* a : s.args)
            args.push_back(N(a));
        EXPECT_EQ(Call(fid::STR, args), s.expected);
    }
    // The decimal point is "." whatever the regional settings.
    EXPECT_EQ(Call(fid::STR, {N("1234.5")}), "S:1234.5");

    // VAL never fails; text it cannot read in full becomes 0. A leading blank is accepted but a
    // trailing one is not. Under the Italian settings both comma and point serve as the decimal
    // sign, but a text with thousands separators does not read, so 1.234,5 gives 0.
    const struct {
        const char* text;
        const char* expected;
    } vals[] = {{"12,5", "N:12.5"}, {"abc", "N:0"}, {" -3", "N:-3"}, {"+4", "N:4"}, {"1e3", "N:1000"},
                {"1,5E-2", "N:0.015"}, {"12,5 ", "N:0"}, {"", "N:0"}, {"1.234,5", "N:0"}, {",5", "N:0.5"},
                {"1.5", "N:1.5"}, {"1e", "N:0"}};
    for (const auto& v : vals) {
        SCOPED_TRACE(v.text);
        EXPECT_EQ(Call(fid::VAL, {S(v.text)}), v.expected);
    }
    // The locale is taken from the report, so a second report is needed, with holders of its own.
    // Under US settings the comma is no decimal sign, and 12,5 becomes 0 instead of 12.5.
    TBaseReport us;
    us.SetFormatSettings(text::TFormatSettings::EnglishUS());
    TReportVariable src = TReportVariable::Local(&us), result = TReportVariable::Local(&us);
    src.SetAsString("12,5");
    TFunctionArg a;
    a.Variable = &src;
    std::vector<TFunctionArg> args = {a};
    CallBuiltin(fid::VAL, TFunctionCall{us, args, &result, "E", nullptr});
    EXPECT_EQ(result.GetText(), "0");
}

TEST_F(Functions, NumberFunctions)
{
    // INT cuts toward zero, giving -2 and not -3, and FRAC keeps the sign of its argument.
    EXPECT_EQ(Call(fid::INT, {N("-2.7")}), "N:-2");
    EXPECT_EQ(Call(fid::FRAC, {N("-1.5")}), "N:-0.5");
    // A negative second argument rounds to the left of the point: 1250 with -2 gives 1300. Halves
    // go away from zero, but on the double actually held: 1.005 times 100 comes out just under
    // 100.5 and drops to 1, while 2.675 times 100 comes out as 267.5 and rises to 2.68. The last
    // row is above the 32-bit integer range.
    const struct {
        std::vector<const char*> args;
        const char* expected;
    } rounds[] = {
        {{"2.5"}, "N:3"},          {{"-2.5"}, "N:-3"},         {{"2.4999"}, "N:2"},
        {{"1234", "-2"}, "N:1200"}, {{"1250", "-2"}, "N:1300"}, {{"-1250", "-2"}, "N:-1300"},
        {{"1.005", "2"}, "N:1"},   {{"2.675", "2"}, "N:2.68"}, {{"1.125", "2"}, "N:1.13"},
        {{"0"}, "N:0"},            {{"-0.4"}, "N:0"},          {{"12345678901.5"}, "N:12345678902"},
    };
    for (const auto& r : rounds) {
        SCOPED_TRACE(r.args[0]);
        std::vector<TFunctionArg> args;
        for (const char* a : r.args)
            args.push_back(N(a));
        EXPECT_EQ(Call(fid::ROUND, args), r.expected);
    }
    EXPECT_EQ(Call(fid::ROUND, {N("2.5"), N("1.5")}), "EConvertError: '1.5' is not a valid integer value");
    // A negative base works with a whole exponent, as -2 to the 3 gives -8, but -8 to the 0.5 has
    // no real result and is an error. Zero to the zero counts as 1, and zero to a negative power
    // is a division by zero.
    EXPECT_EQ(Call(fid::POWER, {N("2"), N("10")}), "N:1024");
    EXPECT_EQ(Call(fid::POWER, {N("2"), N("-1")}), "N:0.5");
    EXPECT_EQ(Call(fid::POWER, {N("0"), N("5")}), "N:0");
    EXPECT_EQ(Call(fid::POWER, {N("0"), N("0")}), "N:1");
    EXPECT_EQ(Call(fid::POWER, {N("4"), N("0.5")}), "N:2");
    EXPECT_EQ(Call(fid::POWER, {N("-2"), N("3")}), "N:-8");
    EXPECT_EQ(Call(fid::POWER, {N("0"), N("-1")}), "Exception: Floating point division by zero");
    EXPECT_EQ(Call(fid::POWER, {N("-8"), N("0.5")}), "Exception: Invalid floating point operation");
    // The exponent may be negative but must be whole, so 1.5 fails in the conversion, where POWER
    // would have computed a value.
    EXPECT_EQ(Call(fid::INTPOWER, {N("2"), N("10")}), "N:1024");
    EXPECT_EQ(Call(fid::INTPOWER, {N("2"), N("-2")}), "N:0.25");
    EXPECT_EQ(Call(fid::INTPOWER, {N("3"), N("0")}), "N:1");
    EXPECT_EQ(Call(fid::INTPOWER, {N("2"), N("1.5")}), "EConvertError: '1.5' is not a valid integer value");
    // In the picture the comma and the point are placeholders for grouping and decimals. The
    // characters written come from the report's locale, hence 1.234,50.
    EXPECT_EQ(Call(fid::FORMATFLOAT, {S("#,##0.00"), N("1234.5")}), "S:1.234,50");
    EXPECT_EQ(Call(fid::FORMATFLOAT, {S("000"), N("7")}), "S:007");
}

TEST_F(Functions, DateFunctions)
{
    // Every part of the date and time is different, so a function that picks the wrong part gives
    // a wrong result. The milliseconds do not appear in the converted texts.
    const char* when = "{2024-03-05,14:07:09:045}";
    EXPECT_EQ(Call(fid::DATETOSTR, {D(when)}), "S:05/03/2024");
    EXPECT_EQ(Call(fid::DATETIMETOSTR, {D(when)}), "S:05/03/2024 14:07:09");
    // A time of midnight is left out of the text.
    EXPECT_EQ(Call(fid::DATETIMETOSTR, {D("{2024-03-05}")}), "S:05/03/2024");
    EXPECT_EQ(Call(fid::TIMETOSTR, {D(when)}), "S:14:07:09");
    EXPECT_EQ(Call(fid::YEAR, {D(when)}), "N:2024");
    EXPECT_EQ(Call(fid::MONTH, {D(when)}), "N:3");
    EXPECT_EQ(Call(fid::DAY, {D(when)}), "N:5");
    // The string forms pad with zeros, four digits for the year and two for month and day, where
    // YEAR, MONTH and DAY return plain numbers.
    EXPECT_EQ(Call(fid::SYEAR, {D("{0987-01-02}")}), "S:0987");
    EXPECT_EQ(Call(fid::SMONTH, {D(when)}), "S:03");
    EXPECT_EQ(Call(fid::SDAY, {D(when)}), "S:05");
    EXPECT_EQ(Call(fid::DTOS, {D(when)}), "S:20240305");
    EXPECT_EQ(Call(fid::STRTODATE, {S("15/03/2024")}), "D:{2024-03-15}");
    EXPECT_EQ(Call(fid::STRTODATETIME, {S("15/03/2024 10:20:30")}), "D:{2024-03-15,10:20:30:000}");
    // A time alone is stored as a fraction of day zero, so its date part reads 1899-12-30.
    EXPECT_EQ(Call(fid::STRTOTIME, {S("10:20:30")}), "D:{1899-12-30,10:20:30:000}");
    EXPECT_EQ(Call(fid::STRTODATE, {S("xx")}), "EConvertError: 'xx' is not a valid date");
    EXPECT_EQ(Call(fid::STOD, {S("20240229")}), "D:{2024-02-29}");
    // STOD fails in stages: seven characters break the YYYYMMDD shape, 20230229 has the shape but
    // names no real day, and 2024ab01 fails when its month is read as a number.
    EXPECT_EQ(Call(fid::STOD, {S("2024229")}),
              "Exception: Operand of string type YYYYMMDD expected. Function \"STOD\", expression E");
    EXPECT_EQ(Call(fid::STOD, {S("20230229")}), "EConvertError: Invalid argument to date encode");
    EXPECT_EQ(Call(fid::STOD, {S("2024ab01")}), "EConvertError: 'ab' is not a valid integer value");

    // YEAR of a string variable is refused; of STRTODATE of it, accepted.
    report.AddStringVariable("D", "15/03/2024");
    // YEAR goes by the kind of its argument, not by whether the text looks like a date.
    EXPECT_EQ(Call(fid::YEAR, {Var("D")}),
              "Exception: Operand of date/time type expected. Function \"YEAR\", expression E");
    // The result of STRTODATE is handed on as the argument of YEAR, the way a nested call passes
    // its value.
    TReportVariable date = TReportVariable::Local(&report);
    std::vector<TFunctionArg> args = {Var("D")};
    CallBuiltin(fid::STRTODATE, TFunctionCall{report, args, &date, "E", nullptr});
    TFunctionArg d;
    d.Variable = &date;
    EXPECT_EQ(Call(fid::YEAR, {d}), "N:2024");

    const text::TDateTime fixed = text::EncodeDate(2025, 6, 7) + text::EncodeTime(8, 9, 10, 11);
    // With a fixed clock the three functions can be compared exactly. DATE keeps the day with the
    // time at midnight, and TIME keeps the time on day zero.
    text::SetClock([fixed] { return fixed; });
    EXPECT_EQ(Call(fid::NOW, {}), "D:{2025-06-07,08:09:10:011}");
    EXPECT_EQ(Call(fid::DATE, {}), "D:{2025-06-07,00:00:00:000}");
    EXPECT_EQ(Call(fid::TIME, {}), "D:{1899-12-30,08:09:10:011}");
    // The clock is set for the whole program and not for this report, so the fixed time must not
    // stay in place for the tests that follow.
    text::SetClock({});
}

TEST_F(Functions, KindMessagesOfNamedFunctions)
{
    // Each row names a function of one argument, the word for the kind it accepts and a kind it
    // must refuse.
    const struct {
        int id;
        const char* name;
        const char* expected;  // the accepted kind's word
        TValueKind wrong;
    } one[] = {
        {fid::TRIM, "TRIM", "string", vkNumber},          {fid::UPPER, "UPPER", "string", vkNumber},
        {fid::LOWER, "LOWER", "string", vkDate},          {fid::VAL, "VAL", "string", vkNumber},
        {fid::INT, "INT", "numeric", vkString},           {fid::FRAC, "FRAC", "numeric", vkString},
        {fid::DATETOSTR, "DATETOSTR", "date/time", vkString},
        {fid::DATETIMETOSTR, "DATETIMETOSTR", "date/time", vkString},
        {fid::TIMETOSTR, "TIMETOSTR", "date/time", vkNumber},
        {fid::STRTODATE, "STRTODATE", "string", vkDate},
        {fid::STRTODATETIME, "STRTODATETIME", "string", vkDate},
        {fid::STRTOTIME, "STRTOTIME", "string", vkNumber},
        {fid::YEAR, "YEAR", "date/time", vkString},       {fid::MONTH, "MONTH", "date/time", vkString},
        {fid::DAY, "DAY", "date/time", vkString},         {fid::SYEAR, "SYEAR", "date/time", vkString},
        {fid::SMONTH, "SMONTH", "date/time", vkString},   {fid::SDAY, "SDAY", "date/time", vkString},
        {fid::DTOS, "DTOS", "date/time", vkBoolean},      {fid::STOD, "STOD", "string", vkDate},
    };
    for (const auto& f : one) {
        SCOPED_TRACE(f.name);
        const std::string tail = std::string("Function \"") + f.name + "\", expression E";
        EXPECT_EQ(Call(f.id, {Nothing()}), "Exception: Operand type unknown. " + tail);
        EXPECT_EQ(Call(f.id, {Pic()}), "Exception: Operand type unknown. " + tail);
        // For these functions an unknown kind gets the same answer as a wrong one. Only an
        // argument without a value holder or field is reported as unknown, which differs from the
        // unary operators.
        EXPECT_EQ(Call(f.id, {U()}), std::string("Exception: Operand of ") + f.expected + " type expected. " + tail);
        EXPECT_EQ(Call(f.id, {Local("1", f.wrong)}), std::string("Exception: Operand of ") + f.expected + " type expected. " + tail);
    }

    const std::string mid = "Functions \"MID\", \"COPY\", \"SUBSTR\", expression E";
    const std::string midIn = "functions \"MID\", \"COPY\", \"SUBSTR\", expression E";
    // Operands are checked from left to right, so each row puts its fault after operands that are
    // in order, and the message names the position of the first bad one. The texts are compared
    // exactly, so wording that varies between rows, such as "Function" and "Functions", has to be
    // kept. FORMATFLOAT appears in its messages as FLOATFORMAT.
    const struct {
        int id;
        std::vector<int> kinds;  // 0 nothing, 1 string, 2 number
        const char* expected;
    } many[] = {
        {fid::MID, {0, 2}, "First operand type unknown. Functions \"MID\", \"COPY\", \"SUBSTR\", expression E"},
        {fid::SUBSTR, {2, 2}, "First operand of string type expected in functions \"MID\", \"COPY\", \"SUBSTR\", expression E"},
        {fid::COPY, {1, 0}, "Second operand type unknown. Functions \"MID\", \"COPY\", \"SUBSTR\", expression E"},
        {fid::MID, {1, 1}, "Second operand of numeric type expected in functions \"MID\", \"COPY\", \"SUBSTR\", expression E"},
        {fid::MID, {1, 2, 0}, "Third operand type unknown. Functions \"MID\", \"COPY\", \"SUBSTR\", expression E"},
        {fid::MID, {1, 2, 1}, "Third operand of numeric type expected in functions \"MID\", \"COPY\", \"SUBSTR\", expression E"},
        {fid::STR, {0}, "First operand type unknown. Functions \"STR\", expression E"},
        {fid::STR, {1}, "First operand of numeric type expected in function \"STR\", expression E"},
        {fid::STR, {2, 0}, "Second operand type unknown. Function \"STR\", expression E"},
        {fid::STR, {2, 1}, "Second operand of numeric type expected in functions \"STR\", expression E"},
        {fid::STR, {2, 2, 0}, "Third operand type unknown. Function \"STR\", expression E"},
        {fid::STR, {2, 2, 1}, "Third operand of numeric type expected in function \"STR\", expression E"},
        {fid::ROUND, {0}, "First operand type unknown. Functions \"ROUND\", expression E"},
        {fid::ROUND, {1}, "First operand of numeric type expected in function \"ROUND\", expression E"},
        {fid::ROUND, {2, 0}, "Second operand type unknown. Function \"ROUND\", expression E"},
        {fid::ROUND, {2, 1}, "Second operand of numeric type expected in functions \"ROUND\", expression E"},
        {fid::FORMATFLOAT, {0, 2}, "First operand type unknown. Functions \"FLOATFORMAT\", expression E"},
        {fid::FORMATFLOAT, {2, 2}, "First operand of string type expected in function \"FLOATFORMAT\", expression E"},
        {fid::FORMATFLOAT, {1, 0}, "Second operand type unknown. Function \"FLOATFORMAT\", expression E"},
        {fid::FORMATFLOAT, {1, 1}, "Second operand of numeric type expected in functions \"FLOATFORMAT\", expression E"},
        {fid::POWER, {0, 2}, "First operand type unknown. Functions \"POWER\", expression E"},
        {fid::POWER, {1, 2}, "First operand of numeric type expected in function \"POWER\", expression E"},
        {fid::POWER, {2, 0}, "Second operand type unknown. Function \"POWER\", expression E"},
        {fid::POWER, {2, 1}, "Second operand of numeric type expected in functions \"POWER\", expression E"},
        {fid::INTPOWER, {0, 2}, "First operand type unknown. Functions \"INTPOWER\", expression E"},
        {fid::INTPOWER, {1, 2}, "First operand of numeric type expected in function \"INTPOWER\", expression E"},
        {fid::INTPOWER, {2, 0}, "Second operand type unknown. Function \"INTPOWER\", expression E"},
        {fid::INTPOWER, {2, 1}, "Second operand of integer numeric type expected in functions \"INTPOWER\", expression E"},
        {fid::POS, {0, 1}, "First operand type unknown. Function \"POS\", expression E"},
        {fid::POS, {2, 1}, "First operand of string type expected in function \"POS\", expression E"},
        {fid::POS, {1, 0}, "Second operand type unknown. Functions \"POS\", expression E"},
        {fid::POS, {1, 2}, "Second operand of string type expected in functions \"POS\", expression E"},
        {fid::SYS_IIF_TEST, {0}, "First operand type unknown. Function \"IIF\", expression E"},
        {fid::SYS_IIF_TEST, {2}, "First operand of boolean type expected in function \"IIF\", expression E"},
    };
    for (const auto& m : many) {
        SCOPED_TRACE(m.expected);
        std::vector<TFunctionArg> args;
        for (int k : m.kinds)
            args.push_back(k == 0 ? Nothing() : (k == 1 ? S("1") : N("1")));
        EXPECT_EQ(Call(m.id, args), std::string("Exception: ") + m.expected);
    }
}

TEST_F(Functions, IifTakesTheChosenBranchWithItsKind)
{
    // IIF(A > 0, "pos", 1/0) with A = 5: the test runs, the false branch is
    // never evaluated (it reaches IIF as nothing).
    report.AddFloatVariable("A", 5);
    // The steps of a conditional are run by hand: the comparison writes to gt, the test reads it
    // and writes to test, and IIF takes that as its first argument.
    TReportVariable gt = TReportVariable::Local(&report), test = TReportVariable::Local(&report);
    // The right operand comes first, so this is A > 0 and not 0 > A.
    std::vector<TFunctionArg> cmp = {N("0"), Var("A")};
    CallBuiltin(fid::SYS_GT, TFunctionCall{report, cmp, &gt, "IIF(A>0,\"pos\",1/0)", nullptr});
    TFunctionArg g;
    g.Variable = &gt;
    std::vector<TFunctionArg> t = {g};
    CallBuiltin(fid::SYS_IIF_TEST, TFunctionCall{report, t, &test, "IIF(A>0,\"pos\",1/0)", nullptr});
    TFunctionArg c;
    c.Variable = &test;
    EXPECT_EQ(Call(fid::IIF, {c, S("pos"), Nothing()}), "S:pos");
    // Had the false branch been evaluated, it would have failed.
    EXPECT_EQ(Op(fid::SYS_DIV, N("1"), N("0")), "Exception: Division by zero. Operation \"/\", expression E");

    // The value and kind of the chosen branch become the result, and the number is written afresh,
    // 5.0 as 5.
    EXPECT_EQ(Call(fid::IIF, {B(false), Nothing(), N("5.0")}), "N:5");
    EXPECT_EQ(Call(fid::IIF, {B(true), D("{2024-01-02}"), Nothing()}), "D:{2024-01-02,00:00:00:000}");
    // A chosen branch that is nothing leaves the result unknown and raises no error. The other
    // branch is not used in its place.
    EXPECT_EQ(Call(fid::IIF, {B(true), Nothing(), S("x")}), "U:");
    EXPECT_EQ(Call(fid::IIF, {B(true), U(), S("x")}), "U:");
    // A branch that is present but has no usable kind is an error, reported by the position of the
    // chosen branch.
    EXPECT_EQ(Call(fid::IIF, {B(true), Pic(), S("x")}), "Exception: Second operand type unknown. Function \"IIF\", expression E");
    EXPECT_EQ(Call(fid::IIF, {B(false), S("x"), Pic()}), "Exception: Third operand type unknown. Function \"IIF\", expression E");
    // The test step passes its condition through as a boolean, which is what IIF then reads.
    EXPECT_EQ(Call(fid::SYS_IIF_TEST, {B(true)}), "B:True");
    EXPECT_EQ(Call(fid::SYS_IIF_TRUE, {S("x")}), "U:");  // markers compute nothing
}

TEST_F(Functions, ConditionsBracketsAndVar)
{
    FakeDataSet ds;
    FakeField flag(TFieldType::ftBoolean, &ds);
    // The flag stays true throughout, so a false result further down can only come from the data
    // set being at its end.
    flag.Flag = true;
    for (int id : {fid::IF, fid::WHILE, fid::ELSIF}) {
        SCOPED_TRACE(id);
        EXPECT_EQ(Call(id, {S("TRUE")}), "B:True");  // no kind check
        // The text decides: "1" is not the word for true, so the number 1 counts as false.
        EXPECT_EQ(Call(id, {N("1")}), "B:False");
        ds.AtEnd = false;
        EXPECT_EQ(Call(id, {Fld(&flag)}), "B:True");
        // A condition on a field turns false at the end of its data set whatever the field holds,
        // so a WHILE on a field stops there.
        ds.AtEnd = true;
        EXPECT_EQ(Call(id, {Fld(&flag)}), "B:False");
    }

    // The result is a string with the decimal sign of the locale, 2,5, while a number result keeps
    // the point.
    EXPECT_EQ(Call(fid::BRACKETS, {N("2.5")}), "S:2,5");
    report.AddFloatVariable("X", 3.25);
    EXPECT_EQ(Call(fid::BRACKETS, {Var("x")}), "S:3,25");
    EXPECT_EQ(Call(fid::BRACKETS, {Var("Y")}), "EIllegalFunctionUse: Illegal expression: E - report variable Y not found");
    EXPECT_EQ(Call(fid::BRACKETS, {Fld(&flag)}),
              "EIllegalFunctionUse: Illegal brackets use in expression: E - result type udfrTReportVariable expected inside the brackets");
    EXPECT_EQ(Call(fid::BRACKETS, {Nothing()}),
              "EIllegalFunctionUse: Illegal brackets use in expression: E - result type udfrTReportVariable expected inside the brackets");

    // x already exists as X and is not added again, so the list holds X, A and B. New variables
    // start as empty strings.
    EXPECT_EQ(Call(fid::VAR, {Var("A"), Var("x"), Var("B")}), "nil");
    EXPECT_EQ(report.VarList().Count(), 3);
    EXPECT_EQ(report.VarList().Strings(1), "A=");
    // Number 2 is A, the same variable as Strings(1).
    EXPECT_EQ(report.VariableKind(2), vkString);
    EXPECT_EQ(report.VarList().Strings(2), "B=");
    // The arguments are all checked before a variable is created, so the valid C in front of the
    // literal is not added either.
    EXPECT_EQ(Call(fid::VAR, {Var("C"), S("lit")}),
              "EIllegalFunctionUse: Illegal function use: E - VAR function may be used only with variable identifiers");
    EXPECT_EQ(Call(fid::VAR, {Var(" ")}),
              "EIllegalFunctionUse: Illegal function use: E - VAR function may be used only with variable identifiers");
    EXPECT_EQ(report.FindVariable("C"), 0);  // nothing is added when an argument is refused

    // The preparation step alone (a call read in skip mode) creates the variables too.
    std::vector<TFunctionArg> args = {Var("D")};
    PrepareBuiltin(fid::VAR, TFunctionCall{report, args, nullptr, "E", nullptr});
    // D comes after X, A and B. A call that is skipped thus still declares its variables for the
    // expressions that follow.
    EXPECT_EQ(report.FindVariable("D"), 4);
}

TEST_F(Functions, FieldArguments)
{
    FakeDataSet ds;
    FakeField integer(TFieldType::ftInteger, &ds);
    integer.Number = 7.9;  // read as a 32-bit integer: 7
    FakeField money(TFieldType::ftCurrency, &ds);
    money.Number = 2.5;
    FakeField name(TFieldType::ftString, &ds);
    name.Text = "Rossi";
    FakeField when(TFieldType::ftDate, &ds);
    when.When = text::EncodeDate(2024, 1, 1);
    FakeField bcd(TFieldType::ftBCD, &ds);
    EXPECT_EQ(Op(fid::SYS_ADD, Fld(&integer), N("1")), "N:8");
    // The integer field contributes 7 and not 7.9, so the product is 2.5 times 7.
    EXPECT_EQ(Op(fid::SYS_MULT, Fld(&money), Fld(&integer)), "N:17.5");
    EXPECT_EQ(Op(fid::SYS_ADD, S("Sig. "), Fld(&name)), "S:Sig. Rossi");
    EXPECT_EQ(Op(fid::SYS_ADD, Fld(&when), N("1")), "D:{2024-01-02,00:00:00:000}");
    // A BCD field has no kind the operators know, so it is treated like a missing operand.
    EXPECT_EQ(Op(fid::SYS_ADD, Fld(&bcd), N("1")), "Exception: Operand type unknown. Operation \"+\", expression E");
    EXPECT_EQ(Call(fid::YEAR, {Fld(&when)}), "N:2024");
    // The result of IIF takes the kind of the field's type, and the value goes through the integer
    // reading again.
    EXPECT_EQ(Call(fid::IIF, {B(true), Fld(&integer), Nothing()}), "N:7");
    report.AddStringVariable("T", "");
    EXPECT_EQ(Call(fid::SET, {Var("T"), Fld(&money)}), "nil");
    // The value is stored with a decimal point, although the report's locale writes a comma.
    EXPECT_EQ(report.VariableText(1), "2.5");
    EXPECT_EQ(report.VariableKind(1), vkNumber);

    // The field types listed here and the value kind each one is read as. Memo and wide strings
    // count as strings, a time alone as a date, and BCD, binary and graphic types have no kind.
    const struct {
        TFieldType type;
        TValueKind kind;
    } kinds[] = {
        {TFieldType::ftString, vkString},   {TFieldType::ftMemo, vkString},      {TFieldType::ftFixedChar, vkString},
        {TFieldType::ftWideString, vkString}, {TFieldType::ftSmallint, vkNumber}, {TFieldType::ftInteger, vkNumber},
        {TFieldType::ftWord, vkNumber},     {TFieldType::ftFloat, vkNumber},     {TFieldType::ftCurrency, vkNumber},
        {TFieldType::ftAutoInc, vkNumber},  {TFieldType::ftLargeint, vkNumber},  {TFieldType::ftBoolean, vkBoolean},
        {TFieldType::ftDate, vkDate},       {TFieldType::ftTime, vkDate},        {TFieldType::ftDateTime, vkDate},
        {TFieldType::ftBCD, vkUnknown},     {TFieldType::ftBlob, vkUnknown},     {TFieldType::ftGraphic, vkUnknown},
        {TFieldType::ftBytes, vkUnknown},   {TFieldType::ftVarBytes, vkUnknown}, {TFieldType::ftUnknown, vkUnknown},
    };
    for (const auto& k : kinds)
        EXPECT_EQ(FieldKind(k.type), k.kind) << static_cast<int>(k.type);
}

TEST_F(Functions, RunStateFunctionsOutsideARun)
{
    // Without a run there is no data set to name; the aggregates still check
    // their first argument.
    for (const char* name : {"SUM", "CTN", "CTS"}) {
        SCOPED_TRACE(name);
        // The id is looked up by name. Call passes no run context, so the first argument is
        // resolved as a report variable, and its failure is what shows.
        EXPECT_EQ(Call(FindBuiltinFunction(name)->Id, {Var("A"), Var("T")}),
                  "EIllegalFunctionUse: Illegal function use: E - report variable A not found");
    }
    for (const char* name : {"EOF", "BOF", "NEXT", "PRIOR", "FIRST", "LAST"}) {
        SCOPED_TRACE(name);
        // Without a run no alias can be resolved, so these functions fail with the same message as
        // for an unknown alias.
        EXPECT_EQ(Call(FindBuiltinFunction(name)->Id, {Var("A")}),
                  "EIllegalFunctionUse: Illegal function use: E - dataset alias not found: A");
    }
}

// The run state of the aggregate tests: whether the reset is due.
class FakeRun : public TFunctionContext {
public:
    // Stands for the moment when totals start again. An aggregate asks for it on each call and
    // sets its variable to zero before adding when it is true.
    bool ResetDue = true;
    // Null until a test sets it, and until then the alias T is not found either.
    FakeDataSet* DataSet = nullptr;
    TDataSet* FindDataSet(std::string_view alias) override { return alias == "T" ? DataSet : nullptr; }
    bool AggregateResetDue() const override { return ResetDue; }
};

TEST_F(Functions, AggregatesResetAndAdd)
{
    FakeDataSet ds;
    FakeField amount(TFieldType::ftFloat, &ds);
    FakeRun run;
    // Call cannot be used here, as it passes no run. Aggregates return nothing and write to the
    // report variable named in their second argument, so the result pointer is null.
    auto call = [&](int id, std::vector<TFunctionArg> args) {
        const TFunctionCall c{report, args, nullptr, "E", &run};
        CallBuiltin(id, c);
    };
    auto total = [&](const char* name) { return report.VariableText(report.FindVariable(name)); };
    TFunctionArg field;
    field.Field = &amount;

    amount.Number = 2.5;
    call(fid::SUM, {field, Var("TOT")});  // created as a number 0, reset, then added
    EXPECT_EQ(total("TOT"), "2.5");
    EXPECT_EQ(report.VariableKind(report.FindVariable("TOT")), vkNumber);
    run.ResetDue = false;
    // No reset is due now, so 2.5 is added to the 2.5 already there.
    call(fid::SUM, {field, Var("TOT")});
    EXPECT_EQ(total("TOT"), "5");
    ds.AtEnd = true;  // a field of a data set at its end adds nothing
    call(fid::SUM, {field, Var("TOT")});
    EXPECT_EQ(total("TOT"), "5");
    run.ResetDue = true;
    // The word is recognised in small letters and with a trailing blank.
    TFunctionArg noReset = Var("noreset ");
    // A reset is due, but the third argument suppresses it, and 5 becomes 6. In the next call
    // another word has no such effect: the total is cleared first and ends at 1.
    call(fid::SUM, {N("1"), Var("TOT"), noReset});  // NORESET: never reset by the call
    EXPECT_EQ(total("TOT"), "6");
    call(fid::SUM, {N("1"), Var("TOT"), Var("OTHER")});  // any other third word: the reset rule
    EXPECT_EQ(total("TOT"), "1");

    ds.AtEnd = false;
    // CTN counts numbers other than zero and CTS texts that are not blank, so neither counts this
    // record, yet both variables are created with 0.
    amount.Number = 0;
    amount.Text = "  ";
    call(fid::CTN, {field, Var("K")});
    call(fid::CTS, {field, Var("C")});
    EXPECT_EQ(total("K"), "0");
    EXPECT_EQ(total("C"), "0");
    run.ResetDue = false;
    // A negative number is not zero and is counted. CTS adds one for "x" and one for " y ", whose
    // blanks do not make it empty, which gives 2.
    amount.Number = -1;
    amount.Text = "x";
    call(fid::CTN, {field, Var("K")});
    call(fid::CTS, {field, Var("C")});
    call(fid::CTS, {S(" y "), Var("C")});
    EXPECT_EQ(total("K"), "1");
    EXPECT_EQ(total("C"), "2");

    // Skip mode runs only the preparation: the accumulator is created and reset.
    run.ResetDue = true;
    // The first argument is left empty, as a skipped call has no value to offer. The preparation
    // step needs just the accumulator's name.
    const std::vector<TFunctionArg> skipped{TFunctionArg{}, Var("SKIP")};
    PrepareBuiltin(fid::SUM, TFunctionCall{report, skipped, nullptr, "E", &run});
    EXPECT_EQ(total("SKIP"), "0");

    // The data-set functions name a data set by its alias.
    run.DataSet = &ds;
    TReportVariable result = TReportVariable::Local(&report);
    // The alias is passed as a bound name and looked up through the run, not among the report
    // variables; no variable T exists here.
    const std::vector<TFunctionArg> alias{Var("T")};
    CallBuiltin(fid::EOF_, TFunctionCall{report, alias, &result, "E", &run});
    // AtEnd was set back to false above, so the data set is not at its end.
    EXPECT_FALSE(result.GetAsBoolean());
}

} // namespace

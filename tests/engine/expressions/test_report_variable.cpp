// Template values: the variable list, the accessor's conversions and the
// report's variable operations.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>

#include "engine/base_report.h"
#include "engine/errors.h"
#include "engine/expressions/report_variable.h"
#include "text/conversions.h"
#include "text/errors.h"

namespace {

// Runs f and returns "<Class>: <message>" of what it throws ("" when nothing).
std::string Failure(const std::function<void()>& f)
{
    // Catches only Exception and classes derived from it. Anything else leaves the helper and
    // fails the running test. Since "" comes back when nothing is thrown, a comparison with an
    // expected message also fails if f unexpectedly succeeds.
    try {
        f();
    } catch (const Exception& e) {
        return std::string(e.ClassName()) + ": " + e.Message();
    }
    return "";
}

TEST(VarList, NameIsTextBeforeFirstEqualsAndValueEverythingAfter)
{
    TVarList l;
    // Only the first "=" separates, so this line has the name "url" and the value "a=b".
    l.AddWithKind("url=a=b", vkString);
    l.Add("novalue");
    l.Add("=x");
    EXPECT_EQ(l.Names(0), "url");
    EXPECT_EQ(l.ValueFromIndex(0), "a=b");
    EXPECT_EQ(l.ValueFromIndex(1), "");
    EXPECT_EQ(l.IndexOfName("URL"), 0);
    EXPECT_EQ(l.IndexOfName("novalue"), -1);  // a line without "=" is never found
    EXPECT_EQ(l.IndexOfName(""), -1);         // nor one with an empty name
    EXPECT_EQ(l.Kind(1), vkUnknown);          // no holder
    // A line added without a kind can be given one later. The copy below is taken after this, so
    // it must carry the kind along with the text.
    l.SetKind(1, vkDate);
    EXPECT_EQ(l.Kind(1), vkDate);
    TVarList copy(l);
    EXPECT_EQ(copy.Strings(0), "url=a=b");
    EXPECT_EQ(copy.Kind(0), vkString);
    EXPECT_EQ(copy.Kind(1), vkDate);
    EXPECT_EQ(copy.Kind(2), vkUnknown);
    l.Delete(0);
    EXPECT_EQ(l.Count(), 2);
    EXPECT_EQ(copy.Count(), 3);  // copies are independent
}

TEST(Report, AddFindAndRead)
{
    TBaseReport r;
    r.AddStringVariable("Nome", "Mario");
    r.AddStringVariable("  Citta ", "Roma");
    r.AddFloatVariable("Importo", 2.5);
    for (const char* name : {"Nome", "NOME", "nome", "nOmE"})
        EXPECT_EQ(r.FindVariable(name), 1) << name;
    EXPECT_EQ(r.FindVariable("Citta"), 2);
    EXPECT_EQ(r.FindVariable("  Citta "), 0);  // stored trimmed, the given name is not trimmed
    EXPECT_EQ(r.VarList().Strings(1), "Citta=Roma");
    EXPECT_EQ(r.VariableText(3), "2.5");
    EXPECT_EQ(r.VariableKind(3), vkNumber);
    EXPECT_EQ(r.VariableKind(1), vkString);
    EXPECT_EQ(r.FindVariable("Altro"), 0);
    // The duplicate check ignores case as the lookup does, and the message quotes the name as the
    // caller spelled it.
    EXPECT_EQ(Failure([&] { r.AddStringVariable("NOME", "x"); }),
              "EIOError: Can't add report variable NOME - variable already exists");
    EXPECT_EQ(Failure([&] { r.AddFloatVariable("importo", 1); }),
              "EIOError: Can't add report variable importo - variable already exists");
    EXPECT_EQ(r.VarList().Count(), 3);  // failures leave the list alone
    r.ClearVariables();
    EXPECT_EQ(r.VarList().Count(), 0);
    // The list is empty here, yet asking for an accessor does not throw. It comes back carrying
    // the requested name.
    EXPECT_EQ(r.VariableByName("x").Name(), "x");
}

TEST(Report, WritingThroughAnAccessorTakesItsSpellingOfTheName)
{
    TBaseReport r;
    r.AddStringVariable("Nome", "x");
    TReportVariable& v = r.VariableByName("nome");
    // The write replaces the whole line, not just the part after "=". "Nome=x" becomes "nome=42",
    // and the kind changes from string to number with it.
    v.SetAsInteger(42);
    EXPECT_EQ(r.VarList().Strings(0), "nome=42");
    EXPECT_EQ(r.VariableKind(1), vkNumber);
    // A line without a holder gets one on write.
    r.VarList().Add("SENZA=1");
    r.VariableByName("SENZA").SetAsString("y");
    EXPECT_EQ(r.VariableKind(2), vkString);
}

TEST(Report, MissingVariableMessages)
{
    TBaseReport r;
    TReportVariable v(&r);
    v.MakeLocal(false);
    // Bind does not look the name up, so a missing variable shows only when a value or kind is
    // read or written.
    v.Bind("X");
    EXPECT_EQ(Failure([&] { (void)v.GetAsString(); }), "EIOError: Get variable: report variable not found: X");
    EXPECT_EQ(Failure([&] { (void)v.GetValueKind(); }), "EIOError: Get variable: report variable not found: X");
    // Writing does not create the missing variable, which is why the list is still empty
    // afterwards.
    EXPECT_EQ(Failure([&] { v.SetAsFloat(1); }), "EIOError: Set variable: report variable not found: X");
    EXPECT_EQ(r.VarList().Count(), 0);
}

TEST(ReportVariable, NewAccessorIsLocalExactlyWithoutOwner)
{
    TBaseReport r;
    TReportVariable a;
    TReportVariable b(&r);
    EXPECT_TRUE(a.IsLocal());
    EXPECT_FALSE(b.IsLocal());
    EXPECT_EQ(a.GetValueKind(), vkUnknown);
    EXPECT_EQ(a.GetText(), "");
    a.SetAsString("abc");
    a.MakeLocal(true);  // same flag: nothing changes
    EXPECT_EQ(a.GetText(), "abc");
    // A local accessor can still have an owner. It keeps its value itself, so no variable has to
    // exist in the report, while the report's settings still apply to its conversions.
    TReportVariable l = TReportVariable::Local(&r);
    EXPECT_TRUE(l.IsLocal());
    l.SetAsString("x");
    l.MakeLocal(false);
    l.MakeLocal(true);  // flag changed twice: value and kind cleared
    EXPECT_EQ(l.GetText(), "");
    EXPECT_EQ(l.GetValueKind(), vkUnknown);
}

struct FloatCase {
    double value;
    const char* stored;
};

TEST(ReportVariable, SetAsFloatStoresTheGeneralFormWithAPoint)
{
    // At most 15 significant digits are kept: 1/3 gives fifteen 3s, and 123456789012345678 is
    // rounded to 1.23456789012346E17. Small values switch to an exponent between 0.00001, stored
    // in full, and 0.000001, stored as 1E-6.
    const FloatCase cases[] = {
        {2.5, "2.5"},       {-2.5, "-2.5"},  {100, "100"},          {0, "0"},
        {1.0 / 3, "0.333333333333333"},      {1e-7, "1E-7"},        {0.00001, "0.00001"}, {0.000001, "1E-6"},
        {123456789012345678.0, "1.23456789012346E17"},              {0.0001, "0.0001"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.stored);
        // The stored text must not depend on the region, so each value has to give the same text
        // under decimal comma and decimal point settings.
        for (const auto& fs : {text::TFormatSettings::Italian(), text::TFormatSettings::EnglishUS()}) {
            TBaseReport r;
            r.SetFormatSettings(fs);
            TReportVariable v = TReportVariable::Local(&r);
            v.SetAsFloat(c.value);
            EXPECT_EQ(v.GetText(), c.stored);
            EXPECT_EQ(v.GetValueKind(), vkNumber);
        }
    }
}

TEST(ReportVariable, NumbersReadInTheRegionalNotation)
{
    TBaseReport r;  // Italian
    TReportVariable v = TReportVariable::Local(&r);
    v.SetAsFloat(2.5);
    // The stored text is still "2.5". The comma appears only on reading, because the kind is
    // number; the same text stored as a string is returned untouched below.
    EXPECT_EQ(v.GetAsString(), "2,5");
    v.SetTextAndKind("1.5", vkNumber);
    EXPECT_DOUBLE_EQ(v.GetAsFloat(), 1.5);
    v.SetTextAndKind("12,5", vkString);  // a user's answer with a decimal comma
    EXPECT_DOUBLE_EQ(v.GetAsFloat(), 12.5);
    v.SetAsString("2.5");
    EXPECT_EQ(v.GetAsString(), "2.5");  // strings are not converted
    // Blank text reads as zero instead of raising a conversion error.
    for (const char* blank : {"", "   "}) {
        v.SetAsString(blank);
        EXPECT_EQ(v.GetAsFloat(), 0);
        EXPECT_EQ(v.GetAsInteger(), 0);
    }
    // Integer reading accepts no decimal part, not even a zero one.
    v.SetAsString("3.0");
    EXPECT_EQ(Failure([&] { (void)v.GetAsInteger(); }), "EConvertError: '3.0' is not a valid integer value");
    v.SetAsString("abc");
    EXPECT_EQ(Failure([&] { (void)v.GetAsFloat(); }), "EConvertError: 'abc' is not a valid floating point value");
    // numbers typed with thousands separators; what read before reads the same
    const struct {
        const char* text;
        double value;
    } grouped[] = {{"1.234,56", 1234.56}, {"12.345.678,9", 12345678.9}, {"1.250.000", 1250000},
                   {"-1.250,5", -1250.5},  {"185.000", 185},          {"1.5", 1.5}, {"1250,00", 1250}};
    // A single point with no comma is a decimal point, so "185.000" is 185. Points count as
    // thousands separators when there are several, as in "1.250.000", or when a decimal comma
    // follows, as in "1.234,56".
    for (const auto& c : grouped) {
        SCOPED_TRACE(c.text);
        v.SetAsString(c.text);
        EXPECT_DOUBLE_EQ(v.GetAsFloat(), c.value);
    }
    // A group of two digits is not a thousands group, so the point is not dropped. It is turned
    // into a comma before conversion, and the message quotes that changed text.
    v.SetAsString("1.25,00");
    EXPECT_EQ(Failure([&] { (void)v.GetAsFloat(); }), "EConvertError: '1,25,00' is not a valid floating point value");
    // This value needs more than 32 bits, so it shows that integers are neither cut nor rounded on
    // the way through the text.
    v.SetAsInteger(-12345678901234);
    EXPECT_EQ(v.GetText(), "-12345678901234");
    EXPECT_EQ(v.GetAsInteger(), -12345678901234);

    TBaseReport us;
    us.SetFormatSettings(text::TFormatSettings::EnglishUS());
    TReportVariable u = TReportVariable::Local(&us);
    u.SetAsFloat(2.5);
    EXPECT_EQ(u.GetAsString(), "2.5");
}

TEST(ReportVariable, DatesAndDateTimes)
{
    TBaseReport r;
    TReportVariable v = TReportVariable::Local(&r);
    const text::TDateTime dt = text::EncodeDate(2024, 3, 5) + text::EncodeTime(14, 7, 9, 45);
    v.SetAsDateTime(dt);
    EXPECT_EQ(v.GetText(), "{2024-03-05,14:07:09:045}");
    EXPECT_EQ(v.GetValueKind(), vkDate);
    EXPECT_EQ(v.GetAsDate(), text::EncodeDate(2024, 3, 5));
    // The value is rebuilt from the fields in the text, so it is compared with a tolerance instead
    // of exactly.
    EXPECT_NEAR(v.GetAsDateTime(), dt, 1e-9);
    EXPECT_EQ(v.GetAsString(), "05/03/2024 14:07:09");
    // SetAsDate drops the time of dt, so reading the result as a date and time gives midnight.
    v.SetAsDate(dt);
    EXPECT_EQ(v.GetText(), "{2024-03-05}");
    EXPECT_EQ(v.GetAsDateTime(), text::EncodeDate(2024, 3, 5));
    EXPECT_EQ(v.GetAsString(), "05/03/2024");
    v.SetAsDateTime(text::EncodeDate(2024, 3, 5));
    EXPECT_EQ(v.GetText(), "{2024-03-05,00:00:00:000}");
    EXPECT_EQ(v.GetAsString(), "05/03/2024");  // the time is left out at midnight

    // Without the braces the text is 10 characters instead of 12. Both reads refuse it, each with
    // its own message.
    v.SetTextAndKind("2024-03-05", vkDate);  // 10 characters
    EXPECT_EQ(Failure([&] { (void)v.GetAsDate(); }), "Exception: 2024-03-05 is not a valid date value");
    EXPECT_EQ(Failure([&] { (void)v.GetAsDateTime(); }), "Exception: 2024-03-05 is not a valid datetime value");
    EXPECT_EQ(v.GetAsString(), "2024-03-05");  // short date texts are shown as stored
    // The shape is right but the day does not exist, so the error comes from encoding the date and
    // has another class than the one for a wrong shape.
    v.SetTextAndKind("{2024-02-30}", vkDate);
    EXPECT_EQ(Failure([&] { (void)v.GetAsDate(); }), "EConvertError: Invalid argument to date encode");
    // The fields are converted one by one, so the message names only the year "20x4".
    v.SetTextAndKind("{20x4-02-03}", vkDate);
    EXPECT_EQ(Failure([&] { (void)v.GetAsDate(); }), "EConvertError: '20x4' is not a valid integer value");
    // Nothing beyond the date positions is checked.
    v.SetTextAndKind("{2024-02-03}trailing", vkString);
    // The kind is string here: reading a date goes by the text, not by the kind.
    EXPECT_EQ(v.GetAsDate(), text::EncodeDate(2024, 2, 3));
}

TEST(ReportVariable, Booleans)
{
    TBaseReport r;
    r.SetTrueValue("S\xEC");  // Sì
    r.SetFalseValue("No");
    TReportVariable v = TReportVariable::Local(&r);
    v.SetAsBoolean(true);
    EXPECT_EQ(v.GetText(), "S\xEC");
    EXPECT_EQ(v.GetValueKind(), vkBoolean);
    v.SetAsBoolean(false);
    EXPECT_EQ(v.GetText(), "No");
    // The report's own true value must match in exact case, so "s\xEC" is false, while the word
    // "true" matches in any case. The other texts, "1" and the empty one included, read as false
    // without an error.
    const struct {
        const char* text;
        bool value;
    } reads[] = {{"S\xEC", true}, {"true", true}, {"TRUE", true}, {"tRuE", true},
                 {"s\xEC", false}, {"No", false}, {"", false}, {"1", false}};
    for (const auto& c : reads) {
        SCOPED_TRACE(c.text);
        v.SetAsString(c.text);
        EXPECT_EQ(v.GetAsBoolean(), c.value);
    }
    // With equal texts a stored value could not be told apart, so writing falls back to "True" and
    // "False".
    r.SetTrueValue("X");
    r.SetFalseValue("X");
    v.SetAsBoolean(false);
    EXPECT_EQ(v.GetText(), "False");
    v.SetAsBoolean(true);
    EXPECT_EQ(v.GetText(), "True");
}

TEST(Report, VarDataTypesRoundTrip)
{
    TBaseReport r;
    r.AddStringVariable("A", "x");
    r.AddFloatVariable("B", 1);
    r.VarList().Add("C=");
    r.VariableByName("A").SetValueKind(vkDate);
    r.VarList().AddWithKind("D=True", vkBoolean);
    const std::string data = r.WriteVarDataTypes();
    // A 32-bit count, low byte first, then one 32-bit code per line: 3 date, 1 number, -1 unknown,
    // 2 boolean. That makes 4 + 4 * 4 = 20 bytes. The length is passed explicitly because the data
    // contains zero bytes, which would otherwise end the string early.
    const std::string expected("\x04\x00\x00\x00"
                               "\x03\x00\x00\x00"
                               "\x01\x00\x00\x00"
                               "\xFF\xFF\xFF\xFF"
                               "\x02\x00\x00\x00",
                               20);
    EXPECT_EQ(data, expected);

    TBaseReport other;
    other.VarList().Add("A=x");
    other.VarList().Add("B=1");
    // Starts with a kind so that the -1 read for this line is seen to clear it.
    other.VarList().AddWithKind("C=", vkString);
    other.VarList().Add("D=True");
    other.ReadVarDataTypes(data);
    EXPECT_EQ(other.VariableKind(1), vkDate);
    EXPECT_EQ(other.VariableKind(2), vkNumber);
    EXPECT_EQ(other.VariableKind(3), vkUnknown);
    EXPECT_EQ(other.VariableKind(4), vkBoolean);

    TBaseReport empty;
    EXPECT_EQ(empty.WriteVarDataTypes(), std::string(4, '\0'));

    // Codes other than 0-3 read as unknown; codes beyond the lines are ignored.
    TBaseReport one;
    one.VarList().AddWithKind("A=1", vkNumber);
    // The count is 2 but the list has one line: code 7 makes that line unknown and the second code
    // has no line to go to.
    one.ReadVarDataTypes(std::string("\x02\x00\x00\x00\x07\x00\x00\x00\x00\x00\x00\x00", 12));
    EXPECT_EQ(one.VariableKind(1), vkUnknown);
    // Short data fails and leaves the kinds alone.
    one.VarList().SetKind(0, vkNumber);
    // The count announces two codes but only one follows. The line keeps its number kind, so the
    // code that could be read is not applied either.
    EXPECT_EQ(Failure([&] { one.ReadVarDataTypes(std::string("\x02\x00\x00\x00\x00\x00\x00\x00", 8)); }),
              "EIOError: Stream read error");
    EXPECT_EQ(one.VariableKind(1), vkNumber);
}

TEST(Report, VarListAssignmentCopiesLinesAndKinds)
{
    TBaseReport a, b;
    a.AddFloatVariable("N", 3);
    a.AddStringVariable("S", "x");
    // Present so that the assignment is seen to replace the old lines, not add to them.
    b.AddStringVariable("OLD", "y");
    b.SetVarList(a.VarList());
    EXPECT_EQ(b.VarList().Count(), 2);
    EXPECT_EQ(b.VariableKind(1), vkNumber);
    EXPECT_EQ(b.FindVariable("OLD"), 0);
}

} // namespace

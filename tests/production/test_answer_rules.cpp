// The reading of typed amounts, dates and times, shared by the options
// dialog, the table dialogs and coriva-cli poster.
#include <gtest/gtest.h>

#include "production/answer_rules.h"
#include "production/questions.h"

using namespace production;

namespace {

// The reference year is pinned so that two-digit years read the same on whatever day the tests
// run: with 2026, the cases below expect 27 to become 2027 and 76 to become 1976.
text::TFormatSettings Italian2026()
{
    text::TFormatSettings fs;
    fs.ReferenceYear = 2026;
    return fs;
}

// One row of a reading table. An empty expected string is not a refusal: it asks for an accepted
// answer whose text is empty.
struct ReadCase {
    const char* typed;
    const char* expected;  // nullptr: refused
};

} // namespace

TEST(AnswerRules, AmountsAsAnItalianOfficeTypesThem)
{
    // A dot counts only between groups of three digits and a comma only before one or two
    // decimals, so "1.250" is 1250 while "1.25" and "1,250" are refused. Blank input is accepted
    // as an empty amount, unlike an empty date or time. The last accepted and last refused rows
    // fix the upper limit: twelve whole digits pass, thirteen do not. \x80 is the euro sign in
    // cp1252, and alone it is no amount.
    const ReadCase cases[] = {
        {"1.250,00", "1.250,00"},
        {"1250,00", "1.250,00"},
        {"1250", "1.250,00"},
        {"1.250", "1.250,00"},
        {"185.000", "185.000,00"},
        {"185.000,5", "185.000,50"},
        {" 12.345.678,90 ", "12.345.678,90"},
        {"0,5", "0,50"},
        {",5", nullptr},
        {"22,21", "22,21"},
        {"\x80 1.250,00", "1.250,00"},
        {"1.250,00 \x80", "1.250,00"},
        {"1250 euro", "1.250,00"},
        {"007", "7,00"},
        {"-1.250", "-1.250,00"},
        {"999.999.999.999,99", "999.999.999.999,99"},
        {"", ""},
        {"   ", ""},
        // refused: not an amount, or not written the Italian way
        {"1.25", nullptr},
        {"1,250.00", nullptr},
        {"1,250", nullptr},
        {"1.2500", nullptr},
        {"1234.567", nullptr},
        {"1..250", nullptr},
        {".250", nullptr},
        {"1.250,", nullptr},
        {"12,345", nullptr},
        {"abc", nullptr},
        {"1 250", nullptr},
        {"12a", nullptr},
        {"\x80", nullptr},
        {"1.000.000.000.000", nullptr},
    };
    for (const ReadCase& c : cases) {
        SCOPED_TRACE(c.typed);
        const TAnswerReading r = ReadAmount(c.typed);
        // EXPECT rather than ASSERT, so one wrong row does not hide the results of the rows after
        // it.
        EXPECT_EQ(r.Ok, c.expected != nullptr);
        if (c.expected) {
            EXPECT_EQ(r.Text, c.expected);
        } else {
            // Compares the characters; a plain equality on two C strings would compare their
            // addresses.
            EXPECT_STREQ(r.Message, MsgImportoNonValido);
        }
    }
}

TEST(AnswerRules, DatesWithOrWithoutSeparatorsAreThatDay)
{
    const text::TFormatSettings fs = Italian2026();
    // Without separators the digit count decides: eight digits carry a full year, six a short one,
    // and seven ("1501202") are refused. Leap years are checked, so 29 February passes in 2028 and
    // fails in 2027, and "31022026" shows that the form without separators gets the same calendar
    // check.
    const ReadCase cases[] = {
        {"15/01/2027", "15/01/2027"},
        {"15/1/2027", "15/01/2027"},
        {"15/01/27", "15/01/2027"},
        {"15-01-2027", "15/01/2027"},
        {"15.01.2027", "15/01/2027"},
        {"15 01 2027", "15/01/2027"},
        {"15012027", "15/01/2027"},
        {"150127", "15/01/2027"},
        {"20/03/2027", "20/03/2027"},
        {"5/3/76", "05/03/1976"},
        {"29/02/2028", "29/02/2028"},
        // impossible or unreadable: refused, never another day
        {"31/02/2026", nullptr},
        {"15/13/2026", nullptr},
        {"29/02/2027", nullptr},
        {"00/01/2027", nullptr},
        {"31022026", nullptr},
        {"15/01", nullptr},
        {"15/01/202", nullptr},
        {"1501202", nullptr},
        {"15//01/2027", nullptr},
        {"domani", nullptr},
        {"", nullptr},
        {"..........", nullptr},
    };
    for (const ReadCase& c : cases) {
        SCOPED_TRACE(c.typed);
        const TAnswerReading r = ReadDate(c.typed, fs);
        EXPECT_EQ(r.Ok, c.expected != nullptr);
        if (c.expected) {
            EXPECT_EQ(r.Text, c.expected);
        } else {
            EXPECT_STREQ(r.Message, MsgDataNonValida);
        }
    }
}

TEST(AnswerRules, TimesBecomeHoursAndMinutesAsThePostersPrintThem)
{
    const text::TFormatSettings fs = Italian2026();
    // The result has two-digit hours and minutes joined by a dot. Three digits give a one-digit
    // hour ("930" is 09.30), a bare "10" is a full hour, and seconds are accepted but dropped.
    // Minutes need both digits, so "10.3" is refused instead of being taken as 10.03 or 10.30.
    const ReadCase cases[] = {
        {"10.30", "10.30"},   {"10:30", "10.30"},   {"1030", "10.30"}, {"930", "09.30"},
        {"9.05", "09.05"},    {"10", "10.00"},      {"10:30:00", "10.30"}, {"00.00", "00.00"},
        {"23.59", "23.59"},   {"24.00", nullptr},   {"10.60", nullptr}, {"10.3", nullptr},
        {"2400", nullptr},    {"10,30", nullptr},   {"ore 10", nullptr}, {"", nullptr},
        {"10:30:00:00", nullptr},
    };
    for (const ReadCase& c : cases) {
        SCOPED_TRACE(c.typed);
        const TAnswerReading r = ReadTime(c.typed, fs);
        EXPECT_EQ(r.Ok, c.expected != nullptr);
        if (c.expected) {
            EXPECT_EQ(r.Text, c.expected);
        } else {
            EXPECT_STREQ(r.Message, MsgOraNonValida);
        }
    }
}

TEST(AnswerRules, OtherKindsTakeTheTextAsItIs)
{
    // The default settings are enough here, as the one date below has a four-digit year.
    const text::TFormatSettings fs;
    // The sample starts like an amount, so a kind wrongly sent to the amount reader would show up
    // as a refusal or a changed text.
    for (TQuestionKind kind : {TQuestionKind::Edit, TQuestionKind::List, TQuestionKind::Mask, TQuestionKind::None}) {
        const TAnswerReading r = ReadAnswer(kind, "1.250 qualunque", fs);
        EXPECT_TRUE(r.Ok);
        EXPECT_EQ(r.Text, "1.250 qualunque");
    }
    // The same entry point must return the normalised text of the amount, date and time readers,
    // not what was typed.
    EXPECT_EQ(ReadAnswer(TQuestionKind::Amount, "185.000", fs).Text, "185.000,00");
    EXPECT_EQ(ReadAnswer(TQuestionKind::Date, "15012027", fs).Text, "15/01/2027");
    EXPECT_EQ(ReadAnswer(TQuestionKind::Time, "1030", fs).Text, "10.30");
}

TEST(AnswerRules, OkCheckNamesTheFirstAnswerItRefuses)
{
    const text::TFormatSettings fs;
    // bad is the zero-based position of the first refused answer, or -1 when all pass. The class
    // attribute chooses the rule: "1,250.00" is refused as IMPORTO and accepted as EDIT. A row of
    // dots passes for an amount but not for a time, which gives position 1 in the row with two
    // times.
    struct {
        const char* input;
        int bad;
        const char* message;
    } cases[] = {
        {"<A href=\"D\" class=\"DATE\">15/01/2027</A><A href=\"O\" class=\"TIME\">10:00:00</A>"
         "<A href=\"P\" class=\"IMPORTO\">1.250,00</A><A href=\"E\" class=\"EDIT\">x</A>",
         -1, ""},
        {"<A href=\"O\" class=\"TIME\">10.30</A><A href=\"P\" class=\"IMPORTO\">..........</A>", -1, ""},
        {"<A href=\"D\" class=\"DATE\">31/02/2026</A>", 0, MsgDataNonValida},
        {"<A href=\"O\" class=\"TIME\">10.30</A><A href=\"O2\" class=\"TIME\">..........</A>", 1, MsgOraNonValida},
        {"<A href=\"P\" class=\"IMPORTO\">1,250.00</A>", 0, MsgImportoNonValido},
        {"<A href=\"P\" class=\"EDIT\">1,250.00</A>", -1, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.input);
        const TOptDocText t(c.input);
        // Declared inside the loop so that no message is carried over from an earlier row.
        std::string message;
        EXPECT_EQ(t.FirstInvalidAnswer(fs, &message), c.bad);
        // The message is compared only for a refusal; the empty one in the -1 rows just fills the
        // column.
        if (c.bad >= 0) {
            EXPECT_EQ(message, c.message);
        }
    }
}

TEST(AnswerRules, AmountFieldsOfTheTables)
{
    // The two names differ in case on purpose: field names match in capitals or small letters.
    EXPECT_TRUE(IsAmountField("VALMQ"));
    EXPECT_TRUE(IsAmountField("rendita"));
    // The remaining columns must stay out of the amount rules, or codes and descriptions would be
    // refused or rewritten as money.
    for (const char* other : {"ZONA", "DEST", "FG", "PART", "SUB", "DESCR", "CONS"})
        EXPECT_FALSE(IsAmountField(other)) << other;
}

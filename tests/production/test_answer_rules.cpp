// The reading of typed amounts, dates and times, shared by the options
// dialog, the table dialogs and coriva-cli poster.
#include <gtest/gtest.h>

#include "production/answer_rules.h"
#include "production/questions.h"

using namespace production;

namespace {

// Fixes the year against which two-digit years are resolved, so the date expectations hold
// whatever year the tests run in: with 2026, 27 reads as 2027 and 76 as 1976.
text::TFormatSettings Italian2026()
{
    text::TFormatSettings fs;
    fs.ReferenceYear = 2026;
    return fs;
}

// One row of a typed-text table. An empty expected string is not the same as nullptr: it means the
// text is accepted and reads as empty, as blank amounts do.
struct ReadCase {
    const char* typed;
    const char* expected;  // nullptr: refused
};

} // namespace

// A dot only groups thousands and must be followed by exactly three digits, so 1.250 is 1250 while
// 1.25 and 1234.567 are refused. The comma takes one or two decimals and needs a digit on each
// side; 185.000,5 is padded to 185.000,50.
TEST(AnswerRules, AmountsAsAnItalianOfficeTypesThem)
{
    // The strings are cp1252, where \x80 is the euro sign; it may stand before or after the figure
    // but not alone. The two longest rows mark the upper limit: twelve integer digits pass,
    // thirteen do not. A minus before zero is dropped rather than refused.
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
        {"-0", "0,00"},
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
        // One loop serves both halves of the table: a null expectation means Ok must be false, and
        // every refusal must then carry the same message.
        EXPECT_EQ(r.Ok, c.expected != nullptr);
        if (c.expected) {
            EXPECT_EQ(r.Text, c.expected);
        } else {
            EXPECT_STREQ(r.Message, MsgImportoNonValido);
        }
    }
}

// The permission to go below zero belongs to the question, through a "-" in its props, so the same
// text is read against two questions that differ only in that.
TEST(AnswerRules, NegativeAmountsOnlyWhereTheQuestionAllowsThem)
{
    const text::TFormatSettings fs;
    const TOptDocText t("<A href=\"P\" class=\"IMPORTO\">1,00</A><A href=\"Q\" class=\"IMPORTO\" props=\"-\">1,00</A>");
    for (const char* typed : {"-50", "-1.250,00", "- 3"}) {
        SCOPED_TRACE(typed);
        const TAnswerReading refused = ReadAnswer(t.Question(0), typed, fs);
        EXPECT_FALSE(refused.Ok);
        EXPECT_STREQ(refused.Message, MsgNegativoNonAmmesso);
        // ReadAmount is given no question, hence no props that could allow a minus, and so it
        // refuses what the second question accepts.
        EXPECT_FALSE(ReadAmount(typed).Ok);  // the table cells' rule (rendite, values per m2)
        EXPECT_TRUE(ReadAnswer(t.Question(1), typed, fs).Ok);
    }
    EXPECT_EQ(ReadAnswer(t.Question(1), "-50", fs).Text, "-50,00");
    // A negative result means that no answer is refused. Both answers are still the initial 1,00,
    // since ReadAnswer returns its reading and leaves the const document alone.
    EXPECT_FALSE(t.FirstInvalidAnswer(fs) >= 0);
}

// The props give the number of decimals, optionally followed by ";-" to allow negatives. Missing
// decimals are padded (0,4 with 3 gives 0,400) but extra ones are never rounded: 10,605 with 2 is
// refused.
TEST(AnswerRules, NumbersHaveTheirDecimalsWrittenOut)
{
    // The message column matters because the refusals differ: a malformed number, too many
    // decimals, a decimal part where a whole number is asked, and a minus that is not allowed.
    struct {
        const char* props;
        const char* typed;
        const char* expected;  // nullptr: refused with message
        const char* message;
    } cases[] = {
        {"2", "6", "6,00", nullptr},
        {"2", "8,6", "8,60", nullptr},
        {"2", "10,60", "10,60", nullptr},
        {"2", "6,", nullptr, MsgNumeroNonValido},
        {"2", "1.250,5", "1.250,50", nullptr},
        {"2", "0,8", "0,80", nullptr},
        {"2", "10,605", nullptr, MsgTroppiDecimali},
        {"2", "10.6", nullptr, MsgNumeroNonValido},
        {"2", "-6", nullptr, MsgNegativoNonAmmesso},
        {"2;-", "-6", "-6,00", nullptr},
        {"3", "0,4", "0,400", nullptr},
        {"0", "12", "12", nullptr},
        {"0", "1.250", "1.250", nullptr},
        {"0", "12,5", nullptr, MsgInteroNonValido},
        {"", "7,5", "7,50", nullptr},  // two decimals unless told
        {"2", "abc", nullptr, MsgNumeroNonValido},
        {"2", "", "", nullptr},
    };
    const text::TFormatSettings fs;
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.props) + " | " + c.typed);
        const TOptDocText t(std::string("<A href=\"N\" class=\"NUMERO\" props=\"") + c.props + "\">1</A>");
        // Guards the rest of the row: if the class were not read as a number, ReadAnswer would
        // apply another kind's rules and the failures below would mislead.
        ASSERT_EQ(t.Question(0).Kind, TQuestionKind::Number);
        const TAnswerReading r = ReadAnswer(t.Question(0), c.typed, fs);
        EXPECT_EQ(r.Ok, c.expected != nullptr);
        if (c.expected)
            EXPECT_EQ(r.Text, c.expected);
        else
            EXPECT_STREQ(r.Message, c.message);
    }
}

// In a mask, 0 and L are places that must hold a digit and a letter, while 9 may stay blank. The
// answer must also match in length, so both a missing and a surplus character fail.
TEST(AnswerRules, MaskAnswersFillEveryRequiredPlace)
{
    // The last row shows that ">" and the backslash take up no place in the answer: AB-1 fits it
    // just as it fits LL-0.
    struct {
        const char* props;
        const char* answer;
        bool filled;
    } cases[] = {
        {"0000 000000;1;_", "0543 712111", true},
        {"0000 000000;1;_", "0543 71211_", false},
        {"0000 000000;1;_", "0543 7121", false},
        {"0000 000000;1;_", "0543 712111 9", false},
        {"000000;0;_", "123456", true},
        {"000000;0;_", "12345", false},
        {"99,99;1;_", "6_,__", true},  // every digit optional
        {"00,00;1;_", "6_,__", false},
        {"00,00;1;_", "06,00", true},
        {"LL-0;1;_", "AB-1", true},
        {"LL-0;1;_", "A_-1", false},
        {"LL-0;1;_", "A1-1", false},
        {">LL\\-0;1;_", "AB-1", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.props) + " | " + c.answer);
        EXPECT_EQ(MaskFilled(c.props, c.answer), c.filled);
    }
    const text::TFormatSettings fs;
    const TOptDocText t("<A href=\"T\" class=\"MASK\" props=\"00,00;1;_\">10,60</A>");
    EXPECT_TRUE(ReadAnswer(t.Question(0), "10,60", fs).Ok);
    // The same half-filled text as in the table, now through ReadAnswer, which takes the mask from
    // the question's props and turns the failure into a message.
    const TAnswerReading r = ReadAnswer(t.Question(0), "6_,__", fs);
    EXPECT_FALSE(r.Ok);
    EXPECT_STREQ(r.Message, MsgMascheraIncompleta);
}

// Without separators only six or eight digits can be split into day, month and year, so the seven
// of 1501202 are refused. Unlike an amount, an empty date is refused too.
TEST(AnswerRules, DatesWithOrWithoutSeparatorsAreThatDay)
{
    const text::TFormatSettings fs = Italian2026();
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

// Three digits are read as one for the hour and two for the minutes, so 930 gives 09.30, and a
// lone 10 is a full hour. Seconds are accepted but dropped. Minutes need two digits, and 24.00 is
// out of range.
TEST(AnswerRules, TimesBecomeHoursAndMinutesAsThePostersPrintThem)
{
    const text::TFormatSettings fs = Italian2026();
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
    const text::TFormatSettings fs;
    // This overload gets only the kind, not the question, so there are no props to check: even
    // Mask accepts text that fits no mask.
    for (TQuestionKind kind : {TQuestionKind::Edit, TQuestionKind::List, TQuestionKind::Mask, TQuestionKind::None}) {
        const TAnswerReading r = ReadAnswer(kind, "1.250 qualunque", fs);
        EXPECT_TRUE(r.Ok);
        EXPECT_EQ(r.Text, "1.250 qualunque");
    }
    // The same overload still normalises the kinds that have a fixed written form, each by its own
    // reader.
    EXPECT_EQ(ReadAnswer(TQuestionKind::Amount, "185.000", fs).Text, "185.000,00");
    EXPECT_EQ(ReadAnswer(TQuestionKind::Date, "15012027", fs).Text, "15/01/2027");
    EXPECT_EQ(ReadAnswer(TQuestionKind::Time, "1030", fs).Text, "10.30");
}

// FirstInvalidAnswer gives the index of the first refused answer, counted from 0, or -1 when there
// is none. In the fourth row the first time is good, so the result is 1.
TEST(AnswerRules, OkCheckNamesTheFirstAnswerItRefuses)
{
    const text::TFormatSettings fs;
    // A row of dots passes as an amount but not as a time. The EDIT row holds the same text that
    // is refused as IMPORTO, so it is the class that decides.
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
        std::string message;
        EXPECT_EQ(t.FirstInvalidAnswer(fs, &message), c.bad);
        // Accepted rows carry an empty message only as a filler; the text is compared just when an
        // answer is refused.
        if (c.bad >= 0) {
            EXPECT_EQ(message, c.message);
        }
    }
}

// The field name is matched without regard to case, as the lower-case rendita shows. Names outside
// the amounts must be rejected, or zones and parcel numbers would be read as money.
TEST(AnswerRules, AmountFieldsOfTheTables)
{
    EXPECT_TRUE(IsAmountField("VALMQ"));
    EXPECT_TRUE(IsAmountField("rendita"));
    for (const char* other : {"ZONA", "DEST", "FG", "PART", "SUB", "DESCR", "CONS"})
        EXPECT_FALSE(IsAmountField(other)) << other;
}

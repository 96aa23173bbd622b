// The questions of a template: reading INPUT, answers and entities, the
// remembered answers of STORED, the Ok check, ChiediOpzioni.
#include <gtest/gtest.h>

#include "engine/errors.h"
#include "production/questions.h"
#include "test_poster_support.h"

using production::TOptDocText;
using production::TQuestionKind;

namespace {

// One row of the reading table. The entries of names, kinds and answers belong together by index,
// one per named question, while count is what Count() should give and may be larger: the row with
// href=X has count 2 but a single name. The loop takes its length from names alone, so a new row
// needs kinds and answers just as long, or they are read past their end.
struct ParseCase {
    const char* name;
    std::string input;
    int count;
    std::vector<std::string> names;
    std::vector<TQuestionKind> kinds;
    std::vector<std::string> answers;  // decoded
};

TEST(Questions, InputIsReadAsWritten)
{
    const ParseCase cases[] = {
        {"design-time example",
         "L'appuntamento \xE8 per il giorno: <A href=\"APPUNTAMENTO\" class=\"EDIT\">Giorno</A><BR>"
         "alle ore: <A href=\"ORA\" class=\"EDIT\">Orario</A><BR><BR>",
         2, {"APPUNTAMENTO", "ORA"}, {TQuestionKind::Edit, TQuestionKind::Edit}, {"Giorno", "Orario"}},
        {"names upper-cased, tags and attributes in any case, any attribute order",
         "<a class=\"date\" HREF=\"Scadenza\" hint=\"x\">16/06/2026</a> <A Href=\"ora\">12</A>",
         2, {"SCADENZA", "ORA"}, {TQuestionKind::Date, TQuestionKind::None}, {"16/06/2026", "12"}},
        {"every kind",
         "<A href=\"A\" class=\"TIME\">1</A><A href=\"B\" class=\"spin\">2</A><A href=\"C\" class=\"LIST\" "
         "props=\"x|y\">x</A><A href=\"D\" class=\"MENU\">3</A><A href=\"E\" class=\"TOGGLE\">4</A>"
         "<A href=\"F\" class=\"MASK\">5</A><A href=\"G\" class=\"DIR\">6</A><A href=\"H\" class=\"QUERY\">7</A>"
         "<A href=\"I\" class=\"CUSTOM\">8</A><A href=\"J\" class=\"OTHER\">9</A>",
         10, {"A", "B", "C", "D", "E", "F", "G", "H", "I", "J"},
         {TQuestionKind::Time, TQuestionKind::Spin, TQuestionKind::List, TQuestionKind::Menu, TQuestionKind::Toggle,
          TQuestionKind::Mask, TQuestionKind::Dir, TQuestionKind::Query, TQuestionKind::Custom,
          TQuestionKind::Unknown},
         {"1", "2", "x", "3", "4", "5", "6", "7", "8", "9"}},
        {"entities decoded in the answer",
         "<A href=\"N\" class=\"EDIT\">a &amp; b &lt;c&gt; &quot;d&quot;</A>", 1, {"N"}, {TQuestionKind::Edit},
         {"a & b <c> \"d\""}},
        {"answer runs to the next </ even inside markup", "<A href=\"N\"><B>grassetto</B></A>", 1, {"N"},
         {TQuestionKind::None}, {"<B>grassetto"}},
        {"an amount", "<A href=\"PREZZO\" class=\"Importo\">185.000,00</A>", 1, {"PREZZO"},
         {TQuestionKind::Amount}, {"185.000,00"}},
        {"no questions", "Solo testo <B>grassetto</B><BR>", 0, {}, {}, {}},
        {"href= without a quote counts but names none", "<A href=X>1</A> <A href=\"Y\">2</A>", 2, {"Y"},
         {TQuestionKind::None}, {"2"}},
        {"empty answer", "<A href=\"V\" class=\"EDIT\"></A>", 1, {"V"}, {TQuestionKind::Edit}, {""}},
    };
    for (const ParseCase& c : cases) {
        SCOPED_TRACE(c.name);
        const TOptDocText t(c.input);
        EXPECT_EQ(t.Count(), c.count);
        // Stops the test on a mismatch, because the loop below indexes the expected vectors by
        // QuestionCount(). The remaining rows are then not run either.
        ASSERT_EQ(t.QuestionCount(), static_cast<int>(c.names.size()));
        for (int i = 0; i < t.QuestionCount(); ++i) {
            EXPECT_EQ(t.Question(i).Name, c.names[i]);
            EXPECT_EQ(t.Question(i).Kind, c.kinds[i]);
            EXPECT_EQ(t.Answer(i), c.answers[i]);
        }
    }
}

TEST(Questions, PropsAreDecodedAndSplit)
{
    // The first props holds entities around its separators: splitting at | and decoding must give
    // three choices, the quotes of the last one included.
    const TOptDocText t("<A href=\"S\" class=\"LIST\" props=\"Lun&amp;Mar|Mer|&quot;Gio&quot;\">Mer</A>"
                        "<A href=\"T\" class=\"TOGGLE\" props=\"SI|NO\">SI</A>"
                        "<A href=\"U\" class=\"TOGGLE\" props=\"SOLO\">x</A>");
    EXPECT_EQ(t.Choices(0), (std::vector<std::string>{"Lun&Mar", "Mer", "\"Gio\""}));
    // The current answer SI is the first of SI|NO, so the toggle gives the next choice. The call
    // only returns it; storing it takes a SetAnswer, as done on the copy below.
    EXPECT_EQ(t.ToggledAnswer(1), "NO");
    TOptDocText u = t;
    u.SetAnswer(1, u.ToggledAnswer(1));
    EXPECT_EQ(u.ToggledAnswer(1), "SI");
    // An answer that is not among the choices toggles to the first one, here SI.
    u.SetAnswer(1, "altro");
    EXPECT_EQ(u.ToggledAnswer(1), "SI");
    EXPECT_EQ(t.ToggledAnswer(2), "x");  // fewer than two choices: unchanged
}

TEST(Questions, SetAnswerEncodesAndEmptyBecomesThePlaceholder)
{
    TOptDocText t("Prima <A href=\"A\" class=\"EDIT\">uno</A> poi <A href=\"B\" class=\"EDIT\">due</A> fine");
    // SetAnswer takes plain text and encodes it itself; passing text already encoded would encode
    // it twice.
    t.SetAnswer(0, "R&D <x> \"q\"");
    EXPECT_EQ(t.Text(), "Prima <A href=\"A\" class=\"EDIT\">R&amp;D &lt;x&gt; &quot;q&quot;</A> poi "
                        "<A href=\"B\" class=\"EDIT\">due</A> fine");
    EXPECT_EQ(t.Answer(0), "R&D <x> \"q\"");
    // The new first answer is longer than "uno", so the second anchor has moved within the text;
    // its answer must still be read from the right place.
    EXPECT_EQ(t.Answer(1), "due");
    // Clearing an answer writes ten dots into the text, and Answer() returns them like any other
    // answer. Only EditorText() turns them back into an empty string.
    t.SetAnswer(1, "");
    EXPECT_EQ(t.Answer(1), "..........");
    EXPECT_EQ(t.DisplayAnswer(1), "..........");
    EXPECT_EQ(t.EditorText(1), "");  // an editor on the placeholder starts empty
    EXPECT_EQ(t.Count(), 2);
}

TEST(Questions, DisplayOfAnEmptyAnswerIsThePlaceholder)
{
    // The emptiness comes from the template here, not from SetAnswer, so no dots are written:
    // Answer() stays empty and only the display puts the placeholder in.
    const TOptDocText t("<A href=\"V\" class=\"EDIT\"></A>");
    EXPECT_EQ(t.Answer(0), "");
    EXPECT_EQ(t.DisplayAnswer(0), "..........");
}

TEST(Questions, ReplaceAnswerWorksAfterTheHrefIgnoringCase)
{
    // Two anchors with the same old answer: only the one after the named href changes.
    TOptDocText t("<A href=\"A\">Orario</A> <A href=\"B\">ORARIO</A>");
    // The old answer ORARIO also matches Orario of the first anchor when case is ignored. A search
    // from the start of the text would change question A instead of B.
    t.ReplaceAnswer(1, "10 & 30");
    EXPECT_EQ(t.Text(), "<A href=\"A\">Orario</A> <A href=\"B\">10 &amp; 30</A>");
    // Unlike SetAnswer, ReplaceAnswer leaves an empty answer empty and writes no placeholder.
    t.ReplaceAnswer(0, "");
    EXPECT_EQ(t.Text(), "<A href=\"A\"></A> <A href=\"B\">10 &amp; 30</A>");
}

// The result is the index of the question, counted over all kinds, or -1 when no date is bad. With
// an EDIT question first, the bad date in second place gives 1. A date cleared to the placeholder
// counts as bad, a day missing from the calendar such as 31/02 does too, and EDIT answers are not
// checked at all.
TEST(Questions, DateCheckFindsTheFirstUnconvertibleDate)
{
    const text::TFormatSettings fs;
    struct {
        const char* input;
        int bad;
    } cases[] = {
        {"<A href=\"D\" class=\"DATE\">16/06/2026</A>", -1},
        {"<A href=\"D\" class=\"DATE\">Giorno</A>", 0},
        {"<A href=\"E\" class=\"EDIT\">x</A><A href=\"D\" class=\"DATE\">31/02/2026</A>", 1},
        {"<A href=\"E\" class=\"EDIT\">x</A><A href=\"D\" class=\"date\">..........</A>", 1},
        {"<A href=\"E\" class=\"EDIT\">not a date</A>", -1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.input);
        EXPECT_EQ(TOptDocText(c.input).FirstInvalidDate(fs), c.bad);
    }
}

TEST(Questions, LinesSplitAtEveryKindOfBreak)
{
    // The pair \r\n counts as one break, so no blank line appears after "uno", and the break at
    // the end adds no fifth line.
    const TOptDocText t("uno\r\ndue\ntre\rquattro\r\n");
    EXPECT_EQ(t.Lines(), (std::vector<std::string>{"uno", "due", "tre", "quattro"}));
}

// ---- ChiediOpzioni with STORED

class ChiediOpzioniTest : public ::testing::Test {
protected:
    // Declared first and so destroyed last: stored() hands out a table of the data module this
    // folder owns. Each test gets a new folder, so no remembered row passes from one test to
    // another. Its constructor also fixes the clock at 15 March 2026.
    postertest::TPosterFolder folder;
    postertest::TScriptedUi ui;
    TRtfReport report;
    TStoreTable& stored() { return folder.dm->ttSTORED; }
    // Appends without looking for an existing row of that name. Call it once per name, since the
    // tests count on one row for each.
    void Store(const char* href, const char* hval)
    {
        stored().Append();
        stored().SetAsString("HREF", href);
        stored().SetAsString("HVAL", hval);
        stored().Post();
    }
};

TEST_F(ChiediOpzioniTest, BlankInputAsksNothing)
{
    // Blank input counts as success, so the caller goes on, but the dialog is not opened.
    EXPECT_TRUE(production::ChiediOpzioni("  \r\n ", stored(), report, ui));
    EXPECT_EQ(ui.OptionsCalls, 0);
    EXPECT_EQ(report.VarList().Count(), 0);
}

TEST_F(ChiediOpzioniTest, RememberedAnswersAreSharedAcrossLetterCase)
{
    Store("DATA_ATTO", "01/02/2026");
    Store("VUOTO", "");  // an empty HVAL leaves the template's answer
    const std::string input =
        "<A href=\"data_atto\" class=\"DATE\">Giorno</A> <A href=\"Vuoto\" class=\"EDIT\">iniziale</A> "
        "<A href=\"NUOVA\" class=\"EDIT\">x</A>";
    ui.Answers = {{"NUOVA", "a & b"}};
    ASSERT_TRUE(production::ChiediOpzioni(input, stored(), report, ui));
    // The scripted dialog records the text before it types its own answers, so this shows what
    // STORED alone had filled in. The > and </A> tie the match to an anchor's answer.
    EXPECT_NE(ui.OptionsTextSeen.find(">01/02/2026</A>"), std::string::npos) << ui.OptionsTextSeen;
    EXPECT_NE(ui.OptionsTextSeen.find(">iniziale</A>"), std::string::npos);
    // Every question becomes a variable, including those the user left as they were.
    EXPECT_EQ(report.VarList().Count(), 3);
    EXPECT_EQ(report.VariableText(report.FindVariable("DATA_ATTO")), "01/02/2026");
    EXPECT_EQ(report.VariableText(report.FindVariable("VUOTO")), "iniziale");
    // Variables and rows hold the plain answer, not the &amp; form that stands in the question
    // text.
    EXPECT_EQ(report.VariableText(report.FindVariable("NUOVA")), "a & b");
    // One row per name: DATA_ATTO and VUOTO edited, NUOVA appended.
    EXPECT_EQ(stored().RecordCount(), 3);
    ASSERT_TRUE(stored().LocateText("HREF", "nuova", true));
    EXPECT_EQ(stored().AsString("HREF"), "NUOVA");
    EXPECT_EQ(stored().AsString("HVAL"), "a & b");
    // The row that began with an empty HVAL now holds the template's answer, since answers
    // accepted unchanged are remembered too.
    ASSERT_TRUE(stored().LocateText("HREF", "VUOTO", true));
    EXPECT_EQ(stored().AsString("HVAL"), "iniziale");
}

TEST_F(ChiediOpzioniTest, ClearedAnswerIsPassedAndRememberedAsThePlaceholder)
{
    ui.Answers = {{"N", ""}};
    ASSERT_TRUE(production::ChiediOpzioni("<A href=\"N\" class=\"EDIT\">testo</A>", stored(), report, ui));
    // Variables are numbered from 1, unlike questions, which start at 0.
    EXPECT_EQ(report.VariableText(1), "..........");
    ASSERT_TRUE(stored().LocateText("HREF", "N", true));
    EXPECT_EQ(stored().AsString("HVAL"), "..........");
}

TEST(Questions, YearMarksAreFilledWithTheYear)
{
    // The offset is added to the year passed in: with 2026, [ANNO-17] gives 2009. In [[ANNO]] only
    // the inner mark is replaced and the outer brackets stay.
    const struct {
        const char* input;
        const char* expected;
    } cases[] = {
        {"16/06/[ANNO]", "16/06/2026"},
        {"[ANNO+1]-[ANNO+3]", "2027-2029"},
        {"[ANNO-17]", "2009"},
        {"[ANNO+0]", "2026"},
        {"<A href=\"D\" class=\"DATE\">31/03/[ANNO+1]</A>", "<A href=\"D\" class=\"DATE\">31/03/2027</A>"},
        // not marks: left as they stand
        {"[ANNO", "[ANNO"},
        {"[ANNO+]", "[ANNO+]"},
        {"[ANNO+12345]", "[ANNO+12345]"},
        {"[ANNO*2]", "[ANNO*2]"},
        {"[anno]", "[anno]"},
        {"[[ANNO]]", "[2026]"},
        {"", ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(production::FillYearMarks(c.input, 2026), c.expected) << c.input;
}

TEST(FillBodyMarks, TheMarksBecomeTheBodysTelephoneAndOfficer)
{
    // Values are trimmed before they go in, as " 06 1234 " shows, and a mark is replaced wherever
    // it occurs. A value whose mark is absent from the input is ignored.
    const struct {
        std::string input, telefono, ufficiale, expected;
    } cases[] = {
        {"<A href=\"T\" class=\"EDIT\">[TELEFONO]</A>", "0543 712111", "x", "<A href=\"T\" class=\"EDIT\">0543 712111</A>"},
        {"[TELEFONO] e [TELEFONO]", " 06 1234 ", "", "06 1234 e 06 1234"},
        {"<A>[UFFICIALE]</A> <A>[TELEFONO]</A>", "1", "Nicol\xF2 Bianchi", "<A>Nicol\xF2 Bianchi</A> <A>1</A>"},
        // what the questions' markup would read as its own is written as entities
        {"<A>[TELEFONO]</A>", "0543<1>&\"2\"", "", "<A>0543&lt;1&gt;&amp;&quot;2&quot;</A>"},
        // nothing in the settings: no made-up number or name either
        {"<A>[TELEFONO]</A><A>[UFFICIALE]</A>", "", "", "<A></A><A></A>"},
        // a value is not read again as a mark
        {"[TELEFONO]", "[UFFICIALE]", "Rossi", "[UFFICIALE]"},
        {"[telefono] [TELEFONO [UFFICIALE", "1", "2", "[telefono] [TELEFONO [UFFICIALE"},
        {"", "1", "2", ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(production::FillBodyMarks(c.input, c.telefono, c.ufficiale), c.expected) << c.input;
}

TEST_F(ChiediOpzioniTest, YearMarksFollowTodaysYear)
{
    // Replaces the folder's clock of 2026, so the expected 2032 can only come from 2031 + 1.
    text::SetClock([] { return text::EncodeDate(2031, 12, 20) + 0.25; });
    const std::string input = "<A href=\"SCADENZA\" class=\"DATE\">31/01/[ANNO+1]</A>";
    // The result is kept so that the clock is reset before an assertion can leave the test.
    const bool ok = production::ChiediOpzioni(input, stored(), report, ui);
    text::SetClock({});
    ASSERT_TRUE(ok);
    EXPECT_NE(ui.OptionsTextSeen.find(">31/01/2032</A>"), std::string::npos) << ui.OptionsTextSeen;
    EXPECT_EQ(report.VariableText(report.FindVariable("SCADENZA")), "31/01/2032");
}

TEST_F(ChiediOpzioniTest, CancelCreatesNoVariableAndChangesNoRow)
{
    Store("N", "vecchio");
    ui.OptionsOk = false;
    // The scripted dialog types this answer into the text even when it then reports a cancel, so
    // the test proves that the edited text is dropped.
    ui.Answers = {{"N", "nuovo"}};
    EXPECT_FALSE(production::ChiediOpzioni("<A href=\"N\" class=\"EDIT\">t</A>", stored(), report, ui));
    EXPECT_EQ(report.VarList().Count(), 0);
    ASSERT_TRUE(stored().LocateText("HREF", "N", true));
    EXPECT_EQ(stored().AsString("HVAL"), "vecchio");
}

TEST_F(ChiediOpzioniTest, DuplicateNameFailsAfterStoringTheAnswersBefore)
{
    // Takes the name in advance, so the second of the three questions clashes although it is
    // written in lower case.
    report.AddStringVariable("CITTA", "X");
    const std::string input =
        "<A href=\"PRIMA\" class=\"EDIT\">uno</A><A href=\"citta\" class=\"EDIT\">due</A>"
        "<A href=\"DOPO\" class=\"EDIT\">tre</A>";
    try {
        production::ChiediOpzioni(input, stored(), report, ui);
        FAIL() << "no exception";
    } catch (const EIOError& e) {
        EXPECT_EQ(e.Message(), "Can't add report variable CITTA - variable already exists");
    }
    // Questions are handled in order, and each variable is created before its row is stored. PRIMA
    // is therefore complete, CITTA fails before it reaches STORED, and DOPO is not reached. Rows
    // already stored are not taken back.
    EXPECT_TRUE(stored().LocateText("HREF", "PRIMA", true));
    EXPECT_FALSE(stored().LocateText("HREF", "CITTA", true));
    EXPECT_FALSE(stored().LocateText("HREF", "DOPO", true));
}

TEST_F(ChiediOpzioniTest, UnconvertibleDatePastTheDialogIsRefused)
{
    // A UI that closes with Ok without the date check: the step refuses it
    // with the dialog's own message instead of passing a bad date on.
    EXPECT_FALSE(production::ChiediOpzioni("<A href=\"D\" class=\"DATE\">Giorno</A>", stored(), report, ui));
    ASSERT_EQ(ui.Shown.size(), 1u);
    EXPECT_EQ(ui.Shown[0].Caption, "Controllo");
    EXPECT_EQ(ui.Shown[0].Text, "Data inserita non valida");
    EXPECT_EQ(report.VarList().Count(), 0);
}

TEST_F(ChiediOpzioniTest, InputWithoutHrefShowsTheTextAndSetsNothing)
{
    // Text without questions still opens the dialog once, unlike blank input, because there is
    // something to show.
    EXPECT_TRUE(production::ChiediOpzioni("Solo <B>testo</B>", stored(), report, ui));
    EXPECT_EQ(ui.OptionsCalls, 1);
    EXPECT_EQ(report.VarList().Count(), 0);
    EXPECT_EQ(stored().RecordCount(), 0);
}

} // namespace

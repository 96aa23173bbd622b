// The notices of a month for the current product, the template list's month
// and deadline columns, and the settings dialog's rules for TEnte.
#include <gtest/gtest.h>

#include "app/app_fixture.h"
#include "app/datamodule.h"
#include "app/ente.h"
#include "app/notices.h"

using apptest::ProgramFolder;

namespace {

// Checks the notice texts built from the template table, the month and deadline texts of the
// template list, and the TEnte dialog's input rules. A parameter row names a product and a month
// and the whole TNotices expected. The parameterised body starts a data module on a fresh
// ProgramFolder and selects the product in ttPRATICHE, then passes ttMANIF to BuildNotices. The
// remaining tests append templates of their own or call the plain functions directly.
struct NoticeCase {
    const char* name;
    int product;
    int month;
    bool found;
    std::string title;
    std::string text;
};

class Notices : public ::testing::TestWithParam<NoticeCase> {};

TEST_P(Notices, Text)
{
    ProgramFolder pf;
    Tdm d(pf.path);
    d.Start();
    // This selection decides whose templates count: BuildNotices gets ttMANIF and a month, but no
    // product.
    ASSERT_TRUE(d.ttPRATICHE.Locate("ID_PRATICA", GetParam().product));
    // Starts from the last row, so a scan that finished on the first row of a longer list would
    // fail the bookmark check below.
    d.ttMANIF.Last();
    const auto current = d.ttMANIF.GetBookmark();
    const TNotices n = BuildNotices(d.ttMANIF, GetParam().month);
    EXPECT_EQ(n.Found, GetParam().found);
    EXPECT_EQ(n.Title, GetParam().title);
    EXPECT_EQ(n.Text, GetParam().text);
    EXPECT_EQ(d.ttMANIF.GetBookmark(), current);  // the same template stays selected
    EXPECT_FALSE(d.ttMANIF.ControlsDisabled());
}

// DayDeadline and OnlyTheCurrentProductCounts share month 6 but differ in product, and so in text.
// A month with no match gives Found false with an empty title and text.
INSTANTIATE_TEST_SUITE_P(
    Cases, Notices,
    ::testing::Values(
        NoticeCase{"DayDeadline", 1, 6, true, "Avvisi del mese di Giugno",
                   "<BR>Versamento dell'acconto IMU <B>(Entro il giorno 16 del mese)</B><BR><HL>"},
        NoticeCase{"EndOfMonth", 1, 3, true, "Avvisi del mese di Marzo",
                   "<BR>Valori delle aree fabbricabili <B>(Entro il mese)</B><BR><HL>"},
        NoticeCase{"OnlyTheCurrentProductCounts", 2, 6, true, "Avvisi del mese di Giugno",
                   "<BR>Ruolo della tassa sui rifiuti <B>(Entro il mese)</B><BR><HL>"},
        NoticeCase{"NothingDue", 1, 1, false, "", ""},
        NoticeCase{"NoMonthIsNeverDue", 3, 12, false, "", ""}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(NoticesText, SeveralTemplatesAndOneWithoutDeadline)
{
    ProgramFolder pf;
    Tdm d(pf.path);
    d.Start();
    // Two more templates of product 1 due in June: one by day 5, one with no deadline.
    for (int code : {4, 5}) {
        // ID_PRATICA is not set here; the expected text shows that the new rows still count for
        // the product selected after Start.
        d.ttMANIF.Append();
        d.ttMANIF.SetAsInteger("CODICE", code);
        d.ttMANIF.SetAsString("NOME", code == 4 ? "Versamento <rata>" : "Senza scadenza");
        d.ttMANIF.SetAsInteger("MESE", 6);
        d.ttMANIF.SetAsInteger("GIORNO", code == 4 ? 5 : 0);
        d.ttMANIF.Post();
    }
    // The notices follow the table, not the deadline: day 16 comes before day 5. One <BR> opens
    // the whole text, while <BR><HL> closes each notice, and "<rata>" passes through unescaped.
    const TNotices n = BuildNotices(d.ttMANIF, 6);
    EXPECT_EQ(n.Text, "<BR>Versamento dell'acconto IMU <B>(Entro il giorno 16 del mese)</B><BR><HL>"
                      "Versamento <rata> <B>(Entro il giorno 5 del mese)</B><BR><HL>"
                      "Senza scadenza<BR><HL>");
}

TEST(NoticesText, NextMonthAndTheNoNoticesMessage)
{
    EXPECT_EQ(NextMonth(12), 1);
    EXPECT_EQ(NextMonth(1), 2);
    EXPECT_STREQ(NoNoticesText, "Non sono stati trovati avvisi per il periodo indicato");
    EXPECT_STREQ(NoNoticesCaption, "Avvisi");
    // The month number is the index, so January is at 1 and not at 0.
    EXPECT_STREQ(MonthNames[1], "Gennaio");
    EXPECT_STREQ(MonthNames[12], "Dicembre");
}

TEST(ListColumns, MonthAndDeadline)
{
    struct Case { const char* field; const char* month; const char* deadline; };
    // Both functions get the same text, although a real field holds a month or a day. "0" and ""
    // mean none; 32 as a day means the end of the month; 16 as a month has no name and comes back
    // as digits, with blanks trimmed.
    for (const Case& c : {Case{"0", "", ""}, Case{"", "", ""}, Case{"1", "Gennaio", "entro il 1"},
                          Case{"12", "Dicembre", "entro il 12"}, Case{"32", "32", "entro fine mese"},
                          Case{" 5 ", "Maggio", "entro il 5"}, Case{" 32 ", "32", "entro fine mese"},
                          Case{"16", "16", "entro il 16"}}) {
        SCOPED_TRACE(c.field);
        EXPECT_EQ(MonthColumnText(c.field), c.month);
        EXPECT_EQ(DeadlineColumnText(c.field), c.deadline);
    }
}

// ---------------------------------------------------------------- TEnte

TEST(EnteRules, DialogInput)
{
    struct Case { const char* field; const char* typed; const char* stored; };
    // Citta and Provincia become upper case, accented bytes included (E0 to C0). PrSigla is also
    // cut to two characters and Cap to five, so "060121" loses its last digit. Denominazione and
    // Indirizzo stay as typed.
    for (const Case& c : {Case{"Citta", "citt\xE0 di castello", "CITT\xC0 DI CASTELLO"},
                          Case{"Provincia", "perugia", "PERUGIA"}, Case{"PrSigla", "pgx", "PG"},
                          Case{"Cap", "060121", "06012"}, Case{"Denominazione", "Comune di x", "Comune di x"},
                          Case{"Indirizzo", " Via Roma ", " Via Roma "}}) {
        SCOPED_TRACE(c.field);
        const TEnteField* f = FindEnteField(c.field);
        ASSERT_NE(f, nullptr);
        EXPECT_EQ(EnteDialogInput(*f, c.typed), c.stored);
    }
    // The pointers are compared, so both spellings must reach the same table entry.
    EXPECT_EQ(FindEnteField("citta"), FindEnteField("Citta"));
    EXPECT_EQ(FindEnteField("Nessuno"), nullptr);
    EXPECT_FALSE(FindEnteField("Ufficiale")->InDialog);
    EXPECT_FALSE(FindEnteField("LastGrafica")->InDialog);
}

TEST(EnteRules, RequiredFields)
{
    TEnte e;
    e.Denominazione = "COMUNE DI X";
    e.Citta = "X";
    e.Provincia = "Y";
    e.PrSigla = "YY";
    e.Cap = "00100";
    e.Indirizzo = "Via Roma";
    EXPECT_TRUE(EnteDialogComplete(e));
    // Blanks one member at a time in a copy of the complete record, so a refusal can come from
    // that member alone.
    for (std::string TEnte::*m : {&TEnte::Denominazione, &TEnte::Citta, &TEnte::Provincia, &TEnte::PrSigla,
                                  &TEnte::Cap, &TEnte::Indirizzo}) {
        TEnte blank = e;
        // Blanks rather than an empty string: a field of spaces counts as missing.
        blank.*m = "   ";
        EXPECT_FALSE(EnteDialogComplete(blank));
    }
    TEnte optional = e;
    optional.Civico = optional.Sindaco = optional.SitoWeb = "";
    EXPECT_TRUE(EnteDialogComplete(optional));
}

} // namespace

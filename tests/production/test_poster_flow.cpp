// CreaManifesto end to end, headless: a template with questions, tables of
// OPT 1 and 2, cancels at each dialog, a poster from the archive, the
// "NESSUNO" path, a theme, a picture with the coat of arms, an empty and a
// broken template. manifesto.pdf is checked with qpdf and pdftotext.
#include <gtest/gtest.h>

#include <algorithm>

#include <QImage>
#include <QRegularExpression>
#include <QPainter>

#include "engine/errors.h"
#include "production/review.h"
#include "test_poster_support.h"

using namespace postertest;
using production::CreaManifesto;

namespace {

// FindVariable counts from 1 and gives 0 for an unknown name, so the test is i > 0. The marker
// "<missing>" keeps an absent variable apart from one that exists with an empty text, such as
// CODICE_CATASTALE below.
std::string VariableValue(TRtfReport& report, const char* name)
{
    const int i = report.FindVariable(name);
    return i > 0 ? report.VariableText(i) : std::string("<missing>");
}

std::string StoredAnswer(Tdm& dm, const char* name)
{
    return dm.ttSTORED.LocateText("HREF", name, true) ? dm.ttSTORED.AsString("HVAL") : std::string("<none>");
}

// gtest builds a new fixture for each test, so every test starts with its own program folder and
// its own scripted dialogs. A test changes the script before calling CreaManifesto and afterwards
// reads what the dialogs were shown, the tables and the files left in the folder.
class PosterFlow : public ::testing::Test {
protected:
    TPosterFolder folder;
    TScriptedUi ui;
    Tdm& dm() { return *folder.dm; }

    // Checks the finished poster in two stages: its structure with qpdf, then its words with
    // pdftotext. The structure comes first so that it is still checked where pdftotext is missing.
    // The ASSERT and the SKIP return from this helper alone; statements after the call in the test
    // still run.
    void ExpectPoster(const QStringList& words)
    {
        ASSERT_TRUE(folder.Exists("manifesto.pdf"));
        if (HaveTool("qpdf")) {
            QString out;
            EXPECT_TRUE(QpdfCheck(folder.File("manifesto.pdf"), &out)) << out.toStdString();
        }
        if (!HaveTool("pdftotext"))
            GTEST_SKIP() << "pdftotext not installed";
        const QString text = PdfText(folder.File("manifesto.pdf"));
        for (const QString& w : words)
            EXPECT_TRUE(text.contains(w)) << "missing " << w.toStdString() << " in:\n" << text.toStdString();
    }
};

TEST_F(PosterFlow, QuestionsBecomeVariablesAndAreRemembered)
{
    folder.SelectTemplate(1);
    // The answer keyed "ora" is expected below under ORA, both as a variable and as a stored
    // answer, so the spelling of the key need not match in case. NOTA gets no scripted answer and
    // keeps the one written in the template.
    ui.Answers = {{"APPUNTAMENTO", "20/04/2026"}, {"ora", "10:30"}};
    ASSERT_TRUE(CreaManifesto(dm(), ui, true));

    EXPECT_EQ(ui.OptionsCalls, 1);
    EXPECT_TRUE(ui.TablesShown.empty());
    EXPECT_EQ(ui.NomeSeen, "Appuntamento in comune");
    // One question was asked in the whole run, the one about the decoration. The script holds no
    // answer for it, which counts as No, and so the theme dialog stays closed.
    ASSERT_EQ(ui.Asked.size(), 1u);
    EXPECT_EQ(ui.Asked[0].Caption, "Creazione manifesto");
    EXPECT_EQ(ui.Asked[0].Text, "Si vuole aggiungere al manifesto lo stemma dell'ente e/o uno sfondo grafico ?");
    EXPECT_EQ(ui.ThemeCalls, 0);

    // The body's variables first, in order, then one per question, in order,
    // then the body's further settings.
    TRtfReport& r = dm().RTF1;
    // The expected positions are 1 to 7 for the body's variables, 8 to 10 for the questions and 11
    // to 20 for the further settings. A setting added in the middle shifts every later number.
    const std::vector<std::string> order = {"CITTA", "PROV", "SINDACO", "UFFICIALE", "SITO_WEB", "DATA", "ANNORIF",
                                            "APPUNTAMENTO", "ORA", "NOTA",
                                            "ENTE", "SIGLA_PROV", "CAP", "INDIRIZZO", "CIVICO", "TELEFONO", "FAX",
                                            "EMAIL", "CODICE_CATASTALE", "CODICE_FISCALE"};
    // Ties the list to the production code: its first seven names must be exactly those
    // BodyVariableNames gives, in the same order.
    EXPECT_EQ(production::BodyVariableNames(), std::vector<std::string>(order.begin(), order.begin() + 7));
    for (std::size_t i = 0; i < order.size(); ++i)
        EXPECT_EQ(r.FindVariable(order[i]), static_cast<int>(i) + 1) << order[i];
    EXPECT_EQ(VariableValue(r, "CITTA"), "VALLEVERDE");
    EXPECT_EQ(VariableValue(r, "PROV"), "ROMA");
    EXPECT_EQ(VariableValue(r, "ENTE"), "COMUNE DI VALLEVERDE");
    EXPECT_EQ(VariableValue(r, "CODICE_CATASTALE"), "");  // an empty setting, an empty variable
    EXPECT_EQ(VariableValue(r, "DATA"), "15/03/2026");
    EXPECT_EQ(VariableValue(r, "ANNORIF"), "2026");
    EXPECT_EQ(VariableValue(r, "APPUNTAMENTO"), "20/04/2026");
    EXPECT_EQ(VariableValue(r, "ORA"), "10:30");
    // The variable and the stored answer hold plain text, with a bare "&". The entity &amp;
    // belongs to the question's markup and comes back when the next run writes the answer into the
    // dialog's text.
    EXPECT_EQ(VariableValue(r, "NOTA"), "prima & dopo");

    EXPECT_EQ(StoredAnswer(dm(), "APPUNTAMENTO"), "20/04/2026");
    EXPECT_EQ(StoredAnswer(dm(), "ORA"), "10:30");
    EXPECT_EQ(StoredAnswer(dm(), "NOTA"), "prima & dopo");

    // Working files: _foreg.mod is the template, foreg.rtf the merged text.
    EXPECT_EQ(ReadFile(folder.File("_foreg.mod")).toStdString(), kQuestionsRtf);
    // RtfSeen is the text as the review got it, after the merge, so the answers must already stand
    // in it.
    EXPECT_TRUE(ui.RtfSeen.contains("20/04/2026"));
    EXPECT_TRUE(ui.RtfSeen.contains("prima & dopo"));
    EXPECT_TRUE(folder.Exists("foreg.pdf"));
    EXPECT_FALSE(folder.Exists("backg.pdf"));  // NESSUNO has no PDF
    EXPECT_EQ(dm().ttMODELLI.AsString("NOME"), "NESSUNO");
    EXPECT_EQ(dm().ttARCHIVIO.RecordCount(), 0);
    ExpectPoster({"COMUNE DI VALLEVERDE (ROMA)", "20/04/2026", "10:30", "prima & dopo", "Mario Rossi",
                  "15/03/2026", "2026"});

    // The next run shows the remembered answers.
    TScriptedUi again;
    // This script has no answers of its own, so whatever its dialog shows beyond the template's
    // defaults comes from the answers stored by the first run.
    ASSERT_TRUE(CreaManifesto(dm(), again, true));
    EXPECT_NE(again.OptionsTextSeen.find(">20/04/2026</A>"), std::string::npos) << again.OptionsTextSeen;
    // The closing tag is in lower case here and in upper case for the other two: putting in a
    // remembered answer replaces the text between the tags and leaves the tags as the template
    // wrote them.
    EXPECT_NE(again.OptionsTextSeen.find(">10:30</a>"), std::string::npos) << again.OptionsTextSeen;
    EXPECT_NE(again.OptionsTextSeen.find(">prima &amp; dopo</A>"), std::string::npos) << again.OptionsTextSeen;
    EXPECT_EQ(VariableValue(dm().RTF1, "APPUNTAMENTO"), "20/04/2026");
    // 7 body variables, 3 questions and 10 further settings make 20. The second run has to start
    // from an empty list, because adding a name that is already there raises an error, as the test
    // with the CITTA question shows.
    EXPECT_EQ(dm().RTF1.VarList().Count(), 20);
}

// A cancel at the first dialog comes after the old working files are deleted and the body's
// variables are set, but before any answer is taken over. The two "old" files show the difference:
// the poster survives, foreg.rtf does not.
TEST_F(PosterFlow, CancelledOptionsEndTheRunWithNothingStored)
{
    folder.SelectTemplate(1);
    WriteFile(folder.File("manifesto.pdf"), "old");
    WriteFile(folder.File("foreg.rtf"), "old");
    ui.OptionsOk = false;
    // The script fills in an answer although the dialog is cancelled, so the checks on ORA and on
    // ttSTORED show that it is dropped and not merely absent.
    ui.Answers = {{"ORA", "11:00"}};
    EXPECT_FALSE(CreaManifesto(dm(), ui, true));
    EXPECT_EQ(ui.ReviewCalls, 0);
    EXPECT_EQ(dm().RTF1.FindVariable("ORA"), 0);
    EXPECT_EQ(dm().RTF1.FindVariable("CITTA"), 1);  // the body's variables were set before
    EXPECT_EQ(dm().ttSTORED.RecordCount(), 0);
    EXPECT_EQ(ReadFile(folder.File("manifesto.pdf")), QByteArray("old")) << "the last poster is kept";
    EXPECT_FALSE(folder.Exists("foreg.rtf"));
    EXPECT_TRUE(ui.Shown.empty());
}

TEST_F(PosterFlow, CancelledReviewKeepsTheMergedText)
{
    folder.SelectTemplate(1);
    // The first value refuses the review, the second asks for the text to be archived. The refusal
    // wins: the archive stays empty.
    ui.Review = {false, true, false};
    EXPECT_FALSE(CreaManifesto(dm(), ui, true));
    EXPECT_TRUE(folder.Exists("foreg.rtf"));
    EXPECT_FALSE(folder.Exists("foreg.pdf"));
    EXPECT_FALSE(folder.Exists("manifesto.pdf"));
    EXPECT_EQ(dm().ttARCHIVIO.RecordCount(), 0);
    // The decoration question follows the review, so a run that ends there has asked nothing.
    EXPECT_TRUE(ui.Asked.empty());
}

TEST_F(PosterFlow, CancelledThemeDialogEndsWithoutManifesto)
{
    folder.SelectTemplate(1);
    ui.AskAnswers = {true};
    ui.Theme.Ok = false;
    EXPECT_FALSE(CreaManifesto(dm(), ui, true));
    EXPECT_EQ(ui.ThemeCalls, 1);
    // The text's PDF is made when the review is accepted, before the theme dialog opens.
    // Cancelling that dialog therefore leaves foreg.pdf behind, with no background and no poster.
    EXPECT_TRUE(folder.Exists("foreg.pdf"));
    EXPECT_FALSE(folder.Exists("backg.pdf"));
    EXPECT_FALSE(folder.Exists("manifesto.pdf"));
}

TEST_F(PosterFlow, OptOneHandsMtIciToTheEngine)
{
    folder.SelectTemplate(2);
    // Stands in for the person editing the table. It is emptied first so that the count of 2 and
    // the poster's lines depend on these two rows alone.
    ui.OnTable = [](int, TMemTable& t) {
        t.EmptyTable();
        AddIciRow(t, "A1", "Residenziale", "120,00");
        AddIciRow(t, "B2", "Artigianale", "85,50");
    };
    ASSERT_TRUE(CreaManifesto(dm(), ui, true));
    EXPECT_EQ(ui.OptionsCalls, 0);  // no INPUT, no dialog
    // The number handed to the table dialog is the template's OPT value: 1 brings up mtICI here, 2
    // brings up mtAlie in the test further down.
    ASSERT_EQ(ui.TablesShown, std::vector<int>{1});
    EXPECT_EQ(dm().mtICI.RecordCount(), 2);
    ExpectPoster({"AREE DI VALLEVERDE", "Zona A1 - Residenziale: 120,00", "Zona B2 - Artigianale: 85,50"});
}

TEST_F(PosterFlow, OptOneWithAnEmptyTableGivesAnEmptyRepeat)
{
    folder.SelectTemplate(2);
    ui.OnTable = [](int, TMemTable& t) { t.EmptyTable(); };  // the scan has noeof
    ASSERT_TRUE(CreaManifesto(dm(), ui, true));
    // With no rows the repeated line must vanish altogether, while the text around it is still
    // merged, which the next check on VALLEVERDE shows.
    EXPECT_FALSE(ui.RtfSeen.contains("Zona")) << ui.RtfSeen.toStdString();
    EXPECT_TRUE(ui.RtfSeen.contains("VALLEVERDE"));
}

TEST_F(PosterFlow, OptTwoHandsMtAlieToTheEngine)
{
    folder.SelectTemplate(3);
    ui.OnTable = [](int, TMemTable& t) {
        t.EmptyTable();
        // Append opens a new row, the fields are filled in, and Post completes it; the order
        // matters.
        t.Append();
        t.FieldByName("FG")->SetAsString("12");
        t.FieldByName("PART")->SetAsString("345");
        t.FieldByName("DESCR")->SetAsString("Terreno agricolo");
        t.FieldByName("RENDITA")->SetAsString("99,10");
        t.Post();
    };
    ASSERT_TRUE(CreaManifesto(dm(), ui, true));
    ASSERT_EQ(ui.TablesShown, std::vector<int>{2});
    ExpectPoster({"ALIENAZIONI", "Fg 12 Pt 345 Terreno agricolo rendita 99,10"});
}

TEST_F(PosterFlow, ArchivedTextMakesThePosterAgainWithoutQuestionsOrEngine)
{
    folder.SelectTemplate(1);
    ui.Answers = {{"ORA", "09:15"}};
    ui.Review = {true, true, false};  // "Salva testo": Yes
    ASSERT_TRUE(CreaManifesto(dm(), ui, true));
    ASSERT_EQ(dm().ttARCHIVIO.RecordCount(), 1);
    dm().ttARCHIVIO.First();
    EXPECT_EQ(dm().ttARCHIVIO.AsString("NOME"), "Appuntamento in comune");
    EXPECT_EQ(dm().ttARCHIVIO.AsDate("DATA"), text::EncodeDate(2026, 3, 15));
    const QByteArray archived = dm().ttARCHIVIO.AsBlob("RTF");
    EXPECT_EQ(archived, ReadFile(folder.File("foreg.rtf")));  // the text saved on "Continua"
    EXPECT_TRUE(archived.contains("09:15"));

    // Second run, from the archive: the engine's variables are left alone.
    dm().RTF1.ClearVariables();
    // A marker variable in an otherwise empty list. If the run from the archive set or cleared any
    // variable, the count below would no longer be 1. The text "untouched" in _foreg.mod does the
    // same for the template's working file.
    dm().RTF1.AddStringVariable("SEGNO", "x");
    WriteFile(folder.File("_foreg.mod"), "untouched");
    TScriptedUi fromArchive;
    // With false the text comes from the row of ttARCHIVIO the cursor stands on, which First()
    // chose above, and the template is left out of it.
    ASSERT_TRUE(CreaManifesto(dm(), fromArchive, false));
    EXPECT_EQ(fromArchive.OptionsCalls, 0);
    EXPECT_TRUE(fromArchive.TablesShown.empty());
    EXPECT_EQ(fromArchive.RtfSeen, archived);
    EXPECT_EQ(fromArchive.NomeSeen, "Appuntamento in comune");
    EXPECT_EQ(dm().RTF1.VarList().Count(), 1);
    EXPECT_EQ(ReadFile(folder.File("_foreg.mod")), QByteArray("untouched"));
    EXPECT_EQ(dm().ttARCHIVIO.RecordCount(), 1);  // not archived again (No)
    EXPECT_EQ(std::count(fromArchive.Steps.begin(), fromArchive.Steps.end(), "engine"), 0);
    ExpectPoster({"COMUNE DI VALLEVERDE", "09:15"});
}

TEST_F(PosterFlow, ThemeFromTheDialogLiesUnderTheText)
{
    folder.SelectTemplate(1);
    ui.AskAnswers = {true};
    ui.OnTheme = [](const production::TThemeRequest& request) {
        production::TThemeResult r;
        r.Ok = true;
        // LocateText moves the cursor of the table the run itself goes on to use. The result
        // carries no bookmark, so the row found here is what selects the theme.
        EXPECT_TRUE(request.Modelli->LocateText("NOME", "AZZURRO"));
        return r;  // the dialog leaves the cursor on the theme
    };
    ASSERT_TRUE(CreaManifesto(dm(), ui, true));
    EXPECT_TRUE(folder.Exists("backg.pdf"));
    // SFONDOAZZURRO comes from the theme's own PDF, so finding it next to the text's words shows
    // that both were joined in one poster.
    ExpectPoster({"SFONDOAZZURRO", "COMUNE DI VALLEVERDE"});
}

TEST_F(PosterFlow, ThemeByBookmarkIsUsed)
{
    folder.SelectTemplate(1);
    ui.AskAnswers = {true};
    ASSERT_TRUE(dm().ttMODELLI.LocateText("NOME", "AZZURRO"));
    ui.Theme.Ok = true;
    // The bookmark is taken on AZZURRO and the cursor then moved to NESSUNO. Only the bookmark can
    // lead the run back to AZZURRO, so the test would fail if it were ignored.
    ui.Theme.Modello = dm().ttMODELLI.GetBookmark();
    dm().ttMODELLI.First();
    ASSERT_TRUE(dm().ttMODELLI.LocateText("NOME", "NESSUNO"));
    ASSERT_TRUE(CreaManifesto(dm(), ui, true));
    EXPECT_EQ(dm().ttMODELLI.AsString("NOME"), "AZZURRO");
    // Compares with the row the cursor is on, which the line before has confirmed to be AZZURRO:
    // the theme's PDF is written out byte for byte.
    EXPECT_EQ(ReadFile(folder.File("backg.pdf")), dm().ttMODELLI.AsBlob("PDF"));
}

TEST_F(PosterFlow, NoDecorationUsesNessunoEvenWhenAnotherThemeWasCurrent)
{
    folder.SelectTemplate(1);
    // Leaves the cursor on a real theme before the run. Answering No must move it to NESSUNO, or
    // the poster would carry a background nobody chose.
    ASSERT_TRUE(dm().ttMODELLI.LocateText("NOME", "AZZURRO"));
    ASSERT_TRUE(CreaManifesto(dm(), ui, true));  // Ask: No
    EXPECT_EQ(dm().ttMODELLI.AsString("NOME"), "NESSUNO");
    EXPECT_FALSE(folder.Exists("backg.pdf"));
    ExpectPoster({"COMUNE DI VALLEVERDE"});
    EXPECT_FALSE(PdfText(folder.File("manifesto.pdf")).contains("SFONDOAZZURRO"));
}

TEST_F(PosterFlow, PictureBackgroundWithCoatOfArms)
{
    folder.SelectTemplate(1);
    QImage picture(100, 80, QImage::Format_RGB32);
    picture.fill(QColor(200, 230, 255));
    const QString picturePath = folder.File("sfondo.png");
    ASSERT_TRUE(picture.save(picturePath));
    QImage logo(40, 40, QImage::Format_RGB32);
    logo.fill(Qt::red);
    ASSERT_TRUE(logo.save(folder.File("stemma.png")));
    // The path is put in quotation marks to show that the run strips them and keeps the bare path
    // in the setting.
    Ente.Logo = "\"" + folder.File("stemma.png").toStdString() + "\"";

    ui.AskAnswers = {true};
    ui.Theme = {true, picturePath, true, std::nullopt};
    ASSERT_TRUE(CreaManifesto(dm(), ui, true));
    EXPECT_EQ(Ente.Logo, folder.File("stemma.png").toStdString());  // cleaned and kept
    EXPECT_TRUE(folder.Exists("backg.pdf"));
    ExpectPoster({"COMUNE DI VALLEVERDE"});
    // The coat of arms and the picture are images of the page.
    if (HaveTool("pdfimages")) {
        QProcess p;
        p.start("pdfimages", {"-list", folder.File("manifesto.pdf")});
        ASSERT_TRUE(p.waitForFinished(20000));
        const QString list = QString::fromUtf8(p.readAllStandardOutput());
        // pdfimages lists width and height in neighbouring columns padded with spaces, hence the "
        // +". The sizes 40 x 40 and 100 x 80 differ so that each picture can be recognised.
        EXPECT_TRUE(list.contains(QRegularExpression(" 40 +40 "))) << list.toStdString();
        EXPECT_TRUE(list.contains(QRegularExpression(" 100 +80 "))) << list.toStdString();
    }
}

TEST_F(PosterFlow, EmptyTemplateShowsTheErrorAndTouchesNothing)
{
    folder.SelectTemplate(4);
    WriteFile(folder.File("manifesto.pdf"), "old");
    EXPECT_FALSE(CreaManifesto(dm(), ui, true));
    ASSERT_EQ(ui.Shown.size(), 1u);
    EXPECT_EQ(ui.Shown[0].Caption, "Errore");
    // The texts are single-byte Windows-1252, where E8 is "è" and E0 is "à". Each escape is
    // followed by a space, which ends it; a hex digit there would be read as part of the escape.
    EXPECT_EQ(ui.Shown[0].Text,
              "Il manifesto selezionato \xE8 in fase di preparazione e sar\xE0 disponibile a breve");
    EXPECT_EQ(ui.Shown[0].Icon, production::TPosterIcon::Error);
    EXPECT_EQ(ReadFile(folder.File("manifesto.pdf")), QByteArray("old"));
    EXPECT_EQ(ui.OptionsCalls, 0);
}

TEST_F(PosterFlow, EngineFailureLeavesAsItsExceptionBeforeTheReview)
{
    folder.SelectTemplate(5);
    WriteFile(folder.File("manifesto.pdf"), "old");
    try {
        CreaManifesto(dm(), ui, true);
        // FAIL returns from the test and is reached only if CreaManifesto comes back normally, so
        // a run that merely returns false does not pass.
        FAIL() << "no exception";
    } catch (const Exception& e) {
        EXPECT_NE(e.Message().find("ENDIF"), std::string::npos) << e.Message();
    }
    EXPECT_EQ(ui.ReviewCalls, 0);
    EXPECT_EQ(ReadFile(folder.File("manifesto.pdf")), QByteArray("old")) << "the last poster is kept";
    EXPECT_EQ(dm().RTF1.FindVariable("CITTA"), 1);  // the variables set so far remain
}

TEST_F(PosterFlow, QuestionNamedLikeABodyVariableEndsTheRun)
{
    folder.SelectTemplate(6);
    try {
        CreaManifesto(dm(), ui, true);
        FAIL() << "no exception";
    } catch (const EIOError& e) {
        // CITTA is already set as a body variable when the questions are added, and a second
        // variable of that name is refused. The names of the further settings behave differently,
        // as the next test shows.
        EXPECT_EQ(e.Message(), "Can't add report variable CITTA - variable already exists");
    }
    EXPECT_EQ(ui.ReviewCalls, 0);
}

// A template written before the further body variables existed may ask a
// question of one of their names: its answer stays, the run goes on.
TEST(PosterBodyVariables, FurtherSettingsGiveWayToAQuestionOfTheSameName)
{
    TRtfReport report;
    TEnte ente;
    ente.Email = "protocollo@comune.it";
    ente.Cap = "00100";
    // The calls follow the order of a real run: the seven body variables, then the question's
    // answer as number 8, then the further settings. The last call must skip EMAIL, which is
    // taken, and still add CAP.
    production::SetBodyVariables(report, ente, text::EncodeDate(2027, 1, 15));
    report.AddStringVariable("EMAIL", "ufficio.tributi@comune.it");  // the question's answer
    production::SetFurtherBodyVariables(report, ente);
    EXPECT_EQ(VariableValue(report, "EMAIL"), "ufficio.tributi@comune.it");
    EXPECT_EQ(VariableValue(report, "CAP"), "00100");
    EXPECT_EQ(report.FindVariable("EMAIL"), 8);
}

TEST_F(PosterFlow, SecondRunDeletesTheFirstRunsWorkingFilesAndKeepsItsPoster)
{
    folder.SelectTemplate(1);
    ui.AskAnswers = {true};
    ui.OnTheme = [](const production::TThemeRequest& request) {
        request.Modelli->LocateText("NOME", "AZZURRO");
        return production::TThemeResult{true, {}, false, std::nullopt};
    };
    ASSERT_TRUE(CreaManifesto(dm(), ui, true));
    ASSERT_TRUE(folder.Exists("backg.pdf"));
    // Kept as bytes, so that the comparison after the second run notices a poster written anew as
    // well as one deleted.
    const QByteArray poster = ReadFile(folder.File("manifesto.pdf"));
    TScriptedUi second;
    // Cancelling at the options dialog stops the second run after its clean-up and before it
    // writes these files again, so their absence is due to the clean-up.
    second.OptionsOk = false;
    EXPECT_FALSE(CreaManifesto(dm(), second, true));
    for (const char* name : {"backg.pdf", "foreg.rtf", "foreg.pdf"})
        EXPECT_FALSE(folder.Exists(name)) << name;
    // The cancelled run leaves the last poster as it was.
    EXPECT_EQ(ReadFile(folder.File("manifesto.pdf")), poster);
    EXPECT_TRUE(folder.Exists("_foreg.mod"));
}

TEST(PosterReview, HeadlessContinuaWithoutArchiveLeavesTheRtfAsLoaded)
{
    TPosterFolder folder;
    const QByteArray rtf = QByteArray::fromStdString(RtfPage("\\pard Testo di prova\\par\n"));
    WriteFile(folder.File("foreg.rtf"), rtf);
    const production::TReviewRequest request{folder.File("foreg.rtf"), "Prova", folder.Path()};
    // Without archiving, the RTF on disk must stay byte for byte as it was, yet foreg.pdf is still
    // made from it.
    production::ContinuaHeadless(request, false, folder.dm->ttARCHIVIO);
    EXPECT_EQ(ReadFile(folder.File("foreg.rtf")), rtf);
    EXPECT_EQ(folder.dm->ttARCHIVIO.RecordCount(), 0);
    ASSERT_TRUE(folder.Exists("foreg.pdf"));
    if (HaveTool("pdftotext")) {
        EXPECT_TRUE(PdfText(folder.File("foreg.pdf")).contains("Testo di prova"));
    }
}

TEST(PosterReview, ArchivingTwiceGivesTwoRows)
{
    TPosterFolder folder;
    WriteFile(folder.File("foreg.rtf"), QByteArray::fromStdString(RtfPage("\\pard Uno\\par\n")));
    const production::TReviewRequest request{folder.File("foreg.rtf"), "Stesso nome", folder.Path()};
    production::ContinuaHeadless(request, true, folder.dm->ttARCHIVIO);
    // Dates count in days, so 0.25 is six in the morning of 16 March. The date read back below
    // equals the whole day, without the fraction.
    text::SetClock([] { return text::EncodeDate(2026, 3, 16) + 0.25; });
    production::ContinuaHeadless(request, true, folder.dm->ttARCHIVIO);
    // The same name twice gives two rows: archiving adds a row and does not replace the one
    // already there.
    ASSERT_EQ(folder.dm->ttARCHIVIO.RecordCount(), 2);
    folder.dm->ttARCHIVIO.First();
    EXPECT_EQ(folder.dm->ttARCHIVIO.AsDate("DATA"), text::EncodeDate(2026, 3, 15));
    folder.dm->ttARCHIVIO.Next();
    EXPECT_EQ(folder.dm->ttARCHIVIO.AsDate("DATA"), text::EncodeDate(2026, 3, 16));
    EXPECT_EQ(folder.dm->ttARCHIVIO.AsString("NOME"), "Stesso nome");
}

TEST(PosterReview, MissingTextGivesTheWarningAndAnEmptyPdf)
{
    TPosterFolder folder;
    TScriptedUi ui;
    const production::TReviewRequest request{folder.File("foreg.rtf"), "X", folder.Path()};
    // foreg.rtf was not written in this folder. The scripted dialogs are passed in to catch the
    // warning, and the PDF is made all the same.
    production::ContinuaHeadless(request, false, folder.dm->ttARCHIVIO, &ui);
    ASSERT_EQ(ui.Shown.size(), 1u);
    EXPECT_EQ(ui.Shown[0].Caption, "Apertura documento");
    EXPECT_EQ(ui.Shown[0].Text, "File non trovato");
    EXPECT_TRUE(folder.Exists("foreg.pdf"));
}

} // namespace

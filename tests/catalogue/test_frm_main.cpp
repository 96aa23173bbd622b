// The main window driven as a person would: first showing, products, the
// template list, notices, the creation actions, the manual, the information
// box and the close question.
#include <cmath>

#include <QAbstractButton>
#include <QComboBox>
#include <QElapsedTimer>
#include <QHeaderView>
#include <QLabel>
#include <QLibraryInfo>
#include <QMenuBar>
#include <QMessageBox>
#include <QPushButton>
#include <QTableView>
#include <QToolBar>
#include <QToolButton>
#include <QTranslator>

#include "app/notices.h"
#include "catalogue/dlg_html.h"
#include "catalogue/frm_main.h"
#include "catalogue/frm_splash.h"
#include "catalogue/gui_test_support.h"
#include "catalogue/manif_model.h"
#include "catalogue/template_loader.h"
#include "text/errors.h"

using namespace guitest;

namespace {

// The boxes and the opener install themselves when built and take themselves out when destroyed,
// so windows made in a test body ask and open through them. A window is local to the test body and
// is therefore gone before the data module it refers to.
class MainWindowTest : public TDataFixture {
protected:
    void SetUp() override
    {
        // The base class clears the body's settings and the close flag first, so the data module
        // starts from the same globals in each test.
        TDataFixture::SetUp();
        data = StartData(folder);
    }
    // A window whose first showing asks nothing: the update check was done
    // today and no template is due in the month of today.
    std::unique_ptr<TfrmMain> QuietWindow()
    {
        auto w = std::make_unique<TfrmMain>(*data);
        w->SetSplashDelay(0);
        // The date comes from the program's clock, so a test creates its TFixedToday before it
        // calls this. Setting the date after construction is early enough, because the window
        // looks at it when first shown.
        data->LastUpdate = std::floor(text::Date());
        return w;
    }
    QString Cell(TfrmMain& w, int row, int column)
    {
        return w.Model()->data(w.Model()->index(row, column)).toString();
    }
    // Choosing a product needs two steps: Qt's setCurrentIndex does not emit activated, which it
    // keeps for a choice made by the user. The signal is therefore sent by hand after the index is
    // set. The product must be in the list, or the helper stops before selecting.
    void PickProduct(TfrmMain& w, int idPratica)
    {
        const int index = w.cbPratica->findData(idPratica);
        ASSERT_GE(index, 0);
        w.cbPratica->setCurrentIndex(index);
        emit w.cbPratica->activated(index);
    }

    // Declared before the data module, which works on this folder: destruction runs in reverse, so
    // the module goes first and the temporary directory last.
    TProgramFolder folder;
    std::unique_ptr<Tdm> data;
    TScriptedBoxes boxes;
    TRecordingOpener opener;
};

const char* const kUpdateQuestion = "Si vuole verificare se esistono versioni pi\u00f9 aggiornate del software ?";

TEST_F(MainWindowTest, FirstShowingKeepsTheSplashThenAsksAndShowsNoticesBeforeTheWindowAppears)
{
    TFixedToday today(2024, 12, 10);  // LastUpdate is 1 January 2000: the question comes
    ASSERT_EQ(data->LastUpdate, text::EncodeDate(2000, 1, 1));
    TfrmMain w(*data);
    // Made with new because the window takes it over in SetSplash and destroys it during the first
    // showing.
    auto* splash = new TfrmSplash;
    splash->SetVersion(SplashVersionCaption());
    splash->show();
    // A QPointer becomes null when its object is deleted, so the callbacks below can ask about the
    // splash even after it is gone.
    QPointer<TfrmSplash> splashWatch(splash);
    w.SetSplash(splash);
    w.SetSplashDelay(150);

    std::vector<std::string> events;
    bool splashSeenDuringWait = false;
    QTimer probe;
    probe.setSingleShot(true);
    QObject::connect(&probe, &QTimer::timeout, [&] { splashSeenDuringWait = splashWatch && splashWatch->isVisible(); });
    // The probe fires at 40 ms, inside the 150 ms wait. It can only run if the wait keeps handling
    // events; a plain sleep would leave the flag false.
    probe.start(40);

    boxes.Answers = {true};
    boxes.OnShow = [&](const TBoxCall& call) {
        // The suffixes record the state at the moment of the call. The expected entry has neither,
        // so the splash is already gone and the window not yet visible when the question comes.
        events.push_back("box " + call.Caption.toStdString() + (splashWatch ? " splash" : "")
                         + (w.isVisible() ? " visible" : ""));
    };
    // The first two hooks, for creating a poster and for choosing from the archive, stay empty;
    // only the update hook is needed here.
    w.SetHooks({{}, {}, [&](QWidget* parent, bool autoStart) {
                    events.push_back(std::string("update ") + (autoStart ? "auto" : "manual")
                                     + (parent == &w ? " owner" : "") + (w.isVisible() ? " visible" : ""));
                }});
    TModalCloser closer;
    std::string noticeText;
    // The handler runs from a timer inside the dialog's own event loop, while w.show() below has
    // not yet returned. It must close what it is given, or the start would never finish.
    closer.Handler = [&](QWidget* dialog) {
        if (auto* html = qobject_cast<TdlgHTML*>(dialog)) {
            events.push_back("notices " + html->windowTitle().toStdString() + (w.isVisible() ? " visible" : ""));
            noticeText = html->DisplayText();
            html->btnOk->click();
        } else {
            dialog->close();
        }
    };

    QElapsedTimer clock;
    clock.start();
    w.show();
    // show() returns only when the whole start sequence is over, so the measured time includes the
    // splash delay.
    EXPECT_GE(clock.elapsed(), 150);
    EXPECT_TRUE(splashSeenDuringWait);
    EXPECT_TRUE(splashWatch.isNull()) << "the splash is destroyed";
    // Comparing the whole list fixes the order of question, update and notices, and shows that
    // nothing else happened in between.
    EXPECT_EQ(events, (std::vector<std::string>{"box Verifica aggiornamenti", "update auto owner",
                                                "notices Avvisi del mese di Dicembre"}));
    ASSERT_EQ(boxes.Calls.size(), 1u);
    EXPECT_EQ(boxes.Calls[0].Text, QString::fromUtf8(kUpdateQuestion));
    EXPECT_EQ(boxes.Calls[0].Icon, ui::TMsgIcon::Question);
    EXPECT_EQ(boxes.Calls[0].Buttons, ui::TMsgButtons::YesNo);
    // Only template 3 of product 1 is due in December, on the 16th. Template 6 is due in December
    // too but belongs to product 2, which is not selected.
    EXPECT_EQ(noticeText, "<BR>Saldo <B>(Entro il giorno 16 del mese)</B><BR><HL>");
    // The hook's dialog reached no server: the question comes again next time.
    EXPECT_EQ(data->LastUpdate, text::EncodeDate(2000, 1, 1));
    EXPECT_TRUE(w.isVisible());
    EXPECT_EQ(w.windowTitle(), "Coriva");
    EXPECT_TRUE(w.FirstShowingDone());
    // A second showing does not repeat the start.
    w.hide();
    w.show();
    EXPECT_EQ(boxes.Calls.size(), 1u);
}

TEST_F(MainWindowTest, FirstShowingSelectsTheFirstProductAndHidesTheLoaderWithoutItsMarker)
{
    TFixedToday today(2025, 2, 3);  // no template due in February
    // The table is moved to product 2 first, so finding product 1 later proves that the window
    // moved it and not that it was there from the start.
    ASSERT_TRUE(data->ttPRATICHE.Locate("ID_PRATICA", 2));
    auto w = QuietWindow();
    w->show();
    EXPECT_EQ(data->ttPRATICHE.AsInteger("ID_PRATICA"), 1);
    EXPECT_EQ(w->cbPratica->currentText(), "IMU");
    EXPECT_EQ(w->cbPratica->currentData().toInt(), 1);
    EXPECT_FALSE(w->btnLoadRTF->isVisible());
    EXPECT_TRUE(boxes.Calls.empty()) << "no notice in the month: nothing is shown at start";
}

TEST_F(MainWindowTest, UpdateQuestionComesAfterSevenDaysOnly)
{
    struct Row {
        const char* name;
        double daysAgo;
        bool asked;
    };
    // The limit is included: 7 days ask, 6 do not. A date 3 days ahead gives a negative age and
    // does not ask either.
    const Row rows[] = {{"exactly 7 days", 7, true}, {"6 days", 6, false}, {"in the future", -3, false},
                        {"a year", 365, true}};
    TFixedToday today(2025, 2, 3);
    const text::TDateTime now = text::EncodeDate(2025, 2, 3);
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        boxes.Calls.clear();
        boxes.Answers = {false};
        // Each row needs a window of its own, because the start sequence runs once per window.
        TfrmMain w(*data);
        w.SetSplashDelay(0);
        data->LastUpdate = now - row.daysAgo;
        w.show();
        EXPECT_EQ(boxes.Calls.size(), row.asked ? 1u : 0u);
        // No keeps the date: the question comes again at the next start.
        EXPECT_EQ(data->LastUpdate, now - row.daysAgo);
        boxes.Answers.clear();
        // With the flag set, close() asks nothing. It is a global, so it is cleared again before
        // the next row's window is made.
        SkipCloseConfirm = true;
        w.close();
        SkipCloseConfirm = false;
    }
}

TEST_F(MainWindowTest, LoaderButtonShowsWithItsMarkerAndLoadsTheTributiTemplates)
{
    TFixedToday today(2025, 2, 3);
    // The marker is written before the window is made and shown; its content is arbitrary, while
    // its presence brings up the button.
    folder.Write(TfrmMain::LoaderMarkerFile, "marker");
    folder.Write("modelli2014/tributi/tributi_06.rtf", "{\\rtf1 tributo}");
    // Template 6 has CODICE 1, so this file would be picked if names went by CODICE. They go by
    // ID_MANIF: number 06 belongs to template 6, and 01 would be a template of product 1.
    folder.Write("modelli2014/tributi/tributi_01.rtf", "{\\rtf1 not of product 2}");
    auto w = QuietWindow();
    w->show();
    ASSERT_TRUE(w->btnLoadRTF->isVisible());
    Click(w->btnLoadRTF);
    EXPECT_EQ(w->cbPratica->currentText(), "IMU") << "the selector keeps its product";
    // The loader leaves the table on product 2 while the selector still shows product 1, so the
    // two differ after a load.
    EXPECT_EQ(data->ttPRATICHE.AsInteger("ID_PRATICA"), 2);
    ASSERT_TRUE(data->ttMANIF.Locate("ID_MANIF", 6));
    EXPECT_EQ(data->ttMANIF.AsBlob("RTF"), QByteArray("{\\rtf1 tributo}"));
    EXPECT_TRUE(boxes.Calls.empty());
    // Because the table still stands on product 2, product 1 is picked again before its template
    // is looked up.
    PickProduct(*w, 1);
    ASSERT_TRUE(data->ttMANIF.Locate("ID_MANIF", 1));
    EXPECT_EQ(data->ttMANIF.BlobSize("RTF"), 0) << "templates of other products are not touched";
}

TEST(TemplateLoaderPath, NumberHasAtLeastTwoDigits)
{
    // Two digits are a minimum width and not a fixed one: 6 is padded to 06, 12 stays as it is and
    // 123 is not cut.
    EXPECT_EQ(TributiTemplatePath("/p/", 6), "/p/modelli2014/tributi/tributi_06.rtf");
    EXPECT_EQ(TributiTemplatePath("/p/", 12), "/p/modelli2014/tributi/tributi_12.rtf");
    EXPECT_EQ(TributiTemplatePath("/p/", 123), "/p/modelli2014/tributi/tributi_123.rtf");
}

TEST_F(MainWindowTest, ProductSwitchingShowsThatProductsTemplatesAndDisablesCreationOnAnEmptyOne)
{
    TFixedToday today(2025, 2, 3);
    auto w = QuietWindow();
    // Both creation hooks are given, because without them the actions are disabled whatever the
    // product, and the effect of an empty product could not be seen.
    w->SetHooks({[](bool) { return false; }, [](QWidget*) { return false; }, {}});
    w->show();
    ASSERT_EQ(w->cbPratica->count(), 3);
    EXPECT_EQ(w->cbPratica->itemText(2), QString::fromUtf8("Beni dell'ente e propriet\u00e0"));
    EXPECT_EQ(w->Model()->rowCount(), 5);
    // The toolbar's own button is checked as well as the action, since it is what the user clicks.
    QWidget* toolButton = w->tbMain->widgetForAction(w->actCreaManifesto);
    ASSERT_NE(toolButton, nullptr);
    EXPECT_TRUE(toolButton->isEnabled());

    PickProduct(*w, 2);
    EXPECT_EQ(data->ttPRATICHE.AsInteger("ID_PRATICA"), 2);
    ASSERT_EQ(w->Model()->rowCount(), 1);
    EXPECT_EQ(Cell(*w, 0, TManifModel::ColNome), "Tributo di dicembre");
    EXPECT_TRUE(toolButton->isEnabled());

    // Product 3 has no templates, so creating from a template is switched off. Creating from the
    // archive needs none and stays available.
    PickProduct(*w, 3);
    EXPECT_EQ(w->Model()->rowCount(), 0);
    EXPECT_FALSE(toolButton->isEnabled());
    EXPECT_FALSE(w->actCreaManifesto->isEnabled());
    EXPECT_TRUE(w->actCreaDaArchivio->isEnabled());

    // Going back to a product with templates must switch creation on again, not leave it off after
    // the empty one.
    PickProduct(*w, 1);
    EXPECT_EQ(w->Model()->rowCount(), 5);
    EXPECT_TRUE(toolButton->isEnabled());
}

TEST_F(MainWindowTest, TemplateListColumnsShowMonthNamesAndDeadlines)
{
    TFixedToday today(2025, 2, 3);
    // A deadline stored with blanks around its digits.
    ASSERT_TRUE(data->ttMANIF.Locate("ID_MANIF", 5));
    data->ttMANIF.Edit();
    data->ttMANIF.SetValue("GIORNO", QStringLiteral(" 5 "));
    data->ttMANIF.Post();
    auto w = QuietWindow();
    w->show();
    QAbstractItemModel* m = w->Model();
    EXPECT_EQ(m->headerData(0, Qt::Horizontal).toString(), "Cod.");
    EXPECT_EQ(m->headerData(1, Qt::Horizontal).toString(), "Descrizione manifesto");
    EXPECT_EQ(m->headerData(2, Qt::Horizontal).toString(), "Mese");
    EXPECT_EQ(m->headerData(3, Qt::Horizontal).toString(), "Scadenza");
    // Only the horizontal bit is compared, so the header may also carry a vertical alignment.
    EXPECT_EQ(m->headerData(0, Qt::Horizontal, Qt::TextAlignmentRole).toInt() & Qt::AlignHCenter, Qt::AlignHCenter);

    struct Row {
        const char* codice;
        const char* nome;
        const char* mese;
        const char* scadenza;
    };
    // Stored days become words: 16 gives "entro il 16", 32 gives "entro fine mese", and month 0
    // with day 0 leaves both cells empty. Template 5 has day 0 in the catalogue and shows 5 only
    // because of the edit above.
    const Row rows[] = {
        {"1", "Versamento acconto", "Giugno", "entro il 16"},
        {"2", "Ruolo", "Giugno", "entro fine mese"},
        {"3", "Saldo", "Dicembre", "entro il 16"},
        {"4", "Senza scadenza", "", ""},
        {"5", "Rata di gennaio", "Gennaio", "entro il 5"},
    };
    ASSERT_EQ(m->rowCount(), 5);
    for (int r = 0; r < 5; ++r) {
        SCOPED_TRACE(r);
        EXPECT_EQ(Cell(*w, r, 0), rows[r].codice);
        EXPECT_EQ(Cell(*w, r, 1), rows[r].nome);
        EXPECT_EQ(Cell(*w, r, 2), rows[r].mese);
        EXPECT_EQ(Cell(*w, r, 3), rows[r].scadenza);
        // Rows counted from 1: odd ones white, even ones light grey.
        EXPECT_EQ(m->data(m->index(r, 1), Qt::BackgroundRole).value<QColor>(),
                  r % 2 == 0 ? QColor(Qt::white) : QColor(240, 240, 240));
    }
    EXPECT_EQ(w->gridManif->columnWidth(0), 40);
    EXPECT_EQ(w->gridManif->columnWidth(2), 80);
    EXPECT_EQ(w->gridManif->columnWidth(3), 100);
    EXPECT_EQ(w->gridManif->horizontalHeader()->height(), 22);
    EXPECT_EQ(w->gridManif->verticalHeader()->width(), 20);
}

TEST_F(MainWindowTest, CurrentRowIsBoldAndFollowsTheTableBothWays)
{
    TFixedToday today(2025, 2, 3);
    auto w = QuietWindow();
    w->show();
    QAbstractItemModel* m = w->Model();
    // Boldness is asked of the model through the font role, so no painting is needed.
    auto bold = [&](int r) { return m->data(m->index(r, 1), Qt::FontRole).value<QFont>().bold(); };
    EXPECT_TRUE(bold(0));
    EXPECT_FALSE(bold(1));
    // The row header carries a triangle on the current row and is empty on the others; it must
    // leave row 0 once another row is clicked.
    EXPECT_EQ(m->headerData(0, Qt::Vertical).toString(), QString::fromUtf8("\u25B6"));
    // Clicking a row makes it the current template.
    const QRect cell = w->gridManif->visualRect(m->index(2, 1));
    // visualRect gives viewport coordinates, so the click goes to the viewport and not to the view
    // around it. Row 2 counts from 0 and holds template 3.
    Click(w->gridManif->viewport(), cell.center());
    EXPECT_EQ(data->ttMANIF.AsInteger("ID_MANIF"), 3);
    EXPECT_TRUE(bold(2));
    EXPECT_FALSE(bold(0));
    EXPECT_EQ(m->headerData(0, Qt::Vertical).toString(), "");
    // Moving the table moves the list.
    ASSERT_TRUE(data->ttMANIF.Locate("ID_MANIF", 4));
    // Template 4 is the fourth of the product, hence row 3.
    EXPECT_EQ(w->gridManif->currentIndex().row(), 3);
    EXPECT_TRUE(bold(3));
}

TEST_F(MainWindowTest, NoticesOfTheCurrentMonthKeepTheSelectedTemplate)
{
    TFixedToday today(2024, 6, 10);
    auto w = QuietWindow();
    TModalCloser closer;
    std::vector<std::string> texts;
    closer.Handler = [&](QWidget* dialog) {
        if (auto* html = qobject_cast<TdlgHTML*>(dialog)) {
            texts.push_back(html->windowTitle().toStdString() + "|" + html->DisplayText());
            html->btnOk->click();
        } else {
            dialog->close();
        }
    };
    w->show();  // the start shows June's notices without being asked
    ASSERT_EQ(texts.size(), 1u);
    // Template 4 is not due in June, so building the notices cannot end on it by chance: the check
    // below holds only if the position is kept or put back.
    ASSERT_TRUE(data->ttMANIF.Locate("ID_MANIF", 4));
    w->actAvvisi->trigger();
    ASSERT_EQ(texts.size(), 2u);
    // Day 16 is written out as a day of the month, while day 32 becomes "Entro il mese".
    EXPECT_EQ(texts[1], "Avvisi del mese di Giugno|<BR>Versamento acconto <B>(Entro il giorno 16 del mese)</B>"
                        "<BR><HL>Ruolo <B>(Entro il mese)</B><BR><HL>");
    EXPECT_EQ(texts[0], texts[1]);
    EXPECT_EQ(data->ttMANIF.AsInteger("ID_MANIF"), 4);
    EXPECT_EQ(w->gridManif->currentIndex().row(), 3);
    EXPECT_TRUE(boxes.Calls.empty());
}

TEST_F(MainWindowTest, NextMonthNoticesInDecemberListJanuary)
{
    // From December the next month has to wrap round to January; 12 + 1 = 13 would match no
    // template.
    TFixedToday today(2024, 12, 20);
    auto w = QuietWindow();
    TModalCloser closer;
    std::vector<std::string> texts;
    closer.Handler = [&](QWidget* dialog) {
        if (auto* html = qobject_cast<TdlgHTML*>(dialog)) {
            texts.push_back(html->windowTitle().toStdString() + "|" + html->DisplayText());
            html->btnOk->click();
        } else {
            dialog->close();
        }
    };
    w->show();
    // The start has already shown December's notices. They are dropped so that the counts below
    // begin with the first action.
    texts.clear();
    w->actAvvisi2->trigger();
    ASSERT_EQ(texts.size(), 1u);
    // A template without a deadline is listed without one.
    EXPECT_EQ(texts[0], "Avvisi del mese di Gennaio|<BR>Rata di gennaio<BR><HL>");
    // The navigator items do the same as the actions.
    Click(w->navAvvisi2);
    Click(w->navAvvisi);
    ASSERT_EQ(texts.size(), 3u);
    EXPECT_EQ(texts[1], texts[0]);
    EXPECT_EQ(texts[2], "Avvisi del mese di Dicembre|<BR>Saldo <B>(Entro il giorno 16 del mese)</B><BR><HL>");
    // Only the selected product counts.
    PickProduct(*w, 2);
    w->actAvvisi->trigger();
    ASSERT_EQ(texts.size(), 4u);
    EXPECT_EQ(texts[3], "Avvisi del mese di Dicembre|<BR>Tributo di dicembre <B>(Entro il giorno 31 del mese)</B>"
                        "<BR><HL>");
}

TEST_F(MainWindowTest, NoNoticesFromTheMenuSayTheyWereNotFound)
{
    TFixedToday today(2025, 2, 3);
    auto w = QuietWindow();
    w->show();
    // At start a month without notices passes in silence; only a request from the menu, as below,
    // gets an answer.
    EXPECT_TRUE(boxes.Calls.empty());
    w->actAvvisi->trigger();
    ASSERT_EQ(boxes.Calls.size(), 1u);
    EXPECT_EQ(boxes.Calls[0].Caption, "Avvisi");
    // The month and the product looked at are named.
    EXPECT_EQ(boxes.Calls[0].Text, QString::fromUtf8("Non sono stati trovati avvisi per il periodo indicato: "
                                                     "Febbraio, prodotto «") + w->cbPratica->currentText() + "».");
    EXPECT_EQ(boxes.Calls[0].Icon, ui::TMsgIcon::Information);
    EXPECT_EQ(boxes.Calls[0].Buttons, ui::TMsgButtons::Ok);
    // Product 3 has no templates at all, and the message must come here as well, not an empty
    // notices dialog.
    PickProduct(*w, 3);
    w->actAvvisi2->trigger();  // nothing at all in an empty product
    EXPECT_EQ(boxes.Calls.size(), 2u);
}

TEST_F(MainWindowTest, CreatePosterAsksWhenTheBodyHasNoNameAndOpensTheResultMaximised)
{
    TFixedToday today(2025, 2, 3);
    auto w = QuietWindow();
    std::vector<bool> runs;
    bool result = true;
    // The hook records which kind of creation was asked for and returns a variable held by
    // reference, so the test can change the outcome later without setting the hooks again.
    w->SetHooks({[&](bool fromTemplate) {
                     runs.push_back(fromTemplate);
                     return result;
                 },
                 {}, {}});
    w->show();

    // The body's name is empty after SetUp, so the warning comes. Answering No must stop before
    // the hook and before the opener.
    boxes.Answers = {false};
    w->actCreaManifesto->trigger();
    ASSERT_EQ(boxes.Calls.size(), 1u);
    EXPECT_EQ(boxes.Calls[0].Caption, "Crea manifesto");
    EXPECT_EQ(boxes.Calls[0].Text, "Le impostazioni dell'ente non sono state eseguite. Il manifesto potrebbe "
                                   "essere incompleto.\r\nSi vuole continuare ?");
    EXPECT_EQ(boxes.Calls[0].Icon, ui::TMsgIcon::Warning);
    EXPECT_EQ(boxes.Calls[0].Buttons, ui::TMsgButtons::YesNoSafe) << "No is the safe default";
    EXPECT_TRUE(runs.empty());
    EXPECT_TRUE(opener.Calls.empty());

    boxes.Answers = {true};
    // After Yes the hook runs with true, for a template, and its true result leads to the PDF
    // being opened.
    w->actCreaManifesto->trigger();
    EXPECT_EQ(runs, std::vector<bool>{true});
    ASSERT_EQ(opener.Calls.size(), 1u);
    EXPECT_EQ(opener.Calls[0].Path, folder.Path() + "manifesto.pdf");
    EXPECT_EQ(opener.Calls[0].WorkingDir, folder.Path());
    EXPECT_TRUE(opener.Calls[0].Maximized);

    // With a name no question; a run that stops opens nothing.
    Ente.Denominazione = "COMUNE DI PROVA";
    // A false result means that the run stopped: the hook is still called, but nothing may be
    // opened.
    result = false;
    boxes.Calls.clear();
    const QRect cell = w->gridManif->visualRect(w->Model()->index(1, 1));
    // The press that begins a double click selects the row, so row 1, template 2, is already
    // current when creation starts.
    DoubleClick(w->gridManif->viewport(), cell.center());
    EXPECT_TRUE(boxes.Calls.empty());
    EXPECT_EQ(runs, (std::vector<bool>{true, true}));
    EXPECT_EQ(data->ttMANIF.AsInteger("ID_MANIF"), 2) << "the double-clicked template is the current one";
    EXPECT_EQ(opener.Calls.size(), 1u);
}

TEST_F(MainWindowTest, AFailureOfTheWorkflowShowsTheStandardErrorBox)
{
    TFixedToday today(2025, 2, 3);
    Ente.Denominazione = "COMUNE DI PROVA";
    auto w = QuietWindow();
    // The return type is spelled out because a lambda that only throws would deduce void and not
    // fit a hook returning bool. The window has to catch the exception itself, as Qt does not
    // support exceptions passing through its signal delivery.
    w->SetHooks({[](bool) -> bool { throw EConvertError("Bad tag \\X\\"); }, {}, {}});
    w->show();
    w->actCreaManifesto->trigger();
    ASSERT_EQ(boxes.Calls.size(), 1u);
    EXPECT_EQ(boxes.Calls[0].Caption, "Coriva");
    // The exception's text is shown unchanged, with its backslashes, under the program's name as
    // caption.
    EXPECT_EQ(boxes.Calls[0].Text, "Bad tag \\X\\");
    EXPECT_EQ(boxes.Calls[0].Icon, ui::TMsgIcon::Error);
    EXPECT_TRUE(opener.Calls.empty());
    EXPECT_TRUE(w->isVisible());
}

TEST_F(MainWindowTest, CreationActionsAreOfferedOnlyWithTheWorkflow)
{
    TFixedToday today(2025, 2, 3);
    Ente.Denominazione = "COMUNE DI PROVA";
    auto w = QuietWindow();
    w->show();
    EXPECT_FALSE(w->actCreaManifesto->isEnabled());
    EXPECT_FALSE(w->actCreaDaArchivio->isEnabled());
    // Triggering a disabled QAction does nothing, so neither a question nor an opened file may
    // follow.
    w->actCreaManifesto->trigger();
    w->actCreaDaArchivio->trigger();
    EXPECT_TRUE(boxes.Calls.empty());
    EXPECT_TRUE(opener.Calls.empty());

    int runs = 0;
    // The comma expression counts the run and then returns false, so nothing is opened. Setting
    // the hooks on a window already shown must enable the actions at once.
    w->SetHooks({[&](bool) { return ++runs, false; }, [](QWidget*) { return false; }, {}});
    EXPECT_TRUE(w->actCreaManifesto->isEnabled());
    EXPECT_TRUE(w->actCreaDaArchivio->isEnabled());
    w->actCreaManifesto->trigger();
    EXPECT_EQ(runs, 1);
}

TEST_F(MainWindowTest, CreateFromTheArchiveRunsOnlyAfterOkAndNeverAsksForTheName)
{
    TFixedToday today(2025, 2, 3);
    auto w = QuietWindow();
    std::vector<bool> runs;
    bool chosen = false;
    // The second hook stands for the archive dialog: it returns true for OK, and only then may the
    // first one run, with false because no template is used.
    w->SetHooks({[&](bool fromTemplate) {
                     runs.push_back(fromTemplate);
                     return true;
                 },
                 [&](QWidget* parent) {
                     EXPECT_EQ(parent, w.get());
                     return chosen;
                 },
                 {}});
    w->show();
    w->actCreaDaArchivio->trigger();
    EXPECT_TRUE(runs.empty());
    chosen = true;
    w->actCreaDaArchivio->trigger();
    EXPECT_EQ(runs, std::vector<bool>{false});
    ASSERT_EQ(opener.Calls.size(), 1u);
    EXPECT_EQ(opener.Calls[0].Path, folder.Path() + "manifesto.pdf");
    EXPECT_TRUE(opener.Calls[0].Maximized);
    // The body's name is empty here too, so the question would have appeared if this path asked
    // it.
    EXPECT_TRUE(boxes.Calls.empty()) << "the empty-name question belongs to templates only";
}

TEST_F(MainWindowTest, ManualOpensWithTheDesktopAndInformationBoxClosesWithChiudi)
{
    TFixedToday today(2025, 2, 3);
    auto w = QuietWindow();
    w->show();
    w->actManuale->trigger();
    ASSERT_EQ(opener.Calls.size(), 1u);
    EXPECT_EQ(opener.Calls[0].Path, folder.Path() + "manuale.pdf");
    EXPECT_EQ(opener.Calls[0].WorkingDir, folder.Path());
    // The manual opens in a normal window, unlike the finished poster, which opens maximised.
    EXPECT_FALSE(opener.Calls[0].Maximized);

    TModalCloser closer;
    QString version;
    bool closeVisible = false;
    int result = -1;
    closer.Handler = [&](QWidget* dialog) {
        auto* box = qobject_cast<TfrmSplash*>(dialog);
        ASSERT_NE(box, nullptr);
        version = box->Version();
        closeVisible = box->btnChiudi->isVisible();
        // The result is taken from the finished signal, connected before the click, so that the
        // box need not be touched after it has closed.
        QObject::connect(box, &QDialog::finished, [&](int r) { result = r; });
        Click(box->btnChiudi);
    };
    // The box is modal: trigger() returns after the handler has closed it, so the captured values
    // are complete in the checks below.
    w->actInfo->trigger();
    EXPECT_EQ(version, "Versione: 4.10");
    EXPECT_TRUE(closeVisible);
    EXPECT_EQ(result, QDialog::Accepted);
}

TEST_F(MainWindowTest, SplashHidesChiudiUnlessItIsTheInformationBox)
{
    TfrmSplash splash;
    splash.SetVersion(SplashVersionCaption());
    // Shown directly and not through the information action, the same class acts as the start
    // splash and keeps its button hidden.
    splash.show();
    EXPECT_FALSE(splash.btnChiudi->isVisible());
    EXPECT_EQ(QString(splash.btnChiudi->text()).remove('&'), "Chiudi");
    EXPECT_TRUE(splash.windowFlags() & Qt::FramelessWindowHint);
    // At 96 dpi 554 x 96 / 120 is 443.2 and 353 x 96 / 120 is 282.4, which give 443 and 282 whole
    // pixels.
    EXPECT_EQ(splash.size(), QSize(443, 282));  // 554 x 353 at 120 dpi
}

TEST_F(MainWindowTest, CloseAsksUnlessTheUpdateAskedForARestart)
{
    TFixedToday today(2025, 2, 3);
    auto w = QuietWindow();
    w->show();
    int closed = 0;
    // Closed counts accepted closings only: a refused one leaves it at 0, and the confirmed one
    // raises it to exactly 1.
    QObject::connect(w.get(), &TfrmMain::Closed, [&] { ++closed; });

    boxes.Answers = {false};
    w->close();
    ASSERT_EQ(boxes.Calls.size(), 1u);
    EXPECT_EQ(boxes.Calls[0].Caption, "Fine programma");
    EXPECT_EQ(boxes.Calls[0].Text, "Si vuole uscire dal programma ?");
    EXPECT_EQ(boxes.Calls[0].Icon, ui::TMsgIcon::Question);
    EXPECT_EQ(boxes.Calls[0].Buttons, ui::TMsgButtons::YesNo);
    EXPECT_TRUE(w->isVisible());
    EXPECT_EQ(closed, 0);

    // The navigator's "Uscita" asks the same.
    boxes.Answers = {false};
    Click(w->navUscita);
    EXPECT_EQ(boxes.Calls.size(), 2u);
    EXPECT_TRUE(w->isVisible());

    boxes.Answers = {true};
    // The menu entry goes through the same question as close() and the navigator; this time Yes
    // lets the window go.
    w->mnuUscita->trigger();
    EXPECT_EQ(boxes.Calls.size(), 3u);
    EXPECT_FALSE(w->isVisible());
    EXPECT_EQ(closed, 1);

    // The first window has closed, so the path without a question is tried on a fresh one.
    auto again = QuietWindow();
    again->show();
    int closedAgain = 0;
    QObject::connect(again.get(), &TfrmMain::Closed, [&] { ++closedAgain; });
    SkipCloseConfirm = true;
    again->close();
    EXPECT_EQ(boxes.Calls.size(), 3u) << "no question after an accepted restart";
    EXPECT_FALSE(again->isVisible());
    EXPECT_EQ(closedAgain, 1);
}

TEST_F(MainWindowTest, ARestartAcceptedAtStartEndsTheProgramBeforeTheWindowAppears)
{
    TFixedToday today(2024, 12, 10);  // December: a notice would be due
    TfrmMain w(*data);
    w.SetSplashDelay(0);
    int closed = 0;
    QObject::connect(&w, &TfrmMain::Closed, [&] { ++closed; });
    // The update dialog, after a restart was accepted, closes the main window.
    w.SetHooks({{}, {}, [&](QWidget* parent, bool) {
                    // The flag is set before close(), so the closing is accepted without a
                    // question. This happens inside w.show(), when the window has never been
                    // visible.
                    SkipCloseConfirm = true;
                    parent->close();
                }});
    // Without a handler the closer still records each dialog it meets and closes it, so a notices
    // dialog would appear in Seen.
    TModalCloser closer;
    boxes.Answers = {true};
    w.show();
    EXPECT_FALSE(w.isVisible());
    EXPECT_TRUE(w.CloseAccepted());
    EXPECT_EQ(closed, 1);
    EXPECT_TRUE(closer.Seen.empty()) << "no notices after the restart was accepted";
    // The one box is the update question at start; the closing added none.
    EXPECT_EQ(boxes.Calls.size(), 1u);
}

TEST_F(MainWindowTest, LayoutHasItsCaptionsMenusAndHints)
{
    TFixedToday today(2025, 2, 3);
    auto w = QuietWindow();
    w->show();
    struct Action {
        QAction* action;
        const char* caption;
        const char* hint;
    };
    const Action actions[] = {
        {w->actImpostazioni, "Impostazione dati dell'Ente", nullptr},
        {w->actAggiornamento, "Aggiornamento automatico", nullptr},
        {w->actCreaManifesto, "Crea manifesto", "Crea il manifesto basato sul modello selezionato"},
        {w->actCreaDaArchivio, "Crea da archivio", "Crea il manifesto da un testo archiviato in precedenza"},
        {w->actAvvisi, "Avvisi mese corrente", nullptr},
        {w->actAvvisi2, "Avvisi mese successivo", nullptr},
        {w->actManuale, "Manuale d'uso", nullptr},
        {w->actInfo, "Informazioni sul software", nullptr},
    };
    for (const Action& a : actions) {
        SCOPED_TRACE(a.caption);
        // The captions carry their mnemonic marks (Alt+letter).
        EXPECT_EQ(QString(a.action->text()).remove('&'), QString::fromUtf8(a.caption));
        // A null hint in the table means that the tooltip is not checked.
        if (a.hint) {
            EXPECT_EQ(a.action->toolTip(), QString::fromUtf8(a.hint));
        }
        EXPECT_FALSE(a.action->icon().isNull());
    }
    QStringList menus;
    // Each menu becomes one string, with "-" for a separator, so a single comparison covers
    // entries, order and grouping.
    for (QAction* menu : w->menuBar()->actions()) {
        QStringList entries;
        for (QAction* entry : menu->menu()->actions())
            entries << (entry->isSeparator() ? QStringLiteral("-") : QString(entry->text()).remove('&'));
        menus << QString(menu->text()).remove('&') + ": " + entries.join(", ");
    }
    EXPECT_EQ(menus, (QStringList{"Principale: Impostazione dati dell'Ente, -, Uscita",
                                  "Manifesti: Crea manifesto, Crea da archivio, -, Avvisi mese corrente, "
                                  "Avvisi mese successivo",
                                  "?: Manuale d'uso, Informazioni sul software"}));
    QStringList nav;
    // The navigator's accessible names are its own wording and differ in places from the action
    // captions, such as "Aggiornamento software" for "Aggiornamento automatico".
    for (QToolButton* b : {w->navImpostazioni, w->navAggiornamento, w->navAvvisi, w->navAvvisi2, w->navUscita}) {
        nav << b->accessibleName();
        EXPECT_EQ(b->height(), 48);
    }
    EXPECT_EQ(nav, (QStringList{"Impostazioni dati Ente", "Aggiornamento software", "Avvisi mese corrente",
                                "Avvisi mese successivo", "Uscita"}));
    EXPECT_EQ(w->lblFooter->text(), QString::fromUtf8(TfrmMain::FooterText));
    EXPECT_EQ(w->cbPratica->width(), 426);
    QStringList tools;
    for (QAction* a : w->tbMain->actions())
        tools << (a->isSeparator() ? QStringLiteral("-") : QString(a->text()).remove('&'));
    EXPECT_EQ(tools, (QStringList{"Crea manifesto", "-", "Crea da archivio"}));
    EXPECT_EQ(qobject_cast<QToolButton*>(w->tbMain->widgetForAction(w->actCreaManifesto))->toolButtonStyle(),
              Qt::ToolButtonTextBesideIcon);
}

TEST_F(MainWindowTest, UpdateFromTheNavigatorStartsByItself)
{
    TFixedToday today(2025, 2, 3);
    auto w = QuietWindow();
    std::vector<bool> starts;
    // The quiet window asks nothing at start, so both recorded calls come from the click and from
    // the action below.
    w->SetHooks({{}, {}, [&](QWidget*, bool autoStart) { starts.push_back(autoStart); }});
    w->show();
    Click(w->navAggiornamento);
    w->actAggiornamento->trigger();
    EXPECT_EQ(starts, (std::vector<bool>{true, true}));
    EXPECT_EQ(data->LastUpdate, std::floor(text::Date())) << "only the question at start sets the date";
}

TEST_F(MainWindowTest, RealMessageBoxesHaveItalianButtonsTheSafeDefaultAndEscapeAsBack)
{
    // A null pointer brings back the real boxes, which the scripted ones have replaced since the
    // fixture was built.
    ui::SetMessageBoxes(nullptr);  // the real boxes
    TModalCloser closer;
    struct Seen {
        QString Title, Text, Default;
        QStringList Buttons;
        QMessageBox::Icon Icon = QMessageBox::NoIcon;
    } seen;
    closer.Handler = [&](QWidget* dialog) {
        auto* box = qobject_cast<QMessageBox*>(dialog);
        ASSERT_NE(box, nullptr);
        // Everything is copied out before Escape is sent, because the box closes on that key. The
        // default button is tested first, as a box may have none.
        seen = {box->windowTitle(), box->text(), box->defaultButton() ? box->defaultButton()->text() : QString(),
                {}, box->icon()};
        for (QAbstractButton* b : box->buttons())
            seen.Buttons << b->text().remove('&');
        // Button order depends on the platform's style, so the captions are sorted before they are
        // compared.
        seen.Buttons.sort();
        KeyClick(box, Qt::Key_Escape);  // Esc: what does it answer?
    };
    const QString si = QString::fromUtf8("S\u00ec");
    // A plain question: Sì is the default, Esc answers No.
    EXPECT_FALSE(ui::Ask(nullptr, "Fine programma", "Si vuole uscire dal programma ?"));
    EXPECT_EQ(seen.Title, "Fine programma");
    EXPECT_EQ(seen.Text, "Si vuole uscire dal programma ?");
    EXPECT_EQ(seen.Icon, QMessageBox::Question);
    EXPECT_EQ(seen.Buttons, (QStringList{"No", si}));
    EXPECT_EQ(seen.Default, si);
    // A question whose Yes loses work: No is the default.
    EXPECT_FALSE(ui::AskSafe(nullptr, "Conferma", "Eliminare il record ?"));
    EXPECT_EQ(seen.Buttons, (QStringList{"No", si}));
    EXPECT_EQ(seen.Default, "No");
    // Yes, No and Annulla: Esc is Annulla.
    EXPECT_EQ(ui::Choose(nullptr, "Creazione manifesto", "Stemma ?"), ui::TMsgAnswer::Cancel);
    EXPECT_EQ(seen.Buttons, (QStringList{"Annulla", "No", si}));
    EXPECT_EQ(seen.Default, si);
    // A message: "Ok", as in the program's dialogs.
    ui::Inform(nullptr, "Avvisi", "Nessun avviso");
    EXPECT_EQ(seen.Buttons, (QStringList{"Ok"}));
    EXPECT_EQ(seen.Icon, QMessageBox::Information);
    // The fixture's boxes are installed again, so nothing that runs later in its life can open a
    // real dialog.
    ui::SetMessageBoxes(&boxes);
}

} // namespace

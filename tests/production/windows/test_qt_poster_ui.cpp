// The poster road with the program's windows, from the main window's
// actions: "Crea manifesto" (settings-not-done question, table dialog,
// editing window, decoration question, theme dialog, manifesto.pdf opened
// maximised), an engine failure as an error box with the engine's message,
// cancelling in the editor, "Crea da archivio", and TQtPosterUi's own
// mapping of questions, messages and dialogs.
#include <QAbstractButton>
#include <QCheckBox>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>
#include <QPushButton>
#include <QTableView>
#include <QTextDocument>

#include "app/datamodule.h"
#include "catalogue/frm_main.h"
#include "engine/rtf_report.h"
#include "production/questions.h"
#include "production/windows/dlg_alie.h"
#include "production/windows/dlg_archivi.h"
#include "production/windows/dlg_ici.h"
#include "production/windows/dlg_opt_doc.h"
#include "production/windows/dlg_sel_modello.h"
#include "production/windows/dlg_mem_table.h"
#include "production/windows/frm_tx.h"
#include "production/windows/poster_windows_support.h"
#include "production/windows/qt_poster_ui.h"
#include "production/windows/tx_text_control.h"
#include "text/errors.h"

using namespace guitest;
using namespace wintest;

namespace {

// Wraps a body in a small complete RTF document: code page 1252, one Arial font, A4 paper (11906
// by 16838 twips) and margins of 1134 twips, about 2 cm. The closing brace is added here, so a
// body must keep its own braces balanced.
std::string RtfPage(const std::string& body)
{
    return "{\\rtf1\\ansi\\ansicpg1252\\deff0{\\fonttbl{\\f0\\fswiss Arial;}}"
           "\\paperw11906\\paperh16838\\margl1134\\margr1134\\margt1134\\margb1134 " + body + "}";
}

const std::string kAreeRtf = RtfPage(
    "\\pard AREE DI \\\\CITTA\\\\\\par "
    "\\pard \\\\SCAN(mtICI)\\\\\\par "
    "\\pard Zona \\\\mtICI.ZONA\\\\: \\\\mtICI.VALMQ\\\\\\par "
    "\\pard \\\\ENDSCAN\\\\\\par ");
// An ENDIF with no IF before it, which makes the engine throw.
const std::string kGuastoRtf = RtfPage("\\pard Testo \\\\ENDIF\\\\\\par ");
const std::string kDomandaRtf = RtfPage("\\pard Nota: \\\\NOTA\\\\\\par ");

// Values the tests lean on: OPT = 1 brings up the mtICI table dialog before the editor, while
// templates 2 and 3 have OPT = 0 and no table. INPUT gives template 3 a question whose field is
// NOTA and whose initial value is "prima". AZZURRO is the second MODELLO, so it sits at row 1 of
// the theme grid.
const char* const kCatalogue =
    "VERSIONE = 1\n"
    "[PRATICA]\nID_PRATICA = 1\nNOME = Prove\n"
    "[MANIF]\nID_MANIF = 1\nID_PRATICA = 1\nCODICE = 1\nNOME = Aree fabbricabili\nMESE = 0\nGIORNO = 0\n"
    "OPT = 1\nRTF = m/aree.rtf\n"
    "[MANIF]\nID_MANIF = 2\nID_PRATICA = 1\nCODICE = 2\nNOME = Guasto\nMESE = 0\nGIORNO = 0\nOPT = 0\n"
    "RTF = m/guasto.rtf\n"
    "[MANIF]\nID_MANIF = 3\nID_PRATICA = 1\nCODICE = 3\nNOME = Domanda\nMESE = 0\nGIORNO = 0\nOPT = 0\n"
    "RTF = m/domanda.rtf\nINPUT = Nota: <A href=\"NOTA\" class=\"EDIT\">prima</A>\n"
    "[MODELLO]\nNOME = NESSUNO\nDESCR = Nessuno sfondo\n"
    "[MODELLO]\nNOME = AZZURRO\nDESCR = Cornice azzurra\nTHUMB = t/azzurro.png\nPDF = t/azzurro.pdf\n";

// A one-page A4 PDF with a word on it (a theme's background).
QByteArray PdfWithWord(const QString& word)
{
    // The directory and the file in it vanish on return, so the function hands back the bytes and
    // not a path.
    QTemporaryDir dir;
    const QString path = dir.path() + "/p.pdf";
    {
        // The inner block matters: the painter is destroyed first, then the writer, and only then
        // is the PDF complete on disk for ReadAll.
        QPdfWriter writer(path);
        writer.setPageSize(QPageSize(QPageSize::A4));
        // At 72 dpi one painter unit is one point. An A4 page is about 842 points high, so y = 820
        // puts the word near the bottom edge, well below the few lines of poster text.
        writer.setResolution(72);
        QPainter p(&writer);
        p.drawText(QPointF(250, 820), word);
    }
    return ReadAll(path);
}

// Each test gets its own program folder, data module and main window, with message boxes, file
// opening and modal windows replaced by recording helpers. A test scripts the answers, triggers an
// action of the window and then checks what was recorded.
class PosterWindowsTest : public TDataFixture {
protected:
    void SetUp() override
    {
        TDataFixture::SetUp();
        // The files go under catalogo/, at the relative paths that the RTF, THUMB and PDF values
        // of kCatalogue name.
        folder.Write("catalogo/m/aree.rtf", QByteArray::fromStdString(kAreeRtf));
        folder.Write("catalogo/m/guasto.rtf", QByteArray::fromStdString(kGuastoRtf));
        folder.Write("catalogo/m/domanda.rtf", QByteArray::fromStdString(kDomandaRtf));
        folder.Write("catalogo/t/azzurro.png", PngBytes(40, 56, QColor(0, 120, 255)));
        folder.Write("catalogo/t/azzurro.pdf", PdfWithWord(QStringLiteral("SFONDOAZZURRO")));
        data = StartData(folder);
        // A single row, so the SCAN block of kAreeRtf yields exactly one line, "Zona A1: 120,00".
        data->mtICI.Append();
        data->mtICI.FieldByName("ZONA")->SetAsString("A1");
        data->mtICI.FieldByName("VALMQ")->SetAsString("120,00");
        data->mtICI.Post();
        // A filled Denominazione counts as settings done. With it empty, "Crea manifesto" asks a
        // warning question first, which would shift every scripted answer by one.
        Ente.Denominazione = "COMUNE DI VALLEVERDE";
        Ente.Citta = "VALLEVERDE";
        window = std::make_unique<TfrmMain>(*data);
        // The new hooks are built from the window's present ones and take the window as parent, so
        // this can only follow its construction.
        window->SetHooks(PosterHooks(*data, window.get(), window->Hooks()));
    }
    void TearDown() override
    {
        // The window refers to *data, so it goes first, while the data module and the recording
        // helpers are still alive.
        window.reset();
        TDataFixture::TearDown();
    }
    // Moves the ttMANIF cursor, since the action works on the current record. The ASSERT leaves
    // only this helper: a missing id is reported as a failure, but the calling test runs on.
    void SelectTemplate(int id) { ASSERT_TRUE(data->ttMANIF.Locate("ID_MANIF", id)); }
    // The name is joined on directly, so this relies on folder.Path() ending with a separator.
    QString App(const char* name) const { return folder.Path() + name; }

    TFixedToday today{2024, 3, 15};
    TProgramFolder folder{kCatalogue};
    std::unique_ptr<Tdm> data;
    std::unique_ptr<TfrmMain> window;
    TScriptedBoxes boxes;
    TRecordingOpener opener;
    TModalCloser closer;
};

TEST_F(PosterWindowsTest, CreaManifestoGoesTheWholeRoadAndOpensThePoster)
{
    SelectTemplate(1);
    QString editorText;
    // The same handler is called for every modal window of the run, so it tells them apart by
    // class. The last branch closes an unexpected window so the run cannot hang on it; the count
    // of seen windows then shows the surprise.
    closer.Handler = [&](QWidget* w) {
        if (auto* ici = qobject_cast<TdlgICI*>(w)) {
            ici->AdvGlowButton1->click();
        } else if (auto* tx = qobject_cast<TfrmTx*>(w)) {
            // The text is copied before "Continua" is triggered, because the editor is on its way
            // out after that.
            editorText = tx->tx1->Document()->toPlainText();
            tx->actContinua->trigger();
        } else if (auto* theme = qobject_cast<TdlgSelModello*>(w)) {
            theme->Grid1->setCurrentIndex(theme->Grid1->model()->index(1, 0));  // AZZURRO
            theme->btnContinua1->click();
        } else {
            w->close();
        }
    };
    boxes.Answers = {true, true};  // "Salva testo", then the decoration question
    window->actCreaManifesto->trigger();

    // An ASSERT and not an EXPECT, since the lines below index Seen up to 2.
    ASSERT_EQ(closer.Seen.size(), 3u) << (closer.Seen.empty() ? "" : closer.Seen[0].toStdString());
    EXPECT_TRUE(closer.Seen[0].startsWith(QStringLiteral("TdlgICI: Valori aree fabbricabili - ")));
    EXPECT_EQ(closer.Seen[1], QStringLiteral("TfrmTx: Anteprima / Modifica del testo"));
    EXPECT_EQ(closer.Seen[2], QStringLiteral("TdlgSelModello: Scelta del modello"));
    EXPECT_TRUE(editorText.contains(QStringLiteral("AREE DI VALLEVERDE"))) << editorText.toStdString();
    EXPECT_TRUE(editorText.contains(QStringLiteral("Zona A1: 120,00"))) << editorText.toStdString();

    ASSERT_EQ(boxes.Calls.size(), 2u);
    EXPECT_EQ(boxes.Calls[0].Caption, QStringLiteral("Salva testo"));
    EXPECT_EQ(boxes.Calls[1].Caption, QStringLiteral("Creazione manifesto"));
    EXPECT_EQ(boxes.Calls[1].Text,
              QStringLiteral("Si vuole aggiungere al manifesto lo stemma dell'ente e/o uno sfondo grafico ?"));
    EXPECT_EQ(boxes.Calls[1].Icon, ui::TMsgIcon::Question);

    data->ttARCHIVIO.Refresh();
    // The one record comes from the yes to "Salva testo".
    EXPECT_EQ(data->ttARCHIVIO.RecordCount(), 1);
    ASSERT_TRUE(QFileInfo::exists(App("manifesto.pdf")));
    EXPECT_EQ(PdfPageCount(App("manifesto.pdf")), 1);
    const QString text = PdfText(App("manifesto.pdf"));
    // PdfText may return a null string; the content checks are then skipped, and the file's
    // existence and page count still hold the test.
    if (!text.isNull()) {
        EXPECT_TRUE(text.contains(QStringLiteral("AREE DI VALLEVERDE"))) << text.toStdString();
        // This word is only in the theme's PDF, so finding it shows that the background was merged
        // with the poster text.
        EXPECT_TRUE(text.contains(QStringLiteral("SFONDOAZZURRO"))) << text.toStdString();
    }
    ASSERT_EQ(opener.Calls.size(), 1u);
    EXPECT_EQ(opener.Calls[0].Path, App("manifesto.pdf"));
    EXPECT_EQ(opener.Calls[0].WorkingDir, folder.Path());
    EXPECT_TRUE(opener.Calls[0].Maximized);
}

TEST_F(PosterWindowsTest, SettingsNotDoneAsksFirstAndNoStopsBeforeAnyWindow)
{
    Ente.Denominazione.clear();
    SelectTemplate(1);
    boxes.Answers = {false};
    window->actCreaManifesto->trigger();
    ASSERT_EQ(boxes.Calls.size(), 1u);
    EXPECT_EQ(boxes.Calls[0].Caption, QStringLiteral("Crea manifesto"));
    EXPECT_EQ(boxes.Calls[0].Text,
              QStringLiteral("Le impostazioni dell'ente non sono state eseguite. Il manifesto potrebbe essere "
                             "incompleto.\r\nSi vuole continuare ?"));
    EXPECT_EQ(boxes.Calls[0].Icon, ui::TMsgIcon::Warning);
    EXPECT_TRUE(closer.Seen.empty());
    EXPECT_TRUE(opener.Calls.empty());

    // Yes goes on; "Annulla" in the editor then ends the run with nothing opened.
    closer.Handler = [&](QWidget* w) {
        if (auto* tx = qobject_cast<TfrmTx*>(w))
            tx->actAnnulla->trigger();
        else if (auto* table = qobject_cast<TMemTableDialog*>(w))
            table->AdvGlowButton1->click();  // Ok: the run goes on
        else
            w->close();
    };
    // Calls accumulates over runs, so it is emptied before the second one. Seen needs no clearing:
    // it was just checked to be empty.
    boxes.Calls.clear();
    boxes.Answers = {true};
    window->actCreaManifesto->trigger();
    // The table dialog and the editor; no theme dialog follows a cancelled edit.
    EXPECT_EQ(closer.Seen.size(), 2u);
    // The engine's RTF is written before the editor opens, so it remains after the cancel, while
    // both PDFs belong to later steps.
    EXPECT_TRUE(QFileInfo::exists(App("foreg.rtf")));
    EXPECT_FALSE(QFileInfo::exists(App("foreg.pdf")));
    EXPECT_FALSE(QFileInfo::exists(App("manifesto.pdf")));
    EXPECT_TRUE(opener.Calls.empty());
}

TEST_F(PosterWindowsTest, AnEngineFailureReachesThePersonAsAnErrorBoxWithItsMessage)
{
    // The message the engine gives for this template, run on its own.
    std::string expected;
    {
        // Running the same template directly supplies the expected message, so the test does not
        // depend on the engine's wording.
        folder.Write("solo.rtf", QByteArray::fromStdString(kGuastoRtf));
        TRtfReport report;
        report.SetInFile(QFile::encodeName(App("solo.rtf")).toStdString());
        report.SetOutFile(QFile::encodeName(App("solo.out")).toStdString());
        try {
            report.ProcessToFile({});
        } catch (const Exception& e) {
            expected = e.Message();
        }
    }
    // Without this, an engine that stopped throwing would leave an empty text to compare with.
    ASSERT_FALSE(expected.empty());

    SelectTemplate(2);
    window->actCreaManifesto->trigger();
    ASSERT_EQ(boxes.Calls.size(), 1u);
    EXPECT_EQ(boxes.Calls[0].Caption, QStringLiteral("Coriva"));
    EXPECT_EQ(boxes.Calls[0].Icon, ui::TMsgIcon::Error);
    EXPECT_EQ(boxes.Calls[0].Text, ui::FromCp(expected));
    EXPECT_TRUE(closer.Seen.empty()) << "no editing window after the failure";
    EXPECT_TRUE(opener.Calls.empty());
}

TEST_F(PosterWindowsTest, QuestionsGoThroughTheOptionsDialog)
{
    SelectTemplate(3);
    QString editorText;
    closer.Handler = [&](QWidget* w) {
        if (auto* opt = qobject_cast<TdlgOptDoc*>(w)) {
            opt->btnOk->click();
        } else if (auto* tx = qobject_cast<TfrmTx*>(w)) {
            editorText = tx->tx1->Document()->toPlainText();
            tx->actContinua->trigger();
        } else {
            w->close();
        }
    };
    boxes.Answers = {false, false};
    window->actCreaManifesto->trigger();
    ASSERT_GE(closer.Seen.size(), 2u);
    EXPECT_TRUE(closer.Seen[0].startsWith(QStringLiteral("TdlgOptDoc")));
    EXPECT_TRUE(editorText.contains(QStringLiteral("Nota: prima"))) << editorText.toStdString();
    EXPECT_EQ(opener.Calls.size(), 1u);
}

TEST_F(PosterWindowsTest, CreaDaArchivioUsesTheChosenTextAsItWasArchived)
{
    // Two records, so that choosing the second proves the selection is used and not just the first
    // or only text.
    for (const char* body : {"Primo testo", "Secondo testo archiviato"}) {
        data->ttARCHIVIO.Append();
        data->ttARCHIVIO.SetAsString("NOME", body);
        data->ttARCHIVIO.SetAsDate("DATA", text::EncodeDate(2024, 1, 2));
        data->ttARCHIVIO.SetAsBlob("RTF", QByteArray::fromStdString(RtfPage(std::string("\\pard ") + body + "\\par ")));
        data->ttARCHIVIO.Post();
    }
    QString editorText;
    closer.Handler = [&](QWidget* w) {
        if (auto* archivi = qobject_cast<TdlgArchivi*>(w)) {
            // Row 1 is the second record, "Secondo testo archiviato".
            archivi->Grid1->setCurrentIndex(archivi->Grid1->model()->index(1, 1));
            archivi->btnOk->click();
        } else if (auto* tx = qobject_cast<TfrmTx*>(w)) {
            editorText = tx->tx1->Document()->toPlainText();
            tx->actContinua->trigger();
        } else {
            w->close();
        }
    };
    boxes.Answers = {false, false};  // not archived again; no decoration
    window->actCreaDaArchivio->trigger();
    ASSERT_EQ(closer.Seen.size(), 2u);
    EXPECT_TRUE(closer.Seen[0].startsWith(QStringLiteral("TdlgArchivi")));
    // Trimmed because the closing \par leaves an empty paragraph, hence a line break, at the end
    // of the plain text.
    EXPECT_EQ(editorText.trimmed(), QStringLiteral("Secondo testo archiviato"));
    // Refusing the decoration leaves the theme table on the entry without background.
    EXPECT_EQ(data->ttMODELLI.AsString("NOME"), "NESSUNO");
    ASSERT_EQ(opener.Calls.size(), 1u);
    EXPECT_EQ(opener.Calls[0].Path, App("manifesto.pdf"));
    const QString text = PdfText(App("manifesto.pdf"));
    if (!text.isNull()) {
        EXPECT_TRUE(text.contains(QStringLiteral("Secondo testo archiviato"))) << text.toStdString();
    }

    // "Annulla" in the archive dialog: nothing more happens.
    closer.Handler = [](QWidget* w) { w->close(); };
    window->actCreaDaArchivio->trigger();
    // Still the one call of the first run.
    EXPECT_EQ(opener.Calls.size(), 1u);
}

TEST_F(PosterWindowsTest, TheUiMapsQuestionsMessagesAndTables)
{
    TQtPosterUi ui(*data, window.get());
    boxes.Answers = {true};
    // Texts reach the interface as code page 1252 bytes: \xE0 must arrive in the box as U+00E0. A
    // hex escape swallows every hex digit after it, so the space that follows is what ends it
    // here. Only this call uses up an answer, as the two messages have just an Ok button.
    EXPECT_TRUE(ui.Ask({"Domanda", "Citt\xE0 ?", production::TPosterIcon::Question}));
    ui.ShowMessage({"Errore", "Il manifesto selezionato \xE8 in fase di preparazione", production::TPosterIcon::Error});
    ui.ShowMessage({"Avviso", "Attenzione", production::TPosterIcon::Warning});
    ASSERT_EQ(boxes.Calls.size(), 3u);
    EXPECT_EQ(boxes.Calls[0].Text, QStringLiteral("Citt\u00e0 ?"));
    EXPECT_EQ(boxes.Calls[0].Buttons, ui::TMsgButtons::YesNo);
    EXPECT_EQ(boxes.Calls[0].Icon, ui::TMsgIcon::Question);
    EXPECT_EQ(boxes.Calls[1].Text, QStringLiteral("Il manifesto selezionato \u00e8 in fase di preparazione"));
    EXPECT_EQ(boxes.Calls[1].Buttons, ui::TMsgButtons::Ok);
    EXPECT_EQ(boxes.Calls[1].Icon, ui::TMsgIcon::Error);
    EXPECT_EQ(boxes.Calls[2].Icon, ui::TMsgIcon::Warning);

    ui.EditTable(1, data->mtICI);
    ui.EditTable(2, data->mtALIE);
    ui.EditTable(0, data->mtICI);  // no table for other values
    ASSERT_EQ(closer.Seen.size(), 2u);
    // The caption names the poster being made: the current template's NOME.
    const QString poster = ui::FromCp(data->ttMANIF.AsString("NOME"));
    // An empty name would let the two caption checks below pass without proving that the poster is
    // named.
    ASSERT_FALSE(poster.isEmpty());
    EXPECT_EQ(closer.Seen[0], QStringLiteral("TdlgICI: Valori aree fabbricabili - ") + poster);
    EXPECT_EQ(closer.Seen[1], QStringLiteral("TdlgALIE: Alienazione immobili - ") + poster);

    closer.Handler = [](QWidget* w) { w->close(); };
    production::TOptDocText options("Nota: <A href=\"NOTA\" class=\"EDIT\">prima</A>");
    // Closing a dialog without accepting it counts as a cancel: false here, and Ok = false for the
    // theme below.
    EXPECT_FALSE(ui.EditOptions(options));
    const production::TThemeResult theme = ui.ChooseTheme({&data->ttMODELLI, &Ente, folder.Path()});
    EXPECT_FALSE(theme.Ok);
}

} // namespace

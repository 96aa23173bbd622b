// The real program driven by the keyboard: F1 opens the manual, the menus
// open with Alt+letter and their entries with a letter, Return on the
// template list starts "Crea manifesto", Ctrl+Q ends the program with the
// exit question; on the poster road the table dialog names the poster, Return
// chooses an archived text, and the editing window's keys and tools work.
#include "program/program_test_support.h"

#include <algorithm>

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QPrinter>
#include <QPushButton>
#include <QTextTable>
#include <QTableView>
#include <QTest>
#include <QToolButton>

#include "app/datamodule.h"
#include "text/conversions.h"
#include "catalogue/manif_model.h"
#include "production/windows/dlg_archivi.h"
#include "production/windows/dlg_mem_table.h"
#include "production/windows/dlg_opt_doc.h"
#include "production/windows/dlg_sel_modello.h"
#include "production/windows/frm_tx.h"
#include "production/windows/tx_bars.h"
#include "production/windows/tx_find.h"
#include "production/windows/tx_text_control.h"

namespace {

using programtest::RunRealProgram;
using programtest::TShippedFolder;
using programtest::WaitFor;

// Makes the window the active one before keys are sent. Qt lets shortcuts and Alt mnemonics act in
// the active window, so without this the key clicks could go unanswered. The ASSERT leaves just
// this helper when the wait fails: the caller carries on with the failure recorded.
void Activate(QWidget& window)
{
    // activateWindow() asks the window system and setActiveWindow() sets Qt's own record. The wait
    // that follows runs the event loop until the window counts as active.
    window.activateWindow();
    QApplication::setActiveWindow(&window);
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
}

TEST(RealProgramKeys, F1OpensTheManualAndCtrlQEndsWithTheExitQuestion)
{
    // The lambda given to RunRealProgram plays the user while the program runs. What it sees goes
    // into locals of the test, and most checks wait until the program has returned.
    TShippedFolder folder;
    guitest::TScriptedBoxes boxes;
    boxes.Answers = {false, false, true};  // no update check; No, then Yes to "Fine programma"
    guitest::TModalCloser closer;
    guitest::TRecordingOpener opener;
    // Starts as the failing value, so a script that never reaches the key clicks can't pass.
    bool stillOpenAfterNo = false;
    const int result = RunRealProgram(folder.Path(), [&](TfrmMain& window, Tdm&) {
        Activate(window);
        QTest::keyClick(&window, Qt::Key_F1);
        QTest::keyClick(&window, Qt::Key_Q, Qt::ControlModifier);  // answered No
        // Read between the two Ctrl+Q presses: after the No the window must still be there, or the
        // second press would have nothing to close.
        stillOpenAfterNo = window.isVisible();
        QTest::keyClick(&window, Qt::Key_Q, Qt::ControlModifier);  // answered Yes
    });
    EXPECT_EQ(result, 0);
    // An ASSERT, since the next lines index Calls[0]. The count also shows that F1 opened one file
    // and the two Ctrl+Q none.
    ASSERT_EQ(opener.Calls.size(), 1u);
    EXPECT_TRUE(opener.Calls[0].Path.endsWith("/manuale.pdf")) << opener.Calls[0].Path.toStdString();
    EXPECT_FALSE(opener.Calls[0].Maximized);
    EXPECT_TRUE(stillOpenAfterNo);
    QStringList captions;
    for (const auto& call : boxes.Calls)
        captions << call.Caption;
    // Counts by caption, so the update check doesn't disturb the number: one question for the
    // press answered No and one for the press answered Yes.
    EXPECT_EQ(captions.count("Fine programma"), 2) << captions.join(", ").toStdString();
}

TEST(RealProgramKeys, TheNavigatorsAltLettersShowTheNotices)
{
    // December: the first product has January's notices and none in December.
    guitest::TFixedToday today(2026, 12, 15);
    TShippedFolder folder;
    guitest::TScriptedBoxes boxes;
    boxes.Answers = {false};  // no update check
    guitest::TModalCloser closer;
    std::vector<QString> noticeTitles;
    // Keeps the title before closing the dialog. The closing is needed too, as a modal dialog left
    // open would hold up the rest of the script.
    closer.Handler = [&](QWidget* dialog) {
        noticeTitles.push_back(dialog->windowTitle());
        dialog->close();
    };
    // Dialogs and boxes may already have come up before the script starts. These marks let the
    // test tell those from the ones its own keys cause.
    std::size_t seenAtStart = 0;
    std::size_t boxesAtStart = 0;
    int noneThisMonth = 0;
    const int result = RunRealProgram(folder.Path(), [&](TfrmMain& window, Tdm&) {
        Activate(window);
        seenAtStart = noticeTitles.size();
        boxesAtStart = boxes.Calls.size();
        QTest::keyClick(&window, Qt::Key_S, Qt::AltModifier);  // "Avvisi mese &successivo"
        // The result of the wait is not looked at: if no dialog comes, the title count after the
        // run fails the test.
        WaitFor([&] { return noticeTitles.size() > seenAtStart; }, 3000);
        Activate(window);  // the notices dialog has closed
        QTest::keyClick(&window, Qt::Key_O, Qt::AltModifier);  // "Avvisi mese c&orrente"
        WaitFor([&] { return boxes.Calls.size() > boxesAtStart; }, 3000);
        // Starts at the mark, so boxes from the start of the program are left out. With one box at
        // the start and one from Alt+O, the loop looks at index 1 alone. The icon tells a plain
        // message from a question.
        for (std::size_t i = boxesAtStart; i < boxes.Calls.size(); ++i)
            if (boxes.Calls[i].Icon == ui::TMsgIcon::Information)
                ++noneThisMonth;
        // Set before close(), because Answers holds no reply for the exit question in this test.
        SkipCloseConfirm = true;
        window.close();
    });
    EXPECT_EQ(result, 0);
    // One title more than at the start means that Alt+S opened one dialog and Alt+O none. It must
    // hold before back() is called, which needs a non-empty vector.
    ASSERT_EQ(noticeTitles.size(), seenAtStart + 1) << "Alt+S shows next month's notices";
    EXPECT_TRUE(noticeTitles.back().contains(QStringLiteral("Gennaio"), Qt::CaseInsensitive))
        << noticeTitles.back().toStdString();
    // Gathers boxes and dialogs in one list, used just for the message shown when the last check
    // fails.
    QStringList said;
    for (const auto& call : boxes.Calls)
        said << call.Caption + ": " + call.Text;
    for (const QString& t : noticeTitles)
        said << "dialog: " + t;
    EXPECT_EQ(noneThisMonth, 1) << "Alt+O reports that this month has none\n" << said.join("\n").toStdString();
}

TEST(RealProgramKeys, ReturnOnTheListAndTheMenuMnemonicsStartCreaManifesto)
{
    // Runs the same command by two ways, Return on the list and the menu, and compares the number
    // of boxes after each. The list of answers covers the update check alone; the two "Crea
    // manifesto" questions come after it.
    TShippedFolder folder;
    guitest::TScriptedBoxes boxes;
    boxes.Answers = {false};  // no update check
    guitest::TModalCloser closer;  // every dialog of the poster road is cancelled
    guitest::TRecordingOpener opener;
    int settingsQuestions = 0;
    int afterReturn = 0;
    int afterMenu = 0;
    const int result = RunRealProgram(folder.Path(), [&](TfrmMain& window, Tdm&) {
        Activate(window);
        // Return needs a row to act on. When an ASSERT fails inside the lambda it leaves the
        // lambda, not the test, and the checks after the run still take place.
        ASSERT_GT(window.gridManif->model()->rowCount(), 0);
        window.gridManif->setFocus();
        // The body has no name: "Crea manifesto" asks first, and No stops it.
        QTest::keyClick(window.gridManif, Qt::Key_Return);
        // Counted straight after the key click with no wait, so the question has to be asked and
        // answered while the key is being handled.
        afterReturn = int(boxes.Calls.size());
        // Alt+M opens "Manifesti", C picks "Crea manifesto".
        QTest::keyClick(&window, Qt::Key_M, Qt::AltModifier);
        // The menu may need a turn of the event loop to appear. The pointer is fetched again after
        // the wait and checked, as the wait can end without a popup.
        WaitFor([] { return QApplication::activePopupWidget() != nullptr; }, 2000);
        QWidget* popup = QApplication::activePopupWidget();
        ASSERT_NE(popup, nullptr);
        EXPECT_EQ(popup->objectName(), QStringLiteral("mnuManifesti"));
        // Sent to the popup and not to the window: an open menu takes the bare letter of an entry,
        // without Alt.
        QTest::keyClick(popup, Qt::Key_C);
        WaitFor([&] { return int(boxes.Calls.size()) > afterReturn; }, 2000);
        afterMenu = int(boxes.Calls.size());
        // Goes through the boxes of the whole run, so the expected total is 2: one question from
        // Return and one from the menu.
        for (const auto& call : boxes.Calls)
            if (call.Caption == "Crea manifesto")
                ++settingsQuestions;
        SkipCloseConfirm = true;
        window.close();
    });
    EXPECT_EQ(result, 0);
    EXPECT_EQ(settingsQuestions, 2);
    // The menu way must raise one box and no more. If the count stood at 2 after Return, it has to
    // be 3 here.
    EXPECT_EQ(afterMenu, afterReturn + 1);
    EXPECT_TRUE(opener.Calls.empty());
}

TEST(RealProgramKeys, TheAreaValuesPosterShowsTheTableDialogNamedAfterItAndTheEditorTools)
{
    // Return on the poster leads through three dialogs: options, table and editor. The closer's
    // handler tells them apart by class, takes its readings while each is open and then moves on
    // to the next.
    TShippedFolder folder;
    guitest::TScriptedBoxes boxes;
    boxes.Answers = {false, true};  // no update check; go on without the body's settings
    guitest::TRecordingOpener opener;
    guitest::TModalCloser closer;
    QString tableCaption;
    // These flags stay false unless the handler meets the dialog they belong to, so a dialog that
    // never appears fails the test.
    bool everyColumnShown = false;
    bool rowButtons = false;
    bool editorTools = false;
    closer.Handler = [&](QWidget* dialog) {
        if (auto* options = qobject_cast<TdlgOptDoc*>(dialog)) {
            options->btnOk->click();
        } else if (auto* table = qobject_cast<TMemTableDialog*>(dialog)) {
            tableCaption = table->windowTitle();
            everyColumnShown = true;
            TDBGrid* grid = table->DBGrid1;
            // A column is fully shown when its left position plus its width stays within the
            // viewport. At 300 with a width of 120 in a viewport of 400, the edge is at 420 and
            // the flag turns false; the && then keeps it false for the columns after it.
            for (int c = 0; c < grid->model()->columnCount(); ++c)
                everyColumnShown = everyColumnShown
                                   && grid->columnViewportPosition(c) + grid->columnWidth(c)
                                          <= grid->viewport()->width();
            rowButtons = table->btnAggiungi->isVisible() && table->btnInserisci->isVisible()
                         && table->btnElimina->isVisible() && table->lblHint->isVisible();
            table->AdvGlowButton1->click();  // Ok: on to the editor
        } else if (auto* editor = qobject_cast<TfrmTx*>(dialog)) {
            // isVisible() is true for a widget only while its window is shown as well, so the
            // buttons are read before the editor is cancelled.
            editorTools = editor->bb1->btnPrint->isVisible() && editor->bb1->btnUndo->isVisible()
                          && editor->bb1->btnFind->isVisible() && editor->bb1->btnInsertRow->isVisible();
            editor->actAnnulla->trigger();
        } else {
            dialog->close();
        }
    };
    const int result = RunRealProgram(folder.Path(), [&](TfrmMain& window, Tdm& data) {
        Activate(window);
        const int product = window.cbPratica->findData(2);
        ASSERT_GE(product, 0);
        // setCurrentIndex() doesn't send activated(), which Qt keeps for a choice made by the
        // user. The signal is therefore sent by hand, so that whatever listens to it runs as it
        // would after a real choice.
        window.cbPratica->setCurrentIndex(product);
        emit window.cbPratica->activated(product);
        QAbstractItemModel* model = window.gridManif->model();
        // Finds the poster by its name, so the test doesn't depend on the order of the list. The
        // -1 remains if no row matches, and the ASSERT stops the script there.
        int row = -1;
        for (int r = 0; r < model->rowCount(); ++r)
            if (model->index(r, TManifModel::ColNome).data().toString()
                == QStringLiteral("Valori delle aree fabbricabili ai fini IMU"))
                row = r;
        ASSERT_GE(row, 0);
        window.gridManif->setCurrentIndex(model->index(row, TManifModel::ColNome));
        // Checks that the data set has followed the grid to the chosen row before Return acts on
        // it.
        ASSERT_EQ(data.ttMANIF.AsString("OPT"), "1");
        window.gridManif->setFocus();
        QTest::keyClick(window.gridManif, Qt::Key_Return);
        SkipCloseConfirm = true;
        window.close();
    });
    EXPECT_EQ(result, 0);
    // The part after the dash is the poster's name exactly as it was looked up in the list.
    EXPECT_EQ(tableCaption, QStringLiteral("Valori aree fabbricabili - Valori delle aree fabbricabili ai fini IMU"));
    EXPECT_TRUE(everyColumnShown);
    EXPECT_TRUE(rowButtons);
    EXPECT_TRUE(editorTools);
    EXPECT_TRUE(opener.Calls.empty()) << "the editor was cancelled: no poster";
}

TEST(RealProgramKeys, CreaDaArchivioByKeysThenTheEditorFindsFormatsUndoesAddsARowAndPrints)
{
    TShippedFolder folder;
    guitest::TScriptedBoxes boxes;
    // No update check; Yes to dropping the edited text at "Annulla".
    boxes.Answers = {false, true};
    guitest::TRecordingOpener opener;
    guitest::TModalCloser closer;
    bool archiveChosen = false;
    QString found;
    bool boldByKey = false;
    bool undoneByKey = false;
    int tableRows = 0;
    // The name is joined without adding a slash, so Path() must end in one for the file to land
    // inside the folder.
    const QString printed = folder.Path() + "stampa.pdf";
    closer.Handler = [&](QWidget* dialog) {
        if (auto* archive = qobject_cast<TdlgArchivi*>(dialog)) {
            archive->Grid1->setFocus();
            QTest::keyClick(archive->Grid1, Qt::Key_Return);
            // A dialog's result is Accepted only once it has been accepted, so this shows that
            // Return itself made the choice. If the dialog is still open it is rejected, which
            // lets the run go on with the flag false.
            archiveChosen = archive->result() == QDialog::Accepted;
            if (archive->isVisible())
                archive->reject();
        } else if (auto* editor = qobject_cast<TfrmTx*>(dialog)) {
            // The editor is a new window, so it has to become active in its turn before Ctrl+F and
            // the other shortcuts can reach it.
            editor->activateWindow();
            QApplication::setActiveWindow(editor);
            EXPECT_TRUE(QTest::qWaitForWindowActive(editor));
            editor->tx1->setFocus();
            QTest::keyClick(editor->tx1, Qt::Key_F, Qt::ControlModifier);
            // The find dialog may be missing or hidden. In that case found stays empty and the
            // comparison after the run fails, with no null pointer used here.
            if (TdlgTrova* find = editor->bb1->FindDialog(); find && find->isVisible()) {
                find->eTrova->setText(QStringLiteral("archiviato"));
                find->btnTrova->click();
                // The search shows its hit as the selection in the text, and Ctrl+B below works on
                // that same selection.
                found = editor->tx1->TextCursor().selectedText();
                find->close();
            }
            // Ctrl+B on the found word, Ctrl+Z takes it back.
            editor->activateWindow();
            // The find dialog had the activation, so the editor takes it back before the next
            // shortcuts.
            QApplication::setActiveWindow(editor);
            editor->tx1->setFocus();
            QTest::keyClick(editor->tx1, Qt::Key_B, Qt::ControlModifier);
            boldByKey = editor->tx1->TextCursor().charFormat().fontWeight() >= QFont::Bold;
            QTest::keyClick(editor->tx1, Qt::Key_Z, Qt::ControlModifier);
            undoneByKey = editor->tx1->TextCursor().charFormat().fontWeight() < QFont::Bold;
            // A row added to the table at the caret, then Ctrl+P prints the text.
            const QTextCursor cell = editor->tx1->Document()->find(QStringLiteral("Zona"));
            // Places the caret inside the table, which the row button needs. The archived text has
            // one row, so one insertion makes two. Outside a table currentTable() is null and
            // tableRows would stay 0.
            editor->tx1->SetTextCursor(cell);
            editor->bb1->btnInsertRow->click();
            if (QTextTable* table = editor->tx1->TextCursor().currentTable())
                tableRows = table->rows();
            // Takes the place of the printer choice and must be set before Ctrl+P. It turns the
            // printer to a PDF file and returns true, so the printing goes on without a dialog.
            editor->bb1->ChoosePrinter = [&](QPrinter& printer, QWidget*) {
                printer.setOutputFormat(QPrinter::PdfFormat);
                printer.setOutputFileName(printed);
                return true;
            };
            QTest::keyClick(editor->tx1, Qt::Key_P, Qt::ControlModifier);
            // The bold was undone but the added row remains, so the text still counts as changed
            // and cancelling brings up the question answered Yes.
            editor->actAnnulla->trigger();
        } else {
            dialog->close();
        }
    };
    const int result = RunRealProgram(folder.Path(), [&](TfrmMain& window, Tdm& data) {
        // The record must be posted before the menu entry opens the archive, as the dialog's grid
        // is where Return picks it.
        data.ttARCHIVIO.Append();
        data.ttARCHIVIO.SetAsString("NOME", "Avviso");
        data.ttARCHIVIO.SetAsDate("DATA", text::EncodeDate(2026, 1, 15));
        // A paragraph with the word to search for, then a table of one row and two cells, then a
        // closing paragraph. The word "archiviato", the cell "Zona" and the single row are relied
        // on by the handler and the checks.
        data.ttARCHIVIO.SetAsBlob("RTF", "{\\rtf1\\ansi Testo archiviato.\\par"
                                         "\\trowd\\cellx2000\\cellx4000\\pard\\intbl Zona\\cell Valore\\cell\\row"
                                         "\\pard Fine.\\par}");
        data.ttARCHIVIO.Post();
        Activate(window);
        // Alt+M opens "Manifesti", A picks "Crea da archivio".
        QTest::keyClick(&window, Qt::Key_M, Qt::AltModifier);
        WaitFor([] { return QApplication::activePopupWidget() != nullptr; }, 2000);
        QWidget* popup = QApplication::activePopupWidget();
        ASSERT_NE(popup, nullptr);
        QTest::keyClick(popup, Qt::Key_A);
        SkipCloseConfirm = true;
        window.close();
    });
    EXPECT_EQ(result, 0);
    EXPECT_TRUE(archiveChosen);
    EXPECT_EQ(found, QStringLiteral("archiviato"));
    EXPECT_TRUE(boldByKey);
    EXPECT_TRUE(undoneByKey);
    EXPECT_EQ(tableRows, 2);
    EXPECT_TRUE(QFile::exists(printed));
    EXPECT_TRUE(opener.Calls.empty());
    // Looks for the word in the box's text instead of at a fixed position, so other boxes don't
    // matter.
    const bool askedToDrop = std::any_of(boxes.Calls.begin(), boxes.Calls.end(), [](const guitest::TBoxCall& c) {
        return c.Text.contains(QStringLiteral("modificato"));
    });
    EXPECT_TRUE(askedToDrop) << "the edited text is dropped only after the question";
}

// A letterhead text from the archive: the editor shows its header, footer
// and footnote on the page and says they are not edited there; Ctrl+P
// prints them; Alt+C and the theme dialog's "Continua" make the poster, whose
// page carries them.
TEST(RealProgramKeys, ArchivedLetterheadKeepsHeaderFooterAndNoteOnPrintAndPoster)
{
    TShippedFolder folder;
    guitest::TScriptedBoxes boxes;
    // No update check; No to "Salva testo".
    boxes.Answers = {false, false};
    guitest::TRecordingOpener opener;
    guitest::TModalCloser closer;
    // Both are filled by the editor branch of the handler. Left at false and empty, they fail the
    // checks after the run.
    bool noteShown = false;
    QString printedText;
    const QString printed = folder.Path() + "stampa.pdf";
    closer.Handler = [&](QWidget* dialog) {
        if (auto* archive = qobject_cast<TdlgArchivi*>(dialog)) {
            archive->Grid1->setFocus();
            QTest::keyClick(archive->Grid1, Qt::Key_Return);
        } else if (auto* editor = qobject_cast<TfrmTx*>(dialog)) {
            editor->activateWindow();
            QApplication::setActiveWindow(editor);
            EXPECT_TRUE(QTest::qWaitForWindowActive(editor));
            editor->tx1->setFocus();
            // Read before any key is sent, so it shows the notice as the user finds it when the
            // editor opens.
            noteShown = editor->lblParti->isVisible();
            editor->bb1->ChoosePrinter = [&](QPrinter& printer, QWidget*) {
                printer.setOutputFormat(QPrinter::PdfFormat);
                printer.setOutputFileName(printed);
                return true;
            };
            // Sent to the widget that has the focus, as a real keyboard would do, and not straight
            // to the text control.
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_P, Qt::ControlModifier);
            // The file is read as soon as the key click returns, so the printing has to be
            // complete by then.
            printedText = programtest::PdfTextOf(printed);
            // Leaves the editor for the theme dialog, which comes to this same handler and is
            // answered by the branch below.
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_C, Qt::AltModifier);
        } else if (auto* themes = qobject_cast<TdlgSelModello*>(dialog)) {
            themes->btnContinua1->click();
        } else {
            dialog->close();
        }
    };
    const int result = RunRealProgram(folder.Path(), [&](TfrmMain& window, Tdm& data) {
        data.ttARCHIVIO.Append();
        data.ttARCHIVIO.SetAsString("NOME", "Avviso su carta intestata");
        data.ttARCHIVIO.SetAsDate("DATA", text::EncodeDate(2026, 1, 15));
        // An A4 page, 11906 by 16838 twips, with top and bottom margins of 1701 twips, about 30
        // mm. The header and footer are groups of their own outside the body, the page number is a
        // PAGE field with the stored result 1, and the footnote hangs on a raised mark in the body
        // text.
        data.ttARCHIVIO.SetAsBlob("RTF", "{\\rtf1\\ansi{\\fonttbl{\\f0\\froman Liberation Serif;}}\\f0"
                                         "\\paperw11906\\paperh16838\\margt1701\\margb1701\\sectd\\headery709"
                                         "{\\header\\pard\\qc\\b COMUNE DI ROCCAVERDE\\par}"
                                         "{\\footer\\pard\\qc Ufficio Tributi - pagina {\\field{\\*\\fldinst PAGE}"
                                         "{\\fldrslt 1}}\\par}"
                                         "\\pard Avviso ai contribuenti{\\super\\chftn}{\\footnote\\pard\\plain\\fs20"
                                         "{\\super\\chftn} Delibera n. 12.}\\par}");
        data.ttARCHIVIO.Post();
        Activate(window);
        QTest::keyClick(&window, Qt::Key_M, Qt::AltModifier);
        WaitFor([] { return QApplication::activePopupWidget() != nullptr; }, 2000);
        QWidget* popup = QApplication::activePopupWidget();
        ASSERT_NE(popup, nullptr);
        QTest::keyClick(popup, Qt::Key_A);
        SkipCloseConfirm = true;
        window.close();
    });
    EXPECT_EQ(result, 0);
    EXPECT_TRUE(noteShown);
    EXPECT_TRUE(QFile::exists(printed));
    // The poster is the one file opened in this run. The ASSERT guards the index on the next line.
    ASSERT_EQ(opener.Calls.size(), 1u) << "no poster";
    const QString poster = programtest::PdfTextOf(opener.Calls[0].Path);
    // A null string means that no text could be extracted, and the test is skipped. A text that is
    // merely empty is not null and goes on to fail below. The checks above have been made by this
    // point.
    if (poster.isNull())
        GTEST_SKIP() << "pdftotext not installed";
    // One phrase for each part: header, footer, body and footnote. The footer phrase includes the
    // page number, so the field has to come out as text too.
    for (const char* words : {"COMUNE DI ROCCAVERDE", "Ufficio Tributi - pagina 1", "Avviso ai contribuenti",
                              "Delibera n. 12."})
        EXPECT_TRUE(printedText.contains(QString::fromUtf8(words))) << words << "\n" << printedText.toStdString();
    // The same phrases in the poster, which took the longer way through the theme dialog, so a
    // part lost on that way shows up here.
    for (const char* words : {"COMUNE DI ROCCAVERDE", "Ufficio Tributi - pagina 1", "Avviso ai contribuenti",
                              "Delibera n. 12."})
        EXPECT_TRUE(poster.contains(QString::fromUtf8(words))) << words << "\n" << poster.toStdString();
}

} // namespace

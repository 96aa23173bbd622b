// A clerk's week in the real program, by keys and clicks: nothing typed is
// dropped without a question (the edited text at the theme step, the
// settings window), the safe answer is the default, Escape means "back,
// nothing done" (the decoration question, the table dialogs, the theme
// dialog's second page), a cancelled run keeps the last manifesto.pdf, the
// coat-of-arms tick is remembered, "Opzioni documento" is reached by the
// keyboard, F1 opens the manual from every window, and the update window
// says when the server did not answer.
#include "program/program_test_support.h"

#include "production/composition.h"

#include <cmath>

#include <QCheckBox>
#include <QImage>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QProcess>
#include <QPushButton>
#include <QStandardPaths>
#include <QTabWidget>
#include <QTableView>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTest>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextLayout>
#include <QToolButton>

#include "app/datamodule.h"
#include "engine/memtable.h"
#include "maintenance/windows/dlg_impostazioni.h"
#include "maintenance/windows/dlg_update.h"
#include "production/questions.h"
#include "production/windows/dlg_alie.h"
#include "production/windows/dlg_archivi.h"
#include "production/windows/dlg_ici.h"
#include "production/windows/dlg_opt_doc.h"
#include "production/windows/dlg_sel_modello.h"
#include "production/windows/frm_tx.h"
#include "production/windows/param_label.h"
#include "production/windows/tx_text_control.h"
#include "text/clock.h"

namespace {

using programtest::RunRealProgram;
using programtest::TShippedFolder;
using programtest::WaitFor;

// The values are ID_MANIF numbers of the catalogue that TShippedFolder copies. SelectTemplate
// compares them with the current record, so a template renumbered in the catalogue is not found
// and SelectTemplate returns false.
constexpr int kAvvisoGenerale = 8;  // "Avviso al pubblico (testo libero)": questions only
constexpr int kAsta = 19;           // the auction: questions, a MENU, the property table

void Activate(QWidget* window)
{
    window->activateWindow();
    // The request above goes to the window system, which may not grant it; this call sets Qt's own
    // idea of the active window, so that moves of the focus inside it take effect.
    QApplication::setActiveWindow(window);
    // Without a window manager the window may stay inactive: the keys go to
    // its focus widget all the same (Key below).
    (void)QTest::qWaitForWindowActive(window, 1000);
}

// A key to the focused control of window, as the keyboard sends it.
void Key(QWidget* window, Qt::Key key, Qt::KeyboardModifiers mods = Qt::NoModifier)
{
    // focusWidget() remembers the child that last took the focus in this window, even while the
    // window is inactive. It is looked up again at each call, so a key that moves the focus
    // decides where the next key goes. With no such child the window itself gets the key.
    QWidget* focus = window->focusWidget();
    QTest::keyClick(focus ? focus : window, key, mods);
}

using programtest::SelectTemplate;

// Return on the template list: "Crea manifesto".
void CreaManifestoByKey(TfrmMain& window)
{
    // The key goes straight to the list, whatever had the focus before. The tests read the results
    // right after this call: the dialogs of the run are modal and closer.Handler answers them, so
    // the run is over when the call returns.
    window.gridManif->setFocus();
    QTest::keyClick(window.gridManif, Qt::Key_Return);
}

// The editor of the cell being edited, or null when none is open. The view may keep a closed
// editor as a hidden child until its deferred deletion, hence the test for visibility. Callers
// look it up again after events have run, as an older pointer may no longer hold.
QLineEdit* OpenCell(TDBGrid* grid)
{
    for (QLineEdit* e : grid->viewport()->findChildren<QLineEdit*>())
        if (e->isVisible())
            return e;
    return nullptr;
}

// A null string means that pdftotext is not installed, and the callers then skip their checks of
// the printed text. Line breaks are kept here; a caller that looks for a whole sentence squeezes
// them with simplified().
QString PdfText(const QString& path)
{
    const QString tool = QStandardPaths::findExecutable(QStringLiteral("pdftotext"));
    if (tool.isEmpty())
        return QString();
    QProcess p;
    p.start(tool, {path, QStringLiteral("-")});
    p.waitForFinished(20000);
    return QString::fromUtf8(p.readAllStandardOutput());
}

// A file that cannot be opened reads as empty. A comparison with a text that is not empty
// therefore fails for a missing file as well as for a changed one.
QByteArray ReadAll(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// The boxes shown so far, in order, as "caption: text". It goes into the failure messages, because
// a scripted answer taken by the wrong box is easiest to see from the sequence.
QStringList Said(const guitest::TScriptedBoxes& boxes)
{
    QStringList said;
    for (const auto& call : boxes.Calls)
        said << call.Caption + ": " + call.Text;
    return said;
}

// The question is recognised by its whole text, so a change of wording in the program has to be
// made here too, or the count of questions falls to 0.
const QString kAbbandona = QString::fromUtf8("Il testo è stato modificato. Si vuole abbandonare le modifiche ?");

// Two posters are started in one program and themeDialogs steers the script. Opening 1 is left by
// Escape and the question answered No, opening 2 goes on and makes the first poster, opening 3
// belongs to the second poster and is cancelled. The counter also tells the editor branch when to
// type.
TEST(ClerkWeek, TheEditedTextIsNotDroppedAtTheThemeStepAndTheCoatOfArmsTickIsRemembered)
{
    TShippedFolder folder;
    guitest::TScriptedBoxes boxes;
    // No update check; go on without the body's settings; "Salva testo": No;
    // Esc at the theme step: No, keep the text. Second poster: settings Yes,
    // "Salva testo" No. The decoration question: Yes twice.
    boxes.Answers = {false, true, false, false, true, false};
    // A queue apart from Answers: it serves the question with three ways out, Yes, No or Cancel,
    // which comes once for each poster. Both queues are used up in order, so one more question in
    // the program shifts the answers after it.
    boxes.Choices = {ui::TMsgAnswer::Yes, ui::TMsgAnswer::Yes};
    guitest::TRecordingOpener opener;
    guitest::TModalCloser closer;
    int themeDialogs = 0;
    bool tickedAtSecondPoster = false;
    bool editorEdited = false;
    // The handler gets each modal window of the program and tells them apart by class. It has to
    // bring each one to its end, since the run that opened it waits for that.
    closer.Handler = [&](QWidget* w) {
        if (auto* options = qobject_cast<TdlgOptDoc*>(w)) {
            Activate(options);
            Key(options, Qt::Key_Tab, Qt::ShiftModifier);  // back from the first answer to Annulla...
            Key(options, Qt::Key_Tab, Qt::ShiftModifier);  // ...and to Ok
            // The click is the way on when the keys have not reached Ok. The order of the Tab
            // stops is checked in the test of the keyboard, not here.
            if (options->focusWidget() == options->btnOk)
                Key(options, Qt::Key_Return);
            else
                options->btnOk->click();
        } else if (auto* editor = qobject_cast<TfrmTx*>(w)) {
            Activate(editor);
            // Typing only before the first theme dialog keeps the second poster's text unedited;
            // themeDialogs is already 2 when its editor opens.
            if (themeDialogs == 0) {
                editor->tx1->setFocus();
                guitest::TypeText(editor->tx1, QStringLiteral("Zebra Quercia "));
                editorEdited = true;
            }
            editor->actContinua->trigger();
        } else if (auto* theme = qobject_cast<TdlgSelModello*>(w)) {
            ++themeDialogs;
            Activate(theme);
            if (themeDialogs == 1) {
                // The tick is set in a dialog that is then left by Escape. Finding it in the next
                // dialog shows that it is kept even when the page was not confirmed.
                theme->insstemma->setChecked(true);
                Key(theme, Qt::Key_Escape);  // asked first: No keeps the text
                return;
            }
            if (themeDialogs == 2) {
                EXPECT_TRUE(theme->insstemma->isChecked()) << "a new dialog, the tick as it was left";
                // With no background chosen, Continua on the first page is enough: the run goes on
                // to the poster and the handler has nothing to do on the second page.
                theme->nosfondo->setChecked(true);
                theme->btnContinua1->click();
                return;
            }
            // Read before the click, while the dialog is still there.
            tickedAtSecondPoster = theme->insstemma->isChecked();
            theme->btnAnnulla->click();  // the second poster is not made
        } else {
            // RunRealProgram's poll does not start the steps while a modal window is open, so
            // whatever the test does not expect, such as a notice at the start, is closed here.
            w->close();
        }
    };
    QString posterText;
    int openedAfterFirst = 0;
    // A real image file, so that the logo set in the steps below points to something that can be
    // loaded.
    QImage arms(40, 48, QImage::Format_RGB32);
    arms.fill(Qt::darkGreen);
    ASSERT_TRUE(arms.save(folder.Path() + "stemma.png"));
    const int result = RunRealProgram(folder.Path(), [&](TfrmMain& window, Tdm& data) {
        Activate(&window);
        // Ente is global to the program. RunRealProgram sets it back to an empty TEnte at its end,
        // so the logo does not reach the next test.
        Ente.Logo = ui::ToCp(folder.Path() + "stemma.png");
        ASSERT_TRUE(SelectTemplate(window, data, kAvvisoGenerale));
        CreaManifestoByKey(window);
        // The count and the text are taken between the two runs. What the second run does to the
        // list or to manifesto.pdf then cannot change what is checked for the first.
        openedAfterFirst = int(opener.Calls.size());
        posterText = PdfText(folder.Path() + "manifesto.pdf");
        Activate(&window);
        CreaManifestoByKey(window);
        // Set before close(), so that the main window closes without asking; the script has no
        // answer left for such a question. RunRealProgram sets the flag back to false.
        SkipCloseConfirm = true;
        window.close();
    });
    EXPECT_EQ(result, 0);
    EXPECT_TRUE(editorEdited);
    EXPECT_EQ(themeDialogs, 3) << Said(boxes).join("\n").toStdString();
    // The question came once, No being the safe default; the run went on.
    int asked = 0;
    for (const auto& call : boxes.Calls)
        if (call.Text == kAbbandona) {
            ++asked;
            EXPECT_EQ(call.Caption, QStringLiteral("Scelta del modello"));
            EXPECT_EQ(call.Buttons, ui::TMsgButtons::YesNoSafe);
        }
    EXPECT_EQ(asked, 1) << Said(boxes).join("\n").toStdString();
    // An ASSERT, because the next line reads Calls[0] and must not be reached with an empty list.
    ASSERT_EQ(openedAfterFirst, 1);
    EXPECT_TRUE(opener.Calls[0].Path.endsWith("manifesto.pdf"));
    if (!posterText.isNull()) {
        EXPECT_TRUE(posterText.contains(QStringLiteral("Zebra Quercia"))) << posterText.toStdString();
    }
    EXPECT_TRUE(tickedAtSecondPoster) << "the coat-of-arms tick is remembered for the next poster";
    EXPECT_EQ(opener.Calls.size(), 1u) << "the second poster was cancelled";
    // Boxes that came when the script had no answer for them are listed here. With none, the six
    // answers and two choices were enough for both runs.
    EXPECT_TRUE(boxes.Unanswered.empty()) << boxes.Unanswered.size();
}

// Three runs in one program, each left at a later step: the table dialog, the decoration question,
// the second page of the theme dialog. The list seen records the dialogs of the runs in order and
// so shows how far each one went.
TEST(ClerkWeek, EscapeMeansBackWithNothingDoneAndTheLastPosterStays)
{
    TShippedFolder folder;
    // A marker text in place of a PDF: a run that wrote the poster in spite of the cancellation
    // would leave other bytes.
    folder.Write("manifesto.pdf", "the last poster");
    guitest::TScriptedBoxes boxes;
    // No update check; then, for each of the three runs, go on without the
    // body's settings (and "Salva testo" No where the editor is reached).
    boxes.Answers = {false, true, true, false, true, false};
    // The first run ends before the decoration question and uses neither. Cancel ends the second
    // run, and Yes takes the third to the theme dialog.
    boxes.Choices = {ui::TMsgAnswer::Cancel, ui::TMsgAnswer::Yes};
    guitest::TRecordingOpener opener;
    guitest::TModalCloser closer;
    std::vector<QString> seen;
    std::vector<std::string> rowsBefore, rowsAfter;
    QString settingsQuestion;
    closer.Handler = [&](QWidget* w) {
        // Windows that are no step of a run are closed before seen is written, so the list
        // compared at the end does not depend on whether there were notices at the start.
        if (!qobject_cast<TdlgOptDoc*>(w) && !qobject_cast<TdlgALIE*>(w) && !qobject_cast<TfrmTx*>(w)
            && !qobject_cast<TdlgSelModello*>(w)) {
            w->close();  // the month's notices at start
            return;
        }
        // The name comes from Qt's meta object. A dialog class without the Q_OBJECT macro would
        // report its base class, and the qobject_cast tests here would not tell it apart either.
        seen.push_back(QString::fromLatin1(w->metaObject()->className()));
        if (auto* options = qobject_cast<TdlgOptDoc*>(w)) {
            options->btnOk->click();
        } else if (auto* table = qobject_cast<TdlgALIE*>(w)) {
            Activate(table);
            // A row typed, then Escape: the row undone; Escape again: back.
            TDBGrid* grid = table->DBGrid1;
            grid->setFocus();
            // Down in the empty table opens a new row, and the letter typed next opens the editor
            // of its current cell. Return then closes the cell but leaves the row unposted, which
            // is the state that the first Escape has to undo.
            QTest::keyClick(grid, Qt::Key_Down);
            guitest::TypeText(grid, QStringLiteral("M"));
            if (QLineEdit* cell = OpenCell(grid))
                QTest::keyClick(cell, Qt::Key_Return);
            // Lets the closing of the cell's editor finish, so that Key finds the focus back in
            // the table and the Escape is not spent on the cell.
            QApplication::processEvents();
            Key(table, Qt::Key_Escape);
            Key(table, Qt::Key_Escape);
            QApplication::processEvents();
            if (table->isVisible())
                ADD_FAILURE() << "Escape did not close the table dialog";
        } else if (auto* editor = qobject_cast<TfrmTx*>(w)) {
            editor->actContinua->trigger();
        } else if (auto* theme = qobject_cast<TdlgSelModello*>(w)) {
            // The page is shown directly, without choosing a theme on the first one, since what
            // matters here is its Annulla button.
            theme->pagine->setCurrentWidget(theme->pag2);
            theme->btnAnnulla2->click();
        } else {
            w->close();
        }
    };
    // Starts at -1 so that the check for 0 also fails when the steps stop before the rows are
    // counted.
    int tableRows = -1;
    const int result = RunRealProgram(folder.Path(), [&](TfrmMain& window, Tdm& data) {
        Activate(&window);
        // The difference is checked, not the number of rows, so the table need not be empty at the
        // start.
        const int before = data.mtALIE.RecordCount();
        // 1. The auction: Escape at its table ends the run, the rows as they were.
        ASSERT_TRUE(SelectTemplate(window, data, kAsta));
        CreaManifestoByKey(window);
        tableRows = data.mtALIE.RecordCount() - before;
        // 2. A plain notice: Escape at "Creazione manifesto" is no plain poster.
        Activate(&window);
        ASSERT_TRUE(SelectTemplate(window, data, kAvvisoGenerale));
        CreaManifestoByKey(window);
        // 3. Again, Yes: "Annulla" on the "Tema personalizzato" page.
        Activate(&window);
        // No new SelectTemplate: the notice is still the current template after the cancelled
        // second run.
        CreaManifestoByKey(window);
        SkipCloseConfirm = true;
        window.close();
    });
    EXPECT_EQ(result, 0);
    EXPECT_EQ(tableRows, 0);
    QStringList shown;
    for (const QString& s : seen)
        shown << s;
    // The first two names are the first run, the next two the second run and the last three the
    // third. No theme dialog in the second run means that Cancel at the decoration question
    // stopped it.
    EXPECT_EQ(shown, (QStringList{"TdlgOptDoc", "TdlgALIE", "TdlgOptDoc", "TfrmTx", "TdlgOptDoc", "TfrmTx",
                                  "TdlgSelModello"}))
        << "the table's Escape ended the first run before the editor";
    EXPECT_TRUE(opener.Calls.empty()) << "no poster was made";
    EXPECT_EQ(ReadAll(folder.Path() + "manifesto.pdf"), QByteArray("the last poster"));
    for (const auto& call : boxes.Calls) {
        if (call.Caption == QStringLiteral("Creazione manifesto")) {
            // Three buttons are needed: No stands for a poster without decoration, so giving up
            // the run takes a Cancel of its own.
            EXPECT_EQ(call.Buttons, ui::TMsgButtons::YesNoCancel);
        } else if (call.Caption == QStringLiteral("Crea manifesto")) {
            EXPECT_EQ(call.Buttons, ui::TMsgButtons::YesNoSafe) << "No is the safe default";
        }
    }
}

// One visit to the settings window: type a name, Escape answered No, F1, Return refused for the
// missing field, Escape answered Yes. The flags are taken between the keys, since the window is
// gone when the checks run.
TEST(ClerkWeek, TheSettingsWindowAsksBeforeDroppingWhatWasTypedAndNamesTheMissingField)
{
    TShippedFolder folder;
    guitest::TScriptedBoxes boxes;
    // No update check; Esc: No (stay), later Esc: Yes (leave).
    boxes.Answers = {false, false, true};
    guitest::TRecordingOpener opener;
    guitest::TModalCloser closer;
    QString missingMessage;
    bool caretOnCitta = false;
    bool stayedAfterNo = false;
    bool closedAfterYes = false;
    closer.Handler = [&](QWidget* w) {
        auto* dialog = qobject_cast<TdlgImpostazioni*>(w);
        if (!dialog) {
            w->close();
            return;
        }
        Activate(dialog);
        dialog->eDenominazione->setFocus();
        guitest::TypeText(dialog->eDenominazione, QStringLiteral("COMUNE DI VALLEVERDE"));
        Key(dialog, Qt::Key_Escape);
        // Both halves matter: a window that stays but has lost the typed name would still have
        // dropped the clerk's work.
        stayedAfterNo = dialog->isVisible() && dialog->eDenominazione->text() == "COMUNE DI VALLEVERDE";
        Key(dialog, Qt::Key_F1);  // the manual from this window too
        // The count is taken before Return. If no new box comes, missingMessage stays empty and
        // does not pick up the discard question from the Escape before.
        const std::size_t before = boxes.Calls.size();
        Key(dialog, Qt::Key_Return);  // Ok: Città is still empty
        if (boxes.Calls.size() > before)
            missingMessage = boxes.Calls.back().Text;
        // The refused Ok should also lead the clerk to the field it names, so the focus must now
        // be in eCitta.
        caretOnCitta = dialog->focusWidget() == dialog->eCitta;
        Key(dialog, Qt::Key_Escape);
        closedAfterYes = !dialog->isVisible();
        // Ends the window if the second Escape did not, so that the test fails on closedAfterYes
        // and does not hang in a modal loop.
        if (dialog->isVisible())
            dialog->reject();
    };
    const int result = RunRealProgram(folder.Path(), [&](TfrmMain& window, Tdm&) {
        Activate(&window);
        // The window opens inside this click and the handler works through it. The main window can
        // be closed right after.
        guitest::Click(window.navImpostazioni);
        SkipCloseConfirm = true;
        window.close();
    });
    EXPECT_EQ(result, 0);
    EXPECT_TRUE(stayedAfterNo);
    EXPECT_EQ(missingMessage, QString::fromUtf8("I dati inseriti non sono completi: manca il campo «Città»."));
    EXPECT_TRUE(caretOnCitta);
    EXPECT_TRUE(closedAfterYes);
    EXPECT_TRUE(Ente.Denominazione.empty()) << "nothing was copied";
    int discardQuestions = 0;
    for (const auto& call : boxes.Calls)
        if (call.Text == QString::fromLatin1(TdlgImpostazioni::MsgDiscardChanges)) {
            ++discardQuestions;
            EXPECT_EQ(call.Buttons, ui::TMsgButtons::YesNoSafe);
        }
    // One question for each Escape, the first answered No and the second Yes. The box about the
    // missing field has another text and is not counted.
    EXPECT_EQ(discardQuestions, 2);
    ASSERT_EQ(opener.Calls.size(), 1u);
    EXPECT_TRUE(opener.Calls[0].Path.endsWith("manuale.pdf"));
}

// True when a line of the document ends inside a word of an answer.
bool WrapsInsideAWord(QTextDocument& doc)
{
    // Each block is a paragraph with its own layout, and line positions in a layout count from the
    // start of that paragraph's text.
    for (QTextBlock block = doc.begin(); block.isValid(); block = block.next()) {
        const QTextLayout* layout = block.layout();
        const QString text = block.text();
        // The last line of a paragraph is left out, as it ends where the text ends and not at a
        // wrap. A paragraph with no layout or a single line has nothing to test.
        for (int k = 0; layout && k + 1 < layout->lineCount(); ++k) {
            // The index of the first character after the line. In "alfa beta" a wrap after "alfa "
            // gives end 5, and the character before it is a blank: fine. A wrap after "alfa be"
            // gives end 7, with "e" before it and "t" after it: a word cut in two. A wrap after a
            // hyphen counts as a cut too, since only blanks are accepted.
            const int end = layout->lineAt(k).textStart() + layout->lineAt(k).textLength();
            if (end > 0 && end < text.size() && !text[end - 1].isSpace() && !text[end].isSpace())
                return true;
        }
    }
    // A document that was not laid out yet has no lines and also ends here, so the caller
    // refreshes the control before asking.
    return false;
}

// One run of the auction from the list to the editing window, which is then left by Escape. The
// handler only notes what it sees at each window and the checks come after the program has ended,
// apart from the one on the first focus.
TEST(ClerkWeek, TheKeyboardReachesEveryAnswerTheButtonsAndTheManual)
{
    TShippedFolder folder;
    guitest::TScriptedBoxes boxes;
    // No update check; go on without the body's settings; "Eliminare il
    // record ?": No; "Testo troppo lungo": not fitted, not gone on with;
    // dropping the changed text: Yes.
    boxes.Answers = {false, true, false, false, false, true};
    guitest::TRecordingOpener opener;
    guitest::TModalCloser closer;
    bool focusOnTheList = false;
    bool tabLeftTheList = false;
    // Two different starting values, so that the comparison of the rows fails if the steps never
    // ran.
    int rowAfterTab = -1, rowBeforeTab = -2;
    std::vector<int> walked;
    bool editorByEnter = false, editorByF2 = false, dateShownWhole = false;
    bool menuMovedOn = false;
    bool okByTab = false, annullaByTab = false;
    bool longAnswerWrapsAtBlanks = false;
    bool refusedKept = false;
    bool rowKept = false;
    int pages = 0;
    bool backToTheText = false;
    int manualsFromDialogs = 0;
    closer.Handler = [&](QWidget* w) {
        if (auto* options = qobject_cast<TdlgOptDoc*>(w)) {
            Activate(options);
            TParamLabel* input = options->Input;
            EXPECT_EQ(options->focusWidget(), input);
            walked.push_back(input->CurrentParam());
            Key(options, Qt::Key_Tab);
            walked.push_back(input->CurrentParam());  // DATA_DELIBERA
            Key(options, Qt::Key_Return);
            auto* date = qobject_cast<QLineEdit*>(input->Editor());
            // An editor must be open, and on the answer that Tab had reached: index 1, not the
            // first one.
            editorByEnter = date && input->EditingParam() == 1;
            if (date) {
                date->selectAll();
                // Typing leaves the caret at the end, and a field too narrow for the date would
                // have scrolled to show it. Position 0 found a few pixels inside the left edge
                // then means that the first digit is still in view.
                guitest::TypeText(date, QStringLiteral("16/06/2027"));
                // Nothing of the date is scrolled away beside the calendar's button.
                dateShownWhole = date->cursorPositionAt(QPoint(date->textMargins().left() + 6, date->height() / 2)) == 0;
                // The focus is in the date's editor, so this Escape leaves the editor only; the
                // dialog has to stay open for the keys that follow.
                Key(options, Qt::Key_Escape);
            }
            Key(options, Qt::Key_F1);
            // The menu "Metodo": F2 opens it, the choice moves the focus on.
            input->ChooseFromMenu = [](QWidget*, const QStringList&, const QPoint&) { return 1; };
            const int criterio = input->Text()->IndexOf("CRITERIO");
            // CurrentParam() is negative when no answer is current. The second condition ends the
            // loop there, so that Tab is not pressed for ever if the menu's answer is never met.
            while (input->CurrentParam() < criterio && input->CurrentParam() >= 0)
                Key(options, Qt::Key_Tab);
            walked.push_back(input->CurrentParam());
            Key(options, Qt::Key_F2);
            // The menu hook returns 1, the second entry, and the answer shown must be the text of
            // that entry.
            editorByF2 = input->Text()->DisplayAnswer(criterio).find("confrontare") != std::string::npos;
            menuMovedOn = input->CurrentParam() > criterio && options->focusWidget() == input;
            // A long answer wraps between words.
            const int sala = input->Text()->IndexOf("SALA");
            (void)sala;
            // 260 pixels are narrow enough to force wraps. The text is laid out again by Refresh
            // before it is examined, and the width is put back before the walk with Tab goes on.
            input->resize(260, input->height());
            input->Refresh();
            longAnswerWrapsAtBlanks = !WrapsInsideAWord(*input->Document());
            input->resize(options->width(), input->height());
            input->Refresh();
            // Past the last answer: Ok, then Annulla; back to Ok, Enter.
            for (int guard = 0; guard < 20 && options->focusWidget() == input; ++guard)
                Key(options, Qt::Key_Tab);
            // The walk above stops after 20 Tabs at the latest, so a focus that never leaves the
            // answers shows up as a failure here and not as an endless loop.
            okByTab = options->focusWidget() == options->btnOk;
            Key(options, Qt::Key_Tab);
            annullaByTab = options->focusWidget() == options->btnAnnulla;
            Key(options, Qt::Key_Tab, Qt::ShiftModifier);
            Key(options, Qt::Key_Return);
            // Enter on Ok should have closed the dialog. The click lets the run reach the table
            // and the editor even when it did not.
            if (options->isVisible())
                options->btnOk->click();
        } else if (auto* table = qobject_cast<TdlgALIE*>(w)) {
            Activate(table);
            TDBGrid* grid = table->DBGrid1;
            grid->setFocus();
            QTest::keyClick(grid, Qt::Key_Down);  // an empty table: a new row
            // A column that takes numbers. The letter opens its cell, two more are typed into it,
            // and Up tries to leave: the text "abc" is refused with a box titled "Controllo".
            grid->setCurrentIndex(grid->model()->index(0, 5));
            guitest::TypeText(grid, QStringLiteral("a"));
            if (QLineEdit* cell = OpenCell(grid)) {
                guitest::TypeText(cell, QStringLiteral("bc"));
                QTest::keyClick(cell, Qt::Key_Up);  // refused: the text stays in the cell
                QApplication::processEvents();
            }
            // The cell is looked up afresh, because events have run since and the editor may have
            // been replaced.
            QLineEdit* again = OpenCell(grid);
            // Refused but kept means three things: an editor is open, it still holds all that was
            // typed, and the current cell has not moved.
            refusedKept = again && again->text() == QStringLiteral("abc")
                          && grid->currentIndex() == grid->model()->index(0, 5);
            Key(table, Qt::Key_F1);
            if (again) {
                // The refused text is replaced by a number the column accepts, so that the row can
                // be posted next.
                again->selectAll();
                guitest::TypeText(again, QStringLiteral("1.000"));
                QTest::keyClick(again, Qt::Key_Return);
            }
            table->DBNavigator1->btnPost->click();
            table->btnElimina->click();  // answered No: the row stays
            // The table was empty at the start, so the one row is the row just posted. It survives
            // because "Eliminare il record ?" was answered No.
            rowKept = table->DBGrid1->model()->rowCount() == 1;
            // The button that accepts the table; the run goes on to the editing window.
            table->AdvGlowButton1->click();
        } else if (auto* editor = qobject_cast<TfrmTx*>(w)) {
            Activate(editor);
            editor->tx1->setFocus();
            Key(editor, Qt::Key_F1);
            // A text that runs to a second page: "Continua" asks, No (the
            // default) goes back to the text; Esc then asks about the changes.
            for (int k = 0; k < 90; ++k)
                QTest::keyClick(editor->tx1, Qt::Key_Return);
            pages = editor->tx1->PageCount();
            // Two questions come one after the other, whether to fit the text and whether to go on
            // as it is. No to both leaves the editor open, which is what backToTheText notes.
            editor->actContinua->trigger();
            backToTheText = editor->isVisible();
            Key(editor, Qt::Key_Escape);
        } else {
            w->close();
        }
    };
    const int result = RunRealProgram(folder.Path(), [&](TfrmMain& window, Tdm& data) {
        Activate(&window);
        // Read before the first key, so it is the focus that the program's start left.
        focusOnTheList = window.focusWidget() == window.gridManif;
        rowBeforeTab = window.gridManif->currentIndex().row();
        Key(&window, Qt::Key_Tab);
        tabLeftTheList = window.focusWidget() != window.gridManif;
        rowAfterTab = window.gridManif->currentIndex().row();
        ASSERT_TRUE(SelectTemplate(window, data, kAsta));
        CreaManifestoByKey(window);
        SkipCloseConfirm = true;
        window.close();
    });
    EXPECT_EQ(result, 0);
    EXPECT_TRUE(focusOnTheList) << "the start's focus is on the template list";
    EXPECT_TRUE(tabLeftTheList);
    EXPECT_EQ(rowAfterTab, rowBeforeTab) << "Tab does not move the row";
    // An ASSERT, since the elements are read by index below.
    ASSERT_GE(walked.size(), 3u);
    EXPECT_EQ(walked[0], 0);
    EXPECT_EQ(walked[1], 1);
    EXPECT_TRUE(editorByEnter);
    EXPECT_TRUE(dateShownWhole);
    EXPECT_TRUE(editorByF2);
    EXPECT_TRUE(menuMovedOn);
    EXPECT_TRUE(longAnswerWrapsAtBlanks);
    EXPECT_TRUE(okByTab);
    EXPECT_TRUE(annullaByTab);
    EXPECT_TRUE(refusedKept) << Said(boxes).join("\n").toStdString();
    for (const auto& call : opener.Calls)
        if (call.Path.endsWith("manuale.pdf"))
            ++manualsFromDialogs;
    EXPECT_EQ(manualsFromDialogs, 3) << "F1 in the options, the table and the editing window";
    bool controllo = false;
    for (const auto& call : boxes.Calls)
        controllo = controllo || call.Caption == QStringLiteral("Controllo");
    EXPECT_TRUE(controllo);
    EXPECT_TRUE(rowKept);
    EXPECT_GT(pages, 1);
    EXPECT_TRUE(backToTheText);
    // Every question that would lose work proposes No.
    QStringList safe;
    // Five of the six scripted answers belong to this list, in the order Yes, No, No, No, Yes. The
    // sixth, for the update check at the start, is for a box with other buttons and is left out by
    // the condition.
    for (const auto& call : boxes.Calls)
        if (call.Buttons == ui::TMsgButtons::YesNoSafe)
            safe << call.Caption;
    EXPECT_EQ(safe, (QStringList{"Crea manifesto", "Conferma", "Testo troppo lungo", "Testo troppo lungo",
                                 "Anteprima / Modifica del testo"}))
        << Said(boxes).join("\n").toStdString();
}

// The update check is started against a local server that accepts and stays silent, so only the
// time limit can end it. The window is examined by the handler during the program's start; the
// steps come later and only read the stored date.
TEST(ClerkWeek, AServerThatNeverAnswersIsSaidInItalianAndTheQuestionComesBackAtTheNextStart)
{
    TShippedFolder folder;
    // A server that takes the connection and says nothing.
    QTcpServer silent;
    // No port is given, so the system picks a free one; the address is built from serverPort()
    // further down.
    ASSERT_TRUE(silent.listen(QHostAddress::LocalHost));
    std::vector<QTcpSocket*> held;
    QObject::connect(&silent, &QTcpServer::newConnection, [&] {
        // The connection must stay open without a byte sent: a closed one would be reported as
        // another kind of failure. The sockets belong to the server and are deleted with it; held
        // only points to them.
        while (QTcpSocket* s = silent.nextPendingConnection())
            held.push_back(s);
    });
    guitest::TScriptedBoxes boxes;
    boxes.Answers = {true};  // the update question at start: Yes
    guitest::TModalCloser closer;
    QString status, intro;
    bool wraps = false, resizable = false;
    closer.Handler = [&](QWidget* w) {
        auto* dialog = qobject_cast<TdlgUpdate*>(w);
        if (!dialog) {
            w->close();
            return;
        }
        intro = dialog->findChild<QLabel*>("lblIntro")->text();
        // The handler returns at once and the check goes on in the dialog's own event loop. The
        // timer is a child of the dialog, so it cannot fire after the dialog is gone.
        auto* poll = new QTimer(dialog);
        poll->setInterval(20);
        // dialog and poll are copied because they are locals of the handler, which has returned
        // when the timer fires. The rest belongs to the test, which outlives the program's run,
        // and can be taken by reference.
        QObject::connect(poll, &QTimer::timeout, dialog, [&, dialog, poll] {
            if (dialog->Running())
                return;
            // Stopped before the click, so that the result is read and the window left just once.
            poll->stop();
            auto* line = dialog->findChild<QLabel*>("lblStatus");
            status = line->text();
            wraps = line->wordWrap();
            // A window of fixed size has the same minimum and maximum.
            resizable = dialog->minimumSize() != dialog->maximumSize();
            guitest::Click(dialog->findChild<QPushButton*>("btnUscita"));
        });
        poll->start();
    };
    text::TDateTime lastUpdate = -1;
    const int result = RunRealProgram(
        folder.Path(),
        [&](TfrmMain& window, Tdm& data) {
            lastUpdate = data.LastUpdate;
            SkipCloseConfirm = true;
            window.close();
        },
        [&](TProgramOptions& options) {
            // A hook that the program calls with the update dialog before use, so the address and
            // the time limit are in place when the check starts by itself.
            options.PrepareUpdate = [&](TdlgUpdate& dialog) {
                TUpdateSettings settings;
                settings.Url = QStringLiteral("http://127.0.0.1:%1/update.inf").arg(silent.serverPort());
                dialog.SetUpdateSettings(settings);
                // A short limit in milliseconds: the silence turns into a time-out quickly and the
                // test does not wait for the usual one.
                dialog.WebUpdate1.TransferTimeoutMs = 300;
            };
        });
    EXPECT_EQ(result, 0);
    EXPECT_TRUE(status.contains(QStringLiteral("non ha risposto in tempo"))) << status.toStdString();
    // A transfer cut off by its time limit must not be told to the clerk as one that somebody
    // cancelled. The word is tested without its ending, so that "annullato" and "annullata" both
    // match.
    EXPECT_FALSE(status.contains(QStringLiteral("annullat"), Qt::CaseInsensitive)) << status.toStdString();
    EXPECT_TRUE(wraps);
    EXPECT_TRUE(resizable);
    EXPECT_FALSE(intro.contains(QStringLiteral("Per iniziare"))) << "the check started by itself";
    EXPECT_FALSE(intro.contains(QStringLiteral("  ")));
    // The stored day has to stay before today, and whole days are compared. A failed check that
    // stored today's date would keep the question from coming back at the next start.
    EXPECT_LT(lastUpdate, std::floor(text::Date())) << "a check that reached no server is not a check made";
}

TEST(ClerkWeek, NoNoticesNameTheMonthAndTheProductInARealBoxWithOk)
{
    // The day is fixed before the program starts, so that the month named in the box is known:
    // December.
    guitest::TFixedToday today(2026, 12, 15);
    TShippedFolder folder;
    guitest::TScriptedBoxes boxes;
    boxes.Answers = {false};
    guitest::TModalCloser closer;
    QString text, title;
    QStringList buttons;
    closer.Handler = [&](QWidget* w) {
        // In this test the handler also meets a real QMessageBox, which the scripted boxes would
        // otherwise have answered without any window. Its texts are copied before the click,
        // because the box is gone afterwards.
        if (auto* box = qobject_cast<QMessageBox*>(w)) {
            title = box->windowTitle();
            text = box->text();
            for (QAbstractButton* b : box->buttons())
                buttons << b->text();
            box->defaultButton()->click();
            return;
        }
        w->close();
    };
    QString product;
    const int result = RunRealProgram(folder.Path(), [&](TfrmMain& window, Tdm&) {
        Activate(&window);
        product = window.cbPratica->currentText();
        // The handler can only see a box that is really shown, so the script is taken out for this
        // one click. It is put back before the window closes, so that any later question is
        // scripted again.
        ui::SetMessageBoxes(nullptr);  // the real box from here
        guitest::Click(window.navAvvisi);
        // Processes events for up to two seconds, in case the box opens only after the click has
        // returned.
        WaitFor([&] { return !text.isEmpty(); }, 2000);
        ui::SetMessageBoxes(&boxes);
        SkipCloseConfirm = true;
        window.close();
    });
    EXPECT_EQ(result, 0);
    EXPECT_EQ(title, QStringLiteral("Avvisi"));
    EXPECT_TRUE(text.contains(QStringLiteral("Dicembre"))) << text.toStdString();
    EXPECT_TRUE(text.contains(product)) << text.toStdString();
    EXPECT_EQ(buttons, (QStringList{QStringLiteral("Ok")}));
}

// The program is not run here: the dialogs are built only to read their titles and buttons. The
// names come from the windows and not from copies in the test, so renaming one fails until the
// manual follows.
TEST(ClerkWeek, TheManualNamesTheWindowsAndTheTableButtonsAsTheyAre)
{
    QFile source(programtest::SourceDir() + QStringLiteral("/content/manuale/manuale.md"));
    ASSERT_TRUE(source.open(QIODevice::ReadOnly));
    const QString manual = QString::fromUtf8(source.readAll());
    // Declared before the dialog made over it, so that it is destroyed after the dialog.
    TMemTable rows("mtICI");
    TdlgICI table(rows);
    TdlgImpostazioni settings;
    TdlgUpdate update;
    // The "&" that marks a button's shortcut letter is not part of the name as printed and is
    // removed. The navigator's buttons are named by their tooltips.
    QStringList named = {QString::fromLatin1(TdlgICI::Caption),
                         QString::fromLatin1(TdlgALIE::Caption),
                         QString::fromLatin1(TdlgSelModello::Caption),
                         QString::fromLatin1(TfrmTx::Caption),
                         QString::fromLatin1(TdlgArchivi::Caption),
                         settings.windowTitle(),
                         update.windowTitle(),
                         QString(table.btnAggiungi->text()).remove('&'),
                         QString(table.btnInserisci->text()).remove('&'),
                         QString(table.btnElimina->text()).remove('&'),
                         QString(table.btnAnnulla->text()).remove('&'),
                         table.DBNavigator1->btnDelete->toolTip(),
                         table.DBNavigator1->btnEdit->toolTip(),
                         table.DBNavigator1->btnPost->toolTip(),
                         table.DBNavigator1->btnCancel->toolTip()};
    // The name has to stand in quotation marks and complete: a title that is only part of a longer
    // quoted one does not count.
    for (const QString& name : named)
        EXPECT_TRUE(manual.contains('"' + name + '"')) << name.toStdString();
}

} // namespace

namespace {

// A text that runs past its page is fitted at the clerk's request: the
// editor shows it on one page, and the poster prints all of it.
TEST(ClerkWeek, ATextPastItsPageIsFittedToOnePageAndPrintedWhole)
{
    TShippedFolder folder;
    guitest::TScriptedBoxes boxes;
    // No update check; go on without the body's settings; fit the text: Yes;
    // "Salva testo": No. The decoration question: No.
    boxes.Answers = {false, true, true, false};
    // No decoration: the run goes from the editor straight to the poster, so the handler needs no
    // branch for the theme dialog.
    boxes.Choices = {ui::TMsgAnswer::No};
    guitest::TRecordingOpener opener;
    guitest::TModalCloser closer;
    int pagesBefore = 0, pagesFitted = 0;
    bool shownBeforeGoingOn = false;
    int continuas = 0;
    closer.Handler = [&](QWidget* w) {
        if (auto* options = qobject_cast<TdlgOptDoc*>(w)) {
            options->btnOk->click();
        } else if (auto* editor = qobject_cast<TfrmTx*>(w)) {
            Activate(editor);
            editor->tx1->setFocus();
            // Ctrl+End puts the caret after the template's own text, so the added lines run over
            // the end of the page and the text before them is untouched.
            QTest::keyClick(editor->tx1, Qt::Key_End, Qt::ControlModifier);
            // The lines are numbered so that the first and the last can be looked for in the
            // printed poster; a text cut at the page's end would lack number 30.
            for (int k = 1; k <= 30; ++k) {
                guitest::TypeText(editor->tx1, QStringLiteral("Riga aggiunta %1").arg(k));
                QTest::keyClick(editor->tx1, Qt::Key_Return);
            }
            pagesBefore = editor->tx1->PageCount();
            editor->actContinua->trigger();  // what is cut; fit it: Yes
            ++continuas;
            // After the fitting the editor must still be open, for the clerk to see the smaller
            // text. The second Continua is therefore counted only if there is a window to press it
            // in, and continuas ends at 2.
            shownBeforeGoingOn = editor->isVisible();
            pagesFitted = editor->tx1->PageCount();
            if (editor->isVisible()) {
                editor->actContinua->trigger();  // now it goes on
                ++continuas;
            }
        } else {
            w->close();
        }
    };
    const int result = RunRealProgram(folder.Path(), [&](TfrmMain& window, Tdm& data) {
        Activate(&window);
        ASSERT_TRUE(SelectTemplate(window, data, kAvvisoGenerale));
        CreaManifestoByKey(window);
        SkipCloseConfirm = true;
        window.close();
    });
    EXPECT_EQ(result, 0);
    // Without a second page there would be nothing to fit and the checks below would mean nothing,
    // so the test stops here.
    ASSERT_GT(pagesBefore, 1) << "the typed lines did not reach a second page";
    EXPECT_TRUE(shownBeforeGoingOn) << "the fitted text is shown before it goes on";
    EXPECT_EQ(pagesFitted, 1);
    EXPECT_EQ(continuas, 2);
    bool offered = false, reduced = false;
    for (const auto& call : boxes.Calls) {
        // The box has to say from which line the text is cut and offer to reduce it, both in the
        // same message.
        if (call.Caption == QStringLiteral("Testo troppo lungo") && call.Text.contains(QStringLiteral("dalla riga")))
            offered = offered || call.Text.contains(QStringLiteral("Si vuole ridurre il testo"));
        reduced = reduced || call.Text.startsWith(QString::fromUtf8("Il testo è stato ridotto al "));
    }
    EXPECT_TRUE(offered) << Said(boxes).join("\n").toStdString();
    EXPECT_TRUE(reduced) << Said(boxes).join("\n").toStdString();
    // The editor's own count is not enough: the PDF of the text, from which the poster is made,
    // must have a single page too.
    EXPECT_EQ(production::PdfPageCount(folder.Path() + "foreg.pdf"), 1);
    const QString text = PdfText(folder.Path() + "manifesto.pdf");
    if (!text.isNull()) {
        EXPECT_TRUE(text.contains(QStringLiteral("Riga aggiunta 30"))) << text.toStdString();
        // The number is looked for with a line break or a blank after it, because "Riga aggiunta
        // 1" alone would also be found in "Riga aggiunta 10".
        EXPECT_TRUE(text.contains(QStringLiteral("Riga aggiunta 1\n")) || text.contains(QStringLiteral("Riga aggiunta 1 ")))
            << text.toStdString();
    }
}

} // namespace

namespace {

// The two templates give the number in different sentences, "tel. " here and "al numero " in the
// registry's, so the checks below choose the expected words by template.
constexpr int kSgomberoNeve = 18;  // "Sgombero della neve e del ghiaccio": the on-call telephone
constexpr int kAnagrafe = 3;       // the registry office's openings: its telephone

// The number to call is the body's own, proposed and printed, never a
// made-up one: the clerk who accepts the proposed answers by keys gets the
// telephone typed in the body's settings.
TEST(ClerkWeek, TheNumberToCallIsTheBodysOwnTelephone)
{
    // Both templates with a telephone and both without, each in a program run of its own.
    const struct {
        int id;
        const char* tel;  // the body's telephone in its settings
    } cases[] = {{kSgomberoNeve, "0543 712111"}, {kAnagrafe, "0543 712111"}, {kSgomberoNeve, ""}, {kAnagrafe, ""}};
    for (const auto& c : cases) {
        const int id = c.id;
        const QString tel = QString::fromLatin1(c.tel);
        // A new folder for each case, so that nothing a run leaves on disk reaches the next one.
        TShippedFolder folder;
        guitest::TScriptedBoxes boxes;
        // The answer is made when the box appears, so the script does not depend on how many
        // questions a template brings. It is No when the text speaks of "versioni" or "archivio",
        // otherwise Yes. It is put at the front, so one left over from a box served by Choices is
        // not taken by the next. A box with Ok alone needs none.
        boxes.OnShow = [&boxes](const guitest::TBoxCall& call) {
            if (call.Buttons != ui::TMsgButtons::Ok)
                boxes.Answers.push_front(!call.Text.contains(QStringLiteral("versioni"))
                                         && !call.Text.contains(QStringLiteral("archivio")));
        };
        boxes.Choices = {ui::TMsgAnswer::No};  // no coat of arms, no background
        guitest::TRecordingOpener opener;
        guitest::TModalCloser closer;
        QString proposed;
        closer.Handler = [&](QWidget* w) {
            if (auto* options = qobject_cast<TdlgOptDoc*>(w)) {
                Activate(options);
                // rfind from position 0 matches only at the start, so this finds a question whose
                // name begins with TELEFONO, whatever follows. The answer is read before any key
                // is sent, so it is the one the program proposes.
                for (int i = 0; i < options->Input->Text()->QuestionCount(); ++i)
                    if (options->Input->Text()->Question(i).Name.rfind("TELEFONO", 0) == 0)
                        proposed = QString::fromStdString(options->Input->Text()->Answer(i));
                // From the first answer, two steps back pass Annulla and stop at Ok. The answers
                // themselves are not touched and stay as proposed.
                Key(options, Qt::Key_Tab, Qt::ShiftModifier);
                Key(options, Qt::Key_Tab, Qt::ShiftModifier);
                if (options->focusWidget() == options->btnOk)
                    Key(options, Qt::Key_Return);
                else
                    options->btnOk->click();
            } else if (auto* editor = qobject_cast<TfrmTx*>(w)) {
                Activate(editor);
                editor->actContinua->trigger();
            } else {
                w->close();
            }
        };
        QString posterText;
        const int result = RunRealProgram(folder.Path(), [&](TfrmMain& window, Tdm& data) {
            Activate(&window);
            // Set before the run is started, as the proposed answer is taken from it.
            Ente.Tel = c.tel;
            ASSERT_TRUE(SelectTemplate(window, data, id));
            CreaManifestoByKey(window);
            // simplified() turns the line breaks of the PDF text into single blanks, so that a
            // sentence wrapped on the poster is still found as one piece.
            posterText = PdfText(folder.Path() + "manifesto.pdf").simplified();
            SkipCloseConfirm = true;
            window.close();
        });
        EXPECT_EQ(result, 0);
        EXPECT_EQ(proposed, tel) << id;
        ASSERT_EQ(opener.Calls.size(), 1u) << id << "\n" << Said(boxes).join("\n").toStdString();
        if (!posterText.isNull()) {
            EXPECT_FALSE(posterText.contains(QStringLiteral("0123 4567"))) << posterText.toStdString();
            if (!tel.isEmpty()) {
                EXPECT_TRUE(posterText.contains(id == kAnagrafe ? "al numero " + tel + "." : "tel. " + tel))
                    << posterText.toStdString();
            } else {
                // No number to give: the sentence goes without it, not with a gap.
                EXPECT_TRUE(id != kAnagrafe || posterText.contains(QStringLiteral("presso l'ufficio.")))
                    << posterText.toStdString();
                // These hold for both templates: neither way of leading in a number may be printed
                // when there is none. The sentence checked before them belongs to the registry's
                // poster alone, and its condition lets the other template pass.
                EXPECT_FALSE(posterText.contains(QStringLiteral("al numero"))) << posterText.toStdString();
                EXPECT_FALSE(posterText.contains(QStringLiteral("tel."))) << posterText.toStdString();
                EXPECT_FALSE(posterText.contains(QString::fromUtf8("reperibilit\u00E0:"))) << posterText.toStdString();
            }
        }
    }
}

} // namespace

namespace {

// The registry office's poster and the free notice sign with an officer: the
// officer's name is asked, typed by the clerk and printed under the title,
// not left as a signature with no name.
TEST(ClerkWeek, TheOfficerWhoSignsIsAskedAndPrinted)
{
    // The registry's poster asks for the officer at once. The free notice asks only after its
    // signature menu has been set to the officer, and officerSigns adds that step.
    const struct {
        int id;
        const char* question;
        bool officerSigns;  // the free notice: chosen in its "Firma" menu
    } cases[] = {{kAnagrafe, "NOME_UFFICIALE_ANAGRAFE", false}, {kAvvisoGenerale, "NOME_UFFICIALE_AVVISO", true}};
    for (const auto& c : cases) {
        TShippedFolder folder;
        guitest::TScriptedBoxes boxes;
        boxes.OnShow = [&boxes](const guitest::TBoxCall& call) {
            if (call.Buttons != ui::TMsgButtons::Ok)
                boxes.Answers.push_front(!call.Text.contains(QStringLiteral("versioni"))
                                         && !call.Text.contains(QStringLiteral("archivio")));
        };
        boxes.Choices = {ui::TMsgAnswer::No};
        guitest::TRecordingOpener opener;
        guitest::TModalCloser closer;
        bool typed = false, reached = false;
        QString proposed;
        closer.Handler = [&](QWidget* w) {
            if (auto* options = qobject_cast<TdlgOptDoc*>(w)) {
                Activate(options);
                TParamLabel* input = options->Input;
                if (c.officerSigns) {
                    // Stands in for the menu on the screen and picks the second entry, the
                    // officer. It must be set before F2, which opens the menu.
                    input->ChooseFromMenu = [](QWidget*, const QStringList&, const QPoint&) { return 1; };
                    const int firma = input->Text()->IndexOf("FIRMATARIO");
                    for (int guard = 0; guard < 20 && input->CurrentParam() < firma; ++guard)
                        Key(options, Qt::Key_Tab);
                    Key(options, Qt::Key_F2);
                }
                // Looked up only after the menu's choice, since that choice decides whether the
                // question is there. A negative index means it is not asked.
                const int officer = input->Text()->IndexOf(c.question);
                if (officer < 0) {
                    ADD_FAILURE() << c.question << " is not asked";
                    // The run is cancelled, so that the steps can go on to close the program and
                    // the failure is reported.
                    options->btnAnnulla->click();
                    return;
                }
                for (int guard = 0; guard < 20 && input->CurrentParam() >= 0 && input->CurrentParam() < officer;
                     ++guard)
                    Key(options, Qt::Key_Tab);
                reached = input->CurrentParam() == officer;
                // Read before the editor opens, so it is still the proposal from Ente.Ufficiale
                // and not what is typed next.
                proposed = QString::fromStdString(input->Text()->Answer(officer));
                Key(options, Qt::Key_Return);
                if (auto* e = qobject_cast<QLineEdit*>(input->Editor())) {
                    // Selects the proposed name, so that the typing replaces it instead of adding
                    // to it.
                    QTest::keyClick(e, Qt::Key_A, Qt::ControlModifier);
                    // The accented letter is there on purpose: it has to survive the way into the
                    // program's own encoding and out again onto the poster.
                    guitest::TypeText(e, QString::fromUtf8("Maria Rossi Niccol\u00F2"));
                    QTest::keyClick(e, Qt::Key_Return);
                    // Answers are kept as byte strings in the program's code page, so the expected
                    // name goes through ToCp before it is compared.
                    typed = input->Text()->Answer(officer) == ui::ToCp(QString::fromUtf8("Maria Rossi Niccol\u00F2"));
                }
                // If an editor is open after Return, it is closed first, so that Ok meets a dialog
                // with nothing half typed.
                if (QWidget* e = input->Editor())
                    QTest::keyClick(e, Qt::Key_Escape);
                options->btnOk->click();
            } else if (auto* editor = qobject_cast<TfrmTx*>(w)) {
                editor->actContinua->trigger();
            } else {
                w->close();
            }
        };
        QString posterText;
        const int result = RunRealProgram(folder.Path(), [&](TfrmMain& window, Tdm& data) {
            Activate(&window);
            Ente.Ufficiale = "Giulia Verdi";  // the officer set in the settings file by the support
            ASSERT_TRUE(SelectTemplate(window, data, c.id));
            CreaManifestoByKey(window);
            posterText = PdfText(folder.Path() + "manifesto.pdf").simplified();
            SkipCloseConfirm = true;
            window.close();
        });
        EXPECT_EQ(result, 0);
        EXPECT_TRUE(reached) << c.question << ": Tab did not reach the officer's answer";
        EXPECT_TRUE(typed) << c.question;
        EXPECT_EQ(proposed, QStringLiteral("Giulia Verdi")) << "the settings' officer is proposed";
        ASSERT_EQ(opener.Calls.size(), 1u) << c.id << "\n" << Said(boxes).join("\n").toStdString();
        if (!posterText.isNull()) {
            EXPECT_TRUE(posterText.contains(QString::fromUtf8("UFFICIALE"))) << posterText.toStdString();
            EXPECT_TRUE(posterText.contains(QString::fromUtf8("Maria Rossi Niccol\u00F2"))) << posterText.toStdString();
        }
    }
}

} // namespace

namespace {

constexpr int kScrutatori = 7;  // the polling-station scrutineers' roll: applications also by PEC

// No made-up PEC address is proposed: the clerk who accepts the answers gets
// no PEC paragraph; the one who says "SI" types the body's own address, and
// that is what is printed.
TEST(ClerkWeek, ThePecAddressIsTheOneTheClerkTypes)
{
    const QString pec = QStringLiteral("protocollo@pec.comune.forli.fc.it");
    // "NO" left as proposed; "SI" with the address typed; "SI" with none.
    for (const int way : {0, 1, 2}) {
        // Way 0 leaves both flags false, way 1 sets both, and way 2 sets byPec alone: the clerk
        // says "SI" and gives no address.
        const bool byPec = way > 0;
        const bool typesAddress = way == 1;
        TShippedFolder folder;
        guitest::TScriptedBoxes boxes;
        boxes.OnShow = [&boxes](const guitest::TBoxCall& call) {
            if (call.Buttons != ui::TMsgButtons::Ok)
                boxes.Answers.push_front(!call.Text.contains(QStringLiteral("versioni"))
                                         && !call.Text.contains(QStringLiteral("archivio")));
        };
        boxes.Choices = {ui::TMsgAnswer::No};
        guitest::TRecordingOpener opener;
        guitest::TModalCloser closer;
        // True from the start when the clerk leaves "NO", as no address is asked then. In the
        // other two ways it has to be earned in the handler.
        bool reached = !byPec;
        closer.Handler = [&](QWidget* w) {
            if (auto* options = qobject_cast<TdlgOptDoc*>(w)) {
                Activate(options);
                TParamLabel* input = options->Input;
                const int toggle = input->Text()->IndexOf("DOMANDA_PEC");
                if (byPec && toggle >= 0) {
                    for (int guard = 0; guard < 20 && input->CurrentParam() >= 0 && input->CurrentParam() < toggle;
                         ++guard)
                        Key(options, Qt::Key_Tab);
                    Key(options, Qt::Key_Return);  // the toggle: "NO" becomes "SI"
                    Key(options, Qt::Key_Tab);     // on to the address
                    Key(options, Qt::Key_Return);
                    if (auto* address = qobject_cast<QLineEdit*>(input->Editor())) {
                        // The index is looked up after the toggle has changed the questions. The
                        // open editor must be the one of the address, not of whichever answer
                        // comes next.
                        reached = input->EditingParam() == input->Text()->IndexOf("EMAIL_PEC");
                        if (typesAddress)
                            guitest::TypeText(address, pec);
                        // Return is pressed in both ways: in way 2 it accepts the address as it
                        // stands, with nothing typed.
                        QTest::keyClick(address, Qt::Key_Return);
                    }
                    if (QWidget* e = input->Editor())
                        QTest::keyClick(e, Qt::Key_Escape);
                }
                options->btnOk->click();
            } else if (auto* editor = qobject_cast<TfrmTx*>(w)) {
                editor->actContinua->trigger();
            } else {
                w->close();
            }
        };
        QString posterText;
        const int result = RunRealProgram(folder.Path(), [&](TfrmMain& window, Tdm& data) {
            Activate(&window);
            ASSERT_TRUE(SelectTemplate(window, data, kScrutatori));
            CreaManifestoByKey(window);
            posterText = PdfText(folder.Path() + "manifesto.pdf").simplified();
            SkipCloseConfirm = true;
            window.close();
        });
        EXPECT_EQ(result, 0);
        EXPECT_TRUE(reached) << "the address was not asked after \"SI\"";
        ASSERT_EQ(opener.Calls.size(), 1u) << way << "\n" << Said(boxes).join("\n").toStdString();
        if (!posterText.isNull()) {
            EXPECT_FALSE(posterText.contains(QStringLiteral("pec.comune.it"))) << posterText.toStdString();
            // One check for the three ways: the sentence with the typed address must be there in
            // way 1 and absent in ways 0 and 2.
            EXPECT_EQ(posterText.contains(QStringLiteral("posta elettronica certificata all'indirizzo ") + pec),
                      typesAddress)
                << posterText.toStdString();
            // "SI" with no address: no sentence with a gap in it.
            EXPECT_EQ(posterText.contains(QStringLiteral("posta elettronica certificata")), typesAddress)
                << posterText.toStdString();
        }
    }
}

} // namespace

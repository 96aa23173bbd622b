// The editing window's keys and its editing tools, driven by key events:
// bold, italic and underline (with the Italian Ctrl+G and Ctrl+S), undo and
// redo, find and replace, the rows of the table at the caret, printing the
// text as laid out, and Alt+C / Alt+A for "Continua" and "Annulla".
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPrinter>
#include <QPushButton>
#include <QTest>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextTable>
#include <QToolButton>

#include "app/datamodule.h"
#include "production/windows/frm_tx.h"
#include "production/windows/poster_windows_support.h"
#include "production/windows/tx_bars.h"
#include "production/windows/tx_find.h"
#include "production/windows/tx_text_control.h"

using namespace guitest;
using namespace wintest;

namespace {

// Unlike the fixture of the other window tests, this one opens the window in SetUp, since its
// tests send keys that need an active window. window is declared last and so destroyed first,
// while the table and the folder it works with still exist.
class FrmTxKeysTest : public TDataFixture {
protected:
    void SetUp() override
    {
        TDataFixture::SetUp();
        data = StartData(folder);
        folder.Write("foreg.rtf", kTesto);
        window = std::make_unique<TfrmTx>(data->ttARCHIVIO, folder.Path());
        window->FileTesto = folder.Path() + "foreg.rtf";
        window->NomeTesto = "Avviso";
        window->show();
        window->activateWindow();
        QApplication::setActiveWindow(window.get());
        // Qt matches shortcuts against the active window, so keys sent earlier could be lost. If
        // the wait fails, the ASSERT in SetUp keeps the test body from running.
        ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));
        window->tx1->setFocus();
        QApplication::processEvents();
    }
    // Selects the first occurrence of word.
    void Select(const QString& word)
    {
        // QTextDocument::find ignores letter case unless told otherwise, so the first occurrence
        // may be written in capitals.
        const QTextCursor found = window->tx1->Document()->find(word);
        ASSERT_FALSE(found.isNull()) << word.toStdString();
        window->tx1->SetTextCursor(found);
    }
    // Reads the format of the word's last letter: charFormat() looks at the character before the
    // cursor, so the cursor is moved to the end of the match. The word has to occur in the text.
    QTextCharFormat FormatOf(const QString& word)
    {
        QTextCursor c = window->tx1->Document()->find(word);
        c.setPosition(c.selectionEnd());
        return c.charFormat();
    }
    // A key with modifiers, to the text as a person types it.
    void Key(int key, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
    {
        QTest::keyClick(window->tx1, Qt::Key(key), modifiers);
        QApplication::processEvents();
    }

    TProgramFolder folder;
    std::unique_ptr<Tdm> data;
    TScriptedBoxes boxes;
    std::unique_ptr<TfrmTx> window;
};

// Presses each key twice on the same word, on and then off again, so the text is back in its first
// state for the next key. Bold and underline have two keys each, which must do the same.
TEST_F(FrmTxKeysTest, FormattingKeysToggleBoldItalicAndUnderline)
{
    struct Case {
        Qt::Key key;
        const char* name;
        std::function<bool(const QTextCharFormat&)> on;
    };
    const auto bold = [](const QTextCharFormat& f) { return f.fontWeight() >= QFont::Bold; };
    const auto italic = [](const QTextCharFormat& f) { return f.fontItalic(); };
    const auto underline = [](const QTextCharFormat& f) { return f.fontUnderline(); };
    const Case cases[] = {
        {Qt::Key_B, "Ctrl+B grassetto", bold},       {Qt::Key_G, "Ctrl+G grassetto", bold},
        {Qt::Key_I, "Ctrl+I corsivo", italic},       {Qt::Key_U, "Ctrl+U sottolineato", underline},
        {Qt::Key_S, "Ctrl+S sottolineato", underline},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Select(QStringLiteral("avvisa"));
        // The word has to start without the format, or the first key press would take it off
        // instead of putting it on.
        ASSERT_FALSE(c.on(FormatOf(QStringLiteral("avvisa"))));
        Key(c.key, Qt::ControlModifier);
        EXPECT_TRUE(c.on(FormatOf(QStringLiteral("avvisa"))));
        EXPECT_FALSE(c.on(FormatOf(QStringLiteral("cittadinanza")))) << "only the selection";
        Key(c.key, Qt::ControlModifier);
        EXPECT_FALSE(c.on(FormatOf(QStringLiteral("avvisa"))));
    }
    // The tool tips name the keys.
    const std::pair<QToolButton*, const char*> tips[] = {
        {window->bb1->btnBold, "Ctrl+B"},    {window->bb1->btnBold, "Ctrl+G"},
        {window->bb1->btnItalic, "Ctrl+I"},  {window->bb1->btnUnderline, "Ctrl+U"},
        {window->bb1->btnUnderline, "Ctrl+S"}, {window->bb1->btnUndo, "Ctrl+Z"},
        {window->bb1->btnRedo, "Ctrl+Y"},    {window->bb1->btnFind, "Ctrl+F"},
        {window->bb1->btnReplace, "Ctrl+H"}, {window->bb1->btnPrint, "Ctrl+P"},
    };
    for (const auto& [button, key] : tips)
        EXPECT_TRUE(button->toolTip().contains(QLatin1String(key))) << button->toolTip().toStdString();
    EXPECT_TRUE(window->actContinua->toolTip().contains(QStringLiteral("Alt+C")));
    EXPECT_TRUE(window->actAnnulla->toolTip().contains(QStringLiteral("Alt+A")));
}

TEST_F(FrmTxKeysTest, UndoAndRedoByKeysAndByTheButtonsBesideThem)
{
    QTextDocument* doc = window->tx1->Document();
    const QString before = doc->toPlainText();
    // The loaded text is where undoing stops.
    EXPECT_FALSE(doc->isUndoAvailable());
    EXPECT_FALSE(window->bb1->btnUndo->isEnabled());
    window->tx1->SetSelStart(0);
    TypeText(window->tx1, QStringLiteral("XYZ "));
    QApplication::processEvents();
    ASSERT_TRUE(doc->toPlainText().startsWith(QStringLiteral("XYZ ")));
    EXPECT_TRUE(window->bb1->btnUndo->isEnabled());
    // One Ctrl+Z takes back all four characters, because Qt joins letters typed one after another
    // into a single undo step.
    Key(Qt::Key_Z, Qt::ControlModifier);
    EXPECT_EQ(doc->toPlainText(), before);
    EXPECT_TRUE(window->bb1->btnRedo->isEnabled());
    Key(Qt::Key_Y, Qt::ControlModifier);
    EXPECT_TRUE(doc->toPlainText().startsWith(QStringLiteral("XYZ ")));
    window->bb1->btnUndo->click();
    EXPECT_EQ(doc->toPlainText(), before);
    window->bb1->btnRedo->click();
    EXPECT_TRUE(doc->toPlainText().startsWith(QStringLiteral("XYZ ")));
}

TEST_F(FrmTxKeysTest, FindAndReplaceThroughTheirDialog)
{
    QTextDocument* doc = window->tx1->Document();
    // The search runs from the caret, so it starts at the top to make the "PROVA" of the title the
    // first match.
    window->tx1->SetSelStart(0);
    Key(Qt::Key_F, Qt::ControlModifier);
    TdlgTrova* find = window->bb1->FindDialog();
    ASSERT_NE(find, nullptr);
    ASSERT_TRUE(find->isVisible());
    EXPECT_EQ(find->windowTitle(), QStringLiteral("Trova e sostituisci"));
    // The ampersand marks the mnemonic letter of a button and is taken out, so the check does not
    // depend on which letter was chosen.
    EXPECT_EQ(QString(find->btnTrova->text()).remove('&'), QStringLiteral("Trova"));
    EXPECT_EQ(QString(find->btnSostituisci->text()).remove('&'), QStringLiteral("Sostituisci"));
    EXPECT_EQ(QString(find->btnSostituisciTutto->text()).remove('&'), QStringLiteral("Sostituisci tutto"));
    TypeText(find->eTrova, QStringLiteral("prova"));
    QTest::keyClick(find->eTrova, Qt::Key_Return);  // "Trova" is the default button
    EXPECT_EQ(window->tx1->TextCursor().selectedText(), QStringLiteral("PROVA")) << "letter case ignored";
    find->btnTrova->click();
    EXPECT_EQ(window->tx1->TextCursor().selectedText(), QStringLiteral("prova"));
    find->cbMaiuscole->setChecked(true);
    // The search goes on from the second match, finds nothing further down, starts again at the
    // top and passes over "PROVA", so it ends on the same "prova" as before.
    find->btnTrova->click();  // from the start again, "PROVA" no longer matches
    EXPECT_EQ(window->tx1->TextCursor().selectedText(), QStringLiteral("prova"));
    find->eTrova->setText(QStringLiteral("assente"));
    // A failed search reports false to its caller and also shows the message in the dialog's own
    // label, with no box.
    EXPECT_FALSE(find->FindNext());
    EXPECT_EQ(find->lblEsito->text(), QStringLiteral("Testo non trovato"));
    find->close();

    // Ctrl+H: replace one, then all in one undo step.
    window->activateWindow();
    QApplication::setActiveWindow(window.get());
    window->tx1->setFocus();
    window->tx1->SetSelStart(0);
    Key(Qt::Key_H, Qt::ControlModifier);
    // Ctrl+H brings back the same dialog object that Ctrl+F opened, so the pointer taken above is
    // still good.
    ASSERT_TRUE(find->isVisible());
    find->cbMaiuscole->setChecked(false);
    find->eTrova->setText(QStringLiteral("prova"));
    find->eSostituisci->setText(QStringLiteral("esempio"));
    find->btnTrova->click();
    // Replaces the selected match and goes on to the next. The new word goes in as typed and does
    // not take over the capitals of "PROVA".
    find->btnSostituisci->click();
    EXPECT_TRUE(doc->toPlainText().contains(QStringLiteral("COMUNE DI esempio")));
    EXPECT_EQ(window->tx1->TextCursor().selectedText(), QStringLiteral("prova")) << "the next one is selected";
    // The state between the two replacements, which a single undo after "Sostituisci tutto" has to
    // restore.
    const QString afterOne = doc->toPlainText();
    find->activateWindow();
    QApplication::setActiveWindow(find);
    // Like a shortcut, the mnemonic sent next works in the active window, so the dialog must be
    // active first.
    ASSERT_TRUE(QTest::qWaitForWindowActive(find));
    QTest::keyClick(find->eSostituisci, Qt::Key_U, Qt::AltModifier);  // "Sostituisci tutto"
    QTest::qWait(250);  // a button's mnemonic clicks it a moment later
    EXPECT_FALSE(doc->toPlainText().contains(QStringLiteral("prova"), Qt::CaseInsensitive));
    // The text held two matches and one was replaced singly before, so one is left to count.
    EXPECT_EQ(find->lblEsito->text(), QStringLiteral("1 sostituzione"));
    doc->undo();
    EXPECT_EQ(doc->toPlainText(), afterOne);
    // The dialog left open goes with the window (the edited text is
    // dropped after the question).
    boxes.Answers = {true};
    window->AnnullaClick();
    EXPECT_FALSE(find->isVisible());
}

TEST_F(FrmTxKeysTest, TableRowsInsertedAndDeletedAtTheCaret)
{
    TTxButtonBar& bar = *window->bb1;
    window->tx1->SetSelStart(0);
    QApplication::processEvents();
    // The buttons follow the caret: outside a table inserting is disabled, and calling
    // InsertTableRow() directly returns false.
    EXPECT_FALSE(bar.btnInsertRow->isEnabled()) << "no table at the caret";
    EXPECT_FALSE(bar.InsertTableRow());
    Select(QStringLiteral("Zona"));
    QApplication::processEvents();
    // currentTable() is null when the cursor is outside a table. The pointer is used again after
    // the row changes, because they alter this same table and do not build a new one.
    QTextTable* table = window->tx1->TextCursor().currentTable();
    ASSERT_NE(table, nullptr);
    EXPECT_TRUE(bar.btnInsertRow->isEnabled());
    ASSERT_EQ(table->rows(), 1);
    bar.btnInsertRow->click();
    ASSERT_EQ(table->rows(), 2);
    EXPECT_EQ(table->cellAt(0, 0).firstCursorPosition().block().text(), QStringLiteral("Zona"));
    EXPECT_TRUE(table->cellAt(1, 0).firstCursorPosition().block().text().isEmpty()) << "below the caret's row";
    // The caret into the new row, then that row deleted.
    window->tx1->SetTextCursor(table->cellAt(1, 1).firstCursorPosition());
    // Two rows exist at this point, so one remains after the deletion. Qt removes the whole table
    // when its last row goes, and the pointer would then be invalid.
    bar.btnDeleteRow->click();
    ASSERT_EQ(table->rows(), 1);
    EXPECT_EQ(table->cellAt(0, 1).firstCursorPosition().block().text(), QStringLiteral("Valore"));
}

TEST_F(FrmTxKeysTest, CtrlPPrintsTheTextAsLaidOut)
{
    const QString pdf = folder.Path() + "stampa.pdf";
    int asked = 0;
    bool answer = false;
    QSizeF paper;
    // Stands in for the printer dialog: it notes the paper it is offered, sends the output to a
    // PDF file and returns answer, where false means cancelled. The variables are captured by
    // reference, so setting answer later changes the reply of the next call.
    window->bb1->ChoosePrinter = [&](QPrinter& printer, QWidget*) {
        ++asked;
        paper = printer.pageLayout().fullRect(QPageLayout::Point).size();
        printer.setOutputFormat(QPrinter::PdfFormat);
        printer.setOutputFileName(pdf);
        return answer;
    };
    // Cancelled: nothing printed.
    Key(Qt::Key_P, Qt::ControlModifier);
    // The dialog was reached, and although a file name had been set on the printer, the refusal
    // must leave no file.
    EXPECT_EQ(asked, 1);
    EXPECT_FALSE(QFile::exists(pdf));
    // The page the dialog offers is the document's paper (8391 x 11906 twips).
    EXPECT_NEAR(paper.width(), 8391 / 20.0, 1.0);
    EXPECT_NEAR(paper.height(), 11906 / 20.0, 1.0);

    // Two pages of text, then printed.
    QTextCursor end(window->tx1->Document());
    end.movePosition(QTextCursor::End);
    // A line break in insertText starts a new paragraph, so this adds 60 paragraphs, enough to
    // pass the end of the first page.
    for (int i = 0; i < 60; ++i)
        end.insertText(QStringLiteral("\nRiga aggiunta numero %1").arg(i));
    QApplication::processEvents();
    const int pages = window->tx1->PageCount();
    ASSERT_GE(pages, 2);
    answer = true;
    window->tx1->setFocus();
    Key(Qt::Key_P, Qt::ControlModifier);
    EXPECT_EQ(asked, 2);
    ASSERT_TRUE(QFile::exists(pdf));
    // Compared with the count of the editor itself, since the print must break into pages where
    // the screen does.
    EXPECT_EQ(PdfPageCount(pdf), pages);
    const QSizeF printed = PdfPageSize(pdf);
    EXPECT_NEAR(printed.width(), 8391 / 20.0, 1.0);
    EXPECT_NEAR(printed.height(), 11906 / 20.0, 1.0);
    const QString text = PdfText(pdf);
    if (!text.isNull()) {
        EXPECT_TRUE(text.contains(QStringLiteral("COMUNE DI PROVA")));
        // The last added line, number 59, shows that printing went on to the end of the text.
        EXPECT_TRUE(text.contains(QStringLiteral("Riga aggiunta numero 59")));
    }
}

// Sends the keys to the window and not to the editor. Both actions close the window, so the second
// key is tried on a window of its own.
TEST_F(FrmTxKeysTest, AltCContinuesAndAltACancels)
{
    boxes.Answers = {false};  // "Salva testo": No
    QTest::keyClick(window.get(), Qt::Key_C, Qt::AltModifier);
    EXPECT_EQ(window->result(), QDialog::Accepted);
    EXPECT_TRUE(QFile::exists(folder.Path() + "foreg.pdf"));

    // Shares the archive table and the folder with the first window, which has already been
    // accepted.
    TfrmTx other(data->ttARCHIVIO, folder.Path());
    other.FileTesto = folder.Path() + "foreg.rtf";
    other.show();
    other.activateWindow();
    QApplication::setActiveWindow(&other);
    ASSERT_TRUE(QTest::qWaitForWindowActive(&other));
    // Nothing was edited here, so the window closes without a question and no answer is needed.
    QTest::keyClick(&other, Qt::Key_A, Qt::AltModifier);
    EXPECT_EQ(other.result(), QDialog::Rejected);
    EXPECT_FALSE(other.isVisible());
}

} // namespace

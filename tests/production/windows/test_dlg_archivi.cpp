// TdlgArchivi driven as a person would: the list of ARCHIVIO in the table's
// order with its columns and colours, the selection moving the cursor, "Ok"
// only while there is a row, a double click that does not close.
#include <QHeaderView>
#include <QPushButton>
#include <QTableView>
#include <QTest>

#include "app/datamodule.h"
#include "production/windows/dlg_archivi.h"
#include "production/windows/poster_windows_support.h"
#include "production/windows/store_list_model.h"

using namespace guitest;

namespace {

// Gives each test its own Tdm started from folder. Members are destroyed in reverse order, so data
// goes before the folder it was started with; keep folder declared first.
class ArchiviTest : public TDataFixture {
protected:
    void SetUp() override
    {
        TDataFixture::SetUp();
        data = StartData(folder);
    }
    void Archive(const std::string& nome, text::TDateTime day, const QByteArray& rtf)
    {
        // The fields are set between Append and Post, which completes the row; nothing here moves
        // the cursor afterwards.
        data->ttARCHIVIO.Append();
        data->ttARCHIVIO.SetAsString("NOME", nome);
        data->ttARCHIVIO.SetAsDate("DATA", day);
        data->ttARCHIVIO.SetAsBlob("RTF", rtf);
        data->ttARCHIVIO.Post();
    }

    TProgramFolder folder;
    std::unique_ptr<Tdm> data;
    TScriptedBoxes boxes;
};

// Without a row there is nothing to accept, so btnOk is off and btnAnnulla remains the way out.
TEST_F(ArchiviTest, AnEmptyArchiveLeavesOnlyAnnulla)
{
    TdlgArchivi d(data->ttARCHIVIO);
    d.show();
    EXPECT_EQ(d.windowTitle(), QStringLiteral("Testi dei manifesti archiviati"));
    EXPECT_EQ(d.size(), QSize(812, 633));
    EXPECT_EQ(d.Grid1->model()->rowCount(), 0);
    EXPECT_FALSE(d.btnOk->isEnabled());
    d.btnAnnulla->click();
    EXPECT_EQ(d.result(), QDialog::Rejected);
}

TEST_F(ArchiviTest, TheListShowsTheRowsAndTheSelectionIsTheCursor)
{
    // The first and third rows share their name and differ in date and text, so a check on the
    // third cannot pass by matching the name alone.
    Archive("Versamento acconto", text::EncodeDate(2024, 6, 1), "{\\rtf1 uno}");
    Archive("Saldo", text::EncodeDate(2024, 12, 2), "{\\rtf1 due}");
    Archive("Versamento acconto", text::EncodeDate(2025, 6, 3), "{\\rtf1 tre}");
    data->ttARCHIVIO.First();

    // The cursor was put on the first row before the dialog is built, which is why that row is
    // expected in bold below.
    TdlgArchivi d(data->ttARCHIVIO);
    d.show();
    QAbstractItemModel* m = d.Grid1->model();
    ASSERT_EQ(m->rowCount(), 3);
    EXPECT_EQ(m->headerData(0, Qt::Horizontal).toString(), QStringLiteral("Data"));
    EXPECT_EQ(m->headerData(1, Qt::Horizontal).toString(), QStringLiteral("Tipo di manifesto"));
    // The mask leaves out the vertical flags, which this check does not fix.
    EXPECT_EQ(m->headerData(0, Qt::Horizontal, Qt::TextAlignmentRole).toInt() & Qt::AlignHCenter, Qt::AlignHCenter);
    EXPECT_TRUE(m->headerData(0, Qt::Horizontal, Qt::FontRole).value<QFont>().bold());
    EXPECT_EQ(m->data(m->index(0, 0)).toString(), QStringLiteral("01/06/2024"));
    EXPECT_EQ(m->data(m->index(1, 1)).toString(), QStringLiteral("Saldo"));
    EXPECT_EQ(m->data(m->index(2, 0)).toString(), QStringLiteral("03/06/2025"));
    EXPECT_EQ(d.Grid1->columnWidth(0), 86);
    EXPECT_EQ(d.Grid1->verticalHeader()->width(), 20);
    EXPECT_EQ(d.Grid1->horizontalHeader()->height(), 22);
    EXPECT_EQ(d.Grid1->rowHeight(0), 27);
    // Alternate rows: first and third in the window colour, second grey.
    EXPECT_FALSE(m->data(m->index(0, 1), Qt::BackgroundRole).isValid());
    EXPECT_EQ(m->data(m->index(1, 1), Qt::BackgroundRole).value<QColor>(), QColor(240, 240, 240));
    EXPECT_FALSE(m->data(m->index(2, 1), Qt::BackgroundRole).isValid());
    // The current row in bold.
    EXPECT_TRUE(m->data(m->index(0, 1), Qt::FontRole).value<QFont>().bold());
    EXPECT_FALSE(m->data(m->index(1, 1), Qt::FontRole).value<QFont>().bold());
    EXPECT_TRUE(d.btnOk->isEnabled());

    // A click on the third row makes it current in ARCHIVIO; a double click does not close.
    const QRect third = d.Grid1->visualRect(m->index(2, 1));
    // visualRect gives viewport coordinates, so the click goes to the viewport; sent to the grid
    // itself it would be off by the headers.
    Click(d.Grid1->viewport(), third.center());
    // RecNo counts from 1 and model rows from 0, so row 2 is record 3.
    EXPECT_EQ(data->ttARCHIVIO.RecNo(), 3);
    EXPECT_TRUE(m->data(m->index(2, 1), Qt::FontRole).value<QFont>().bold());
    DoubleClick(d.Grid1->viewport(), third.center());
    EXPECT_TRUE(d.isVisible());
    d.btnOk->click();
    EXPECT_EQ(d.result(), QDialog::Accepted);
    // The dialog hands back no text of its own: after Ok the caller reads the row on which the
    // selection left the table's cursor.
    EXPECT_EQ(data->ttARCHIVIO.AsBlob("RTF"), QByteArray("{\\rtf1 tre}"));
}

TEST_F(ArchiviTest, TheModalStepSaysWhetherATextWasChosen)
{
    Archive("Saldo", text::EncodeDate(2024, 12, 2), "{\\rtf1 due}");
    TModalCloser closer;
    // The handler is set before the call because ChooseArchivedText returns only once its dialog
    // is closed.
    closer.Handler = [](QWidget* w) { qobject_cast<TdlgArchivi*>(w)->btnOk->click(); };
    EXPECT_TRUE(ChooseArchivedText(data->ttARCHIVIO));
    // Closing the window without a button counts as choosing nothing.
    closer.Handler = [](QWidget* w) { w->close(); };
    EXPECT_FALSE(ChooseArchivedText(data->ttARCHIVIO));
}

TEST_F(ArchiviTest, ReturnOnTheListChoosesTheCurrentTextAndAltLettersWork)
{
    Archive("Acconto", text::EncodeDate(2024, 6, 1), "{\\rtf1 uno}");
    Archive("Saldo", text::EncodeDate(2024, 12, 2), "{\\rtf1 due}");
    struct Case {
        const char* name;
        std::function<void(TdlgArchivi&)> keys;
        bool chosen;
    };
    // Return and the keypad's Enter are different key codes, so both are tried. The Alt letters
    // are sent to the grid, not to the buttons, to show that they work while the list has the
    // focus.
    const Case cases[] = {
        {"Return on the list", [](TdlgArchivi& d) { QTest::keyClick(d.Grid1, Qt::Key_Return); }, true},
        {"Enter on the list", [](TdlgArchivi& d) { QTest::keyClick(d.Grid1, Qt::Key_Enter, Qt::KeypadModifier); },
         true},
        {"Alt+O",
         [](TdlgArchivi& d) {
             QTest::keyClick(d.Grid1, Qt::Key_O, Qt::AltModifier);
             QTest::qWait(250);  // a button's mnemonic clicks it a moment later
         },
         true},
        {"Alt+A",
         [](TdlgArchivi& d) {
             QTest::keyClick(d.Grid1, Qt::Key_A, Qt::AltModifier);
             QTest::qWait(250);
         },
         false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TdlgArchivi dialog(data->ttARCHIVIO);
        dialog.show();
        dialog.activateWindow();
        QApplication::setActiveWindow(&dialog);
        // Button mnemonics are shortcuts and fire only in the active window, so the test stops
        // here if the window never becomes active.
        ASSERT_TRUE(QTest::qWaitForWindowActive(&dialog));
        dialog.Grid1->setFocus();
        // Picks the second row through the view; the later check for Saldo shows that the table's
        // cursor followed.
        dialog.Grid1->setCurrentIndex(dialog.Model()->index(1, 1));
        c.keys(dialog);
        EXPECT_FALSE(dialog.isVisible());
        EXPECT_EQ(dialog.result(), c.chosen ? QDialog::Accepted : QDialog::Rejected);
        if (c.chosen) {
            EXPECT_EQ(data->ttARCHIVIO.AsString("NOME"), "Saldo");
        }
    }
    // An empty archive: Return chooses nothing and the dialog stays.
    data->ttARCHIVIO.First();
    // Delete removes the current row, so the loop ends when the table has none left.
    while (!data->ttARCHIVIO.IsEmpty())
        data->ttARCHIVIO.Delete();
    TdlgArchivi empty(data->ttARCHIVIO);
    empty.show();
    QTest::keyClick(empty.Grid1, Qt::Key_Return);
    EXPECT_TRUE(empty.isVisible());
}

} // namespace

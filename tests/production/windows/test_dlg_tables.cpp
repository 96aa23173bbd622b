// TdlgICI and TdlgALIE driven as a person would: their build (caption,
// sizes, columns, widths), typing into cells within the fields' lengths,
// adding rows past the last, with Insert at the current row or with the row buttons, the navigator's four buttons,
// Escape, and closing by "Ok" or by the frame.
#include <functional>
#include <QHeaderView>
#include <QLineEdit>
#include <QPushButton>
#include <QLabel>
#include <QTest>
#include <QToolButton>

#include "engine/memtable.h"
#include "production/windows/dlg_alie.h"
#include "production/windows/dlg_ici.h"
#include "production/windows/poster_windows_support.h"

using namespace guitest;

namespace {

std::unique_ptr<TMemTable> MakeIci()
{
    auto t = std::make_unique<TMemTable>("mtICI");
    t->AddField("ZONA", TFieldType::ftString, 20);
    t->AddField("DEST", TFieldType::ftString, 100);
    t->AddField("VALMQ", TFieldType::ftString, 20);
    t->AddRecIdField();
    t->Open();
    return t;
}

std::unique_ptr<TMemTable> MakeAlie()
{
    auto t = std::make_unique<TMemTable>("mtALIE");
    for (const auto& [name, size] : {std::pair<const char*, int>{"FG", 5}, {"PART", 5}, {"SUB", 5}, {"DESCR", 50},
                                     {"CONS", 20}, {"RENDITA", 20}})
        t->AddField(name, TFieldType::ftString, size);
    t->AddRecIdField();
    t->Open();
    return t;
}

void AddRow(TMemTable& t, std::vector<std::string> values)
{
    t.Append();
    for (std::size_t i = 0; i < values.size(); ++i)
        static_cast<TMemField*>(t.Fields(int(i)))->SetAsString(values[i]);
    t.Post();
}

std::vector<std::string> Column(TMemTable& t, const char* field)
{
    std::vector<std::string> out;
    for (t.First(); !t.Eof(); t.Next())
        out.push_back(t.FieldByName(field)->AsString());
    return out;
}

class TablesTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ici = MakeIci();
        AddRow(*ici, {"A", "Residenziale", "120,00"});
        AddRow(*ici, {"B", "Artigianale", "80,00"});
    }
    // The grid's open cell editor (closed ones wait for deletion, hidden).
    static QLineEdit* EditorOf(TDBGrid* grid)
    {
        for (QLineEdit* e : grid->viewport()->findChildren<QLineEdit*>())
            if (e->isVisible())
                return e;
        return nullptr;
    }
    // Return in the cell's editor: its text goes to the row (queued by the view).
    static void PressReturn(TDBGrid* grid)
    {
        QLineEdit* editor = EditorOf(grid);
        ASSERT_NE(editor, nullptr);
        KeyClick(editor, Qt::Key_Return);
        QApplication::processEvents();
    }
    // Types into the grid's current cell as a person would: the first key
    // opens the cell's editor, the rest go to the editor.
    static void TypeInCell(TDBGrid* grid, const QString& text)
    {
        TypeText(grid, text.left(1));
        QLineEdit* editor = EditorOf(grid);
        ASSERT_NE(editor, nullptr) << "typing opens the cell's editor";
        TypeText(editor, text.mid(1));
    }
    // Alt+letter to the focused control; a button's mnemonic clicks it a
    // moment later (the button shows itself pressed first).
    static void AltKey(QWidget& window, Qt::Key key)
    {
        QWidget* focus = QApplication::focusWidget();
        QTest::keyClick(focus ? focus : &window, key, Qt::AltModifier);
        QTest::qWait(250);
    }
    static void Goto(TDBGrid* grid, int row, int column)
    {
        grid->setCurrentIndex(grid->model()->index(row, column));
    }

    std::unique_ptr<TMemTable> ici;
    TScriptedBoxes boxes;
};

struct LayoutCase {
    const char* caption;
    std::vector<std::pair<const char*, int>> columns;  // title, least width (0: the default)
};

TEST_F(TablesTest, BothDialogsAreResizableShowEveryColumnAndNameThePoster)
{
    auto alie = MakeAlie();
    TdlgICI dIci(*ici);
    TdlgALIE dAlie(*alie);
    const LayoutCase cases[] = {
        {"Valori aree fabbricabili", {{"Zona", 55}, {"Destinazione", 190}, {"Valore /mq", 88}}},
        {"Alienazione immobili",
         {{"Fg.", 27}, {"Pt.", 32}, {"Sub", 0}, {"Descrizione", 242}, {"Consistenza", 118}, {"Rendita", 101}}},
    };
    TMemTableDialog* dialogs[] = {&dIci, &dAlie};
    for (int i = 0; i < 2; ++i) {
        const LayoutCase& c = cases[i];
        TMemTableDialog& d = *dialogs[i];
        SCOPED_TRACE(c.caption);
        EXPECT_EQ(d.windowTitle(), QString::fromLatin1(c.caption)) << "no poster name: the caption alone";
        d.SetPosterName(QStringLiteral("Valori delle aree 2026 "));
        EXPECT_EQ(d.windowTitle(), QString::fromLatin1(c.caption) + QStringLiteral(" - Valori delle aree 2026"));
        EXPECT_FALSE(d.windowTitle().contains(QStringLiteral("2011")));
        EXPECT_LT(d.minimumSize().width(), d.maximumSize().width()) << "resizable";
        d.show();
        QApplication::processEvents();
        ASSERT_EQ(d.DBGrid1->model()->columnCount(), int(c.columns.size()));
        const QFontMetrics fm(d.DBGrid1->horizontalHeader()->font());
        for (int col = 0; col < int(c.columns.size()); ++col) {
            const QString title = QString::fromLatin1(c.columns[col].first);
            SCOPED_TRACE(title.toStdString());
            EXPECT_EQ(d.DBGrid1->model()->headerData(col, Qt::Horizontal).toString(), title);
            const int width = c.columns[col].second;
            EXPECT_GE(d.DBGrid1->columnWidth(col), std::max(width, fm.horizontalAdvance(title) + 8));
            // At the default size the whole column is in view.
            EXPECT_GE(d.DBGrid1->columnViewportPosition(col), 0);
            EXPECT_LE(d.DBGrid1->columnViewportPosition(col) + d.DBGrid1->columnWidth(col),
                      d.DBGrid1->viewport()->width());
        }
        // Four navigator buttons, the row buttons beside them, "Ok" and the hint.
        EXPECT_EQ(d.DBNavigator1->findChildren<QToolButton*>().size(), 4);
        EXPECT_EQ(QString(d.btnAggiungi->text()).remove('&'), QStringLiteral("Aggiungi riga"));
        EXPECT_EQ(QString(d.btnInserisci->text()).remove('&'), QStringLiteral("Inserisci riga"));
        EXPECT_EQ(QString(d.btnElimina->text()).remove('&'), QStringLiteral("Elimina riga"));
        EXPECT_EQ(QString(d.AdvGlowButton1->text()).remove('&'), QStringLiteral("Ok"));
        for (QWidget* w : {static_cast<QWidget*>(d.btnAggiungi), static_cast<QWidget*>(d.btnInserisci),
                           static_cast<QWidget*>(d.btnElimina), static_cast<QWidget*>(d.AdvGlowButton1),
                           static_cast<QWidget*>(d.lblHint)}) {
            EXPECT_TRUE(w->isVisible());
            EXPECT_TRUE(d.rect().contains(QRect(w->mapTo(&d, QPoint(0, 0)), w->size())));
        }
        EXPECT_TRUE(d.lblHint->text().contains(QStringLiteral("Aggiungi riga")));
        EXPECT_TRUE(d.lblHint->text().contains(QStringLiteral("tabella vuota")));
        d.close();
    }
}

TEST_F(TablesTest, RowButtonsAnswerTheirAltLettersAndInsertGoesAtTheCurrentRow)
{
    TdlgICI d(*ici);
    d.show();
    d.activateWindow();
    QApplication::setActiveWindow(&d);
    ASSERT_TRUE(QTest::qWaitForWindowActive(&d));
    Goto(d.DBGrid1, 1, 0);  // row B
    // Alt+I: a new row where B was; B moves down.
    AltKey(d, Qt::Key_I);
    ASSERT_EQ(d.DBGrid1->model()->rowCount(), 3);
    EXPECT_EQ(d.DBGrid1->currentIndex().row(), 1);
    EXPECT_EQ(d.DBGrid1->model()->headerData(1, Qt::Vertical).toString(), QStringLiteral("*"));
    EXPECT_EQ(d.DBGrid1->model()->data(d.DBGrid1->model()->index(2, 0)).toString(), QStringLiteral("B"));
    TypeInCell(d.DBGrid1, QStringLiteral("C"));
    PressReturn(d.DBGrid1);
    KeyClick(d.DBGrid1, Qt::Key_Down);  // leaving the row posts it
    EXPECT_EQ(Column(*ici, "ZONA"), (std::vector<std::string>{"A", "C", "B"}));

    // Alt+A: a new row at the end.
    AltKey(d, Qt::Key_A);
    EXPECT_EQ(d.DBGrid1->currentIndex().row(), 3);
    TypeInCell(d.DBGrid1, QStringLiteral("D"));
    PressReturn(d.DBGrid1);
    // Alt+E: the question, then the current row goes (the new one, not yet posted).
    boxes.Answers = {true};
    AltKey(d, Qt::Key_E);
    ASSERT_EQ(boxes.Calls.size(), 1u);
    EXPECT_EQ(boxes.Calls[0].Text, QStringLiteral("Eliminare il record ?"));
    EXPECT_EQ(Column(*ici, "ZONA"), (std::vector<std::string>{"A", "C", "B"}));

    // The Insert key on the first row; an inserted row left empty goes away.
    Goto(d.DBGrid1, 0, 0);
    KeyClick(d.DBGrid1, Qt::Key_Insert);
    EXPECT_EQ(d.DBGrid1->currentIndex().row(), 0);
    EXPECT_EQ(d.DBGrid1->model()->rowCount(), 4);
    Goto(d.DBGrid1, 3, 0);  // B, below the row that goes away
    EXPECT_EQ(d.DBGrid1->model()->rowCount(), 3);
    EXPECT_EQ(d.DBGrid1->model()->data(d.DBGrid1->currentIndex()).toString(), QStringLiteral("B"));
    EXPECT_EQ(ici->FieldByName("ZONA")->AsString(), "B");
    AltKey(d, Qt::Key_O);
    EXPECT_EQ(d.result(), QDialog::Accepted);
}

TEST_F(TablesTest, AnEmptyTableStartsWithAggiungiRiga)
{
    ici->EmptyTable();
    TdlgICI d(*ici);
    d.show();
    EXPECT_FALSE(d.btnElimina->isEnabled());
    d.btnInserisci->click();  // the first row of an empty table
    TypeInCell(d.DBGrid1, QStringLiteral("A"));
    PressReturn(d.DBGrid1);
    d.AdvGlowButton1->click();
    EXPECT_EQ(Column(*ici, "ZONA"), (std::vector<std::string>{"A"}));
}

TEST_F(TablesTest, TypingEditsTheRowAndMovingAwayPostsIt)
{
    TdlgICI d(*ici);
    d.show();
    Goto(d.DBGrid1, 0, 2);
    TypeInCell(d.DBGrid1, QStringLiteral("150,50"));
    PressReturn(d.DBGrid1);
    EXPECT_EQ(ici->State(), TDataSetState::dsEdit) << "the row is being edited until it is left";
    EXPECT_EQ(d.DBGrid1->model()->headerData(0, Qt::Vertical).toString(), QStringLiteral("I"));
    Goto(d.DBGrid1, 1, 2);
    EXPECT_EQ(ici->State(), TDataSetState::dsBrowse);
    EXPECT_EQ(Column(*ici, "VALMQ"), (std::vector<std::string>{"150,50", "80,00"}));
}

TEST_F(TablesTest, ACellTakesAtMostItsFieldsLength)
{
    struct Limit {
        int column;
        const char* field;
        int length;
    };
    TdlgICI d(*ici);
    d.show();
    // The amount column holds at most its length as well (its text must
    // also be an amount: see the amount tests).
    Goto(d.DBGrid1, 0, 2);
    TypeInCell(d.DBGrid1, QString(27, QChar('1')));
    ASSERT_NE(EditorOf(d.DBGrid1), nullptr);
    EXPECT_EQ(EditorOf(d.DBGrid1)->text().size(), 20);
    d.DBNavigator1->btnCancel->click();
    for (const Limit& l : {Limit{0, "ZONA", 20}, Limit{1, "DEST", 100}}) {
        SCOPED_TRACE(l.field);
        Goto(d.DBGrid1, 0, l.column);
        TypeInCell(d.DBGrid1, QString(l.length + 7, QChar('x')));
        QLineEdit* editor = EditorOf(d.DBGrid1);
        ASSERT_NE(editor, nullptr);
        EXPECT_EQ(editor->text().size(), l.length);
        PressReturn(d.DBGrid1);
        d.DBNavigator1->btnPost->click();
        ici->First();
        EXPECT_EQ(ici->FieldByName(l.field)->AsString(), std::string(std::size_t(l.length), 'x'));
    }
    // The same limits for TdlgALIE's short fields.
    auto alie = MakeAlie();
    TdlgALIE da(*alie);
    da.show();
    KeyClick(da.DBGrid1, Qt::Key_Down);  // an empty table: a new row
    TypeInCell(da.DBGrid1, QStringLiteral("1234567"));
    PressReturn(da.DBGrid1);
    da.DBNavigator1->btnPost->click();
    EXPECT_EQ(Column(*alie, "FG"), (std::vector<std::string>{"12345"}));
}

TEST_F(TablesTest, DownPastTheLastRowOrInsertAddsARowAndAnEmptyOneGoesAway)
{
    TdlgICI d(*ici);
    d.show();
    Goto(d.DBGrid1, 1, 0);
    KeyClick(d.DBGrid1, Qt::Key_Down);
    EXPECT_EQ(d.DBGrid1->model()->rowCount(), 3);
    EXPECT_EQ(ici->State(), TDataSetState::dsInsert);
    EXPECT_EQ(d.DBGrid1->currentIndex().row(), 2);
    EXPECT_EQ(d.DBGrid1->model()->headerData(2, Qt::Vertical).toString(), QStringLiteral("*"));
    KeyClick(d.DBGrid1, Qt::Key_Down);
    EXPECT_EQ(d.DBGrid1->model()->rowCount(), 3) << "no second new row while the first is empty";
    // Leaving the new row untouched drops it.
    KeyClick(d.DBGrid1, Qt::Key_Up);
    EXPECT_EQ(d.DBGrid1->model()->rowCount(), 2);
    EXPECT_EQ(ici->RecordCount(), 2);

    // A new row with text is posted when left; Insert puts it at the current row.
    KeyClick(d.DBGrid1, Qt::Key_Insert);
    ASSERT_EQ(d.DBGrid1->currentIndex().row(), 1);
    TypeInCell(d.DBGrid1, QStringLiteral("C"));
    PressReturn(d.DBGrid1);
    KeyClick(d.DBGrid1, Qt::Key_Up);
    EXPECT_EQ(Column(*ici, "ZONA"), (std::vector<std::string>{"A", "C", "B"}));
    EXPECT_EQ(d.DBGrid1->model()->rowCount(), 3);
}

TEST_F(TablesTest, TheNavigatorDeletesAfterTheQuestionEditsPostsAndCancels)
{
    TdlgICI d(*ici);
    d.show();
    TDBNavigator& nav = *d.DBNavigator1;
    EXPECT_TRUE(nav.btnDelete->isEnabled());
    EXPECT_TRUE(nav.btnEdit->isEnabled());
    EXPECT_FALSE(nav.btnPost->isEnabled());
    EXPECT_FALSE(nav.btnCancel->isEnabled());

    // Delete: No keeps the row, Yes removes it.
    Goto(d.DBGrid1, 0, 0);
    boxes.Answers = {false, true};
    nav.btnDelete->click();
    EXPECT_EQ(ici->RecordCount(), 2);
    ASSERT_EQ(boxes.Calls.size(), 1u);
    EXPECT_EQ(boxes.Calls[0].Caption, QStringLiteral("Conferma"));
    EXPECT_EQ(boxes.Calls[0].Text, QStringLiteral("Eliminare il record ?"));
    EXPECT_EQ(boxes.Calls[0].Buttons, ui::TMsgButtons::YesNoSafe) << "No is the safe default";
    nav.btnDelete->click();
    EXPECT_EQ(Column(*ici, "ZONA"), (std::vector<std::string>{"B"}));
    EXPECT_EQ(d.DBGrid1->model()->rowCount(), 1);

    // Edit, change, cancel: the row is as it was.
    Goto(d.DBGrid1, 0, 1);
    nav.btnEdit->click();
    EXPECT_EQ(ici->State(), TDataSetState::dsEdit);
    EXPECT_TRUE(nav.btnPost->isEnabled());
    EXPECT_TRUE(nav.btnCancel->isEnabled());
    EXPECT_FALSE(nav.btnEdit->isEnabled());
    TypeInCell(d.DBGrid1, QStringLiteral("Commerciale"));
    PressReturn(d.DBGrid1);
    nav.btnCancel->click();
    EXPECT_EQ(ici->State(), TDataSetState::dsBrowse);
    EXPECT_EQ(Column(*ici, "DEST"), (std::vector<std::string>{"Artigianale"}));
    EXPECT_EQ(d.DBGrid1->model()->data(d.DBGrid1->model()->index(0, 1)).toString(), QStringLiteral("Artigianale"));

    // Change and post.
    TypeInCell(d.DBGrid1, QStringLiteral("Commerciale"));
    PressReturn(d.DBGrid1);
    nav.btnPost->click();
    EXPECT_EQ(Column(*ici, "DEST"), (std::vector<std::string>{"Commerciale"}));

    // Cancel of a new row removes it; Escape undoes a row's changes.
    KeyClick(d.DBGrid1, Qt::Key_Insert);
    TypeInCell(d.DBGrid1, QStringLiteral("Z"));
    PressReturn(d.DBGrid1);
    nav.btnCancel->click();
    EXPECT_EQ(ici->RecordCount(), 1);
    EXPECT_EQ(d.DBGrid1->model()->rowCount(), 1);
    Goto(d.DBGrid1, 0, 0);
    TypeInCell(d.DBGrid1, QStringLiteral("Q"));
    PressReturn(d.DBGrid1);
    KeyClick(d.DBGrid1, Qt::Key_Escape);
    EXPECT_EQ(Column(*ici, "ZONA"), (std::vector<std::string>{"B"}));
    EXPECT_TRUE(d.isVisible()) << "Escape does not close the dialog";

    // The last row deleted: delete is off, the table empty.
    boxes.Answers = {true};
    nav.btnDelete->click();
    EXPECT_EQ(ici->RecordCount(), 0);
    EXPECT_FALSE(nav.btnDelete->isEnabled());
}

TEST_F(TablesTest, FrameEscapeAndAnnullaPutTheRowsBackAndOkKeepsThem)
{
    const std::vector<std::string> before = Column(*ici, "DEST");
    // The frame with the editor still open; Escape once the row is posted;
    // "Annulla" after a posted change and an added row.
    const std::function<void(TdlgICI&)> ways[] = {
        [](TdlgICI& d) { d.close(); },
        [](TdlgICI& d) {
            PressReturn(d.DBGrid1);
            d.DBNavigator1->btnPost->click();
            KeyClick(d.DBGrid1, Qt::Key_Escape);
        },
        [](TdlgICI& d) {
            PressReturn(d.DBGrid1);
            d.btnAggiungi->click();
            d.btnAnnulla->click();
        },
    };
    for (const auto& leave : ways) {
        TdlgICI d(*ici);
        d.show();
        Goto(d.DBGrid1, 1, 1);
        TypeInCell(d.DBGrid1, QStringLiteral("Agricola"));  // the editor is still open
        leave(d);
        EXPECT_FALSE(d.isVisible());
        EXPECT_EQ(d.result(), QDialog::Rejected);
        EXPECT_EQ(Column(*ici, "DEST"), before);
        EXPECT_EQ(ici->State(), TDataSetState::dsBrowse);
    }
    {
        TdlgICI d(*ici);
        d.show();
        Goto(d.DBGrid1, 1, 1);
        TypeInCell(d.DBGrid1, QStringLiteral("Agricola"));
        Goto(d.DBGrid1, 0, 0);
        KeyClick(d.DBGrid1, Qt::Key_Insert);  // a new row left empty is dropped
        d.AdvGlowButton1->click();
        EXPECT_EQ(d.result(), QDialog::Accepted);
    }
    EXPECT_EQ(Column(*ici, "DEST"), (std::vector<std::string>{before[0], "Agricola"}));
    EXPECT_EQ(ici->RecordCount(), 2);
    EXPECT_EQ(ici->State(), TDataSetState::dsBrowse);
}

TEST_F(TablesTest, AmountCellsTakeWhatAnOfficeTypesAndShowItAsPrinted)
{
    const struct {
        const char* typed;
        const char* kept;
    } cases[] = {{"1.250,00", "1.250,00"}, {"1250,00", "1.250,00"}, {"1250", "1.250,00"},
                 {"1.250", "1.250,00"},    {"185.000", "185.000,00"}, {"95,5", "95,50"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.typed);
        TdlgICI d(*ici);
        d.show();
        Goto(d.DBGrid1, 0, 2);
        TypeInCell(d.DBGrid1, QString::fromLatin1(c.typed));
        PressReturn(d.DBGrid1);
        EXPECT_EQ(EditorOf(d.DBGrid1), nullptr);
        EXPECT_EQ(d.DBGrid1->model()->index(0, 2).data().toString(), QString::fromLatin1(c.kept));
        d.AdvGlowButton1->click();
        EXPECT_EQ(d.result(), QDialog::Accepted);
        EXPECT_EQ(Column(*ici, "VALMQ").front(), c.kept);
    }
    EXPECT_TRUE(boxes.Calls.empty());
}

TEST_F(TablesTest, NotAnAmountIsRefusedAtOnceInItalianAndTheDialogStaysOpen)
{
    auto alie = MakeAlie();
    AddRow(*alie, {"12", "345", "2", "Magazzino", "120 mq", "1.234,56"});
    TdlgALIE d(*alie);
    d.show();
    QApplication::processEvents();
    Goto(d.DBGrid1, 0, 5);
    TypeInCell(d.DBGrid1, QStringLiteral("1,234.56"));
    PressReturn(d.DBGrid1);
    ASSERT_EQ(boxes.Calls.size(), 1u);
    EXPECT_EQ(boxes.Calls[0].Caption, "Controllo");
    EXPECT_TRUE(boxes.Calls[0].Text.startsWith("Importo non valido")) << boxes.Calls[0].Text.toStdString();
    EXPECT_EQ(boxes.Calls[0].Icon, ui::TMsgIcon::Error);
    ASSERT_NE(EditorOf(d.DBGrid1), nullptr) << "the cell stays open for the correction";
    EXPECT_EQ(EditorOf(d.DBGrid1)->text(), "1,234.56");

    // "Ok" with the refused text still in the cell: told again, not closed.
    d.AdvGlowButton1->click();
    EXPECT_EQ(boxes.Calls.size(), 2u);
    EXPECT_TRUE(d.isVisible());
    EXPECT_EQ(Column(*alie, "RENDITA").front(), "1.234,56");

    QLineEdit* editor = EditorOf(d.DBGrid1);
    ASSERT_NE(editor, nullptr);
    editor->selectAll();
    KeyClick(editor, Qt::Key_Backspace);
    TypeText(editor, QStringLiteral("2.150"));
    PressReturn(d.DBGrid1);
    d.AdvGlowButton1->click();
    EXPECT_EQ(d.result(), QDialog::Accepted);
    EXPECT_EQ(boxes.Calls.size(), 2u);
    EXPECT_EQ(Column(*alie, "RENDITA").front(), "2.150,00");
    for (const auto& call : boxes.Calls)
        EXPECT_FALSE(call.Text.contains("valid floating")) << call.Text.toStdString();
}

TEST_F(TablesTest, ARefusedAmountStaysInItsCellWhicheverWayTheCellIsLeft)
{
    auto alie = MakeAlie();
    AddRow(*alie, {"12", "345", "2", "Magazzino", "120 mq", "1.234,56"});
    AddRow(*alie, {"13", "346", "", "Terreno", "", "85,00"});
    // The arrows, and a click on another row (the grid closes the cell itself).
    const std::function<void(TDBGrid*, QLineEdit*)> ways[] = {
        [](TDBGrid*, QLineEdit* cell) { KeyClick(cell, Qt::Key_Down); },
        [](TDBGrid* grid, QLineEdit*) { Goto(grid, 1, 3); },
    };
    for (const auto& leave : ways) {
        boxes.Calls.clear();
        TdlgALIE d(*alie);
        d.show();
        QApplication::processEvents();
        Goto(d.DBGrid1, 0, 5);
        TypeInCell(d.DBGrid1, QStringLiteral("12,3,4"));
        leave(d.DBGrid1, EditorOf(d.DBGrid1));
        QApplication::processEvents();
        ASSERT_EQ(boxes.Calls.size(), 1u);
        EXPECT_EQ(boxes.Calls[0].Caption, "Controllo");
        QLineEdit* cell = EditorOf(d.DBGrid1);
        ASSERT_NE(cell, nullptr) << "the cell is open again";
        EXPECT_EQ(cell->text(), "12,3,4") << "with the text typed, for the correction";
        EXPECT_EQ(d.DBGrid1->currentIndex(), d.DBGrid1->model()->index(0, 5));
        EXPECT_EQ(Column(*alie, "RENDITA").front(), "1.234,56");
        cell->selectAll();
        KeyClick(cell, Qt::Key_Backspace);
        KeyClick(cell, Qt::Key_Escape);
        d.DBNavigator1->btnCancel->click();
        d.AdvGlowButton1->click();
    }
}

TEST_F(TablesTest, ATableHoldingAnAmountThatDoesNotReadIsNotClosed)
{
    AddRow(*ici, {"C", "Agricola", "tanto"});
    TdlgICI d(*ici);
    d.show();
    d.AdvGlowButton1->click();
    ASSERT_EQ(boxes.Calls.size(), 1u);
    EXPECT_TRUE(boxes.Calls[0].Text.contains("Riga 3")) << boxes.Calls[0].Text.toStdString();
    EXPECT_TRUE(d.isVisible());
    EXPECT_EQ(d.DBGrid1->currentIndex().row(), 2);
}

} // namespace

// The options dialog TdlgOptDoc and its label TParamLabel: the markup as
// rich text, answers drawn in blue and clickable, the editor of each kind,
// Enter / Escape / leaving an editor, the date check on "Ok".
#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QCalendarWidget>
#include <QImage>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QTextDocument>
#include <QTableView>
#include <QTest>

#include "catalogue/gui_test_support.h"
#include "production/questions.h"
#include "production/windows/dlg_opt_doc.h"
#include "production/windows/param_label.h"

using production::TOptDocText;

namespace {

// One row of the table below: the markup as stored, in single bytes, and the HTML it must lead to,
// in UTF-8. The expected piece is searched for, not compared whole, so a row can leave out
// whatever wraps the converted text.
struct HtmlCase {
    const char* markup;
    const char* expected;  // a piece the rich text must hold
};

TEST(ParamMarkup, TagsBecomeRichText)
{
    // Each row fixes one rule of the conversion. An unknown tag such as BLINK vanishes but its
    // text stays. CR and LF turn into one blank each, so "riga\r\nnuova" has two. A justified
    // paragraph loses its align attribute. The link target "param:0" carries the question's index
    // counted from 0, not its href name, and an empty answer is shown as ten dots so that
    // something is left to click.
    const HtmlCase cases[] = {
        {"<B>g</B><I>c</I><U>s</U><S>b</S>", "<b>g</b><i>c</i><u>s</u><s>b</s>"},
        {"<p align=\"CENTER\">x</p>", "<p align=\"center\">x</p>"},
        {"<P align=\"justify\">x</P>", "<p>x</p>"},
        {"<FONT face=\"Arial\" size=\"12\" color=\"clRed\" bgcolor=\"#FF8040\">f</FONT>",
         "<span style=\"font-family:'Arial';font-size:12pt;color:#ff0000;background-color:#ff8040\">f</span>"},
        {"H<SUB>2</SUB>O x<SUP>2</SUP>", "H<sub>2</sub>O x<sup>2</sup>"},
        {"a<HR>b<BR>c", "a<hr/>b<br/>c"},
        {"<UL><LI>uno</LI><LI>due</LI></UL>", "<ul><li>uno</li><li>due</li></ul>"},
        {"<IMG src=\"logo.png\" alt=\"Logo\" width=\"20\" height=\"10\">",
         "<img src=\"logo.png\" alt=\"Logo\" width=\"20\" height=\"10\"/>"},
        {"<BLINK>x</BLINK> y", "x y"},
        {"riga\r\nnuova", "riga  nuova"},
        {"Ora: <A href=\"ORA\" class=\"EDIT\">12 &amp; 30</A>!",
         "Ora: <a href=\"param:0\" style=\"color:#0000ff; text-decoration:underline\">12 &amp; 30</a>!"},
        // Blanks at the start and doubled stay; the others let a long answer wrap.
        {"<A href=\"V\" class=\"EDIT\"> dalle 15.00  alle 18.00</A>", ">&nbsp;dalle 15.00 &nbsp;alle 18.00</a>"},
        {"<A href=\"V\" class=\"EDIT\"></A>", ">..........</a>"},
        {"Citt\xE0 &amp; co", "Citt\u00e0 &amp; co"},
    };
    for (const HtmlCase& c : cases) {
        SCOPED_TRACE(c.markup);
        const QString html = ParamMarkupToHtml(TOptDocText(c.markup), Qt::blue);
        // The two sides start in different encodings: the byte E0 in the markup is one accented
        // letter, while the expected text is decoded from UTF-8. The comparison therefore also
        // covers the code page conversion.
        EXPECT_TRUE(html.contains(QString::fromUtf8(c.expected))) << html.toStdString();
    }
}

TEST(ParamMarkup, EditMasksBecomeQtInputMasks)
{
    // The digits trade places because a Qt input mask demands a digit for 9 and merely permits one
    // for 0, the reverse of the source mask. The leading "!" and the middle field go, while the
    // last field stays as the blank character: "99/99/0000" with "_" gives "00/00/9999;_".
    EXPECT_EQ(EditMaskToInputMask("!99/99/0000;1;_"), "00/00/9999;_");
    // Here L, a letter, becomes A, the ">" for upper case is kept, and the blank character is a
    // space, so the space that ends the expected string counts.
    EXPECT_EQ(EditMaskToInputMask(">LL000;0; "), ">AA999; ");
    EXPECT_EQ(EditMaskToInputMask(""), "");
}

// Shows one label over ten questions, with hardly a kind repeated. Tests address a question by its
// index in the markup: 0 DATE, 1 EDIT, 2 SPIN, 3 LIST, 4 TOGGLE, 5 MENU, 6 DIR, 7 TIME, 8 QUERY
// and 9 without a class. Inserting a question or changing the order shifts the numbers used in all
// the tests built on this fixture.
class ParamLabelTest : public ::testing::Test {
protected:
    // Several answers are odd on purpose: "dieci" is no number for the SPIN, the folder is empty,
    // and the time has seconds although typed times are stored as hh.mm. Tests further down depend
    // on these starting values.
    TOptDocText text{
        "<P align=\"left\">Giorno: <A href=\"GIORNO\" class=\"DATE\">16/06/2026</A><BR>"
        "Ora: <A href=\"ORA\" class=\"EDIT\">Orario</A><BR>"
        "Ore: <A href=\"ORE\" class=\"SPIN\">dieci</A><BR>"
        "Ufficio: <A href=\"UFFICIO\" class=\"LIST\" props=\"Tributi|Anagrafe\">Anagrafe</A><BR>"
        "Esito: <A href=\"ESITO\" class=\"TOGGLE\" props=\"SI|NO\">SI</A><BR>"
        "Tipo: <A href=\"TIPO\" class=\"MENU\" props=\"Uno|Due|Tre\">Uno</A><BR>"
        "Cartella: <A href=\"CART\" class=\"DIR\"></A><BR>"
        "Orario: <A href=\"ALLE\" class=\"TIME\">09:30:00</A><BR>"
        "Cerca: <A href=\"Q\" class=\"QUERY\">q</A> Fisso: <A href=\"F\">f</A></P>"};
    // Declared after text, so it is destroyed first: the label works on the text through the
    // pointer given to SetText, and that object has to outlive it.
    TParamLabel label;

    void SetUp() override
    {
        // The same size and 15 pixel font that LayoutAndNames expects of the dialog's label, so
        // lines wrap here under the same width.
        label.resize(520, 446);
        QFont f(QStringLiteral("Tahoma"));
        f.setPixelSize(15);
        label.setFont(f);
        label.SetText(&text);
        label.show();
        // Runs the pending show and layout events before a test asks for the rectangles of the
        // answers.
        QApplication::processEvents();
    }
    void ClickParam(int i) { guitest::Click(&label, label.ParamRect(i).center()); }
    // Gives the open editor as T, or null when none is open or it is of another class. The EXPECT
    // only records the failure, since ASSERT cannot be used in a function that returns a value;
    // callers must check the pointer before using it.
    template <class T>
    T* EditorAs()
    {
        auto* e = qobject_cast<T*>(label.Editor());
        EXPECT_NE(e, nullptr);
        return e;
    }
};

TEST_F(ParamLabelTest, AnswersAreDrawnInBlueAndFoundByPosition)
{
    // The rectangles from ParamRect are used below as pixel positions in this image, which
    // supposes one image pixel for each widget unit.
    const QImage shot = label.grab().toImage();
    for (int i = 0; i < text.QuestionCount(); ++i) {
        SCOPED_TRACE(i);
        const QRect r = label.ParamRect(i);
        ASSERT_FALSE(r.isEmpty());
        // ParamRect and ParamAt must be inverse to each other: the centre of question i has to
        // lead back to i, or a click would open the wrong editor.
        EXPECT_EQ(label.ParamAt(r.center()), i);
        int blue = 0;
        for (int y = r.top(); y <= r.bottom(); ++y)
            for (int x = r.left(); x <= r.right(); ++x) {
                const QColor c = shot.pixelColor(x, y);
                // Smoothed glyph edges blend with the background, so pure blue is not required:
                // strong blue with weak red and green counts, and more than three such pixels are
                // enough even for a one-letter answer like "q".
                if (c.blue() > 150 && c.red() < 100 && c.green() < 100)
                    ++blue;
            }
        EXPECT_GT(blue, 3);
    }
    // A point in the corner margin belongs to no question, which ParamAt reports as -1 rather than
    // as index 0.
    EXPECT_EQ(label.ParamAt(QPoint(2, 2)), -1);
}

TEST_F(ParamLabelTest, EditEnterCommitsAndOpensTheNextEditor)
{
    ClickParam(1);
    auto* e = EditorAs<QLineEdit>();
    ASSERT_TRUE(e);
    EXPECT_EQ(e->text(), "Orario");
    e->setText("10 & 30");
    guitest::KeyClick(e, Qt::Key_Return);
    // The answer is read back as plain text, while the markup holds the ampersand escaped. Both
    // are checked, since a raw "&" in the markup would damage it and an escaped one in the answer
    // would show up in the document.
    EXPECT_EQ(text.Answer(1), "10 & 30");
    EXPECT_NE(text.Text().find(">10 &amp; 30</A>"), std::string::npos);
    // The next question (SPIN, answer not a number) opens at 0.
    ASSERT_EQ(label.EditingParam(), 2);
    auto* spin = EditorAs<QSpinBox>();
    ASSERT_TRUE(spin);
    EXPECT_EQ(spin->value(), 0);
    spin->setValue(7);
    // Key_Enter is the key of the numeric pad, Key_Return the main one; both have to commit and
    // move on.
    guitest::KeyClick(spin, Qt::Key_Enter);
    EXPECT_EQ(text.Answer(2), "7");
    ASSERT_EQ(label.EditingParam(), 3);  // LIST
    auto* list = EditorAs<QComboBox>();
    ASSERT_TRUE(list);
    EXPECT_EQ(list->currentText(), "Anagrafe");
    EXPECT_EQ(list->count(), 2);
    list->setCurrentIndex(0);
    guitest::KeyClick(list, Qt::Key_Return);
    EXPECT_EQ(text.Answer(3), "Tributi");
    // Enter goes on to the questions without an editor of their own (see below).
    EXPECT_EQ(label.EditingParam(), 4);
}

TEST_F(ParamLabelTest, EnterReachesToggleMenuAndDirQuestions)
{
    QStringList offered;
    int menus = 0;
    // Stands in for the popup menu, which would wait for a user. The value returned is the index
    // of the choice, so 1 picks "Due" from Uno, Due, Tre.
    label.ChooseFromMenu = [&](QWidget*, const QStringList& choices, const QPoint&) {
        ++menus;
        offered = choices;
        return 1;
    };
    int folders = 0;
    label.ChooseDirectory = [&](QWidget*, const QString&, const QString&) {
        ++folders;
        return QStringLiteral("/tmp/scelta");
    };
    // LIST -> TOGGLE: the toggle's choices in a list, its answer unchanged until one is picked.
    label.OpenParam(3);
    guitest::KeyClick(label.Editor(), Qt::Key_Return);
    ASSERT_EQ(label.EditingParam(), 4);
    EXPECT_EQ(text.Answer(4), "SI") << "reaching a toggle does not flip it";
    auto* toggle = EditorAs<QComboBox>();
    ASSERT_TRUE(toggle);
    EXPECT_EQ(toggle->count(), 2);
    EXPECT_EQ(toggle->currentText(), "SI");
    toggle->setCurrentIndex(1);
    // TOGGLE -> MENU: Enter opens the menu of choices.
    guitest::KeyClick(toggle, Qt::Key_Return);
    // One Return does two things in order: it commits "NO" to the toggle, then opens the menu of
    // question 5, whose hook has already answered by the time the key click returns.
    EXPECT_EQ(text.Answer(4), "NO");
    EXPECT_EQ(menus, 1);
    EXPECT_EQ(offered, (QStringList{"Uno", "Due", "Tre"}));
    EXPECT_EQ(text.Answer(5), "Due");
    // The chain ends with the menu: picking from it does not go on to the DIR question that
    // follows, so no folder dialog has opened yet.
    EXPECT_EQ(folders, 0);

    // Escape on a reached toggle keeps its answer; a click still flips it.
    label.OpenParam(3);
    guitest::KeyClick(label.Editor(), Qt::Key_Return);
    ASSERT_EQ(label.EditingParam(), 4);
    guitest::KeyClick(label.Editor(), Qt::Key_Escape);
    EXPECT_EQ(text.Answer(4), "NO");
    // A click takes another path than Enter: it turns the answer over at once, here from "NO" back
    // to "SI", with no list to choose from.
    ClickParam(4);
    EXPECT_EQ(text.Answer(4), "SI");

    // Enter before a DIR question opens the folder dialog.
    TOptDocText dir("<A href=\"A\" class=\"EDIT\">uno</A> <A href=\"C\" class=\"DIR\"></A>");
    label.SetText(&dir);
    QApplication::processEvents();
    label.OpenParam(0);
    guitest::KeyClick(label.Editor(), Qt::Key_Return);
    EXPECT_EQ(folders, 1);
    EXPECT_EQ(dir.Answer(1), "/tmp/scelta");
    // dir is local to this test and dies before the fixture's label, so the label is given back a
    // text that lives longer than it does.
    label.SetText(&text);
}

TEST_F(ParamLabelTest, EscapeKeepsTheAnswer)
{
    ClickParam(1);
    auto* e = EditorAs<QLineEdit>();
    ASSERT_TRUE(e);
    e->setText("cambiato");
    guitest::KeyClick(e, Qt::Key_Escape);
    // Escape closes the editor without moving to the next question, unlike Enter.
    EXPECT_EQ(label.Editor(), nullptr);
    EXPECT_EQ(text.Answer(1), "Orario");
}

TEST_F(ParamLabelTest, ClearedAnswerBecomesThePlaceholderAndStartsEmpty)
{
    ClickParam(1);
    auto* e = EditorAs<QLineEdit>();
    ASSERT_TRUE(e);
    e->clear();
    // CommitEdit stores the answer and closes the editor without opening the next one, so question
    // 1 can be clicked again straight away.
    label.CommitEdit();
    EXPECT_EQ(text.Answer(1), "..........");
    ClickParam(1);
    e = EditorAs<QLineEdit>();
    ASSERT_TRUE(e);
    // The ten dots stand for "no answer": they are stored in the text but must not be offered for
    // editing, or the user would have to delete them before typing.
    EXPECT_EQ(e->text(), "");
}

TEST_F(ParamLabelTest, ClickingElsewhereCommitsTheEditor)
{
    ClickParam(1);
    auto* e = EditorAs<QLineEdit>();
    ASSERT_TRUE(e);
    e->setText("nuovo");
    // In a label of 520 x 446 this point is near the bottom right corner, beyond the answers, so
    // the click commits the open editor and opens no other.
    guitest::Click(&label, QPoint(500, 430));
    EXPECT_EQ(label.Editor(), nullptr);
    EXPECT_EQ(text.Answer(1), "nuovo");
}

// Types into the open editor as a person would: everything selected is
// replaced by the keys typed.
void Retype(QLineEdit* e, const QString& typed)
{
    // Real key events are sent instead of setText, so whatever the editor does while someone types
    // takes part in the test. Emptying the field first keeps the old answer from mixing with the
    // new one.
    e->selectAll();
    guitest::KeyClick(e, Qt::Key_Backspace);
    guitest::TypeText(e, typed);
}

TEST_F(ParamLabelTest, TypedDatesAreThatDayAndImpossibleOnesAreRefused)
{
    guitest::TScriptedBoxes boxes;
    // Slash, dash, dot or no separator at all are accepted, day first, and the result is written
    // as dd/mm/yyyy: "15/1/2027" gains a zero and "15/01/27" a century. The day must exist: 31
    // February and month 13 are refused rather than moved to a nearby date.
    const struct {
        const char* typed;
        const char* answer;  // nullptr: refused, the answer unchanged
    } cases[] = {
        {"15/01/2027", "15/01/2027"}, {"15/1/2027", "15/01/2027"}, {"15/01/27", "15/01/2027"},
        {"15-01-2027", "15/01/2027"}, {"15.01.2027", "15/01/2027"}, {"15012027", "15/01/2027"},
        {"20/03/2027", "20/03/2027"}, {"31/02/2026", nullptr},      {"15/13/2026", nullptr},
        {"31022026", nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.typed);
        // The list of recorded boxes is emptied for each case, so the count of one below belongs
        // to this date alone.
        boxes.Calls.clear();
        // Cases share one text, so the answer to be kept is whatever the previous case left: for
        // "31/02/2026" it is "20/03/2027", not the date from the fixture.
        const std::string before = text.Answer(0);
        ClickParam(0);
        auto* e = EditorAs<QLineEdit>();
        ASSERT_TRUE(e);
        Retype(e, QString::fromLatin1(c.typed));
        guitest::KeyClick(e, Qt::Key_Return);
        if (c.answer) {
            EXPECT_TRUE(boxes.Calls.empty());
            EXPECT_EQ(text.Answer(0), c.answer);
            label.CancelEdit();  // Enter opened the next question
        } else {
            ASSERT_EQ(boxes.Calls.size(), 1u);
            EXPECT_EQ(boxes.Calls[0].Caption, "Controllo");
            EXPECT_EQ(boxes.Calls[0].Text, "Data inserita non valida");
            EXPECT_EQ(label.Editor(), e) << "the editor stays open with the text";
            EXPECT_EQ(e->text(), QString::fromLatin1(c.typed));
            EXPECT_EQ(text.Answer(0), before);
            // Leaving by Escape drops the refused text, so the next case again starts from a
            // closed editor.
            guitest::KeyClick(e, Qt::Key_Escape);
            EXPECT_EQ(text.Answer(0), before);
        }
    }
}

TEST_F(ParamLabelTest, TheCalendarButtonWritesThePickedDay)
{
    ClickParam(0);
    auto* e = EditorAs<QLineEdit>();
    ASSERT_TRUE(e);
    QAction* button = e->findChild<QAction*>("paramCalendarButton");
    ASSERT_TRUE(button);
    button->trigger();
    QCalendarWidget* calendar = label.Calendar();
    ASSERT_TRUE(calendar);
    EXPECT_TRUE(calendar->isVisible());
    // The calendar opens on the day written in the answer, 16/06/2026, which makes the single step
    // to the right below land on the 17th.
    EXPECT_EQ(calendar->selectedDate(), QDate(2026, 6, 16));
    EXPECT_EQ(calendar->locale().language(), QLocale::Italian);
    EXPECT_EQ(calendar->firstDayOfWeek(), Qt::Monday);
    // The day keys are handled by the table inside QCalendarWidget, so they are sent to that child
    // and not to the calendar.
    auto* view = calendar->findChild<QTableView*>();
    ASSERT_TRUE(view);
    guitest::KeyClick(view, Qt::Key_Right);  // the next day
    guitest::KeyClick(view, Qt::Key_Return);
    EXPECT_FALSE(calendar->isVisible());
    // Picking a day fills the editor and hides the calendar; a second Return, in the editor, is
    // what commits the answer.
    EXPECT_EQ(e->text(), "17/06/2026");
    guitest::KeyClick(e, Qt::Key_Return);
    EXPECT_EQ(text.Answer(0), "17/06/2026");
}

TEST_F(ParamLabelTest, TimesAreTypedAsItaliansWriteThem)
{
    guitest::TScriptedBoxes boxes;
    // Times are stored as hh.mm: a colon becomes a dot, "1030" is split into hours and minutes,
    // and a lone "9" is a full hour, "09.00". An hour of 25 is refused with its own message, and
    // the editor stays open.
    const struct {
        const char* typed;
        const char* answer;
    } cases[] = {{"10.30", "10.30"}, {"10:30", "10.30"}, {"1030", "10.30"}, {"9", "09.00"}, {"25.00", nullptr}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.typed);
        boxes.Calls.clear();
        ClickParam(7);
        auto* e = EditorAs<QLineEdit>();
        ASSERT_TRUE(e);
        Retype(e, QString::fromLatin1(c.typed));
        // Committed without Enter, so that no further question opens and a null Editor() proves
        // the time was accepted.
        label.CommitEdit();
        if (c.answer) {
            EXPECT_TRUE(boxes.Calls.empty());
            EXPECT_EQ(text.Answer(7), c.answer);
            EXPECT_EQ(label.Editor(), nullptr);
        } else {
            ASSERT_EQ(boxes.Calls.size(), 1u);
            EXPECT_EQ(boxes.Calls[0].Text, "Ora inserita non valida");
            EXPECT_EQ(label.Editor(), e);
            label.CancelEdit();
        }
    }
}

TEST_F(ParamLabelTest, AnEditorLeftAsItOpenedChangesNoAnswer)
{
    // SPIN over a text that is no number, LIST over an answer that is none
    // of its choices, TIME in the old long form: opened and left, unchanged.
    text.SetAnswer(3, "Ragioneria");
    label.Refresh();
    for (int i : {2, 3, 7, 0}) {
        SCOPED_TRACE(i);
        const std::string before = text.Answer(i);
        ClickParam(i);
        ASSERT_TRUE(label.Editor());
        label.CommitEdit();
        // Opening and committing must not normalise: the SPIN shows 0 for "dieci" yet leaves
        // "dieci", and "09:30:00" does not turn into "09.30". Otherwise just passing through a
        // question would alter the document.
        EXPECT_EQ(text.Answer(i), before);
    }
    ClickParam(3);
    auto* list = EditorAs<QComboBox>();
    ASSERT_TRUE(list);
    EXPECT_EQ(list->currentText(), "Ragioneria");
    // The two choices from props plus the present answer, which is none of them. It is added so
    // the list can show it; when the answer is among the choices the count stays at 2.
    EXPECT_EQ(list->count(), 3);
    guitest::KeyClick(list, Qt::Key_Return);
    EXPECT_EQ(text.Answer(3), "Ragioneria");
}

TEST(ParamLabel, AmountsAreReadAndShownAsPrinted)
{
    guitest::TScriptedBoxes boxes;
    TOptDocText text("Prezzo: <A href=\"PREZZO\" class=\"IMPORTO\">150.000,00</A>");
    TParamLabel label;
    label.resize(400, 200);
    label.SetText(&text);
    label.show();
    QApplication::processEvents();
    // The comma marks decimals and the dot groups thousands, so "1.250" is one thousand two
    // hundred and fifty, not one and a quarter. The result is printed with groups and two
    // decimals: "185.000" gives "185.000,00". The order comma then dot, as in "1,250.00", is
    // refused instead of guessed.
    const struct {
        const char* typed;
        const char* answer;
    } cases[] = {{"1.250,00", "1.250,00"}, {"1250,00", "1.250,00"}, {"1250", "1.250,00"},
                 {"1.250", "1.250,00"},    {"185.000", "185.000,00"}, {"1,250.00", nullptr}, {"cento", nullptr}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.typed);
        boxes.Calls.clear();
        label.OpenParam(0);
        auto* e = qobject_cast<QLineEdit*>(label.Editor());
        ASSERT_TRUE(e);
        Retype(e, QString::fromLatin1(c.typed));
        guitest::KeyClick(e, Qt::Key_Return);
        if (c.answer) {
            EXPECT_TRUE(boxes.Calls.empty());
            EXPECT_EQ(text.Answer(0), c.answer);
            // The displayed document must follow the stored answer, not just the markup behind it.
            EXPECT_TRUE(label.Document()->toPlainText().contains(QString::fromLatin1(c.answer)));
            label.CancelEdit();
        } else {
            ASSERT_EQ(boxes.Calls.size(), 1u);
            EXPECT_EQ(boxes.Calls[0].Caption, "Controllo");
            EXPECT_TRUE(boxes.Calls[0].Text.startsWith("Importo non valido"));
            // The message has to be the Italian one, without the wording of a failed number
            // conversion leaking into it.
            EXPECT_FALSE(boxes.Calls[0].Text.contains("valid floating"));
            EXPECT_EQ(label.Editor(), e);
            label.CancelEdit();
        }
    }
}

TEST_F(ParamLabelTest, ToggleMenuDirAndQuery)
{
    // Two clicks bring the toggle back to its start: with two choices, each click moves to the
    // other one.
    ClickParam(4);
    EXPECT_EQ(text.Answer(4), "NO");
    ClickParam(4);
    EXPECT_EQ(text.Answer(4), "SI");

    QStringList offered;
    label.ChooseFromMenu = [&](QWidget*, const QStringList& choices, const QPoint&) {
        offered = choices;
        return 2;
    };
    ClickParam(5);
    EXPECT_EQ(offered, (QStringList{"Uno", "Due", "Tre"}));
    EXPECT_EQ(text.Answer(5), "Tre");

    QString title, start;
    // The hook keeps the title and start folder it receives, and its return value becomes the
    // answer.
    label.ChooseDirectory = [&](QWidget*, const QString& t, const QString& s) {
        title = t;
        start = s;
        return QStringLiteral("/tmp/scelta");
    };
    ClickParam(6);
    EXPECT_EQ(title, "Seleziona cartella");
    EXPECT_EQ(start, QDir::currentPath());  // empty answer: the current folder
    EXPECT_EQ(text.Answer(6), "/tmp/scelta");

    ClickParam(8);  // QUERY: nothing happens
    ClickParam(9);  // no kind: nothing happens
    EXPECT_EQ(label.Editor(), nullptr);
    EXPECT_EQ(text.Answer(8), "q");
    EXPECT_EQ(text.Answer(9), "f");
}

TEST(DlgOptDoc, LayoutAndNames)
{
    TOptDocText text("<A href=\"A\" class=\"EDIT\">x</A>");
    TdlgOptDoc dialog(text);
    EXPECT_EQ(dialog.windowTitle(), "Opzioni documento");
    EXPECT_EQ(dialog.size(), QSize(520, 491));
    // The label must be reachable by its object name as well as through the public member, and
    // both must be the same widget.
    EXPECT_EQ(dialog.findChild<TParamLabel*>("Input"), dialog.Input);
    EXPECT_EQ(dialog.Input->geometry(), QRect(0, 0, 520, 446));
    EXPECT_EQ(dialog.Input->palette().color(QPalette::Window), QColor(240, 251, 255));
    EXPECT_EQ(dialog.palette().color(QPalette::Window), QColor(220, 223, 228));
    EXPECT_EQ(dialog.Input->font().pixelSize(), 15);
    EXPECT_EQ(dialog.btnOk->text(), "Ok");
    EXPECT_EQ(dialog.btnAnnulla->text(), "Annulla");
}

TEST(DlgOptDoc, OkRefusesAnUnconvertibleDateUntilItIsCorrected)
{
    guitest::TScriptedBoxes boxes;
    // "Giorno" is a prompt left in a DATE question, not a date. Ok must check stored answers too,
    // since this one is never opened in an editor before the first press.
    TOptDocText text("<A href=\"D\" class=\"DATE\">Giorno</A> <A href=\"E\" class=\"EDIT\">x</A>");
    TdlgOptDoc dialog(text);
    dialog.show();
    QApplication::processEvents();
    dialog.btnOk->click();
    ASSERT_EQ(boxes.Calls.size(), 1u);
    EXPECT_EQ(boxes.Calls[0].Caption, "Controllo");
    EXPECT_EQ(boxes.Calls[0].Text, "Data inserita non valida");
    EXPECT_EQ(boxes.Calls[0].Icon, ui::TMsgIcon::Error);
    EXPECT_TRUE(dialog.isVisible());
    // 0 is the result before the dialog ends but also the value of Rejected, so the visibility
    // check above is what shows that it is still running.
    EXPECT_EQ(dialog.result(), 0);

    // Typing a date and pressing Ok (the editor still open).
    dialog.Input->OpenParam(0);
    auto* d = qobject_cast<QLineEdit*>(dialog.Input->Editor());
    ASSERT_TRUE(d);
    Retype(d, QStringLiteral("1/9/2026"));
    dialog.btnOk->click();
    // Still one box, the one from the first press: Ok commits the open editor first, then finds a
    // valid date and closes.
    EXPECT_EQ(boxes.Calls.size(), 1u);
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
    EXPECT_EQ(text.Answer(0), "01/09/2026");
}

TEST(DlgOptDoc, ASecondEscapeAsksBeforeDroppingChangedAnswers)
{
    guitest::TScriptedBoxes boxes;
    TOptDocText text("<A href=\"E\" class=\"EDIT\">x</A> <A href=\"L\" class=\"LIST\" props=\"a|b\">c</A>");
    TdlgOptDoc dialog(text);
    dialog.show();
    QApplication::processEvents();
    // Nothing changed (a LIST opened and left): Escape closes without a question.
    dialog.Input->OpenParam(1);
    // The first Escape goes to the editor and closes it; the next one, sent to the label, closes
    // the dialog.
    guitest::KeyClick(dialog.Input->Editor(), Qt::Key_Escape);
    guitest::KeyClick(dialog.Input, Qt::Key_Escape);
    EXPECT_TRUE(boxes.Calls.empty());
    EXPECT_EQ(dialog.result(), QDialog::Rejected);
    EXPECT_EQ(text.Answer(1), "c");

    TdlgOptDoc again(text);
    again.show();
    QApplication::processEvents();
    again.Input->OpenParam(0);
    auto* e = qobject_cast<QLineEdit*>(again.Input->Editor());
    ASSERT_TRUE(e);
    Retype(e, QStringLiteral("scritto"));
    guitest::KeyClick(e, Qt::Key_Return);
    // Enter moves on and opens another editor. It is closed here, otherwise the Escape below would
    // be spent on that editor and never reach the dialog.
    again.Input->CancelEdit();
    // Scripts the reply to the next question: false is No, so the dialog must stay open.
    boxes.Answers = {false};
    guitest::KeyClick(again.Input, Qt::Key_Escape);
    ASSERT_EQ(boxes.Calls.size(), 1u);
    EXPECT_EQ(boxes.Calls[0].Caption, "Opzioni documento");
    EXPECT_EQ(boxes.Calls[0].Text, "Le risposte modificate andranno perse. Si vuole uscire senza salvarle ?");
    EXPECT_EQ(boxes.Calls[0].Buttons, ui::TMsgButtons::YesNoSafe) << "No is the safe default";
    EXPECT_TRUE(again.isVisible()) << "No keeps the answers";
    // Committed answers go straight into the caller's text, before Ok is pressed; this is why
    // leaving has to ask first.
    EXPECT_EQ(text.Answer(0), "scritto");
    boxes.Answers = {true};
    // Annulla goes through the same question as Escape, which makes the second box.
    again.btnAnnulla->click();
    EXPECT_EQ(boxes.Calls.size(), 2u);
    EXPECT_EQ(again.result(), QDialog::Rejected);
}

TEST(DlgOptDoc, AltOConfirmsFromAnOpenEditorAndAltACancels)
{
    guitest::TScriptedBoxes boxes;
    TOptDocText text("<A href=\"E\" class=\"EDIT\">x</A>");
    {
        TdlgOptDoc dialog(text);
        dialog.show();
        dialog.activateWindow();
        QApplication::setActiveWindow(&dialog);
        // Keyboard shortcuts work only in the active window, so the test waits for activation
        // before sending Alt keys.
        ASSERT_TRUE(QTest::qWaitForWindowActive(&dialog));
        dialog.Input->OpenParam(0);
        auto* e = qobject_cast<QLineEdit*>(dialog.Input->Editor());
        ASSERT_TRUE(e);
        e->setFocus();
        QTest::keyClicks(e, QStringLiteral("nuovo"));
        QTest::keyClick(e, Qt::Key_O, Qt::AltModifier);
        EXPECT_EQ(dialog.result(), QDialog::Accepted);
        // The result is "nuovo" and not "xnuovo", so the typed keys replaced the old answer: the
        // editor opens with its content selected. Alt+O also commits the editor before accepting.
        EXPECT_EQ(text.Answer(0), "nuovo");
    }
    {
        // The text now holds "nuovo" from the first dialog. This one takes that as its starting
        // point, so Alt+A finds no change and asks nothing.
        TdlgOptDoc dialog(text);
        dialog.show();
        dialog.activateWindow();
        QApplication::setActiveWindow(&dialog);
        ASSERT_TRUE(QTest::qWaitForWindowActive(&dialog));
        QTest::keyClick(&dialog, Qt::Key_A, Qt::AltModifier);
        EXPECT_EQ(dialog.result(), QDialog::Rejected);
        EXPECT_TRUE(boxes.Calls.empty()) << "nothing changed: no question";
    }
}

TEST(DlgOptDoc, AnnullaAndEscapeCancel)
{
    TOptDocText text("<A href=\"E\" class=\"EDIT\">x</A>");
    {
        TdlgOptDoc dialog(text);
        dialog.show();
        dialog.btnAnnulla->click();
        EXPECT_EQ(dialog.result(), QDialog::Rejected);
    }
    {
        // Escape in an open editor only closes the editor, not the dialog.
        TdlgOptDoc dialog(text);
        dialog.show();
        QApplication::processEvents();
        dialog.Input->OpenParam(0);
        ASSERT_TRUE(dialog.Input->Editor());
        guitest::KeyClick(dialog.Input->Editor(), Qt::Key_Escape);
        EXPECT_TRUE(dialog.isVisible());
        EXPECT_EQ(dialog.Input->Editor(), nullptr);
    }
}

TEST(DlgOptDoc, EnterAfterTheLastQuestionWrapsToTheFirst)
{
    TOptDocText text("<A href=\"A\" class=\"EDIT\">uno</A> <A href=\"B\" class=\"EDIT\">due</A>");
    TdlgOptDoc dialog(text);
    dialog.show();
    QApplication::processEvents();
    // Question 1 is the last of two, so Enter has to come round to 0, and must not be taken as a
    // press of Ok.
    dialog.Input->OpenParam(1);
    ASSERT_TRUE(dialog.Input->Editor());
    guitest::KeyClick(dialog.Input->Editor(), Qt::Key_Return);
    EXPECT_EQ(dialog.Input->EditingParam(), 0);
    EXPECT_TRUE(dialog.isVisible());
}

TEST(DlgOptDoc, ModalRunThroughEditOptionsDialog)
{
    TOptDocText text("<A href=\"E\" class=\"EDIT\">x</A>");
    guitest::TModalCloser closer;
    // EditOptionsDialog does not return while its dialog is open, so the steps of the user are
    // given beforehand as a handler, which receives the modal window.
    closer.Handler = [](QWidget* w) {
        auto* d = qobject_cast<TdlgOptDoc*>(w);
        ASSERT_TRUE(d);
        d->Input->OpenParam(0);
        auto* e = qobject_cast<QLineEdit*>(d->Input->Editor());
        ASSERT_TRUE(e);
        e->setText("scritto");
        d->btnOk->click();
    };
    EXPECT_TRUE(EditOptionsDialog(text));
    EXPECT_EQ(text.Answer(0), "scritto");
}

} // namespace

// In broken markup (a question without its "</A>") an answer runs to the next
// "</", so committing it can swallow the questions written inside it; opening
// one of those afterwards must not reach past the shorter list.
TEST(ParamLabel, OpeningAQuestionSwallowedByTheCommittedAnswerDoesNothing)
{
    // The first question lacks its closing tag, so its answer runs from "a" to the "</" after "b",
    // with the whole second question inside. Both are still counted as long as nothing is
    // committed; writing "nuovo" over that stretch removes the second, and index 1 is then out of
    // range.
    TOptDocText text("Uno: <A href=\"UNO\" class=\"EDIT\">a<BR>Due: <A href=\"DUE\" class=\"EDIT\">b</A><BR>");
    ASSERT_EQ(text.QuestionCount(), 2);
    TParamLabel label;
    label.resize(400, 200);
    label.SetText(&text);
    label.show();
    QApplication::processEvents();
    label.OpenParam(0);
    auto* e = qobject_cast<QLineEdit*>(label.Editor());
    ASSERT_NE(e, nullptr);
    e->setText("nuovo");
    label.OpenParam(1);  // commits the first answer, which takes the second question with it
    EXPECT_EQ(text.QuestionCount(), 1);
    EXPECT_EQ(text.Answer(0), "nuovo");
    EXPECT_EQ(label.Editor(), nullptr);
}

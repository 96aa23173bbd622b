// The real program over the shipped catalogue: the auction poster made
// through the main window, its questions and its table typed with keys the
// way an Italian office writes amounts, dates and times; the merged poster
// text prints them right, with the rows and the total.
#include "program/program_test_support.h"

#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTableView>
#include <QToolButton>

#include "app/datamodule.h"
#include "production/answer_rules.h"
#include "production/questions.h"
#include "production/windows/dlg_alie.h"
#include "production/windows/dlg_opt_doc.h"
#include "production/windows/frm_tx.h"
#include "production/windows/param_label.h"

namespace {

using programtest::RunRealProgram;
using programtest::TShippedFolder;

// Item views parent their cell editors to the viewport, so the search starts there. Only a visible
// line edit counts, because a closed editor can remain as a hidden child for a while. Returns null
// when no cell is being edited.
QLineEdit* OpenCellEditor(TDBGrid* grid)
{
    for (QLineEdit* e : grid->viewport()->findChildren<QLineEdit*>())
        if (e->isVisible())
            return e;
    return nullptr;
}

// Types into a cell as a person does: the first key opens the cell, Return
// leaves it.
void TypeInCell(TDBGrid* grid, int row, int column, const QString& typed)
{
    grid->setCurrentIndex(grid->model()->index(row, column));
    // Only the first character goes to the grid, which opens the editor with it; the rest must go
    // to the editor itself. For "1.234,56" the grid gets "1" and the editor ".234,56".
    guitest::TypeText(grid, typed.left(1));
    QLineEdit* editor = OpenCellEditor(grid);
    // A failed ASSERT leaves only this helper, so the calling handler goes on with its next step.
    ASSERT_NE(editor, nullptr);
    guitest::TypeText(editor, typed.mid(1));
    guitest::KeyClick(editor, Qt::Key_Return);
    QApplication::processEvents();
}

// Clicks the answer of a question and types over it.
void Answer(TParamLabel* label, const char* name, const QString& typed)
{
    // The question is found by its name, and its index gives the rectangle to click, so the test
    // does not depend on where the text layout puts the answer.
    const int i = label->Text()->IndexOf(name);
    ASSERT_GE(i, 0) << name;
    guitest::Click(label, label->ParamRect(i).center());
    auto* e = qobject_cast<QLineEdit*>(label->Editor());
    ASSERT_NE(e, nullptr) << name;
    // The present answer is selected and deleted first, otherwise the typed text would be added to
    // it.
    e->selectAll();
    guitest::KeyClick(e, Qt::Key_Backspace);
    guitest::TypeText(e, typed);
    guitest::KeyClick(e, Qt::Key_Return);
}

// Turns the RTF escape for the euro sign, four characters long, into "EUR" so that amounts can be
// searched as plain text. The search resumes at the replaced position, and since "EUR" holds no
// backslash the loop always moves on.
std::string Decoded(std::string rtf)
{
    for (std::size_t at = rtf.find("\\'80"); at != std::string::npos; at = rtf.find("\\'80", at))
        rtf.replace(at, 4, "EUR");
    return rtf;
}

TEST(RealProgram, AuctionPosterPrintsAmountsDatesAndTimesAsTyped)
{
    TShippedFolder folder;
    guitest::TScriptedBoxes boxes;
    // Update check: no; a body without a name: go on; leaving: yes.
    boxes.OnShow = [&boxes](const guitest::TBoxCall& call) {
        // The reply is worked out from the text of the box being shown and put at the front of the
        // queue, so the test need not know how many questions come or in what order. Boxes with
        // only an OK button add no reply, which would otherwise be left over for a later question.
        if (call.Buttons != ui::TMsgButtons::Ok)
            boxes.Answers.push_front(!call.Text.contains(QStringLiteral("versioni")));
    };
    std::vector<QString> dialogs;
    std::string merged;
    std::string stored;
    guitest::TModalCloser closer;
    // Creating the poster opens several modal windows in turn; each is recognised by its class and
    // handled here while the triggering call is still waiting.
    closer.Handler = [&](QWidget* w) {
        dialogs.push_back(w->objectName());
        if (auto* options = qobject_cast<TdlgOptDoc*>(w)) {
            Answer(options->Input, "PREZZO_BASE", QStringLiteral("185.000"));
            Answer(options->Input, "DATA_ASTA", QStringLiteral("15/01/2027"));
            // The time is typed without a separator and must print as "10.30"; the date below has
            // dots and a two-digit year and must print as "14 gennaio 2027".
            Answer(options->Input, "ORA_ASTA", QStringLiteral("1030"));
            Answer(options->Input, "DATA_OFFERTE", QStringLiteral("14.01.27"));
            options->btnOk->click();
        } else if (auto* table = qobject_cast<TdlgALIE*>(w)) {
            TDBGrid* grid = table->DBGrid1;
            guitest::KeyClick(grid, Qt::Key_Down);  // an empty table: a new row
            TypeInCell(grid, 0, 3, QStringLiteral("Magazzino via Roma"));
            TypeInCell(grid, 0, 5, QStringLiteral("1.234,56"));
            guitest::KeyClick(grid, Qt::Key_Down);
            TypeInCell(grid, 1, 3, QStringLiteral("Terreno Le Prata"));
            TypeInCell(grid, 1, 5, QStringLiteral("185.000"));
            table->AdvGlowButton1->click();
        } else if (auto* tx = qobject_cast<TfrmTx*>(w)) {
            // The merged text is read from disk while the text window is still open, before the
            // cancel below ends the poster.
            QFile f(folder.Path() + "foreg.rtf");
            if (f.open(QIODevice::ReadOnly))
                merged = f.readAll().toStdString();
            tx->actAnnulla->trigger();
        } else {
            w->close();
        }
    };
    const int result = RunRealProgram(folder.Path(), [&](TfrmMain& window, Tdm& data) {
        // The product that holds the auction template, then its row.
        if (programtest::SelectTemplate(window, data, 19))
            window.actCreaManifesto->trigger();
        // The stored answer is read inside the callback, while the program's data module is still
        // available.
        if (data.ttSTORED.LocateText("HREF", "PREZZO_BASE", true))
            stored = data.ttSTORED.AsString("HVAL");
        window.navUscita->click();
    });
    EXPECT_EQ(result, 0);
    ASSERT_GE(dialogs.size(), 3u) << "the auction template was not reached";
    EXPECT_EQ(stored, "185.000,00");
    const std::string text = Decoded(merged);
    // "186.234,56" is typed nowhere: it is the table total, 185.000,00 plus 1.234,56.
    for (const char* printed : {"185.000,00 EUR", "1.234,56 EUR", "186.234,56 EUR", "Magazzino via Roma",
                                "10.30", "15 gennaio 2027", "14 gennaio 2027"})
        EXPECT_NE(text.find(printed), std::string::npos) << printed << "\n" << text;
    // This text would appear if the dot in "185.000" were taken as a decimal point instead of a
    // thousands separator.
    EXPECT_EQ(text.find("185,00 EUR"), std::string::npos) << text;
    for (const auto& call : boxes.Calls)
        EXPECT_FALSE(call.Text.contains(QStringLiteral("is not a valid"))) << call.Text.toStdString();
}

// The IMU rates typed as a clerk types them: "6" is six per mille with its
// decimals, "8,6" is 8,60, a half-written "6," is refused at the field and
// corrected there.
TEST(RealProgram, ImuRatesArePrintedWithTheirDecimals)
{
    TShippedFolder folder;
    guitest::TScriptedBoxes boxes;
    boxes.OnShow = [&boxes](const guitest::TBoxCall& call) {
        if (call.Buttons != ui::TMsgButtons::Ok)
            boxes.Answers.push_front(!call.Text.contains(QStringLiteral("versioni")));
    };
    std::string merged;
    bool refusedAtTheField = false;
    guitest::TModalCloser closer;
    closer.Handler = [&](QWidget* w) {
        if (auto* options = qobject_cast<TdlgOptDoc*>(w)) {
            Answer(options->Input, "ALIQUOTA_ORDINARIA_IMU_ACCONTO", QStringLiteral("8,6"));
            // Counted after the first answer, so that exactly one new box can be put down to the
            // half-written "6,".
            const std::size_t before = boxes.Calls.size();
            Answer(options->Input, "ALIQUOTA_ABITAZIONE_IMU_ACCONTO", QStringLiteral("6,"));
            auto* e = qobject_cast<QLineEdit*>(options->Input->Editor());
            // Refusal means three things together: one new box, the expected message in it, and
            // the field still open for correction. The result is kept in a flag and asserted after
            // the run.
            refusedAtTheField = boxes.Calls.size() == before + 1 && e != nullptr
                                && boxes.Calls.back().Text == QString::fromLatin1(production::MsgNumeroNonValido);
            if (e) {
                // Selecting everything makes the new "6" replace the refused "6,".
                e->selectAll();
                guitest::TypeText(e, QStringLiteral("6"));
                guitest::KeyClick(e, Qt::Key_Return);
            }
            options->btnOk->click();
        } else if (auto* tx = qobject_cast<TfrmTx*>(w)) {
            QFile f(folder.Path() + "foreg.rtf");
            if (f.open(QIODevice::ReadOnly))
                merged = f.readAll().toStdString();
            tx->actAnnulla->trigger();
        } else {
            w->close();
        }
    };
    std::string stored;
    const int result = RunRealProgram(folder.Path(), [&](TfrmMain& window, Tdm& data) {
        if (programtest::SelectTemplate(window, data, 13))  // IMU - Versamento dell'acconto
            window.actCreaManifesto->trigger();
        if (data.ttSTORED.LocateText("HREF", "ALIQUOTA_ABITAZIONE_IMU_ACCONTO", true))
            stored = data.ttSTORED.AsString("HVAL");
        window.navUscita->click();
    });
    EXPECT_EQ(result, 0);
    // The text stays empty if the text window never opened, so this stops the test before the
    // searches below give misleading failures.
    ASSERT_FALSE(merged.empty()) << "the IMU template was not reached";
    EXPECT_TRUE(refusedAtTheField) << "\"6,\" was not refused at the field";
    EXPECT_EQ(stored, "6,00");
    EXPECT_NE(merged.find("8,60 per mille"), std::string::npos) << merged;
    EXPECT_NE(merged.find("6,00 per mille"), std::string::npos) << merged;
    // The refused entry must not reach the poster in its raw form.
    EXPECT_EQ(merged.find("6, per mille"), std::string::npos) << merged;
}

} // namespace

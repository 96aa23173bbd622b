// The real program's wiring, started in-process over a program folder with
// the shipped catalogue.
#include "program/program_test_support.h"

#include <QComboBox>
#include <QMenuBar>
#include <QTableView>
#include <QToolButton>

#include "app/datamodule.h"
#include "app/notices.h"
#include "catalogue/dlg_html.h"
#include "catalogue/manif_model.h"

namespace {

using programtest::RunRealProgram;
using programtest::TShippedFolder;

TEST(RealProgram, StartsOnTheShippedCatalogueAndEndsThroughUscita)
{
    TShippedFolder folder;
    guitest::TScriptedBoxes boxes;
    // The update question at the first start, then the exit question.
    boxes.Answers = {false, true};
    guitest::TModalCloser closer;  // the notices of the month, if any
    int products = 0;
    int templates = 0;
    const int result = RunRealProgram(folder.Path(), [&](TfrmMain& window, Tdm&) {
        products = window.cbPratica->count();
        templates = window.gridManif->model()->rowCount();
        window.navUscita->click();
    });
    EXPECT_EQ(result, 0);
    EXPECT_GE(products, 3);
    EXPECT_GT(templates, 0);
    ASSERT_FALSE(boxes.Calls.empty());
    EXPECT_EQ(boxes.Calls.back().Caption, QStringLiteral("Fine programma"));
    // The shutdown wrote the settings file.
    EXPECT_TRUE(QFile::exists(folder.Path() + "CORIVA.XML"));
}

// The product current at shutdown is current again at the next start, and
// the month's notices shown at start are that product's.
TEST(RealProgram, TheProductCurrentAtShutdownIsCurrentAtTheNextStart)
{
    TShippedFolder folder;
    guitest::TScriptedBoxes boxes;
    boxes.Answers = {false, true};  // no update check; Yes to the exit question
    guitest::TModalCloser closer;
    int firstId = 0, pickedId = 0;
    QString pickedName;
    RunRealProgram(folder.Path(), [&](TfrmMain& window, Tdm&) {
        ASSERT_GE(window.cbPratica->count(), 2);
        firstId = window.cbPratica->itemData(0).toInt();
        // The clerk picks the last product in the selector.
        const int last = window.cbPratica->count() - 1;
        window.cbPratica->setFocus();
        for (int i = 0; i < last; ++i)
            guitest::KeyClick(window.cbPratica, Qt::Key_Down);
        pickedId = window.cbPratica->currentData().toInt();
        pickedName = window.cbPratica->currentText();
        window.navUscita->click();
    });
    ASSERT_NE(pickedId, firstId);

    // The next start shows that product; its notices are the ones offered.
    // The update question comes again (No), then the exit question (Yes).
    boxes.Answers = {false, true};
    std::vector<QString> noticeTexts;
    closer.Handler = [&](QWidget* w) {
        if (auto* html = qobject_cast<TdlgHTML*>(w))
            noticeTexts.push_back(html->windowTitle());
        w->close();
    };
    int shownId = 0, currentId = 0;
    QStringList shownTemplates;
    RunRealProgram(folder.Path(), [&](TfrmMain& window, Tdm& data) {
        shownId = window.cbPratica->currentData().toInt();
        currentId = data.ttPRATICHE.AsInteger("ID_PRATICA");
        for (int row = 0; row < window.gridManif->model()->rowCount(); ++row)
            shownTemplates << window.gridManif->model()->index(row, 2).data().toString();
        window.navUscita->click();
    });
    EXPECT_EQ(shownId, pickedId) << pickedName.toStdString();
    EXPECT_EQ(currentId, pickedId);
    // The template list is the remembered product's.
    Tdm check(folder.Path());
    check.Start();
    check.ttPRATICHE.Locate("ID_PRATICA", pickedId);
    EXPECT_EQ(shownTemplates.size(), check.ttMANIF.RecordCount());
    const TNotices expected = BuildNotices(check.ttMANIF, QDate::currentDate().month());
    if (expected.Found)
        EXPECT_EQ(noticeTexts, std::vector<QString>{ui::FromCp(expected.Title)});
    else
        EXPECT_TRUE(noticeTexts.empty());
    check.Shutdown();
}

// When the desktop cannot open the manual, the clerk is told where it is, with
// its full path, and may open its folder.
TEST(RealProgram, AManualTheDesktopCannotOpenIsShownWithItsPathAndFolder)
{
    TShippedFolder folder;
    {
        QFile manual(folder.Path() + "manuale.pdf");
        ASSERT_TRUE(manual.open(QIODevice::WriteOnly));
        manual.write("%PDF-1.4\n");
    }
    guitest::TScriptedBoxes boxes;
    guitest::TRecordingOpener opener;
    guitest::TModalCloser closer;
    // No update check; Yes to "open its folder"; then the exit question.
    boxes.Answers = {false, true, true};
    opener.Results = {false, true};
    std::vector<guitest::TBoxCall> seen;
    RunRealProgram(folder.Path(), [&](TfrmMain& window, Tdm&) {
        const size_t before = boxes.Calls.size();
        window.actManuale->trigger();
        seen.assign(boxes.Calls.begin() + static_cast<long>(before), boxes.Calls.end());
        window.navUscita->click();
    });
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0].Caption, QString::fromUtf8("Manuale d'uso"));
    EXPECT_EQ(seen[0].Buttons, ui::TMsgButtons::YesNo);
    const QString full = QDir::toNativeSeparators(QFileInfo(folder.Path() + "manuale.pdf").absoluteFilePath());
    EXPECT_TRUE(seen[0].Text.contains(full)) << seen[0].Text.toStdString();
    EXPECT_TRUE(seen[0].Text.contains(QString::fromUtf8("Si vuole aprire la cartella che lo contiene ?")));
    ASSERT_EQ(opener.Calls.size(), 2u);
    EXPECT_EQ(opener.Calls[0].Path, folder.Path() + "manuale.pdf");
    EXPECT_EQ(QDir(opener.Calls[1].Path).absolutePath(), QDir(folder.Path()).absolutePath());
}

} // namespace

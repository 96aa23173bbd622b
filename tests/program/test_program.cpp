// The real program's wiring, started in-process over a program folder with
// the shipped catalogue.
#include "program/program_test_support.h"

#include <QComboBox>
#include <QTableView>
#include <QToolButton>

#include "app/datamodule.h"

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

} // namespace

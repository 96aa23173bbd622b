// Test entry for window tests: a QApplication (offscreen platform from CTest's environment).
#include <QApplication>
#include <gtest/gtest.h>

#include "app/program_folder.h"

int main(int argc, char** argv)
{
    // Discovery runs the program without CTest's environment: never need a display.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    app::InstallProgramFonts();  // the fonts the program itself uses
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}

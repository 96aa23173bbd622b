// Test entry for core tests: a QGuiApplication (offscreen) exists for the whole run.
#include <QGuiApplication>
#include <gtest/gtest.h>

#include "app/program_folder.h"

int main(int argc, char** argv)
{
    // Discovery runs the program without CTest's environment: never need a display.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    app::InstallProgramFonts();  // the fonts the program itself uses
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}

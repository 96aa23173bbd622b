// The coriva executable: the program's wiring over the folder it lives in.
#include <QApplication>

#include "program/program.h"

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    TProgramOptions options;
    options.AppDir = QCoreApplication::applicationDirPath() + QLatin1Char('/');
    return RunProgram(app, options);
}

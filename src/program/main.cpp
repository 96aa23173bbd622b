// The program: creates the application, shows the main window and runs the
// message loop until the main window is closed.
#include <QApplication>

#include "catalogue/frm_main.h"

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    QApplication::setApplicationName("Coriva");
    TfrmMain window;
    window.showMaximized();
    return app.exec();
}

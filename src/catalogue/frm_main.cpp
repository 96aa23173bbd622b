#include "catalogue/frm_main.h"

#include <QLabel>

TfrmMain::TfrmMain(QWidget* parent) : QMainWindow(parent)
{
    setObjectName("frmMain");
    setWindowTitle("Coriva");
    auto* label = new QLabel(QStringLiteral("Coriva - manifesti dell'Ente"), this);
    label->setAlignment(Qt::AlignCenter);
    setCentralWidget(label);
    resize(1024, 700);
}

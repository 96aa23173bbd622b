#pragma once
#include <QMainWindow>

// The main window: product selector, template list, actions and menus.
class TfrmMain : public QMainWindow {
    Q_OBJECT
public:
    explicit TfrmMain(QWidget* parent = nullptr);
};

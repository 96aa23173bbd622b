#pragma once
// The splash window, which is also the information box: borderless, centred
// on the screen, a sheet held by a red pushpin, the logo, the title "Coriva"
// and the version label. As information box it shows "Chiudi", which closes
// it with the result OK.
#include <QDialog>

class QLabel;
class QPushButton;

class TfrmSplash : public QDialog {
    Q_OBJECT
public:
    explicit TfrmSplash(QWidget* parent = nullptr);

    void SetVersion(const QString& caption);  // e.g. "Versione: 4.10"
    QString Version() const;
    // Shows the "Chiudi" button (information box) or hides it (splash).
    void SetInformationBox(bool on);

    QLabel* lblVersione = nullptr;
    QPushButton* btnChiudi = nullptr;

    // The window's sizes are designed at 120 dots per inch; this is the
    // factor to the 96-dpi logical pixels Qt lays out in.
    static constexpr double Scale = 96.0 / 120.0;

protected:
    void paintEvent(QPaintEvent* event) override;
    void showEvent(QShowEvent* event) override;
};

// "Versione: " + the program's version.
QString SplashVersionCaption();

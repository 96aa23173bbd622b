#pragma once
// TdlgSelModello, "Scelta del modello": a theme of _MODELLI (page "Tema
// predefinito") or a picture of one's own (page "Tema personalizzato") as the
// poster's background, and whether the body's coat of arms goes on it.
// Results: FileSfondo (the picture, empty for the theme's stored PDF), the
// check box insstemma, and the _MODELLI cursor on the chosen theme. The last
// picture chosen is remembered in Ente.LastGrafica (SETUP\LASTGRAFICA).
#include <QDialog>
#include <QString>

#include "production/poster_ui.h"

class QCheckBox;
class QLabel;
class QPushButton;
class QTabWidget;
class QTableView;
class TStoreListModel;
class TStoreTable;
struct TEnte;

// The picture-open dialog dlgOpen1, behind an interface a test answers.
class IPictureChooser {
public:
    virtual ~IPictureChooser() = default;
    // The chosen picture's full path; empty when cancelled.
    virtual QString ChoosePicture(QWidget* parent, const QString& startFile) = 0;
};

// The real dialog: the picture formats the preview can show.
class TQtPictureChooser : public IPictureChooser {
public:
    QString ChoosePicture(QWidget* parent, const QString& startFile) override;
};

IPictureChooser& PictureChooser();
void SetPictureChooser(IPictureChooser* chooser);  // nullptr: the real dialog

class TdlgSelModello : public QDialog {
    Q_OBJECT
public:
    TdlgSelModello(TStoreTable& modelli, TEnte& ente, QWidget* parent = nullptr);

    static constexpr const char* Caption = "Scelta del modello";

    // Result: the picture to use as background; empty: the current theme's PDF.
    QString FileSfondo;

    QCheckBox* insstemma = nullptr;
    QCheckBox* nosfondo = nullptr;
    QTabWidget* pagine = nullptr;
    QWidget* pag1 = nullptr;
    QWidget* pag2 = nullptr;
    QTableView* Grid1 = nullptr;
    QPushButton* btnContinua1 = nullptr;  // "Continua" of pag1
    QPushButton* btnAnnulla = nullptr;
    QLabel* lblNota = nullptr;
    QLabel* Image1 = nullptr;
    QPushButton* btnSeleziona = nullptr;
    QPushButton* btnContinua2 = nullptr;  // "Continua" of pag2
    QPushButton* btnAnnulla2 = nullptr;   // "Annulla" of pag2
    TStoreListModel* Model() const { return m_model; }

    // The preview holds a picture.
    bool HasPreview() const;

protected:
    void showEvent(QShowEvent* event) override;

private:
    QWidget* BuildPage1();
    QWidget* BuildPage2();
    void OnShow();
    void Continua1Click();
    void SelezionaClick();
    void Continua2Click();
    void ChooseNessuno();
    void ShowPreview(const QString& path);
    void RowChanged(int row);
    void UpdateButtons();

    TStoreTable& m_modelli;
    TEnte& m_ente;
    TStoreListModel* m_model = nullptr;
    bool m_shown = false;
    bool m_syncing = false;
};

// The theme step of IPosterUi: shows TdlgSelModello modally.
production::TThemeResult ChooseThemeDialog(const production::TThemeRequest& request, QWidget* parent = nullptr);

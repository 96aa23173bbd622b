#pragma once
// The body's settings dialog ("Impostazioni Ente"): one edit per setting of
// Ente, each with its label above it (required ones bold and dark blue).
// "Ok" checks the required fields (the first empty one is named and gets the
// caret) and copies the edits into Ente; "Annulla", Esc or the close box
// leave Ente as it was, after a question when something was typed.
// Ufficiale and LastGrafica are never touched.
#include <map>
#include <string>

#include <QDialog>

class QLabel;
class QLineEdit;
class QPushButton;
class QToolButton;

class TdlgImpostazioni : public QDialog {
    Q_OBJECT
public:
    explicit TdlgImpostazioni(QWidget* parent = nullptr);

    // The edit of a field of Ente by its name ("Citta"), or null.
    QLineEdit* Edit(const std::string& field) const;
    QLabel* Label(const std::string& field) const;

    QLineEdit* eDenominazione = nullptr;
    QLineEdit* eCitta = nullptr;
    QLineEdit* eProvincia = nullptr;
    QLineEdit* ePrSigla = nullptr;
    QLineEdit* eCAP = nullptr;
    QLineEdit* eIndirizzo = nullptr;
    QLineEdit* eCivico = nullptr;
    QLineEdit* eTel = nullptr;
    QLineEdit* eFax = nullptr;
    QLineEdit* eEmail = nullptr;
    QLineEdit* eBelfiore = nullptr;
    QLineEdit* eCodfiscale = nullptr;
    QLineEdit* eSindaco = nullptr;
    QLineEdit* eUfficiale = nullptr;
    QLineEdit* eLogo = nullptr;
    QToolButton* btnLogo = nullptr;  // the picture chooser of eLogo
    QLineEdit* eSitoWeb = nullptr;
    QPushButton* btnOk = nullptr;
    QPushButton* btnAnnulla = nullptr;

    // The text eLogo takes for a chosen file: enclosed in double quotes when
    // it contains a space, unless it already starts with a double quote.
    static QString QuotedPicturePath(const QString& path);

    // An edit differs from Ente.
    bool Changed() const;
    static constexpr const char* MsgDiscardChanges =
        "I dati modificati andranno persi. Si vuole uscire senza salvarli ?";

public slots:
    void reject() override;

private:
    void ChoosePicture();
    void OkClicked();

    std::map<std::string, QLineEdit*> m_edits;
    std::map<std::string, QLabel*> m_labels;
};

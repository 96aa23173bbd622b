#pragma once
// TdlgOptDoc, "Opzioni documento": the template's questions in the label
// Input (TParamLabel), answers edited in place; "Ok" checks every DATE answer
// ("Controllo" / "Data inserita non valida") and closes with Ok, "Annulla"
// or the frame close with Cancel. The dialog edits the TOptDocText it is
// given; ChiediOpzioni (production/questions.h) does the rest.
#include <QDialog>

class QPushButton;
class TParamLabel;

namespace production {
class TOptDocText;
}

class TdlgOptDoc : public QDialog {
    Q_OBJECT
public:
    explicit TdlgOptDoc(production::TOptDocText& text, QWidget* parent = nullptr);

    TParamLabel* Input = nullptr;
    QPushButton* btnOk = nullptr;
    QPushButton* btnAnnulla = nullptr;

    // The "Ok" button: the open editor's text becomes its answer, then the
    // date check; closes with Ok when every DATE answer converts.
    void OkClick();

private:
    production::TOptDocText& m_text;
};

// The options step's dialog for IPosterUi::EditOptions: shows TdlgOptDoc
// modally over text; true when it closed with Ok.
bool EditOptionsDialog(production::TOptDocText& text, QWidget* parent = nullptr);

#pragma once
// TdlgOptDoc, "Opzioni documento": the template's questions in the label
// Input (TParamLabel), answers edited in place; "Ok" checks every DATE, TIME
// and IMPORTO answer ("Controllo" / "Data inserita non valida" and the
// like) and closes with Ok, "Annulla", Escape or the frame close with
// Cancel: when an answer was changed, only after "Le risposte modificate
// andranno perse. Si vuole uscire senza salvarle ?" is answered yes. The
// dialog edits the TOptDocText it is given; ChiediOpzioni
// (production/questions.h) does the rest.
#include <string>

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
    // Cancel: asks first when an answer was changed.
    void reject() override;

    static constexpr const char* MsgDiscardAnswers =
        "Le risposte modificate andranno perse. Si vuole uscire senza salvarle ?";

private:
    production::TOptDocText& m_text;
    std::string m_original;  // the text as the dialog opened
};

// The options step's dialog for IPosterUi::EditOptions: shows TdlgOptDoc
// modally over text; true when it closed with Ok.
bool EditOptionsDialog(production::TOptDocText& text, QWidget* parent = nullptr);

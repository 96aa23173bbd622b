#pragma once
// The poster workflow's side of the person, with the program's windows:
// TdlgOptDoc for the questions, TdlgICI / TdlgALIE for the tables, TfrmTx for
// the text, TdlgSelModello for the theme and message boxes (through
// ui::MessageBoxes(), so tests answer them) for questions and messages.
// PosterHooks() plugs CreaManifesto and the archive dialog into the main
// window's "Crea manifesto" and "Crea da archivio".
#include "catalogue/frm_main.h"
#include "production/poster_ui.h"

class QWidget;
class Tdm;

class TQtPosterUi : public production::IPosterUi {
public:
    // parent: the window the dialogs belong to (the main window).
    TQtPosterUi(Tdm& data, QWidget* parent);

    bool EditOptions(production::TOptDocText& text) override;
    bool EditTable(int opt, TMemTable& table) override;
    production::TReviewResult ReviewText(const production::TReviewRequest& request) override;
    bool Ask(const production::TPosterMessage& question) override;
    // The decoration question with "Annulla" (Esc): the run ends, after a
    // question when the text was changed.
    production::TPosterAnswer Choose(const production::TPosterMessage& question) override;
    production::TThemeResult ChooseTheme(const production::TThemeRequest& request) override;
    void ShowMessage(const production::TPosterMessage& message) override;

private:
    // True when the person wants to keep the changed text (and so stay at
    // the step being cancelled).
    bool KeepEditedText(const QString& caption);

    Tdm& m_dm;
    QWidget* m_parent;
    bool m_textEdited = false;  // the text was changed in the editor and not archived
};

// The main window's hooks for the poster: CreaManifesto with TQtPosterUi over
// data (an engine failure leaves as its exception; the window shows it) and
// the archive dialog over data.ttARCHIVIO. The update dialog hook is left
// as it is in base.
TMainHooks PosterHooks(Tdm& data, QWidget* window, TMainHooks base = {});

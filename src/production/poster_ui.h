#pragma once
// The one way the poster workflow (CreaManifesto) reaches the person.
//
// The workflow lives in core and runs the same with windows, from coriva-cli
// and in tests; each of them implements IPosterUi:
//   - the Qt windows show TdlgOptDoc, TdlgICI / TdlgALIE, TfrmTx,
//     TdlgSelModello and message boxes;
//   - coriva-cli answers from its arguments;
//   - tests answer from a script.
// Every call is modal: it returns when the person has answered. Texts are
// Windows-1252 (convert to QString at the widget edge).
//
// The steps, in the order CreaManifesto calls them:
//   EditOptions  - the template's questions (only when INPUT is not blank)
//   EditTable    - the rows of mtICI (OPT 1) or mtALIE (OPT 2)
//   ReviewText   - the editing window over foreg.rtf
//   Choose       - the decoration question: Yes, No, or Cancel (Esc)
//   Ask          - any other Yes/No question
//   ChooseTheme  - the theme dialog (only after Yes to the decoration question)
//   ShowMessage  - an error or warning box that ends a step
//   Step         - a note of each step taken (coriva-cli prints it; windows ignore it)
#include <optional>
#include <string>

#include <QString>

#include "app/store.h"

class TMemTable;
struct TEnte;

namespace production {

class TOptDocText;

// Icons of the message boxes of the workflow.
enum class TPosterIcon { Information, Warning, Question, Error };

// The answer to a question with Yes, No and Cancel.
enum class TPosterAnswer { Yes, No, Cancel };

// A message or a Yes/No question for the person: caption, text, icon.
struct TPosterMessage {
    std::string Caption;  // Windows-1252
    std::string Text;     // Windows-1252; "\r\n" is a line break
    TPosterIcon Icon = TPosterIcon::Information;
};

// ---- the editing window (TfrmTx) -------------------------------------------

struct TReviewRequest {
    QString FileTesto;      // AppDir + "foreg.rtf": the text to show
    std::string NomeTesto;  // the poster's name, written to the archive (Windows-1252)
    QString AppDir;         // the program folder, ends with "/"
};

struct TReviewResult {
    // "Continua" (true) or "Annulla" / closed by the frame (false).
    bool Ok = false;
    // The answer to "Salva testo" ("Si vuole salvare il testo in archivio per
    // utilizzarlo in seguito ?"): Yes appends the text to ARCHIVIO.
    bool Archive = false;
    // True when the implementation has already done the work of "Continua"
    // itself (the window calls production::ContinuaTesto with its edited
    // document, so a failure keeps the window open). False (headless): the
    // workflow does it on the text of FileTesto as loaded, with Archive.
    bool ContinuaDone = false;
    // The person changed the text in the window (and it was not archived):
    // cancelling a later step loses those changes.
    bool Edited = false;
};

// ---- the theme dialog (TdlgSelModello) --------------------------------------

struct TThemeRequest {
    TStoreTable* Modelli = nullptr;  // _MODELLI; the dialog moves its cursor to the chosen theme
    TEnte* Ente = nullptr;           // LastGrafica is read and changed in memory by the dialog
    QString AppDir;
    // The coat-of-arms tick as the last dialog left it: the dialog starts
    // from it and leaves its tick there, however it closes (null: unticked).
    bool* InsStemma = nullptr;
};

struct TThemeResult {
    // "Continua" (true) or "Annulla" / closed by the frame (false): Cancel ends the run.
    bool Ok = false;
    // Picture to use as background; empty: the current theme's stored PDF.
    QString FileSfondo;
    // The check box insstemma: stamp the body's coat of arms.
    bool insstemma = false;
    // The chosen _MODELLI row, when the implementation did not leave the
    // cursor on it itself: the workflow moves the cursor there before the
    // background is made. Empty: the cursor stays where the dialog left it.
    std::optional<TStoreTable::TBookmark> Modello;
};

// ---- the interface ---------------------------------------------------------

class IPosterUi {
public:
    virtual ~IPosterUi() = default;

    // The options dialog TdlgOptDoc (caption "Opzioni documento") over the
    // template's questions. The implementation changes answers only through
    // text.SetAnswer(...) and closes with Ok only when text.FirstInvalidDate()
    // is -1 (else it shows the "Controllo" / "Data inserita non valida" box
    // and stays open). True: Ok; false: cancelled (the run ends).
    virtual bool EditOptions(TOptDocText& text) = 0;

    // The table dialog for opt 1 (TdlgICI over mtICI) or opt 2 (TdlgALIE over
    // mtALIE). Rows are edited in the table itself. True: Ok, the run goes
    // on; false: cancelled (the rows as they were), the run ends.
    virtual bool EditTable(int opt, TMemTable& table) = 0;

    // The editing window TfrmTx over request.FileTesto (see TReviewResult).
    virtual TReviewResult ReviewText(const TReviewRequest& request) = 0;

    // A question with Yes and No: true for Yes.
    virtual bool Ask(const TPosterMessage& question) = 0;

    // A question with Yes, No and Cancel (Esc: back, nothing done). Without
    // an override: Ask's Yes or No.
    virtual TPosterAnswer Choose(const TPosterMessage& question)
    {
        return Ask(question) ? TPosterAnswer::Yes : TPosterAnswer::No;
    }

    // The theme dialog TdlgSelModello (caption "Scelta del modello").
    virtual TThemeResult ChooseTheme(const TThemeRequest& request) = 0;

    // A message box with Ok.
    virtual void ShowMessage(const TPosterMessage& message) = 0;

    // A short English note of the step about to run ("options", "engine",
    // "review", ...); windows ignore it, coriva-cli prints it.
    virtual void Step(const std::string& what) { (void)what; }
};

} // namespace production

#pragma once
// TfrmTx, "Anteprima / Modifica del testo": the merged poster text shown as
// pages and edited like a word-processor document before it becomes the PDF.
// Tool bar "Continua" | "Annulla"; below it the formatting bar (bb1), the
// ruler (ruler1), the text control (tx1) and the status bar (sb1). On show
// the text of FileTesto is loaded (CaricaDocumento); "Continua" asks
// "Salva testo", archives the text on Yes and writes foreg.pdf (the same
// work the headless workflow does: production::ContinuaTesto); "Annulla" or
// closing the window gives Cancel.
#include <string>

#include <QDialog>
#include <QString>

#include "production/poster_ui.h"

class QAction;
class QLabel;
class QToolBar;
class TStoreTable;
class TTxButtonBar;
class TTxRuler;
class TTxStatusBar;
class TTxTextControl;

class TfrmTx : public QDialog {
    Q_OBJECT
public:
    // archivio: the ARCHIVIO table "Continua" appends to; appDir: the
    // program folder (foreg.rtf and foreg.pdf), ending with "/".
    TfrmTx(TStoreTable& archivio, const QString& appDir, QWidget* parent = nullptr);

    static constexpr const char* Caption = "Anteprima / Modifica del testo";
    static constexpr int FormatRtf = 5;
    static constexpr int FormatPdf = 12;

    // Set by the caller before the window is shown.
    QString FileTesto;
    std::string NomeTesto;  // Windows-1252

    // Loads a file into tx1 (only format 5, RTF); true when it was loaded.
    bool CaricaDocumento(const QString& path, int format);

    // The answer to "Salva testo" of the "Continua" that closed the window.
    bool Archived() const { return m_archived; }
    // After "Continua": the person had changed the text.
    bool Edited() const { return m_edited; }

    QToolBar* tbMain = nullptr;
    QAction* actContinua = nullptr;
    QAction* actAnnulla = nullptr;
    TTxButtonBar* bb1 = nullptr;
    TTxRuler* ruler1 = nullptr;
    TTxTextControl* tx1 = nullptr;
    TTxStatusBar* sb1 = nullptr;
    // The note in the status bar (sb1's lblParti), shown while the text has a header, a
    // footer or footnotes: they are drawn on the pages but not edited here.
    QLabel* lblParti = nullptr;
    static constexpr const char* NotaParti =
        "Intestazione, piè di pagina e note a piè di pagina si vedono sulle pagine ma non si modificano in questa "
        "finestra.";

    void ContinuaClick();
    void AnnullaClick();

    // "Annulla" and closing the window: when the text was edited, asks
    // before the edits are thrown away; No goes back to editing.
    void reject() override;

    static constexpr const char* MsgAbbandonaModifiche =
        "Il testo è stato modificato. Si vuole abbandonare le modifiche ?";

protected:
    void showEvent(QShowEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    void OnShow();

    TStoreTable& m_archivio;
    QString m_appDir;
    bool m_shown = false;
    bool m_archived = false;
    bool m_edited = false;
    // The text as it stands is already in ARCHIVIO (a "Continua" archived it
    // and then failed): the next "Continua" does not append it again.
    bool m_inArchive = false;
};

// The review step of IPosterUi: shows TfrmTx modally over request.FileTesto;
// "Continua" has done its work inside the window (ContinuaDone).
production::TReviewResult ReviewTextWindow(const production::TReviewRequest& request, TStoreTable& archivio,
                                           QWidget* parent = nullptr);

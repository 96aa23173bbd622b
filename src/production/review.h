#pragma once
// The text review step's own work, shared by the editing window TfrmTx and
// the headless workflow (coriva-cli, tests): loading the merged text
// (CaricaDocumento's checks) and what "Continua" does — the text optionally
// saved back to foreg.rtf and appended to ARCHIVIO, and always written as
// foreg.pdf through the rich-text PDF export.
#include <string>

#include <QString>

#include "production/fit_page.h"
#include "production/poster_ui.h"
#include "production/rich_page.h"
#include "text/conversions.h"

class QTextDocument;
class TStoreTable;

namespace production {

inline constexpr const char* ForegRtfName = "foreg.rtf";

inline constexpr const char* SalvaTestoCaption = "Salva testo";
inline constexpr const char* MsgSalvaTesto = "Si vuole salvare il testo in archivio per utilizzarlo in seguito ?";
inline constexpr const char* AperturaDocumentoCaption = "Apertura documento";
inline constexpr const char* MsgFileNonTrovato = "File non trovato";
// "Si è verificato un errore nell'apertura del documento." (Windows-1252)
inline constexpr const char* MsgErroreApertura = "Si \xE8 verificato un errore nell'apertura del documento.";

// Only the first page of the text goes on the poster: what the person is told
// when the text takes more (Italian, Unicode).
QString MsgTestoLungo(int pages);
// The same, saying what would be cut: "…e non compariranno le ultime N
// righe, dalla riga '…'." (the first form when nothing is known of it).
QString MsgTestoLungo(int pages, const TPageCut& cut);
// The question that offers to fit the text to one page.
inline constexpr const char* MsgAdattaPagina = "Si vuole ridurre il testo in modo che stia in una sola pagina ?";
// After the fit: the factor, in per cent; when even the smallest readable
// size does not fit.
QString MsgTestoRidotto(double scale);
QString MsgTestoNonRiducibile();
inline constexpr const char* TestoLungoCaption = "Testo troppo lungo";

enum class TLoadOutcome {
    Loaded,     // the file was read into the document
    EmptyPath,  // the path is blank: false without a message
    NotFound,   // warning "Apertura documento" / "File non trovato"
    Failed,     // error "Apertura documento" / MsgErroreApertura
};

struct TLoadResult {
    TLoadOutcome Outcome = TLoadOutcome::EmptyPath;
    // The page attributes the file gave (0 where none), in the editor's order.
    PageAttributes Attributes{};
    bool Ok() const { return Outcome == TLoadOutcome::Loaded; }
    // The box to show for NotFound and Failed (empty caption otherwise).
    TPosterMessage Message() const;
};

// CaricaDocumento's checks and load of an RTF file into doc (format 5). The
// document is emptied first; on NotFound and Failed it stays empty with the
// default page.
TLoadResult LoadTesto(const QString& path, QTextDocument& doc);

// Appends a row to ARCHIVIO: NOME := nome, DATA := day (no time of day),
// RTF := the bytes of rtfFile; posts it. Throws when the file cannot be read
// or the row cannot be posted (nothing is appended then).
void AppendToArchive(TStoreTable& archivio, const std::string& nome, const QString& rtfFile, text::TDateTime day);

// "Continua" after the "Salva testo" answer: on archive, the document is
// saved as RTF over request.FileTesto and appended to ARCHIVIO with the bytes
// of AppDir + foreg.rtf and today's date; in every case the document is
// written as AppDir + foreg.pdf. Each file is written whole or not at all;
// a failure throws (Exception, Italian message) and nothing after it runs.
// archived, when given, is set to true as soon as the row is in ARCHIVIO, so
// a caller that sees a later failure (the PDF) knows not to append it again.
void ContinuaTesto(const QTextDocument& doc, const TReviewRequest& request, bool archive, TStoreTable& archivio,
                   bool* archived = nullptr);

// The headless review: loads request.FileTesto as the editing window does
// (a missing or unreadable file gives an empty text, as in the window; the
// load's box goes to ui when given) and runs ContinuaTesto on it.
void ContinuaHeadless(const TReviewRequest& request, bool archive, TStoreTable& archivio, IPosterUi* ui = nullptr);

} // namespace production

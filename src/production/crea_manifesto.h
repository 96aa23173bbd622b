#pragma once
// CreaManifesto: the poster workflow, from the current template of _MANIF
// (fromTemplate true) or from the current archived text of ARCHIVIO (false)
// to AppDir + manifesto.pdf. It reaches the person only through IPosterUi
// (poster_ui.h), so it runs the same under the windows, coriva-cli and tests.
//
// Steps: empty-template check; the working files removed; the body's
// variables, InFile/OutFile; the questions (ChiediOpzioni); the table dialog
// of OPT 1 or 2; _foreg.mod; the engine (ProcessToFile) with mtICI, mtALIE
// or no data set; review (foreg.pdf, archive); the decoration question and
// the theme dialog; coat of arms, background, ComponiManifesto.
//
// Result: true when the run went through the composition; false when it
// stopped (empty template, a dialog cancelled, a PDF step that could not
// write its file — its message was shown). A failure of the template engine
// (or of a question name already taken by a variable) is not caught: its
// exception leaves CreaManifesto and the caller shows its message.
#include <string>
#include <vector>

#include <QString>

#include "app/ente.h"

#include "production/poster_ui.h"
#include "text/conversions.h"
#include "text/format_settings.h"

class Tdm;
class TBaseReport;
class TRtfReport;

namespace production {

inline constexpr const char* ForegModName = "_foreg.mod";

inline constexpr const char* ErroreCaption = "Errore";
// "Il manifesto selezionato è in fase di preparazione e sarà disponibile a breve" (Windows-1252)
inline constexpr const char* MsgInPreparazione =
    "Il manifesto selezionato \xE8 in fase di preparazione e sar\xE0 disponibile a breve";
inline constexpr const char* CreazioneManifestoCaption = "Creazione manifesto";
inline constexpr const char* MsgStemmaSfondo =
    "Si vuole aggiungere al manifesto lo stemma dell'ente e/o uno sfondo grafico ?";
// The largest merged text the poster road lays out, in two measures. A poster
// is one A4 page: its text is a few kilobytes (real templates are at most about
// 100 KB, pictures included). The text outside pictures is what the review
// window and the PDF export lay out, at about 10 s a megabyte: 1 MB is a
// hundred pages' worth and is laid out in seconds. Pictures are cheap to lay
// out but hex-coded at two bytes a byte: the whole file may take 8 MB, which
// holds pictures of up to 4 MB. A text beyond either (a runaway loop) would
// take the review window minutes and gigabytes and give nothing usable.
inline constexpr qint64 kMaxPosterRtfBytes = qint64(8) * 1024 * 1024;
inline constexpr qint64 kMaxPosterTextBytes = qint64(1) * 1024 * 1024;
// What the person is told when the merged text is beyond them (Windows-1252):
// bytes is the whole file, or the text outside pictures.
std::string MsgTestoTroppoGrande(qint64 bytes);
std::string MsgTestoTroppoLungo(qint64 textBytes);
// The bytes of an RTF text outside its picture groups ({\pict ...}).
qint64 RtfTextBytesOutsidePictures(const QByteArray& rtf);
// The text's PDF has no page, or nothing on its first one (Windows-1252).
inline constexpr const char* MsgTestoSenzaPagine =
    "Il testo del manifesto non ha prodotto alcuna pagina: il manifesto non \xE8 stato creato.";
inline constexpr const char* MsgTestoVuoto =
    "La prima pagina del testo del manifesto \xE8 vuota: il manifesto non \xE8 stato creato.";

// The theme without background.
inline constexpr const char* NessunoTheme = "NESSUNO";

// Deletes backg.pdf, foreg.rtf and foreg.pdf in appDir, in that order; a
// missing file or one that cannot be deleted is passed over. manifesto.pdf
// stays until the run's composition replaces it.
void CleanWorkingFiles(const QString& appDir);

// The body's further settings that templates can print, each a string
// variable set after the questions' answers: ENTE (the body's name),
// SIGLA_PROV, CAP, INDIRIZZO, CIVICO, TELEFONO, FAX, EMAIL, CODICE_CATASTALE
// (the Belfiore code) and CODICE_FISCALE. A template whose question already
// has one of these names keeps its answer: the setting is not added, so a
// template written before these names existed runs as it did.
struct TBodyVariable {
    const char* Name;
    std::string TEnte::*Member;
};
const std::vector<TBodyVariable>& FurtherBodyVariables();
// Every variable name SetBodyVariables sets, in its order.
std::vector<std::string> BodyVariableNames();

// ClearVariables, then CITTA, PROV, SINDACO, UFFICIALE, SITO_WEB, DATA
// ("dd/mm/yyyy" with the date separator of fs) and ANNORIF ("yyyy") as
// string variables, in that order.
void SetBodyVariables(TBaseReport& report, const TEnte& ente, text::TDateTime today,
                      const text::TFormatSettings& fs = text::TFormatSettings());
// The further body variables above, each unless a variable of its name
// exists (a question's answer); called after the questions.
void SetFurtherBodyVariables(TBaseReport& report, const TEnte& ente);

// The workflow with the given engine component.
bool CreaManifesto(Tdm& dm, TRtfReport& report, IPosterUi& ui, bool fromTemplate);
// The workflow with the data module's engine component RTF1.
bool CreaManifesto(Tdm& dm, IPosterUi& ui, bool fromTemplate);

} // namespace production

// CreaManifesto: the poster workflow, step by step.
#include "production/crea_manifesto.h"

#include <cctype>

#include <QFile>
#include <QFileInfo>

#include "app/datamodule.h"
#include "engine/rtf_report.h"
#include "production/composition.h"
#include "production/questions.h"
#include "production/review.h"
#include "text/clock.h"
#include "text/cp1252.h"

namespace production {

namespace {

std::string EngineFileName(const QString& path) { return path.toStdString(); }  // UTF-8, as the engine takes names

// A PDF step that could not write its file: its message ends the run.
bool StepFailed(IPosterUi& ui, const PdfStepResult& result)
{
    // A result that is ok gives false and shows nothing, so callers can write the test as "if
    // failed, return false".
    if (result.ok())
        return false;
    // Messages to the person are Windows-1252 throughout, while the PDF steps report in QString.
    // The text passes through UTF-8 on the way, and a character that Windows-1252 lacks does not
    // survive as it was.
    ui.ShowMessage({CreazioneManifestoCaption, text::Utf8ToCp1252Lossy(result.message.toUtf8().toStdString()), TPosterIcon::Error});
    return true;
}

// A picture left off the poster: its notice, the run goes on.
void ShowNotice(IPosterUi& ui, const PdfStepResult& result)
{
    // An empty notice means that the step had nothing to tell. The workflow calls this after
    // StepFailed has let the same result through, so a notice accompanies a step that succeeded.
    if (!result.notice.isEmpty())
        ui.ShowMessage({CreazioneManifestoCaption, text::Utf8ToCp1252Lossy(result.notice.toUtf8().toStdString()),
                        TPosterIcon::Warning});
}

// The merged text is beyond what the road lays out: its message ends the run.
bool TextTooBig(IPosterUi& ui, const QString& foregRtf)
{
    // The size is taken from the file's metadata first, so that a runaway text is turned away
    // before any of it is read into memory. A missing file has size 0 and goes on to the open
    // below.
    const qint64 size = QFileInfo(foregRtf).size();
    if (size > kMaxPosterRtfBytes) {
        ui.ShowMessage({ErroreCaption, MsgTestoTroppoGrande(size), TPosterIcon::Error});
        return true;
    }
    QFile file(foregRtf);
    if (!file.open(QIODevice::ReadOnly))
        return false;  // the review step reports a text it cannot read
    const qint64 text = RtfTextBytesOutsidePictures(file.read(kMaxPosterRtfBytes + 1));
    if (text <= kMaxPosterTextBytes)
        return false;
    ui.ShowMessage({ErroreCaption, MsgTestoTroppoLungo(text), TPosterIcon::Error});
    return true;
}

} // namespace

std::string MsgTestoTroppoGrande(qint64 bytes)
{
    // Rounded up, so that a file just over the limit does not read as equal to it: 8388609 bytes,
    // one more than 8 MB, are told as 9 MB against a maximum of 8.
    const qint64 mb = (bytes + 1024 * 1024 - 1) / (1024 * 1024);
    return "Il testo prodotto dal modello \xE8 troppo grande per un manifesto (" + std::to_string(mb)
         + " MB; al massimo " + std::to_string(kMaxPosterRtfBytes / (1024 * 1024))
         + " MB): il manifesto non \xE8 stato creato.";
}

std::string MsgTestoTroppoLungo(qint64 textBytes)
{
    // Rounded up for the same reason: 1048577 bytes are told as 1025 KB against a maximum of 1024.
    const qint64 kb = (textBytes + 1023) / 1024;
    return "Il testo prodotto dal modello \xE8 troppo lungo per un manifesto (" + std::to_string(kb)
         + " KB di testo; al massimo " + std::to_string(kMaxPosterTextBytes / 1024)
         + " KB): il manifesto non \xE8 stato creato.";
}

// One pass follows the depth of the braces and counts bytes, control words and braces included,
// not visible characters. In {\rtf1 a{\pict ff}b} the picture group is skipped with both its
// braces, which leaves 8 bytes before it and 2 after it: 10.
qint64 RtfTextBytesOutsidePictures(const QByteArray& rtf)
{
    qint64 count = 0;
    int depth = 0;
    int pictDepth = 0;  // the depth of the picture group being skipped, 0 when none
    const qsizetype n = rtf.size();
    for (qsizetype i = 0; i < n; ++i) {
        const char c = rtf[i];
        // An escaped brace or backslash is two bytes of text and must not move the depth. Taken
        // for a real brace, it would end a picture group too early or too late.
        if (c == '\\' && i + 1 < n && (rtf[i + 1] == '{' || rtf[i + 1] == '}' || rtf[i + 1] == '\\')) {
            if (pictDepth == 0)
                count += 2;
            ++i;
            continue;
        }
        if (c == '{') {
            ++depth;
            // The byte after the word must not be a letter, or a longer control word that begins
            // with the same letters would pass for a picture. The word has to follow the brace
            // directly.
            const bool pict = rtf.mid(i + 1, 5) == "\\pict"
                              && (i + 6 >= n || !std::isalpha(static_cast<unsigned char>(rtf[i + 6])));
            // Set by the outermost picture group alone: groups nested in it are skipped along with
            // it until the brace of this depth closes.
            if (pictDepth == 0 && pict)
                pictDepth = depth;
        } else if (c == '}') {
            // The depth is lowered here because the continue jumps over the common decrement. The
            // closing brace stays uncounted, as its opening one did.
            if (pictDepth != 0 && depth == pictDepth) {
                pictDepth = 0;
                --depth;
                continue;
            }
            --depth;
        }
        if (pictDepth == 0)
            ++count;
    }
    return count;
}

// The names are joined to appDir as it stands, so appDir has to end with its separator.
void CleanWorkingFiles(const QString& appDir)
{
    // The last poster stays until a new one replaces it whole (composition
    // writes manifesto.pdf through a temporary file): a run that is cancelled
    // or fails leaves it as it was.
    for (const char* name : {BackgPdfName, ForegRtfName, ForegPdfName})
        QFile::remove(appDir + name);
}

void SetBodyVariables(TBaseReport& report, const TEnte& ente, text::TDateTime today, const text::TFormatSettings& fs)
{
    // Removes what an earlier run left in the same report. An old answer would otherwise still be
    // found by SetFurtherBodyVariables and keep the setting of its name out.
    report.ClearVariables();
    report.AddStringVariable("CITTA", ente.Citta);
    report.AddStringVariable("PROV", ente.Provincia);
    report.AddStringVariable("SINDACO", ente.Sindaco);
    report.AddStringVariable("UFFICIALE", ente.Ufficiale);
    report.AddStringVariable("SITO_WEB", ente.SitoWeb);
    report.AddStringVariable("DATA", text::FormatDateTime("dd/mm/yyyy", today, fs));
    report.AddStringVariable("ANNORIF", text::FormatDateTime("yyyy", today, fs));
}

void SetFurtherBodyVariables(TBaseReport& report, const TEnte& ente)
{
    for (const TBodyVariable& v : FurtherBodyVariables())
        if (report.FindVariable(v.Name) == 0)
            report.AddStringVariable(v.Name, ente.*v.Member);
}

const std::vector<TBodyVariable>& FurtherBodyVariables()
{
    // Built once and handed out by reference. The member pointers let one table serve whichever
    // TEnte the caller passes.
    static const std::vector<TBodyVariable> variables = {
        {"ENTE", &TEnte::Denominazione},
        {"SIGLA_PROV", &TEnte::PrSigla},
        {"CAP", &TEnte::Cap},
        {"INDIRIZZO", &TEnte::Indirizzo},
        {"CIVICO", &TEnte::Civico},
        {"TELEFONO", &TEnte::Tel},
        {"FAX", &TEnte::Fax},
        {"EMAIL", &TEnte::Email},
        {"CODICE_CATASTALE", &TEnte::Belfiore},
        {"CODICE_FISCALE", &TEnte::CodFiscale},
    };
    return variables;
}

std::vector<std::string> BodyVariableNames()
{
    // Written out separately from SetBodyVariables: a variable added, renamed or moved there has
    // to be changed here too.
    return {"CITTA", "PROV", "SINDACO", "UFFICIALE", "SITO_WEB", "DATA", "ANNORIF"};
}

bool CreaManifesto(Tdm& dm, TRtfReport& report, IPosterUi& ui, bool fromTemplate)
{
    const QString appDir = dm.AppDir;

    // 1. Empty template.
    if (fromTemplate && dm.ttMANIF.BlobSize("RTF") < 1) {
        // This stop comes before the folder is cleaned, so the files of the run before are still
        // there afterwards.
        ui.ShowMessage({ErroreCaption, MsgInPreparazione, TPosterIcon::Error});
        return false;
    }

    // 2. Clean the folder.
    ui.Step("clean");
    CleanWorkingFiles(appDir);

    // 3. Prepare the text.
    std::string nome;
    const QString foregRtf = appDir + ForegRtfName;
    if (fromTemplate) {
        ui.Step("variables");
        SetBodyVariables(report, Ente, text::Date(), report.FormatSettings());
        // The template named here is written further down, after the questions and the table
        // dialog. It has to be in place by ProcessToFile.
        report.SetInFile(EngineFileName(appDir + ForegModName));
        report.SetOutFile(EngineFileName(foregRtf));

        if (!ChiediOpzioni(FillBodyMarks(dm.ttMANIF.AsString("INPUT"), Ente.Tel, Ente.Ufficiale), dm.ttSTORED, report, ui, report.FormatSettings()))
            return false;
        SetFurtherBodyVariables(report, Ente);

        // OPT picks the table: 1 edits mtICI, 2 edits mtALIE, and any other value skips the dialog
        // and later hands the engine an empty list.
        int opt = dm.ttMANIF.AsInteger("OPT");
        if (opt == 1) {
            ui.Step("table ICI");
            if (!ui.EditTable(1, dm.mtICI))
                return false;
        } else if (opt == 2) {
            ui.Step("table ALIE");
            if (!ui.EditTable(2, dm.mtALIE))
                return false;
        }

        ui.Step("template");
        if (!dm.ttMANIF.SaveBlobToFile("RTF", appDir + ForegModName)) {
            ui.ShowMessage({ErroreCaption, std::string("Il file ") + ForegModName + " non pu\xF2 essere scritto",
                            TPosterIcon::Error});
            return false;
        }
        nome = dm.ttMANIF.AsString("NOME");

        // This choice has to match the one above, so that the engine merges the table the person
        // has just edited.
        opt = dm.ttMANIF.AsInteger("OPT");
        std::vector<TDataSet*> dataSets;
        if (opt == 1)
            dataSets.push_back(&dm.mtICI);
        else if (opt == 2)
            dataSets.push_back(&dm.mtALIE);
        ui.Step("engine");
        report.SetCharset(0);  // the merged text is Windows-1252: other programs read it right
        report.ProcessToFile(dataSets);  // an engine failure leaves here as its exception
        // Tested before the review, because the review is what would lay out the oversized text.
        if (TextTooBig(ui, foregRtf))
            return false;
    } else {
        ui.Step("archived text");
        // An archived text is already merged: it needs no variables, questions or engine, and
        // enters the review under the same file name as a fresh one.
        if (!dm.ttARCHIVIO.SaveBlobToFile("RTF", foregRtf)) {
            ui.ShowMessage({ErroreCaption, std::string("Il file ") + ForegRtfName + " non pu\xF2 essere scritto",
                            TPosterIcon::Error});
            return false;
        }
        nome = dm.ttARCHIVIO.AsString("NOME");
        if (TextTooBig(ui, foregRtf))
            return false;
    }

    // 4. Review.
    ui.Step("review");
    const TReviewRequest review{foregRtf, nome, appDir};
    const TReviewResult reviewed = ui.ReviewText(review);
    if (!reviewed.Ok)
        return false;
    // The window may already have carried out this part itself. It is done here just when it has
    // not, and before the checks below, which read foreg.pdf.
    if (!reviewed.ContinuaDone)
        ContinuaHeadless(review, reviewed.Archive, dm.ttARCHIVIO, &ui);
    // A text that came out as no page, or as a blank one, is no poster.
    const QString foregPdf = appDir + ForegPdfName;
    if (PdfPageCount(foregPdf) < 1) {
        ui.ShowMessage({ErroreCaption, MsgTestoSenzaPagine, TPosterIcon::Error});
        return false;
    }
    if (!PdfFirstPageHasContent(foregPdf)) {
        ui.ShowMessage({ErroreCaption, MsgTestoVuoto, TPosterIcon::Error});
        return false;
    }

    // 5. Decoration question.
    bool stemma = false;
    QString fileSfondo;
    ui.Step("decoration");
    const TPosterAnswer decoration = ui.Choose({CreazioneManifestoCaption, MsgStemmaSfondo, TPosterIcon::Question});
    if (decoration == TPosterAnswer::Cancel)
        return false;
    if (decoration == TPosterAnswer::No) {
        // Moves the table's current record, because the background step reads its PDF from
        // whichever record is current.
        dm.ttMODELLI.LocateText("NOME", NessunoTheme, false);
    } else {
        ui.Step("theme");
        const TThemeResult theme = ui.ChooseTheme({&dm.ttMODELLI, &Ente, appDir, &dm.InsStemma});
        if (!theme.Ok)
            return false;
        fileSfondo = theme.FileSfondo;
        stemma = theme.insstemma;
        // Returns to the theme that was chosen, for the same reason. Without a valid bookmark the
        // current record stays where the dialog left it.
        if (theme.Modello && dm.ttMODELLI.BookmarkValid(*theme.Modello))
            dm.ttMODELLI.GotoBookmark(*theme.Modello);
    }

    // 6. Compose.
    if (stemma) {
        ui.Step("coat of arms");
        // Stamped before the composition, which is given just the folder and the document's title
        // and author: the coat of arms has to be in foreg.pdf by then.
        const StampResult stamped = StampCoatOfArms(appDir + ForegPdfName, Ente.Logo);
        if (StepFailed(ui, stamped))
            return false;
        ShowNotice(ui, stamped);
    }
    ui.Step("background");
    const QByteArray themePdf = dm.ttMODELLI.IsEmpty() ? QByteArray() : dm.ttMODELLI.AsBlob("PDF");
    const BackgroundResult background = MakeBackground(appDir + BackgPdfName, fileSfondo, themePdf);
    if (StepFailed(ui, background))
        return false;
    ShowNotice(ui, background);
    ui.Step("compose");
    PosterInfo info;
    // Names are stored in Windows-1252 and fromStdString reads UTF-8, so an accented letter would
    // be garbled without the conversion.
    info.title = QString::fromStdString(text::Cp1252ToUtf8(nome));
    info.author = QString::fromStdString(text::Cp1252ToUtf8(Ente.Denominazione));
    if (StepFailed(ui, ComponiManifesto(appDir, info)))
        return false;

    // 7.
    return true;
}

bool CreaManifesto(Tdm& dm, IPosterUi& ui, bool fromTemplate)
{
    return CreaManifesto(dm, dm.RTF1, ui, fromTemplate);
}

} // namespace production

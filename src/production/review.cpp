// The review step's own work: loading the merged text and "Continua".
#include "production/review.h"

#include "production/page_parts.h"

#include <QFile>
#include <QFileInfo>
#include <QTextDocument>

#include "app/store.h"
#include "production/pdf_export.h"
#include "production/rtf_reader.h"
#include "production/rtf_writer.h"
#include "text/clock.h"
#include "text/errors.h"

namespace production {

namespace {

// "Il file X non può essere scritto" (Windows-1252), with the likely reasons:
// the cause's own text is the system's English and does not reach the person.
[[noreturn]] void CannotWrite(const QString& path, const std::exception& /*cause*/)
{
    // A hexadecimal escape takes in all hexadecimal digits that follow it. The space after \xF2
    // ends it here; a letter from a to f in that place would change the character.
    throw Exception("Il file " + QFileInfo(path).fileName().toStdString() +
                    " non pu\xF2 essere scritto: il file potrebbe essere aperto in un altro programma (ad esempio "
                    "il visualizzatore PDF), la cartella del programma potrebbe essere protetta da scrittura "
                    "oppure il disco potrebbe essere pieno.");
}

} // namespace

TPosterMessage TLoadResult::Message() const
{
    // Loaded and EmptyPath share the empty message, so callers test the outcome before showing a
    // box.
    switch (Outcome) {
    case TLoadOutcome::NotFound: return {AperturaDocumentoCaption, MsgFileNonTrovato, TPosterIcon::Warning};
    case TLoadOutcome::Failed: return {AperturaDocumentoCaption, MsgErroreApertura, TPosterIcon::Error};
    default: return {};
    }
}

TLoadResult LoadTesto(const QString& path, QTextDocument& doc)
{
    TLoadResult result;
    // The document and its page are reset before the path is checked, so an early return cannot
    // leave the previous text in place.
    doc.clear();
    ClearPageParts(doc);
    ApplyPageSetup(doc, DefaultPageSetup());
    if (path.trimmed().isEmpty()) {
        result.Outcome = TLoadOutcome::EmptyPath;
        return result;
    }
    if (!QFileInfo(path).isFile()) {
        result.Outcome = TLoadOutcome::NotFound;
        return result;
    }
    const RtfReadResult read = ReadRtfFile(path, doc);
    if (!read.loaded) {
        result.Outcome = TLoadOutcome::Failed;
        return result;
    }
    result.Outcome = TLoadOutcome::Loaded;
    result.Attributes = read.pageAttributes;
    return result;
}

void AppendToArchive(TStoreTable& archivio, const std::string& nome, const QString& rtfFile, text::TDateTime day)
{
    QFile file(rtfFile);
    if (!file.open(QIODevice::ReadOnly))
        throw Exception("Il file " + QFileInfo(rtfFile).fileName().toStdString() + " non pu\xF2 essere letto" +
                        (file.error() == QFileDevice::PermissionsError ? ": accesso negato." : "."));
    // The bytes are read before the row is begun, so a file that cannot be opened leaves no
    // half-filled row in the table.
    const QByteArray rtf = file.readAll();
    archivio.Append();
    try {
        archivio.SetAsString("NOME", nome);
        archivio.SetAsDate("DATA", day);
        archivio.SetAsBlob("RTF", rtf);
        archivio.Post();
    } catch (...) {
        // Cancel is called only while the row is still being edited. The original exception then
        // goes on to the caller unchanged.
        if (archivio.Editing())
            archivio.Cancel();
        throw;
    }
}

QString MsgTestoLungo(int pages)
{
    return QStringLiteral("Il testo occupa %1 pagine: sul manifesto andr\u00E0 solo la prima pagina, il testo delle "
                          "pagine successive non comparir\u00E0.")
        .arg(pages);
}

QString MsgTestoLungo(int pages, const TPageCut& cut)
{
    // Without a known number of cut lines the general message is used, which avoids announcing
    // zero lines.
    if (cut.Lines < 1)
        return MsgTestoLungo(pages);
    // The description of the cut is inserted last, so a "%1" within the quoted text is not taken
    // for a placeholder. One line takes the singular verb, more take the plural.
    return QStringLiteral("Il testo occupa %1 pagine: sul manifesto andr\u00E0 solo la prima pagina e non %2 %3.")
        .arg(pages)
        .arg(cut.Lines == 1 ? QStringLiteral("comparir\u00E0") : QStringLiteral("compariranno"))
        .arg(DescribeCut(cut));
}

QString MsgTestoRidotto(double scale)
{
    // The factor is rounded to a whole per cent: 0.876 is shown as 88%. The second percent sign in
    // "%1%" is literal.
    return QStringLiteral("Il testo \u00E8 stato ridotto al %1%: ora sta in una pagina. Controllarlo e premere "
                          "\u00ABContinua\u00BB per proseguire.")
        .arg(qRound(scale * 100));
}

QString MsgTestoNonRiducibile()
{
    return QStringLiteral("Il testo non sta in una pagina neanche ridotto al %1%: accorciarlo, oppure continuare "
                          "con la sola prima pagina.")
        .arg(qRound(kMinimumFitScale * 100));
}

void ContinuaTesto(const QTextDocument& doc, const TReviewRequest& request, bool archive, TStoreTable& archivio,
                   bool* archived)
{
    if (archive) {
        try {
            // Saving comes first because AppendToArchive reads its bytes from disk. The row holds
            // this document's text provided that FileTesto names the same file as AppDir +
            // foreg.rtf.
            SaveRtfFile(doc, request.FileTesto);
        } catch (const std::exception& e) {
            CannotWrite(request.FileTesto, e);
        }
        // The call stands outside the try block, so its own messages reach the caller. AppDir must
        // end with a separator, since the file name is joined to it directly.
        AppendToArchive(archivio, request.NomeTesto, request.AppDir + ForegRtfName, text::Date());
        if (archived)
            *archived = true;
    }
    const QString pdf = request.AppDir + "foreg.pdf";
    try {
        ExportPdf(doc, pdf);
    } catch (const TextTooLongError&) {
        throw Exception("Il testo \xE8 troppo lungo per essere impaginato: il file " + QFileInfo(pdf).fileName().toStdString()
                        + " non \xE8 stato scritto.");
    } catch (const std::exception& e) {
        CannotWrite(pdf, e);
    }
}

void ContinuaHeadless(const TReviewRequest& request, bool archive, TStoreTable& archivio, IPosterUi* ui)
{
    QTextDocument doc;
    const TLoadResult loaded = LoadTesto(request.FileTesto, doc);
    // A blank path is passed over in silence. After any unsuccessful load the run still continues
    // with doc, so the PDF is attempted even then.
    if (ui && (loaded.Outcome == TLoadOutcome::NotFound || loaded.Outcome == TLoadOutcome::Failed))
        ui->ShowMessage(loaded.Message());
    ContinuaTesto(doc, request, archive, archivio);
}

} // namespace production

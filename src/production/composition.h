#pragma once
// The poster's PDF steps, in the order the workflow runs them:
//   1. StampCoatOfArms  - the body's coat of arms on page 1 of foreg.pdf (when asked for);
//   2. MakeBackground   - backg.pdf from a picture, or the theme's stored PDF, or nothing;
//   3. ComponiManifesto - the first page of foreg.pdf laid over backg.pdf -> manifesto.pdf.
// Each step opens its own documents and releases them when it ends. Paths are file names
// as Qt sees them. Every file is written whole or not at all (a temporary file in the same
// folder, then a rename), and a file that could not be written is reported in the result,
// never passed over: the caller shows `message` to the person and ends the run.
// Missing or unreadable optional inputs (a picture that cannot be decoded, no backg.pdf,
// an empty theme PDF) are not failures. A picture that was named but cannot be used is
// left off with a notice for the person (`notice`); no coat of arms set, no background
// chosen or no backg.pdf are silent.
#include <QByteArray>
#include <QDateTime>
#include <QString>

#include <string>
#include <string_view>

namespace production {

// Working files of the poster pipeline, in the program folder.
inline constexpr const char* ForegPdfName = "foreg.pdf";
inline constexpr const char* BackgPdfName = "backg.pdf";
inline constexpr const char* ManifestoPdfName = "manifesto.pdf";

// Pictures read for the poster (coat of arms, background): the largest file read, the
// most pixels a picture's header may claim, and the most memory one decoding may take.
// Pictures bigger than the page needs are read scaled down when their format can (JPEG);
// a progressive JPEG still keeps all its coefficients while it decodes, about 4.5 bytes
// a pixel: 50 million pixels (a 50-megapixel phone photo) stay under 300 MB.
inline constexpr qint64 kMaxPosterPictureBytes = qint64(64) * 1024 * 1024;
inline constexpr qint64 kMaxPosterPicturePixels = 50'000'000;
inline constexpr int kPosterPictureAllocationMb = 128;

// Lengths: millimetres to PDF points.
inline constexpr double PointsPerMm = 72.0 / 25.4;

// Outcome of a step that reads and writes PDF files.
struct PdfStepResult {
    // Italian text for the person when the step failed (file not written, text page not
    // readable); empty on success.
    QString message;
    // English cause for logs and tests (the PDF library's or the file system's words).
    QString detail;
    // True when the step wrote its target file.
    bool written = false;
    // Italian notice for the person when a picture named for the poster (coat of arms,
    // background) was left off: what it was, why, and that the poster is made without it.
    // The step itself went through; empty when nothing was left off.
    QString notice;

    bool ok() const { return message.isEmpty(); }
};

// ---- Coat of arms --------------------------------------------------------------------

// The quote cleaning of ENTE\LOGO: a leading double quote is removed; then, if the text
// left is not empty and ends with a double quote, that one is removed too. Not idempotent
// ("\"\"a\"\"" -> "\"a\""): clean once and store the result back.
std::string CleanLogoPath(std::string_view logo);
QString CleanLogoPath(const QString& logo);

struct StampResult : PdfStepResult {
    bool stamped = false;  // the picture was painted on page 1
};

// Stamps the picture at `picturePath` (already cleaned) on page 1 of `foregPdf`: an image
// XObject (alpha kept as a soft mask) stretched to the 20 x 20 mm square 10 mm from the
// left and top edges, over the page's content. The file is saved whether or not a picture
// was painted (no path, a missing file, an unreadable picture: no coat of arms, no message).
// A foreg.pdf that cannot be read, or a save that fails, is a failure.
StampResult StampCoatOfArmsFromFile(const QString& foregPdf, const QString& picturePath);

// The workflow's step: cleans `enteLogo` (ENTE\LOGO, Windows-1252) in place, so that the
// setting keeps the cleaned path, then stamps the picture it names.
StampResult StampCoatOfArms(const QString& foregPdf, std::string& enteLogo);

// ---- Background ----------------------------------------------------------------------

enum class BackgroundKind {
    None,          // no picture and an empty theme PDF: no backg.pdf written
    Picture,       // the picture painted centred on a new A4 page
    BlankPicture,  // the picture could not be decoded: a blank A4 page
    ThemePdf,      // the theme's stored PDF written unchanged
};

struct BackgroundResult : PdfStepResult {
    BackgroundKind kind = BackgroundKind::None;
};

// Makes `backgPdf`. When `fileSfondo` names an existing file, a new one-page A4 document
// gets the picture, its pixel width and height taken as millimetres, each capped on its
// own at 99 % of the page (207.9 x 294.03 mm), centred. Otherwise a non-empty `themePdf`
// (the PDF field of the current _MODELLI row) is written byte for byte. Otherwise nothing
// is written (the workflow deleted backg.pdf at the start of the run).
BackgroundResult MakeBackground(const QString& backgPdf, const QString& fileSfondo,
                                const QByteArray& themePdf);

// ---- Composition ---------------------------------------------------------------------

struct ComposeResult : PdfStepResult {
    bool blankBase = false;    // backg.pdf missing, unreadable or without pages: a blank page
    int foregroundPages = 0;   // pages the text had (only the first is used)
};

// What the poster file says about itself (its document information and language).
struct PosterInfo {
    QString title;       // the template's (or archived text's) name
    QString author;      // the body's name
    QDateTime made;      // the moment the poster is made; invalid: now
};

// The document information of a poster: Title, Author, Creator and Producer naming the
// program and its version, CreationDate and ModDate (local time with its offset from UTC),
// and the document language it-IT.
inline constexpr const char* PosterLanguage = "it-IT";
QString PosterCreator();  // "Coriva 4.10"
// A PDF date "D:YYYYMMDDHHmmSS+HH'mm'" of a moment, in local time.
std::string PdfDate(const QDateTime& when);

// Lays the first page of `foregPdf` over page 1 of `backgPdf` (or, without a background,
// over a blank page of the text page's own size), stretched to page 1's media box in each
// direction on its own, and writes the result as `manifestoPdf`, replacing any file of
// that name, with `info` as its document information. A text that cannot be read, or a
// manifesto that cannot be written (held open by a viewer), is a failure; the old
// manifesto then stays as it was.
ComposeResult ComposePoster(const QString& backgPdf, const QString& foregPdf,
                            const QString& manifestoPdf, const PosterInfo& info = {});

// ComposePoster on the working files of the program folder `appDir` (with or without a
// trailing separator).
ComposeResult ComponiManifesto(const QString& appDir, const PosterInfo& info = {});

// The number of pages of a PDF file; 0 when it cannot be read.
int PdfPageCount(const QString& path);

// True when page 1 of a PDF file puts any mark on the page (text, a picture, a painted
// path); false for a page with nothing on it, no page, or a file that cannot be read.
bool PdfFirstPageHasContent(const QString& path);

// ---- For tests -----------------------------------------------------------------------

// Makes every following save fail after `bytes` bytes have been written to the temporary
// file, as a full disk would; a negative value restores normal saving.
void SetSaveFaultAfterBytes(qint64 bytes);

}  // namespace production

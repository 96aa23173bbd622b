// The poster's PDF steps on libqpdf: coat of arms, background, composition.
// qpdf stays inside this file; callers see paths, bytes and results (composition.h).
#include "production/composition.h"
#include "production/jpeg_frame.h"

#include "app/version.h"
#include "text/cp1252.h"

#include <qpdf/Buffer.hh>
#include <qpdf/QPDF.hh>
#include <qpdf/QPDFObjectHandle.hh>
#include <qpdf/QPDFPageDocumentHelper.hh>
#include <qpdf/QPDFPageObjectHelper.hh>
#include <qpdf/QPDFWriter.hh>

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QImageReader>
#include <QSaveFile>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <exception>
#include <memory>
#include <new>
#include <optional>
#include <set>
#include <vector>
#include <string>

namespace production {

namespace {

qint64 g_saveFaultAfterBytes = -1;

// ---- Messages ------------------------------------------------------------------------

QString ReadFailedMessage(const QString& path)
{
    return QStringLiteral("Impossibile leggere il file %1: il testo del manifesto non è disponibile.")
        .arg(QFileInfo(path).fileName());
}

QString SaveFailedMessage(const QString& path)
{
    return QStringLiteral("Impossibile salvare il file %1.\r\n"
                          "Il file potrebbe essere aperto in un altro programma (ad esempio il "
                          "visualizzatore PDF) oppure il disco potrebbe essere pieno.")
        .arg(QFileInfo(path).fileName());
}

// ---- Files ---------------------------------------------------------------------------

std::optional<QByteArray> ReadWhole(const QString& path)
{
    QFile f(path);
    if (!QFileInfo(path).isFile() || !f.open(QIODevice::ReadOnly))
        return std::nullopt;
    return f.readAll();
}

// Writes `size` bytes to a temporary file beside `path` and renames it over `path`.
// On any failure the temporary file is removed and `path` keeps what it had.
bool SaveWhole(const QString& path, const char* data, qint64 size, QString& detail)
{
    QSaveFile f(path);
    f.setDirectWriteFallback(false);
    if (!f.open(QIODevice::WriteOnly)) {
        detail = QStringLiteral("cannot create a temporary file for %1: %2").arg(path, f.errorString());
        return false;
    }
    qint64 toWrite = size;
    bool faulted = false;
    if (g_saveFaultAfterBytes >= 0 && size > g_saveFaultAfterBytes) {
        toWrite = g_saveFaultAfterBytes;
        faulted = true;
    }
    if (f.write(data, toWrite) != toWrite || faulted) {
        detail = faulted ? QStringLiteral("writing %1 failed: no space left on device").arg(path)
                         : QStringLiteral("writing %1 failed: %2").arg(path, f.errorString());
        f.cancelWriting();
        return false;
    }
    if (!f.commit()) {
        detail = QStringLiteral("cannot replace %1: %2").arg(path, f.errorString());
        return false;
    }
    return true;
}

// The cause of a failure for the detail; memory that ran out says so first, so that the
// person is not told of a full disk (FailedMessage).
QString What(const std::exception& e)
{
    if (dynamic_cast<const std::bad_alloc*>(&e))
        return QStringLiteral("out of memory");
    return QString::fromLocal8Bit(e.what());
}

// The person's message for a step that could not write `path`, by its cause.
QString FailedMessage(const QString& path, const QString& detail)
{
    if (detail.contains(QLatin1String("out of memory")))
        return QStringLiteral("Memoria insufficiente per preparare il file %1: chiudere altri programmi e riprovare.")
            .arg(QFileInfo(path).fileName());
    return SaveFailedMessage(path);
}

// Serialises `pdf` in memory, then saves it whole.
bool WritePdf(QPDF& pdf, const QString& path, QString& detail)
{
    std::shared_ptr<Buffer> buffer;
    try {
        QPDFWriter writer(pdf);
        writer.setOutputMemory();
        // Soft masks and transparency groups are PDF 1.4; a base made here says 1.3.
        writer.setMinimumPDFVersion("1.4");
        // The program's files are never encrypted, whatever a theme PDF was.
        writer.setPreserveEncryption(false);
        writer.write();
        buffer = writer.getBufferSharedPointer();
    } catch (const std::exception& e) {
        detail = QStringLiteral("cannot write the PDF for %1: %2").arg(path, What(e));
        return false;
    }
    return SaveWhole(path, reinterpret_cast<const char*>(buffer->getBuffer()),
                     static_cast<qint64>(buffer->getSize()), detail);
}

// Parses a PDF held in `bytes`; `bytes` must outlive `pdf` (qpdf reads it lazily).
bool OpenPdf(QPDF& pdf, const QByteArray& bytes, const QString& path, QString& detail)
{
    try {
        const QByteArray description = QFile::encodeName(path);
        pdf.processMemoryFile(description.constData(), bytes.constData(),
                              static_cast<size_t>(bytes.size()));
        return true;
    } catch (const std::exception& e) {
        detail = QStringLiteral("cannot read %1: %2").arg(path, What(e));
        return false;
    }
}

// A PDF file opened for reading: its bytes live as long as the document, as
// qpdf reads them lazily (declared first, so destroyed last).
struct TOpenedPdf {
    QByteArray bytes;
    QPDF pdf;

    // False, with detail set, when the file cannot be read or parsed.
    bool Open(const QString& path, QString& detail)
    {
        std::optional<QByteArray> read = ReadWhole(path);
        if (!read) {
            detail = QStringLiteral("cannot open %1").arg(path);
            return false;
        }
        bytes = std::move(*read);
        return OpenPdf(pdf, bytes, path, detail);
    }
};

// ---- Numbers in content streams ------------------------------------------------------

double RoundTo(double value, int decimals)
{
    const double scale = std::pow(10.0, decimals);
    return std::round(value * scale) / scale;
}

// A number as PDF content text: fixed notation, at most `decimals` decimals, no
// trailing zeros, independent of the C locale.
std::string Num(double value, int decimals = 3)
{
    char buf[64];
    auto [end, ec] = std::to_chars(buf, buf + sizeof buf, RoundTo(value, decimals),
                                   std::chars_format::fixed, decimals);
    if (ec != std::errc())
        return "0";
    std::string s(buf, end);
    if (s.find('.') != std::string::npos) {
        while (s.back() == '0')
            s.pop_back();
        if (s.back() == '.')
            s.pop_back();
    }
    if (s == "-0")
        s = "0";
    return s;
}

double Mm(double millimetres)
{
    return RoundTo(millimetres * PointsPerMm, 3);
}

// ---- Pages ---------------------------------------------------------------------------

struct Box {
    double llx = 0, lly = 0, urx = 0, ury = 0;
    double width() const { return urx - llx; }
    double height() const { return ury - lly; }
};

std::optional<Box> MediaBoxOf(QPDFPageObjectHelper& page)
{
    QPDFObjectHandle mb = page.getMediaBox();
    if (!mb.isRectangle())
        return std::nullopt;
    const QPDFObjectHandle::Rectangle r = mb.getArrayAsRectangle();
    Box b{std::min(r.llx, r.urx), std::min(r.lly, r.ury), std::max(r.llx, r.urx),
          std::max(r.lly, r.ury)};
    if (!(b.width() > 0) || !(b.height() > 0))
        return std::nullopt;
    return b;
}

QPDFObjectHandle RectangleArray(double llx, double lly, double urx, double ury)
{
    auto n = [](double v) { return QPDFObjectHandle::parse(Num(v)); };
    QPDFObjectHandle a = QPDFObjectHandle::newArray();
    a.appendItem(n(llx));
    a.appendItem(n(lly));
    a.appendItem(n(urx));
    a.appendItem(n(ury));
    return a;
}

// Adds a page of the given size with empty content to `pdf` (an emptyPDF()).
void AddBlankPage(QPDF& pdf, double width, double height)
{
    QPDFObjectHandle page = QPDFObjectHandle::newDictionary();
    page.replaceKey("/Type", QPDFObjectHandle::newName("/Page"));
    page.replaceKey("/MediaBox", RectangleArray(0, 0, width, height));
    page.replaceKey("/Resources", QPDFObjectHandle::newDictionary());
    page.replaceKey("/Contents", QPDFObjectHandle::newStream(&pdf, std::string()));
    QPDFPageDocumentHelper(pdf).addPage(QPDFPageObjectHelper(pdf.makeIndirectObject(page)), false);
}

// Puts `xobject` into the page's /XObject resources under a fresh name ("/Im1", "/Fx1"...).
std::string AddXObjectResource(QPDFPageObjectHelper& page, const std::string& prefix,
                               QPDFObjectHandle xobject)
{
    QPDFObjectHandle resources = page.getAttribute("/Resources", true);
    if (!resources.isDictionary()) {
        resources = QPDFObjectHandle::newDictionary();
        page.getObjectHandle().replaceKey("/Resources", resources);
    }
    QPDFObjectHandle xobjects = resources.getKey("/XObject");
    if (!xobjects.isDictionary()) {
        xobjects = QPDFObjectHandle::newDictionary();
        resources.replaceKey("/XObject", xobjects);
    }
    int suffix = 1;
    const std::string name = resources.getUniqueResourceName(prefix, suffix);
    xobjects.replaceKey(name, xobject);
    return name;
}

// Paints `xobject` with the matrix a 0 0 d e f over the page's existing content. The
// existing content is wrapped in q ... Q first: pages made by Qt start with an unbalanced
// transformation that would otherwise apply to what we add.
void PaintOver(QPDF& pdf, QPDFPageObjectHelper& page, const std::string& name, double a,
               double d, double e, double f, int scaleDecimals)
{
    page.addPageContents(QPDFObjectHandle::newStream(&pdf, "q\n"), true);
    const std::string paint = "\nQ\nq\n" + Num(a, scaleDecimals) + " 0 0 " +
                              Num(d, scaleDecimals) + " " + Num(e) + " " + Num(f) + " cm\n" +
                              name + " Do\nQ\n";
    page.addPageContents(QPDFObjectHandle::newStream(&pdf, paint), false);
}

// ---- Pictures ------------------------------------------------------------------------

QPDFObjectHandle ImageDictionary(int width, int height, const char* colorSpace)
{
    QPDFObjectHandle dict = QPDFObjectHandle::newDictionary();
    dict.replaceKey("/Type", QPDFObjectHandle::newName("/XObject"));
    dict.replaceKey("/Subtype", QPDFObjectHandle::newName("/Image"));
    dict.replaceKey("/Width", QPDFObjectHandle::newInteger(width));
    dict.replaceKey("/Height", QPDFObjectHandle::newInteger(height));
    dict.replaceKey("/ColorSpace", QPDFObjectHandle::newName(colorSpace));
    dict.replaceKey("/BitsPerComponent", QPDFObjectHandle::newInteger(8));
    return dict;
}

QPDFObjectHandle NewImageStream(QPDF& pdf, std::string samples, int width, int height,
                                const char* colorSpace)
{
    QPDFObjectHandle stream = QPDFObjectHandle::newStream(&pdf);
    stream.replaceDict(ImageDictionary(width, height, colorSpace));
    // Unfiltered samples: the writer compresses them (Flate).
    stream.replaceStreamData(samples, QPDFObjectHandle::newNull(), QPDFObjectHandle::newNull());
    return stream;
}

// Grey pictures (also those decoded to 32-bit pixels, as GIFs are) go in as DeviceGray.
// The scan stops at the first coloured pixel.
bool IsGray(const QImage& image)
{
    return image.isGrayscale();
}

// The picture as an image XObject of `pdf`: 8-bit DeviceRGB (DeviceGray for grey
// pictures), rows copied one by one (QImage pads its rows), and any transparency as an
// 8-bit /SMask image.
QPDFObjectHandle AddImageXObject(QPDF& pdf, const QImage& picture)
{
    const int w = picture.width();
    const int h = picture.height();

    if (picture.hasAlphaChannel()) {
        const QImage argb = picture.convertToFormat(QImage::Format_ARGB32);
        std::string rgb(static_cast<size_t>(w) * h * 3, '\0');
        std::string alpha(static_cast<size_t>(w) * h, '\0');
        bool translucent = false;
        char* out = rgb.data();
        char* outA = alpha.data();
        for (int y = 0; y < h; ++y) {
            const QRgb* row = reinterpret_cast<const QRgb*>(argb.constScanLine(y));
            for (int x = 0; x < w; ++x) {
                const QRgb px = row[x];
                *out++ = static_cast<char>(qRed(px));
                *out++ = static_cast<char>(qGreen(px));
                *out++ = static_cast<char>(qBlue(px));
                *outA++ = static_cast<char>(qAlpha(px));
                translucent = translucent || qAlpha(px) != 255;
            }
        }
        QPDFObjectHandle image = NewImageStream(pdf, std::move(rgb), w, h, "/DeviceRGB");
        if (translucent)
            image.getDict().replaceKey("/SMask",
                                       NewImageStream(pdf, std::move(alpha), w, h, "/DeviceGray"));
        return image;
    }

    const bool gray = IsGray(picture);
    const QImage pixels =
        picture.convertToFormat(gray ? QImage::Format_Grayscale8 : QImage::Format_RGB888);
    const size_t rowBytes = static_cast<size_t>(w) * (gray ? 1 : 3);
    std::string samples(rowBytes * h, '\0');
    for (int y = 0; y < h; ++y)
        std::copy_n(reinterpret_cast<const char*>(pixels.constScanLine(y)), rowBytes,
                    samples.data() + rowBytes * y);
    return NewImageStream(pdf, std::move(samples), w, h, gray ? "/DeviceGray" : "/DeviceRGB");
}

// A picture file read for the poster: its image XObject, the picture's own size in
// pixels (the geometry of the background counts them as millimetres, also when the
// picture was read scaled down), or why it cannot be used.
struct PictureRead {
    std::optional<QPDFObjectHandle> image;
    QSize size;
    QString refusal;  // Italian, for the person: "il file è troppo grande (…)"
};

// Reads the picture at `path` as an image XObject of `pdf` (JPEG, PNG, BMP, GIF, ...
// recognised by content, whatever the file's suffix). The file's size is checked before
// anything is read; the size its header claims before anything is decoded; a picture
// with more pixels than `maxSide` x `maxSide` allows is read scaled down to fit (the
// page needs no more), and no decoding may take more memory than the reader's limit.
// A grey or RGB JPEG read at its own size goes in as it is (DCTDecode); every other
// picture goes in as decoded samples.
PictureRead ReadPicture(QPDF& pdf, const QString& path, int maxSide)
{
    PictureRead result;
    const QFileInfo info(path);
    if (!info.exists()) {
        result.refusal = QStringLiteral("il file non esiste");
        return result;
    }
    if (!info.isFile()) {
        result.refusal = QStringLiteral("non è un file");
        return result;
    }
    if (info.size() > kMaxPosterPictureBytes) {
        result.refusal = QStringLiteral("il file è troppo grande (%1 MB; al massimo %2 MB)")
                             .arg(info.size() / (1024 * 1024))
                             .arg(kMaxPosterPictureBytes / (1024 * 1024));
        return result;
    }
    std::optional<QByteArray> bytes = ReadWhole(path);
    if (!bytes || bytes->isEmpty()) {
        result.refusal = QStringLiteral("il file non può essere letto");
        return result;
    }
    QBuffer buffer(&*bytes);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    reader.setAllocationLimit(kPosterPictureAllocationMb);
    const QSize claimed = reader.size();
    if (!claimed.isValid() || claimed.isEmpty()) {
        result.refusal = QStringLiteral("il file non contiene un'immagine leggibile");
        return result;
    }
    if (qint64(claimed.width()) * claimed.height() > kMaxPosterPicturePixels) {
        result.refusal = QStringLiteral("l'immagine è troppo grande (%1 x %2 pixel)")
                             .arg(claimed.width())
                             .arg(claimed.height());
        return result;
    }
    result.size = claimed;
    QSize target = claimed;
    if (claimed.width() > maxSide || claimed.height() > maxSide)
        target = claimed.scaled(maxSide, maxSide, Qt::KeepAspectRatio).expandedTo(QSize(1, 1));
    if (target != claimed)
        reader.setScaledSize(target);
    const QImage picture = reader.read();
    if (picture.isNull()) {
        result.refusal = reader.error() == QImageReader::InvalidDataError ||
                                 reader.error() == QImageReader::UnsupportedFormatError
                             ? QStringLiteral("il file non contiene un'immagine leggibile")
                             : QStringLiteral("l'immagine non può essere letta (%1)").arg(reader.errorString());
        return result;
    }
    const std::optional<JpegFrame> jpeg = ReadJpegFrame(*bytes);
    if (target == claimed && jpeg && jpeg->width == picture.width() && jpeg->height == picture.height() &&
        (jpeg->components == 1 || jpeg->components == 3)) {
        QPDFObjectHandle image = QPDFObjectHandle::newStream(&pdf);
        image.replaceDict(ImageDictionary(jpeg->width, jpeg->height,
                                          jpeg->components == 1 ? "/DeviceGray" : "/DeviceRGB"));
        image.replaceStreamData(bytes->toStdString(), QPDFObjectHandle::newName("/DCTDecode"),
                                QPDFObjectHandle::newNull());
        result.image = image;
        return result;
    }
    bytes.reset();
    result.image = AddImageXObject(pdf, picture);
    return result;
}

// The notice for a picture that is left off the poster.
QString PictureNotice(const QString& what, const QString& path, const QString& refusal, const QString& without)
{
    const QString used = what.startsWith(QLatin1String("Lo ")) ? QStringLiteral("usato") : QStringLiteral("usata");
    return QStringLiteral("%1 (%2) non può essere %3: %4.\r\nIl manifesto viene creato %5.")
        .arg(what, QDir::toNativeSeparators(path), used, refusal, without);
}

QString JoinPath(const QString& folder, const char* name)
{
    return QDir(folder).filePath(QString::fromLatin1(name));
}

}  // namespace

// ---- Coat of arms --------------------------------------------------------------------

std::string CleanLogoPath(std::string_view logo)
{
    if (!logo.empty() && logo.front() == '"')
        logo.remove_prefix(1);
    if (!logo.empty() && logo.back() == '"')
        logo.remove_suffix(1);
    return std::string(logo);
}

QString CleanLogoPath(const QString& logo)
{
    QString s = logo;
    if (s.startsWith(QLatin1Char('"')))
        s.remove(0, 1);
    if (s.endsWith(QLatin1Char('"')))
        s.chop(1);
    return s;
}

StampResult StampCoatOfArmsFromFile(const QString& foregPdf, const QString& picturePath)
{
    StampResult result;
    TOpenedPdf fore;
    if (!fore.Open(foregPdf, result.detail)) {
        result.message = ReadFailedMessage(foregPdf);
        return result;
    }
    QPDF& pdf = fore.pdf;
    try {
        std::vector<QPDFPageObjectHelper> pages = QPDFPageDocumentHelper(pdf).getAllPages();
        if (pages.empty()) {
            result.detail = QStringLiteral("%1 has no pages").arg(foregPdf);
            result.message = ReadFailedMessage(foregPdf);
            return result;
        }
        QPDFPageObjectHelper& page = pages.front();
        const std::optional<Box> box = MediaBoxOf(page);
        if (!box) {
            result.detail = QStringLiteral("page 1 of %1 has no usable media box").arg(foregPdf);
            result.message = ReadFailedMessage(foregPdf);
            return result;
        }
        if (!picturePath.isEmpty()) {
            // 20 mm: 600 pixels a side are far more than any printer puts there.
            const PictureRead read = ReadPicture(pdf, picturePath, 600);
            if (!read.image)
                result.notice = PictureNotice(QStringLiteral("Lo stemma dell'ente"), picturePath, read.refusal,
                                              QStringLiteral("senza lo stemma"));
            if (std::optional<QPDFObjectHandle> picture = read.image) {
                const std::string name = AddXObjectResource(page, "/Im", *picture);
                // 20 x 20 mm, 10 mm from the left and from the top edge.
                const double side = Mm(20);
                const double x = box->llx + Mm(10);
                const double y = box->ury - Mm(10 + 20);
                PaintOver(pdf, page, name, side, side, x, y, 3);
                result.stamped = true;
            }
        }
    } catch (const std::exception& e) {
        result.detail = QStringLiteral("cannot stamp %1: %2").arg(foregPdf, What(e));
        result.message = ReadFailedMessage(foregPdf);
        return result;
    }
    if (!WritePdf(pdf, foregPdf, result.detail)) {
        result.message = FailedMessage(foregPdf, result.detail);
        return result;
    }
    result.written = true;
    return result;
}

StampResult StampCoatOfArms(const QString& foregPdf, std::string& enteLogo)
{
    enteLogo = CleanLogoPath(enteLogo);
    const QString path = QString::fromStdString(text::Cp1252ToUtf8(enteLogo));
    return StampCoatOfArmsFromFile(foregPdf, path);
}

// ---- Background ----------------------------------------------------------------------

BackgroundResult MakeBackground(const QString& backgPdf, const QString& fileSfondo,
                                const QByteArray& themePdf)
{
    BackgroundResult result;
    if (!fileSfondo.isEmpty() && !QFileInfo(fileSfondo).isFile())
        result.notice = PictureNotice(QStringLiteral("L'immagine di sfondo"), fileSfondo,
                                      QFileInfo::exists(fileSfondo) ? QStringLiteral("non è un file")
                                                                    : QStringLiteral("il file non esiste"),
                                      themePdf.isEmpty() ? QStringLiteral("senza sfondo")
                                                         : QStringLiteral("con lo sfondo del tema"));
    if (!fileSfondo.isEmpty() && QFileInfo(fileSfondo).isFile()) {
        constexpr double pageWidthMm = 210.0;
        constexpr double pageHeightMm = 297.0;
        QPDF pdf;
        try {
            pdf.emptyPDF();
            AddBlankPage(pdf, Mm(pageWidthMm), Mm(pageHeightMm));
            result.kind = BackgroundKind::BlankPicture;
            // A4 at 300 dpi is 2480 x 3508 pixels: a bigger picture is read scaled down.
            const PictureRead read = ReadPicture(pdf, fileSfondo, 3508);
            if (!read.image)
                result.notice = PictureNotice(QStringLiteral("L'immagine di sfondo"), fileSfondo, read.refusal,
                                              QStringLiteral("senza sfondo"));
            if (std::optional<QPDFObjectHandle> picture = read.image) {
                // Pixels taken as millimetres, each side capped on its own at 99 % of A4.
                const double w = std::min<double>(read.size.width(), 207.9);
                const double h = std::min<double>(read.size.height(), 294.03);
                const double left = (pageWidthMm - w) / 2;
                const double top = (pageHeightMm - h) / 2;
                QPDFPageObjectHelper page = QPDFPageDocumentHelper(pdf).getAllPages().front();
                const std::string name = AddXObjectResource(page, "/Im", *picture);
                PaintOver(pdf, page, name, Mm(w), Mm(h), Mm(left), Mm(pageHeightMm - top - h), 3);
                result.kind = BackgroundKind::Picture;
            }
        } catch (const std::exception& e) {
            result.detail = QStringLiteral("cannot make %1: %2").arg(backgPdf, What(e));
            result.message = FailedMessage(backgPdf, result.detail);
            return result;
        }
        if (!WritePdf(pdf, backgPdf, result.detail)) {
            result.message = FailedMessage(backgPdf, result.detail);
            return result;
        }
        result.written = true;
        return result;
    }
    if (!themePdf.isEmpty()) {
        result.kind = BackgroundKind::ThemePdf;
        if (!SaveWhole(backgPdf, themePdf.constData(), themePdf.size(), result.detail)) {
            result.message = FailedMessage(backgPdf, result.detail);
            return result;
        }
        result.written = true;
        return result;
    }
    result.kind = BackgroundKind::None;
    return result;
}

// ---- Composition ---------------------------------------------------------------------

namespace {

// The poster's document information and language; a base made from a theme PDF keeps
// nothing of the theme's own information.
void SetPosterInfo(QPDF& pdf, const PosterInfo& info)
{
    const QDateTime made = info.made.isValid() ? info.made : QDateTime::currentDateTime();
    const std::string date = PdfDate(made);
    QPDFObjectHandle dict = QPDFObjectHandle::newDictionary();
    if (!info.title.isEmpty())
        dict.replaceKey("/Title", QPDFObjectHandle::newUnicodeString(info.title.toStdString()));
    if (!info.author.isEmpty())
        dict.replaceKey("/Author", QPDFObjectHandle::newUnicodeString(info.author.toStdString()));
    const std::string creator = PosterCreator().toStdString();
    dict.replaceKey("/Creator", QPDFObjectHandle::newUnicodeString(creator));
    dict.replaceKey("/Producer", QPDFObjectHandle::newUnicodeString(creator));
    dict.replaceKey("/CreationDate", QPDFObjectHandle::newString(date));
    dict.replaceKey("/ModDate", QPDFObjectHandle::newString(date));
    pdf.getTrailer().replaceKey("/Info", pdf.makeIndirectObject(dict));
    pdf.getRoot().replaceKey("/Lang", QPDFObjectHandle::newUnicodeString(PosterLanguage));
}

// ---- Only page content ---------------------------------------------------------------
// A theme or background PDF comes from outside. The poster takes only its pages' content
// and resources: its catalogue (open action, names, JavaScript, forms, outlines, metadata),
// its pages' annotations and actions, and any action, script or external file reachable
// from the resources are left out. The poster's catalogue is the program's own.

// Keys a page keeps: its boxes, rotation, resources, content and transparency group.
bool PageKeeps(const std::string& key)
{
    static const std::set<std::string> keep = {"/Type", "/Parent", "/MediaBox", "/CropBox", "/BleedBox",
                                               "/TrimBox", "/ArtBox", "/Rotate", "/Resources", "/Contents",
                                               "/Group", "/UserUnit", "/Kids", "/Count"};
    return keep.count(key) > 0;
}

// Keys that start something (actions, scripts, forms, annotations, embedded or external
// files) wherever they stand in the objects a page reaches.
bool IsActiveKey(const std::string& key)
{
    static const std::set<std::string> active = {
        "/AA",     "/OpenAction", "/A",         "/JS",    "/JavaScript", "/Annots",   "/AcroForm",
        "/Names",  "/XFA",        "/URI",       "/Launch", "/Next",      "/EmbeddedFiles", "/SubmitForm",
        "/ImportData", "/GoToR",  "/Win",       "/Mac",   "/Unix",       "/OPI",      "/PieceInfo"};
    return active.count(key) > 0;
}

void ScrubObject(QPDFObjectHandle object, std::set<QPDFObjGen>& seen, int depth)
{
    if (depth > 200)
        return;
    if (object.isIndirect() && !seen.insert(object.getObjGen()).second)
        return;
    if (object.isArray()) {
        for (int i = 0; i < object.getArrayNItems(); ++i)
            ScrubObject(object.getArrayItem(i), seen, depth + 1);
        return;
    }
    const bool stream = object.isStream();
    if (!stream && !object.isDictionary())
        return;
    QPDFObjectHandle dict = stream ? object.getDict() : object;
    for (const std::string& key : dict.getKeys()) {
        // A stream whose data lies in an outside file (/F) is cut off from it.
        if (IsActiveKey(key) || (stream && (key == "/F" || key == "/FFilter" || key == "/FDecodeParms")))
            dict.removeKey(key);
    }
    for (const std::string& key : dict.getKeys())
        if (key != "/Parent")
            ScrubObject(dict.getKey(key), seen, depth + 1);
}

// Makes `pdf`'s catalogue the program's own (the page tree only) and leaves its pages
// nothing but content and resources.
void KeepOnlyPageContent(QPDF& pdf)
{
    QPDFObjectHandle root = pdf.getRoot();
    for (const std::string& key : root.getKeys())
        if (key != "/Type" && key != "/Pages")
            root.removeKey(key);
    QPDFObjectHandle trailer = pdf.getTrailer();
    for (const std::string& key : trailer.getKeys())
        if (key != "/Root" && key != "/Info" && key != "/ID" && key != "/Size")
            trailer.removeKey(key);
    std::set<QPDFObjGen> seen;
    // The page tree's nodes, then every page with what it reaches.
    std::vector<QPDFObjectHandle> nodes = {root.getKey("/Pages")};
    std::set<QPDFObjGen> visitedNodes;
    while (!nodes.empty()) {
        QPDFObjectHandle node = nodes.back();
        nodes.pop_back();
        if (!node.isDictionary() || (node.isIndirect() && !visitedNodes.insert(node.getObjGen()).second))
            continue;
        for (const std::string& key : node.getKeys())
            if (!PageKeeps(key))
                node.removeKey(key);
        QPDFObjectHandle kids = node.getKey("/Kids");
        if (kids.isArray())
            for (int i = 0; i < kids.getArrayNItems(); ++i)
                nodes.push_back(kids.getArrayItem(i));
        for (const char* key : {"/Resources", "/Contents", "/Group"})
            ScrubObject(node.getKey(key), seen, 0);
    }
}

}  // namespace

ComposeResult ComposePoster(const QString& backgPdf, const QString& foregPdf,
                            const QString& manifestoPdf, const PosterInfo& info)
{
    ComposeResult result;

    // The text: only its first page is kept. Kept open until the write, as the copied
    // page's streams are read from it then.
    TOpenedPdf opened;
    if (!opened.Open(foregPdf, result.detail)) {
        result.message = ReadFailedMessage(foregPdf);
        return result;
    }
    QPDF& fore = opened.pdf;
    // The size of the text page, for a base made here.
    std::optional<Box> foreBox;
    try {
        std::vector<QPDFPageObjectHelper> forePages = QPDFPageDocumentHelper(fore).getAllPages();
        if (!forePages.empty())
            foreBox = MediaBoxOf(forePages.front());
    } catch (const std::exception& e) {
        result.detail = QStringLiteral("cannot read %1: %2").arg(foregPdf, What(e));
        result.message = ReadFailedMessage(foregPdf);
        return result;
    }

    // The base: backg.pdf, or a blank page of the text page's size when it is missing,
    // cannot be read or has no pages (an A4 text stays A4). Its bytes stay alive until
    // the write: qpdf reads lazily.
    const std::optional<QByteArray> baseBytes = ReadWhole(backgPdf);
    auto base = std::make_unique<QPDF>();
    bool haveBase = false;
    if (baseBytes) {
        QString ignored;
        try {
            if (OpenPdf(*base, *baseBytes, backgPdf, ignored)) {
                std::vector<QPDFPageObjectHelper> pages = QPDFPageDocumentHelper(*base).getAllPages();
                haveBase = !pages.empty() && MediaBoxOf(pages.front()).has_value();
            }
        } catch (const std::exception&) {
            haveBase = false;
        }
    }
    if (!haveBase) {
        base = std::make_unique<QPDF>();
        base->emptyPDF();
        if (foreBox)
            AddBlankPage(*base, foreBox->width(), foreBox->height());
        else
            AddBlankPage(*base, 612, 792);  // no usable text page: the failure comes below
        result.blankBase = true;
    }

    try {
        QPDFPageDocumentHelper foreDoc(fore);
        std::vector<QPDFPageObjectHelper> forePages = foreDoc.getAllPages();
        result.foregroundPages = static_cast<int>(forePages.size());
        if (forePages.empty()) {
            result.detail = QStringLiteral("%1 has no pages").arg(foregPdf);
            result.message = ReadFailedMessage(foregPdf);
            return result;
        }
        for (size_t i = forePages.size(); i-- > 1;)
            foreDoc.removePage(forePages[i]);
        fore.pushInheritedAttributesToPage();

        QPDFPageDocumentHelper baseDoc(*base);
        for (QPDFPageObjectHelper& page : foreDoc.getAllPages())
            baseDoc.addPage(page, false);

        // The appended text page leaves the page list and becomes a form XObject: its
        // content, its resources, its media box as bounding box, its transparency group.
        std::vector<QPDFPageObjectHelper> pages = baseDoc.getAllPages();
        QPDFPageObjectHelper textPage = pages.back();
        QPDFPageObjectHelper page1 = pages.front();
        const std::optional<Box> textBox = MediaBoxOf(textPage);
        const Box pageBox = *MediaBoxOf(page1);  // checked when the base was chosen
        if (!textBox) {
            result.detail = QStringLiteral("page 1 of %1 has no usable media box").arg(foregPdf);
            result.message = ReadFailedMessage(foregPdf);
            return result;
        }
        QPDFObjectHandle form = textPage.getFormXObjectForPage(false);
        form.getDict().replaceKey(
            "/BBox", RectangleArray(textBox->llx, textBox->lly, textBox->urx, textBox->ury));
        form.getDict().removeKey("/Matrix");
        baseDoc.removePage(textPage);

        // Painted over page 1, its bounding box filling the media box, each axis on its own.
        const std::string name = AddXObjectResource(page1, "/Fx", form);
        const double a = pageBox.width() / textBox->width();
        const double d = pageBox.height() / textBox->height();
        PaintOver(*base, page1, name, a, d, pageBox.llx - textBox->llx * a,
                  pageBox.lly - textBox->lly * d, 6);
    } catch (const std::exception& e) {
        result.detail = QStringLiteral("cannot compose %1: %2").arg(manifestoPdf, What(e));
        result.message = ReadFailedMessage(foregPdf);
        return result;
    }

    try {
        KeepOnlyPageContent(*base);
        SetPosterInfo(*base, info);
    } catch (const std::exception& e) {
        result.detail = QStringLiteral("cannot set the document information of %1: %2").arg(manifestoPdf, What(e));
        result.message = FailedMessage(manifestoPdf, result.detail);
        return result;
    }
    if (!WritePdf(*base, manifestoPdf, result.detail)) {
        result.message = FailedMessage(manifestoPdf, result.detail);
        return result;
    }
    result.written = true;
    return result;
}

ComposeResult ComponiManifesto(const QString& appDir, const PosterInfo& info)
{
    return ComposePoster(JoinPath(appDir, BackgPdfName), JoinPath(appDir, ForegPdfName),
                         JoinPath(appDir, ManifestoPdfName), info);
}

QString PosterCreator()
{
    return QStringLiteral("Coriva ") + QString::fromLatin1(ProgramVersion);
}

std::string PdfDate(const QDateTime& when)
{
    const QDateTime local = when.toLocalTime();
    const int offset = local.offsetFromUtc();  // seconds east of UTC
    QString text = QStringLiteral("D:") + local.toString(QStringLiteral("yyyyMMddHHmmss"));
    if (offset == 0) {
        text += QStringLiteral("Z");
    } else {
        const int minutes = std::abs(offset) / 60;
        text += QString::asprintf("%c%02d'%02d'", offset > 0 ? '+' : '-', minutes / 60, minutes % 60);
    }
    return text.toStdString();
}

int PdfPageCount(const QString& path)
{
    TOpenedPdf opened;
    QString ignored;
    if (!opened.Open(path, ignored))
        return 0;
    try {
        return static_cast<int>(QPDFPageDocumentHelper(opened.pdf).getAllPages().size());
    } catch (const std::exception&) {
        return 0;
    }
}

namespace {

// Counts the operators that put marks on a page: text, pictures and forms, paths painted.
class TPaintCounter : public QPDFObjectHandle::ParserCallbacks {
public:
    int painted = 0;
    void handleObject(QPDFObjectHandle object) override
    {
        if (!object.isOperator())
            return;
        static const std::set<std::string> paints = {"Tj", "TJ", "'",  "\"", "Do", "f",  "F", "f*",
                                                     "S",  "s",  "B",  "B*", "b",  "b*", "sh", "EI"};
        if (paints.count(object.getOperatorValue()))
            ++painted;
    }
    void handleEOF() override {}
};

}  // namespace

bool PdfFirstPageHasContent(const QString& path)
{
    TOpenedPdf opened;
    QString ignored;
    if (!opened.Open(path, ignored))
        return false;
    try {
        std::vector<QPDFPageObjectHelper> pages = QPDFPageDocumentHelper(opened.pdf).getAllPages();
        if (pages.empty())
            return false;
        TPaintCounter counter;
        pages.front().parseContents(&counter);
        return counter.painted > 0;
    } catch (const std::exception&) {
        return false;
    }
}

void SetSaveFaultAfterBytes(qint64 bytes)
{
    g_saveFaultAfterBytes = bytes;
}

}  // namespace production

// What comes from outside on the poster road: a theme PDF that carries
// scripts, actions, forms and links brings only its pages' content; a picture
// that cannot be used (too big a file, a header that claims too many pixels,
// not a picture, missing) is left off with an Italian notice; a phone photo
// bigger than the page needs is read scaled down, not dropped.
#include "production/composition.h"
#include "test_composition_support.h"

#include <gtest/gtest.h>

#include <QBuffer>
#include <QImageWriter>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <qpdf/QPDF.hh>
#include <qpdf/QPDFObjectHandle.hh>
#include <qpdf/QPDFPageDocumentHelper.hh>
#include <qpdf/QPDFPageObjectHelper.hh>
#include <qpdf/QPDFWriter.hh>

using namespace production;
using namespace compositiontest;

namespace {

QPDFObjectHandle Name(const char* n) { return QPDFObjectHandle::newName(n); }
QPDFObjectHandle Str(const char* s) { return QPDFObjectHandle::newString(s); }

QPDFObjectHandle Dict(std::initializer_list<std::pair<const char*, QPDFObjectHandle>> entries)
{
    QPDFObjectHandle d = QPDFObjectHandle::newDictionary();
    for (const auto& [key, value] : entries)
        d.replaceKey(key, value);
    return d;
}

QPDFObjectHandle JavaScript(const char* code)
{
    return Dict({{"/S", Name("/JavaScript")}, {"/JS", Str(code)}});
}

// A one-page A4 theme whose page shows "FONDO OSTILE" and that carries every
// kind of active content a viewer might run.
QByteArray HostileTheme()
{
    QPDF pdf;
    pdf.emptyPDF();
    QPDFObjectHandle font = pdf.makeIndirectObject(
        Dict({{"/Type", Name("/Font")}, {"/Subtype", Name("/Type1")}, {"/BaseFont", Name("/Helvetica")}}));
    QPDFObjectHandle contents =
        QPDFObjectHandle::newStream(&pdf, "BT /F1 24 Tf 100 700 Td (FONDO OSTILE) Tj ET\n");
    QPDFObjectHandle launch = Dict({{"/S", Name("/Launch")}, {"/F", Str("cmd.exe")}});
    QPDFObjectHandle link = pdf.makeIndirectObject(Dict(
        {{"/Type", Name("/Annot")}, {"/Subtype", Name("/Link")},
         {"/Rect", QPDFObjectHandle::newArray(std::vector<QPDFObjectHandle>{
                       QPDFObjectHandle::newInteger(0), QPDFObjectHandle::newInteger(0),
                       QPDFObjectHandle::newInteger(600), QPDFObjectHandle::newInteger(800)})},
         {"/A", Dict({{"/S", Name("/URI")}, {"/URI", Str("javascript:app.alert('uri')")}})}}));
    QPDFObjectHandle launchLink = pdf.makeIndirectObject(Dict(
        {{"/Type", Name("/Annot")}, {"/Subtype", Name("/Link")},
         {"/Rect", QPDFObjectHandle::newArray(std::vector<QPDFObjectHandle>{
                       QPDFObjectHandle::newInteger(0), QPDFObjectHandle::newInteger(0),
                       QPDFObjectHandle::newInteger(10), QPDFObjectHandle::newInteger(10)})},
         {"/A", launch}}));
    QPDFObjectHandle page = pdf.makeIndirectObject(Dict(
        {{"/Type", Name("/Page")},
         {"/MediaBox", QPDFObjectHandle::newArray(std::vector<QPDFObjectHandle>{
                           QPDFObjectHandle::newInteger(0), QPDFObjectHandle::newInteger(0),
                           QPDFObjectHandle::newInteger(595), QPDFObjectHandle::newInteger(842)})},
         {"/Resources", Dict({{"/Font", Dict({{"/F1", font}})}})},
         {"/Contents", contents},
         {"/Annots", QPDFObjectHandle::newArray(std::vector<QPDFObjectHandle>{link, launchLink})},
         {"/AA", Dict({{"/O", JavaScript("app.alert('page open')")}})}}));
    QPDFPageDocumentHelper(pdf).addPage(QPDFPageObjectHelper(page), false);
    QPDFObjectHandle root = pdf.getRoot();
    root.replaceKey("/OpenAction", JavaScript("app.alert('open action')"));
    root.replaceKey("/AA", Dict({{"/WC", JavaScript("app.alert('will close')")}}));
    root.replaceKey("/Names",
                    Dict({{"/JavaScript",
                           Dict({{"/Names", QPDFObjectHandle::newArray(std::vector<QPDFObjectHandle>{
                                                Str("doc"), pdf.makeIndirectObject(
                                                                JavaScript("app.alert('names')"))})}})}}));
    root.replaceKey("/AcroForm",
                    Dict({{"/Fields", QPDFObjectHandle::newArray()},
                          {"/XFA", QPDFObjectHandle::newStream(&pdf, "<xdp:xdp><script>xfa.host.messageBox('xfa')"
                                                                     "</script></xdp:xdp>")}}));
    QPDFWriter writer(pdf);
    writer.setOutputMemory();
    writer.setQDFMode(true);  // the test can see its own objects in clear
    writer.write();
    std::shared_ptr<Buffer> buffer = writer.getBufferSharedPointer();
    return QByteArray(reinterpret_cast<const char*>(buffer->getBuffer()), static_cast<qsizetype>(buffer->getSize()));
}

QString RunTool(const QString& program, const QStringList& args, int* exitCode = nullptr)
{
    QProcess p;
    p.start(program, args);
    if (!p.waitForFinished(30000))
        return {};
    if (exitCode)
        *exitCode = p.exitCode();
    return QString::fromUtf8(p.readAllStandardOutput());
}

class PosterFromOutside : public ::testing::Test {
protected:
    QTemporaryDir dir;
    QString path(const QString& name) const { return dir.filePath(name); }
    QString foreg() const { return path(QStringLiteral("foreg.pdf")); }
    QString backg() const { return path(QStringLiteral("backg.pdf")); }
    QString manifesto() const { return path(QStringLiteral("manifesto.pdf")); }
};

TEST_F(PosterFromOutside, AThemesActiveContentNeverReachesThePoster)
{
    if (QStandardPaths::findExecutable("qpdf").isEmpty())
        GTEST_SKIP() << "qpdf not installed";
    const QByteArray theme = HostileTheme();
    // The theme as built carries all of it (the test's own check of its fixture).
    for (const char* active : {"/OpenAction", "/JavaScript", "/AcroForm", "/XFA", "/Launch", "javascript:", "/AA"})
        ASSERT_TRUE(theme.contains(active)) << active;

    WriteTextPdf(foreg(), 1, QPageSize(QPageSize::A4), {QStringLiteral("TESTO DEL MANIFESTO")});
    const BackgroundResult bg = MakeBackground(backg(), QString(), theme);
    ASSERT_TRUE(bg.ok()) << bg.detail.toStdString();
    const ComposeResult r = ComposePoster(backg(), foreg(), manifesto());
    ASSERT_TRUE(r.ok()) << r.detail.toStdString();

    int rc = -1;
    const QString json = RunTool("qpdf", {"--json", manifesto()}, &rc);
    ASSERT_EQ(rc, 0);
    ASSERT_FALSE(json.isEmpty());
    for (const char* active : {"/OpenAction", "/JavaScript", "/JS", "/AcroForm", "/XFA", "/Launch", "javascript:",
                               "/AA", "/Annots", "/Names", "/URI", "app.alert", "cmd.exe", "messageBox"})
        EXPECT_FALSE(json.contains(QLatin1String(active))) << active;
    // The theme's page content is still there, under the text.
    if (!QStandardPaths::findExecutable("pdftotext").isEmpty()) {
        const QString text = RunTool("pdftotext", {manifesto(), "-"});
        EXPECT_TRUE(text.contains("FONDO OSTILE")) << text.toStdString();
        EXPECT_TRUE(text.contains("TESTO DEL MANIFESTO")) << text.toStdString();
    }
}

void WriteBytesTo(const QString& file, const QByteArray& bytes)
{
    QFile f(file);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(bytes);
}

// A BMP header (54 bytes) that claims width x height pixels at 24 bits and
// holds none of them.
QByteArray BmpBomb(int width, int height)
{
    QByteArray b(54, '\0');
    auto put32 = [&b](int at, quint32 v) {
        for (int i = 0; i < 4; ++i)
            b[at + i] = static_cast<char>((v >> (8 * i)) & 0xFF);
    };
    b[0] = 'B';
    b[1] = 'M';
    put32(2, 54 + quint32(width) * 3 * quint32(height));
    put32(10, 54);
    put32(14, 40);
    put32(18, static_cast<quint32>(width));
    put32(22, static_cast<quint32>(height));
    b[26] = 1;
    b[28] = 24;
    return b;
}

// A PNG chunk: length, type and data, CRC-32 of type and data.
QByteArray PngChunk(const QByteArray& type, const QByteArray& data)
{
    QByteArray chunk;
    const auto put32 = [&chunk](quint32 v) {
        for (int shift = 24; shift >= 0; shift -= 8)
            chunk += static_cast<char>((v >> shift) & 0xFF);
    };
    put32(static_cast<quint32>(data.size()));
    const QByteArray body = type + data;
    quint32 c = 0xFFFFFFFFu;
    for (const char ch : body) {
        c ^= static_cast<unsigned char>(ch);
        for (int k = 0; k < 8; ++k)
            c = (c >> 1) ^ (0xEDB88320u & (0u - (c & 1u)));
    }
    chunk += body;
    put32(c ^ 0xFFFFFFFFu);
    return chunk;
}

// A PNG that claims width x height pixels and holds none of them.
QByteArray PngHeader(quint32 width, quint32 height)
{
    QByteArray ihdr;
    for (quint32 v : {width, height})
        for (int shift = 24; shift >= 0; shift -= 8)
            ihdr += static_cast<char>((v >> shift) & 0xFF);
    ihdr += QByteArray("\x08\x02\x00\x00\x00", 5);
    return QByteArray("\x89PNG\r\n\x1a\n", 8) + PngChunk("IHDR", ihdr) + PngChunk("IDAT", QByteArray())
         + PngChunk("IEND", QByteArray());
}

// Pictures that cannot be used: each left off with its notice, the step goes
// through, no blank page is passed off silently.
TEST_F(PosterFromOutside, APictureThatCannotBeUsedIsLeftOffWithANotice)
{
    WriteBytesTo(path("bomba.bmp"), BmpBomb(7000, 7000));
    WriteBytesTo(path("non_immagine.png"), "this is no picture at all");
    WriteBytesTo(path("gigante.png"), PngHeader(10000, 10000));
    {
        QFile big(path("enorme.jpg"));
        ASSERT_TRUE(big.open(QIODevice::WriteOnly));
        ASSERT_TRUE(big.resize(kMaxPosterPictureBytes + 1));  // sparse: nothing is written
    }
    struct Row {
        const char* file;
        const char* reason;
    };
    const Row rows[] = {
        {"bomba.bmp", "immagine"},  // refused before its pixels are allocated
        {"non_immagine.png", "il file non contiene un'immagine leggibile"},
        {"enorme.jpg", "il file è troppo grande"},
        {"manca.png", "il file non esiste"},
        {"gigante.png", "l'immagine è troppo grande (10000 x 10000 pixel)"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.file);
        WriteTextPdf(foreg(), 1, QPageSize(QPageSize::A4), {QStringLiteral("TESTO")});
        const StampResult stamp = StampCoatOfArmsFromFile(foreg(), path(row.file));
        EXPECT_TRUE(stamp.ok()) << stamp.message.toStdString();
        EXPECT_FALSE(stamp.stamped);
        EXPECT_TRUE(stamp.notice.startsWith("Lo stemma dell'ente (")) << stamp.notice.toStdString();
        EXPECT_TRUE(stamp.notice.contains(QString::fromUtf8(row.reason))) << stamp.notice.toStdString();
        EXPECT_TRUE(stamp.notice.contains("senza lo stemma")) << stamp.notice.toStdString();

        const BackgroundResult bg = MakeBackground(backg(), path(row.file), QByteArray());
        EXPECT_TRUE(bg.ok()) << bg.message.toStdString();
        EXPECT_NE(bg.kind, BackgroundKind::Picture);
        EXPECT_TRUE(bg.notice.startsWith("L'immagine di sfondo (")) << bg.notice.toStdString();
        EXPECT_TRUE(bg.notice.contains(QString::fromUtf8(row.reason))) << bg.notice.toStdString();
    }
    // A picture that can be used, and no picture at all: no notice.
    WritePicture(path("buona.png"), 40, 30, Qt::red);
    WriteTextPdf(foreg(), 1, QPageSize(QPageSize::A4), {QStringLiteral("TESTO")});
    const StampResult good = StampCoatOfArmsFromFile(foreg(), path("buona.png"));
    EXPECT_TRUE(good.stamped);
    EXPECT_TRUE(good.notice.isEmpty());
    EXPECT_TRUE(StampCoatOfArmsFromFile(foreg(), QString()).notice.isEmpty());
    EXPECT_TRUE(MakeBackground(backg(), QString(), QByteArray()).notice.isEmpty());
}

// A 6000 x 8000 phone photo is more than Qt decodes by default: it is read
// scaled down to what A4 needs, and placed as its own size says (pixels as
// millimetres, capped at 99 % of the page).
TEST_F(PosterFromOutside, APhonePhotoIsReadScaledDownNotDropped)
{
    QImage photo(6000, 8000, QImage::Format_RGB888);
    photo.fill(QColor(20, 120, 200));
    {
        QImageWriter writer(path("foto.jpg"), "jpg");
        writer.setQuality(30);
        ASSERT_TRUE(writer.write(photo)) << writer.errorString().toStdString();
    }
    photo = QImage();
    const BackgroundResult bg = MakeBackground(backg(), path("foto.jpg"), QByteArray());
    ASSERT_TRUE(bg.ok()) << bg.detail.toStdString();
    EXPECT_EQ(bg.kind, BackgroundKind::Picture);
    EXPECT_TRUE(bg.notice.isEmpty()) << bg.notice.toStdString();
    PdfFile pdf(backg());
    const std::vector<Placement> images = OfType(pdf.placements(0), "/Image");
    ASSERT_EQ(images.size(), 1u);
    const int width = static_cast<int>(images[0].object.getDict().getKey("/Width").getIntValue());
    const int height = static_cast<int>(images[0].object.getDict().getKey("/Height").getIntValue());
    EXPECT_LE(height, 3508);
    EXPECT_GE(height, 2000);
    EXPECT_NEAR(double(width) / height, 0.75, 0.01);
    // Placed at 207.9 x 294.03 mm, as the picture's own 6000 x 8000 says.
    EXPECT_NEAR(images[0].ctm.a, 207.9 * PointsPerMm, 0.01);
    EXPECT_NEAR(images[0].ctm.d, 294.03 * PointsPerMm, 0.01);
}

} // namespace

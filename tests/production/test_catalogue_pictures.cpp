// Pictures of question texts and notices come only from the catalogue folder:
// names that lead elsewhere (.., absolute paths, links out, other schemes),
// devices, FIFOs and oversized files give no picture, without being read.
#include <gtest/gtest.h>

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QTemporaryDir>
#include <QTextDocument>

#include "production/catalogue_pictures.h"
#include "support/test_platform.h"

using namespace production;

namespace {

// ASSERT_TRUE needs a function returning void, and a failure here leaves only this helper, not the
// calling test.
void writePng(const QString& path, int w, int h)
{
    QImage img(w, h, QImage::Format_RGB32);
    img.fill(Qt::red);
    ASSERT_TRUE(img.save(path, "PNG"));
}

TEST(CataloguePictures, OnlyRegularFilesInsideTheCatalogueFolder)
{
    QTemporaryDir temp;
    const QString app = temp.path() + "/";
    const QString cat = app + "catalogo";
    QDir().mkpath(cat + "/immagini");
    writePng(cat + "/immagini/stemma.png", 3, 2);
    writePng(app + "fuori.png", 3, 2);
    // Links and a FIFO where the system has them (the rows that name them
    // are left out elsewhere).
    const auto native = [](const QString& p) { return std::filesystem::path(p.toStdWString()); };
    const QString device = QString::fromStdString(testplatform::Device());
    const bool links = testplatform::MakeSymlink(native(app + "fuori.png"), native(cat + "/link_fuori.png"))
                    && testplatform::MakeSymlink(native(device), native(cat + "/zero.png"))
                    && testplatform::MakeSymlink(native(cat + "/immagini/stemma.png"), native(cat + "/link_dentro.png"));
    const bool fifo = testplatform::MakeFifo(native(cat + "/pipe.png"));
    {
        QFile big(cat + "/grande.png");
        ASSERT_TRUE(big.open(QIODevice::WriteOnly));
        ASSERT_TRUE(big.resize(kMaxCataloguePictureBytes + 1));
    }

    struct Row {
        QString src;
        bool loaded;
    };
    const Row rows[] = {
        {"immagini/stemma.png", true},
        {"immagini\\stemma.png", true},
        {links ? "link_dentro.png" : "", true},
        {"file://" + cat + "/immagini/stemma.png", true},
        {cat + "/immagini/stemma.png", true},
        {"../fuori.png", false},
        {"immagini/../../fuori.png", false},
        {app + "fuori.png", false},
        {"file://" + app + "fuori.png", false},
        {links ? "link_fuori.png" : "", false},
        {links ? "zero.png" : "", false},
        {device, false},
        {(device.startsWith('/') ? "file://" : "file:///") + device, false},
        {fifo ? "pipe.png" : "", false},
        {"grande.png", false},
        {"immagini", false},
        {"manca.png", false},
        {"http://127.0.0.1/stemma.png", false},
        {"qrc:/qt-project.org/styles/commonstyle/images/file-16.png", false},
        {"", false},
    };
    for (const Row& row : rows) {
        if (row.src.isEmpty())
            continue;  // a link or a FIFO this system cannot make
        SCOPED_TRACE(row.src.toStdString());
        const QImage img = LoadCataloguePicture(cat, row.src);
        EXPECT_EQ(!img.isNull(), row.loaded);
        if (row.loaded) {
            EXPECT_EQ(img.size(), QSize(3, 2));
        }
    }
    EXPECT_TRUE(LoadCataloguePicture(QString(), "immagini/stemma.png").isNull());

    // Through a document: the catalogue's picture, a blank pixel for the rest,
    // and no style sheet from the disk.
    TCatalogueTextDocument doc(cat);
    doc.setHtml("<img src=\"immagini/stemma.png\"/><img src=\"pipe.png\"/><img src=\"" + app + "fuori.png\"/>");
    EXPECT_EQ(qvariant_cast<QImage>(doc.resource(QTextDocument::ImageResource, QUrl("immagini/stemma.png"))).size(),
              QSize(3, 2));
    EXPECT_EQ(qvariant_cast<QImage>(doc.resource(QTextDocument::ImageResource, QUrl("pipe.png"))).size(), QSize(1, 1));
    EXPECT_EQ(qvariant_cast<QImage>(doc.resource(QTextDocument::ImageResource, QUrl::fromLocalFile(app + "fuori.png")))
                  .size(),
              QSize(1, 1));
    EXPECT_FALSE(CatalogueResource(cat, QTextDocument::StyleSheetResource, QUrl("immagini/stemma.png")).isValid());
}

TEST(CataloguePictures, PicturesClaimingHugeSizesAreRefusedBeforeDecoding)
{
    QTemporaryDir temp;
    const QString cat = temp.path() + "/catalogo";
    QDir().mkpath(cat);
    // A 54-byte BMP claiming 10000 x 10000 pixels.
    QByteArray bmp("BM");
    // Appends a number lowest byte first, as BMP stores it: 10000 is 0x2710 and becomes 10 27 00
    // 00.
    auto le32 = [&](quint32 v) {
        for (int i = 0; i < 4; ++i)
            bmp.append(char((v >> (8 * i)) & 0xFF));
    };
    le32(54);
    le32(0);
    le32(54);
    le32(40);
    le32(10000);
    le32(10000);
    // The length is given because the bytes include zeros, at which a plain C string would end.
    bmp.append(QByteArray("\x01\x00\x18\x00", 4));
    for (int i = 0; i < 6; ++i)
        le32(0);
    QFile f(cat + "/bomba.bmp");
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(bmp);
    f.close();
    // At 54 bytes the file is far too small for the file size limit to matter; the claimed
    // dimensions are what must be refused.
    EXPECT_TRUE(LoadCataloguePicture(cat, "bomba.bmp").isNull());
}

} // namespace

// Files the data module reads from outside at start: the catalogue's manifest
// names files that must stay inside the catalogue folder, be regular files
// and stay under a size cap; ici.txt and alie.txt are capped in size, line
// length and columns. Each refusal names what it refused, and no stored data
// is lost: a refused table file is left as it is and not overwritten.
#include <gtest/gtest.h>

#include <functional>

#include "app/app_fixture.h"
#include "app/catalogue_source.h"
#include "app/datamodule.h"
#include "support/test_platform.h"
#include "text/cp1252.h"

namespace {

using apptest::ProgramFolder;

std::string Messages(const Tdm& data)
{
    std::string all;
    for (const TDataMessage& m : data.Messages())
        all += m.Caption + ": " + m.Text + "\n";
    return text::Cp1252ToUtf8(all);
}

// A catalogue entry that names a file outside the folder, a device, a pipe,
// a folder or a file over the cap is refused with the entry named; at the
// first start nothing is read into the store.
TEST(OutsideFiles, CatalogueFilesStayInsideTheCatalogueFolder)
{
    struct Row {
        const char* name;
        std::function<QString(ProgramFolder&)> entry;  // the RTF value to use
        const char* expected;
    };
    const std::vector<Row> rows = {
        {"parent folders", [](ProgramFolder&) { return QString("../../../../etc/passwd"); },
         "fuori dalla cartella del catalogo"},
        {"up and out of modelli", [](ProgramFolder& f) {
             f.write("coriva-cli-core", "the program itself");
             return QString("modelli/../../coriva-cli-core");
         },
         "fuori dalla cartella del catalogo"},
        {"absolute path", [](ProgramFolder&) { return QString("/etc/passwd"); }, "deve essere nella cartella"},
        {"a device", [](ProgramFolder&) { return QString("/dev/zero"); }, "deve essere nella cartella"},
        {"a link leading out", [](ProgramFolder& f) {
             // (where the system makes no links, the row is passed over)
             return testplatform::MakeSymlink("/etc/passwd", (f.path + "catalogo/modelli/link.rtf").toStdString())
                        ? QString("modelli/link.rtf")
                        : QString();
         },
         "fuori dalla cartella del catalogo"},
        {"a link to a device inside", [](ProgramFolder& f) {
             return testplatform::MakeSymlink("/dev/zero", (f.path + "catalogo/modelli/zero.rtf").toStdString())
                        ? QString("modelli/zero.rtf")
                        : QString();
         },
         "fuori dalla cartella del catalogo"},
        {"a pipe", [](ProgramFolder& f) {
             return testplatform::MakeFifo((f.path + "catalogo/modelli/pipe.rtf").toStdString())
                        ? QString("modelli/pipe.rtf")
                        : QString();
         },
         "non \xC3\xA8 un file normale"},
        {"a folder", [](ProgramFolder&) { return QString("modelli"); }, "non \xC3\xA8 un file normale"},
        {"too big", [](ProgramFolder& f) {
             QFile big(f.path + "catalogo/modelli/grande.rtf");
             EXPECT_TRUE(big.open(QIODevice::WriteOnly));
             EXPECT_TRUE(big.resize(kMaxCatalogueFileBytes + 1));
             return QString("modelli/grande.rtf");
         },
         "\xC3\xA8 troppo grande (al massimo 16 MB)"},
        {"missing", [](ProgramFolder&) { return QString("modelli/nessuno.rtf"); }, "non esiste"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        ProgramFolder folder;
        const QString value = row.entry(folder);
        if (value.isEmpty())
            continue;
        folder.editManifest("RTF = modelli/imu_acconto.rtf", "RTF = " + value);
        try {
            ReadCatalogueSource(folder.path + "catalogo");
            ADD_FAILURE() << "the catalogue was read";
        } catch (const EDataError& e) {
            const std::string message = text::Cp1252ToUtf8(e.Message());
            EXPECT_NE(message.find("catalogo.txt, riga "), std::string::npos) << message;
            EXPECT_NE(message.find("il file indicato da RTF=" + value.toStdString()), std::string::npos) << message;
            EXPECT_NE(message.find(row.expected), std::string::npos) << message;
        }
        // At the first start the program does not start on such a catalogue.
        Tdm data(folder.path);
        EXPECT_THROW(data.Start(), EDataError);
    }
    // A name inside the folder, also through ".." that stays inside, is read.
    ProgramFolder folder;
    folder.editManifest("RTF = modelli/imu_acconto.rtf", "RTF = domande/../modelli/imu_acconto.rtf");
    EXPECT_NO_THROW(ReadCatalogueSource(folder.path + "catalogo"));
}

// ici.txt and alie.txt over their caps are refused at start with a message,
// left byte for byte as they are, and not overwritten at shutdown.
TEST(OutsideFiles, TableFilesOverTheirCapsAreRefusedAndKept)
{
    struct Row {
        const char* name;
        QByteArray content;  // empty: a sparse file just over the size cap
        const char* expected;
    };
    const QByteArray header = "ZONA\tDEST\tVALMQ\r\n";
    const std::vector<Row> rows = {
        {"too big", QByteArray(), "il file \xC3\xA8 troppo grande"},
        {"a line too long", header + "A\t" + QByteArray(5000, 'x') + "\t1\r\n", "la riga 2 \xC3\xA8 troppo lunga"},
        {"too many columns", QByteArray(200, '\t') + "\r\n", "la riga 1 ha troppe colonne (201; al massimo 64)"},
    };
    for (const bool alie : {false, true}) {
        for (const Row& row : rows) {
            const QString name = alie ? "alie.txt" : "ici.txt";
            SCOPED_TRACE(name.toStdString() + ": " + row.name);
            ProgramFolder folder;
            if (row.content.isEmpty()) {
                QFile big(folder.file(name));
                ASSERT_TRUE(big.open(QIODevice::WriteOnly));
                ASSERT_TRUE(big.resize(MaxTableFileBytes + 1));
            } else {
                folder.write(name, row.content);
            }
            const QByteArray before = folder.read(name);
            {
                Tdm data(folder.path);
                data.Start();
                const std::string messages = Messages(data);
                EXPECT_NE(messages.find("Impossibile leggere il file " + name.toStdString() + ": " + row.expected),
                          std::string::npos)
                    << messages;
                EXPECT_NE(messages.find("non verr\xC3\xA0 sovrascritto alla chiusura"), std::string::npos) << messages;
                EXPECT_EQ((alie ? data.mtALIE : data.mtICI).RecordCount(), 0);
                EXPECT_TRUE(data.Shutdown().empty());
            }
            EXPECT_TRUE(folder.read(name) == before);
        }
    }
    // The common CR LF file loads, with its line numbers counted right.
    ProgramFolder folder;
    folder.write("ici.txt", header + "A\tresidenziale\t10,00\r\nB\tartigianale\t8,00\r\n");
    Tdm data(folder.path);
    data.Start();
    EXPECT_EQ(data.mtICI.RecordCount(), 2);
    EXPECT_TRUE(data.Messages().empty()) << Messages(data);
}

} // namespace

// Fuzz target: the shipped catalogue's manifest catalogo.txt
// (ReadCatalogueSource) and the files it names, in a small catalogue folder:
// modelli/a.rtf, domande/q.txt, temi/t.pdf and temi/t.png, a link inside to
// a.rtf, a link out of the folder, a folder, a FIFO and a file beside the
// catalogue folder. The input is the whole manifest. A bad manifest raises
// EDataError; a crash, a sanitizer report, another exception, a hang, a file
// read from outside the folder (or not one of its regular files), or a
// version that ReadCatalogueVersion reads otherwise is a finding.
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <exception>
#include <set>
#include <string>

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include "app/catalogue_source.h"
#include "fuzz_support.h"

namespace {

const QByteArray kRtf = "{\\rtf1\\ansi Modello [CITTA]\\par}";
const QByteArray kQuestions = "@Data della seduta@D@";
const QByteArray kPdf = "%PDF-1.4 theme";
const QByteArray kPng = "\x89PNG thumb";
const QByteArray kOutside = "SECRET beside the catalogue";

void WriteFile(const QString& path, const QByteArray& bytes)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate) || f.write(bytes) != bytes.size())
        fuzz::Fail("cannot write a catalogue file");
}

// The catalogue folder, made once per process.
const QString& Folder()
{
    static const QString folder = [] {
        const QString root = QDir::tempPath() + "/coriva_fuzz_catalogue_" + QString::number(::getpid());
        QDir(root).removeRecursively();
        const QString cat = root + "/catalogo/";
        WriteFile(cat + "modelli/a.rtf", kRtf);
        WriteFile(cat + "domande/q.txt", kQuestions);
        WriteFile(cat + "temi/t.pdf", kPdf);
        WriteFile(cat + "temi/t.png", kPng);
        WriteFile(root + "/fuori.txt", kOutside);
        WriteFile(root + "/catalogo2/modelli/a.rtf", kOutside);
        QDir().mkpath(cat + "cartella");
        QFile::link(cat + "modelli/a.rtf", cat + "alias.rtf");
        QFile::link(root + "/fuori.txt", cat + "fuori.rtf");
        ::mkfifo(QFile::encodeName(cat + "coda").constData(), 0600);
        return cat;
    }();
    return folder;
}

void CheckFile(const QByteArray& bytes, std::set<QByteArray> allowed, const char* what)
{
    allowed.insert(QByteArray());
    if (!allowed.count(bytes))
        fuzz::Fail("a catalogue entry brought a file that is not the catalogue's", what);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const QString& folder = Folder();
    WriteFile(folder + CatalogueManifestName,
              QByteArray(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size)));
    const std::set<QByteArray> inside = {kRtf, kQuestions, kPdf, kPng};
    try {
        const TCatalogueSource source = ReadCatalogueSource(folder);
        if (source.Version <= 0)
            fuzz::Fail("a catalogue without a version was read");
        for (const TCatalogueManif& m : source.Manif) {
            CheckFile(m.Rtf, inside, "RTF");
            if (m.Input.find("SECRET") != std::string::npos)
                fuzz::Fail("a question file from outside the catalogue was read");
            if (m.Mese < 0 || m.Mese > 12)
                fuzz::Fail("a month outside 0-12 was read");
        }
        for (const TCatalogueModello& t : source.Modelli) {
            CheckFile(t.Pdf, inside, "PDF");
            CheckFile(t.Thumb, inside, "THUMB");
        }
        if (ReadCatalogueVersion(folder) != source.Version)
            fuzz::Fail("the version alone reads otherwise than with the catalogue");
    } catch (const EDataError& e) {
        if (e.Message().empty())
            fuzz::Fail("a catalogue refused without a message");
    } catch (const Exception& e) {
        fuzz::Fail("an undocumented error left the catalogue reader", e.Message());
    } catch (const std::exception& e) {
        fuzz::Fail("an exception left the catalogue reader", e.what());
    }
    return 0;
}

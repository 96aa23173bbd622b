#pragma once
// The shipped catalogue as source files: the folder catalogo/ next to the
// executable holds catalogo.txt, a readable manifest of products (PRATICA),
// templates (MANIF) and graphic themes (MODELLO), and the files it names
// (template RTF, question markup, background PDF, thumbnail). The manifest
// is UTF-8 text:
//
//   # a comment
//   VERSIONE = 3                      catalogue version, a whole number > 0
//
//   [PRATICA]
//   ID_PRATICA = 1
//   NOME = IMU
//
//   [MANIF]
//   ID_MANIF = 1
//   ID_PRATICA = 1
//   CODICE = 1
//   NOME = Versamento acconto
//   MESE = 6                          0 = no month
//   GIORNO = 16                       32 = by the end of the month, 0 = none
//   OPT = 0                           1 = area values table, 2 = property table
//   RTF = modelli/acconto.rtf         the template (bytes as they are)
//   INPUT = ...                       question markup on one line, or
//   INPUT_FILE = domande/acconto.txt  question markup from a UTF-8 file
//
//   [MODELLO]
//   NOME = NESSUNO
//   DESCR = Nessuno sfondo
//   THUMB = temi/nessuno.png          optional
//   PDF = temi/nessuno.pdf            optional
//
// Values are taken as written after the "=" (blanks around them removed).
// A file the manifest names is taken relative to the catalogue folder and
// must lie inside it once every link and ".." is resolved, be a regular file
// and be no larger than kMaxCatalogueFileBytes; anything else makes the
// catalogue unreadable, with a message naming the entry.
#include <optional>
#include <string>
#include <vector>

#include <QByteArray>
#include <QString>

#include "text/errors.h"

// A problem of the program's data (store, catalogue, files), worded for the
// person in Italian.
class EDataError : public Exception {
public:
    using Exception::Exception;
    const char* ClassName() const override { return "EDataError"; }
};

// The largest file of the catalogue (the manifest, a template, a theme PDF,
// a thumbnail, a question file) that is read.
inline constexpr qint64 kMaxCatalogueFileBytes = qint64(16) * 1024 * 1024;

struct TCataloguePratica {
    int IdPratica = 0;
    std::string Nome;  // Windows-1252
};

struct TCatalogueManif {
    int IdManif = 0;
    int IdPratica = 0;
    int Codice = 0;
    std::string Nome;
    int Mese = 0;
    std::optional<int> Giorno;
    std::optional<int> Opt;
    QByteArray Rtf;
    std::string Input;
};

struct TCatalogueModello {
    std::string Nome;
    std::string Descr;
    QByteArray Thumb;
    QByteArray Pdf;
};

struct TCatalogueSource {
    int Version = 0;
    std::vector<TCataloguePratica> Pratiche;
    std::vector<TCatalogueManif> Manif;
    std::vector<TCatalogueModello> Modelli;
};

// The manifest's file name inside the catalogue folder.
inline constexpr const char* CatalogueManifestName = "catalogo.txt";

// Reads folder/catalogo.txt and the files it names. Throws EDataError
// ("catalogo.txt, riga N: ...") when something is missing or malformed.
TCatalogueSource ReadCatalogueSource(const QString& folder);
// The version line alone (0 when the manifest has none or is missing).
int ReadCatalogueVersion(const QString& folder);

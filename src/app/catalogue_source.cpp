/*
 * Reads a catalogue folder into memory: a line-based manifest becomes a TCatalogueSource, with the
 * contents of the files it names loaded into the records. ManifestParser goes through the manifest
 * once, gathers a section's keys in a map, and turns them into a record when the next header or
 * the end of the data is reached. Problems inside the parser are thrown as EDataError with the
 * line at fault. ReadCatalogueSource then checks references between records, while
 * ReadCatalogueVersion stops at the first section header and turns a failure into 0.
 */
#include "app/catalogue_source.h"

#include <functional>
#include <map>
#include <set>

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include "text/conversions.h"
#include "text/cp1252.h"

namespace {

// A file of the catalogue read whole: a regular file (no folder, device or
// pipe, which would be read for ever or block the start) of at most maxBytes.
// Empty optional and *reason set when it is refused.
std::optional<QByteArray> readRegularFile(const QString& path, qint64 maxBytes, std::string* reason)
{
    const QFileInfo info(path);
    if (!info.exists()) {
        *reason = "non esiste";
        return std::nullopt;
    }
    if (!info.isFile()) {
        *reason = "non \xE8 un file normale";
        return std::nullopt;
    }
    // Checked before opening, so an oversized file costs no read. With the cap at 16777216 bytes
    // the message says 16 MB.
    if (info.size() > maxBytes) {
        *reason = "\xE8 troppo grande (al massimo " + text::IntToStr(static_cast<int>(maxBytes / (1024 * 1024))) + " MB)";
        return std::nullopt;
    }
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly) || f.isSequential()) {
        *reason = "non \xE8 leggibile";
        return std::nullopt;
    }
    // Read no more than the cap allows, even if the file grew meanwhile.
    QByteArray data = f.read(maxBytes + 1);
    // The read asks for one byte more than the cap: getting 16777217 bytes proves the file is too
    // big, while exactly 16777216 is still accepted.
    if (data.size() > maxBytes) {
        *reason = "\xE8 troppo grande (al massimo " + text::IntToStr(static_cast<int>(maxBytes / (1024 * 1024))) + " MB)";
        return std::nullopt;
    }
    return data;
}

// Drops the reason of a refusal, so callers can tell only readable from not readable. *ok is
// needed because an empty file also gives an empty array.
QByteArray readWhole(const QString& path, bool* ok)
{
    std::string ignored;
    std::optional<QByteArray> data = readRegularFile(path, kMaxCatalogueFileBytes, &ignored);
    *ok = data.has_value();
    return data ? *data : QByteArray();
}

// Good for one Parse call: the result, the key map and the sets of seen ids are members that are
// not reset, and the result is moved out at the end.
class ManifestParser {
public:
    ManifestParser(const QString& folder, bool versionOnly) : m_folder(folder), m_versionOnly(versionOnly) {}

    TCatalogueSource Parse(const QByteArray& data)
    {
        int lineNo = 0;
        for (const QByteArray& rawLine : data.split('\n')) {
            ++lineNo;
            // Kept in a member so that Fail, called from any helper, can name the current line,
            // counted from 1.
            m_line = lineNo;
            std::string line(text::Trim(std::string_view(rawLine.constData(), static_cast<std::size_t>(rawLine.size()))));
            // A UTF-8 byte order mark can stand only at the start of the data; left in place it
            // would become part of the first key or hide a leading "#" or "[".
            if (lineNo == 1 && line.rfind("\xEF\xBB\xBF", 0) == 0)
                line.erase(0, 3);
            if (line.empty() || line[0] == '#')
                continue;
            if (line.front() == '[') {
                if (line.back() != ']')
                    Fail("sezione non chiusa: " + line);
                // VERSIONE is accepted only ahead of the first section, so nothing after this
                // header can change the version.
                if (m_versionOnly)
                    break;
                // The previous section must be built before m_section and m_sectionLine are
                // overwritten, since Finish reads both. Before the first header m_section is empty
                // and Finish returns at once.
                Finish();
                m_section = line.substr(1, line.size() - 2);
                if (m_section != "PRATICA" && m_section != "MANIF" && m_section != "MODELLO")
                    Fail("sezione sconosciuta [" + m_section + "]");
                m_sectionLine = lineNo;
                continue;
            }
            // Splits at the first "=", so a value may contain more of them: "NOME = a=b" gives the
            // value "a=b".
            const std::size_t eq = line.find('=');
            if (eq == std::string::npos)
                Fail("manca \"=\" in: " + line);
            const std::string key(text::Trim(std::string_view(line).substr(0, eq)));
            std::string value(text::Trim(std::string_view(line).substr(eq + 1)));
            if (m_section.empty()) {
                if (key != "VERSIONE")
                    Fail("chiave sconosciuta " + key);
                m_result.Version = Integer(value, key);
                if (m_result.Version <= 0)
                    Fail("VERSIONE deve essere un numero maggiore di 0");
                continue;
            }
            // Repeats are refused within one section only; Finish leaves the map empty for the
            // next one.
            if (m_values.count(key))
                Fail("chiave ripetuta " + key);
            m_values[key] = value;
        }
        // No header follows the last section, so it is closed here.
        if (!m_versionOnly)
            Finish();
        // A missing VERSIONE belongs to no line, and 0 makes Fail leave the line number out.
        m_line = 0;
        if (!m_versionOnly && m_result.Version <= 0)
            Fail("manca la riga VERSIONE");
        return std::move(m_result);
    }

private:
    [[noreturn]] void Fail(const std::string& what) const
    {
        std::string where = CatalogueManifestName;
        if (m_line > 0)
            where += ", riga " + text::IntToStr(m_line);
        throw EDataError(where + ": " + what);
    }

    int Integer(const std::string& value, const std::string& key) const
    {
        std::int64_t v = 0;
        // The range is tested on the 64-bit value, before the cast: 3000000000 fits 64 bits but is
        // refused here instead of being narrowed.
        if (!text::TryStrToInt64(value, v) || v < INT32_MIN || v > INT32_MAX)
            Fail("il valore di " + key + " non \xE8 un numero intero: " + value);
        return static_cast<int>(v);
    }

    // Converts manifest UTF-8 to Windows-1252. A conversion error is thrown again through Fail, so
    // it reaches the caller as an EDataError carrying the line and the key.
    std::string Text(const std::string& utf8, const std::string& key) const
    {
        try {
            return text::Utf8ToCp1252(utf8);
        } catch (const Exception&) {
            Fail("il valore di " + key + " contiene caratteri non ammessi");
        }
    }

    QByteArray File(const std::string& relative, const std::string& key) const
    {
        // "RTF =" with nothing after it counts the same as no RTF key: empty bytes, no error.
        if (relative.empty())
            return {};
        // The name, taken inside the catalogue folder, must stay there once
        // every link and ".." is resolved.
        const std::string named = key + "=" + relative;
        QString name = QString::fromUtf8(relative.data(), static_cast<qsizetype>(relative.size()));
        name.replace(QLatin1Char('\\'), QLatin1Char('/'));
        // Refuses rooted names and any colon, which also covers drive forms such as "C:x", before
        // the name is joined to the folder.
        if (QDir::isAbsolutePath(name) || name.startsWith(QLatin1Char('/')) || name.contains(QLatin1Char(':')))
            Fail("il file indicato da " + Text(named, key) + " deve essere nella cartella del catalogo");
        const QString root = QFileInfo(m_folder).canonicalFilePath();
        // A name whose ".." already lead out is refused as such, whether or
        // not something exists where it leads.
        const QString lexical = QDir::cleanPath(QDir(root).filePath(name));
        // The slash added to root matters: with root "/app/catalogo", the path "/app/catalogo2/x"
        // begins with the same letters but is outside.
        if (root.isEmpty() || !lexical.startsWith(root + QLatin1Char('/')))
            Fail("il file indicato da " + Text(named, key) + " \xE8 fuori dalla cartella del catalogo");
        // canonicalFilePath resolves links on disk and gives an empty string when the target does
        // not exist. The second prefix test catches a link inside the folder that leads out, which
        // the lexical test cannot see.
        const QString real = QFileInfo(QDir(root).filePath(name)).canonicalFilePath();
        if (real.isEmpty())
            Fail("il file indicato da " + Text(named, key) + " non esiste");
        if (root.isEmpty() || !real.startsWith(root + QLatin1Char('/')))
            Fail("il file indicato da " + Text(named, key) + " \xE8 fuori dalla cartella del catalogo");
        std::string reason;
        const std::optional<QByteArray> data = readRegularFile(real, kMaxCatalogueFileBytes, &reason);
        if (!data)
            Fail("il file indicato da " + Text(named, key) + " " + reason);
        return *data;
    }

    // Removes the key it returns, so what is left in m_values after a record is built is a key
    // nobody asked for. "Required" means present: "NOME =" passes with an empty text.
    std::string Take(const std::string& key, bool required)
    {
        const auto it = m_values.find(key);
        if (it == m_values.end()) {
            if (required)
                Fail("nella sezione [" + m_section + "] manca " + key);
            return {};
        }
        std::string v = it->second;
        m_values.erase(it);
        return v;
    }

    // Ends the current section: builds its record from the keys read.
    void Finish()
    {
        if (m_section.empty())
            return;
        // Errors about a whole section point to its header line. The current line is put back at
        // the end, because Parse may still fail on the header it has just met.
        const int savedLine = m_line;
        m_line = m_sectionLine;
        if (m_section == "PRATICA") {
            TCataloguePratica p;
            p.IdPratica = Integer(Take("ID_PRATICA", true), "ID_PRATICA");
            p.Nome = Text(Take("NOME", true), "NOME");
            if (!m_pratiche.insert(p.IdPratica).second)
                Fail("ID_PRATICA " + text::IntToStr(p.IdPratica) + " ripetuto");
            m_result.Pratiche.push_back(std::move(p));
        } else if (m_section == "MANIF") {
            TCatalogueManif m;
            m.IdManif = Integer(Take("ID_MANIF", true), "ID_MANIF");
            m.IdPratica = Integer(Take("ID_PRATICA", true), "ID_PRATICA");
            m.Codice = Integer(Take("CODICE", true), "CODICE");
            m.Nome = Text(Take("NOME", true), "NOME");
            const std::string mese = Take("MESE", false);
            // A missing MESE becomes 0, whereas GIORNO and OPT stay empty optionals when missing,
            // so an explicit 0 there remains distinguishable.
            m.Mese = mese.empty() ? 0 : Integer(mese, "MESE");
            if (m.Mese < 0 || m.Mese > 12)
                Fail("MESE deve essere tra 0 e 12");
            const std::string giorno = Take("GIORNO", false);
            if (!giorno.empty())
                m.Giorno = Integer(giorno, "GIORNO");
            const std::string opt = Take("OPT", false);
            if (!opt.empty())
                m.Opt = Integer(opt, "OPT");
            m.Rtf = File(Take("RTF", false), "RTF");
            const std::string input = Take("INPUT", false);
            const std::string inputFile = Take("INPUT_FILE", false);
            if (!input.empty() && !inputFile.empty())
                Fail("INPUT e INPUT_FILE insieme");
            if (!inputFile.empty()) {
                const QByteArray bytes = File(inputFile, "INPUT_FILE");
                // A question file is converted from UTF-8 like an inline INPUT, while the RTF
                // above keeps its raw bytes.
                m.Input = Text(bytes.toStdString(), "INPUT_FILE");
            } else {
                m.Input = Text(input, "INPUT");
            }
            if (!m_manif.insert(m.IdManif).second)
                Fail("ID_MANIF " + text::IntToStr(m.IdManif) + " ripetuto");
            m_result.Manif.push_back(std::move(m));
        } else {
            TCatalogueModello t;
            t.Nome = Text(Take("NOME", true), "NOME");
            t.Descr = Text(Take("DESCR", false), "DESCR");
            t.Thumb = File(Take("THUMB", false), "THUMB");
            t.Pdf = File(Take("PDF", false), "PDF");
            m_result.Modelli.push_back(std::move(t));
        }
        // Works because every branch takes each key it knows, optional ones included. It also
        // guarantees that the map is empty when the next section starts.
        if (!m_values.empty())
            Fail("chiave sconosciuta " + m_values.begin()->first + " nella sezione [" + m_section + "]");
        m_line = savedLine;
        m_section.clear();
    }

    QString m_folder;
    bool m_versionOnly;
    TCatalogueSource m_result;
    std::string m_section;
    int m_sectionLine = 0;
    int m_line = 0;
    std::map<std::string, std::string> m_values;
    std::set<int> m_pratiche;
    std::set<int> m_manif;
};

} // namespace

TCatalogueSource ReadCatalogueSource(const QString& folder)
{
    bool ok = false;
    const QByteArray data = readWhole(QDir(folder).filePath(CatalogueManifestName), &ok);
    if (!ok)
        throw EDataError(std::string("catalogo non trovato: ") + QDir(folder).filePath(CatalogueManifestName).toStdString());
    TCatalogueSource source = ManifestParser(folder, false).Parse(data);
    // Done after parsing, so a [MANIF] section may come before the [PRATICA] it refers to.
    for (const TCatalogueManif& m : source.Manif) {
        bool known = false;
        for (const TCataloguePratica& p : source.Pratiche)
            known = known || p.IdPratica == m.IdPratica;
        if (!known)
            throw EDataError(std::string(CatalogueManifestName) + ": il modello " + text::IntToStr(m.IdManif)
                             + " appartiene alla pratica " + text::IntToStr(m.IdPratica) + ", che non esiste");
    }
    return source;
}

// Gives 0 for a missing or refused manifest and for an error up to the first header. Errors
// further down are not noticed here and show up only in ReadCatalogueSource.
int ReadCatalogueVersion(const QString& folder)
{
    bool ok = false;
    const QByteArray data = readWhole(QDir(folder).filePath(CatalogueManifestName), &ok);
    if (!ok)
        return 0;
    try {
        return ManifestParser(folder, true).Parse(data).Version;
    } catch (const EDataError&) {
        return 0;
    }
}

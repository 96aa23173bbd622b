/*
 * Runs the program's data from start to shutdown: settings file, store connection, store tables
 * and two in-memory tables kept as text files. Start loads them in a fixed order and undoes its
 * work if a step throws; Shutdown saves and closes them once. Problems the program can live with
 * are collected as messages during Start and as a list of errors during Shutdown, instead of being
 * thrown. Flags set while loading decide at shutdown which files may be overwritten, so a file
 * that could not be read is not replaced by defaults or an empty table.
 */
#include "app/datamodule.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSqlDatabase>

#include "app/safe_file.h"
#include "app/settings_dates.h"
#include "text/cp1252.h"

// Shared by the whole program: ReadSettings fills its text fields and WriteSettings copies them
// back into the settings document.
TEnte Ente;
bool SkipCloseConfirm = false;
// Indexed by month number, 1 to 12. Entry 0 is blank, matching the catalogue's MESE = 0 for no
// month.
const std::array<const char*, 13> MonthNames = {
    "", "Gennaio", "Febbraio", "Marzo", "Aprile", "Maggio", "Giugno", "Luglio", "Agosto", "Settembre",
    "Ottobre", "Novembre", "Dicembre"};
// The Tdm constructed last, or null once that one is destroyed.
Tdm* dm = nullptr;

namespace {

const char* const kSettingsCaption = "Impostazioni";

// Used for message texts only; file access keeps the original QString, so a character lost in
// conversion cannot change which file is opened.
std::string cp(const QString& s)
{
    return text::Utf8ToCp1252Lossy(s.toStdString());
}

// Why a file could not be read or written, in Italian for the person (the
// system's own texts are English).
std::string readReason(const QFile& file)
{
    // Looks at the error state the QFile holds, so it must be called on the same object right
    // after the failed open.
    return file.error() == QFileDevice::PermissionsError ? "accesso negato" : "il file non pu\xF2 essere aperto";
}
const char* const kWriteReason =
    "la cartella del programma potrebbe essere protetta da scrittura oppure il disco potrebbe essere pieno";

// The settings in the order in which they are read and written.
enum class SettingKind { String, LastUpdate, UltimaPratica };
// Member is null for the two kinds that are not plain strings, so Kind has to be checked before
// Member is used, as both switches do.
struct SettingEntry {
    const char* Key;
    SettingKind Kind;
    std::string TEnte::*Member;
};
// ReadSettings and WriteSettings both walk this table. A new text setting needs one row; a new
// kind also needs a case in each switch.
const SettingEntry kSettings[] = {
    {"ENTE\\DENOMINAZIONE", SettingKind::String, &TEnte::Denominazione},
    {"ENTE\\CITTA", SettingKind::String, &TEnte::Citta},
    {"ENTE\\PROVINCIA", SettingKind::String, &TEnte::Provincia},
    {"ENTE\\PRSIGLA", SettingKind::String, &TEnte::PrSigla},
    {"ENTE\\CAP", SettingKind::String, &TEnte::Cap},
    {"ENTE\\INDIRIZZO", SettingKind::String, &TEnte::Indirizzo},
    {"ENTE\\CIVICO", SettingKind::String, &TEnte::Civico},
    {"ENTE\\TEL", SettingKind::String, &TEnte::Tel},
    {"ENTE\\FAX", SettingKind::String, &TEnte::Fax},
    {"ENTE\\EMAIL", SettingKind::String, &TEnte::Email},
    {"ENTE\\BELFIORE", SettingKind::String, &TEnte::Belfiore},
    {"ENTE\\CODFISCALE", SettingKind::String, &TEnte::CodFiscale},
    {"ENTE\\LASTUPDATE", SettingKind::LastUpdate, nullptr},
    {"ENTE\\ULTIMAPRATICA", SettingKind::UltimaPratica, nullptr},
    {"ENTE\\SINDACO", SettingKind::String, &TEnte::Sindaco},
    {"ENTE\\UFFICIALE", SettingKind::String, &TEnte::Ufficiale},
    {"ENTE\\LOGO", SettingKind::String, &TEnte::Logo},
    {"SETUP\\LASTGRAFICA", SettingKind::String, &TEnte::LastGrafica},
    {"ENTE\\SITOWEB", SettingKind::String, &TEnte::SitoWeb},
};

bool fileReadOnly(const QString& path)
{
    const QFileInfo info(path);
    // A file that does not exist yet is not read-only, which lets Shutdown create the settings
    // file on a first run.
    if (!info.exists())
        return false;
    // No write permission for anyone (the privileged user would still be
    // allowed to write, so the bits count, not only the access check).
    const QFileDevice::Permissions perms = QFile::permissions(path);
    return !(perms & (QFileDevice::WriteOwner | QFileDevice::WriteGroup | QFileDevice::WriteOther))
        || !info.isWritable();
}

std::atomic<int> g_connectionCounter{0};

} // namespace

namespace {

QString nextConnectionName()
{
    // The counter only goes up, so a name is not handed out twice in one run: "CORIVA", then
    // "CORIVA-1", "CORIVA-2". Qt replaces an existing connection when another is added under the
    // same name.
    const int n = g_connectionCounter++;
    return n == 0 ? QStringLiteral("CORIVA") : QStringLiteral("CORIVA-%1").arg(n);
}

} // namespace

// Sets up names and fields only; files and store are touched in Start. Members are initialised in
// the order the class declares them, so m_connection has to be declared ahead of the tables that
// receive it.
Tdm::Tdm(const QString& appDir, QObject* parent)
    : QObject(parent),
      m_connection(nextConnectionName()),
      AppDir(QDir::fromNativeSeparators(appDir)),
      ttPRATICHE(m_connection, "_PRATICHE", "ID_PRATICA"),
      ttMANIF(m_connection, "_MANIF", "ID_PRATICA, CODICE, ID_MANIF"),
      ttMODELLI(m_connection, "_MODELLI", "rowid"),
      ttARCHIVIO(m_connection, "ARCHIVIO", "rowid"),
      ttSTORED(m_connection, "STORED", "rowid"),
      mtICI("mtICI"),
      mtALIE("mtALIE")
{
    // StorePath appends "dati/" directly to AppDir and relies on this trailing slash.
    if (!AppDir.endsWith('/'))
        AppDir += '/';
    ttMANIF.SetMaster(&ttPRATICHE, "ID_PRATICA", "ID_PRATICA");

    mtICI.AddField("ZONA", TFieldType::ftString, 20);
    mtICI.AddField("DEST", TFieldType::ftString, 100);
    mtICI.AddField("VALMQ", TFieldType::ftString, 20);
    mtICI.AddRecIdField();
    mtALIE.AddField("FG", TFieldType::ftString, 5);
    mtALIE.AddField("PART", TFieldType::ftString, 5);
    mtALIE.AddField("SUB", TFieldType::ftString, 5);
    mtALIE.AddField("DESCR", TFieldType::ftString, 50);
    mtALIE.AddField("CONS", TFieldType::ftString, 20);
    mtALIE.AddField("RENDITA", TFieldType::ftString, 20);
    mtALIE.AddRecIdField();
    dm = this;
}

Tdm::~Tdm()
{
    // Saves the data if the owner did not call Shutdown. The returned error list is lost on this
    // path, so call Shutdown directly when the errors have to be shown.
    if (m_started && !m_shutDown)
        Shutdown();
    // Shutdown and a failed Start both clear m_storeOpen after closing, so the connection is not
    // closed twice.
    if (m_storeOpen)
        store::CloseConnection(m_connection);
    // A newer Tdm may have taken over dm; its pointer must survive the destruction of an older
    // one.
    if (dm == this)
        dm = nullptr;
}

QString Tdm::StorePath() const
{
    return AppDir + "dati/" + store::StoreFileName;
}

void Tdm::AddMessage(const std::string& caption, const std::string& textValue)
{
    m_messages.push_back({caption, textValue});
}

// ------------------------------------------------------------------- start

void Tdm::Start()
{
    // m_started stays true after Shutdown, so one object goes through a single start and shutdown.
    // After a failed Start it is still false and Start may be called again.
    if (m_started)
        return;
    m_messages.clear();
    m_shutdownErrors.clear();
    SkipCloseConfirm = false;
    // The order matters: ReadSettings needs the document loaded by LoadSettingsFile, the schema
    // upgrade needs the open store, and the tables are opened on the upgraded schema.
    try {
        LoadSettingsFile();
        OpenStore();
        ReadSettings();
        UpgradeSchema();
        OpenTables();
        // ReadSettings leaves 0 for a missing value and -1 for an unusable one; both select the
        // first row.
        if (UltimaPratica <= 0)
            ttPRATICHE.First();
        else
            ttPRATICHE.Locate("ID_PRATICA", UltimaPratica);
        mtICI.Open();
        LoadMemTable(mtICI, "ici.txt", m_iciLoaded);
        mtALIE.Open();
        LoadMemTable(mtALIE, "alie.txt", m_alieLoaded);
    } catch (...) {
        // Tables are closed before the connection they use. As m_started stays false, a later
        // Shutdown returns at once and no settings or table files are written after a failed
        // start.
        for (TStoreTable* t : {&ttSTORED, &ttARCHIVIO, &ttMODELLI, &ttMANIF, &ttPRATICHE})
            t->Close();
        mtICI.Close();
        mtALIE.Close();
        if (m_storeOpen) {
            store::CloseConnection(m_connection);
            m_storeOpen = false;
        }
        throw;
    }
    m_started = true;
}

void Tdm::LoadSettingsFile()
{
    JvXML.Clear();
    // Reset here, so a missing file leaves the flag true and Shutdown writes a new one.
    m_settingsWritable = true;
    m_setAsidePath.clear();
    const QString path = SettingsPath();
    if (!QFileInfo::exists(path))
        return;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        // A file that cannot be read is never overwritten.
        m_settingsWritable = false;
        AddMessage(kSettingsCaption, "Impossibile leggere il file delle impostazioni CORIVA.XML ("
                                         + readReason(file)
                                         + ").\r\nIl programma parte con le impostazioni predefinite "
                                           "e non modificher\xE0 il file.");
        return;
    }
    const QByteArray data = file.readAll();
    file.close();
    // A file that can be read but not written still supplies its settings; only saving is switched
    // off.
    if (fileReadOnly(path))
        m_settingsWritable = false;
    try {
        JvXML.LoadFromText(std::string_view(data.constData(), static_cast<std::size_t>(data.size())));
        return;
    } catch (const EXmlError& e) {
        // Discards whatever was parsed before the error, so that ReadSettings finds no values and
        // uses its defaults.
        JvXML.Clear();
        const QString stamp = QDateTime::currentDateTime().toString("yyyyMMdd-HHmmss");
        QString aside = AppFile("CORIVA.XML.illeggibile-" + stamp);
        // Two failures within the same second would give the same name; the loop then tries the
        // endings "-2", "-3" and so on until one is free.
        for (int i = 2; QFileInfo::exists(aside); ++i)
            aside = AppFile(QStringLiteral("CORIVA.XML.illeggibile-%1-%2").arg(stamp).arg(i));
        std::string textValue = "Il file delle impostazioni CORIVA.XML non \xE8 valido: " + e.Message() + ".\r\n";
        // Once renamed, the damaged file is out of the way of the write in Shutdown. If renaming
        // fails it is still the only copy, so the writable flag is cleared to protect it.
        if (QFile::rename(path, aside)) {
            m_setAsidePath = aside;
            textValue += "Il file \xE8 stato conservato con il nome " + cp(QFileInfo(aside).fileName())
                       + " e il programma parte con le impostazioni predefinite.";
        } else {
            m_settingsWritable = false;
            textValue += "Il programma parte con le impostazioni predefinite e non modificher\xE0 il file.";
        }
        AddMessage(kSettingsCaption, textValue);
    }
}

void Tdm::OpenStore()
{
    if (!QDir().mkpath(AppDir + "dati"))
        throw EDataError("Impossibile creare la cartella " + cp(AppDir) + "dati");
    store::OpenConnection(m_connection, StorePath());
    m_storeOpen = true;
    // A new store has no schema and gets one here, before the catalogue version is asked for.
    if (!store::HasSchema(m_connection))
        store::CreateSchema(m_connection);
    const int stored = store::CatalogueVersion(m_connection);
    const int shipped = ReadCatalogueVersion(CatalogueFolder());
    // Only a higher shipped version replaces the catalogue: stored 2 and shipped 3 does, 3 and 3
    // does not. A shipped version of 0, from a missing or unreadable manifest, leaves a stored
    // catalogue as it is.
    if (shipped > stored) {
        try {
            // The source is read and checked in full before ReplaceCatalogue is entered, so a
            // malformed manifest is reported without the store having been changed.
            store::ReplaceCatalogue(m_connection, ReadCatalogueSource(CatalogueFolder()));
        } catch (const EDataError& e) {
            // With version 0 in the store there is no earlier catalogue to go on with, so the
            // error ends Start; otherwise it becomes a message.
            if (stored == 0)
                throw EDataError("Il catalogo dei modelli fornito con il programma non \xE8 leggibile: " + e.Message());
            AddMessage("Catalogo", "Il catalogo dei modelli fornito con il programma non \xE8 leggibile: "
                                       + e.Message() + ".\r\nSi continua con il catalogo gi\xE0 presente.");
        }
    } else if (stored == 0 && shipped == 0) {
        AddMessage("Catalogo", "Il catalogo dei modelli non \xE8 stato trovato nella cartella " + cp(CatalogueFolder())
                                   + ".");
    }
}

void Tdm::ReadSettings()
{
    const text::TFormatSettings fs = text::TFormatSettings::Italian();
    const text::TDateTime defaultDate = text::EncodeDate(2000, 1, 1);
    for (const SettingEntry& s : kSettings) {
        const std::optional<std::string> value = JvXML.ReadValue(s.Key);
        switch (s.Kind) {
        case SettingKind::String:
            // A key missing from the document clears the field, so no text from before is left in
            // Ente.
            Ente.*s.Member = value.value_or(std::string());
            break;
        case SettingKind::LastUpdate: {
            LastUpdate = defaultDate;
            if (!value)
                break;
            text::TDateTime d = 0;
            // Two stored forms are accepted: first a date written as Italian text, then the binary
            // form. The floor drops the time of day, which is the fraction of the value: 12.75
            // becomes 12.
            if (text::TryStrToDate(*value, d, fs)) {
                LastUpdate = std::floor(d);
                break;
            }
            try {
                LastUpdate = std::floor(ReadBinarySettingsDate(*value, defaultDate));
            } catch (const EConvertError&) {
                // The date cannot be read: the program goes on with the
                // default (the update check is then offered).
                LastUpdate = defaultDate;
                AddMessage(kSettingsCaption, "La data dell'ultimo controllo degli aggiornamenti nel file "
                                             "CORIVA.XML non \xE8 leggibile (\"" + *value + "\"): si usa il 01/01/2000.");
            }
            break;
        }
        case SettingKind::UltimaPratica: {
            if (!value) {
                UltimaPratica = 0;
                break;
            }
            std::int64_t n = 0;
            // The range test comes before the cast: 3000000000 parses as 64 bits but exceeds
            // INT32_MAX and gives -1, which Start treats like no choice.
            UltimaPratica = text::TryStrToInt64(*value, n) && n >= INT32_MIN && n <= INT32_MAX
                ? static_cast<std::int32_t>(n) : -1;
            break;
        }
        }
    }
}

// Changes only the document in memory; Shutdown writes it to disk later. Values go into the
// document that was loaded, not a fresh one.
void Tdm::WriteSettings()
{
    const text::TFormatSettings fs = text::TFormatSettings::Italian();
    for (const SettingEntry& s : kSettings) {
        switch (s.Kind) {
        case SettingKind::String:
            JvXML.WriteValue(s.Key, Ente.*s.Member);
            break;
        case SettingKind::LastUpdate:
            // Written as Italian text whichever form was read, so a date that came in binary form
            // is stored as text from the next save on.
            JvXML.WriteValue(s.Key, text::DateToStr(std::floor(LastUpdate), fs));
            break;
        case SettingKind::UltimaPratica:
            JvXML.WriteValue(s.Key, text::IntToStr(UltimaPratica));
            break;
        }
    }
}

// Runs after OpenStore, so newly created and existing stores both pass through it.
void Tdm::UpgradeSchema()
{
    store::UpgradeManifSchema(m_connection);
}

void Tdm::OpenTables()
{
    // The master table is opened before ttMANIF, which is linked to it. If one of these calls
    // throws, the handler in Start closes all five.
    ttPRATICHE.Open();
    ttMANIF.Open();
    ttMODELLI.Open();
    ttARCHIVIO.Open();
    ttSTORED.Open();
}

void Tdm::LoadMemTable(TMemTable& table, const QString& fileName, bool& loadedOk)
{
    // Stays true when the file does not exist: the table starts empty and Shutdown may create the
    // file.
    loadedOk = true;
    const QString path = AppFile(fileName);
    if (!QFileInfo::exists(path))
        return;
    // A file that is refused is left as it is and not overwritten at shutdown:
    // its rows would be lost.
    const auto refuse = [&](const std::string& why) {
        loadedOk = false;
        AddMessage("Errore", "Impossibile leggere il file " + cp(fileName) + ": " + why
                                 + ".\r\nIl file non \xE8 stato modificato e non verr\xE0 sovrascritto alla chiusura.");
    };
    const QFileInfo info(path);
    if (!info.isFile()) {
        refuse("non \xE8 un file normale");
        return;
    }
    // Tests the size before any reading; the read further down is capped as well, in case the file
    // grows in between.
    if (info.size() > MaxTableFileBytes) {
        refuse("il file \xE8 troppo grande (" + std::to_string(info.size() / (1024 * 1024)) + " MB; al massimo "
               + std::to_string(MaxTableFileBytes / (1024 * 1024)) + " MB)");
        return;
    }
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly) || file.isSequential()) {
        refuse(readReason(file));
        return;
    }
    const QByteArray data = file.read(MaxTableFileBytes + 1);
    if (data.size() > MaxTableFileBytes) {
        refuse("il file \xE8 troppo grande (al massimo " + std::to_string(MaxTableFileBytes / (1024 * 1024)) + " MB)");
        return;
    }
    // Lines and columns: the tables have a handful of short fields.
    qsizetype lineStart = 0;
    int lineNo = 0;
    for (qsizetype i = 0; i <= data.size(); ++i) {
        if (i < data.size() && data[i] != '\n' && data[i] != '\r')
            continue;
        ++lineNo;
        const qsizetype length = i - lineStart;
        if (length > MaxTableLineBytes) {
            refuse("la riga " + std::to_string(lineNo) + " \xE8 troppo lunga (al massimo "
                   + std::to_string(MaxTableLineBytes) + " caratteri)");
            return;
        }
        const qsizetype tabs = std::count(data.constData() + lineStart, data.constData() + i, '\t');
        // Columns are one more than tabs: "a\tb" has one tab and two columns.
        if (tabs + 1 > MaxTableColumns) {
            refuse("la riga " + std::to_string(lineNo) + " ha troppe colonne (" + std::to_string(tabs + 1)
                   + "; al massimo " + std::to_string(MaxTableColumns) + ")");
            return;
        }
        // Steps over the "\n" of a "\r\n" pair; otherwise each such line end would count as two
        // and the line numbers in the messages would be wrong.
        if (i + 1 < data.size() && data[i] == '\r' && data[i + 1] == '\n')
            ++i;
        lineStart = i + 1;
    }
    try {
        table.LoadFromText(std::string_view(data.constData(), static_cast<std::size_t>(data.size())));
    } catch (const Exception& e) {
        // A parse error blocks saving just as a refusal does, so the file keeps its contents.
        loadedOk = false;
        AddMessage("Errore", "Impossibile leggere il file " + cp(fileName) + ": " + e.Message());
    }
}

// ---------------------------------------------------------------- shutdown

void Tdm::SaveMemTable(TMemTable& table, const QString& fileName, bool loadedOk)
{
    // Skips a table whose file was refused, since saving it would replace the rows on disk with
    // what little is in memory.
    if (!loadedOk || !table.Active())
        return;
    const std::string data = table.SaveToText();
    // A failed write is recorded rather than thrown, so the remaining shutdown steps still run.
    if (!app::WriteFileWhole(AppFile(fileName), QByteArray::fromStdString(data)))
        m_shutdownErrors.push_back("Impossibile scrivere il file " + cp(fileName) + ": " + kWriteReason + ".");
}

std::vector<std::string> Tdm::Shutdown()
{
    if (!m_started || m_shutDown)
        return m_shutdownErrors;
    // Set before the work starts, so a second call, such as the one a destructor might make,
    // returns the collected errors without repeating any step.
    m_shutDown = true;
    SaveMemTable(mtICI, "ici.txt", m_iciLoaded);
    SaveMemTable(mtALIE, "alie.txt", m_alieLoaded);
    try {
        // Must be read while the table is still open. If it is not active, the value from Start is
        // kept.
        if (ttPRATICHE.Active())
            UltimaPratica = ttPRATICHE.AsInteger("ID_PRATICA");
    } catch (const Exception& e) {
        m_shutdownErrors.push_back(e.Message());
    }
    // Comes after UltimaPratica has been updated and before the document is saved below; moved
    // earlier, it would store the old selection.
    WriteSettings();
    for (TStoreTable* t : {&ttPRATICHE, &ttMANIF, &ttMODELLI, &ttARCHIVIO, &ttSTORED}) {
        try {
            // An error while cancelling is ignored, so that this table and the ones after it are
            // still closed before the connection goes.
            t->Cancel();
        } catch (...) {
        }
        t->Close();
    }
    mtICI.Close();
    mtALIE.Close();
    if (m_storeOpen) {
        store::CloseConnection(m_connection);
        m_storeOpen = false;
    }
    // The settings file: written once, here; never over a read-only file or
    // one that could not be read.
    if (m_settingsWritable && !fileReadOnly(SettingsPath())) {
        // The permissions are looked at again just before this write, because they may have
        // changed since Start. The document lives in memory, so it can be saved after the store is
        // closed.
        if (!app::WriteFileWhole(SettingsPath(), QByteArray::fromStdString(JvXML.SaveToText())))
            m_shutdownErrors.push_back(std::string("Impossibile scrivere il file CORIVA.XML: ") + kWriteReason + ".");
    }
    return m_shutdownErrors;
}

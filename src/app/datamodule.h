#pragma once
// The data module Tdm (one instance, dm): the table store with its five
// tables, the settings store over CORIVA.XML, the two memory tables mtICI and
// mtALIE, and the body record Ente. Start() runs the data module's start
// steps, Shutdown() its shutdown steps; the windows, the poster workflow and
// coriva-cli all go through it. Tests make one on a temporary program folder.
#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include <QObject>
#include <QString>

#include "app/catalogue_source.h"
#include "app/ente.h"
#include "app/store.h"
#include "app/xml_settings.h"
#include "engine/memtable.h"
#include "engine/rtf_report.h"
#include "text/conversions.h"

// ---- program-wide state outside the data module

// The body's data: read from the settings file at start, written back at
// shutdown; the settings dialog and the poster workflow change it in memory.
extern TEnte Ente;
// False at start; the update dialog sets it when the user accepts a restart.
// While it is true, closing the main window asks no confirmation.
extern bool SkipCloseConfirm;
// "Gennaio" … "Dicembre" at 1 … 12 (index 0 is empty).
extern const std::array<const char*, 13> MonthNames;

// Limits of ici.txt and alie.txt at start: a file beyond them is refused with
// a message, left as it is and not written at shutdown. The tables hold a
// few short fields a row (at most 6 fields of at most 100 characters): 16 MB
// is far more rows than any poster shows, a line of 4096 bytes far more than
// a row, 64 columns ten times the widest table.
inline constexpr qint64 MaxTableFileBytes = qint64(16) * 1024 * 1024;
inline constexpr qint64 MaxTableLineBytes = 4096;
inline constexpr qint64 MaxTableColumns = 64;

class Tdm;
// The one data module of the program (null while none exists).
extern Tdm* dm;

// A message for the person, shown by the windows in a message box (the
// command line prints it): Italian caption and text, Windows-1252.
struct TDataMessage {
    std::string Caption;
    std::string Text;
};

class Tdm : public QObject {
    Q_OBJECT
    // The store's connection name, made before the tables that use it.
    QString m_connection;

public:
    // appDir: the program folder (a trailing separator is added when missing).
    // Makes this instance the program's dm.
    explicit Tdm(const QString& appDir, QObject* parent = nullptr);
    // Runs Shutdown() when Start() ran and Shutdown() did not.
    ~Tdm() override;

    // Start steps: load the settings file, open the store (creating it from
    // the shipped catalogue at first start, or replacing the catalogue when
    // a newer one is shipped), ReadSettings, UpgradeSchema, OpenTables,
    // position _PRATICHE on UltimaPratica, open and load mtICI and mtALIE.
    // Throws EDataError when the store cannot be used; problems the program
    // can go on with become Messages().
    void Start();
    // Shutdown steps: save ici.txt and alie.txt, remember the current
    // product, WriteSettings, close the tables and the store, write the
    // settings file. Each step runs even when an earlier one failed; the
    // failures are returned (Italian, also kept in ShutdownErrors()).
    std::vector<std::string> Shutdown();
    bool Started() const { return m_started; }

    // Operations named by the program's description.
    void ReadSettings();
    void WriteSettings();
    void UpgradeSchema();
    void OpenTables();

    // AppDir + name.
    QString AppFile(const QString& name) const { return AppDir + name; }
    // The shipped catalogue's folder: AppDir + "catalogo".
    QString CatalogueFolder() const { return AppDir + "catalogo"; }
    QString StorePath() const;
    QString SettingsPath() const { return AppFile("CORIVA.XML"); }
    QString ConnectionName() const { return m_connection; }

    // Messages of the start for the person (settings file set aside,
    // unreadable date, catalogue not updated, a memory table not loaded).
    const std::vector<TDataMessage>& Messages() const { return m_messages; }
    const std::vector<std::string>& ShutdownErrors() const { return m_shutdownErrors; }
    // False when the settings file must not be written at shutdown (it is
    // read-only, or it could not be read and could not be set aside).
    bool SettingsWritable() const { return m_settingsWritable; }
    // Where a settings file that could not be read was moved (empty if none).
    QString SettingsSetAsidePath() const { return m_setAsidePath; }

    // ---- data fields
    QString AppDir;                               // ends with "/"
    text::TDateTime LastUpdate = 0;               // last accepted update check
    std::int32_t UltimaPratica = 0;               // product current at the last shutdown
    bool InsStemma = false;                       // the theme dialog's coat-of-arms tick, for the next poster

    // ---- components
    TXmlSettings JvXML;                           // the settings store
    TStoreTable ttPRATICHE;                       // products, order ID_PRATICA
    TStoreTable ttMANIF;                          // templates of the current product, order idx_md
    TStoreTable ttMODELLI;                        // graphic themes
    TStoreTable ttARCHIVIO;                       // archived texts
    TStoreTable ttSTORED;                         // remembered answers
    TMemTable mtICI;                              // ZONA, DEST, VALMQ
    TMemTable mtALIE;                             // FG, PART, SUB, DESCR, CONS, RENDITA
    TRtfReport RTF1;                              // the template engine component (poster workflow)

private:
    void LoadSettingsFile();
    void OpenStore();
    void LoadMemTable(TMemTable& table, const QString& fileName, bool& loadedOk);
    void SaveMemTable(TMemTable& table, const QString& fileName, bool loadedOk);
    void AddMessage(const std::string& caption, const std::string& text);

    bool m_started = false;
    bool m_shutDown = false;
    bool m_storeOpen = false;
    bool m_settingsWritable = true;
    QString m_setAsidePath;
    bool m_iciLoaded = true;
    bool m_alieLoaded = true;
    std::vector<TDataMessage> m_messages;
    std::vector<std::string> m_shutdownErrors;
};

#pragma once
// The table store: SQLite through Qt Sql, in AppDir + "dati". Five tables:
// the catalogue (_PRATICHE, _MANIF, _MODELLI), shipped with the program and
// replaced when a newer catalogue is shipped, and the user's ARCHIVIO and
// STORED, never touched by a catalogue update. Each table has a user
// version (major, minor) kept in the store.
//
// TStoreTable is a cursor over one table: current record, first/next/prior/
// last, locate, bookmarks, append/edit/post/cancel/delete, blobs, and the
// master-detail link of _MANIF on the current _PRATICHE record. Text is
// Windows-1252 in the program and UTF-8 in the store. Every write runs in a
// transaction: a crash never leaves half a row.
#include <map>
#include <optional>
#include <string>
#include <vector>

#include <QByteArray>
#include <QObject>
#include <QString>
#include <QVariant>

#include "app/catalogue_source.h"
#include "text/conversions.h"

class TStoreTable : public QObject {
    Q_OBJECT
public:
    using TBookmark = qint64;  // the row's identity in the store (0 = none)

    // connection: the Qt Sql connection name; orderBy: the table's order.
    TStoreTable(QString connection, QString tableName, QString orderBy, QObject* parent = nullptr);

    QString TableName() const { return m_table; }

    // The detail side of a master-detail link: shows only the records whose
    // detailField equals the master's masterField, following the master.
    void SetMaster(TStoreTable* master, const QString& masterField, const QString& detailField);

    void Open();
    void Close();
    bool Active() const { return m_active; }
    // Reads the rows again (after a change made by another cursor).
    void Refresh();

    void First();
    void Last();
    void Next();
    void Prior();
    bool Eof() const { return m_eof; }
    bool Bof() const { return m_bof; }
    bool IsEmpty() const { return m_rows.empty(); }
    int RecordCount() const { return static_cast<int>(m_rows.size()); }
    int RecNo() const { return m_cur + 1; }  // 1-based, 0 when empty
    void SetRecNo(int recNo);
    TBookmark GetBookmark() const;
    bool BookmarkValid(TBookmark bookmark) const;
    void GotoBookmark(TBookmark bookmark);

    // The first record (in the table's order) whose field equals value:
    // exact, or ignoring the case of Windows-1252 letters. Found: it becomes
    // current and true is returned; else the current record stays.
    bool Locate(const QString& field, const QVariant& value, bool caseInsensitive = false);
    bool LocateText(const QString& field, const std::string& value, bool caseInsensitive = false);

    // Field names of the table, in the store's order.
    QStringList FieldNames() const;
    bool HasField(const QString& field) const;

    // Reading the current record (the pending values in edit or insert mode).
    // A missing field raises EDataError; an empty table reads as null.
    QVariant Value(const QString& field) const;
    bool IsNull(const QString& field) const;
    std::string AsString(const QString& field) const;  // Windows-1252; dates as dd/mm/yyyy
    int AsInteger(const QString& field) const;          // null or not a number: 0
    text::TDateTime AsDate(const QString& field) const;  // null: 0
    QByteArray AsBlob(const QString& field) const;
    qint64 BlobSize(const QString& field) const;
    bool SaveBlobToFile(const QString& field, const QString& path) const;  // whole or not at all

    // Writing: Append or Edit, set values, then Post (or Cancel).
    void Append();  // a detail's new record takes the master's link value
    void Edit();
    void Post();
    void Cancel();
    void Delete();
    bool Editing() const { return m_state != State::Browse; }
    void SetValue(const QString& field, const QVariant& value);
    void SetAsString(const QString& field, const std::string& cp1252);
    void SetAsInteger(const QString& field, int value);
    void SetAsDate(const QString& field, text::TDateTime date);
    void SetAsBlob(const QString& field, const QByteArray& bytes);
    void LoadBlobFromFile(const QString& field, const QString& path);  // EDataError when unreadable
    void Clear(const QString& field);

    // While disabled, the signals below are held back; the last enable sends
    // what was held.
    void DisableControls();
    void EnableControls();
    bool ControlsDisabled() const { return m_disable > 0; }

signals:
    // The current record moved to another row.
    void CurrentChanged();
    // The set of rows or a row's values changed (open, refresh, post, delete).
    void DataChanged();

private:
    enum class State { Browse, Edit, Insert };
    void CheckActive() const;
    void CheckField(const QString& field) const;
    void LoadRows();
    void MoveTo(int index);
    void LoadCurrent() const;
    void NotifyCurrent();
    void NotifyData();
    void AutoPost();

    QString m_conn;
    QString m_table;
    QString m_orderBy;
    TStoreTable* m_master = nullptr;
    QString m_masterField;
    QString m_detailField;
    bool m_active = false;
    QStringList m_fields;
    std::vector<qint64> m_rows;  // rowids in the table's order
    int m_cur = -1;
    bool m_bof = true;
    bool m_eof = true;
    State m_state = State::Browse;
    std::map<QString, QVariant> m_pending;
    mutable qint64 m_cachedRow = 0;
    mutable std::map<QString, QVariant> m_cache;
    int m_disable = 0;
    bool m_heldCurrent = false;
    bool m_heldData = false;
};

// The store as a whole: its file, schema, versions and the catalogue.
namespace store {

// The store's file inside AppDir + "dati".
inline constexpr const char* StoreFileName = "coriva.db";

struct TUserVersion {
    int Major = 0;
    int Minor = 0;
    bool operator==(const TUserVersion&) const = default;
};

// Opens (creating the file when missing) the SQLite store at path under the
// connection name. Throws EDataError.
void OpenConnection(const QString& connection, const QString& path);
void CloseConnection(const QString& connection);

// True when the store holds the program's tables.
bool HasSchema(const QString& connection);
// Creates the five tables, the versions and an empty catalogue (version 0),
// in one transaction.
void CreateSchema(const QString& connection);

TUserVersion UserVersion(const QString& connection, const QString& table);
void SetUserVersion(const QString& connection, const QString& table, TUserVersion version);

// The version of the catalogue in the store (0 = none).
int CatalogueVersion(const QString& connection);
// Replaces _PRATICHE, _MANIF and _MODELLI by the source's rows in one
// transaction; ARCHIVIO and STORED are not touched.
void ReplaceCatalogue(const QString& connection, const TCatalogueSource& source);

// The one schema upgrade of the program: a _MANIF at user version 1.0 gets
// the field OPT (small integer, empty in every row) and version 1.1, in one
// transaction. Any other version: nothing. Returns whether it ran.
bool UpgradeManifSchema(const QString& connection);

// Runs one statement in its own transaction. Throws EDataError.
void ExecSQL(const QString& connection, const QString& statement);

} // namespace store

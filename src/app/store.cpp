/*
 * Keeps the program's tables in an SQLite file and lets callers walk and edit each one through a
 * current row. The store functions work on a named connection, which OpenConnection must have
 * opened first; they create the schema, replace the catalogue and track versions. TStoreTable
 * holds just the rowids of its rows, reads the current record on demand and collects field changes
 * in memory until Post writes them. Moving to another row posts pending changes first. Signals
 * announce moves and changed rows, and a detail table answers its master's signals by reloading.
 * Text is Windows-1252 in the program and Unicode in the store.
 */
#include "app/store.h"

#include <algorithm>

#include <QDate>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>

#include "app/safe_file.h"
#include "text/cp1252.h"

namespace {

// Inner quotes are doubled as SQL asks, so a name with a quote in it stays one identifier.
QString quoted(const QString& name)
{
    return '"' + QString(name).replace('"', "\"\"") + '"';
}

QSqlDatabase db(const QString& connection)
{
    // The false argument keeps Qt from opening a closed connection on its own; a statement on it
    // then fails and is reported.
    return QSqlDatabase::database(connection, false);
}

[[noreturn]] void failSql(const QString& what, const QSqlError& error)
{
    throw EDataError("Errore dell'archivio dati (" + text::Utf8ToCp1252Lossy(what.toStdString()) + "): "
                     + text::Utf8ToCp1252Lossy(error.text().toStdString()));
}

void exec(QSqlQuery& q, const QString& what)
{
    if (!q.exec())
        failSql(what, q.lastError());
}

void execText(const QString& connection, const QString& statement)
{
    QSqlQuery q(db(connection));
    if (!q.exec(statement))
        failSql(statement, q.lastError());
}

// One transaction: committed by Commit(), rolled back when left otherwise.
class Transaction {
public:
    // SQLite does not nest transactions, so a function that makes one of these must not be called
    // while another is alive on the same connection. The helpers ending in "In" start none for
    // that reason and can be combined inside the caller's.
    explicit Transaction(const QString& connection) : m_db(db(connection))
    {
        if (!m_db.transaction())
            failSql("BEGIN", m_db.lastError());
    }
    ~Transaction()
    {
        if (!m_done)
            m_db.rollback();
    }
    void Commit()
    {
        if (!m_db.commit()) {
            // The error is copied before the rollback, which may overwrite lastError(). Setting
            // m_done before the throw keeps the destructor from rolling back a second time.
            const QSqlError error = m_db.lastError();
            m_db.rollback();
            m_done = true;
            failSql("COMMIT", error);
        }
        m_done = true;
    }

private:
    QSqlDatabase m_db;
    bool m_done = false;
};

QString toStore(const std::string& cp1252)
{
    return QString::fromStdString(text::Cp1252ToUtf8(cp1252));
}

// Null becomes empty text. A blob is passed on byte for byte, while other values are converted to
// Windows-1252, where characters without a counterpart are lost.
std::string fromStore(const QVariant& v)
{
    if (v.isNull())
        return {};
    if (v.typeId() == QMetaType::QByteArray)
        return v.toByteArray().toStdString();
    return text::Utf8ToCp1252Lossy(v.toString().toStdString());
}

const char* const kCatalogueTables[] = {"_PRATICHE", "_MANIF", "_MODELLI"};

// ID_PRATICA and ID_MANIF are integer primary keys, which SQLite uses as the rowid itself.
// _MODELLI has no such key, so its rows are known only by their implicit rowid. The index delivers
// the templates of one product already sorted by CODICE and then ID_MANIF.
void createCatalogueTables(const QString& c)
{
    execText(c, "CREATE TABLE \"_PRATICHE\" (ID_PRATICA INTEGER PRIMARY KEY, NOME TEXT)");
    execText(c, "CREATE TABLE \"_MANIF\" (ID_MANIF INTEGER PRIMARY KEY, ID_PRATICA INTEGER, CODICE INTEGER, "
                "NOME TEXT, MESE INTEGER, GIORNO INTEGER, RTF BLOB, INPUT TEXT, OPT SMALLINT)");
    execText(c, "CREATE INDEX idx_md ON \"_MANIF\" (ID_PRATICA, CODICE, ID_MANIF)");
    execText(c, "CREATE TABLE \"_MODELLI\" (NOME TEXT, DESCR TEXT, THUMB BLOB, PDF BLOB)");
}

// Replacing works because TABELLA is the primary key: a second call for the same table overwrites
// its row. It runs inside the caller's transaction, so the version changes together with the
// structure it describes.
void setVersionIn(const QString& c, const QString& table, store::TUserVersion v)
{
    QSqlQuery q(db(c));
    q.prepare("INSERT OR REPLACE INTO \"_VERSIONI\" (TABELLA, MAJOR, MINOR) VALUES (?, ?, ?)");
    q.addBindValue(table);
    q.addBindValue(v.Major);
    q.addBindValue(v.Minor);
    exec(q, "versione di " + table);
}

void setCatalogueVersionIn(const QString& c, int version)
{
    QSqlQuery q(db(c));
    q.prepare("INSERT OR REPLACE INTO \"_CATALOGO\" (CHIAVE, VALORE) VALUES ('VERSIONE', ?)");
    q.addBindValue(version);
    exec(q, "versione del catalogo");
}

// Empty bytes are stored as a typed null, so an empty blob and a missing one read back alike.
QVariant blobOrNull(const QByteArray& bytes)
{
    return bytes.isEmpty() ? QVariant(QMetaType(QMetaType::QByteArray)) : QVariant(bytes);
}

} // namespace

// ------------------------------------------------------------ store functions

namespace store {

void OpenConnection(const QString& connection, const QString& path)
{
    // A connection already registered under this name is used again, because adding the name twice
    // would make Qt drop the earlier one.
    QSqlDatabase d = QSqlDatabase::contains(connection) ? QSqlDatabase::database(connection, false)
                                                         : QSqlDatabase::addDatabase("QSQLITE", connection);
    d.setDatabaseName(path);
    if (!d.open())
        throw EDataError("Impossibile aprire l'archivio dati " + text::Utf8ToCp1252Lossy(path.toStdString()) + ": "
                         + text::Utf8ToCp1252Lossy(d.lastError().text().toStdString()));
    QSqlQuery q(d);
    // A file that is not a store fails here instead of at the first table.
    if (!q.exec("SELECT count(*) FROM sqlite_master")) {
        const QString error = q.lastError().text();
        // The query is released before the close, so that no statement is still attached to the
        // connection.
        q = QSqlQuery();
        d.close();
        throw EDataError("Impossibile aprire l'archivio dati " + text::Utf8ToCp1252Lossy(path.toStdString()) + ": "
                         + text::Utf8ToCp1252Lossy(error.toStdString()));
    }
    q.exec("PRAGMA foreign_keys = OFF");
}

void CloseConnection(const QString& connection)
{
    if (!QSqlDatabase::contains(connection))
        return;
    {
        // The handle lives in its own block because removeDatabase expects that no QSqlDatabase
        // copy of the connection is left.
        QSqlDatabase d = QSqlDatabase::database(connection, false);
        d.close();
    }
    QSqlDatabase::removeDatabase(connection);
}

// Only the two bookkeeping tables are looked for. CreateSchema makes its tables in one
// transaction, so these two do not appear without the others.
bool HasSchema(const QString& connection)
{
    const QStringList tables = db(connection).tables();
    return tables.contains("_VERSIONI") && tables.contains("_CATALOGO");
}

void CreateSchema(const QString& c)
{
    Transaction t(c);
    execText(c, "CREATE TABLE \"_VERSIONI\" (TABELLA TEXT PRIMARY KEY, MAJOR INTEGER, MINOR INTEGER)");
    execText(c, "CREATE TABLE \"_CATALOGO\" (CHIAVE TEXT PRIMARY KEY, VALORE TEXT)");
    createCatalogueTables(c);
    execText(c, "CREATE TABLE \"ARCHIVIO\" (NOME TEXT, DATA DATE, RTF BLOB)");
    execText(c, "CREATE TABLE \"STORED\" (HREF TEXT, HVAL TEXT)");
    setVersionIn(c, "_PRATICHE", {1, 0});
    setVersionIn(c, "_MANIF", {1, 1});
    setVersionIn(c, "_MODELLI", {1, 0});
    setVersionIn(c, "ARCHIVIO", {1, 0});
    setVersionIn(c, "STORED", {1, 0});
    // Version 0 marks the catalogue tables as still empty; CatalogueVersion also returns 0 when
    // the row is absent.
    setCatalogueVersionIn(c, 0);
    t.Commit();
}

TUserVersion UserVersion(const QString& c, const QString& table)
{
    QSqlQuery q(db(c));
    q.prepare("SELECT MAJOR, MINOR FROM \"_VERSIONI\" WHERE TABELLA = ?");
    q.addBindValue(table);
    exec(q, "versione di " + table);
    // A table without a row gets a default-constructed version instead of an error.
    if (!q.next())
        return {};
    return {q.value(0).toInt(), q.value(1).toInt()};
}

void SetUserVersion(const QString& c, const QString& table, TUserVersion version)
{
    Transaction t(c);
    setVersionIn(c, table, version);
    t.Commit();
}

int CatalogueVersion(const QString& c)
{
    QSqlQuery q(db(c));
    if (!q.exec("SELECT VALORE FROM \"_CATALOGO\" WHERE CHIAVE = 'VERSIONE'"))
        failSql("versione del catalogo", q.lastError());
    return q.next() ? q.value(0).toInt() : 0;
}

// Swaps the three catalogue tables for the content of source and leaves ARCHIVIO and STORED alone.
// SQLite also rolls back table creation and removal, so a failure at any row brings the previous
// catalogue and its version back.
void ReplaceCatalogue(const QString& c, const TCatalogueSource& source)
{
    Transaction t(c);
    for (const char* table : kCatalogueTables)
        execText(c, QString("DROP TABLE IF EXISTS \"%1\"").arg(table));
    // Dropping _MANIF also dropped idx_md, so creating the index again does not clash.
    createCatalogueTables(c);
    {
        QSqlQuery q(db(c));
        q.prepare("INSERT INTO \"_PRATICHE\" (ID_PRATICA, NOME) VALUES (?, ?)");
        // Binding starts at the first placeholder again after each exec, so one prepared statement
        // serves the whole loop.
        for (const TCataloguePratica& p : source.Pratiche) {
            q.addBindValue(p.IdPratica);
            q.addBindValue(toStore(p.Nome));
            exec(q, "_PRATICHE");
        }
    }
    {
        QSqlQuery q(db(c));
        q.prepare("INSERT INTO \"_MANIF\" (ID_MANIF, ID_PRATICA, CODICE, NOME, MESE, GIORNO, RTF, INPUT, OPT) "
                  "VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?)");
        for (const TCatalogueManif& m : source.Manif) {
            q.addBindValue(m.IdManif);
            q.addBindValue(m.IdPratica);
            q.addBindValue(m.Codice);
            q.addBindValue(toStore(m.Nome));
            q.addBindValue(m.Mese);
            // A template without a day is stored as null, which AsInteger later reads as 0.
            q.addBindValue(m.Giorno ? QVariant(*m.Giorno) : QVariant(QMetaType(QMetaType::Int)));
            q.addBindValue(blobOrNull(m.Rtf));
            q.addBindValue(toStore(m.Input));
            q.addBindValue(m.Opt ? QVariant(*m.Opt) : QVariant(QMetaType(QMetaType::Int)));
            exec(q, "_MANIF");
        }
    }
    {
        QSqlQuery q(db(c));
        q.prepare("INSERT INTO \"_MODELLI\" (NOME, DESCR, THUMB, PDF) VALUES (?, ?, ?, ?)");
        for (const TCatalogueModello& m : source.Modelli) {
            q.addBindValue(toStore(m.Nome));
            q.addBindValue(toStore(m.Descr));
            q.addBindValue(blobOrNull(m.Thumb));
            q.addBindValue(blobOrNull(m.Pdf));
            exec(q, "_MODELLI");
        }
    }
    setVersionIn(c, "_PRATICHE", {1, 0});
    setVersionIn(c, "_MANIF", {1, 1});
    setVersionIn(c, "_MODELLI", {1, 0});
    setCatalogueVersionIn(c, source.Version);
    t.Commit();
}

// Brings _MANIF from version 1.0 to 1.1 and returns true only if it did so. Any other version,
// also that of an unlisted table, is left as it is.
bool UpgradeManifSchema(const QString& c)
{
    const TUserVersion v = UserVersion(c, "_MANIF");
    if (v.Major != 1 || v.Minor != 0)
        return false;
    Transaction t(c);
    bool hasOpt = false;
    {
        // Column 1 of table_info is the column name. Adding a column that exists is an error in
        // SQLite, so OPT is looked for first. The block ends the query before ALTER TABLE, which
        // can fail while a statement is still reading.
        QSqlQuery q(db(c));
        if (!q.exec("PRAGMA table_info(\"_MANIF\")"))
            failSql("struttura di _MANIF", q.lastError());
        while (q.next())
            hasOpt = hasOpt || q.value(1).toString().compare("OPT", Qt::CaseInsensitive) == 0;
    }
    if (!hasOpt)
        execText(c, "ALTER TABLE \"_MANIF\" ADD COLUMN OPT SMALLINT");
    setVersionIn(c, "_MANIF", {1, 1});
    t.Commit();
    return true;
}

// The statement runs inside a transaction, so commands that SQLite refuses there, such as VACUUM,
// cannot go through here.
void ExecSQL(const QString& c, const QString& statement)
{
    Transaction t(c);
    execText(c, statement);
    t.Commit();
}

} // namespace store

// ---------------------------------------------------------------- TStoreTable

TStoreTable::TStoreTable(QString connection, QString tableName, QString orderBy, QObject* parent)
    : QObject(parent), m_conn(std::move(connection)), m_table(std::move(tableName)), m_orderBy(std::move(orderBy))
{
}

// Ties this table to the master's current row: only rows whose detailField equals the master's
// masterField are loaded. The call itself loads nothing, so an open table keeps its rows until the
// next master signal or Refresh.
void TStoreTable::SetMaster(TStoreTable* master, const QString& masterField, const QString& detailField)
{
    if (m_master)
        disconnect(m_master, nullptr, this, nullptr);
    m_master = master;
    m_masterField = masterField;
    m_detailField = detailField;
    if (!master)
        return;
    auto follow = [this] {
        if (!m_active)
            return;
        // A pending change of the detail is posted before it follows, as
        // moving the detail itself would.
        AutoPost();
        LoadRows();
        MoveTo(m_rows.empty() ? -1 : 0);
        NotifyData();
        NotifyCurrent();
    };
    // Both signals are needed: the first reports a move of the master, the second a change of its
    // rows. When the master sends both, as after Post, the detail reloads twice.
    connect(master, &TStoreTable::CurrentChanged, this, follow);
    connect(master, &TStoreTable::DataChanged, this, follow);
}

void TStoreTable::CheckActive() const
{
    if (!m_active)
        throw EDataError("La tabella " + m_table.toStdString() + " non \xE8 aperta");
}

void TStoreTable::CheckField(const QString& field) const
{
    CheckActive();
    if (!HasField(field))
        throw EDataError("Il campo " + field.toStdString() + " non esiste nella tabella " + m_table.toStdString());
}

void TStoreTable::Open()
{
    if (m_active)
        return;
    QSqlQuery q(db(m_conn));
    if (!q.exec("PRAGMA table_info(" + quoted(m_table) + ")"))
        failSql("struttura di " + m_table, q.lastError());
    m_fields.clear();
    while (q.next())
        m_fields << q.value(1).toString();
    // SQLite answers table_info for an unknown table with no rows rather than an error, so an
    // empty list means the table is missing.
    if (m_fields.isEmpty())
        throw EDataError("La tabella " + m_table.toStdString() + " non esiste nell'archivio dati");
    // The table counts as active before the signals go out, because receivers that read fields
    // pass through CheckActive.
    m_active = true;
    m_state = State::Browse;
    m_pending.clear();
    LoadRows();
    MoveTo(m_rows.empty() ? -1 : 0);
    NotifyData();
    NotifyCurrent();
}

// Pending changes are dropped, not posted, and no signal is sent; a caller that wants to keep them
// must call Post first.
void TStoreTable::Close()
{
    m_active = false;
    m_rows.clear();
    m_cur = -1;
    m_bof = m_eof = true;
    m_state = State::Browse;
    m_pending.clear();
    m_cachedRow = 0;
    m_cache.clear();
}

// Collects the rowids in display order, without any field values. It does not touch m_cur, so each
// caller must set the position afterwards, since the old index may no longer fit. With a master
// that is closed, empty or null in the link field, the list stays empty.
void TStoreTable::LoadRows()
{
    m_rows.clear();
    // The same rowid may now hold other values, so the cached record must not be used again.
    m_cachedRow = 0;
    QSqlQuery q(db(m_conn));
    q.setForwardOnly(true);
    QString sql = "SELECT rowid FROM " + quoted(m_table);
    QVariant link;
    if (m_master) {
        if (!m_master->Active() || m_master->IsEmpty())
            return;
        link = m_master->Value(m_masterField);
        if (link.isNull())
            return;
        sql += " WHERE " + quoted(m_detailField) + " = ?";
    }
    if (!m_orderBy.isEmpty())
        sql += " ORDER BY " + m_orderBy;
    q.prepare(sql);
    if (m_master)
        q.addBindValue(link);
    exec(q, m_table);
    while (q.next())
        m_rows.push_back(q.value(0).toLongLong());
}

void TStoreTable::Refresh()
{
    CheckActive();
    AutoPost();
    // The bookmark is taken after AutoPost, so a row that was just inserted is the one returned
    // to. If the row has vanished, the first row becomes current.
    const TBookmark mark = GetBookmark();
    LoadRows();
    const auto it = std::find(m_rows.begin(), m_rows.end(), mark);
    MoveTo(it != m_rows.end() ? static_cast<int>(it - m_rows.begin()) : (m_rows.empty() ? -1 : 0));
    NotifyData();
    NotifyCurrent();
}

// Expects -1 for an empty table and a valid index otherwise. It sends no signal; callers do that
// once the state is complete.
void TStoreTable::MoveTo(int index)
{
    m_cur = index;
    m_bof = m_eof = m_rows.empty();
}

void TStoreTable::NotifyCurrent()
{
    if (m_disable > 0)
        m_heldCurrent = true;
    else
        emit CurrentChanged();
}

void TStoreTable::NotifyData()
{
    if (m_disable > 0)
        m_heldData = true;
    else
        emit DataChanged();
}

// Calls may be nested. While signals are held back, detail tables do not follow this table either,
// since they depend on the same signals.
void TStoreTable::DisableControls()
{
    ++m_disable;
}

void TStoreTable::EnableControls()
{
    // Only the outermost call releases the signals, and a surplus call does nothing. However many
    // moves took place, at most one signal of each kind follows.
    if (m_disable == 0 || --m_disable > 0)
        return;
    const bool data = m_heldData, current = m_heldCurrent;
    // The flags are cleared before emitting, because a receiver may itself disable and enable the
    // controls.
    m_heldData = m_heldCurrent = false;
    if (data)
        emit DataChanged();
    if (current)
        emit CurrentChanged();
}

void TStoreTable::AutoPost()
{
    if (m_state != State::Browse)
        Post();
}

void TStoreTable::First()
{
    CheckActive();
    AutoPost();
    const int before = m_cur;
    m_cur = m_rows.empty() ? -1 : 0;
    m_bof = true;
    // Eof is true at once on an empty table, so a loop of First, Eof and Next does not run its
    // body there.
    m_eof = m_rows.empty();
    if (m_cur != before)
        NotifyCurrent();
}

void TStoreTable::Last()
{
    CheckActive();
    AutoPost();
    const int before = m_cur;
    m_cur = RecordCount() - 1;
    m_eof = true;
    m_bof = m_rows.empty();
    if (m_cur != before)
        NotifyCurrent();
}

// Eof becomes true only on the attempt to pass the last row. With three rows, two calls after
// First reach index 2 with Eof still false; the third leaves index 2 current, sets Eof and sends
// no signal.
void TStoreTable::Next()
{
    CheckActive();
    AutoPost();
    if (m_cur + 1 < RecordCount()) {
        ++m_cur;
        m_bof = m_eof = false;
        NotifyCurrent();
    } else {
        m_eof = true;
        m_bof = m_rows.empty();
    }
}

void TStoreTable::Prior()
{
    CheckActive();
    AutoPost();
    if (m_cur > 0) {
        --m_cur;
        m_bof = m_eof = false;
        NotifyCurrent();
    } else {
        m_bof = true;
        m_eof = m_rows.empty();
    }
}

void TStoreTable::SetRecNo(int recNo)
{
    CheckActive();
    AutoPost();
    // Record numbers start at 1. A number out of range is ignored, though pending changes have
    // been posted by then.
    if (recNo < 1 || recNo > RecordCount())
        return;
    const int before = m_cur;
    m_cur = recNo - 1;
    m_bof = m_eof = false;
    if (m_cur != before)
        NotifyCurrent();
}

// A bookmark is the rowid, so it survives a reload and a new sort order. Zero means no row, which
// requires that no record has rowid 0.
TStoreTable::TBookmark TStoreTable::GetBookmark() const
{
    if (m_cur < 0 || m_cur >= RecordCount())
        return 0;
    return m_rows[static_cast<std::size_t>(m_cur)];
}

bool TStoreTable::BookmarkValid(TBookmark bookmark) const
{
    // Only loaded rows count, so a record that belongs to another master row is not valid here.
    return bookmark != 0 && std::find(m_rows.begin(), m_rows.end(), bookmark) != m_rows.end();
}

void TStoreTable::GotoBookmark(TBookmark bookmark)
{
    CheckActive();
    AutoPost();
    const auto it = std::find(m_rows.begin(), m_rows.end(), bookmark);
    if (bookmark == 0 || it == m_rows.end())
        throw EDataError("Record non trovato nella tabella " + m_table.toStdString());
    const int before = m_cur;
    m_cur = static_cast<int>(it - m_rows.begin());
    m_bof = m_eof = false;
    if (m_cur != before)
        NotifyCurrent();
}

// Makes the first match in display order current, searching from the top and not from the current
// row. Without a match the position stays and the result is false. The comparison happens here
// rather than in SQL because SQLite's own case folding covers ASCII letters only.
bool TStoreTable::Locate(const QString& field, const QVariant& value, bool caseInsensitive)
{
    CheckField(field);
    AutoPost();
    if (caseInsensitive && value.typeId() == QMetaType::QString)
        return LocateText(field, text::Utf8ToCp1252Lossy(value.toString().toStdString()), true);
    QSqlQuery q(db(m_conn));
    q.setForwardOnly(true);
    QString sql = "SELECT rowid, " + quoted(field) + " FROM " + quoted(m_table);
    if (m_master) {
        if (m_rows.empty())
            return false;
        sql += " WHERE " + quoted(m_detailField) + " = ?";
    }
    if (!m_orderBy.isEmpty())
        sql += " ORDER BY " + m_orderBy;
    q.prepare(sql);
    if (m_master)
        q.addBindValue(m_master->Value(m_masterField));
    exec(q, m_table);
    const bool numeric = value.typeId() == QMetaType::Int || value.typeId() == QMetaType::LongLong;
    while (q.next()) {
        const QVariant v = q.value(1);
        if (v.isNull())
            continue;
        bool match;
        if (numeric) {
            bool ok = false;
            // Text that reads as a number matches too, so a stored "12" is found by 12; blobs are
            // excluded.
            const qlonglong n = v.toLongLong(&ok);
            match = ok && v.typeId() != QMetaType::QByteArray && n == value.toLongLong();
        } else if (caseInsensitive) {
            match = text::AnsiUpperCase(fromStore(v)) == text::AnsiUpperCase(fromStore(value));
        } else {
            match = fromStore(v) == fromStore(value);
        }
        if (match) {
            const qint64 row = q.value(0).toLongLong();
            const auto it = std::find(m_rows.begin(), m_rows.end(), row);
            // The query sees the table as it is now, so it may return a row added since the last
            // load, which has no index to move to.
            if (it == m_rows.end())
                continue;
            const int before = m_cur;
            m_cur = static_cast<int>(it - m_rows.begin());
            m_bof = m_eof = false;
            if (m_cur != before)
                NotifyCurrent();
            return true;
        }
    }
    return false;
}

// Same search as Locate for a value already in Windows-1252; blob fields are compared by their
// bytes.
bool TStoreTable::LocateText(const QString& field, const std::string& value, bool caseInsensitive)
{
    CheckField(field);
    AutoPost();
    const std::string wanted = caseInsensitive ? text::AnsiUpperCase(value) : value;
    QSqlQuery q(db(m_conn));
    q.setForwardOnly(true);
    QString sql = "SELECT rowid, " + quoted(field) + " FROM " + quoted(m_table);
    if (m_master) {
        if (m_rows.empty())
            return false;
        sql += " WHERE " + quoted(m_detailField) + " = ?";
    }
    if (!m_orderBy.isEmpty())
        sql += " ORDER BY " + m_orderBy;
    q.prepare(sql);
    if (m_master)
        q.addBindValue(m_master->Value(m_masterField));
    exec(q, m_table);
    while (q.next()) {
        const QVariant v = q.value(1);
        if (v.isNull())
            continue;
        const std::string have = caseInsensitive ? text::AnsiUpperCase(fromStore(v)) : fromStore(v);
        if (have != wanted)
            continue;
        const auto it = std::find(m_rows.begin(), m_rows.end(), q.value(0).toLongLong());
        if (it == m_rows.end())
            continue;
        const int before = m_cur;
        m_cur = static_cast<int>(it - m_rows.begin());
        m_bof = m_eof = false;
        if (m_cur != before)
            NotifyCurrent();
        return true;
    }
    return false;
}

QStringList TStoreTable::FieldNames() const
{
    return m_fields;
}

bool TStoreTable::HasField(const QString& field) const
{
    return m_fields.contains(field, Qt::CaseInsensitive);
}

// Reads the whole current record at the first field access after a move; further fields of the
// same row then cost no query. Names are stored in upper case because callers may write them in
// any case.
void TStoreTable::LoadCurrent() const
{
    const qint64 row = GetBookmark();
    if (row == m_cachedRow)
        return;
    m_cache.clear();
    m_cachedRow = row;
    if (row == 0)
        return;
    QSqlQuery q(db(m_conn));
    q.prepare("SELECT * FROM " + quoted(m_table) + " WHERE rowid = ?");
    q.addBindValue(row);
    if (!q.exec() || !q.next()) {
        // Forgetting the rowid makes the next access try again instead of taking the empty cache
        // for the record.
        m_cachedRow = 0;
        failSql(m_table, q.lastError());
    }
    const QSqlRecord rec = q.record();
    for (int i = 0; i < rec.count(); ++i)
        m_cache[rec.fieldName(i).toUpper()] = rec.value(i);
}

QVariant TStoreTable::Value(const QString& field) const
{
    CheckField(field);
    const QString key = field.toUpper();
    // Pending values win over stored ones. After Edit and a new NOME, reading NOME gives the new
    // text while CODICE still comes from the record. In an insert, a field not yet set is null, as
    // there is no stored record behind it.
    if (m_state != State::Browse) {
        const auto it = m_pending.find(key);
        if (it != m_pending.end())
            return it->second;
        if (m_state == State::Insert)
            return {};
    }
    LoadCurrent();
    const auto it = m_cache.find(key);
    return it == m_cache.end() ? QVariant() : it->second;
}

bool TStoreTable::IsNull(const QString& field) const
{
    return Value(field).isNull();
}

std::string TStoreTable::AsString(const QString& field) const
{
    const QVariant v = Value(field);
    if (v.isNull())
        return {};
    // Only the archive's date column is shown in the Italian date format; the same field name in
    // another table is treated as plain text.
    if (field.compare("DATA", Qt::CaseInsensitive) == 0 && m_table == "ARCHIVIO")
        return text::DateToStr(AsDate(field), text::TFormatSettings::Italian());
    if (v.typeId() == QMetaType::LongLong || v.typeId() == QMetaType::Int)
        return v.toString().toStdString();
    return fromStore(v);
}

int TStoreTable::AsInteger(const QString& field) const
{
    const QVariant v = Value(field);
    bool ok = false;
    const int n = v.toInt(&ok);
    // Null and text that is not a number both give 0, so use IsNull where the difference matters.
    return ok ? n : 0;
}

text::TDateTime TStoreTable::AsDate(const QString& field) const
{
    const QVariant v = Value(field);
    if (v.isNull())
        return 0;
    // Dates are kept as ISO text such as "2024-03-05", the form SetAsDate writes. Null or
    // unreadable text gives 0.
    const QDate d = QDate::fromString(v.toString(), Qt::ISODate);
    if (!d.isValid())
        return 0;
    return text::EncodeDate(d.year(), d.month(), d.day());
}

QByteArray TStoreTable::AsBlob(const QString& field) const
{
    const QVariant v = Value(field);
    if (v.isNull())
        return {};
    if (v.typeId() == QMetaType::QByteArray)
        return v.toByteArray();
    return QByteArray::fromStdString(fromStore(v));
}

qint64 TStoreTable::BlobSize(const QString& field) const
{
    return AsBlob(field).size();
}

// A null field produces an empty file. The result is false when writing fails, and the reason is
// not passed on.
bool TStoreTable::SaveBlobToFile(const QString& field, const QString& path) const
{
    return app::WriteFileWhole(path, AsBlob(field));
}

void TStoreTable::Append()
{
    CheckActive();
    AutoPost();
    m_pending.clear();
    m_state = State::Insert;
    // The link value is copied now, so if the master moves before Post, the new row still goes to
    // the master row it was begun for. The current position does not change until Post.
    if (m_master && m_master->Active() && !m_master->IsEmpty())
        m_pending[m_detailField.toUpper()] = m_master->Value(m_masterField);
}

void TStoreTable::Edit()
{
    CheckActive();
    if (m_state != State::Browse)
        return;
    // With no row to change, editing an empty table starts an insert instead.
    if (m_rows.empty()) {
        Append();
        return;
    }
    m_pending.clear();
    m_state = State::Edit;
}

void TStoreTable::SetValue(const QString& field, const QVariant& value)
{
    CheckField(field);
    if (m_state == State::Browse)
        throw EDataError("La tabella " + m_table.toStdString() + " non \xE8 in modifica");
    m_pending[field.toUpper()] = value;
}

void TStoreTable::SetAsString(const QString& field, const std::string& cp1252)
{
    SetValue(field, toStore(cp1252));
}

void TStoreTable::SetAsInteger(const QString& field, int value)
{
    SetValue(field, value);
}

void TStoreTable::SetAsDate(const QString& field, text::TDateTime date)
{
    int y = 0, m = 0, d = 0;
    text::DecodeDate(date, y, m, d);
    SetValue(field, QDate(y, m, d).toString(Qt::ISODate));
}

void TStoreTable::SetAsBlob(const QString& field, const QByteArray& bytes)
{
    SetValue(field, blobOrNull(bytes));
}

void TStoreTable::LoadBlobFromFile(const QString& field, const QString& path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        throw EDataError("Impossibile leggere il file " + text::Utf8ToCp1252Lossy(path.toStdString()));
    SetAsBlob(field, f.readAll());
}

void TStoreTable::Clear(const QString& field)
{
    SetValue(field, QVariant());
}

// Writes the pending fields as one INSERT or UPDATE, reloads the rows and returns to the written
// one. If the statement or commit fails, the exception leaves state and pending values untouched,
// so the caller can correct them and post again, or call Cancel.
void TStoreTable::Post()
{
    CheckActive();
    if (m_state == State::Browse)
        return;
    QSqlQuery q(db(m_conn));
    Transaction t(m_conn);
    qint64 row = GetBookmark();
    if (m_state == State::Insert) {
        QStringList cols, marks;
        for (const auto& [name, value] : m_pending) {
            cols << quoted(name);
            marks << "?";
        }
        // An insert with no field set needs DEFAULT VALUES, since SQL does not accept an empty
        // column list.
        q.prepare(cols.isEmpty() ? "INSERT INTO " + quoted(m_table) + " DEFAULT VALUES"
                                 : "INSERT INTO " + quoted(m_table) + " (" + cols.join(", ") + ") VALUES ("
                                       + marks.join(", ") + ")");
        // This loop visits m_pending in the same order as the one that built the column list, so
        // each value meets its own placeholder.
        for (const auto& [name, value] : m_pending)
            q.addBindValue(value);
        exec(q, m_table);
        row = q.lastInsertId().toLongLong();
    } else if (!m_pending.empty()) {
        QStringList sets;
        for (const auto& [name, value] : m_pending)
            sets << quoted(name) + " = ?";
        q.prepare("UPDATE " + quoted(m_table) + " SET " + sets.join(", ") + " WHERE rowid = ?");
        for (const auto& [name, value] : m_pending)
            q.addBindValue(value);
        q.addBindValue(row);
        exec(q, m_table);
    }
    t.Commit();
    m_state = State::Browse;
    m_pending.clear();
    LoadRows();
    const auto it = std::find(m_rows.begin(), m_rows.end(), row);
    // The row may have moved in the sort order, or left the list because its link field changed;
    // in that case the first row becomes current.
    MoveTo(it != m_rows.end() ? static_cast<int>(it - m_rows.begin()) : (m_rows.empty() ? -1 : 0));
    m_bof = m_eof = false;
    if (m_rows.empty())
        m_bof = m_eof = true;
    NotifyData();
    NotifyCurrent();
}

// Discards the pending values without a signal, so whoever displays them has to read the fields
// again.
void TStoreTable::Cancel()
{
    m_state = State::Browse;
    m_pending.clear();
}

void TStoreTable::Delete()
{
    CheckActive();
    // A row being inserted is not in the store yet, so deleting it means dropping the pending
    // values. A pending edit is dropped as well, but there the stored row is then deleted.
    if (m_state == State::Insert) {
        Cancel();
        return;
    }
    Cancel();
    const qint64 row = GetBookmark();
    if (row == 0)
        throw EDataError("La tabella " + m_table.toStdString() + " \xE8 vuota");
    Transaction t(m_conn);
    QSqlQuery q(db(m_conn));
    q.prepare("DELETE FROM " + quoted(m_table) + " WHERE rowid = ?");
    q.addBindValue(row);
    exec(q, m_table);
    t.Commit();
    const int index = m_cur;
    LoadRows();
    // The row after the deleted one takes its place. Of five rows, deleting index 1 leaves index 1
    // current, while deleting index 4 moves to index 3, the new last row.
    MoveTo(m_rows.empty() ? -1 : std::min(index, RecordCount() - 1));
    NotifyData();
    NotifyCurrent();
}

/*
 * Holds a copy of the table's rows as ready display strings, each with its bookmark, so painting
 * reads only the copy and leaves the table's cursor alone. Reload() builds it by walking the table
 * and going back to the record it started from. Moves run in a circle: MoveTo() moves the table,
 * the table's signal calls CurrentMoved(), and that sets m_current and tells the views. Both slots
 * test m_loading, because the walk itself moves the table.
 */
#include "catalogue/manif_model.h"

#include <QColor>

#include "app/notices.h"
#include "catalogue/ui_services.h"
#include "text/errors.h"

TManifModel::TManifModel(TStoreTable& manif, QObject* parent) : QAbstractTableModel(parent), m_manif(manif)
{
    connect(&m_manif, &TStoreTable::DataChanged, this, &TManifModel::Reload);
    connect(&m_manif, &TStoreTable::CurrentChanged, this, &TManifModel::CurrentMoved);
    // The table may already be open, with no signal to come, so the first list is read here.
    Reload();
}

int TManifModel::rowCount(const QModelIndex& parent) const
{
    // A valid parent is a cell, and the cells of a flat table have no children.
    return parent.isValid() ? 0 : static_cast<int>(m_rows.size());
}

int TManifModel::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : ColumnCount;
}

QVariant TManifModel::data(const QModelIndex& index, int role) const
{
    // Guards the m_rows access below; an unknown column falls through to an empty value.
    if (!index.isValid() || index.row() >= rowCount())
        return {};
    const Row& row = m_rows[static_cast<std::size_t>(index.row())];
    switch (role) {
    case Qt::DisplayRole:
        switch (index.column()) {
        case ColCodice:
            return row.Codice;
        case ColNome:
            return row.Nome;
        case ColMese:
            return row.Mese;
        case ColGiorno:
            return row.Scadenza;
        default:
            return {};
        }
    case Qt::FontRole: {
        QFont f = m_font;
        // Bold is worked out at paint time from m_current, so moving the current row needs a
        // repaint but no change to the rows.
        f.setBold(index.row() == m_current);
        return f;
    }
    case Qt::BackgroundRole:
        // Rows counted from 1: odd rows white, even rows light grey.
        return index.row() % 2 == 0 ? QColor(Qt::white) : QColor(240, 240, 240);
    default:
        return {};
    }
}

QVariant TManifModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation == Qt::Vertical) {
        if (role == Qt::DisplayRole)
            return section == m_current ? QStringLiteral("\u25B6") : QString();
        if (role == Qt::TextAlignmentRole)
            return int(Qt::AlignCenter);
        return {};
    }
    if (role == Qt::DisplayRole) {
        switch (section) {
        case ColCodice:
            return QStringLiteral("Cod.");
        case ColNome:
            return QStringLiteral("Descrizione manifesto");
        case ColMese:
            return QStringLiteral("Mese");
        case ColGiorno:
            return QStringLiteral("Scadenza");
        default:
            return {};
        }
    }
    if (role == Qt::TextAlignmentRole)
        return int((section == ColCodice ? Qt::AlignHCenter : Qt::AlignLeft) | Qt::AlignVCenter);
    return {};
}

void TManifModel::SetFont(const QFont& font)
{
    m_font = font;
    // With no rows the last index would be row -1, so nothing is announced.
    if (!m_rows.empty())
        emit dataChanged(index(0, 0), index(rowCount() - 1, ColumnCount - 1), {Qt::FontRole});
}

int TManifModel::CurrentRow() const
{
    return m_current;
}

void TManifModel::MoveTo(int row)
{
    // The test for the current row also ends the echo when a view answers CurrentRowChanged by
    // calling MoveTo().
    if (row < 0 || row >= rowCount() || row == m_current)
        return;
    try {
        // m_current is not set here; it changes in CurrentMoved(), once the table reports the
        // move.
        m_manif.GotoBookmark(m_rows[static_cast<std::size_t>(row)].Mark);
    } catch (const Exception&) {
        // The row has gone from the table: read the list again.
        Reload();
    }
}

void TManifModel::Reload()
{
    // The walk below moves the table, whose signals lead back here and to CurrentMoved(); the flag
    // turns those calls into no-ops.
    if (m_loading)
        return;
    m_loading = true;
    beginResetModel();
    m_rows.clear();
    m_current = -1;
    if (m_manif.Active()) {
        const TStoreTable::TBookmark mark = m_manif.GetBookmark();
        m_manif.DisableControls();
        try {
            for (m_manif.First(); !m_manif.Eof(); m_manif.Next()) {
                Row row;
                row.Mark = m_manif.GetBookmark();
                row.Codice = ui::FromCp(m_manif.AsString("CODICE"));
                row.Nome = ui::FromCp(m_manif.AsString("NOME"));
                row.Mese = ui::FromCp(MonthColumnText(m_manif.AsString("MESE")));
                row.Scadenza = ui::FromCp(DeadlineColumnText(m_manif.AsString("GIORNO")));
                m_rows.push_back(row);
            }
            // The starting record may no longer exist; the first row then becomes current.
            if (m_manif.BookmarkValid(mark))
                m_manif.GotoBookmark(mark);
            else if (!m_manif.IsEmpty())
                m_manif.First();
        } catch (const Exception&) {
            // A row that cannot be read ends the list there.
        }
        // Done while m_loading is still set, so signals sent now are ignored; the position is read
        // afterwards.
        m_manif.EnableControls();
        const TStoreTable::TBookmark now = m_manif.GetBookmark();
        for (std::size_t i = 0; i < m_rows.size(); ++i)
            if (m_rows[i].Mark == now)
                m_current = static_cast<int>(i);
    }
    endResetModel();
    m_loading = false;
    // Sent last, with the guard down, so a listener may call MoveTo(). It is sent even for an
    // unchanged row, since a model reset clears the views' selection.
    emit CurrentRowChanged(m_current);
}

void TManifModel::CurrentMoved()
{
    if (m_loading)
        return;
    const TStoreTable::TBookmark now = m_manif.GetBookmark();
    int row = -1;
    for (std::size_t i = 0; i < m_rows.size(); ++i)
        if (m_rows[i].Mark == now)
            row = static_cast<int>(i);
    // Bookmark 0 counts as no record and gives row -1 without a reload. After a reload there is
    // nothing left to do, as Reload() finds the row and emits the signal itself.
    if (row < 0 && now != 0) {
        // A record the list does not know: its rows changed.
        Reload();
        return;
    }
    const int before = m_current;
    m_current = row;
    if (before == row)
        return;
    // A move from row 2 to row 5 repaints just those two; from -1 to 0, only row 0.
    for (int r : {before, row})
        if (r >= 0) {
            emit dataChanged(index(r, 0), index(r, ColumnCount - 1), {Qt::FontRole});
            emit headerDataChanged(Qt::Vertical, r, r);
        }
    emit CurrentRowChanged(m_current);
}

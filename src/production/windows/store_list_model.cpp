/*
 * Copies the records of a store table into memory and serves them to Qt views from that copy, so
 * painting never moves the table's cursor. Reload() walks the table once and fills two parallel
 * lists, a bookmark and the column values for each row; the bookmark is what ties a row back to
 * its record. The table's two signals drive the model: changed data runs Reload(), a moved cursor
 * runs CurrentMoved(), which finds the row by its bookmark. m_loading keeps the signals raised by
 * the walk itself from starting either of them again.
 */
#include "production/windows/store_list_model.h"

#include <QColor>

#include "text/errors.h"

TStoreListModel::TStoreListModel(TStoreTable& table, std::vector<Column> columns, QObject* parent)
    : QAbstractTableModel(parent), m_table(table), m_columns(std::move(columns))
{
    connect(&m_table, &TStoreTable::DataChanged, this, &TStoreListModel::Reload);
    connect(&m_table, &TStoreTable::CurrentChanged, this, &TStoreListModel::CurrentMoved);
    Reload();
}

int TStoreListModel::rowCount(const QModelIndex& parent) const
{
    // The list is flat: a valid parent is a row, and rows have no children.
    return parent.isValid() ? 0 : static_cast<int>(m_marks.size());
}

int TStoreListModel::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : static_cast<int>(m_columns.size());
}

QVariant TStoreListModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || index.row() >= rowCount() || index.column() >= columnCount())
        return {};
    const Column& column = m_columns[static_cast<std::size_t>(index.column())];
    switch (role) {
    case Qt::FontRole: {
        QFont f = m_font;
        f.setBold(index.row() == m_current);
        return f;
    }
    case Qt::TextAlignmentRole:
        return int(column.Align);
    case Qt::BackgroundRole:
        if (m_alternate.isValid() && index.row() % 2 == 1)
            return m_alternate;
        return {};
    default:
        // Each column answers for one role only, so a picture column gives no display text and a
        // text column no picture.
        if (role == column.Role)
            return m_values[static_cast<std::size_t>(index.row())][static_cast<std::size_t>(index.column())];
        return {};
    }
}

QVariant TStoreListModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation == Qt::Vertical) {
        // The arrow marks the current row; the other rows get an empty string, not their number,
        // which a header would otherwise show.
        if (role == Qt::DisplayRole)
            return section == m_current ? QStringLiteral("\u25B6") : QString();
        if (role == Qt::TextAlignmentRole)
            return int(Qt::AlignCenter);
        return {};
    }
    if (section < 0 || section >= columnCount())
        return {};
    const Column& column = m_columns[static_cast<std::size_t>(section)];
    switch (role) {
    case Qt::DisplayRole:
        return column.Title;
    case Qt::TextAlignmentRole:
        return int(column.TitleAlign);
    case Qt::FontRole: {
        QFont f = m_font;
        f.setBold(m_titleBold);
        return f;
    }
    default:
        return {};
    }
}

void TStoreListModel::SetFont(const QFont& font, bool titleBold)
{
    m_font = font;
    m_titleBold = titleBold;
    // With no rows, index(0, 0) would be invalid, so the signal is sent only for a filled list.
    if (!m_marks.empty())
        emit dataChanged(index(0, 0), index(rowCount() - 1, columnCount() - 1), {Qt::FontRole});
    emit headerDataChanged(Qt::Horizontal, 0, columnCount() - 1);
}

TStoreTable::TBookmark TStoreListModel::Bookmark(int row) const
{
    if (row < 0 || row >= rowCount())
        return 0;
    return m_marks[static_cast<std::size_t>(row)];
}

void TStoreListModel::MoveTo(int row)
{
    // m_current is not set here: CurrentMoved() sets it once the table reports the move.
    if (row < 0 || row >= rowCount() || row == m_current)
        return;
    try {
        m_table.GotoBookmark(m_marks[static_cast<std::size_t>(row)]);
    } catch (const Exception&) {
        // The row has gone from the table: read the list again.
        Reload();
    }
}

void TStoreListModel::Reload()
{
    if (m_loading)
        return;
    m_loading = true;
    beginResetModel();
    m_marks.clear();
    m_values.clear();
    m_current = -1;
    if (m_table.Active()) {
        const TStoreTable::TBookmark mark = m_table.GetBookmark();
        m_table.DisableControls();
        try {
            for (m_table.First(); !m_table.Eof(); m_table.Next()) {
                std::vector<QVariant> values;
                values.reserve(m_columns.size());
                // Read looks at the table's current record, so it must run before Next(). The
                // bookmark is stored only after all columns are read, so a row that throws leaves
                // neither list longer.
                for (const Column& column : m_columns)
                    values.push_back(column.Read ? column.Read(m_table) : QVariant());
                m_marks.push_back(m_table.GetBookmark());
                m_values.push_back(std::move(values));
            }
        } catch (const Exception&) {
            // A row that cannot be read ends the list there.
        }
        // The walk moved the cursor; put it back on its record, or on the first one when that
        // record has gone.
        try {
            if (m_table.BookmarkValid(mark))
                m_table.GotoBookmark(mark);
            else if (!m_table.IsEmpty())
                m_table.First();
        } catch (const Exception&) {
        }
        // m_loading is still set here, so signals released by this call are ignored. The current
        // row is worked out just below.
        m_table.EnableControls();
        const TStoreTable::TBookmark now = m_table.GetBookmark();
        for (std::size_t i = 0; i < m_marks.size(); ++i)
            if (m_marks[i] == now)
                m_current = static_cast<int>(i);
    }
    endResetModel();
    m_loading = false;
    emit CurrentRowChanged(m_current);
}

void TStoreListModel::CurrentMoved()
{
    if (m_loading)
        return;
    const TStoreTable::TBookmark now = m_table.GetBookmark();
    int row = -1;
    for (std::size_t i = 0; i < m_marks.size(); ++i)
        if (m_marks[i] == now)
            row = static_cast<int>(i);
    // Bookmark 0 stands for no record and does not cause a reload.
    if (row < 0 && now != 0) {
        // A record the list does not know: its rows changed.
        Reload();
        return;
    }
    const int before = m_current;
    m_current = row;
    // Without this test, a signal for an unchanged row would repaint and notify for nothing.
    if (before == row)
        return;
    for (int r : {before, row})
        if (r >= 0) {
            emit dataChanged(index(r, 0), index(r, columnCount() - 1), {Qt::FontRole});
            emit headerDataChanged(Qt::Vertical, r, r);
        }
    emit CurrentRowChanged(m_current);
}

#pragma once
// A read-only list over a store table (ARCHIVIO for the archive dialog,
// _MODELLI for the theme dialog): one row per record in the table's order,
// the columns the dialog asks for, the current record shown bold with a
// marker in the indicator column. It follows the table: a change of its rows
// reloads the list, a move of its current record moves the current row;
// MoveTo() moves the table.
#include <functional>
#include <vector>

#include <QAbstractTableModel>
#include <QColor>
#include <QFont>
#include <QVariant>

#include "app/store.h"

class TStoreListModel : public QAbstractTableModel {
    Q_OBJECT
public:
    struct Column {
        QString Title;
        // The value of the column for the table's current record, read when
        // the list is loaded (display text, or a picture for DecorationRole).
        std::function<QVariant(const TStoreTable&)> Read;
        int Role = Qt::DisplayRole;
        Qt::Alignment Align = Qt::AlignLeft | Qt::AlignVCenter;
        Qt::Alignment TitleAlign = Qt::AlignLeft | Qt::AlignVCenter;
    };

    TStoreListModel(TStoreTable& table, std::vector<Column> columns, QObject* parent = nullptr);

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;

    // The list's font; the current row shows it bold, the title row bold too
    // when titleBold is set.
    void SetFont(const QFont& font, bool titleBold);
    // Alternate rows (second, fourth, ...) in this colour; invalid: none.
    void SetAlternateColor(const QColor& color) { m_alternate = color; }

    // The row of the table's current record (-1 when the list is empty).
    int CurrentRow() const { return m_current; }
    // Makes row the table's current record.
    void MoveTo(int row);
    TStoreTable::TBookmark Bookmark(int row) const;

public slots:
    void Reload();

signals:
    void CurrentRowChanged(int row);

private:
    void CurrentMoved();

    TStoreTable& m_table;
    std::vector<Column> m_columns;
    std::vector<TStoreTable::TBookmark> m_marks;
    std::vector<std::vector<QVariant>> m_values;
    QFont m_font;
    bool m_titleBold = false;
    QColor m_alternate;
    int m_current = -1;
    bool m_loading = false;
};

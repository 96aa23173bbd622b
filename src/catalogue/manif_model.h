#pragma once
// The template list's model: the rows of _MANIF for the current product
// (the detail rows the table shows), with the columns "Cod.",
// "Descrizione manifesto", "Mese" and "Scadenza". It follows the table: a
// change of its rows reloads the list, a move of its current record moves
// the list's current row (shown bold, with a marker in the indicator
// column); MoveTo() moves the table.
#include <vector>

#include <QAbstractTableModel>
#include <QFont>

#include "app/store.h"

class TManifModel : public QAbstractTableModel {
    Q_OBJECT
public:
    enum Column { ColCodice = 0, ColNome, ColMese, ColGiorno, ColumnCount };

    explicit TManifModel(TStoreTable& manif, QObject* parent = nullptr);

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;

    // The list's font; the current row shows it bold.
    void SetFont(const QFont& font);
    // The row of the table's current record (-1 when the list is empty).
    int CurrentRow() const;
    // Makes row the table's current record.
    void MoveTo(int row);

public slots:
    void Reload();

signals:
    void CurrentRowChanged(int row);

private:
    void CurrentMoved();

    struct Row {
        TStoreTable::TBookmark Mark = 0;
        QString Codice;
        QString Nome;
        QString Mese;
        QString Scadenza;
    };
    TStoreTable& m_manif;
    std::vector<Row> m_rows;
    QFont m_font;
    int m_current = -1;
    bool m_loading = false;
};

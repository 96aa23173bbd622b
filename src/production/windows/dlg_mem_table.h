#pragma once
// The build shared by TdlgICI and TdlgALIE: a grid over a memory table
// (mtICI, mtALIE) with its columns, widths and length limits, a navigator
// with four buttons (delete the current row after a question, start editing
// it, post the edit, cancel the edit) and "Ok". Editing follows a data grid
// bound to an editable table: typing in a cell starts editing the current
// row; moving to another row or the navigator's post button posts it; the
// cancel button or Escape undoes the row's changes; moving down past the
// last row adds a row, the Insert key adds one at the current row. Changes go
// straight into the table; "Annulla", Escape (with no row being edited) and
// the frame put the rows back as they were when the dialog opened.
#include <string>
#include <vector>

#include <QAbstractTableModel>
#include <QDialog>
#include <QTableView>
#include <QWidget>

class QLabel;
class QPushButton;
class QToolButton;
class TMemTable;
class TMemField;

// One grid column: the field, its title and width (0: the grid's default).
struct TMemGridColumn {
    const char* Field;
    const char* Title;
    int Width;
};

class TMemTableModel : public QAbstractTableModel {
    Q_OBJECT
public:
    TMemTableModel(TMemTable& table, std::vector<TMemGridColumn> columns, QObject* parent = nullptr);

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    bool setData(const QModelIndex& index, const QVariant& value, int role = Qt::EditRole) override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;

    TMemTable& Table() const { return m_table; }
    const std::vector<TMemGridColumn>& Columns() const { return m_columns; }
    // The length limit of a column's field (0: none).
    int MaxLength(int column) const;

    // The grid's row of the table's current record (the added row while one
    // is being added; -1 when there is none).
    int CurrentRow() const;
    bool Editing() const;    // a row is being edited or added
    bool Inserting() const;  // a row is being added
    bool Modified() const { return m_modified; }
    // Rows are being added or removed: the view's current row follows the
    // change and must not move the table.
    bool Changing() const { return m_changing > 0; }

    // Moves the table to row; a row being edited is posted first (an added
    // row left unchanged is dropped). False when row is not a record.
    bool MoveToRow(int row);
    // Adds a row after the last (posting the row being edited first).
    void AppendRow();
    // Adds a row at the current row, which moves down (posting the row
    // being edited first); the first row of an empty table.
    void InsertRow();
    // Starts editing the current row (an empty table gets a new row).
    void EditRow();
    // Posts the row being edited.
    void PostRow();
    // Undoes the row being edited (a row being added goes away).
    void CancelRow();
    // Deletes the current row (a row being added is dropped).
    void DeleteRow();
    // Leaving the grid: a changed row is posted, an unchanged one dropped.
    void CheckBrowseMode();
    // Shows the table's rows again after they were replaced.
    void Reload() { Snapshot(); }

signals:
    // The table's state or current row changed (navigator, indicator).
    void StateChanged();

private:
    // A new row after the last (atEnd) or at the current row.
    void AddRow(bool atEnd);
    void Snapshot();
    void Leave();
    TMemField* Field(int column) const;

    TMemTable& m_table;
    std::vector<TMemGridColumn> m_columns;
    std::vector<std::vector<QString>> m_rows;  // the posted records, as shown
    bool m_modified = false;
    int m_changing = 0;
};

// The grid: a QTableView that moves the table with its current row and adds
// rows past the last.
class TDBGrid : public QTableView {
    Q_OBJECT
public:
    explicit TDBGrid(QWidget* parent = nullptr);
    void SetMemModel(TMemTableModel* model);
    TMemTableModel* MemModel() const { return m_model; }
    // Writes the text of an open cell editor into the table and closes it.
    void CommitEdit();
    // Makes the table's current row the grid's current row.
    void FollowTable();

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void currentChanged(const QModelIndex& current, const QModelIndex& previous) override;

private:
    TMemTableModel* m_model = nullptr;
    bool m_following = false;
};

// The navigator with its four buttons.
class TDBNavigator : public QWidget {
    Q_OBJECT
public:
    TDBNavigator(TDBGrid& grid, QWidget* parent = nullptr);

    QToolButton* btnDelete = nullptr;
    QToolButton* btnEdit = nullptr;
    QToolButton* btnPost = nullptr;
    QToolButton* btnCancel = nullptr;

    static constexpr const char* ConfirmCaption = "Conferma";
    static constexpr const char* ConfirmDelete = "Eliminare il record ?";

    void UpdateButtons();

private:
    void DeleteClick();
    TDBGrid& m_grid;
};

// Layout of one of the two dialogs (pixels): the smallest client size, and
// the grid, navigator and "Ok" rectangles of that size (the grid's height
// is its least).
struct TMemDialogLayout {
    const char* Caption;
    QSize Client;
    QRect Grid;
    QRect Navigator;
    QRect Ok;
};

class TMemTableDialog : public QDialog {
    Q_OBJECT
public:
    TMemTableDialog(TMemTable& table, std::vector<TMemGridColumn> columns, const TMemDialogLayout& layout,
                    QWidget* parent);

    TDBGrid* DBGrid1 = nullptr;
    TDBNavigator* DBNavigator1 = nullptr;
    QPushButton* AdvGlowButton1 = nullptr;  // "Ok"
    QPushButton* btnAnnulla = nullptr;      // "Annulla": the rows as they were, the run ends
    // Beside the navigator: add a row at the end, insert one at the current
    // row, delete the current row (after the question).
    QPushButton* btnAggiungi = nullptr;
    QPushButton* btnInserisci = nullptr;
    QPushButton* btnElimina = nullptr;
    QLabel* lblHint = nullptr;  // how to start an empty table

    // The caption names the poster being made: "<caption> - <name>".
    void SetPosterName(const QString& name);

    void done(int result) override;

protected:
    void keyPressEvent(QKeyEvent* event) override;

private:
    void BuildRowButtons(QWidget* panel);
    void BuildLayout(QWidget* panel, const TMemDialogLayout& layout);

    TMemTableModel* m_model = nullptr;
    QString m_caption;
    std::string m_original;  // the rows when the dialog opened
};

// The grid, the navigator and the dialog shared by TdlgICI and TdlgALIE.
#include "production/windows/dlg_mem_table.h"

#include <QHeaderView>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QStyle>
#include <QVBoxLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QStyledItemDelegate>
#include <QToolButton>

#include "catalogue/ui_services.h"
#include "engine/memtable.h"
#include "text/errors.h"

// ----------------------------------------------------------------- model

TMemTableModel::TMemTableModel(TMemTable& table, std::vector<TMemGridColumn> columns, QObject* parent)
    : QAbstractTableModel(parent), m_table(table), m_columns(std::move(columns))
{
    // (A row left in edit mode by an earlier use is posted by the first move.)
    Snapshot();
}

// Looks the field up by name on each call. The column must lie in 0..columnCount()-1, since
// nothing is checked here; callers that can get a foreign column, such as MaxLength, check it
// first.
TMemField* TMemTableModel::Field(int column) const
{
    return m_table.FieldByName(m_columns[static_cast<std::size_t>(column)].Field);
}

int TMemTableModel::MaxLength(int column) const
{
    if (column < 0 || column >= columnCount())
        return 0;
    return Field(column)->Size();
}

// Copies the records into m_rows, so that painting a cell does not have to move the table's
// cursor. The methods that post or delete keep the copy in step by hand; after a wholesale change
// of the table it has to be taken again through Reload().
void TMemTableModel::Snapshot()
{
    beginResetModel();
    m_rows.clear();
    m_modified = false;
    if (m_table.Active()) {
        // The walk uses the table's own cursor, so the current record is marked first and restored
        // afterwards. If the mark no longer holds, the first record becomes the current one.
        const TMemTable::TBookmark mark = m_table.GetBookmark();
        for (m_table.First(); !m_table.Eof(); m_table.Next()) {
            std::vector<QString> row;
            for (int c = 0; c < columnCount(); ++c)
                row.push_back(ui::FromCp(Field(c)->AsString()));
            m_rows.push_back(std::move(row));
        }
        if (m_table.BookmarkValid(mark))
            m_table.GotoBookmark(mark);
        else
            m_table.First();
    }
    endResetModel();
}

// A row being added is not in m_rows until it is posted, so it is counted apart: three records and
// one row being added give 4.
int TMemTableModel::rowCount(const QModelIndex& parent) const
{
    if (parent.isValid())
        return 0;
    return static_cast<int>(m_rows.size()) + (Inserting() ? 1 : 0);
}

int TMemTableModel::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : static_cast<int>(m_columns.size());
}

// Adding counts as editing, so this is true whenever Inserting() is. Code that must tell the two
// apart asks Inserting() first.
bool TMemTableModel::Editing() const
{
    return m_table.State() == TDataSetState::dsEdit || m_table.State() == TDataSetState::dsInsert;
}

bool TMemTableModel::Inserting() const
{
    return m_table.State() == TDataSetState::dsInsert;
}

int TMemTableModel::CurrentRow() const
{
    if (!m_table.Active())
        return -1;
    // An added row has no record number yet, so its place comes from InsertPosition(). Otherwise
    // RecNo() counts from 1 and the grid from 0: record 1 is row 0.
    if (Inserting())
        return m_table.InsertPosition();
    return m_rows.empty() ? -1 : m_table.RecNo() - 1;
}

QVariant TMemTableModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || index.row() >= rowCount() || index.column() >= columnCount())
        return {};
    if (role != Qt::DisplayRole && role != Qt::EditRole)
        return {};
    // The row being edited or added is read live from the fields, because m_rows still holds its
    // old values, or nothing at all, until PostRow.
    if (Editing() && index.row() == CurrentRow())
        return ui::FromCp(Field(index.column())->AsString());
    // Grid rows below the added one are one ahead of m_rows. With three records and a row being
    // added at position 1, grid row 0 reads m_rows[0], row 1 was answered above from the fields,
    // and row 2 reads m_rows[1].
    int row = index.row();
    if (Inserting() && row > m_table.InsertPosition())
        --row;  // the rows after the one being added
    if (row >= static_cast<int>(m_rows.size()))
        return QString();
    return m_rows[static_cast<std::size_t>(row)][static_cast<std::size_t>(index.column())];
}

Qt::ItemFlags TMemTableModel::flags(const QModelIndex& index) const
{
    if (!index.isValid())
        return Qt::NoItemFlags;
    return Qt::ItemIsSelectable | Qt::ItemIsEnabled | Qt::ItemIsEditable;
}

// The vertical header shows a marker on the current row only, and the marker depends on the
// table's state. Each method that changes either of them must therefore emit headerDataChanged for
// the rows concerned, or a stale marker stays on screen.
QVariant TMemTableModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation == Qt::Vertical) {
        if (role == Qt::DisplayRole) {
            if (section != CurrentRow())
                return QString();
            // The row marker of a data grid: browsing, editing, adding.
            return Inserting() ? QStringLiteral("*") : Editing() ? QStringLiteral("I") : QStringLiteral("\u25B6");
        }
        if (role == Qt::TextAlignmentRole)
            return int(Qt::AlignCenter);
        return {};
    }
    if (section < 0 || section >= columnCount())
        return {};
    if (role == Qt::DisplayRole)
        return QString::fromLatin1(m_columns[static_cast<std::size_t>(section)].Title);
    return {};
}

bool TMemTableModel::setData(const QModelIndex& index, const QVariant& value, int role)
{
    if (role != Qt::EditRole || !index.isValid() || !m_table.Active() || index.column() >= columnCount())
        return false;
    // Writing to another row makes it current first, which also posts or drops the row being
    // edited. When that move fails, nothing is written.
    if (index.row() != CurrentRow() && !MoveToRow(index.row()))
        return false;
    TMemField* field = Field(index.column());
    std::string text = ui::ToCp(value.toString());
    // The limit is applied to the converted text, which is what the field receives, and not to the
    // QString. With a size of 10, a text of 12 bytes keeps its first 10; a size of 0 means no cut.
    if (field->Size() > 0 && static_cast<int>(text.size()) > field->Size())
        text.resize(static_cast<std::size_t>(field->Size()));
    if (field->AsString() == text)
        return true;  // nothing typed: the row is not put in edit mode
    if (!Editing()) {
        if (m_rows.empty())
            AppendRow();
        else
            m_table.Edit();
    }
    field->SetAsString(text);
    // This flag decides in Leave() whether the row is posted or cancelled, so it is set only once
    // the field has taken the text.
    m_modified = true;
    // The row is asked for again, since the move above can have dropped an empty added row and so
    // renumbered the rows after it.
    const int row = CurrentRow();
    emit dataChanged(this->index(row, 0), this->index(row, columnCount() - 1));
    emit headerDataChanged(Qt::Vertical, row, row);
    emit StateChanged();
    return true;
}

// Settles the row being edited before the cursor goes elsewhere. MoveToRow and AddRow call it
// first, and CheckBrowseMode does so when the dialog is accepted. Afterwards the record count and
// the current record may both have changed.
void TMemTableModel::Leave()
{
    if (!Editing())
        return;
    // A changed row is posted; an unchanged one (also a row added and left
    // empty) is left without a trace.
    if (m_modified)
        PostRow();
    else
        CancelRow();
}

void TMemTableModel::CheckBrowseMode()
{
    Leave();
}

// Takes a row number as the grid shows it at the time of the call and corrects it if leaving the
// current row makes the rows move up.
bool TMemTableModel::MoveToRow(int row)
{
    if (!m_table.Active())
        return false;
    // Staying on the same row does not end its editing, so going from cell to cell in a row posts
    // nothing. A row of -1 on an empty table counts as a failure.
    if (row == CurrentRow())
        return row >= 0;
    const int before = CurrentRow();
    // An added row left unchanged goes away: the rows after it move up.
    const int dropped = Inserting() && !m_modified ? m_table.InsertPosition() : -1;
    Leave();
    // Suppose an untouched row is being added at position 1 and the target is grid row 3. Leave()
    // drops the added row, the target becomes row 2, and SetRecNo gets 3. An added row with
    // changes is posted and stays counted, so no correction is needed.
    if (dropped >= 0 && row > dropped)
        --row;
    bool moved = false;
    if (row >= 0 && row < static_cast<int>(m_rows.size())) {
        m_table.SetRecNo(row + 1);
        moved = true;
    }
    // Both the row left and the row reached need their marker redrawn. The range check covers a
    // former row that was the last one and has just been dropped.
    for (int r : {before, CurrentRow()})
        if (r >= 0 && r < rowCount())
            emit headerDataChanged(Qt::Vertical, r, r);
    emit StateChanged();
    return moved;
}

void TMemTableModel::AppendRow()
{
    AddRow(true);
}

void TMemTableModel::InsertRow()
{
    AddRow(false);
}

// Posts or drops the row being edited, then opens a new one in the table and announces it to the
// view. The values reach m_rows only in PostRow.
void TMemTableModel::AddRow(bool atEnd)
{
    if (!m_table.Active())
        return;
    const int before = CurrentRow();
    Leave();
    // Worked out after Leave(), which can change both the count and the current record. With three
    // records and the second current, adding at the end gives 3 and inserting gives 1; in an empty
    // table both give 0.
    const int at = atEnd ? static_cast<int>(m_rows.size()) : m_rows.empty() ? 0 : std::max(0, m_table.RecNo() - 1);
    // While this counter is above zero, TDBGrid::currentChanged ignores the view's own index
    // changes. Otherwise such a change could call MoveToRow in the middle of the insertion and
    // drop the new row.
    ++m_changing;
    beginInsertRows(QModelIndex(), at, at);
    if (atEnd)
        m_table.Append();
    else
        m_table.Insert();
    endInsertRows();
    --m_changing;
    // A new row starts as unchanged, so leaving it without typing drops it instead of posting an
    // empty record.
    m_modified = false;
    if (before >= 0 && before < rowCount())
        emit headerDataChanged(Qt::Vertical, before, before);
    // The rows from the new one down have new numbers.
    emit headerDataChanged(Qt::Vertical, at, rowCount() - 1);
    emit StateChanged();
}

void TMemTableModel::EditRow()
{
    if (!m_table.Active() || Editing())
        return;
    if (m_rows.empty()) {
        AppendRow();
        return;
    }
    m_table.Edit();
    // Starting to edit is not yet a change: if the user moves away without typing, Leave() cancels
    // the edit and posts nothing.
    m_modified = false;
    const int row = CurrentRow();
    emit headerDataChanged(Qt::Vertical, row, row);
    emit StateChanged();
}

void TMemTableModel::PostRow()
{
    if (!Editing())
        return;
    // Read before Post(), which ends the insert state; afterwards the two cases could no longer be
    // told apart.
    const bool inserting = Inserting();
    m_table.Post();
    m_modified = false;
    // The values are read back from the table after posting, so that the copy shows what the table
    // holds and not what was typed.
    std::vector<QString> values;
    for (int c = 0; c < columnCount(); ++c)
        values.push_back(ui::FromCp(Field(c)->AsString()));
    const int row = m_table.RecNo() - 1;
    // The row count stays the same, so no row insertion is announced: three records plus the added
    // row made 4, and now m_rows alone has 4.
    if (inserting)
        m_rows.insert(m_rows.begin() + row, std::move(values));  // the added row was already counted
    else
        m_rows[static_cast<std::size_t>(row)] = std::move(values);
    emit dataChanged(index(row, 0), index(row, columnCount() - 1));
    emit headerDataChanged(Qt::Vertical, row, row);
    emit StateChanged();
}

void TMemTableModel::CancelRow()
{
    if (!Editing())
        return;
    if (Inserting()) {
        // The position is taken while the row is still being added, because Cancel() ends that
        // state. The removal is announced around Cancel() since that call is what makes rowCount()
        // drop by one.
        const int n = m_table.InsertPosition();
        ++m_changing;
        beginRemoveRows(QModelIndex(), n, n);
        m_table.Cancel();
        endRemoveRows();
        --m_changing;
    } else {
        // m_rows needs no repair here: it was never touched by the edit, so the dataChanged below
        // makes the view show the old values again.
        m_table.Cancel();
    }
    m_modified = false;
    const int row = CurrentRow();
    // The row is -1 when the cancelled row was the only one, and then there is nothing left to
    // redraw.
    if (row >= 0) {
        emit dataChanged(index(row, 0), index(row, columnCount() - 1));
        emit headerDataChanged(Qt::Vertical, row, row);
    }
    emit StateChanged();
}

void TMemTableModel::DeleteRow()
{
    if (!m_table.Active())
        return;
    if (Inserting()) {
        CancelRow();
        return;
    }
    if (m_rows.empty())
        return;
    // Kept from before the deletion, because the table chooses a new current record in Delete().
    // The same index is then erased from m_rows, which keeps copy and table aligned row by row.
    const int row = CurrentRow();
    ++m_changing;
    beginRemoveRows(QModelIndex(), row, row);
    m_table.Delete();
    m_rows.erase(m_rows.begin() + row);
    endRemoveRows();
    --m_changing;
    m_modified = false;
    const int now = CurrentRow();
    if (now >= 0)
        emit headerDataChanged(Qt::Vertical, now, now);
    emit StateChanged();
}

// ------------------------------------------------------------------ grid

namespace {

// Cell editors accept at most the field's length.
class TLimitedDelegate : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    // Stops the typing at the field's length, so that the user sees the limit; setData still cuts
    // whatever arrives by another way. With a foreign model or a limit of 0 the editor keeps its
    // own default.
    QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem&, const QModelIndex& index) const override
    {
        auto* editor = new QLineEdit(parent);
        editor->setFrame(false);
        if (const auto* model = qobject_cast<const TMemTableModel*>(index.model()))
            if (const int limit = model->MaxLength(index.column()); limit > 0)
                editor->setMaxLength(limit);
        return editor;
    }
};

// The program's own Exception carries its message in the code page that ui::FromCp reads, while
// the what() of other exceptions is taken as local 8-bit text. The dynamic_cast picks the right
// conversion.
void ShowFailure(QWidget* parent, const std::exception& e)
{
    const auto* ours = dynamic_cast<const Exception*>(&e);
    ui::ShowError(parent, ours ? ui::FromCp(ours->Message()) : QString::fromLocal8Bit(e.what()));
}

} // namespace

TDBGrid::TDBGrid(QWidget* parent) : QTableView(parent)
{
    setItemDelegate(new TLimitedDelegate(this));
    setEditTriggers(QAbstractItemView::AnyKeyPressed | QAbstractItemView::DoubleClicked
                    | QAbstractItemView::EditKeyPressed | QAbstractItemView::SelectedClicked);
    setSelectionBehavior(QAbstractItemView::SelectItems);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setWordWrap(false);
    setCornerButtonEnabled(false);
    setFrameShape(QFrame::NoFrame);
    horizontalHeader()->setHighlightSections(false);
    verticalHeader()->setFixedWidth(12);
    verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    verticalHeader()->setDefaultSectionSize(fontMetrics().height() + 6);
    verticalHeader()->setHighlightSections(false);
}

// Must run before a TDBNavigator is built on this grid, since the navigator connects to the model
// in its constructor and would otherwise never hear of state changes.
void TDBGrid::SetMemModel(TMemTableModel* model)
{
    m_model = model;
    setModel(model);
    for (int c = 0; c < model->columnCount(); ++c) {
        const int width = model->Columns()[static_cast<std::size_t>(c)].Width;
        if (width > 0)
            setColumnWidth(c, width);
    }
    // The rows' markers need a little more room than the column's minimum.
    verticalHeader()->setFixedWidth(std::max(12, fontMetrics().horizontalAdvance(QStringLiteral("\u25B6")) + 6));
    FollowTable();
}

// Open editors are children of the viewport. A hidden one is skipped, which is how the cancel
// button keeps a cell's text from being committed. commitData passes through the delegate to
// setData, so the row can be in edit mode afterwards.
void TDBGrid::CommitEdit()
{
    for (QObject* child : viewport()->children()) {
        auto* editor = qobject_cast<QWidget*>(child);
        if (editor && editor->isVisible() && state() == QAbstractItemView::EditingState) {
            commitData(editor);
            closeEditor(editor, QAbstractItemDelegate::NoHint);
        }
    }
}

// The flag keeps currentChanged from sending the move back to the table. The column is kept, and
// with no current cell its -1 becomes column 0.
void TDBGrid::FollowTable()
{
    if (!m_model)
        return;
    m_following = true;
    const int row = m_model->CurrentRow();
    const int column = std::max(0, currentIndex().column());
    if (row >= 0)
        setCurrentIndex(m_model->index(row, column));
    else
        selectionModel()->clearCurrentIndex();
    m_following = false;
}

void TDBGrid::currentChanged(const QModelIndex& current, const QModelIndex& previous)
{
    QTableView::currentChanged(current, previous);  // an open editor writes its text first
    // The table is moved only for a change that came from the user. Changes caused by FollowTable
    // or by rows being added or removed are left out, as is a move within the same row.
    if (m_following || !m_model || m_model->Changing() || !current.isValid()
        || current.row() == m_model->CurrentRow())
        return;
    try {
        m_model->MoveToRow(current.row());
    } catch (const std::exception& e) {
        ShowFailure(this, e);
    }
}

void TDBGrid::keyPressEvent(QKeyEvent* event)
{
    // While a cell is open, its keys belong to the editor and the view: Escape there must not
    // cancel the whole row, nor Down add one.
    if (!m_model || state() == QAbstractItemView::EditingState) {
        QTableView::keyPressEvent(event);
        return;
    }
    try {
        const int last = m_model->rowCount() - 1;
        // This also works on an empty table: the last row is -1 and so is the current one, so Down
        // adds the first row.
        if (event->key() == Qt::Key_Down && event->modifiers() == Qt::NoModifier && currentIndex().row() >= last) {
            // Past the last row: a new row, unless the last is a new row still empty.
            if (!(m_model->Inserting() && !m_model->Modified()))
                m_model->AppendRow();
            FollowTable();
            event->accept();
            return;
        }
        if (event->key() == Qt::Key_Insert && event->modifiers() == Qt::NoModifier) {
            m_model->InsertRow();
            FollowTable();
            event->accept();
            return;
        }
        if (event->key() == Qt::Key_Escape) {
            // Escape undoes the row being edited; with none, it is the
            // dialog's (Annulla).
            if (!m_model->Editing()) {
                event->ignore();
                return;
            }
            m_model->CancelRow();
            FollowTable();
            event->accept();
            return;
        }
    } catch (const std::exception& e) {
        ShowFailure(this, e);
        return;
    }
    QTableView::keyPressEvent(event);
}

// ------------------------------------------------------------- navigator

TDBNavigator::TDBNavigator(TDBGrid& grid, QWidget* parent) : QWidget(parent), m_grid(grid)
{
    setObjectName(QStringLiteral("DBNavigator1"));
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    auto button = [&](const char* name, const QString& glyph, const char* hint) {
        auto* b = new QToolButton(this);
        b->setObjectName(name);
        b->setText(glyph);
        b->setToolTip(QString::fromLatin1(hint));
        b->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
        QFont f = b->font();
        f.setBold(true);
        f.setPixelSize(15);
        b->setFont(f);
        layout->addWidget(b);
        return b;
    };
    btnDelete = button("btnDelete", QStringLiteral("\u2212"), "Elimina il record");
    btnEdit = button("btnEdit", QStringLiteral("\u25B2"), "Modifica il record");
    btnPost = button("btnPost", QStringLiteral("\u2714"), "Conferma le modifiche");
    btnCancel = button("btnCancel", QStringLiteral("\u2716"), "Annulla le modifiche");

    connect(btnDelete, &QToolButton::clicked, this, &TDBNavigator::DeleteClick);
    connect(btnEdit, &QToolButton::clicked, this, [this] {
        m_grid.CommitEdit();
        if (auto* model = m_grid.MemModel())
            model->EditRow();
        m_grid.FollowTable();
        m_grid.setFocus();
    });
    // The open cell is written first, so that its text is part of the record that is posted.
    connect(btnPost, &QToolButton::clicked, this, [this] {
        m_grid.CommitEdit();
        if (auto* model = m_grid.MemModel())
            model->PostRow();
        m_grid.FollowTable();
    });
    connect(btnCancel, &QToolButton::clicked, this, [this] {
        // The open cell's text is dropped with the row's other changes.
        for (QObject* child : m_grid.viewport()->children())
            if (auto* editor = qobject_cast<QLineEdit*>(child))
                editor->hide();
        // Runs after the editor is hidden, so that anything the closing cell still wrote into the
        // row is undone as well.
        if (auto* model = m_grid.MemModel())
            model->CancelRow();
        m_grid.setFocus();
        m_grid.FollowTable();
    });
    if (auto* model = m_grid.MemModel())
        connect(model, &TMemTableModel::StateChanged, this, &TDBNavigator::UpdateButtons);
    UpdateButtons();
}

// Delete stays enabled for a row being added to an empty table, since rowCount() counts it, and
// pressing it drops that row. Edit is enabled on an empty table too, where EditRow adds the first
// row.
void TDBNavigator::UpdateButtons()
{
    TMemTableModel* model = m_grid.MemModel();
    const bool active = model && model->Table().Active();
    const bool editing = active && model->Editing();
    btnDelete->setEnabled(active && model->rowCount() > 0);
    btnEdit->setEnabled(active && !editing);
    btnPost->setEnabled(editing);
    btnCancel->setEnabled(editing);
}

void TDBNavigator::DeleteClick()
{
    TMemTableModel* model = m_grid.MemModel();
    if (!model || model->rowCount() == 0)
        return;
    if (!ui::AskSafe(this, QString::fromLatin1(ConfirmCaption), QString::fromLatin1(ConfirmDelete)))
        return;
    // Comes after the question, so that a refusal leaves the open cell as it was, and before the
    // deletion, so that the cell's text cannot end up in the row that takes its place.
    m_grid.CommitEdit();
    try {
        model->DeleteRow();
    } catch (const std::exception& e) {
        ShowFailure(this, e);
    }
    m_grid.FollowTable();
}

// ---------------------------------------------------------------- dialog

TMemTableDialog::TMemTableDialog(TMemTable& table, std::vector<TMemGridColumn> columns,
                                 const TMemDialogLayout& layout, QWidget* parent)
    : QDialog(parent), m_caption(QString::fromLatin1(layout.Caption))
{
    setWindowTitle(m_caption);
    setWindowFlags(windowFlags() & ~Qt::WindowContextHelpButtonHint);
    setSizeGripEnabled(true);

    auto* panel = new QWidget(this);
    panel->setObjectName(QStringLiteral("Panel1"));
    panel->setAutoFillBackground(true);
    QPalette pal = panel->palette();
    pal.setColor(QPalette::Window, Qt::white);
    panel->setPalette(pal);

    // The order of construction matters: the grid gets its model before the navigator is built,
    // the navigator exists before BuildRowButtons connects to its delete button, and BuildLayout
    // comes last because it places all of them.
    m_model = new TMemTableModel(table, std::move(columns), this);
    DBGrid1 = new TDBGrid(panel);
    DBGrid1->setObjectName(QStringLiteral("DBGrid1"));
    DBGrid1->SetMemModel(m_model);

    DBNavigator1 = new TDBNavigator(*DBGrid1, panel);

    AdvGlowButton1 = new QPushButton(QStringLiteral("&Ok"), panel);
    AdvGlowButton1->setObjectName(QStringLiteral("AdvGlowButton1"));
    // Otherwise QDialog could take Enter as a click on this button and close the dialog, while
    // here Enter confirms a cell.
    AdvGlowButton1->setAutoDefault(false);
    connect(AdvGlowButton1, &QPushButton::clicked, this, &QDialog::accept);
    btnAnnulla = new QPushButton(QStringLiteral("A&nnulla"), panel);
    btnAnnulla->setObjectName(QStringLiteral("btnAnnulla"));
    btnAnnulla->setAutoDefault(false);
    btnAnnulla->setToolTip(QStringLiteral("Lascia la tabella come era e interrompe la creazione del manifesto (Esc)"));
    connect(btnAnnulla, &QPushButton::clicked, this, &QDialog::reject);
    // Annulla puts back the rows as they were when the dialog opened.
    m_original = table.SaveToText();

    BuildRowButtons(panel);
    BuildLayout(panel, layout);
    DBGrid1->setFocus();
}

// Builds the title from m_caption each time, so repeated calls do not pile up names. For the
// caption "Alienazione immobili", " Centro " gives "Alienazione immobili - Centro"; a name of
// blanks only leaves the plain caption.
void TMemTableDialog::SetPosterName(const QString& name)
{
    const QString trimmed = name.trimmed();
    setWindowTitle(trimmed.isEmpty() ? m_caption : m_caption + QStringLiteral(" - ") + trimmed);
}

void TMemTableDialog::BuildRowButtons(QWidget* panel)
{
    auto button = [&](const char* name, const QString& caption, const QString& hint) {
        auto* b = new QPushButton(caption, panel);
        b->setObjectName(name);
        b->setToolTip(hint);
        b->setAutoDefault(false);
        return b;
    };
    btnAggiungi = button("btnAggiungi", QStringLiteral("&Aggiungi riga"),
                         QStringLiteral("Aggiunge una riga in fondo alla tabella"));
    btnInserisci = button("btnInserisci", QStringLiteral("&Inserisci riga"),
                          QStringLiteral("Inserisce una riga al posto di quella corrente (tasto Ins)"));
    btnElimina = button("btnElimina", QStringLiteral("&Elimina riga"),
                        QStringLiteral("Elimina la riga corrente, dopo la conferma"));
    auto add = [this](bool atCurrent) {
        // The open cell is written while its row is still current; the model then posts that row
        // before it adds the new one.
        DBGrid1->CommitEdit();
        try {
            if (atCurrent)
                m_model->InsertRow();
            else
                m_model->AppendRow();
        } catch (const std::exception& e) {
            ShowFailure(this, e);
        }
        DBGrid1->FollowTable();
        DBGrid1->setFocus();
    };
    // The lambda is captured by copy because the local one is gone when the button is clicked.
    connect(btnAggiungi, &QPushButton::clicked, this, [add] { add(false); });
    connect(btnInserisci, &QPushButton::clicked, this, [add] { add(true); });
    // Passing the click to the navigator's button keeps one path for deleting, with its question
    // and its error handling.
    connect(btnElimina, &QPushButton::clicked, DBNavigator1->btnDelete, &QToolButton::click);
    auto follow = [this] { btnElimina->setEnabled(DBNavigator1->btnDelete->isEnabled()); };
    // The navigator connected to the same signal in its constructor, and Qt calls slots in the
    // order of connection. Its delete button is therefore already up to date when it is read here.
    connect(m_model, &TMemTableModel::StateChanged, this, follow);
    follow();
}

void TMemTableDialog::BuildLayout(QWidget* panel, const TMemDialogLayout& layout)
{
    lblHint = new QLabel(QStringLiteral("Per iniziare una tabella vuota premere \u00ABAggiungi riga\u00BB (o il tasto "
                                        "Ins) e scrivere nelle celle; Invio conferma la cella, il passaggio a "
                                        "un'altra riga conferma la riga."),
                         panel);
    lblHint->setObjectName(QStringLiteral("lblHint"));
    lblHint->setWordWrap(true);

    // Every column wide enough for its title; the last takes the room left.
    QHeaderView* header = DBGrid1->horizontalHeader();
    const QFontMetrics fm(header->font());
    int columns = 0;
    for (int c = 0; c < m_model->columnCount(); ++c) {
        const QString title = m_model->headerData(c, Qt::Horizontal).toString();
        // A column 100 wide with a title of 120 pixels becomes 136; one already wider than its
        // title plus 16 keeps its width.
        const int width = std::max(DBGrid1->columnWidth(c), fm.horizontalAdvance(title) + 16);
        DBGrid1->setColumnWidth(c, width);
        columns += width;
    }
    header->setStretchLastSection(true);

    auto* rows = new QHBoxLayout;
    rows->setSpacing(6);
    DBNavigator1->setFixedSize(4 * 28, 25);
    rows->addWidget(DBNavigator1);
    rows->addSpacing(6);
    rows->addWidget(btnAggiungi);
    rows->addWidget(btnInserisci);
    rows->addWidget(btnElimina);
    rows->addStretch(1);

    auto* ok = new QHBoxLayout;
    ok->addStretch(1);
    AdvGlowButton1->setMinimumSize(86, 31);
    btnAnnulla->setMinimumSize(86, 31);
    ok->addWidget(AdvGlowButton1);
    ok->addWidget(btnAnnulla);
    ok->addStretch(1);

    auto* column = new QVBoxLayout(panel);
    column->setContentsMargins(10, 5, 10, 8);
    column->addWidget(DBGrid1, 1);
    column->addLayout(rows);
    column->addWidget(lblHint);
    column->addLayout(ok);

    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(panel);

    // The default size shows every column whole, beside the row marker and
    // a vertical scroll bar, and the buttons' row.
    const int gridWidth = DBGrid1->verticalHeader()->width() + columns
                          + style()->pixelMetric(QStyle::PM_ScrollBarExtent) + 2 * DBGrid1->frameWidth() + 4;
    // The 20 added to the grid and to the button row are the panel's left and right margins of 10
    // each. The widest of the three needs wins: 600 for the client, 640 + 20 for the grid and 500
    // + 20 for the buttons give 660.
    const int width = std::max({layout.Client.width(), gridWidth + 20, rows->sizeHint().width() + 20});
    // At least eight rows' height: with rows of 20 pixels that is 160, so a layout height of 200
    // would prevail.
    DBGrid1->setMinimumHeight(std::max(layout.Grid.height(), 8 * DBGrid1->verticalHeader()->defaultSectionSize()));
    setMinimumSize(layout.Client);
    resize(width, std::max(layout.Client.height(), outer->sizeHint().height() + 20));
}

// Ok, Annulla, Escape and the frame all end here, through QDialog's accept() and reject(), so the
// table is settled in one place before the base class closes the dialog.
void TMemTableDialog::done(int result)
{
    if (result == QDialog::Accepted) {
        // The text of an open cell goes into the table; a changed row is
        // posted, a row added and left empty is dropped.
        DBGrid1->CommitEdit();
        try {
            m_model->CheckBrowseMode();
        } catch (const std::exception& e) {
            ShowFailure(this, e);
        }
    } else {
        // Annulla, Escape or the frame: the rows as they were.
        if (QWidget* editor = DBGrid1->indexWidget(DBGrid1->currentIndex()))
            editor->hide();
        try {
            // The row being edited is given up first, so that the old rows are not loaded into a
            // table still in edit or insert state.
            m_model->CancelRow();
            if (!m_original.empty()) {
                m_model->Table().LoadFromText(m_original);
                // Loading replaces the records behind the model's back, so its copy has to be
                // taken again.
                m_model->Reload();
            }
        } catch (const std::exception& e) {
            ShowFailure(this, e);
        }
    }
    QDialog::done(result);
}

// An Escape that the grid ignored, because no row was being edited, arrives here. QDialog turns it
// into reject(), and done() then puts the rows back.
void TMemTableDialog::keyPressEvent(QKeyEvent* event)
{
    QDialog::keyPressEvent(event);
}

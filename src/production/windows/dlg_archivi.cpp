// TdlgArchivi: the archive browser.
#include "production/windows/dlg_archivi.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QPushButton>
#include <QTableView>
#include <QVBoxLayout>

#include "app/store.h"
#include "catalogue/icons.h"
#include "catalogue/ui_services.h"
#include "production/windows/store_list_model.h"

namespace {

// The values are the positions of the push_back calls in the constructor, and the two orders must
// agree.
enum { ColData = 0, ColNome = 1 };

} // namespace

// The table's cursor and the grid's current row are kept equal in both directions: the model's
// CurrentRowChanged moves the grid through RowChanged, and a move in the grid calls the model's
// MoveTo. The chosen record is therefore the cursor itself, and no separate result is kept.
TdlgArchivi::TdlgArchivi(TStoreTable& archivio, QWidget* parent) : QDialog(parent), m_archivio(archivio)
{
    setObjectName(QStringLiteral("dlgArchivi"));
    setWindowTitle(QString::fromLatin1(Caption));
    setFixedSize(812, 633);
    setWindowFlags((windowFlags() | Qt::MSWindowsFixedSizeDialogHint) & ~Qt::WindowContextHelpButtonHint);

    std::vector<TStoreListModel::Column> columns;
    columns.push_back({QStringLiteral("Data"),
                       [](const TStoreTable& t) { return QVariant(ui::FromCp(t.AsString("DATA"))); },
                       Qt::DisplayRole, Qt::AlignLeft | Qt::AlignVCenter, Qt::AlignCenter});
    columns.push_back({QStringLiteral("Tipo di manifesto"),
                       [](const TStoreTable& t) { return QVariant(ui::FromCp(t.AsString("NOME"))); }});
    m_model = new TStoreListModel(m_archivio, std::move(columns), this);
    const QFont font = TahomaFont(13);
    m_model->SetFont(font, true);
    // Data rows alternate: first, third, ... in the window colour, second,
    // fourth, ... light grey.
    m_model->SetAlternateColor(QColor(240, 240, 240));

    Grid1 = new QTableView(this);
    Grid1->setObjectName(QStringLiteral("Grid1"));
    Grid1->setFont(font);
    Grid1->setModel(m_model);
    Grid1->setEditTriggers(QAbstractItemView::NoEditTriggers);
    Grid1->setSelectionBehavior(QAbstractItemView::SelectRows);
    Grid1->setSelectionMode(QAbstractItemView::SingleSelection);
    Grid1->setWordWrap(false);
    Grid1->setCornerButtonEnabled(false);
    QPalette gp = Grid1->palette();
    gp.setColor(QPalette::Base, palette().color(QPalette::Base));
    Grid1->setPalette(gp);

    QHeaderView* header = Grid1->horizontalHeader();
    header->setFixedHeight(22);
    header->setHighlightSections(false);
    header->setSectionResizeMode(QHeaderView::Interactive);
    // Has to come after the call for all sections, which would otherwise set this column back to
    // Interactive.
    header->setSectionResizeMode(ColNome, QHeaderView::Stretch);
    Grid1->setColumnWidth(ColData, 86);
    Grid1->setColumnWidth(ColNome, 549);
    QHeaderView* indicator = Grid1->verticalHeader();
    indicator->setFixedWidth(20);
    indicator->setSectionResizeMode(QHeaderView::Fixed);
    indicator->setDefaultSectionSize(27);
    indicator->setHighlightSections(false);

    btnOk = new QPushButton(QStringLiteral("&Ok"), this);
    btnOk->setObjectName(QStringLiteral("btnOk"));
    btnOk->setFixedSize(100, 31);
    // Without this, QDialog would let Return press a push button on its own. On the list, Return
    // is handled by eventFilter instead.
    btnOk->setAutoDefault(false);
    btnAnnulla = new QPushButton(QStringLiteral("&Annulla"), this);
    btnAnnulla->setObjectName(QStringLiteral("btnAnnulla"));
    btnAnnulla->setFixedSize(100, 31);
    btnAnnulla->setAutoDefault(false);

    auto* strip = new QWidget(this);
    strip->setObjectName(QStringLiteral("pnlBottom"));
    strip->setFixedHeight(55);
    auto* buttons = new QHBoxLayout(strip);
    buttons->addStretch(1);
    buttons->addWidget(btnOk);
    buttons->addSpacing(20);
    buttons->addWidget(btnAnnulla);
    buttons->addStretch(1);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(Grid1, 1);
    layout->addWidget(strip);

    connect(btnOk, &QPushButton::clicked, this, &QDialog::accept);
    connect(btnAnnulla, &QPushButton::clicked, this, &QDialog::reject);
    connect(m_model, &TStoreListModel::CurrentRowChanged, this, &TdlgArchivi::RowChanged);
    connect(m_model, &QAbstractItemModel::modelReset, this, &TdlgArchivi::UpdateOk);
    // The selection model is created by setModel(), so this connection has to be made after it.
    // Another setModel() call would bring a new selection model and leave the connection behind.
    connect(Grid1->selectionModel(), &QItemSelectionModel::currentRowChanged, this,
            [this](const QModelIndex& current) {
                // m_syncing is true while RowChanged moves the selection, so a move that came from
                // the table is not sent back to it.
                if (!m_syncing && current.isValid())
                    m_model->MoveTo(current.row());
            });
    // Return or Enter on the list chooses the current text, as "Ok" does
    // (a double click does not).
    Grid1->installEventFilter(this);
    // The signals connected above only report later changes, so the starting row and the state of
    // "Ok" are set by hand once.
    RowChanged(m_model->CurrentRow());
    UpdateOk();
}

bool TdlgArchivi::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == Grid1 && event->type() == QEvent::KeyPress) {
        const auto* key = static_cast<QKeyEvent*>(event);
        // The Enter key of the numeric pad carries KeypadModifier, which is masked out so that it
        // counts like Return. With Ctrl, Shift or Alt held the key goes on to the base class.
        if ((key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter)
            && (key->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier) {
            if (btnOk->isEnabled())
                btnOk->click();
            // The key is consumed also when "Ok" is disabled, so on an empty list it does nothing.
            return true;
        }
    }
    return QDialog::eventFilter(watched, event);
}

// A negative row means that there is no current record, and both selection and current index are
// cleared.
void TdlgArchivi::RowChanged(int row)
{
    m_syncing = true;
    if (row >= 0) {
        const QModelIndex index = m_model->index(row, ColNome);
        // The current index and the selected row are set in one call, so the highlight cannot stay
        // on the former row.
        Grid1->selectionModel()->setCurrentIndex(index, QItemSelectionModel::ClearAndSelect
                                                            | QItemSelectionModel::Rows);
        Grid1->scrollTo(index);
    } else {
        Grid1->selectionModel()->clear();
    }
    m_syncing = false;
}

// Runs once at construction and then at each model reset, when the number of rows may have
// changed.
void TdlgArchivi::UpdateOk()
{
    btnOk->setEnabled(m_model->rowCount() > 0);
}

// The chosen text is read from archivio's current record afterwards. Browsing moves that cursor at
// once, and after "Annulla" nothing here puts it back.
bool ChooseArchivedText(TStoreTable& archivio, QWidget* parent)
{
    TdlgArchivi dialog(archivio, parent);
    return dialog.exec() == QDialog::Accepted;
}

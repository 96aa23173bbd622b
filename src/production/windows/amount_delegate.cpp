// The amount cells of the table dialogs.
#include "production/windows/amount_delegate.h"

#include <QAbstractItemView>
#include <QKeyEvent>
#include <QLineEdit>

#include "catalogue/ui_services.h"
#include "production/answer_rules.h"
#include "production/questions.h"
#include "production/windows/dlg_mem_table.h"

namespace {

// Uses the same ReadAmount as setModelData, so a text that passes here is one the cell can store.
bool Acceptable(const QString& text) { return production::ReadAmount(ui::ToCp(text)).Ok; }

void ShowRefusal(QWidget* parent, const QString& detail = QString())
{
    QString message = QString::fromLatin1(production::MsgImportoNonValido);
    if (!detail.isEmpty())
        message += "\r\n" + detail;
    ui::Inform(parent, QString::fromLatin1(production::MsgControlloCaption), message, ui::TMsgIcon::Error);
}

} // namespace

QWidget* TAmountDelegate::createEditor(QWidget* parent, const QStyleOptionViewItem&, const QModelIndex& index) const
{
    auto* editor = new QLineEdit(parent);
    editor->setFrame(false);
    // A model of another type, or a limit of zero or less, leaves the line edit with Qt's own
    // maximum length.
    if (const auto* model = qobject_cast<const TMemTableModel*>(index.model()))
        if (const int limit = model->MaxLength(index.column()); limit > 0)
            editor->setMaxLength(limit);
    // The latest editor is remembered here; Editor(), Refuse() and eventFilter() compare against
    // it to tell the open cell from an older one.
    m_editor = editor;
    return editor;
}

void TAmountDelegate::setModelData(QWidget* editor, QAbstractItemModel* model, const QModelIndex& index) const
{
    auto* e = qobject_cast<QLineEdit*>(editor);
    if (!e)
        return;
    // A cell left unchanged is not read again (a value kept from earlier years
    // stays as it is).
    if (e->text() == model->data(index, Qt::EditRole).toString())
        return;
    const production::TAnswerReading reading = production::ReadAmount(ui::ToCp(e->text()));
    if (!reading.Ok) {
        // Reached when the grid closes the cell by itself (moving to another
        // row with the arrows): the value is not taken, and the clerk is told.
        if (!m_refusing) {
            // While the message is up, the editor's focus events still reach eventFilter(); the
            // flag makes it pass them on instead of refusing a second time.
            m_refusing = true;
            ShowRefusal(e->window(), e->text());
            m_refusing = false;
        }
        // The typed text goes back into its cell, open again, for the
        // correction (once the grid has finished moving).
        if (auto* view = qobject_cast<QAbstractItemView*>(parent())) {
            // The queued call runs later, when rows may have moved and the editor may be gone. The
            // persistent index follows its cell, or turns invalid if the row is removed, and the
            // text is copied out now.
            const QPersistentModelIndex at(index);
            const QString typed = e->text();
            QMetaObject::invokeMethod(
                view,
                [this, view, at, typed] {
                    if (!at.isValid())
                        return;
                    view->setCurrentIndex(at);
                    view->edit(at);
                    // edit() goes through createEditor(), which renews m_editor, so Editor() gives
                    // the new line edit, or null if none opened. The typed text is set after that
                    // because the view first fills the editor from the model.
                    if (QLineEdit* reopened = Editor()) {
                        reopened->setText(typed);
                        reopened->selectAll();
                    }
                },
                Qt::QueuedConnection);
        }
        return;
    }
    // The model gets the text returned by ReadAmount, not the typed characters.
    model->setData(index, ui::FromCp(reading.Text), Qt::EditRole);
}

// An editor the view has hidden but not yet deleted counts as closed.
QLineEdit* TAmountDelegate::Editor() const { return m_editor && m_editor->isVisible() ? m_editor.data() : nullptr; }

void TAmountDelegate::Refuse(QLineEdit* editor) const
{
    if (m_refusing)
        return;
    m_refusing = true;
    ShowRefusal(editor->window());
    m_refusing = false;
    // The editor may have been closed or replaced while the message was up, so it is touched only
    // if it is still the current one.
    if (m_editor == editor) {
        editor->setFocus(Qt::OtherFocusReason);
        editor->selectAll();
    }
}

// True also when no editor is open, since there is then nothing pending to check.
bool TAmountDelegate::CheckEditor() const
{
    QLineEdit* e = Editor();
    if (!e || Acceptable(e->text()))
        return true;
    Refuse(e);
    return false;
}

bool TAmountDelegate::eventFilter(QObject* watched, QEvent* event)
{
    auto* e = qobject_cast<QLineEdit*>(watched);
    if (e && e == m_editor && !m_refusing) {
        bool leaving = false;
        if (event->type() == QEvent::KeyPress) {
            const int key = static_cast<QKeyEvent*>(event)->key();
            // Escape is not among these keys, so the clerk can still abandon a wrong entry.
            leaving = key == Qt::Key_Return || key == Qt::Key_Enter || key == Qt::Key_Tab || key == Qt::Key_Backtab
                      || key == Qt::Key_Up || key == Qt::Key_Down || key == Qt::Key_PageUp
                      || key == Qt::Key_PageDown;
        } else if (event->type() == QEvent::FocusOut) {
            // Opening a context menu or switching to another window is not leaving the cell.
            const auto reason = static_cast<QFocusEvent*>(event)->reason();
            leaving = reason != Qt::PopupFocusReason && reason != Qt::ActiveWindowFocusReason;
        }
        if (leaving && !Acceptable(e->text())) {
            if (event->type() == QEvent::FocusOut) {
                // Told after the focus has settled; the cell stays open.
                QMetaObject::invokeMethod(
                    this, [this, w = QPointer<QLineEdit>(e)] {
                        // By the time this runs the editor may be deleted, replaced by another
                        // cell's, or hold a corrected text; in each case nothing is shown.
                        if (w && w == m_editor && !Acceptable(w->text()))
                            Refuse(w);
                    },
                    Qt::QueuedConnection);
            } else {
                Refuse(e);
            }
            // Consuming the event keeps the base class from committing and closing the editor, and
            // the grid from moving to another cell.
            return true;
        }
    }
    return QStyledItemDelegate::eventFilter(watched, event);
}

void InstallAmountColumns(TMemTableDialog& dialog)
{
    TDBGrid* grid = dialog.DBGrid1;
    TMemTableModel* model = grid->MemModel();
    // The view does not take ownership of a column delegate, so the grid is made its parent;
    // setModelData() also relies on that parent to reopen the cell.
    for (int c = 0; c < model->columnCount(); ++c)
        if (production::IsAmountField(model->Columns()[static_cast<std::size_t>(c)].Field))
            grid->setItemDelegateForColumn(c, new TAmountDelegate(grid));
}

// Checks the open editor first, as its text is not in the model yet, then the stored cells row by
// row. It stops at the first refusal, and a table without rows passes.
bool AmountsAcceptable(TMemTableDialog& dialog)
{
    TDBGrid* grid = dialog.DBGrid1;
    TMemTableModel* model = grid->MemModel();
    for (int c = 0; c < model->columnCount(); ++c) {
        auto* delegate = qobject_cast<TAmountDelegate*>(grid->itemDelegateForColumn(c));
        if (delegate && !delegate->CheckEditor())
            return false;
    }
    for (int r = 0; r < model->rowCount(); ++r) {
        for (int c = 0; c < model->columnCount(); ++c) {
            if (!qobject_cast<TAmountDelegate*>(grid->itemDelegateForColumn(c)))
                continue;
            const QString value = model->data(model->index(r, c), Qt::EditRole).toString();
            if (Acceptable(value))
                continue;
            // Rows are counted from 1 for the clerk: a bad value in model row 0 is reported as
            // "Riga 1".
            ShowRefusal(&dialog, QStringLiteral("Riga %1, \"%2\": %3")
                                     .arg(r + 1)
                                     .arg(QString::fromLatin1(model->Columns()[static_cast<std::size_t>(c)].Title))
                                     .arg(value));
            grid->setCurrentIndex(model->index(r, c));
            return false;
        }
    }
    return true;
}

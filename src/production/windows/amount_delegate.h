#pragma once
// The amount columns of the table dialogs ("Valore /mq" of TdlgICI,
// "Rendita" of TdlgALIE): a cell takes an amount as an office writes it
// ("1.250,00", "1250", "185.000"), shows it as the poster prints it
// ("1.250,00") once it is left, and refuses anything else at once with the
// Italian message ("Controllo"), the cell staying open for the correction.
// The reading is production::ReadAmount, the one coriva-cli uses as well.
#include <QPointer>
#include <QStyledItemDelegate>

class QLineEdit;
class TMemTableDialog;

class TAmountDelegate : public QStyledItemDelegate {
    Q_OBJECT
public:
    using QStyledItemDelegate::QStyledItemDelegate;

    QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem& option,
                          const QModelIndex& index) const override;
    void setModelData(QWidget* editor, QAbstractItemModel* model, const QModelIndex& index) const override;

    // The open cell editor (null when none).
    QLineEdit* Editor() const;
    // The open cell's text passes the reading (true when no cell is open);
    // otherwise the message is shown and the cell keeps the focus.
    bool CheckEditor() const;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void Refuse(QLineEdit* editor) const;

    mutable QPointer<QLineEdit> m_editor;
    mutable bool m_refusing = false;
};

// Puts a TAmountDelegate on every column of the dialog's grid whose field
// holds amounts.
void InstallAmountColumns(TMemTableDialog& dialog);

// Before the dialog closes: the open cell and every amount of the table must
// read as amounts. False (after the message, with the offending cell made
// current) when one does not: the dialog stays open and no run starts.
bool AmountsAcceptable(TMemTableDialog& dialog);

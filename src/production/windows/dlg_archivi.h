#pragma once
// TdlgArchivi, "Testi dei manifesti archiviati": the archived texts of
// ARCHIVIO in the table's order (date and kind of poster); the selected row
// is the ARCHIVIO cursor. "Ok" (only while there is a row) closes with Ok,
// "Annulla" or the frame close with Cancel; a double click does not close.
#include <QDialog>

class QPushButton;
class QTableView;
class TStoreListModel;
class TStoreTable;

class TdlgArchivi : public QDialog {
    Q_OBJECT
public:
    explicit TdlgArchivi(TStoreTable& archivio, QWidget* parent = nullptr);

    static constexpr const char* Caption = "Testi dei manifesti archiviati";

    QTableView* Grid1 = nullptr;
    QPushButton* btnOk = nullptr;
    QPushButton* btnAnnulla = nullptr;
    TStoreListModel* Model() const { return m_model; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void RowChanged(int row);
    void UpdateOk();

    TStoreTable& m_archivio;
    TStoreListModel* m_model = nullptr;
    bool m_syncing = false;
};

// The archive step of "Crea da archivio": shows TdlgArchivi modally over
// archivio; true (Ok) when the current record is the text to use.
bool ChooseArchivedText(TStoreTable& archivio, QWidget* parent = nullptr);

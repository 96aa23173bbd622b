#pragma once
// TdlgALIE: the rows of mtALIE (land-registry sheet, parcel, sub-unit,
// description, size, income) for the poster of the sale of properties.
#include "production/windows/dlg_mem_table.h"

class TdlgALIE : public TMemTableDialog {
    Q_OBJECT
public:
    explicit TdlgALIE(TMemTable& mtALIE, QWidget* parent = nullptr);
    // Closes only when every amount reads (amount_delegate.h).
    void done(int result) override;
    static constexpr const char* Caption = "Alienazione immobili";
};

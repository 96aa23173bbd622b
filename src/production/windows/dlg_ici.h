#pragma once
// TdlgICI: the rows of mtICI (zone, designated use, value per square metre)
// for the poster of the values of building land.
#include "production/windows/dlg_mem_table.h"

class TdlgICI : public TMemTableDialog {
    Q_OBJECT
public:
    explicit TdlgICI(TMemTable& mtICI, QWidget* parent = nullptr);
    // Closes only when every amount reads (amount_delegate.h).
    void done(int result) override;
    static constexpr const char* Caption = "Valori aree fabbricabili";
};

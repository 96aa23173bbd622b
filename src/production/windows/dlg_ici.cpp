/*
 * Supplies the three columns and the measures for editing mtICI on top of TMemTableDialog, which
 * builds the grid and posts the rows. Only the amount delegates and the check before closing are
 * added here.
 */
#include "production/windows/dlg_ici.h"

#include "production/windows/amount_delegate.h"

namespace {

const TMemDialogLayout kLayout{TdlgICI::Caption, QSize(384, 207), QRect(10, 5, 366, 111), QRect(10, 120, 364, 25),
                               QRect(149, 165, 86, 31)};

} // namespace

TdlgICI::TdlgICI(TMemTable& mtICI, QWidget* parent)
    : TMemTableDialog(mtICI,
                      {{"ZONA", "Zona", 55}, {"DEST", "Destinazione", 190}, {"VALMQ", "Valore /mq", 88}},
                      kLayout, parent)
{
    setObjectName(QStringLiteral("dlgICI"));
    InstallAmountColumns(*this);
}

void TdlgICI::done(int result)
{
    if (!AmountsAcceptable(*this))
        return;
    TMemTableDialog::done(result);
}

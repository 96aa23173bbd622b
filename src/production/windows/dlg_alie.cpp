/*
 * Supplies the six columns and the measures for editing mtALIE, while the grid, the navigator and
 * the posting come from TMemTableDialog. The amount delegates go on after the base constructor has
 * built the grid.
 */
#include "production/windows/dlg_alie.h"

#include "production/windows/amount_delegate.h"

namespace {

const TMemDialogLayout kLayout{TdlgALIE::Caption, QSize(613, 267), QRect(10, 5, 591, 176), QRect(10, 185, 588, 25),
                               QRect(259, 225, 86, 31)};

} // namespace

TdlgALIE::TdlgALIE(TMemTable& mtALIE, QWidget* parent)
    : TMemTableDialog(mtALIE,
                      {{"FG", "Fg.", 27},
                       {"PART", "Pt.", 32},
                       {"SUB", "Sub", 0},
                       {"DESCR", "Descrizione", 242},
                       {"CONS", "Consistenza", 118},
                       {"RENDITA", "Rendita", 101}},
                      kLayout, parent)
{
    setObjectName(QStringLiteral("dlgALIE"));
    InstallAmountColumns(*this);
}

void TdlgALIE::done(int result)
{
    // QDialog's accept and reject both end in done(), so closing by the window frame is held back
    // as well.
    if (!AmountsAcceptable(*this))
        return;
    TMemTableDialog::done(result);
}

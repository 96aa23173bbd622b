// TQtPosterUi: IPosterUi with the program's windows.
#include "production/windows/qt_poster_ui.h"

#include "app/datamodule.h"
#include "catalogue/ui_services.h"
#include "production/crea_manifesto.h"
#include "production/windows/dlg_alie.h"
#include "production/windows/dlg_archivi.h"
#include "production/windows/dlg_ici.h"
#include "production/windows/dlg_opt_doc.h"
#include "production/windows/dlg_sel_modello.h"
#include "production/windows/frm_tx.h"
#include "text/errors.h"

namespace {

// Turns the poster engine's icon kind into the one the message boxes take; Choose, Ask and
// ShowMessage all pass their icon through here.
ui::TMsgIcon BoxIcon(production::TPosterIcon icon)
{
    switch (icon) {
    case production::TPosterIcon::Information: return ui::TMsgIcon::Information;
    case production::TPosterIcon::Warning: return ui::TMsgIcon::Warning;
    case production::TPosterIcon::Question: return ui::TMsgIcon::Question;
    case production::TPosterIcon::Error: return ui::TMsgIcon::Error;
    }
    // Reached only by a value outside the four listed, which gets None.
    return ui::TMsgIcon::None;
}

} // namespace

TQtPosterUi::TQtPosterUi(Tdm& data, QWidget* parent) : m_dm(data), m_parent(parent) {}

bool TQtPosterUi::EditOptions(production::TOptDocText& text)
{
    return EditOptionsDialog(text, m_parent);
}

// Only 1 and 2 have a dialog: 1 edits the table in TdlgICI, 2 in TdlgALIE, both given the poster's
// name. For any other opt nothing opens and the answer is true, so the run goes on.
bool TQtPosterUi::EditTable(int opt, TMemTable& table)
{
    // Ok goes on; Annulla, Escape or the frame end the run.
    // The caption names the poster: the NOME of the template being made.
    QString name;
    try {
        // With the table closed or empty, name stays empty, the same as after a store exception.
        if (m_dm.ttMANIF.Active() && !m_dm.ttMANIF.IsEmpty())
            name = ui::FromCp(m_dm.ttMANIF.AsString("NOME"));
    } catch (const Exception&) {
        // No name: the caption without it.
    }
    if (opt == 1) {
        TdlgICI dialog(table, m_parent);
        dialog.SetPosterName(name);
        return dialog.exec() == QDialog::Accepted;
    }
    if (opt == 2) {
        TdlgALIE dialog(table, m_parent);
        dialog.SetPosterName(name);
        return dialog.exec() == QDialog::Accepted;
    }
    return true;
}

production::TReviewResult TQtPosterUi::ReviewText(const production::TReviewRequest& request)
{
    const production::TReviewResult result = ReviewTextWindow(request, m_dm.ttARCHIVIO, m_parent);
    // Set anew by each review: one that is cancelled, or accepted without edits, clears the mark
    // of an earlier one. KeepEditedText reads it in the later steps.
    m_textEdited = result.Ok && result.Edited;
    return result;
}

bool TQtPosterUi::KeepEditedText(const QString& caption)
{
    // A step cancelled after the text was changed (and not archived) would
    // lose the changes: asked first, No being the default.
    return m_textEdited
           && !ui::AskSafe(m_parent, caption, QString::fromUtf8(TfrmTx::MsgAbbandonaModifiche), ui::TMsgIcon::Warning);
}

production::TPosterAnswer TQtPosterUi::Choose(const production::TPosterMessage& question)
{
    // Yes and No leave at once. Any other answer counts as a cancel, and when the person then
    // prefers to keep the edited text the same question is put again.
    for (;;) {
        const ui::TMsgAnswer answer =
            ui::Choose(m_parent, ui::FromCp(question.Caption), ui::FromCp(question.Text), BoxIcon(question.Icon));
        if (answer == ui::TMsgAnswer::Yes)
            return production::TPosterAnswer::Yes;
        if (answer == ui::TMsgAnswer::No)
            return production::TPosterAnswer::No;
        if (!KeepEditedText(ui::FromCp(question.Caption)))
            return production::TPosterAnswer::Cancel;
    }
}

bool TQtPosterUi::Ask(const production::TPosterMessage& question)
{
    return ui::Ask(m_parent, ui::FromCp(question.Caption), ui::FromCp(question.Text), BoxIcon(question.Icon));
}

production::TThemeResult TQtPosterUi::ChooseTheme(const production::TThemeRequest& request)
{
    // A chosen theme returns without the question; a cancelled dialog opens again with the same
    // request as long as the person keeps the edited text.
    for (;;) {
        production::TThemeResult result = ChooseThemeDialog(request, m_parent);
        if (result.Ok || !KeepEditedText(QString::fromLatin1(TdlgSelModello::Caption)))
            return result;
    }
}

void TQtPosterUi::ShowMessage(const production::TPosterMessage& message)
{
    ui::Inform(m_parent, ui::FromCp(message.Caption), ui::FromCp(message.Text), BoxIcon(message.Icon));
}

TMainHooks PosterHooks(Tdm& data, QWidget* window, TMainHooks base)
{
    // The lambda holds data by reference and window as a pointer, so both must outlive the hooks.
    // Each run gets a new TQtPosterUi, so m_textEdited starts false.
    base.CreaManifesto = [&data, window](bool fromTemplate) {
        TQtPosterUi ui(data, window);
        return production::CreaManifesto(data, ui, fromTemplate);
    };
    base.ChooseArchivedText = [&data](QWidget* parent) { return ChooseArchivedText(data.ttARCHIVIO, parent); };
    return base;
}

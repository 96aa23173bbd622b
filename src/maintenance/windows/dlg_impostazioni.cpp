/*
 * Builds the settings form from kPlacements, whose rows are joined by field name to the
 * descriptions in EnteFields(). The constructor creates the widgets, keeps them in two maps under
 * that name and fills the edits from the global Ente. Text is converted with ui::FromCp on its way
 * to the screen and with ui::ToCp on its way back. Ok collects the edits in a copy, which replaces
 * Ente after the required fields and the picture have passed. Leaving in another way goes through
 * reject, which compares the edits with Ente before it closes.
 */
#include "maintenance/windows/dlg_impostazioni.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QToolButton>
#include <QValidator>

#include "app/datamodule.h"
#include "app/ente.h"
#include "catalogue/icons.h"
#include "catalogue/ui_services.h"
#include "production/composition.h"
#include "production/picture_check.h"
#include "text/cp1252.h"

namespace {

// Letters turned to upper case as they are typed (Windows-1252 letters,
// accented ones included).
class TUpperCaseValidator : public QValidator {
public:
    using QValidator::QValidator;
    // Corrects the input in place and never rejects it. Each letter is replaced by exactly one
    // other, so the length stays the same and the caret position needs no adjustment.
    State validate(QString& input, int&) const override
    {
        for (QChar& c : input) {
            const auto byte = text::UnicodeToCp1252(c.unicode());
            // A character without a Windows-1252 code gives no byte and stays as typed.
            if (byte)
                c = QChar(static_cast<char16_t>(text::Cp1252ToUnicode(text::UpperByte(*byte))));
        }
        return Acceptable;
    }
};

// One row of the form. Field ties it to EnteFields() and is the key in m_edits and m_labels, so it
// must match the name there letter for letter.
struct TPlacement {
    const char* Field;  // name in EnteFields()
    // Object name of the edit. The label's object name is made from it without the first letter:
    // "eCAP" gives "lblCAP".
    const char* Edit;
    // Windows-1252 bytes, hence the \xE0 in the table; shown through ui::FromCp.
    const char* Label;
    int Left, Top, Width;
};

// In tab order; positions are those of the edits, labels sit just above.
const TPlacement kPlacements[] = {
    {"Denominazione", "eDenominazione", "Denominazione Ente (esempio COMUNE DI xxx)", 10, 25, 356},
    {"Citta", "eCitta", "Citt\xE0", 10, 65, 186},
    {"Provincia", "eProvincia", "Provincia", 200, 65, 121},
    {"PrSigla", "ePrSigla", "Sigla", 325, 65, 41},
    {"Cap", "eCAP", "CAP", 10, 105, 46},
    {"Indirizzo", "eIndirizzo", "Indirizzo", 60, 105, 261},
    {"Civico", "eCivico", "Civico", 325, 105, 41},
    {"Tel", "eTel", "Telefono", 10, 145, 101},
    {"Fax", "eFax", "FAX", 115, 145, 106},
    {"Email", "eEmail", "Email", 225, 145, 141},
    {"Belfiore", "eBelfiore", "Codice Belfiore", 10, 185, 76},
    {"CodFiscale", "eCodfiscale", "Codice fiscale", 90, 185, 141},
    {"Sindaco", "eSindaco", "Sindaco", 10, 225, 166},
    {"Ufficiale", "eUfficiale", "Ufficiale di Anagrafe", 200, 225, 166},
    {"Logo", "eLogo", "Immagine da utilizzare come stemma del comune", 10, 265, 356},
    {"SitoWeb", "eSitoWeb", "Sito web dell'ente", 10, 305, 356},
};

// An edit at Top 25 has its label at 25 - 15 - 1 = 9, which leaves one free pixel between the two.
constexpr int kEditHeight = 21;
constexpr int kLabelHeight = 15;

} // namespace

// Widgets are placed by fixed coordinates, without a layout. A new row in kPlacements needs its
// counterpart in EnteFields(), because the description found is used directly, and room within the
// fixed size.
TdlgImpostazioni::TdlgImpostazioni(QWidget* parent) : QDialog(parent)
{
    setObjectName("dlgImpostazioni");
    setWindowTitle(QStringLiteral("Impostazioni Ente"));
    setWindowFlag(Qt::WindowContextHelpButtonHint, false);
    setFixedSize(376, 371);
    QPalette pal = palette();
    pal.setColor(QPalette::Window, Qt::white);
    setPalette(pal);
    setAutoFillBackground(true);
    // Tahoma 8 points, or a sans serif of the same width.
    const QFont small = TahomaFont(11);
    setFont(small);

    // Last edit created; each new one is chained after it, so the order of the table becomes the
    // tab order.
    QWidget* previous = nullptr;
    for (const TPlacement& place : kPlacements) {
        const TEnteField* field = FindEnteField(place.Field);
        auto* label = new QLabel(ui::FromCp(place.Label), this);
        label->setObjectName(QStringLiteral("lbl") + QString::fromLatin1(place.Edit + 1));
        QFont lf = small;
        if (field->Required) {
            lf.setBold(true);
            QPalette lp = label->palette();
            lp.setColor(QPalette::WindowText, QColor(0, 0, 128));
            label->setPalette(lp);
        }
        label->setFont(lf);
        // A label reaches at most to the next edit of its row.
        int right = 366;
        // Looks for the nearest edit to the right in the same row. For "Citta" (Left 10, Top 65)
        // that is "Provincia" at 200, so the label ends at 196 and is 186 wide; the last label of
        // a row runs to 366.
        for (const TPlacement& other : kPlacements)
            if (other.Top == place.Top && other.Left > place.Left && other.Left - 4 < right)
                right = other.Left - 4;
        label->setGeometry(place.Left, place.Top - kLabelHeight - 1, right - place.Left, kLabelHeight);

        auto* edit = new QLineEdit(this);
        edit->setObjectName(place.Edit);
        const bool picture = std::string(place.Field) == "Logo";
        // The picture's edit gives up 24 pixels for the button: 356 - 24 = 332, ending at 342. The
        // button starts at 10 + 356 - 23 = 343 and ends flush with the other rows at 366.
        edit->setGeometry(place.Left, place.Top, place.Width - (picture ? 24 : 0), kEditHeight);
        if (field->UpperCase)
            edit->setValidator(new TUpperCaseValidator(edit));
        // Without a positive MaxLength the edit keeps Qt's own limit.
        if (field->MaxLength > 0)
            edit->setMaxLength(field->MaxLength);
        label->setBuddy(edit);
        if (previous)
            setTabOrder(previous, edit);
        previous = edit;
        // The maps only refer to the widgets; the dialog owns them as their parent.
        m_edits[place.Field] = edit;
        m_labels[place.Field] = label;

        if (picture) {
            btnLogo = new QToolButton(this);
            btnLogo->setObjectName("btnLogo");
            btnLogo->setText(QStringLiteral("..."));
            btnLogo->setToolTip(QStringLiteral("Sfoglia"));
            btnLogo->setGeometry(place.Left + place.Width - 23, place.Top, 23, kEditHeight);
            // Kept out of the focus chain, so Tab goes from the path straight to the next edit and
            // a click leaves the caret where it was.
            btnLogo->setFocusPolicy(Qt::NoFocus);
            connect(btnLogo, &QToolButton::clicked, this, &TdlgImpostazioni::ChoosePicture);
        }
        if (!field->InDialog) {
            // The officer's field has no behaviour: hidden, never filled or read.
            label->hide();
            edit->hide();
        }
    }
    // Shortcuts to the same widgets the map holds. A name missing from kPlacements would give null
    // here.
    eDenominazione = Edit("Denominazione");
    eCitta = Edit("Citta");
    eProvincia = Edit("Provincia");
    ePrSigla = Edit("PrSigla");
    eCAP = Edit("Cap");
    eIndirizzo = Edit("Indirizzo");
    eCivico = Edit("Civico");
    eTel = Edit("Tel");
    eFax = Edit("Fax");
    eEmail = Edit("Email");
    eBelfiore = Edit("Belfiore");
    eCodfiscale = Edit("CodFiscale");
    eSindaco = Edit("Sindaco");
    eUfficiale = Edit("Ufficiale");
    eLogo = Edit("Logo");
    eSitoWeb = Edit("SitoWeb");

    btnOk = new QPushButton(QStringLiteral("&Ok"), this);
    btnOk->setObjectName("btnOk");
    btnOk->setGeometry(85, 335, 100, 31);
    btnOk->setDefault(true);
    btnAnnulla = new QPushButton(QStringLiteral("&Annulla"), this);
    btnAnnulla->setObjectName("btnAnnulla");
    btnAnnulla->setGeometry(190, 335, 100, 31);
    // Without this the button would become the default one when it has the focus, and Enter would
    // cancel.
    btnAnnulla->setAutoDefault(false);
    setTabOrder(previous, btnOk);
    setTabOrder(btnOk, btnAnnulla);
    connect(btnOk, &QPushButton::clicked, this, &TdlgImpostazioni::OkClicked);
    // reject is virtual, so this runs the override below with its question.
    connect(btnAnnulla, &QPushButton::clicked, this, &QDialog::reject);

    // The edits show Ente as it is now.
    for (const TEnteField& field : EnteFields())
        if (field.InDialog)
            if (QLineEdit* edit = Edit(field.Name))
                edit->setText(ui::FromCp(Ente.*field.Member));
}

// Searches with find rather than the index operator, so an unknown name gives null and adds no
// empty entry.
QLineEdit* TdlgImpostazioni::Edit(const std::string& field) const
{
    const auto it = m_edits.find(field);
    return it == m_edits.end() ? nullptr : it->second;
}

QLabel* TdlgImpostazioni::Label(const std::string& field) const
{
    const auto it = m_labels.find(field);
    return it == m_labels.end() ? nullptr : it->second;
}

QString TdlgImpostazioni::QuotedPicturePath(const QString& path)
{
    // Only the first character is examined. "C:/img/a.png" stays as it is, "C:/my img/a.png" gets
    // the quotes.
    if (path.startsWith('"') || !path.contains(' '))
        return path;
    return '"' + path + '"';
}

// Offers the current text of eLogo as the starting point. An accepted file changes only the edit;
// Ente follows when Ok is chosen.
void TdlgImpostazioni::ChoosePicture()
{
    const QString chosen = ui::FileChooser().ChooseOpenFile(this, QStringLiteral("Apri"), eLogo->text());
    if (chosen.isEmpty())
        return;
    // Checked when chosen: a file that is no usable picture is said so and
    // not taken, instead of a poster without its coat of arms later.
    if (const QString problem = production::PosterPictureProblem(chosen); !problem.isEmpty()) {
        ui::Inform(this, QString::fromLatin1(ui::ProgramTitle),
                   production::MsgPictureRefused(chosen, QStringLiteral("stemma"), problem), ui::TMsgIcon::Warning);
        return;
    }
    eLogo->setText(QuotedPicturePath(chosen));
}

void TdlgImpostazioni::OkClicked()
{
    // Starts as a copy of Ente, so the settings without an edit in use keep their values, and a
    // check that fails below leaves Ente untouched.
    TEnte edited = Ente;
    for (const TEnteField& field : EnteFields())
        if (field.InDialog)
            if (const QLineEdit* edit = Edit(field.Name))
                edited.*field.Member = ui::ToCp(edit->text());
    // The completeness test works on the copy, while the search below works on the edits. If the
    // search finds no empty field, missing stays null and the general message is shown without a
    // name.
    if (!EnteDialogComplete(edited)) {
        // The first empty required field, in the tab order, is named and
        // gets the caret.
        QLineEdit* missing = nullptr;
        QString name;
        for (const TPlacement& place : kPlacements) {
            const TEnteField* field = FindEnteField(place.Field);
            QLineEdit* edit = Edit(place.Field);
            // Text made of blanks alone counts as empty.
            if (field && field->Required && edit && edit->text().trimmed().isEmpty()) {
                missing = edit;
                name = ui::FromCp(place.Label);
                break;
            }
        }
        QString message = QString::fromLatin1(MsgDatiIncompleti);
        if (missing)
            message += QStringLiteral(": manca il campo \u00AB%1\u00BB.").arg(name);
        ui::Inform(this, QString::fromLatin1(ui::ProgramTitle), message, ui::TMsgIcon::None);
        if (missing) {
            missing->setFocus(Qt::OtherFocusReason);
            missing->selectAll();
        }
        return;
    }
    // A coat of arms typed here that is no usable picture: said, and the
    // caret put on it (one kept as it was is checked again at poster time).
    const QString logo = production::CleanLogoPath(eLogo->text().trimmed());
    // An unchanged path skips the check, so a picture that has since disappeared does not keep the
    // other settings from being saved.
    const QString problem =
        eLogo->text() == ui::FromCp(Ente.Logo) ? QString() : production::PosterPictureProblem(logo);
    if (!problem.isEmpty()) {
        ui::Inform(this, QString::fromLatin1(ui::ProgramTitle),
                   production::MsgPictureRefused(logo, QStringLiteral("stemma"), problem), ui::TMsgIcon::Warning);
        eLogo->setFocus(Qt::OtherFocusReason);
        eLogo->selectAll();
        return;
    }
    // Reached only after both checks; all the settings are replaced in one step.
    Ente = edited;
    accept();
}

// Compares with the present values instead of remembering keystrokes: text typed and then restored
// by hand does not count as a change.
bool TdlgImpostazioni::Changed() const
{
    for (const TEnteField& field : EnteFields())
        if (field.InDialog)
            if (const QLineEdit* edit = Edit(field.Name); edit && edit->text() != ui::FromCp(Ente.*field.Member))
                return true;
    return false;
}

void TdlgImpostazioni::reject()
{
    // Typed changes are not dropped without asking; No (the default) goes
    // back to the edits.
    if (Changed() && !ui::AskSafe(this, windowTitle(), QString::fromLatin1(MsgDiscardChanges)))
        return;
    QDialog::reject();
}

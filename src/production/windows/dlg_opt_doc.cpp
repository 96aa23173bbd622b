// TdlgOptDoc: the template's questions.
#include "production/windows/dlg_opt_doc.h"

#include <QFont>
#include <QPalette>
#include <QPushButton>
#include <QShortcut>

#include "catalogue/ui_services.h"
#include "production/questions.h"
#include "production/windows/param_label.h"
#include "text/format_settings.h"

TdlgOptDoc::TdlgOptDoc(production::TOptDocText& text, QWidget* parent)
    : QDialog(parent), m_text(text), m_original(text.Text())
{
    setObjectName(QStringLiteral("dlgOptDoc"));
    setWindowTitle(QString::fromLatin1(production::OptDocCaption));
    setFixedSize(520, 491);
    setWindowFlags((windowFlags() | Qt::MSWindowsFixedSizeDialogHint) & ~Qt::WindowContextHelpButtonHint);
    QPalette pal = palette();
    pal.setColor(QPalette::Window, QColor(220, 223, 228));
    setPalette(pal);
    setAutoFillBackground(true);

    Input = new TParamLabel(this);
    Input->setObjectName(QStringLiteral("Input"));
    Input->setGeometry(0, 0, 520, 446);
    QPalette labelPal = Input->palette();
    labelPal.setColor(QPalette::Window, QColor(240, 251, 255));
    labelPal.setColor(QPalette::WindowText, Qt::black);
    Input->setPalette(labelPal);
    QFont f(QStringLiteral("Tahoma"));
    f.setPixelSize(15);
    Input->setFont(f);
    Input->ParamColor = Qt::blue;
    Input->AdvanceOnReturn = true;
    Input->EditAutoSize = true;
    Input->SetText(&m_text);

    btnOk = new QPushButton(QStringLiteral("Ok"), this);
    btnOk->setObjectName(QStringLiteral("btnOk"));
    btnOk->setGeometry(150, 453, 100, 30);
    // The buttons are reached by Tab, not by a click, so that an open editor
    // is still open (and its text checked, or dropped) when they are
    // clicked; with the focus, Enter presses them.
    btnOk->setAutoDefault(true);
    btnOk->setFocusPolicy(Qt::TabFocus);
    btnAnnulla = new QPushButton(QStringLiteral("Annulla"), this);
    btnAnnulla->setObjectName(QStringLiteral("btnAnnulla"));
    btnAnnulla->setGeometry(270, 453, 100, 30);
    btnAnnulla->setAutoDefault(true);
    btnAnnulla->setFocusPolicy(Qt::TabFocus);
    setTabOrder(Input, btnOk);
    setTabOrder(btnOk, btnAnnulla);
    connect(btnOk, &QPushButton::clicked, this, &TdlgOptDoc::OkClick);
    connect(btnAnnulla, &QPushButton::clicked, this, &QDialog::reject);
    // Alt+O and Alt+A as on the other windows, also from inside an open
    // editor; the captions stay "Ok" and "Annulla".
    auto* altOk = new QShortcut(QKeySequence(Qt::ALT | Qt::Key_O), this);
    connect(altOk, &QShortcut::activated, btnOk, &QPushButton::click);
    auto* altAnnulla = new QShortcut(QKeySequence(Qt::ALT | Qt::Key_A), this);
    connect(altAnnulla, &QShortcut::activated, btnAnnulla, &QPushButton::click);
    btnOk->setToolTip(QStringLiteral("Conferma le risposte (Alt+O)"));
    btnAnnulla->setToolTip(QStringLiteral("Esce senza usare le risposte (Alt+A)"));
}

void TdlgOptDoc::OkClick()
{
    // The commit comes first because the check below reads m_text, which lacks the words of an
    // editor still open.
    if (!Input->CommitEdit())
        return;  // the open editor's text was refused, and said so
    std::string message;
    // The result is a position, so 0 already means a bad answer and only a negative number means
    // that none was found.
    if (m_text.FirstInvalidAnswer(text::TFormatSettings(), &message) >= 0) {
        ui::Inform(this, QString::fromLatin1(production::MsgControlloCaption), ui::FromCp(message),
                   ui::TMsgIcon::Error);
        return;
    }
    accept();
}

void TdlgOptDoc::reject()
{
    const bool changed = m_text.Text() != m_original || Input->EditorChanged();
    if (changed && !ui::AskSafe(this, QString::fromLatin1(production::OptDocCaption),
                            QString::fromLatin1(MsgDiscardAnswers)))
        return;
    Input->CancelEdit();
    QDialog::reject();
}

bool EditOptionsDialog(production::TOptDocText& text, QWidget* parent)
{
    TdlgOptDoc dialog(text, parent);
    return dialog.exec() == QDialog::Accepted;
}

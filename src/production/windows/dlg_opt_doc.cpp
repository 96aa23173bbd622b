// TdlgOptDoc: the template's questions.
#include "production/windows/dlg_opt_doc.h"

#include <QFont>
#include <QPalette>
#include <QPushButton>

#include "catalogue/ui_services.h"
#include "production/questions.h"
#include "production/windows/param_label.h"
#include "text/format_settings.h"

TdlgOptDoc::TdlgOptDoc(production::TOptDocText& text, QWidget* parent) : QDialog(parent), m_text(text)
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
    btnOk->setAutoDefault(false);
    btnAnnulla = new QPushButton(QStringLiteral("Annulla"), this);
    btnAnnulla->setObjectName(QStringLiteral("btnAnnulla"));
    btnAnnulla->setGeometry(270, 453, 100, 30);
    btnAnnulla->setAutoDefault(false);
    connect(btnOk, &QPushButton::clicked, this, &TdlgOptDoc::OkClick);
    connect(btnAnnulla, &QPushButton::clicked, this, &QDialog::reject);
}

void TdlgOptDoc::OkClick()
{
    Input->CommitEdit();
    if (m_text.FirstInvalidDate(text::TFormatSettings()) >= 0) {
        ui::Inform(this, QString::fromLatin1(production::MsgControlloCaption),
                   QString::fromLatin1(production::MsgDataNonValida), ui::TMsgIcon::Error);
        return;
    }
    accept();
}

bool EditOptionsDialog(production::TOptDocText& text, QWidget* parent)
{
    TdlgOptDoc dialog(text, parent);
    return dialog.exec() == QDialog::Accepted;
}

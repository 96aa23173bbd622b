// Find and replace in the editing window.
#include "production/windows/tx_find.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTextCursor>
#include <QTextDocument>

#include "production/windows/tx_text_control.h"

// Builds a modeless dialog that searches and edits the document of the text control it refers to,
// so the control must outlive the dialog. The control's caret is the search state: FindNext starts
// from it and moves it onto the match, and ReplaceOne replaces that match before searching again.
// ReplaceAll works on the document with cursors of its own, from the top and in one pass. The
// buttons ignore the returned values, and lblEsito tells the person the outcome.
TdlgTrova::TdlgTrova(TTxTextControl& control, QWidget* parent) : QDialog(parent), m_tx(control)
{
    setObjectName(QStringLiteral("dlgTrova"));
    setWindowTitle(QString::fromLatin1(Caption));
    setWindowFlags(windowFlags() & ~Qt::WindowContextHelpButtonHint);
    setModal(false);

    eTrova = new QLineEdit(this);
    eTrova->setObjectName(QStringLiteral("eTrova"));
    eSostituisci = new QLineEdit(this);
    eSostituisci->setObjectName(QStringLiteral("eSostituisci"));
    auto* lblTrova = new QLabel(QStringLiteral("Testo da &cercare:"), this);
    lblTrova->setBuddy(eTrova);
    auto* lblSost = new QLabel(QStringLiteral("Sostituisci co&n:"), this);
    lblSost->setBuddy(eSostituisci);
    cbMaiuscole = new QCheckBox(QStringLiteral("&Maiuscole/minuscole"), this);
    cbMaiuscole->setObjectName(QStringLiteral("cbMaiuscole"));
    lblEsito = new QLabel(this);
    lblEsito->setObjectName(QStringLiteral("lblEsito"));

    btnTrova = new QPushButton(QStringLiteral("&Trova"), this);
    btnTrova->setObjectName(QStringLiteral("btnTrova"));
    btnTrova->setDefault(true);
    btnSostituisci = new QPushButton(QStringLiteral("&Sostituisci"), this);
    btnSostituisci->setObjectName(QStringLiteral("btnSostituisci"));
    btnSostituisciTutto = new QPushButton(QStringLiteral("Sostituisci t&utto"), this);
    btnSostituisciTutto->setObjectName(QStringLiteral("btnSostituisciTutto"));
    btnChiudi = new QPushButton(QStringLiteral("C&hiudi"), this);
    btnChiudi->setObjectName(QStringLiteral("btnChiudi"));
    // Without auto-default, Enter pressed while this button has the focus goes to the default
    // button, btnTrova, and does not close the dialog.
    btnChiudi->setAutoDefault(false);

    auto* grid = new QGridLayout(this);
    grid->addWidget(lblTrova, 0, 0);
    grid->addWidget(eTrova, 0, 1);
    grid->addWidget(lblSost, 1, 0);
    grid->addWidget(eSostituisci, 1, 1);
    grid->addWidget(cbMaiuscole, 2, 1);
    grid->addWidget(lblEsito, 3, 0, 1, 2);
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(btnTrova);
    buttons->addWidget(btnSostituisci);
    buttons->addWidget(btnSostituisciTutto);
    buttons->addStretch(1);
    buttons->addWidget(btnChiudi);
    grid->addLayout(buttons, 4, 0, 1, 2);
    grid->setColumnMinimumWidth(1, 260);

    connect(btnTrova, &QPushButton::clicked, this, [this] { FindNext(); });
    connect(btnSostituisci, &QPushButton::clicked, this, [this] { ReplaceOne(); });
    connect(btnSostituisciTutto, &QPushButton::clicked, this, [this] { ReplaceAll(); });
    connect(btnChiudi, &QPushButton::clicked, this, &QDialog::close);
}

void TdlgTrova::Open(bool replace)
{
    const QString selected = m_tx.TextCursor().selectedText();
    // selectedText() joins paragraphs with U+2029, and the search runs inside one paragraph at a
    // time, so such a selection could not be found. The previous search text then stays.
    if (!selected.isEmpty() && !selected.contains(QChar::ParagraphSeparator))
        eTrova->setText(selected);
    lblEsito->clear();
    show();
    raise();
    activateWindow();
    QLineEdit* target = replace && !eTrova->text().isEmpty() ? eSostituisci : eTrova;
    target->setFocus();
    target->selectAll();
}

// The whole selection must equal the search text, under the same case rule as FindNext. With the
// box off and "rossi" to find, a selected "Rossi" counts but "Rossi " with a trailing space does
// not.
bool TdlgTrova::IsOccurrence(const QTextCursor& cursor) const
{
    const Qt::CaseSensitivity cs = cbMaiuscole->isChecked() ? Qt::CaseSensitive : Qt::CaseInsensitive;
    return cursor.hasSelection() && cursor.selectedText().compare(eTrova->text(), cs) == 0;
}

bool TdlgTrova::FindNext()
{
    lblEsito->clear();
    const QString what = eTrova->text();
    if (what.isEmpty())
        return false;
    QTextDocument::FindFlags flags;
    if (cbMaiuscole->isChecked())
        flags |= QTextDocument::FindCaseSensitively;
    QTextDocument* doc = m_tx.Document();
    // With a selection, find() starts after its end, so pressing the button again moves on from
    // the current match.
    QTextCursor found = doc->find(what, m_tx.TextCursor(), flags);
    if (found.isNull())
        found = doc->find(what, 0, flags);  // from the start again
    if (found.isNull()) {
        lblEsito->setText(QStringLiteral("Testo non trovato"));
        return false;
    }
    m_tx.SetTextCursor(found);
    return true;
}

bool TdlgTrova::ReplaceOne()
{
    QTextCursor cursor = m_tx.TextCursor();
    if (IsOccurrence(cursor)) {
        // After the insertion the cursor stands behind the new text with nothing selected. Handing
        // it to the control makes FindNext go on from there.
        cursor.insertText(eSostituisci->text());
        m_tx.SetTextCursor(cursor);
    }
    // The result is that of the search, not of the replacement: replacing the last occurrence left
    // gives false.
    return FindNext();
}

int TdlgTrova::ReplaceAll()
{
    lblEsito->clear();
    const QString what = eTrova->text();
    if (what.isEmpty())
        return 0;
    QTextDocument::FindFlags flags;
    if (cbMaiuscole->isChecked())
        flags |= QTextDocument::FindCaseSensitively;
    QTextDocument* doc = m_tx.Document();
    int count = 0;
    QTextCursor edit(doc);
    // The edit block belongs to the document, so the insertions made through found fall into it
    // too.
    edit.beginEditBlock();
    QTextCursor found = doc->find(what, 0, flags);
    while (!found.isNull()) {
        found.insertText(eSostituisci->text());
        ++count;
        // Going on behind the inserted text lets the loop end even if the replacement contains the
        // search text: "a" to "aa" in "a b a" gives "aa b aa" and a count of 2.
        found = doc->find(what, found, flags);  // after the replacement
    }
    edit.endEditBlock();
    lblEsito->setText(count == 0 ? QStringLiteral("Testo non trovato")
                      : count == 1 ? QStringLiteral("1 sostituzione")
                                   : QStringLiteral("%1 sostituzioni").arg(count));
    return count;
}

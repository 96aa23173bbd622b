#pragma once
// The editing window's find and replace dialog ("Trova e sostituisci"): the
// text to look for, its replacement, whether letter case counts; "Trova"
// selects the next occurrence after the caret (from the start again after
// the end), "Sostituisci" replaces the selected occurrence and selects the
// next, "Sostituisci tutto" replaces every occurrence in one undo step.
#include <QDialog>

class QCheckBox;
class QLabel;
class QLineEdit;
class QPushButton;
class TTxTextControl;

class TdlgTrova : public QDialog {
    Q_OBJECT
public:
    TdlgTrova(TTxTextControl& control, QWidget* parent = nullptr);

    static constexpr const char* Caption = "Trova e sostituisci";

    // Shows the dialog with the selection (one line) as the text to find;
    // replace puts the caret in the replacement.
    void Open(bool replace);

    // True when an occurrence was found and selected.
    bool FindNext();
    // Replaces the selection when it is an occurrence, then finds the next.
    bool ReplaceOne();
    // The number of occurrences replaced.
    int ReplaceAll();

    QLineEdit* eTrova = nullptr;
    QLineEdit* eSostituisci = nullptr;
    QCheckBox* cbMaiuscole = nullptr;
    QPushButton* btnTrova = nullptr;
    QPushButton* btnSostituisci = nullptr;
    QPushButton* btnSostituisciTutto = nullptr;
    QPushButton* btnChiudi = nullptr;
    QLabel* lblEsito = nullptr;  // "Testo non trovato", "3 sostituzioni"

private:
    bool IsOccurrence(const class QTextCursor& cursor) const;
    TTxTextControl& m_tx;
};

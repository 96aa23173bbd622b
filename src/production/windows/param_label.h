#pragma once
// TParamLabel: a label that shows the HTML-like question text of a template
// (TOptDocText) with each answer drawn underlined in the parameter colour and
// clickable. A click opens the editor of the question's kind over the answer:
//   EDIT one-line text box; DATE text box for a typed date with a button
//   that opens an Italian calendar; TIME text box for hours and minutes;
//   IMPORTO text box for an amount; SPIN whole-number spin box; LIST
//   drop-down list (an answer that is none of the choices is offered first);
//   MENU pop-up menu; TOGGLE flips between the first two choices; MASK text
//   box with the input mask; DIR folder selection "Seleziona cartella"; QUERY,
//   CUSTOM and no kind: nothing.
// By keyboard: one answer has the focus (drawn with a band and a frame); Tab
// and Shift+Tab (and the arrows) move it to the next or previous answer that
// can be edited, and past the last one the focus leaves the label; Enter, F2
// or Space opens its editor.
// Escape closes the editor and keeps the answer; Enter (or leaving the editor
// any other way) makes its text the answer, and Enter opens the editor of the
// next question (after the last, the first) when that one has an editor.
// DATE, TIME and IMPORTO texts are read by the rules of answer_rules.h: the
// answer becomes the text as the poster prints it, and a text they refuse
// gets the Italian message ("Controllo") and the editor stays open. An
// editor left as it opened does not change the answer.
//
// The markup knows B, I, U, S, P (align), FONT (face, size in points,
// color, bgcolor), SUB, SUP, HR, UL/LI, IMG (src, alt, width, height), BR
// and the anchors A; other tags are not shown. Line breaks of the text are
// blanks, as in HTML.
#include <functional>
#include <memory>
#include <string>

#include <QColor>
#include <QIcon>
#include <QPointer>
#include <QString>
#include <QWidget>

class QCalendarWidget;
class QTextDocument;

namespace production {
class TOptDocText;
}

// The markup as Qt rich text; anchor i becomes a link "param:i" drawn with
// the display answer (the placeholder for an empty one) in paramColor.
QString ParamMarkupToHtml(const production::TOptDocText& text, const QColor& paramColor);
// Delphi-style edit mask ("!99/99/0000;1;_") as a Qt input mask.
QString EditMaskToInputMask(const QString& mask);

class TParamLabel : public QWidget {
    Q_OBJECT
public:
    explicit TParamLabel(QWidget* parent = nullptr);
    ~TParamLabel() override;

    // The text shown and edited (not owned; must outlive the label or be
    // replaced before it goes).
    void SetText(production::TOptDocText* text);
    production::TOptDocText* Text() const { return m_text; }

    // Appearance (as the options dialog sets it).
    QColor ParamColor = Qt::blue;
    bool AdvanceOnReturn = true;
    bool EditAutoSize = true;
    // A folder chooser for DIR (tests replace it): start folder in, chosen
    // folder out, empty when cancelled.
    std::function<QString(QWidget* parent, const QString& title, const QString& start)> ChooseDirectory;
    // The menu of MENU questions is shown through this (tests replace it):
    // returns the chosen index or -1.
    std::function<int(QWidget* parent, const QStringList& choices, const QPoint& at)> ChooseFromMenu;

    // Renders the text again (after a change made from outside).
    void Refresh();
    // Where answer i is drawn (widget coordinates; empty when not shown).
    QRect ParamRect(int i) const;
    // The question at a point, or -1.
    int ParamAt(const QPoint& pos) const;
    // Opens the editor of question i, as a click on its answer does.
    void OpenParam(int i);
    // The answer with the keyboard's focus (-1: none).
    int CurrentParam() const { return m_current; }
    void SetCurrentParam(int i);
    // The open editor (null when none) and its question.
    QWidget* Editor() const { return m_editor; }
    int EditingParam() const { return m_editing; }
    // Makes the open editor's text the answer and closes it (as leaving it
    // does); false, with the editor still open, when the text is refused.
    bool CommitEdit();
    // Closes the open editor, the answer unchanged (Escape).
    void CancelEdit();
    // An editor is open and its text differs from the one it opened with.
    bool EditorChanged() const;
    // The calendar of the open DATE editor (its button): a click on a day
    // writes that day into the editor.
    void OpenCalendar();
    QCalendarWidget* Calendar() const { return m_calendar; }

    QTextDocument* Document() const { return m_doc.get(); }

signals:
    // An answer changed (index of the question).
    void ParamChanged(int index);

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    bool focusNextPrevChild(bool next) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void Layout();
    // Question i opens something (an editor, a menu, a dialog, a toggle).
    bool Openable(int i) const;
    // The next (or previous) question after from that opens something; -1.
    int NextOpenable(int from, bool forward) const;
    QString EditorValue() const;
    bool CloseEditor(bool commit, bool advance);
    static QIcon CalendarIcon();
    void FitEditor();

    production::TOptDocText* m_text = nullptr;
    std::unique_ptr<QTextDocument> m_doc;
    QPointer<QWidget> m_editor;
    QString m_editorStart;  // the editor's value when it opened
    QCalendarWidget* m_calendar = nullptr;
    int m_editing = -1;
    int m_current = -1;  // the answer with the keyboard's focus
    bool m_closing = false;
    bool m_advancing = false;  // OpenParam called by Enter in the editor before
};

#pragma once
// The questions a template asks (its _MANIF.INPUT) and the remembered
// answers (STORED): ChiediOpzioni and the text model the options dialog
// edits.
//
// INPUT is HTML-like text in which each question is an anchor:
//   <A href="ORA" class="EDIT" props="..." hint="...">answer</A>
// Tag and attribute names in any letter case, values in double quotes, in
// any order. The name (href) is known in upper case, the kind (class) is
// compared in upper case; props holds the choices ("|"-separated) of LIST,
// MENU and TOGGLE or the input mask of MASK. The answer is the text between
// the ">" closing the opening tag and the following "</". In the text the
// characters & < > " appear as &amp; &lt; &gt; &quot;.
#include <string>
#include <string_view>
#include <vector>

#include "text/format_settings.h"

class TBaseReport;
class TStoreTable;

namespace production {

class IPosterUi;

// The dialog's placeholder for an empty answer: ten full stops.
inline constexpr const char* EmptyParam = "..........";

inline constexpr const char* OptDocCaption = "Opzioni documento";
inline constexpr const char* MsgControlloCaption = "Controllo";
inline constexpr const char* MsgDataNonValida = "Data inserita non valida";

// The editor a question's kind opens.
// Amount (class "IMPORTO") is a one-line text box whose text must be an
// amount; it is read and shown as the posters print amounts (answer_rules.h).
// Number (class "NUMERO", props the count of decimals) is read the same way.
enum class TQuestionKind { None, Edit, Date, Time, Spin, List, Menu, Toggle, Mask, Dir, Query, Custom, Amount, Number, Unknown };

// "EDIT" -> Edit, "" -> None, any other unknown text -> Unknown (no editor).
TQuestionKind QuestionKindOf(std::string_view upperClass);

// & < > " as &amp; &lt; &gt; &quot; (the ampersand first) and back.
std::string EncodeEntities(std::string_view plain);
std::string DecodeEntities(std::string_view encoded);

struct TQuestion {
    std::string Name;   // the href value, upper case
    std::string Class;  // the class value, upper case; empty when none
    TQuestionKind Kind = TQuestionKind::None;
    std::string Props;  // decoded
    std::string Hint;   // decoded
    // The answer's place in the text: [ContentStart, ContentStart + ContentLength).
    std::size_t ContentStart = 0;
    std::size_t ContentLength = 0;
    // Where the anchor's opening tag begins ("<") and where its content is
    // closed ("</"), for the label's rendering.
    std::size_t TagStart = 0;
    std::size_t CloseStart = 0;
    // False when no ">" closes the opening tag: the rest of the text is the
    // tag, so the question has no answer in the text and none can be set.
    bool TagClosed = true;
};

// The INPUT text with its questions: what the options dialog shows and edits.
class TOptDocText {
public:
    TOptDocText() = default;
    explicit TOptDocText(std::string input);

    const std::string& Text() const { return m_text; }
    void SetText(std::string input);

    // The number of questions: occurrences of "HREF=" in any letter case.
    int Count() const { return m_count; }
    // The questions found (one per href=" occurrence, in order). Normally
    // Count() of them; an "href=" without a double quote counts but names none.
    const std::vector<TQuestion>& Questions() const { return m_questions; }
    const TQuestion& Question(int i) const { return m_questions.at(static_cast<std::size_t>(i)); }
    int QuestionCount() const { return static_cast<int>(m_questions.size()); }
    // The index of the first question with that name (any letter case), or -1.
    int IndexOf(std::string_view name) const;

    // The answer as it stands in the text (entities encoded).
    std::string RawAnswer(int i) const;
    // The answer with the four entities decoded: the variable's value.
    std::string Answer(int i) const;
    // What the label draws: the decoded answer, or EmptyParam when it is empty.
    std::string DisplayAnswer(int i) const;
    // The text an editor starts with: the decoded answer, empty for the placeholder.
    std::string EditorText(int i) const;

    // An editor's text becomes the answer (an empty text becomes EmptyParam);
    // the answer is stored in the text with the entities encoded. A question
    // whose opening tag is not closed keeps the text as it is.
    void SetAnswer(int i, std::string_view plain);
    // The remembered answer (HVAL) put in place of the template's: encoded,
    // then, in the text after question i's href, the first ">" + old answer
    // + "</" (letter case ignored) gets the new answer. Nothing for a
    // question whose opening tag is not closed.
    void ReplaceAnswer(int i, std::string_view plain);

    // The choices of props ("|"-separated), in order.
    std::vector<std::string> Choices(int i) const;
    // TOGGLE: the first choice, or the second when the answer equals the
    // first. The answer unchanged when there are fewer than two choices.
    std::string ToggledAnswer(int i) const;

    // The "Ok" check: the first DATE question whose answer does not convert
    // to a date in the short date format of fs, or -1 when all convert.
    int FirstInvalidDate(const text::TFormatSettings& fs) const;
    // The "Ok" check of every kind with a reading rule (DATE, TIME,
    // IMPORTO; answer_rules.h): the first question whose answer does not
    // pass it, or -1; message gets its Italian refusal.
    int FirstInvalidAnswer(const text::TFormatSettings& fs, std::string* message = nullptr) const;

    // The text split into lines at its line breaks (CR LF, LF or CR), as the
    // label is given it.
    std::vector<std::string> Lines() const;

private:
    void Parse();

    std::string m_text;
    int m_count = 0;
    std::vector<TQuestion> m_questions;
};

// ---- ChiediOpzioni ---------------------------------------------------------

// The remembered answers: for each question in order, a STORED row whose
// HREF equals its name (any case) and whose HVAL is not empty replaces the
// template's answer.
void ApplyStoredAnswers(TOptDocText& text, TStoreTable& stored);

// After Ok: for each question in order, its answer becomes a string variable
// of the report and the HVAL of its STORED row (edited or appended). A name
// already taken by a variable raises the report's error; the answers before
// it are already added and stored.
void StoreAnswers(const TOptDocText& text, TStoreTable& stored, TBaseReport& report);

// The catalogue writes initial answers relative to the year the poster is
// made in: "[ANNO]" stands for that year, "[ANNO+n]" and "[ANNO-n]" (n a
// whole number of at most four digits) for a year n later or earlier. Every
// such mark in input is replaced by the year's four digits; any other text,
// an unclosed or malformed mark included, is left as it stands.
std::string FillYearMarks(std::string_view input, int year);

// The catalogue proposes the body's own facts where a notice needs them:
// every "[TELEFONO]" in input becomes telefono (the number to call) and every
// "[UFFICIALE]" becomes ufficiale (the officer who signs), Windows-1252,
// trimmed and written as the questions' text writes it (entities encoded);
// an empty one stays empty, so that no made-up number or name is proposed.
std::string FillBodyMarks(std::string_view input, std::string_view telefono, std::string_view ufficiale);

// The options step of the workflow. INPUT blank: true, nothing asked or set.
// Otherwise the year marks are filled with the year of today, then the
// questions with their remembered answers go to
// ui.EditOptions; cancelled: false (no variable, no STORED change); Ok:
// StoreAnswers, true.
bool ChiediOpzioni(const std::string& input, TStoreTable& stored, TBaseReport& report, IPosterUi& ui,
                   const text::TFormatSettings& fs = text::TFormatSettings());

} // namespace production

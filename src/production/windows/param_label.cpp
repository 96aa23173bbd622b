// TParamLabel: the question text with clickable, editable answers.
#include "production/windows/param_label.h"

#include <utility>

#include <QAbstractTextDocumentLayout>
#include <QAction>
#include <QCalendarWidget>
#include <QComboBox>
#include <QDir>
#include <QFileDialog>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QSpinBox>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextLayout>
#include <QUrl>

#include <algorithm>
#include <limits>
#include <vector>

#include "app/datamodule.h"
#include "catalogue/ui_services.h"
#include "production/answer_rules.h"
#include "production/catalogue_pictures.h"
#include "production/questions.h"
#include "text/conversions.h"
#include "text/cp1252.h"
#include "text/format_settings.h"

using production::TOptDocText;
using production::TQuestionKind;

namespace {

// Space in pixels between the widget's edge and the document, on each side. Painting shifts by it,
// Layout takes it off twice, ParamRect adds it and ParamAt subtracts it, so these must change
// together.
constexpr int kMargin = 6;
// Start of the href given to each drawn answer; the question's index follows, as in "param:3".
// ParamRect and ParamAt find answers again through this text alone.
const char* const kParamScheme = "param:";

QString FromCp(const std::string& s) { return QString::fromStdString(text::Cp1252ToUtf8(s)); }
// Lossy: a character that Windows-1252 does not have cannot survive the way from an editor into
// the answer.
std::string ToCp(const QString& s) { return text::Utf8ToCp1252Lossy(s.toUtf8().toStdString()); }

bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

struct Tag {
    QString name;  // upper case, without "/"
    bool closing = false;
    std::vector<std::pair<QString, QString>> attributes;  // upper-case names
    // The key must be given in upper case, as ReadTag stores the names. With a repeated attribute
    // the first one wins; a missing one gives an empty string, the same as an empty value.
    QString Attribute(const char* key) const
    {
        for (const auto& [k, v] : attributes)
            if (k == QLatin1String(key))
                return v;
        return {};
    }
};

// Reads the tag at s[pos] == '<'; returns the position after its '>'.
std::size_t ReadTag(const std::string& s, std::size_t pos, Tag& tag)
{
    // The tag passed in must be a new one: closing is only ever set to true here and attributes
    // are appended. The result is at least pos + 1, so the caller's loop moves on even after a
    // lone "<".
    std::size_t i = pos + 1;
    const std::size_t n = s.size();
    if (i < n && s[i] == '/') {
        tag.closing = true;
        ++i;
    }
    const std::size_t nameStart = i;
    while (i < n && !IsBlank(s[i]) && s[i] != '>' && s[i] != '/')
        ++i;
    tag.name = FromCp(s.substr(nameStart, i - nameStart)).toUpper();
    while (i < n && s[i] != '>') {
        if (IsBlank(s[i]) || s[i] == '/') {
            ++i;
            continue;
        }
        const std::size_t keyStart = i;
        while (i < n && !IsBlank(s[i]) && s[i] != '=' && s[i] != '>')
            ++i;
        const QString key = FromCp(s.substr(keyStart, i - keyStart)).toUpper();
        QString value;
        while (i < n && IsBlank(s[i]))
            ++i;
        if (i < n && s[i] == '=') {
            ++i;
            while (i < n && IsBlank(s[i]))
                ++i;
            if (i < n && (s[i] == '"' || s[i] == '\'')) {
                const char quote = s[i];
                const std::size_t close = s.find(quote, i + 1);
                const std::size_t end = close == std::string::npos ? n : close;
                // Entities are decoded here because Attr escapes the value again on output:
                // "&amp;" becomes "&" and goes out as "&amp;" once more, not as a doubled escape.
                value = FromCp(production::DecodeEntities(s.substr(i + 1, end - i - 1)));
                // Without a closing quote the value takes the rest of the text and i lands on n,
                // which ends the outer loop as well.
                i = close == std::string::npos ? n : close + 1;
            } else {
                const std::size_t valueStart = i;
                while (i < n && !IsBlank(s[i]) && s[i] != '>')
                    ++i;
                value = FromCp(s.substr(valueStart, i - valueStart));
            }
        }
        if (!key.isEmpty())
            tag.attributes.emplace_back(key, value);
    }
    return i < n ? i + 1 : n;
}

// "clRed" -> red, "#FF8040" as it is, other names as Qt knows them.
QString ColorOf(QString value)
{
    // The result is in the form "#rrggbb", so "clRed" ends as "#ff0000". A name Qt does not know
    // gives an empty string, and FontSpan then leaves that property out.
    value = value.trimmed();
    if (value.startsWith(QLatin1String("cl"), Qt::CaseInsensitive))
        value = value.mid(2);
    const QColor c = QColor::fromString(value.toLower());
    return c.isValid() ? c.name() : QString();
}

QString Attr(const QString& value) { return value.toHtmlEscaped(); }

// Turns the attributes of FONT into CSS, leaving out those that are missing or unreadable. A span
// is opened even when no property is left, because TagToHtml writes "</span>" for every closing
// FONT.
QString FontSpan(const Tag& tag)
{
    QStringList style;
    const QString face = tag.Attribute("FACE");
    if (!face.isEmpty())
        style << QStringLiteral("font-family:'%1'").arg(face);
    bool ok = false;
    const int size = tag.Attribute("SIZE").trimmed().toInt(&ok);
    if (ok && size > 0)
        style << QStringLiteral("font-size:%1pt").arg(size);
    const QString color = ColorOf(tag.Attribute("COLOR"));
    if (!color.isEmpty())
        style << "color:" + color;
    const QString bg = ColorOf(tag.Attribute("BGCOLOR"));
    if (!bg.isEmpty())
        style << "background-color:" + bg;
    // The style is escaped as a whole, so a double quote in a font name cannot end the attribute
    // early.
    return QStringLiteral("<span style=\"%1\">").arg(Attr(style.join(';')));
}

// Translates one tag at a time without checking that tags are paired. A tag that is not listed
// gives nothing, while the text around it is still drawn. This also swallows the closing tag of a
// question's anchor, whose "</a>" ParamMarkupToHtml has already written.
QString TagToHtml(const Tag& tag)
{
    static const QStringList simple = {"B", "I", "U", "S", "SUB", "SUP", "UL", "LI"};
    const QString lower = tag.name.toLower();
    if (simple.contains(tag.name))
        return tag.closing ? "</" + lower + ">" : "<" + lower + ">";
    if (tag.name == QLatin1String("BR"))
        return tag.closing ? QString() : QStringLiteral("<br/>");
    if (tag.name == QLatin1String("HR"))
        return tag.closing ? QString() : QStringLiteral("<hr/>");
    if (tag.name == QLatin1String("P")) {
        if (tag.closing)
            return QStringLiteral("</p>");
        const QString align = tag.Attribute("ALIGN").trimmed().toLower();
        // Other alignments fall back to a plain paragraph instead of being passed on.
        if (align == QLatin1String("left") || align == QLatin1String("right") || align == QLatin1String("center"))
            return QStringLiteral("<p align=\"%1\">").arg(align);
        return QStringLiteral("<p>");
    }
    if (tag.name == QLatin1String("FONT"))
        return tag.closing ? QStringLiteral("</span>") : FontSpan(tag);
    if (tag.name == QLatin1String("IMG") && !tag.closing) {
        QString html = QStringLiteral("<img src=\"%1\"").arg(Attr(tag.Attribute("SRC")));
        for (const char* key : {"ALT", "WIDTH", "HEIGHT"}) {
            const QString v = tag.Attribute(key);
            if (!v.isEmpty())
                html += QStringLiteral(" %1=\"%2\"").arg(QString::fromLatin1(key).toLower(), Attr(v));
        }
        return html + "/>";
    }
    return {};  // anchors that are no question, unknown tags: not shown
}

// The kinds answered in a child widget laid over the text. Menu, Dir and Toggle are left out
// because OpenParam treats them separately; Openable adds them back. A new kind needs a case here
// and one in OpenParam's second switch.
bool HasInPlaceEditor(TQuestionKind kind)
{
    switch (kind) {
    case TQuestionKind::Amount:
    case TQuestionKind::Number:
    case TQuestionKind::Edit:
    case TQuestionKind::Date:
    case TQuestionKind::Time:
    case TQuestionKind::Spin:
    case TQuestionKind::List:
    case TQuestionKind::Mask: return true;
    default: return false;
    }
}

} // namespace

// An answer as rich text: a long one wraps at its blanks, as the text around
// it does; a blank at its start or after another blank stays (hard).
static QString AnswerHtml(const QString& answer)
{
    // Escaping comes first, or the "&nbsp;" put in below would be escaped too. HTML would
    // otherwise fold runs of blanks: " a  b " becomes "&nbsp;a &nbsp;b&nbsp;", where the one
    // ordinary blank is still a place to wrap.
    const QString escaped = answer.toHtmlEscaped();
    QString html;
    for (qsizetype k = 0; k < escaped.size(); ++k) {
        const bool hard = escaped[k] == ' '
                          && (k == 0 || escaped[k - 1] == ' ' || k + 1 == escaped.size());
        html += hard ? QStringLiteral("&nbsp;") : QString(escaped[k]);
    }
    return html;
}

// Walks the markup once from left to right. Plain bytes collect until a tag or question interrupts
// them, tags go through ReadTag and TagToHtml, and a question becomes a link carrying its index.
// Both pos and next only move forward, so each question is drawn at most once.
QString ParamMarkupToHtml(const TOptDocText& text, const QColor& paramColor)
{
    const std::string& s = text.Text();
    QString html;
    std::size_t pos = 0;
    int next = 0;
    const int count = text.QuestionCount();
    std::string plain;
    auto flushPlain = [&] {
        QString chunk = FromCp(plain);
        // Line breaks in the source count as blanks; a visible break needs BR or P.
        chunk.replace('\r', ' ').replace('\n', ' ');
        html += chunk;  // entities and characters pass as they are
        plain.clear();
    };
    while (pos < s.size()) {
        // Questions whose tag lies behind the reading position (nested or
        // malformed anchors) are not drawn again.
        while (next < count && text.Question(next).TagStart < pos)
            ++next;
        if (next < count && text.Question(next).TagStart == pos) {
            flushPlain();
            const auto& q = text.Question(next);
            html += QStringLiteral("<a href=\"%1%2\" style=\"color:%3; text-decoration:underline\">%4</a>")
                        .arg(QLatin1String(kParamScheme))
                        .arg(next)
                        .arg(paramColor.name())
                        .arg(AnswerHtml(FromCp(text.DisplayAnswer(next))));
            // Reading goes on at the end of the answer, so the answer's source text is skipped and
            // what DisplayAnswer returned stands in its place.
            pos = q.CloseStart;
            ++next;
            continue;
        }
        if (s[pos] == '<') {
            flushPlain();
            Tag tag;
            pos = ReadTag(s, pos, tag);
            html += TagToHtml(tag);
            continue;
        }
        plain += s[pos++];
    }
    flushPlain();
    return html;
}

// Converts a mask of up to three parts separated by ";" into QLineEdit's notation. The second part
// is not used. For example "00/00/0000;1;_" gives "99/99/9999;_".
QString EditMaskToInputMask(const QString& mask)
{
    const QStringList parts = mask.split(';');
    const QString body = parts.value(0);
    // The third part gives the character shown in unfilled places; only its first character
    // counts, and "_" is used when it is missing or empty.
    const QString blank = parts.size() > 2 && !parts[2].isEmpty() ? parts[2].left(1) : QStringLiteral("_");
    QString out;
    for (int i = 0; i < body.size(); ++i) {
        const QChar c = body[i];
        switch (c.unicode()) {
        case '0': out += '9'; break;  // a digit, required
        case '9': out += '0'; break;  // a digit, optional
        case '#': out += '#'; break;
        case 'L': out += 'A'; break;
        case 'l': out += 'a'; break;
        case 'A': out += 'N'; break;
        case 'a': out += 'n'; break;
        case 'C': out += 'X'; break;
        case 'c': out += 'x'; break;
        case '>': out += '>'; break;
        case '<': out += '<'; break;
        case '!': break;  // blanks kept at the start: no equivalent, not needed
        case '\\':
            // The character after a backslash is taken over as a literal together with the
            // backslash, and skipped by ++i so that it is not translated. A backslash at the very
            // end is dropped.
            if (i + 1 < body.size())
                out += QStringLiteral("\\") + body[++i];
            break;
        default:
            // A literal that QLineEdit would read as a mask character gets a backslash: "N" goes
            // out as "\N", while "/" passes unchanged.
            if (QStringLiteral("9N0nXxAaHhBbDd#").contains(c))
                out += '\\';
            out += c;
        }
    }
    // An empty body gives an empty string and not ";_", since an empty input mask means no mask at
    // all to QLineEdit.
    return out.isEmpty() ? QString() : out + ';' + blank;
}

// ---------------------------------------------------------------- the label

TParamLabel::TParamLabel(QWidget* parent)
    : QWidget(parent),
      // Pictures of the markup come only from the catalogue's own folder.
      m_doc(std::make_unique<production::TCatalogueTextDocument>(dm ? dm->CatalogueFolder() : QString()))
{
    // Without tracking, move events come only while a button is held, and the hand cursor over an
    // answer would not appear.
    setMouseTracking(true);
    setAutoFillBackground(true);
    // Reached by Tab too: the keys move from answer to answer.
    setFocusPolicy(Qt::StrongFocus);
    // The document's own margin is removed so that kMargin is the only offset between document and
    // widget coordinates.
    m_doc->setDocumentMargin(0);
}

// Defined here, where the document's type is complete, as the std::unique_ptr needs for deleting
// it.
TParamLabel::~TParamLabel() = default;

// The text is kept as a plain pointer and is not deleted here, so it must outlive its use by the
// label or be replaced first. Null shows an empty label.
void TParamLabel::SetText(TOptDocText* text)
{
    // The open editor belongs to a question of the old text, so it goes before the pointer
    // changes; what was typed in it is dropped.
    CancelEdit();
    m_text = text;
    m_current = -1;
    Refresh();
    SetCurrentParam(NextOpenable(-1, true));
}

// Takes any index, including the -1 that stands for no current answer.
bool TParamLabel::Openable(int i) const
{
    if (!m_text || i < 0 || i >= m_text->QuestionCount())
        return false;
    const TQuestionKind kind = m_text->Question(i).Kind;
    // Every question that opens something: an editor, the menu of choices,
    // the folder dialog, a toggle's choices.
    return HasInPlaceEditor(kind) || kind == TQuestionKind::Menu || kind == TQuestionKind::Dir
           || kind == TQuestionKind::Toggle;
}

int TParamLabel::NextOpenable(int from, bool forward) const
{
    if (!m_text)
        return -1;
    // The search leaves out from itself and does not wrap. With four questions, from -1 forward
    // tries 0, 1, 2, 3, and from 4 backward tries 3, 2, 1, 0; -1 means nothing was found.
    const int n = m_text->QuestionCount();
    for (int i = forward ? from + 1 : from - 1; i >= 0 && i < n; i += forward ? 1 : -1)
        if (Openable(i))
            return i;
    return -1;
}

void TParamLabel::SetCurrentParam(int i)
{
    // Only the highlight moves: no editor is opened or closed, and the index is not checked, so
    // callers pass one from NextOpenable or one they have tested.
    if (i == m_current)
        return;
    m_current = i;
    update();
}

bool TParamLabel::focusNextPrevChild(bool next)
{
    // Tab and Shift+Tab go from answer to answer (an open editor's text
    // becomes its answer first); past the last, or before the first, the
    // focus leaves for the dialog's buttons.
    if (m_editor && !CommitEdit())
        return true;  // refused: the editor stays open for the correction
    // The search starts from the question just edited, because OpenParam made it the current one.
    // It runs after the commit, which may have changed the list of questions.
    const int to = NextOpenable(m_current, next);
    if (to >= 0) {
        SetCurrentParam(to);
        setFocus(Qt::OtherFocusReason);
        return true;
    }
    return QWidget::focusNextPrevChild(next);
}

void TParamLabel::focusInEvent(QFocusEvent* event)
{
    // Tab enters at the first answer and Shift+Tab at the last. Any other reason, such as
    // CloseEditor handing the focus back, keeps the current answer if it can still be opened.
    if (!m_editor) {
        if (event->reason() == Qt::TabFocusReason)
            SetCurrentParam(NextOpenable(-1, true));
        else if (event->reason() == Qt::BacktabFocusReason && m_text)
            SetCurrentParam(NextOpenable(m_text->QuestionCount(), false));
        else if (!Openable(m_current))
            SetCurrentParam(NextOpenable(-1, true));
    }
    update();
    QWidget::focusInEvent(event);
}

void TParamLabel::focusOutEvent(QFocusEvent* event)
{
    // The band around the current answer is drawn only with the focus, so losing it needs a
    // repaint.
    update();
    QWidget::focusOutEvent(event);
}

void TParamLabel::keyPressEvent(QKeyEvent* event)
{
    // Enter and the arrows of the numeric keypad carry this modifier; without masking it they
    // would not count as plain keys.
    const Qt::KeyboardModifiers mods = event->modifiers() & ~Qt::KeypadModifier;
    if (mods == Qt::NoModifier && !m_editor) {
        switch (event->key()) {
        case Qt::Key_Return:
        case Qt::Key_Enter:
        case Qt::Key_F2:
        case Qt::Key_Space:
            // The answer with the focus opens its editor.
            if (Openable(m_current)) {
                OpenParam(m_current);
                event->accept();
                return;
            }
            break;
        case Qt::Key_Right:
        case Qt::Key_Down:
        case Qt::Key_Left:
        case Qt::Key_Up: {
            const bool forward = event->key() == Qt::Key_Right || event->key() == Qt::Key_Down;
            const int to = NextOpenable(m_current, forward);
            // At either end the current answer stays where it is. The key is accepted all the
            // same, so arrows do not move the focus out of the label as Tab does.
            if (to >= 0)
                SetCurrentParam(to);
            event->accept();
            return;
        }
        default:
            break;
        }
    }
    QWidget::keyPressEvent(event);
}

// Rebuilds the whole document from the text. The document is a copy, so this must follow every
// SetAnswer; until then the drawn answers and the rectangles from ParamRect are the old ones.
void TParamLabel::Refresh()
{
    m_doc->setDefaultFont(font());
    if (m_text)
        m_doc->setHtml(ParamMarkupToHtml(*m_text, ParamColor));
    else
        m_doc->clear();
    Layout();
    update();
}

// The lower limit matters for a very narrow widget: a width of 200 gives 188, but a width of 0
// would give -12, and a negative text width turns wrapping off.
void TParamLabel::Layout() { m_doc->setTextWidth(qMax(10, width() - 2 * kMargin)); }

void TParamLabel::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    Layout();
}

void TParamLabel::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.translate(kMargin, kMargin);
    // The answer with the keyboard's focus: a light band with a frame.
    if (hasFocus() && !m_editor && m_current >= 0) {
        // ParamRect answers in widget coordinates while the painter is already shifted, so the
        // margin is taken off again. The band is drawn before the document and so lies behind the
        // text.
        const QRect band = ParamRect(m_current).adjusted(-3, -1, 3, 1).translated(-kMargin, -kMargin);
        if (!band.isEmpty()) {
            QColor fill = palette().color(QPalette::Highlight);
            fill.setAlpha(50);
            p.fillRect(band, fill);
            QPen pen(palette().color(QPalette::Highlight));
            pen.setWidth(2);
            p.setPen(pen);
            // Moved in by one pixel because the pen is two pixels wide and would otherwise paint
            // outside the band.
            p.drawRect(band.adjusted(1, 1, -1, -1));
        }
    }
    QAbstractTextDocumentLayout::PaintContext ctx;
    ctx.palette = palette();
    // The document layout draws uncoloured text with the Text role; it is given WindowText so that
    // the question looks like the labels around it.
    ctx.palette.setColor(QPalette::Text, palette().color(QPalette::WindowText));
    m_doc->documentLayout()->draw(&p, ctx);
}

// Finds the place of an answer in widget coordinates by looking for the text fragments that carry
// its href. An answer that wraps gives one rectangle around all its lines, which can also cover
// neighbouring text.
QRect TParamLabel::ParamRect(int i) const
{
    const QString href = QLatin1String(kParamScheme) + QString::number(i);
    QRectF result;
    for (QTextBlock block = m_doc->begin(); block.isValid(); block = block.next()) {
        const QTextLayout* layout = block.layout();
        if (!layout)
            continue;
        const QPointF origin = m_doc->documentLayout()->blockBoundingRect(block).topLeft();
        for (auto it = block.begin(); !it.atEnd(); ++it) {
            const QTextFragment f = it.fragment();
            if (!f.isValid() || f.charFormat().anchorHref() != href)
                continue;
            // Fragment positions count from the start of the document but line positions from the
            // start of the block, so they are brought to the same base first.
            const int start = f.position() - block.position();
            const int end = start + f.length();
            for (int k = 0; k < layout->lineCount(); ++k) {
                const QTextLine line = layout->lineAt(k);
                const int ls = line.textStart();
                const int le = ls + line.textLength();
                if (end <= ls || start >= le)
                    continue;
                const qreal x1 = line.cursorToX(qMax(start, ls));
                const qreal x2 = line.cursorToX(qMin(end, le));
                result |= QRectF(origin.x() + x1, origin.y() + line.y(), x2 - x1, line.height());
            }
        }
    }
    return result.toAlignedRect().translated(kMargin, kMargin);
}

// The reverse of ParamRect: the index is read back from the link under the point, 3 for "param:3",
// and -1 where there is no answer.
int TParamLabel::ParamAt(const QPoint& pos) const
{
    const QString href = m_doc->documentLayout()->anchorAt(QPointF(pos - QPoint(kMargin, kMargin)));
    if (!href.startsWith(QLatin1String(kParamScheme)))
        return -1;
    bool ok = false;
    const int i = href.mid(int(qstrlen(kParamScheme))).toInt(&ok);
    return ok ? i : -1;
}

void TParamLabel::mouseMoveEvent(QMouseEvent* event)
{
    setCursor(ParamAt(event->position().toPoint()) >= 0 ? Qt::PointingHandCursor : Qt::ArrowCursor);
    QWidget::mouseMoveEvent(event);
}

void TParamLabel::mousePressEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton)
        return QWidget::mousePressEvent(event);
    // The hit is taken before the commit, because a changed answer lays the text out again and
    // another one could then lie under the mouse.
    const int i = ParamAt(event->position().toPoint());
    if (!CommitEdit())  // clicking elsewhere leaves the editor, unless its text is refused
        return;
    if (i >= 0)
        OpenParam(i);
}

// Opens question i in the way its kind asks for. Toggle, Menu and Dir normally set the answer here
// and return; the others get a child widget that stays until CloseEditor reads it.
void TParamLabel::OpenParam(int i)
{
    if (!m_text || i < 0 || i >= m_text->QuestionCount())
        return;
    if (!CommitEdit())
        return;
    // The committed answer can swallow questions of broken markup (an answer
    // runs to the next "</"), so the list may now be shorter.
    if (i >= m_text->QuestionCount())
        return;
    const auto& q = m_text->Question(i);
    // Read after the commit, whose Refresh may have moved the answers. Both q and rect describe
    // the text as it is now, so neither may be used after a SetAnswer below.
    const QRect rect = ParamRect(i);
    SetCurrentParam(i);
    const text::TFormatSettings fs;
    // Reached by Enter from the question before, a toggle opens a list of
    // its choices: the answer changes only when the person picks one.
    const bool byKeyboard = std::exchange(m_advancing, false);
    switch (q.Kind) {
    case TQuestionKind::Toggle:
        // Leaves this switch for the second one, where the toggle shares the list editor.
        // Otherwise the answer changes to the next choice at once, with no editor.
        if (byKeyboard && m_text->Choices(i).size() >= 2)
            break;
        if (m_text->Choices(i).size() >= 2) {
            m_text->SetAnswer(i, m_text->ToggledAnswer(i));
            Refresh();
            emit ParamChanged(i);
        }
        return;
    case TQuestionKind::Menu: {
        QStringList choices;
        for (const std::string& c : m_text->Choices(i))
            choices << FromCp(c);
        int chosen = -1;
        const QPoint at = mapToGlobal(rect.bottomLeft());
        // When set, this callback takes the place of the menu; it returns an index into choices.
        if (ChooseFromMenu) {
            chosen = ChooseFromMenu(this, choices, at);
        } else {
            QMenu menu(this);
            for (int k = 0; k < choices.size(); ++k)
                menu.addAction(choices[k])->setData(k);
            if (QAction* a = menu.exec(at))
                chosen = a->data().toInt();
        }
        // A menu closed without a choice leaves -1, and an index outside the list is treated the
        // same way: the answer stays.
        if (chosen >= 0 && chosen < choices.size()) {
            m_text->SetAnswer(i, ToCp(choices[chosen]));
            Refresh();
            emit ParamChanged(i);
            // The choice made, the focus moves on to the next answer.
            if (const int next = NextOpenable(i, true); next >= 0)
                SetCurrentParam(next);
        }
        setFocus(Qt::OtherFocusReason);
        return;
    }
    case TQuestionKind::Dir: {
        const QString current = FromCp(m_text->EditorText(i));
        const QString start = current.isEmpty() ? QDir::currentPath() : current;
        const QString chosen = ChooseDirectory
                                   ? ChooseDirectory(this, QStringLiteral("Seleziona cartella"), start)
                                   : QFileDialog::getExistingDirectory(this, QStringLiteral("Seleziona cartella"), start);
        // Empty means the dialog was cancelled. Qt gives paths with "/", so they are turned into
        // the platform's form before they become the answer.
        if (!chosen.isEmpty()) {
            m_text->SetAnswer(i, ToCp(QDir::toNativeSeparators(chosen)));
            Refresh();
            emit ParamChanged(i);
        }
        return;
    }
    default: break;
    }
    if (!HasInPlaceEditor(q.Kind) && q.Kind != TQuestionKind::Toggle)
        return;  // QUERY, CUSTOM, no kind: the answer does not change

    const std::string answer = m_text->EditorText(i);
    QWidget* editor = nullptr;
    switch (q.Kind) {
    case TQuestionKind::Edit:
    case TQuestionKind::Mask: {
        auto* e = new QLineEdit(this);
        // The mask is set before the text, so that the answer is fitted into its places.
        if (q.Kind == TQuestionKind::Mask)
            e->setInputMask(EditMaskToInputMask(FromCp(q.Props)));
        e->setText(FromCp(answer));
        e->selectAll();
        connect(e, &QLineEdit::textChanged, this, [this] { FitEditor(); });
        editor = e;
        break;
    }
    case TQuestionKind::Amount:
    case TQuestionKind::Number:
    case TQuestionKind::Time: {
        // Typed as the clerk writes it; read (and refused) when it is left.
        auto* e = new QLineEdit(this);
        e->setText(FromCp(answer));
        e->selectAll();
        connect(e, &QLineEdit::textChanged, this, [this] { FitEditor(); });
        editor = e;
        break;
    }
    case TQuestionKind::Date: {
        // A typed date, with the calendar a click away on its button.
        auto* e = new QLineEdit(this);
        e->setText(FromCp(answer));
        e->selectAll();
        QAction* calendar = e->addAction(CalendarIcon(), QLineEdit::TrailingPosition);
        calendar->setObjectName(QStringLiteral("paramCalendarButton"));
        calendar->setToolTip(QStringLiteral("Calendario"));
        connect(calendar, &QAction::triggered, this, [this] { OpenCalendar(); });
        connect(e, &QLineEdit::textChanged, this, [this] { FitEditor(); });
        editor = e;
        break;
    }
    case TQuestionKind::Spin: {
        auto* e = new QSpinBox(this);
        // A new QSpinBox accepts 0 to 99 and would cut a larger answer down to its limit.
        e->setRange(std::numeric_limits<int>::min(), std::numeric_limits<int>::max());
        bool ok = false;
        const int value = FromCp(answer).trimmed().toInt(&ok);
        // An answer that is not a number opens as 0. Since m_editorStart is then "0" too, leaving
        // the box untouched keeps the original answer.
        e->setValue(ok ? value : 0);
        editor = e;
        break;
    }
    case TQuestionKind::List:
    case TQuestionKind::Toggle: {
        auto* e = new QComboBox(this);
        for (const std::string& c : m_text->Choices(i))
            e->addItem(FromCp(c));
        int at = e->findText(FromCp(answer), Qt::MatchExactly);
        if (at < 0 && !answer.empty()) {
            // An answer that is none of the choices (remembered from another
            // template, or written so) stays the answer until one is picked.
            e->insertItem(0, FromCp(answer));
            at = 0;
        }
        if (at >= 0)
            e->setCurrentIndex(at);
        editor = e;
        break;
    }
    default: return;
    }
    editor->setObjectName(QStringLiteral("paramEditor"));
    editor->setFont(font());
    m_editor = editor;
    m_editing = i;
    // Taken from the filled editor and not from the answer, because the two can differ, for
    // example when a mask reshapes the text. CloseEditor compares with this to know whether the
    // person changed something.
    m_editorStart = EditorValue();
    const int h = qMax(rect.height() + 6, editor->sizeHint().height());
    // The editor is centred on the answer's height: with y 40, height 16 and h 24 it starts at 36
    // and stands out 4 pixels above and below. For a wrapped answer it covers the rectangle around
    // all its lines.
    editor->setGeometry(rect.x() - 3, rect.y() + (rect.height() - h) / 2, qMax(rect.width() + 10, 60), h);
    // Lists and spin boxes need room for their buttons; line edits get their width from FitEditor.
    if (!qobject_cast<QLineEdit*>(editor))
        editor->resize(qMax(editor->width(), editor->sizeHint().width()), h);
    FitEditor();
    editor->installEventFilter(this);
    editor->show();
    editor->setFocus(Qt::OtherFocusReason);
}

// Runs at opening and after each change of the text, so the box grows and shrinks while typing.
// Editors other than QLineEdit are left alone.
void TParamLabel::FitEditor()
{
    auto* e = qobject_cast<QLineEdit*>(m_editor.data());
    if (!e || !EditAutoSize)
        return;
    // Room for the whole text ("16/06/2027"), beside the calendar's button.
    int wanted = e->fontMetrics().horizontalAdvance(e->text()) + 16;
    // The calendar button is the action meant here; it takes space inside the field that the text
    // cannot use.
    if (!e->actions().isEmpty())
        wanted += e->height() + 8;
    const int room = width() - e->x() - 2;
    // The right edge of the label limits the width, but never below 60. In a label 300 wide, a
    // field at x 200 gets at most 98 pixels, and one at x 270 still gets 60.
    e->resize(qMin(std::max({wanted, ParamRect(m_editing).width() + 10, 60}), qMax(room, 60)), e->height());
}

QString TParamLabel::EditorValue() const
{
    if (auto* e = qobject_cast<QLineEdit*>(m_editor.data()))
        return e->hasAcceptableInput() || e->inputMask().isEmpty() ? e->text() : e->displayText();
    if (auto* e = qobject_cast<QSpinBox*>(m_editor.data()))
        return QString::number(e->value());
    if (auto* e = qobject_cast<QComboBox*>(m_editor.data()))
        return e->currentText();
    return {};
}

// The one way an editor is closed. With commit the text is read and may be refused, which leaves
// the editor open and returns false; callers must then stop. With no editor open the result is
// true, so it can be called at any time.
bool TParamLabel::CloseEditor(bool commit, bool advance)
{
    if (!m_editor)
        return true;
    // Closing an editor or showing the message moves the focus, which can lead back here; the
    // second call must not start over.
    if (m_closing)
        return false;
    const int i = m_editing;
    QString value = EditorValue();
    // An editor left as it opened changes nothing: the answer stays exactly
    // as it was, also when the editor could not show it.
    const bool changed = commit && m_text && value != m_editorStart;
    if (changed) {
        const production::TAnswerReading reading =
            production::ReadAnswer(m_text->Question(i), ToCp(value), text::TFormatSettings());
        if (!reading.Ok) {
            // Refused at once, in Italian; the editor stays open with the text.
            m_closing = true;
            // The message runs its own event loop, in which the commit queued by the editor's loss
            // of focus may arrive. With m_closing set that call returns at once instead of showing
            // a second message.
            ui::Inform(this, QString::fromLatin1(production::MsgControlloCaption), FromCp(reading.Message),
                       ui::TMsgIcon::Error);
            m_closing = false;
            if (auto* e = qobject_cast<QLineEdit*>(m_editor.data())) {
                e->setFocus(Qt::OtherFocusReason);
                e->selectAll();
            }
            return false;
        }
        // The answer is stored in the form ReadAnswer gives back, which need not be the text as
        // typed.
        value = FromCp(reading.Text);
    }
    m_closing = true;
    // The members are cleared before the widget is hidden, so that the focus it then loses no
    // longer matches m_editor in eventFilter. Deletion is put off because this can run inside the
    // editor's own key event.
    QWidget* editor = m_editor;
    m_editor = nullptr;
    m_editing = -1;
    if (m_calendar)
        m_calendar->close();
    editor->removeEventFilter(this);
    editor->hide();
    editor->deleteLater();
    m_closing = false;
    // The answer is written once the editor is gone and m_closing is reset, so a receiver of
    // ParamChanged finds the new text drawn and may open another question.
    if (changed) {
        m_text->SetAnswer(i, ToCp(value));
        Refresh();
        emit ParamChanged(i);
    }
    setFocus(Qt::OtherFocusReason);
    if (advance && m_text && m_text->QuestionCount() > 0) {
        // Goes to the very next question and wraps, from 2 to 0 when there are three. If that one
        // cannot be opened the advance ends there; it does not search on as NextOpenable does.
        const int next = (i + 1) % m_text->QuestionCount();
        if (Openable(next)) {
            // Tells OpenParam that it was reached by Enter. It is cleared again afterwards because
            // OpenParam can return before it has used the flag.
            m_advancing = true;
            OpenParam(next);
            m_advancing = false;
        }
    }
    return true;
}

bool TParamLabel::CommitEdit() { return CloseEditor(true, false); }
void TParamLabel::CancelEdit() { CloseEditor(false, false); }

QIcon TParamLabel::CalendarIcon()
{
    // A small calendar sheet: a red header and a grid of days.
    QPixmap pm(16, 16);
    // A new pixmap has undefined contents, so it is cleared before drawing.
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setPen(QColor(90, 90, 90));
    p.setBrush(Qt::white);
    p.drawRect(1, 2, 13, 12);
    p.fillRect(2, 3, 12, 3, QColor(200, 40, 40));
    // Gives three rows, at y 8, 10 and 12, of four short dashes each.
    for (int y = 8; y <= 12; y += 2)
        for (int x = 3; x <= 12; x += 3)
            p.fillRect(x, y, 2, 1, QColor(60, 60, 60));
    return QIcon(pm);
}

bool TParamLabel::EditorChanged() const { return m_editor && EditorValue() != m_editorStart; }

void TParamLabel::OpenCalendar()
{
    auto* e = qobject_cast<QLineEdit*>(m_editor.data());
    if (!e || !m_text || m_text->Question(m_editing).Kind != TQuestionKind::Date)
        return;
    // Created at first use and then kept for later date questions, as a child of the label.
    if (!m_calendar) {
        m_calendar = new QCalendarWidget(this);
        m_calendar->setObjectName(QStringLiteral("paramCalendar"));
        m_calendar->setWindowFlags(Qt::Popup);
        m_calendar->setLocale(QLocale(QLocale::Italian, QLocale::Italy));
        m_calendar->setFirstDayOfWeek(Qt::Monday);
        m_calendar->setGridVisible(true);
        m_calendar->setVerticalHeaderFormat(QCalendarWidget::NoVerticalHeader);
        auto pick = [this](QDate d) {
            const text::TFormatSettings fs;
            // The editor is looked up at the moment of the choice, because the calendar outlives
            // the editor it was first opened for. The date is only written into the field; it
            // becomes the answer when the field is committed.
            if (auto* edit = qobject_cast<QLineEdit*>(m_editor.data())) {
                edit->setText(FromCp(text::DateToStr(text::EncodeDate(d.year(), d.month(), d.day()), fs)));
                edit->setFocus(Qt::OtherFocusReason);
            }
            m_calendar->close();
        };
        // A click and the Enter key arrive as different signals, so both are connected.
        connect(m_calendar, &QCalendarWidget::clicked, this, pick);
        connect(m_calendar, &QCalendarWidget::activated, this, pick);
    }
    // The calendar opens on the day written, or on today.
    const production::TAnswerReading typed = production::ReadDate(ToCp(e->text()), text::TFormatSettings());
    QDate day = QDate::currentDate();
    text::TDateTime v = 0;
    // Two steps: ReadDate accepts the text as typed and returns it in its own form, which is then
    // turned into day, month and year. If either fails, today stays selected.
    if (typed.Ok && text::TryStrToDate(typed.Text, v, text::TFormatSettings())) {
        int y = 0, m = 0, d = 0;
        text::DecodeDate(v, y, m, d);
        day = QDate(y, m, d);
    }
    m_calendar->setSelectedDate(day);
    m_calendar->adjustSize();
    m_calendar->move(e->mapToGlobal(QPoint(0, e->height())));
    m_calendar->show();
    // The popup reason is what eventFilter looks for: a date field that loses the focus this way
    // is not committed and stays open under the calendar.
    m_calendar->setFocus(Qt::PopupFocusReason);
}

bool TParamLabel::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_editor) {
        if (event->type() == QEvent::KeyPress) {
            const auto* key = static_cast<QKeyEvent*>(event);
            if (key->key() == Qt::Key_Escape) {
                // Returning true keeps the key from going further, so Escape ends the edit without
                // also reaching the dialog.
                CloseEditor(false, false);
                return true;
            }
            if (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) {
                // The key is consumed even when the text is refused, so Enter in an editor does
                // not press the dialog's default button.
                CloseEditor(true, AdvanceOnReturn);
                return true;
            }
        } else if (event->type() == QEvent::FocusOut) {
            const auto* focus = static_cast<QFocusEvent*>(event);
            // Popups such as the calendar or a list's own drop-down take the focus for a moment
            // while the editor is still in use.
            if (focus->reason() != Qt::PopupFocusReason) {
                // Leaving the editor makes its text the answer (after the
                // event, so the editor is not deleted inside its own handler).
                QMetaObject::invokeMethod(this, [this, w = QPointer<QObject>(watched)] {
                    // By the time this runs the editor may have been deleted, replaced by another
                    // question's, or given the focus back; in each case there is nothing to
                    // commit.
                    if (w && w == m_editor && !m_editor->hasFocus())
                        CommitEdit();
                }, Qt::QueuedConnection);
            }
        }
    }
    return QWidget::eventFilter(watched, event);
}

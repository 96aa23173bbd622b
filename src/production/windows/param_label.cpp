// TParamLabel: the question text with clickable, editable answers.
#include "production/windows/param_label.h"

#include <utility>

#include <QAbstractTextDocumentLayout>
#include <QComboBox>
#include <QDateEdit>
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
#include <QTimeEdit>
#include <QUrl>

#include <algorithm>
#include <limits>
#include <vector>

#include "production/questions.h"
#include "text/conversions.h"
#include "text/cp1252.h"
#include "text/format_settings.h"

using production::TOptDocText;
using production::TQuestionKind;

namespace {

constexpr int kMargin = 6;
const char* const kParamScheme = "param:";

QString FromCp(const std::string& s) { return QString::fromStdString(text::Cp1252ToUtf8(s)); }
std::string ToCp(const QString& s) { return text::Utf8ToCp1252Lossy(s.toUtf8().toStdString()); }

bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

struct Tag {
    QString name;  // upper case, without "/"
    bool closing = false;
    std::vector<std::pair<QString, QString>> attributes;  // upper-case names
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
                value = FromCp(production::DecodeEntities(s.substr(i + 1, end - i - 1)));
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
    value = value.trimmed();
    if (value.startsWith(QLatin1String("cl"), Qt::CaseInsensitive))
        value = value.mid(2);
    const QColor c = QColor::fromString(value.toLower());
    return c.isValid() ? c.name() : QString();
}

QString Attr(const QString& value) { return value.toHtmlEscaped(); }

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
    return QStringLiteral("<span style=\"%1\">").arg(Attr(style.join(';')));
}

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

bool HasInPlaceEditor(TQuestionKind kind)
{
    switch (kind) {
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
                        .arg(FromCp(text.DisplayAnswer(next)).toHtmlEscaped().replace(' ', "&nbsp;"));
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

QString EditMaskToInputMask(const QString& mask)
{
    const QStringList parts = mask.split(';');
    const QString body = parts.value(0);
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
            if (i + 1 < body.size())
                out += QStringLiteral("\\") + body[++i];
            break;
        default:
            if (QStringLiteral("9N0nXxAaHhBbDd#").contains(c))
                out += '\\';
            out += c;
        }
    }
    return out.isEmpty() ? QString() : out + ';' + blank;
}

// ---------------------------------------------------------------- the label

TParamLabel::TParamLabel(QWidget* parent) : QWidget(parent), m_doc(std::make_unique<QTextDocument>())
{
    setMouseTracking(true);
    setAutoFillBackground(true);
    setFocusPolicy(Qt::ClickFocus);
    m_doc->setDocumentMargin(0);
}

TParamLabel::~TParamLabel() = default;

void TParamLabel::SetText(TOptDocText* text)
{
    CancelEdit();
    m_text = text;
    Refresh();
}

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
    QAbstractTextDocumentLayout::PaintContext ctx;
    ctx.palette = palette();
    ctx.palette.setColor(QPalette::Text, palette().color(QPalette::WindowText));
    m_doc->documentLayout()->draw(&p, ctx);
}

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
    const int i = ParamAt(event->position().toPoint());
    CommitEdit();  // clicking elsewhere leaves the editor
    if (i >= 0)
        OpenParam(i);
}

void TParamLabel::OpenParam(int i)
{
    if (!m_text || i < 0 || i >= m_text->QuestionCount())
        return;
    CommitEdit();
    // The committed answer can swallow questions of broken markup (an answer
    // runs to the next "</"), so the list may now be shorter.
    if (i >= m_text->QuestionCount())
        return;
    const auto& q = m_text->Question(i);
    const QRect rect = ParamRect(i);
    const text::TFormatSettings fs;
    // Reached by Enter from the question before, a toggle opens a list of
    // its choices: the answer changes only when the person picks one.
    const bool byKeyboard = std::exchange(m_advancing, false);
    switch (q.Kind) {
    case TQuestionKind::Toggle:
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
        if (ChooseFromMenu) {
            chosen = ChooseFromMenu(this, choices, at);
        } else {
            QMenu menu(this);
            for (int k = 0; k < choices.size(); ++k)
                menu.addAction(choices[k])->setData(k);
            if (QAction* a = menu.exec(at))
                chosen = a->data().toInt();
        }
        if (chosen >= 0 && chosen < choices.size()) {
            m_text->SetAnswer(i, ToCp(choices[chosen]));
            Refresh();
            emit ParamChanged(i);
        }
        return;
    }
    case TQuestionKind::Dir: {
        const QString current = FromCp(m_text->EditorText(i));
        const QString start = current.isEmpty() ? QDir::currentPath() : current;
        const QString chosen = ChooseDirectory
                                   ? ChooseDirectory(this, QStringLiteral("Select directory"), start)
                                   : QFileDialog::getExistingDirectory(this, QStringLiteral("Select directory"), start);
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
        if (q.Kind == TQuestionKind::Mask)
            e->setInputMask(EditMaskToInputMask(FromCp(q.Props)));
        e->setText(FromCp(answer));
        e->selectAll();
        connect(e, &QLineEdit::textChanged, this, [this] { FitEditor(); });
        editor = e;
        break;
    }
    case TQuestionKind::Date: {
        auto* e = new QDateEdit(this);
        e->setDisplayFormat(QStringLiteral("dd/MM/yyyy"));
        e->setCalendarPopup(true);
        text::TDateTime v = 0;
        if (text::TryStrToDate(answer, v, fs)) {
            int y = 0, m = 0, d = 0;
            text::DecodeDate(v, y, m, d);
            e->setDate(QDate(y, m, d));
        } else {
            e->setDate(QDate::currentDate());
        }
        editor = e;
        break;
    }
    case TQuestionKind::Time: {
        auto* e = new QTimeEdit(this);
        e->setDisplayFormat(QStringLiteral("HH:mm:ss"));
        text::TDateTime v = 0;
        if (text::TryStrToTime(answer, v, fs)) {
            int h = 0, n = 0, s = 0, ms = 0;
            text::DecodeTime(v, h, n, s, ms);
            e->setTime(QTime(h, n, s));
        }
        editor = e;
        break;
    }
    case TQuestionKind::Spin: {
        auto* e = new QSpinBox(this);
        e->setRange(std::numeric_limits<int>::min(), std::numeric_limits<int>::max());
        bool ok = false;
        const int value = FromCp(answer).trimmed().toInt(&ok);
        e->setValue(ok ? value : 0);
        editor = e;
        break;
    }
    case TQuestionKind::List:
    case TQuestionKind::Toggle: {
        auto* e = new QComboBox(this);
        for (const std::string& c : m_text->Choices(i))
            e->addItem(FromCp(c));
        const int at = e->findText(FromCp(answer));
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
    const int h = qMax(rect.height() + 6, editor->sizeHint().height());
    editor->setGeometry(rect.x() - 3, rect.y() + (rect.height() - h) / 2, qMax(rect.width() + 10, 60), h);
    if (q.Kind != TQuestionKind::Edit && q.Kind != TQuestionKind::Mask)
        editor->resize(qMax(editor->width(), editor->sizeHint().width()), h);
    FitEditor();
    editor->installEventFilter(this);
    editor->show();
    editor->setFocus(Qt::OtherFocusReason);
}

void TParamLabel::FitEditor()
{
    auto* e = qobject_cast<QLineEdit*>(m_editor.data());
    if (!e || !EditAutoSize)
        return;
    const int wanted = e->fontMetrics().horizontalAdvance(e->text()) + 16;
    const int room = width() - e->x() - 2;
    e->resize(qMin(std::max({wanted, ParamRect(m_editing).width() + 10, 60}), qMax(room, 60)), e->height());
}

QString TParamLabel::EditorValue() const
{
    const text::TFormatSettings fs;
    if (auto* e = qobject_cast<QLineEdit*>(m_editor.data()))
        return e->hasAcceptableInput() || e->inputMask().isEmpty() ? e->text() : e->displayText();
    if (auto* e = qobject_cast<QDateEdit*>(m_editor.data())) {
        const QDate d = e->date();
        return FromCp(text::DateToStr(text::EncodeDate(d.year(), d.month(), d.day()), fs));
    }
    if (auto* e = qobject_cast<QTimeEdit*>(m_editor.data())) {
        const QTime t = e->time();
        return FromCp(text::TimeToStr(text::EncodeTime(t.hour(), t.minute(), t.second(), 0), fs));
    }
    if (auto* e = qobject_cast<QSpinBox*>(m_editor.data()))
        return QString::number(e->value());
    if (auto* e = qobject_cast<QComboBox*>(m_editor.data()))
        return e->currentText();
    return {};
}

void TParamLabel::CloseEditor(bool commit, bool advance)
{
    if (!m_editor || m_closing)
        return;
    m_closing = true;
    const int i = m_editing;
    QWidget* editor = m_editor;
    const QString value = EditorValue();
    m_editor = nullptr;
    m_editing = -1;
    editor->removeEventFilter(this);
    editor->hide();
    editor->deleteLater();
    m_closing = false;
    if (commit && m_text) {
        m_text->SetAnswer(i, ToCp(value));
        Refresh();
        emit ParamChanged(i);
    }
    setFocus(Qt::OtherFocusReason);
    if (advance && m_text && m_text->QuestionCount() > 0) {
        const int next = (i + 1) % m_text->QuestionCount();
        const TQuestionKind kind = m_text->Question(next).Kind;
        // Every question that opens something: an editor, the menu of
        // choices, the folder dialog, a toggle's choices.
        if (HasInPlaceEditor(kind) || kind == TQuestionKind::Menu || kind == TQuestionKind::Dir
            || kind == TQuestionKind::Toggle) {
            m_advancing = true;
            OpenParam(next);
            m_advancing = false;
        }
    }
}

void TParamLabel::CommitEdit() { CloseEditor(true, false); }
void TParamLabel::CancelEdit() { CloseEditor(false, false); }

bool TParamLabel::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_editor) {
        if (event->type() == QEvent::KeyPress) {
            const auto* key = static_cast<QKeyEvent*>(event);
            if (key->key() == Qt::Key_Escape) {
                CloseEditor(false, false);
                return true;
            }
            if (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) {
                CloseEditor(true, AdvanceOnReturn);
                return true;
            }
        } else if (event->type() == QEvent::FocusOut) {
            const auto* focus = static_cast<QFocusEvent*>(event);
            if (focus->reason() != Qt::PopupFocusReason) {
                // Leaving the editor makes its text the answer (after the
                // event, so the editor is not deleted inside its own handler).
                QMetaObject::invokeMethod(this, [this, w = QPointer<QObject>(watched)] {
                    if (w && w == m_editor && !m_editor->hasFocus())
                        CommitEdit();
                }, Qt::QueuedConnection);
            }
        }
    }
    return QWidget::eventFilter(watched, event);
}

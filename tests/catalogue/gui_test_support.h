#pragma once
// Helpers for the window tests: a temporary program folder with a small
// catalogue, message boxes answered in advance, an opener and a file chooser
// that record, a fixed "today", and a closer for modal dialogs that records
// what it saw.
#include <deque>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <QApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QPointer>
#include <QTemporaryDir>
#include <QTimer>
#include <QWidget>

#include <gtest/gtest.h>

#include "app/datamodule.h"
#include "catalogue/ui_services.h"
#include "text/clock.h"

namespace guitest {

// A small catalogue: product 1 with templates due in June (two), December,
// January and none; product 2 with one template; product 3 without any.
inline const char* const kCatalogue =
    "VERSIONE = 1\n"
    "[PRATICA]\nID_PRATICA = 1\nNOME = IMU\n"
    "[PRATICA]\nID_PRATICA = 2\nNOME = TRIBUTI\n"
    "[PRATICA]\nID_PRATICA = 3\nNOME = Beni dell'ente e proprietà\n"
    "[MANIF]\nID_MANIF = 1\nID_PRATICA = 1\nCODICE = 1\nNOME = Versamento acconto\nMESE = 6\nGIORNO = 16\n"
    "[MANIF]\nID_MANIF = 2\nID_PRATICA = 1\nCODICE = 2\nNOME = Ruolo\nMESE = 6\nGIORNO = 32\n"
    "[MANIF]\nID_MANIF = 3\nID_PRATICA = 1\nCODICE = 3\nNOME = Saldo\nMESE = 12\nGIORNO = 16\n"
    "[MANIF]\nID_MANIF = 4\nID_PRATICA = 1\nCODICE = 4\nNOME = Senza scadenza\nMESE = 0\nGIORNO = 0\n"
    "[MANIF]\nID_MANIF = 5\nID_PRATICA = 1\nCODICE = 5\nNOME = Rata di gennaio\nMESE = 1\nGIORNO = 0\n"
    "[MANIF]\nID_MANIF = 6\nID_PRATICA = 2\nCODICE = 1\nNOME = Tributo di dicembre\nMESE = 12\nGIORNO = 31\n";

// A program folder in a temporary directory, with its catalogue.
class TProgramFolder {
public:
    explicit TProgramFolder(const char* catalogue = kCatalogue)
    {
        EXPECT_TRUE(m_dir.isValid());
        QDir(m_dir.path()).mkpath("catalogo");
        Write("catalogo/catalogo.txt", catalogue);
    }
    QString Path() const { return m_dir.path() + '/'; }
    void Write(const QString& relative, const QByteArray& bytes) const
    {
        const QString path = Path() + relative;
        QDir().mkpath(QFileInfo(path).absolutePath());
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly)) << path.toStdString();
        f.write(bytes);
    }

private:
    QTemporaryDir m_dir;
};

struct TBoxCall {
    QString Caption;
    QString Text;
    ui::TMsgIcon Icon;
    ui::TMsgButtons Buttons;
};

// Message boxes answered in advance: each Yes/No box takes the next answer
// (a box with no answer left is recorded and answered No). A question with
// "Annulla" takes the next of Choices when there is one, else the next answer.
class TScriptedBoxes : public ui::IMessageBoxes {
public:
    TScriptedBoxes() { ui::SetMessageBoxes(this); }
    ~TScriptedBoxes() override { ui::SetMessageBoxes(nullptr); }

    bool Show(QWidget*, const QString& caption, const QString& textValue, ui::TMsgIcon icon,
              ui::TMsgButtons buttons) override
    {
        Calls.push_back({caption, textValue, icon, buttons});
        if (OnShow)
            OnShow(Calls.back());
        if (buttons == ui::TMsgButtons::Ok)
            return true;
        if (Answers.empty()) {
            Unanswered.push_back(caption);
            return false;
        }
        const bool answer = Answers.front();
        Answers.pop_front();
        return answer;
    }

    ui::TMsgAnswer Choose(QWidget* parent, const QString& caption, const QString& textValue,
                          ui::TMsgIcon icon) override
    {
        if (Choices.empty())
            return Show(parent, caption, textValue, icon, ui::TMsgButtons::YesNoCancel) ? ui::TMsgAnswer::Yes
                                                                                        : ui::TMsgAnswer::No;
        Calls.push_back({caption, textValue, icon, ui::TMsgButtons::YesNoCancel});
        if (OnShow)
            OnShow(Calls.back());
        const ui::TMsgAnswer answer = Choices.front();
        Choices.pop_front();
        return answer;
    }

    std::deque<bool> Answers;
    std::deque<ui::TMsgAnswer> Choices;
    std::vector<TBoxCall> Calls;
    std::vector<QString> Unanswered;
    std::function<void(const TBoxCall&)> OnShow;
};

struct TOpenCall {
    QString Path;
    QString WorkingDir;
    bool Maximized;
};

class TRecordingOpener : public ui::IShellOpener {
public:
    TRecordingOpener() { ui::SetShellOpener(this); }
    ~TRecordingOpener() override { ui::SetShellOpener(nullptr); }
    bool Open(QWidget*, const QString& path, const QString& workingDir, bool maximized) override
    {
        Calls.push_back({path, workingDir, maximized});
        if (Results.empty())
            return true;
        const bool result = Results.front();
        Results.pop_front();
        return result;
    }
    std::vector<TOpenCall> Calls;
    // What the desktop answers to each call, in order; true (opened) when none left.
    std::deque<bool> Results;
};

class TScriptedChooser : public ui::IFileChooser {
public:
    TScriptedChooser() { ui::SetFileChooser(this); }
    ~TScriptedChooser() override { ui::SetFileChooser(nullptr); }
    QString ChooseOpenFile(QWidget*, const QString&, const QString&) override
    {
        ++Calls;
        return Answer;
    }
    QString Answer;
    int Calls = 0;
};

// Fixes "today" for the test's life.
class TFixedToday {
public:
    TFixedToday(int year, int month, int day)
    {
        const text::TDateTime d = text::EncodeDate(year, month, day);
        text::SetClock([d] { return d + 0.5; });
    }
    ~TFixedToday() { text::SetClock({}); }
};

// Watches for modal dialogs while it lives and hands each new one to
// Handler (which must close it); without a handler the dialog is rejected.
class TModalCloser : public QObject {
public:
    TModalCloser()
    {
        m_timer.setInterval(5);
        QObject::connect(&m_timer, &QTimer::timeout, this, [this] { Poll(); });
        m_timer.start();
    }
    std::function<void(QWidget*)> Handler;
    std::vector<QString> Seen;  // class name: window title

private:
    void Poll()
    {
        QWidget* w = QApplication::activeModalWidget();
        if (!w || w == m_last.data() || !w->isVisible())
            return;
        m_last = w;
        Seen.push_back(QString::fromLatin1(w->metaObject()->className()) + ": " + w->windowTitle());
        if (Handler)
            Handler(w);
        else
            w->close();
    }
    QTimer m_timer;
    QPointer<QWidget> m_last;
};

// Input as a person gives it: mouse clicks and key presses sent to widgets.
inline void SendMouse(QWidget* w, QEvent::Type type, QPoint pos, Qt::MouseButtons buttons)
{
    QMouseEvent e(type, QPointF(pos), w->mapToGlobal(QPointF(pos)), Qt::LeftButton, buttons, Qt::NoModifier);
    QApplication::sendEvent(w, &e);
}

inline void Click(QWidget* w, QPoint pos = QPoint(-1, -1))
{
    if (pos.x() < 0)
        pos = w->rect().center();
    SendMouse(w, QEvent::MouseButtonPress, pos, Qt::LeftButton);
    SendMouse(w, QEvent::MouseButtonRelease, pos, Qt::NoButton);
}

inline void DoubleClick(QWidget* w, QPoint pos)
{
    SendMouse(w, QEvent::MouseButtonPress, pos, Qt::LeftButton);
    SendMouse(w, QEvent::MouseButtonRelease, pos, Qt::NoButton);
    SendMouse(w, QEvent::MouseButtonDblClick, pos, Qt::LeftButton);
    SendMouse(w, QEvent::MouseButtonRelease, pos, Qt::NoButton);
}

inline void KeyClick(QWidget* w, int key, const QString& textValue = QString())
{
    QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier, textValue);
    QApplication::sendEvent(w, &press);
    QKeyEvent release(QEvent::KeyRelease, key, Qt::NoModifier, textValue);
    QApplication::sendEvent(w, &release);
}

// Types each character as a key press.
inline void TypeText(QWidget* w, const QString& textValue)
{
    for (const QChar c : textValue) {
        const char16_t u = c.toUpper().unicode();
        const bool plain = (u >= 'A' && u <= 'Z') || (u >= '0' && u <= '9') || u == ' ';
        KeyClick(w, plain ? int(u) : int(Qt::Key_unknown), QString(c));
    }
}

// Body, flags and the data module reset for each test.
class TDataFixture : public ::testing::Test {
protected:
    void SetUp() override
    {
        Ente = TEnte{};
        SkipCloseConfirm = false;
    }
    void TearDown() override
    {
        Ente = TEnte{};
        SkipCloseConfirm = false;
    }
    // Starts the data module on the folder.
    std::unique_ptr<Tdm> StartData(const TProgramFolder& folder)
    {
        auto data = std::make_unique<Tdm>(folder.Path());
        data->Start();
        EXPECT_TRUE(data->Messages().empty());
        return data;
    }
};

} // namespace guitest

#pragma once
// What the windows need from the desktop, behind small interfaces that tests
// replace: message boxes (answered in advance by a test), opening a file
// with the desktop (a test records instead of starting a PDF viewer) and the
// file-open dialog. Each has a default that uses the real desktop; Set…()
// with nullptr restores it. Texts here are Unicode (QString): the callers
// convert from Windows-1252 at this edge.
#include <string>

#include <QString>

class QWidget;

namespace ui {

// Windows-1252 <-> QString, for the widget edge.
QString FromCp(const std::string& cp1252);
std::string ToCp(const QString& text);

// The application's caption (plain message boxes, the standard error box).
inline constexpr const char* ProgramTitle = "Coriva";

enum class TMsgIcon { None, Information, Warning, Question, Error };
// YesNo: "Sì" is the default button (Enter); YesNoSafe: "No" is, for a
// question whose Yes throws work away. In both Esc answers No.
// YesNoCancel: "Sì", "No" and "Annulla"; Esc answers Annulla.
enum class TMsgButtons { Ok, YesNo, YesNoSafe, YesNoCancel };
enum class TMsgAnswer { Yes, No, Cancel };

class IMessageBoxes {
public:
    virtual ~IMessageBoxes() = default;
    // A modal message box; returns true for Yes (and for Ok).
    virtual bool Show(QWidget* parent, const QString& caption, const QString& text, TMsgIcon icon,
                      TMsgButtons buttons) = 0;
    // A question with "Sì", "No" and "Annulla" (Esc). Without an override,
    // Show's Yes or No.
    virtual TMsgAnswer Choose(QWidget* parent, const QString& caption, const QString& text, TMsgIcon icon)
    {
        return Show(parent, caption, text, icon, TMsgButtons::YesNoCancel) ? TMsgAnswer::Yes : TMsgAnswer::No;
    }
};

// The real message boxes (QMessageBox with the program's own buttons "Sì",
// "No", "Annulla", "Ok").
class TQtMessageBoxes : public IMessageBoxes {
public:
    bool Show(QWidget* parent, const QString& caption, const QString& text, TMsgIcon icon,
              TMsgButtons buttons) override;
    TMsgAnswer Choose(QWidget* parent, const QString& caption, const QString& text, TMsgIcon icon) override;
};

IMessageBoxes& MessageBoxes();
void SetMessageBoxes(IMessageBoxes* boxes);

// A question with Yes and No: true for Yes.
bool Ask(QWidget* parent, const QString& caption, const QString& text, TMsgIcon icon = TMsgIcon::Question);
// The same, with No as the default button: for questions whose Yes loses work.
bool AskSafe(QWidget* parent, const QString& caption, const QString& text, TMsgIcon icon = TMsgIcon::Question);
// Yes, No or Cancel (Esc).
TMsgAnswer Choose(QWidget* parent, const QString& caption, const QString& text,
                  TMsgIcon icon = TMsgIcon::Question);
// A message with an Ok button.
void Inform(QWidget* parent, const QString& caption, const QString& text, TMsgIcon icon = TMsgIcon::Information);
// The standard error box for a failure that ends a step: caption "Coriva",
// error icon, the failure's message.
void ShowError(QWidget* parent, const QString& message);

class IShellOpener {
public:
    virtual ~IShellOpener() = default;
    // Asks the desktop to open the file (or folder) with the program
    // registered for its type; does not wait. False when the desktop could
    // not start anything for it.
    virtual bool Open(QWidget* owner, const QString& path, const QString& workingDir, bool maximized) = 0;
};

class TDesktopOpener : public IShellOpener {
public:
    bool Open(QWidget* owner, const QString& path, const QString& workingDir, bool maximized) override;
};

// Opens a file the program has just made (manifesto.pdf) or ships
// (manuale.pdf). When the desktop cannot open it, the person is told where
// the file is, with its full path, and is offered its folder; a missing file
// is said to be missing. caption is the caption of those messages.
void OpenFileOrSayWhere(QWidget* owner, const QString& path, const QString& workingDir, bool maximized,
                        const QString& caption);

IShellOpener& ShellOpener();
void SetShellOpener(IShellOpener* opener);

class IFileChooser {
public:
    virtual ~IFileChooser() = default;
    // The system's file-open dialog listing all files; empty when cancelled.
    virtual QString ChooseOpenFile(QWidget* parent, const QString& title, const QString& startFile) = 0;
};

class TQtFileChooser : public IFileChooser {
public:
    QString ChooseOpenFile(QWidget* parent, const QString& title, const QString& startFile) override;
};

IFileChooser& FileChooser();
void SetFileChooser(IFileChooser* chooser);

} // namespace ui

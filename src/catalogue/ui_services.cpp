/*
 * Gives the windows their message boxes, desktop opening and file-open dialog, each through an
 * accessor that returns the installed replacement or else the built-in Qt object. Ask, AskSafe,
 * Choose and Inform go through MessageBoxes(), and ShowError through Inform, so a replacement
 * receives those calls as well. OpenFileOrSayWhere combines ShellOpener() with these helpers. Both
 * methods of the Qt message boxes end in RunBox, which builds the buttons and turns the one
 * pressed into an answer. The replacements are plain process-wide pointers without a lock.
 */
#include "catalogue/ui_services.h"

#include <QDesktopServices>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QMessageBox>
#include <QPushButton>
#include <QUrl>

#include "text/cp1252.h"

namespace ui {

QString FromCp(const std::string& cp1252)
{
    return QString::fromStdString(text::Cp1252ToUtf8(cp1252));
}

std::string ToCp(const QString& textValue)
{
    return text::Utf8ToCp1252Lossy(textValue.toStdString());
}

namespace {

TQtMessageBoxes g_defaultBoxes;
// Null selects the built-in object. The pointer is borrowed: nothing here deletes it, so a
// replacement must be reset before it is destroyed.
IMessageBoxes* g_boxes = nullptr;
TDesktopOpener g_defaultOpener;
IShellOpener* g_opener = nullptr;
TQtFileChooser g_defaultChooser;
IFileChooser* g_chooser = nullptr;

QMessageBox::Icon qtIcon(TMsgIcon icon)
{
    switch (icon) {
    case TMsgIcon::Information:
        return QMessageBox::Information;
    case TMsgIcon::Warning:
        return QMessageBox::Warning;
    case TMsgIcon::Question:
        return QMessageBox::Question;
    case TMsgIcon::Error:
        return QMessageBox::Critical;
    case TMsgIcon::None:
        break;
    }
    return QMessageBox::NoIcon;
}

} // namespace

namespace {

// The box with the program's Italian buttons; the answer is the role of the
// button pressed (Esc presses the escape button).
TMsgAnswer RunBox(QWidget* parent, const QString& caption, const QString& textValue, TMsgIcon icon,
                  TMsgButtons buttons)
{
    // The program's texts break lines with CR LF; the box wants LF.
    QString shown = textValue;
    shown.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    QMessageBox box(qtIcon(icon), caption, shown, QMessageBox::NoButton, parent);
    box.setObjectName("msgBox");
    // Without a fixed format Qt guesses, and a message that looks like HTML would be rendered as
    // markup.
    box.setTextFormat(Qt::PlainText);
    if (buttons == TMsgButtons::Ok) {
        QPushButton* ok = box.addButton(QStringLiteral("Ok"), QMessageBox::AcceptRole);
        ok->setObjectName("btnOk");
        box.setDefaultButton(ok);
        box.setEscapeButton(ok);
        box.exec();
        return TMsgAnswer::Yes;
    }
    QPushButton* yes = box.addButton(QStringLiteral("S\u00EC"), QMessageBox::YesRole);
    yes->setObjectName("btnYes");
    QPushButton* no = box.addButton(QStringLiteral("No"), QMessageBox::NoRole);
    no->setObjectName("btnNo");
    QPushButton* cancel = nullptr;
    if (buttons == TMsgButtons::YesNoCancel) {
        cancel = box.addButton(QStringLiteral("Annulla"), QMessageBox::RejectRole);
        cancel->setObjectName("btnAnnulla");
    }
    box.setDefaultButton(buttons == TMsgButtons::YesNoSafe ? no : yes);
    // Qt reports the escape button as clicked when the box is closed by Esc or its title bar, so
    // closing yields Annulla where it exists and No otherwise.
    box.setEscapeButton(cancel ? cancel : no);
    box.exec();
    if (box.clickedButton() == yes)
        return TMsgAnswer::Yes;
    // With Annulla on offer, an outcome that is neither Sì nor No counts as Cancel, even no
    // clicked button at all; a two-button box has cancel null and falls through to No.
    if (cancel && box.clickedButton() != no)
        return TMsgAnswer::Cancel;
    return TMsgAnswer::No;
}

} // namespace

bool TQtMessageBoxes::Show(QWidget* parent, const QString& caption, const QString& textValue, TMsgIcon icon,
                           TMsgButtons buttons)
{
    // False covers both No and Cancel when YesNoCancel is passed; Choose tells them apart.
    return RunBox(parent, caption, textValue, icon, buttons) == TMsgAnswer::Yes;
}

TMsgAnswer TQtMessageBoxes::Choose(QWidget* parent, const QString& caption, const QString& textValue, TMsgIcon icon)
{
    return RunBox(parent, caption, textValue, icon, TMsgButtons::YesNoCancel);
}

IMessageBoxes& MessageBoxes()
{
    return g_boxes ? *g_boxes : g_defaultBoxes;
}

void SetMessageBoxes(IMessageBoxes* boxes)
{
    g_boxes = boxes;
}

bool Ask(QWidget* parent, const QString& caption, const QString& textValue, TMsgIcon icon)
{
    return MessageBoxes().Show(parent, caption, textValue, icon, TMsgButtons::YesNo);
}

bool AskSafe(QWidget* parent, const QString& caption, const QString& textValue, TMsgIcon icon)
{
    return MessageBoxes().Show(parent, caption, textValue, icon, TMsgButtons::YesNoSafe);
}

TMsgAnswer Choose(QWidget* parent, const QString& caption, const QString& textValue, TMsgIcon icon)
{
    return MessageBoxes().Choose(parent, caption, textValue, icon);
}

void Inform(QWidget* parent, const QString& caption, const QString& textValue, TMsgIcon icon)
{
    MessageBoxes().Show(parent, caption, textValue, icon, TMsgButtons::Ok);
}

void ShowError(QWidget* parent, const QString& message)
{
    Inform(parent, ProgramTitle, message, TMsgIcon::Error);
}

// Only path is used. fromLocalFile builds a file URL from it, so characters such as # or % in a
// file name are not read as URL syntax.
bool TDesktopOpener::Open(QWidget*, const QString& path, const QString&, bool)
{
    // The viewer decides its own window state.
    return QDesktopServices::openUrl(QUrl::fromLocalFile(path));
}

void OpenFileOrSayWhere(QWidget* owner, const QString& path, const QString& workingDir, bool maximized,
                        const QString& caption)
{
    const QString full = QDir::toNativeSeparators(QFileInfo(path).absoluteFilePath());
    if (ShellOpener().Open(owner, path, workingDir, maximized))
        return;
    // Asked only after opening has failed, to pick the message. A path that names a folder is not
    // a file either and gets the same text as a missing one.
    if (!QFileInfo(path).isFile()) {
        Inform(owner, caption, QStringLiteral("Il file %1 non \u00E8 stato trovato.").arg(full), TMsgIcon::Warning);
        return;
    }
    const QString folder = QFileInfo(path).absolutePath();
    if (!Ask(owner, caption,
             QStringLiteral("Non \u00E8 stato possibile aprire il file con il programma del sistema per i file "
                            "PDF.\r\nIl file si trova in:\r\n%1\r\n\r\nSi vuole aprire la cartella che lo "
                            "contiene ?")
                 .arg(full),
             TMsgIcon::Warning))
        return;
    // The folder goes through the same opener; a second failure ends in a message, with no further
    // attempt.
    if (!ShellOpener().Open(owner, folder, workingDir, false))
        Inform(owner, caption,
               QStringLiteral("Non \u00E8 stato possibile aprire la cartella %1.")
                   .arg(QDir::toNativeSeparators(folder)),
               TMsgIcon::Warning);
}

IShellOpener& ShellOpener()
{
    return g_opener ? *g_opener : g_defaultOpener;
}

void SetShellOpener(IShellOpener* opener)
{
    g_opener = opener;
}

QString TQtFileChooser::ChooseOpenFile(QWidget* parent, const QString& title, const QString& startFile)
{
    QString folder;
    if (!startFile.isEmpty()) {
        QString path = startFile;
        // A start file that begins with a quote loses all its quotes before the folder is taken:
        // "/doc/a.rtf" in quotes gives /doc. An empty start file leaves folder empty, and the
        // starting place to Qt.
        if (path.startsWith('"'))
            path.remove('"');
        folder = QFileInfo(path).absolutePath();
    }
    return QFileDialog::getOpenFileName(parent, title, folder, QStringLiteral("Tutti i file (*)"));
}

IFileChooser& FileChooser()
{
    return g_chooser ? *g_chooser : g_defaultChooser;
}

void SetFileChooser(IFileChooser* chooser)
{
    g_chooser = chooser;
}

} // namespace ui

#pragma once
// The update control file update.inf: an INI-style text that the maker's
// release tool writes and signs, and the update component reads once its
// signature is verified. Sections and keys (names not case-sensitive):
//
//   [update]   version=MAJOR.MINOR  date=dd/mm/yyyy  time=hh:nn  expires=dd/mm/yyyy
//   [custom]   validatemsg=VERSION  validateparam=MAJOR.MINOR
//   [files]    count=N
//   [file1] … [fileN]
//              name=path of the file inside the program folder ("/" between folders)
//              size=bytes  sha256=64 hexadecimal digits  date=dd/mm/yyyy  time=hh:nn
//              exec=1 when the file is a program (optional)
//
// The version (each part up to 65535) and the expiry date are required: the
// component installs only a release newer than the installed one, and refuses
// a control file after the day it expires, so an old signed file cannot be
// served again forever. A reader that ignores unknown keys still reads the
// file. Lines starting with ";" or "#" are comments. A key given twice in one
// section, a section given twice, or a file entry that is incomplete makes
// the whole file invalid: nothing of it is used.
#include <vector>

#include <QByteArray>
#include <QString>

#include "text/errors.h"

// A fault of the update (control file, transfer, verification, replacement);
// English message for the log, the command line and the tests.
class EUpdateError : public Exception {
public:
    using Exception::Exception;
    const char* ClassName() const override { return "EUpdateError"; }
};

struct TUpdateFile {
    QString Name;        // relative path inside the program folder, "/" separated
    qint64 Size = 0;
    QByteArray Sha256;   // 64 lower-case hexadecimal digits
    QString Date;        // dd/mm/yyyy
    QString Time;        // hh:nn
    bool Executable = false;
};

class TUpdateControlFile {
public:
    QString Version;        // [update] version: MAJOR.MINOR of the release
    QString Date;           // [update] date
    QString Time;           // [update] time
    QString Expires;        // [update] expires: dd/mm/yyyy, last day the file is valid
    bool HasCustom = false; // a [custom] section is present
    QString ValidateMsg;    // [custom] validatemsg
    QString ValidateParam;  // [custom] validateparam
    std::vector<TUpdateFile> Files;

    // Reads the text of update.inf (UTF-8). Throws EUpdateError with the
    // line or the entry at fault.
    static TUpdateControlFile Parse(const QByteArray& text);
    // The text of update.inf, as the release tool writes it (LF line ends).
    QByteArray ToText() const;

    // True for a relative path that stays inside the program folder and out
    // of the update's own working folder: no empty, "." or ".." parts, no
    // "\" or ":", no control characters, not absolute; and no part that
    // Windows would read as another name: none ending in "." or a blank, no
    // device name (CON, PRN, AUX, NUL, COM1-9, LPT1-9, with any extension, in
    // any case) and no 8.3 short name ("~" followed by digits).
    static bool IsSafeName(const QString& name);

    // Largest control file and largest single file the component accepts.
    static constexpr qint64 MaxControlFileSize = 1024 * 1024;
    static constexpr qint64 MaxFileSize = qint64(1) << 30;
    static constexpr int MaxFileCount = 10000;
};

// Name of the folder (inside the program folder) where the component stages
// verified downloads and the updater keeps the replaced files.
inline constexpr const char* UpdateStagingFolder = "_update";

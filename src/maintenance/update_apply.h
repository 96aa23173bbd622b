#pragma once
// The staged update and its replacement of the program's files (Qt Core only:
// shared by the update component and the small updater program).
//
// Layout inside the program folder, under UpdateStagingFolder ("_update"):
//   files/NAME    the verified downloads, one per file of the update
//   update.plan   written last, when every file is verified: one line per
//                 file "SIZE SHA256 EXEC NAME"; without it nothing is staged
//   journal       while files are being replaced: one line per step done,
//                 "R NAME" (an old file moved to backup/) or "N NAME" (a new file)
//   backup/NAME   the replaced files, kept until all new ones are in place
//   release       the version of the staged release (MAJOR.MINOR)
//
// Beside them, AppDir + InstalledReleaseFile records the release last
// installed, written whole once all its files are in place; the component
// installs only a strictly newer one.
#include <functional>
#include <vector>

#include <QByteArray>
#include <QString>

struct TPlanEntry {
    QString Name;
    qint64 Size = 0;
    QByteArray Sha256;  // lower-case hex
    bool Executable = false;
};

using TUpdateLogger = std::function<void(const QString&)>;

namespace update_apply {

// Folders and files of the staged update, for a program folder ending in "/".
QString StagingDir(const QString& appDir);      // AppDir + "_update/"
QString StagedFilesDir(const QString& appDir);  // … + "files/"
QString PlanPath(const QString& appDir);
QString JournalPath(const QString& appDir);
QString BackupDir(const QString& appDir);
QString StagedReleasePath(const QString& appDir);    // … + "release"
QString InstalledReleasePath(const QString& appDir); // AppDir + "installed.release"

// The version recorded in AppDir's installed.release, or empty when there
// is none (or it is not MAJOR.MINOR).
QString ReadInstalledRelease(const QString& appDir);

QByteArray PlanToText(const std::vector<TPlanEntry>& plan);
// Throws EUpdateError on a malformed line or an unsafe name.
std::vector<TPlanEntry> PlanFromText(const QByteArray& text);

// SHA-256 of a file in lower-case hex; empty when it cannot be read.
QByteArray FileSha256(const QString& path);

// Appends one line, stamped with date and time, to AppDir + logName.
void AppendLog(const QString& appDir, const QString& line, const QString& logName = "WUPDATE.LOG");

// True when a staged update is complete (its plan exists).
bool HasStagedUpdate(const QString& appDir);

enum class TApplyResult {
    NothingStaged,  // no plan: nothing changed
    Refused,        // a staged file differs from the plan: nothing changed, staging removed
    RolledBack,     // a replacement failed: every replaced file put back
    Applied,        // all files replaced, staging and backups removed
};

// Replaces the program's files by the staged ones. First rolls back an
// earlier run that was interrupted (journal present). Every step is logged
// through log; message gets a one-line English summary.
TApplyResult ApplyStagedUpdate(const QString& appDir, const TUpdateLogger& log, QString& message);

// Undoes the steps of an interrupted run recorded in the journal; returns
// false when some step could not be undone (logged).
bool RecoverInterrupted(const QString& appDir, const TUpdateLogger& log);

// Called when the program (or `coriva-cli update`) starts: a replacement
// that was interrupted (journal present) is rolled back, and the staged
// update it came from, no longer whole, is discarded. Logs to WUPDATE.LOG.
// Returns false only when some file could not be put back (the journal then
// stays for the next try).
bool RecoverAtStart(const QString& appDir);

} // namespace update_apply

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
//   update.inf, update.inf.sig
//                 the control file the files were verified against, with its
//                 signature: the plan is applied only when the signature
//                 verifies with the built-in key and every plan line is one
//                 of the control file's files
//
// Beside them, AppDir + "installed.release" records the release last
// installed, written whole once all its files are in place; the component
// installs only a strictly newer one. The record is replaced like the
// release's files (journalled, the old one kept in backup/), so a rollback
// puts the old record back with the old files.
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

// The record of the installed release, in the program folder.
inline constexpr const char* InstalledReleaseName = "installed.release";

// Folders and files of the staged update, for a program folder ending in "/".
QString StagingDir(const QString& appDir);      // AppDir + "_update/"
QString StagedFilesDir(const QString& appDir);  // … + "files/"
QString PlanPath(const QString& appDir);
QString JournalPath(const QString& appDir);
QString BackupDir(const QString& appDir);
QString StagedReleasePath(const QString& appDir);    // … + "release"
QString StagedControlPath(const QString& appDir);    // … + "update.inf"
QString StagedSignaturePath(const QString& appDir);  // … + "update.inf.sig"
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
// earlier run that was interrupted (journal present). The staged control
// file must verify with publicKey (the updater passes none: the built-in key)
// and list every file of the plan with its size, hash and kind; else the
// update is Refused and discarded. Every step is logged through log; message
// gets a one-line English summary.
TApplyResult ApplyStagedUpdate(const QString& appDir, const TUpdateLogger& log, QString& message,
                               const QByteArray& publicKey = QByteArray());

// Tests stand in for a kill just before the journal is removed: when the
// hook returns false, the replacement stops there, leaving every file, the
// record and the journal as a killed updater would. Empty: no hook.
void SetBeforeJournalRemovalHook(std::function<bool()> hook);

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

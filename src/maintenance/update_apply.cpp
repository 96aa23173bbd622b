/*
 * Puts a staged update into the program folder so that an interruption at any step can be undone.
 * ApplyStagedUpdate first rolls back what an earlier run left, then checks the staged files
 * against the plan and the plan against the signed control file, and only then moves files. Before
 * a file is touched, a line goes to the journal on the disk; old files wait in backup/ under the
 * staging folder. The journal's presence is the state that runs share: while it exists the
 * replacement counts as unfinished, and RecoverInterrupted, also reached through RecoverAtStart,
 * undoes it. Removing the journal is what makes an update final.
 */
#include "maintenance/update_apply.h"

#include <QCryptographicHash>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

#include "maintenance/signature.h"
#include "maintenance/update_control_file.h"
#include "maintenance/update_key.h"
#include "maintenance/version_rule.h"

#include "platform/platform.h"

namespace update_apply {
namespace {

// One replacement as the journal records it: "R name" when an old file has to come back from
// backup/, "N name" when the name was new and a rollback only deletes it.
struct TStep {
    bool Replaced = false;  // an old file was moved to backup/
    QString Name;
};

// The bytes of an open file on the disk.
bool syncFile(QFile& f)
{
    // Qt's own write buffer must be emptied first, because the platform call works on the file
    // handle and knows nothing of bytes still held in the QFile.
    if (!f.flush())
        return false;
    return platform::SyncFile(f.handle(), platform::PathFromUtf8(f.fileName().toStdString()));
}

// The entries of a folder (renames, new and removed names) on the disk.
// Windows has no such call: its renames are journalled by the file system.
void syncFolder(const QString& dir)
{
    platform::SyncFolder(platform::PathFromUtf8(dir.toStdString()));
}

// Each journal line is on the disk before the step it records is made, so
// that after a power cut the journal knows every step that may have happened.
bool appendJournal(const QString& appDir, const TStep& step)
{
    QFile f(JournalPath(appDir));
    // Asked before the open, since opening for append creates the file. A newly made journal needs
    // its folder synced too, or its name could be lost in a power cut although its bytes were
    // written.
    const bool created = !f.exists();
    if (!f.open(QIODevice::Append))
        return false;
    const QByteArray line = (step.Replaced ? "R " : "N ") + step.Name.toUtf8() + "\n";
    const bool ok = f.write(line) == line.size() && syncFile(f);
    f.close();
    if (created)
        syncFolder(StagingDir(appDir));
    return ok;
}

// Reads the steps back in the order they were made; a journal that cannot be opened gives none.
// Lines of an unknown form or with an unsafe name are skipped, because the names are joined to
// appDir and then deleted or renamed.
std::vector<TStep> readJournal(const QString& appDir)
{
    std::vector<TStep> steps;
    QFile f(JournalPath(appDir));
    if (!f.open(QIODevice::ReadOnly))
        return steps;
    QList<QByteArray> lines = f.readAll().split('\n');
    // Each complete line ends in a newline, so the last piece of the split is never a complete
    // line: "R a\nN b\n" gives "R a", "N b" and "". A cut line can be dropped because its step is
    // made only after the whole line has been synced. The split of an empty file still has one
    // piece to remove.
    lines.removeLast();  // empty, or a line cut short by the interruption
    for (const QByteArray& raw : lines) {
        if (raw.size() < 3 || raw[1] != ' ' || (raw[0] != 'R' && raw[0] != 'N'))
            continue;
        TStep s;
        s.Replaced = raw[0] == 'R';
        s.Name = QString::fromUtf8(raw.mid(2));
        if (TUpdateControlFile::IsSafeName(s.Name))
            steps.push_back(s);
    }
    return steps;
}

// Makes the folders above path; mkpath also succeeds when they already exist.
bool ensureParent(const QString& path)
{
    const QFileInfo info(path);
    return QDir().mkpath(info.absolutePath()) && info.dir().exists();
}

// Undoes steps in reverse order: removes the new files and moves the
// replaced ones back. Returns false when something could not be undone.
bool rollBack(const QString& appDir, const std::vector<TStep>& steps, const TUpdateLogger& log)
{
    bool ok = true;
    for (auto it = steps.rbegin(); it != steps.rend(); ++it) {
        const QString target = appDir + it->Name;
        const QString backup = BackupDir(appDir) + it->Name;
        // isFile follows links and is false for a broken one, so links are asked for separately;
        // otherwise a broken link would stay and block the rename below.
        if (QFileInfo(target).isFile() || QFileInfo(target).isSymLink()) {
            // The same state arises when an earlier rollback has already put this file back, which
            // is why a rollback that stopped halfway can be run again over the same steps.
            if (it->Replaced && !QFileInfo::exists(backup)) {
                // The old file never reached backup/: it is still the target.
                continue;
            }
            if (!QFile::remove(target)) {
                log("rollback: cannot remove the new " + it->Name);
                ok = false;
                continue;
            }
        }
        if (it->Replaced) {
            // QFile::rename does not overwrite, so the new file had to be removed first. If the
            // target is missing and the backup too, the rename fails and the rollback is reported
            // as incomplete.
            if (!QFile::rename(backup, target)) {
                log("rollback: cannot put back " + it->Name);
                ok = false;
                continue;
            }
            log("rollback: restored " + it->Name);
        } else {
            log("rollback: removed the new " + it->Name);
        }
    }
    return ok;
}

// Deletes the plan, the staged files, backup/ and the journal together, so call it only when
// nothing in backup/ is needed any more.
void removeStaging(const QString& appDir)
{
    QDir(StagingDir(appDir)).removeRecursively();
}

} // namespace

// The paths here are joined without a separator: appDir must already end in a slash.
QString StagingDir(const QString& appDir) { return appDir + QLatin1String(UpdateStagingFolder) + "/"; }
QString StagedFilesDir(const QString& appDir) { return StagingDir(appDir) + "files/"; }
QString PlanPath(const QString& appDir) { return StagingDir(appDir) + "update.plan"; }
QString JournalPath(const QString& appDir) { return StagingDir(appDir) + "journal"; }
QString BackupDir(const QString& appDir) { return StagingDir(appDir) + "backup/"; }
QString StagedReleasePath(const QString& appDir) { return StagingDir(appDir) + "release"; }
QString StagedControlPath(const QString& appDir) { return StagingDir(appDir) + "update.inf"; }
QString StagedSignaturePath(const QString& appDir) { return StagingDir(appDir) + "update.inf.sig"; }
QString InstalledReleasePath(const QString& appDir) { return appDir + InstalledReleaseName; }

namespace {

// The hook lives in a function-local static, shared by the whole process and empty until one is
// set.
std::function<bool()>& beforeJournalRemovalHook()
{
    static std::function<bool()> hook;
    return hook;
}

// Reads one byte more than allowed, so that a caller can tell a file that is too large from one of
// exactly maxBytes. A missing, unreadable or empty file gives an empty result.
QByteArray readSmall(const QString& path, qint64 maxBytes)
{
    QFile f(path);
    if (!QFileInfo(path).isFile() || !f.open(QIODevice::ReadOnly))
        return {};
    return f.read(maxBytes + 1);
}

// Why the staged plan may not be applied (empty when it may): its control
// file must be signed with the key and list every file of the plan.
QString checkSignedPlan(const QString& appDir, const std::vector<TPlanEntry>& plan, const QString& stagedRelease,
                        const QByteArray& publicKey)
{
    const QByteArray control = readSmall(StagedControlPath(appDir), TUpdateControlFile::MaxControlFileSize);
    const QByteArray sig = readSmall(StagedSignaturePath(appDir), 4096);
    if (control.isEmpty() || sig.isEmpty() || control.size() > TUpdateControlFile::MaxControlFileSize)
        return "the staged update has no signed control file";
    bool verified = false;
    try {
        verified = signature::Verify(publicKey, control, sig);
    } catch (const ESignatureError&) {
        // Verify throws when the public key itself is unusable; that counts as not signed, so the
        // update is refused instead of the exception leaving the apply.
        verified = false;
    }
    if (!verified)
        return "the staged control file is not signed with the program's key";
    TUpdateControlFile parsed;
    try {
        parsed = TUpdateControlFile::Parse(control);
    } catch (const EUpdateError&) {
        return "the staged control file is not valid";
    }
    if (!stagedRelease.isEmpty() && stagedRelease != parsed.Version)
        return "the staged release differs from the control file";
    for (const TPlanEntry& e : plan) {
        bool listed = false;
        // Name, size, hash and executable flag must all match the same entry. The caller has
        // already compared the staged files with the plan, so this ties their contents to the
        // signature.
        for (const TUpdateFile& f : parsed.Files)
            listed = listed || (f.Name == e.Name && f.Size == e.Size && f.Sha256 == e.Sha256
                                && f.Executable == e.Executable);
        if (!listed)
            return "staged file " + e.Name + " is not in the signed control file";
        // The release record is moved and written by a step of its own at the end of the apply, so
        // it may not also be a plan entry. Case is ignored because some file systems treat names
        // differing only in case as one file.
        if (e.Name.compare(InstalledReleaseName, Qt::CaseInsensitive) == 0)
            return "the update may not replace " + QString(InstalledReleaseName);
    }
    return {};
}

} // namespace

void SetBeforeJournalRemovalHook(std::function<bool()> hook)
{
    beforeJournalRemovalHook() = std::move(hook);
}

namespace {

// Reads at most 64 bytes and gives the trimmed text only if it parses as a release version;
// otherwise, or when the file cannot be opened, the result is empty.
QString readVersionFile(const QString& path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    const QString text = QString::fromLatin1(f.read(64)).trimmed();
    TVersionNumber v;
    return ParseReleaseVersion(text.toStdString(), v) ? text : QString();
}

} // namespace

QString ReadInstalledRelease(const QString& appDir) { return readVersionFile(InstalledReleasePath(appDir)); }

// Writes one line a file: size, hash, 1 or 0 for executable, then the name. The name comes last
// because it may contain spaces; PlanFromText relies on this order.
QByteArray PlanToText(const std::vector<TPlanEntry>& plan)
{
    QByteArray text;
    for (const TPlanEntry& e : plan)
        text += QByteArray::number(e.Size) + ' ' + e.Sha256 + ' ' + (e.Executable ? '1' : '0') + ' '
                + e.Name.toUtf8() + '\n';
    return text;
}

// Reads the form PlanToText writes and throws EUpdateError at the first bad line. Empty lines are
// skipped but still counted, so the number in the message is the line's place in the file.
std::vector<TPlanEntry> PlanFromText(const QByteArray& text)
{
    std::vector<TPlanEntry> plan;
    int lineNo = 0;
    for (const QByteArray& raw : text.split('\n')) {
        ++lineNo;
        if (raw.isEmpty())
            continue;
        const QList<QByteArray> parts = raw.split(' ');
        bool ok = false;
        TPlanEntry e;
        if (parts.size() >= 4) {
            e.Size = parts[0].toLongLong(&ok);
            e.Sha256 = parts[1];
            e.Executable = parts[2] == "1";
            // The name is everything after the third space, not parts[3], so its spaces survive.
            // With size "12", a hash of 64 characters and flag "1", it starts at byte 2 + 64 + 1 +
            // 3 = 70.
            e.Name = QString::fromUtf8(raw.mid(parts[0].size() + parts[1].size() + parts[2].size() + 3));
        }
        if (!ok || e.Size < 0 || e.Sha256.size() != 64 || !TUpdateControlFile::IsSafeName(e.Name))
            throw EUpdateError("update.plan line " + std::to_string(lineNo) + " is not valid");
        plan.push_back(e);
    }
    return plan;
}

// Gives the hash as lower-case hex, the form the plan is compared in. A read failure gives an
// empty result, which cannot equal the 64 characters a plan entry must have.
QByteArray FileSha256(const QString& path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    QCryptographicHash hash(QCryptographicHash::Sha256);
    if (!hash.addData(&f))
        return {};
    return hash.result().toHex();
}

void AppendLog(const QString& appDir, const QString& line, const QString& logName)
{
    QFile f(appDir + logName);
    if (!f.open(QIODevice::Append | QIODevice::Text))
        return;  // the log is a help, never a reason to fail
    const QString stamp = QDateTime::currentDateTime().toString("dd/MM/yyyy hh:mm:ss");
    f.write((stamp + "  " + line + "\n").toUtf8());
}

bool HasStagedUpdate(const QString& appDir) { return QFileInfo::exists(PlanPath(appDir)); }

// Returns true when there was nothing to undo or everything was undone. After a failure the
// journal stays, so that a later call can try the remaining steps again.
bool RecoverInterrupted(const QString& appDir, const TUpdateLogger& log)
{
    if (!QFileInfo::exists(JournalPath(appDir)))
        return true;
    log("an earlier replacement was interrupted: rolling it back");
    const std::vector<TStep> steps = readJournal(appDir);
    const bool ok = rollBack(appDir, steps, log);
    // The folders are synced before the journal is removed: the restored names must be on the disk
    // before the only record of the steps disappears.
    for (const TStep& step : steps)
        syncFolder(QFileInfo(appDir + step.Name).absolutePath());
    if (ok) {
        QFile::remove(JournalPath(appDir));
        syncFolder(StagingDir(appDir));
    }
    return ok;
}

// Unlike RecoverInterrupted alone, this also discards the staged update after a successful
// rollback. After a failed one the staging folder must stay, since backup/ may still hold old
// files.
bool RecoverAtStart(const QString& appDir)
{
    if (!QFileInfo::exists(JournalPath(appDir)))
        return true;
    const TUpdateLogger log = [&](const QString& line) { AppendLog(appDir, "start: " + line); };
    if (!RecoverInterrupted(appDir, log)) {
        log("the interrupted replacement could not be rolled back completely");
        return false;
    }
    // The files moved into place are gone with the rollback: what is left
    // of the staged update is not whole any more.
    removeStaging(appDir);
    log("the interrupted update is rolled back; the program is as it was before it");
    return true;
}

TApplyResult ApplyStagedUpdate(const QString& appDir, const TUpdateLogger& log, QString& message,
                               const QByteArray& publicKey)
{
    // A failure here leaves the journal and backup/ untouched and starts no new replacement on top
    // of a half-undone one.
    if (!RecoverInterrupted(appDir, log)) {
        message = "an interrupted update could not be rolled back completely; nothing applied";
        log(message);
        return TApplyResult::RolledBack;
    }
    QFile planFile(PlanPath(appDir));
    if (!planFile.open(QIODevice::ReadOnly)) {
        message = "no staged update";
        return TApplyResult::NothingStaged;
    }
    std::vector<TPlanEntry> plan;
    try {
        plan = PlanFromText(planFile.readAll());
    } catch (const EUpdateError& e) {
        // Closed before the staging folder is removed, because Windows does not delete a file that
        // is still open.
        planFile.close();
        message = QString::fromStdString(e.Message()) + "; staged update discarded";
        log(message);
        removeStaging(appDir);
        return TApplyResult::Refused;
    }
    planFile.close();

    // Check every staged file once more before anything is touched.
    for (const TPlanEntry& e : plan) {
        const QString staged = StagedFilesDir(appDir) + e.Name;
        const QFileInfo info(staged);
        // The cheap checks come first, so a file of the wrong size is not hashed. If the rollback
        // above deleted new files already moved into place, they are missing from the staged
        // files, and the update is refused here.
        if (!info.isFile() || info.size() != e.Size || FileSha256(staged) != e.Sha256) {
            message = "staged file " + e.Name + " differs from the plan; staged update discarded";
            log(message);
            removeStaging(appDir);
            return TApplyResult::Refused;
        }
    }

    const QString stagedRelease = readVersionFile(StagedReleasePath(appDir));
    const QString unsigned_ = checkSignedPlan(appDir, plan, stagedRelease,
                                              publicKey.isEmpty() ? QByteArray(DefaultUpdatePublicKey) : publicKey);
    if (!unsigned_.isEmpty()) {
        message = unsigned_ + "; staged update discarded";
        log(message);
        removeStaging(appDir);
        return TApplyResult::Refused;
    }

    std::vector<TStep> done;
    // Undoes the steps in done. The staging folder goes only if all of them were undone; otherwise
    // the journal and backup/ remain for RecoverInterrupted.
    auto fail = [&](const QString& what) {
        log("replacement failed: " + what);
        const bool restored = rollBack(appDir, done, log);
        if (restored) {
            removeStaging(appDir);
            message = what + "; every file put back";
        } else {
            message = what + "; some files could not be put back (see WUPDATE.LOG)";
        }
        log(message);
        return TApplyResult::RolledBack;
    };

    for (const TPlanEntry& e : plan) {
        const QString target = appDir + e.Name;
        const QString staged = StagedFilesDir(appDir) + e.Name;
        const QString backup = BackupDir(appDir) + e.Name;
        if (!ensureParent(target))
            return fail("cannot make the folder of " + e.Name);
        const QFileInfo old(target);
        // Permissions for a name that is new, 0644 in Unix terms; a replaced file passes on its
        // own instead. An executable entry adds 0111, so a new program ends up as 0755.
        QFileDevice::Permissions permissions = QFileDevice::ReadOwner | QFileDevice::WriteOwner
                                               | QFileDevice::ReadGroup | QFileDevice::ReadOther;
        TStep step;
        step.Name = e.Name;
        // exists() is false for a link whose target is gone, yet the link still occupies the name
        // and has to be moved aside.
        if (old.exists() || old.isSymLink()) {
            if (old.isDir())
                return fail(e.Name + " is a folder");
            permissions = old.permissions();
            step.Replaced = true;
            if (!ensureParent(backup) || !appendJournal(appDir, step))
                return fail("cannot keep the old " + e.Name);
            // Noted after the journal line but before the rename. If the rename fails, rollBack
            // finds the target present and no backup, and leaves the old file alone.
            done.push_back(step);
            if (!QFile::rename(target, backup))
                return fail("cannot move the old " + e.Name + " aside");
        } else {
            if (!appendJournal(appDir, step))
                return fail("cannot record the new " + e.Name);
            done.push_back(step);
        }
        if (!QFile::rename(staged, target))
            return fail("cannot put the new " + e.Name + " in place");
        if (e.Executable)
            permissions |= QFileDevice::ExeOwner | QFileDevice::ExeGroup | QFileDevice::ExeOther;
        QFile::setPermissions(target, permissions);
        syncFolder(QFileInfo(target).absolutePath());
        log("replaced " + e.Name);
    }
    if (!stagedRelease.isEmpty()) {
        // The record of the installed release, written whole before the
        // journal goes: from now on only a newer release is installed. It is
        // journalled like a file, so that a rollback puts the old one back.
        TStep step;
        step.Name = InstalledReleaseName;
        const QString target = InstalledReleasePath(appDir);
        const QString backup = BackupDir(appDir) + InstalledReleaseName;
        step.Replaced = QFileInfo::exists(target);
        if (!ensureParent(backup) || !appendJournal(appDir, step))
            return fail("cannot keep the record of the installed release");
        done.push_back(step);
        if (step.Replaced && !QFile::rename(target, backup))
            return fail("cannot keep the record of the installed release");
        syncFolder(BackupDir(appDir));
        // QSaveFile writes to a temporary file and puts it in place on commit, so a failed write
        // leaves no half-written record under the real name.
        QSaveFile record(target);
        const QByteArray text = stagedRelease.toLatin1() + "\n";
        if (!record.open(QIODevice::WriteOnly) || record.write(text) != text.size() || !record.commit())
            return fail("cannot record the installed release " + stagedRelease);
        syncFolder(appDir);
        log("installed release " + stagedRelease);
    }
    // When the hook returns false, the new files, the journal and backup/ all stay as they are,
    // and the next recovery undoes the whole replacement.
    if (beforeJournalRemovalHook() && !beforeJournalRemovalHook()()) {
        message = "stopped before the journal was removed";
        return TApplyResult::RolledBack;
    }
    // The journal must go before the rest of the staging folder. Were backup/ deleted while the
    // journal remained, a recovery would take replaced files for ones never moved and keep them,
    // yet delete the files that were new, leaving a mixture.
    QFile::remove(JournalPath(appDir));
    removeStaging(appDir);
    message = QString("update applied: %1 file(s) replaced").arg(plan.size());
    log(message);
    return TApplyResult::Applied;
}

} // namespace update_apply

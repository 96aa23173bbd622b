/*
 * Builds a release folder in two passes. The first checks the whole request and reads every source
 * file into memory, filling the control file as it goes, so a refused request stops before
 * anything is written to the output folder. The second writes the published files, then signs the
 * control text, checks that signature and writes update.inf and its signature last. Contents and
 * control entries share one index, which pairs each file with its own bytes.
 */
#include "maintenance/update_release.h"

#include <set>

#include <QCryptographicHash>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

#include "maintenance/signature.h"
#include "maintenance/update_apply.h"
#include "maintenance/version_rule.h"

namespace {

// QSaveFile puts the data under its final name only in commit(), so a failed or short write leaves
// an earlier file of that name as it was.
void saveWhole(const QString& path, const QByteArray& data)
{
    if (!QDir().mkpath(QFileInfo(path).absolutePath()))
        throw EUpdateError("cannot make the folder of " + path.toStdString());
    QSaveFile f(path);
    if (!f.open(QIODevice::WriteOnly) || f.write(data) != data.size() || !f.commit())
        throw EUpdateError("cannot write " + path.toStdString());
}

} // namespace

TUpdateControlFile WriteRelease(const TReleaseRequest& request)
{
    TVersionNumber version;
    if (!ParseReleaseVersion(request.Version.toStdString(), version))
        throw EUpdateError("version '" + request.Version.toStdString()
                           + "' is not MAJOR.MINOR with parts from 0 to 65535");
    if (request.ValidDays < 0 || request.ValidDays > 3660)
        throw EUpdateError("the validity must be from 0 to 3660 days");
    if (request.Files.empty())
        throw EUpdateError("no files to publish");
    // Deriving the public key first makes a bad private key stop the work before any file is read,
    // and gives the key for the check after signing.
    const QByteArray publicKey = signature::PublicKeyOf(request.PrivatePem);  // checks the key first

    const QDateTime now = QDateTime::currentDateTime();
    TUpdateControlFile control;
    control.Version = request.Version;
    control.Date = now.toString("dd/MM/yyyy");
    control.Time = now.toString("hh:mm");
    // With 0 days this is today's date, which the update component still accepts until the day
    // ends, because it refuses only a date before the current one.
    control.Expires = now.date().addDays(request.ValidDays).toString("dd/MM/yyyy");
    control.HasCustom = true;
    control.ValidateMsg = "VERSION";
    control.ValidateParam = request.Version;

    std::set<QString> names;
    std::vector<QByteArray> contents;
    for (const TReleaseFile& rf : request.Files) {
        if (!TUpdateControlFile::IsSafeName(rf.Name))
            throw EUpdateError("'" + rf.Name.toStdString() + "' is not a file name inside the program folder");
        // Names are compared in lower case, since "Data/A.txt" and "data/a.txt" are one file on a
        // file system that ignores case.
        if (!names.insert(rf.Name.toLower()).second)
            throw EUpdateError("'" + rf.Name.toStdString() + "' is given twice");
        QFile source(rf.Source);
        if (!source.open(QIODevice::ReadOnly))
            throw EUpdateError("cannot read " + rf.Source.toStdString());
        const QByteArray data = source.readAll();
        if (data.size() > TUpdateControlFile::MaxFileSize)
            throw EUpdateError(rf.Source.toStdString() + " is larger than 1 GiB");
        const QFileInfo info(rf.Source);
        TUpdateFile f;
        f.Name = rf.Name;
        // Size and digest come from the same buffer that is written out later, so a source changed
        // in the meantime cannot make them disagree with the published file.
        f.Size = data.size();
        f.Sha256 = QCryptographicHash::hash(data, QCryptographicHash::Sha256).toHex();
        f.Date = info.lastModified().toString("dd/MM/yyyy");
        f.Time = info.lastModified().toString("hh:mm");
        f.Executable = info.isExecutable();
        control.Files.push_back(f);
        contents.push_back(data);
    }

    QString out = QDir::fromNativeSeparators(request.OutDir);
    if (!out.endsWith('/'))
        out += '/';
    for (std::size_t i = 0; i < control.Files.size(); ++i) {
        saveWhole(out + control.Files[i].Name, contents[i]);
        // saveWhole carries over only bytes, so the right to execute is added here to whatever
        // permissions the new file received.
        if (control.Files[i].Executable)
            QFile::setPermissions(out + control.Files[i].Name,
                                  QFile::permissions(out + control.Files[i].Name) | QFileDevice::ExeOwner
                                      | QFileDevice::ExeGroup | QFileDevice::ExeOther);
    }
    const QByteArray text = control.ToText();
    // The signature covers these exact bytes; the same buffer must be saved as update.inf, because
    // a second ToText() after any change to control would no longer match.
    const QByteArray sig = signature::Sign(request.PrivatePem, text);
    if (!signature::Verify(publicKey, text, sig))
        throw EUpdateError("the signature just made does not verify");
    saveWhole(out + "update.inf", text);
    saveWhole(out + "update.inf.sig", sig + "\n");
    return control;
}

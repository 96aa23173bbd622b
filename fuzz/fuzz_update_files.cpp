// Fuzz target: the files of a staged update other than update.inf. The first
// byte chooses the file; the rest is its content:
//   0 update.inf.sig: a signature of "data" verified with the built-in key;
//     the input is the signature, a line end, then the signed data;
//   1 a public key and a signature verified under it (key, line end, signature);
//   2 update.plan (PlanFromText): what reads must write and read back the same;
//   3 the journal of an interrupted replacement, rolled back in a sandbox
//     program folder: nothing outside the folder may change;
//   4 update.plan applied in a sandbox whose control file has no valid
//     signature: nothing may be applied and the program's files stay;
//   5 a version text (ParseVersionNumber, ParseReleaseVersion, installed.release).
// The documented errors (ESignatureError, EUpdateError, EConvertError) are
// expected outcomes; a crash, a sanitizer report, another exception or a
// broken rule is a finding.
#include <unistd.h>

#include <cstdint>
#include <exception>
#include <string>

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QString>

#include "fuzz_support.h"
#include "maintenance/signature.h"
#include "maintenance/update_apply.h"
#include "maintenance/update_control_file.h"
#include "maintenance/update_key.h"
#include "maintenance/version_rule.h"

namespace {

QByteArray ReadAll(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
}

void WriteFile(const QString& path, const QByteArray& bytes)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate) || f.write(bytes) != bytes.size())
        fuzz::Fail("cannot write a sandbox file");
}

// A fresh sandbox: root/app/ is the program folder with two files and a
// subfolder, root/outside.txt and root/app2/ lie beside it.
struct Sandbox {
    QString root;
    QString app;

    Sandbox()
    {
        root = QDir::tempPath() + "/coriva_fuzz_update_" + QString::number(::getpid());
        QDir(root).removeRecursively();
        app = root + "/app/";
        WriteFile(app + "coriva", "old program");
        WriteFile(app + "modelli/a.rtf", "old template");
        WriteFile(app + update_apply::InstalledReleaseName, "4.10\n");
        WriteFile(root + "/outside.txt", "outside");
        WriteFile(root + "/app2/coriva", "another program");
    }
    ~Sandbox() { QDir(root).removeRecursively(); }

    void CheckOutside() const
    {
        if (ReadAll(root + "/outside.txt") != "outside" || ReadAll(root + "/app2/coriva") != "another program")
            fuzz::Fail("a file outside the program folder changed");
    }
};

void Signature(const QByteArray& input)
{
    const qsizetype eol = input.indexOf('\n');
    const QByteArray sig = eol < 0 ? input : input.left(eol);
    const QByteArray signedData = eol < 0 ? QByteArray() : input.mid(eol + 1);
    if (signature::Verify(DefaultUpdatePublicKey, signedData, sig))
        fuzz::Fail("a signature the maker never made verified with the built-in key");
}

void KeyAndSignature(const QByteArray& input)
{
    const qsizetype eol = input.indexOf('\n');
    const QByteArray key = eol < 0 ? input : input.left(eol);
    const QByteArray sig = eol < 0 ? QByteArray() : input.mid(eol + 1);
    try {
        const QByteArray raw = signature::DecodePublicKey(key);
        if (raw.size() != 32)
            fuzz::Fail("a public key that is not 32 bytes was accepted");
    } catch (const ESignatureError&) {
    }
    try {
        (void)signature::Verify(key, "data", sig);
    } catch (const ESignatureError&) {
    }
}

void Plan(const QByteArray& input)
{
    std::vector<TPlanEntry> plan;
    try {
        plan = update_apply::PlanFromText(input);
    } catch (const EUpdateError&) {
        return;
    }
    for (const TPlanEntry& e : plan)
        if (!TUpdateControlFile::IsSafeName(e.Name) || e.Size < 0 || e.Sha256.size() != 64)
            fuzz::Fail("a plan line with an unsafe name, size or hash was accepted", e.Name.toStdString());
    const QByteArray written = update_apply::PlanToText(plan);
    std::vector<TPlanEntry> again;
    try {
        again = update_apply::PlanFromText(written);
    } catch (const EUpdateError& e) {
        fuzz::Fail("a written plan does not read", e.Message() + "\n" + written.toStdString());
    }
    if (update_apply::PlanToText(again) != written)
        fuzz::Fail("a written plan changes when read again", written.toStdString());
}

void Journal(const QByteArray& input)
{
    Sandbox box;
    // What a replacement leaves: the old files in backup/, new ones in place.
    WriteFile(update_apply::BackupDir(box.app) + "coriva", "older program");
    WriteFile(update_apply::BackupDir(box.app) + "nuovo/x.txt", "backup x");
    WriteFile(update_apply::JournalPath(box.app), input);
    const bool ok = update_apply::RecoverInterrupted(box.app, [](const QString&) {});
    box.CheckOutside();
    if (ok && QFileInfo::exists(update_apply::JournalPath(box.app)))
        fuzz::Fail("a rollback that went through left its journal");
}

void ApplyUnsigned(const QByteArray& input)
{
    Sandbox box;
    WriteFile(update_apply::StagedFilesDir(box.app) + "coriva", "new program");
    WriteFile(update_apply::StagedControlPath(box.app), "[update]\n");
    WriteFile(update_apply::StagedSignaturePath(box.app), "not a signature\n");
    WriteFile(update_apply::PlanPath(box.app), input);
    QString message;
    const update_apply::TApplyResult r = update_apply::ApplyStagedUpdate(box.app, [](const QString&) {}, message);
    box.CheckOutside();
    if (r == update_apply::TApplyResult::Applied)
        fuzz::Fail("a plan was applied without a verified control file", message.toStdString());
    if (ReadAll(box.app + "coriva") != "old program" || ReadAll(box.app + "modelli/a.rtf") != "old template" ||
        update_apply::ReadInstalledRelease(box.app) != "4.10")
        fuzz::Fail("a refused update changed the program's files", message.toStdString());
}

void Version(const QByteArray& input)
{
    const std::string text = input.toStdString();
    TVersionNumber strict;
    const bool release = ParseReleaseVersion(text, strict);
    try {
        const TVersionNumber loose = ParseVersionNumber(text);
        if (release && (loose.Major != strict.Major || loose.Minor != strict.Minor))
            fuzz::Fail("the two version readings disagree", text);
        const bool newer = IsNewerVersion(text, "4.10");
        if (newer != VersionLess(TVersionNumber{4, 10}, loose))
            fuzz::Fail("IsNewerVersion disagrees with the comparison", text);
    } catch (const EConvertError&) {
        if (release)
            fuzz::Fail("a release version the loose reading refuses", text);
    }
    if (release) {
        const std::string back = std::to_string(strict.Major) + "." + std::to_string(strict.Minor);
        TVersionNumber again;
        if (!ParseReleaseVersion(back, again) || again.Major != strict.Major || again.Minor != strict.Minor)
            fuzz::Fail("a release version does not read back", text);
    }
    // installed.release holds the text: what it gives back is a release version or nothing.
    Sandbox box;
    WriteFile(update_apply::InstalledReleasePath(box.app), input);
    const QString installed = update_apply::ReadInstalledRelease(box.app);
    TVersionNumber v;
    if (!installed.isEmpty() && !ParseReleaseVersion(installed.toStdString(), v))
        fuzz::Fail("installed.release gave back a text that is no release version", installed.toStdString());
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    fuzz::TInput in(data, size);
    const int road = in.Byte() % 6;
    const std::string rest = in.Rest();
    const QByteArray bytes(rest.data(), static_cast<qsizetype>(rest.size()));
    try {
        switch (road) {
        case 0: Signature(bytes); break;
        case 1: KeyAndSignature(bytes); break;
        case 2: Plan(bytes); break;
        case 3: Journal(bytes); break;
        case 4: ApplyUnsigned(bytes); break;
        default: Version(bytes); break;
        }
    } catch (const Exception& e) {
        fuzz::Fail("an engine error the readers do not document", e.Message());
    } catch (const std::exception& e) {
        fuzz::Fail("an exception left an update reader", e.what());
    }
    return 0;
}

// Replacing the program's files by a staged update: all or nothing, with the
// replaced files kept until the new ones are in place.
#include <gtest/gtest.h>

#include <QCryptographicHash>
#include <QProcess>

#include <functional>

#include "maintenance/update_test_support.h"

namespace {

using namespace update_test;

// Hex text, not the raw 32 bytes: the digest is a space-separated field of a plan line and is
// compared as text.
QByteArray sha(const QByteArray& data) { return QCryptographicHash::hash(data, QCryptographicHash::Sha256).toHex(); }

// A temporary folder holding an installed program of two files, with helpers that stage an update
// over it and apply it. Each test, or each row of a table, makes its own, so no state passes from
// one case to the next; the folder goes with temp.
struct TStagedWorld {
    QTemporaryDir temp;
    QString AppDir;
    QStringList log;
    // The returned function keeps a pointer to this object and appends to its log, so it must not
    // be called after the world is gone.
    TUpdateLogger Logger() { return [this](const QString& l) { log << l; }; }

    TStagedWorld()
    {
        AppDir = temp.path() + "/";
        WriteFile(AppDir + "coriva", OldProgram);
        // The owner's execute bit is added to whatever permissions the written file got.
        // ReplacesAllFilesAndRemovesStaging needs it: there the plan says exec = false, and the
        // bit can come only from the old file.
        QFile::setPermissions(AppDir + "coriva", QFile::permissions(AppDir + "coriva") | QFileDevice::ExeOwner);
        WriteFile(AppDir + "catalogo/modelli.txt", OldCatalogue);
    }

    // Stages files (name -> content) with a plan that matches them.
    void Stage(const std::vector<std::pair<QString, QByteArray>>& files, bool exec = false)
    {
        // Size and digest are taken from the same bytes that are written, so plan, staged files
        // and control file agree until a test spoils one of them. The exec flag goes to every file
        // of the call.
        std::vector<TPlanEntry> plan;
        for (const auto& [name, data] : files) {
            WriteFile(update_apply::StagedFilesDir(AppDir) + name, data);
            plan.push_back({name, data.size(), sha(data), exec});
        }
        WriteFile(update_apply::PlanPath(AppDir), update_apply::PlanToText(plan));
        // Signed with the private half of the pair whose public half Apply passes, so an unspoiled
        // staging is accepted.
        SignControlFile(plan, MakerKeys().PrivatePem);
    }

    // The control file the files were verified against, signed with privatePem.
    void SignControlFile(const std::vector<TPlanEntry>& plan, const QByteArray& privatePem,
                         const QString& version = "4.11")
    {
        // The version goes both into the signed control file and into the plain release file
        // below; a staging is consistent only while the two are equal. The expiry in 2099 keeps
        // the control file current while the tests run.
        TUpdateControlFile control;
        control.Version = version;
        control.Date = "01/01/2027";
        control.Time = "10:00";
        control.Expires = "31/12/2099";
        for (const TPlanEntry& e : plan)
            control.Files.push_back({e.Name, e.Size, e.Sha256, "01/01/2027", "10:00", e.Executable});
        // One byte array is both written and signed, so the signature covers exactly the bytes on
        // disk; building the text twice would risk a difference.
        const QByteArray text = control.ToText();
        WriteFile(update_apply::StagedControlPath(AppDir), text);
        WriteFile(update_apply::StagedSignaturePath(AppDir), signature::Sign(privatePem, text));
        WriteFile(update_apply::StagedReleasePath(AppDir), version.toLatin1() + "\n");
    }

    update_apply::TApplyResult Apply(QString& message)
    {
        // The last argument replaces the built-in key with the test maker's. Left out, as in the
        // last row of PlanWithoutTheKeysSignatureIsRefused, the same staging is refused.
        return update_apply::ApplyStagedUpdate(AppDir, Logger(), message, MakerKeys().PublicKey);
    }

    // Covers the two files the constructor installs, and the execute bit as well as the contents:
    // a restore that lost the bit would leave a program that can't be started. Files a test adds
    // need checks of their own.
    void ExpectOld() const
    {
        EXPECT_EQ(ReadFile(AppDir + "coriva"), OldProgram);
        EXPECT_EQ(ReadFile(AppDir + "catalogo/modelli.txt"), OldCatalogue);
        EXPECT_TRUE(QFileInfo(AppDir + "coriva").isExecutable());
    }
};

TEST(UpdateApply, ReplacesAllFilesAndRemovesStaging)
{
    TStagedWorld w;
    // Two files replace old ones; the third is new and its folder nuovi doesn't exist yet. All
    // three count in the message below.
    w.Stage({{"coriva", NewProgram}, {"catalogo/modelli.txt", NewCatalogue}, {"nuovi/extra.txt", "extra"}});
    QString message;
    EXPECT_EQ(w.Apply(message), update_apply::TApplyResult::Applied);
    EXPECT_EQ(message, "update applied: 3 file(s) replaced");
    EXPECT_EQ(ReadFile(w.AppDir + "coriva"), NewProgram);
    EXPECT_TRUE(QFileInfo(w.AppDir + "coriva").isExecutable()) << "keeps the old file's permissions";
    EXPECT_EQ(ReadFile(w.AppDir + "catalogo/modelli.txt"), NewCatalogue);
    EXPECT_EQ(ReadFile(w.AppDir + "nuovi/extra.txt"), "extra");
    EXPECT_FALSE(QFileInfo::exists(update_apply::StagingDir(w.AppDir)));
    EXPECT_TRUE(w.log.contains("replaced coriva"));
}

TEST(UpdateApply, NewProgramFileBecomesExecutable)
{
    TStagedWorld w;
    // No old coriva-nuovo exists to take permissions from, so the execute bit can come only from
    // the plan's flag.
    w.Stage({{"coriva-nuovo", "#!/bin/sh\n"}}, true);
    QString message;
    ASSERT_EQ(w.Apply(message), update_apply::TApplyResult::Applied);
    EXPECT_TRUE(QFileInfo(w.AppDir + "coriva-nuovo").isExecutable());
}

TEST(UpdateApply, FailedReplacementPutsEveryFileBack)
{
    struct Row {
        const char* name;
        std::function<void(TStagedWorld&)> block;
    };
    const Row rows[] = {
        // "sub" exists as a file, so sub/b.txt cannot get its folder.
        {"folder blocked by a file", [](TStagedWorld& w) { WriteFile(w.AppDir + "sub", "I am a file"); }},
        // A folder stands where a file must go.
        {"folder in the way", [](TStagedWorld& w) { WriteFile(w.AppDir + "sub/b.txt/inside", "x"); }},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        TStagedWorld w;
        // The obstacle is put in the program's folder, not in the staging, so the staged files
        // still match their plan and the failure comes only while files are being replaced.
        row.block(w);
        // The file that can't be placed stands last, after two replacements and one addition that
        // the rollback has to undo.
        w.Stage({{"coriva", NewProgram}, {"catalogo/modelli.txt", NewCatalogue}, {"added.txt", "new"},
                 {"sub/b.txt", "b"}});
        QString message;
        EXPECT_EQ(w.Apply(message),
                  update_apply::TApplyResult::RolledBack);
        EXPECT_TRUE(message.endsWith("; every file put back")) << message.toStdString();
        w.ExpectOld();
        EXPECT_FALSE(QFileInfo::exists(w.AppDir + "added.txt")) << "a file the update added is removed again";
        EXPECT_FALSE(QFileInfo::exists(update_apply::JournalPath(w.AppDir)));
        // Proves that coriva had really been replaced and was put back; ExpectOld alone would also
        // pass if no file had been touched.
        EXPECT_TRUE(w.log.contains("rollback: restored coriva"));
    }
}

TEST(UpdateApply, StagedFileThatDiffersFromThePlanChangesNothing)
{
    TStagedWorld w;
    w.Stage({{"coriva", NewProgram}, {"catalogo/modelli.txt", NewCatalogue}});
    // Plan and signed control file still agree with each other here; only the staged bytes differ,
    // so the refusal has to come from checking the file itself.
    WriteFile(update_apply::StagedFilesDir(w.AppDir) + "catalogo/modelli.txt", "swapped after the check!");
    QString message;
    EXPECT_EQ(w.Apply(message), update_apply::TApplyResult::Refused);
    w.ExpectOld();
    EXPECT_FALSE(QFileInfo::exists(update_apply::StagingDir(w.AppDir)));
}

TEST(UpdateApply, NothingStagedWithoutAPlan)
{
    TStagedWorld w;
    WriteFile(update_apply::StagedFilesDir(w.AppDir) + "coriva", NewProgram);  // an unfinished download
    QString message;
    EXPECT_EQ(w.Apply(message),
              update_apply::TApplyResult::NothingStaged);
    w.ExpectOld();
}

TEST(UpdateApply, InterruptedReplacementIsRolledBackFirst)
{
    // An earlier run moved coriva to backup/ and put the new one in place,
    // added added.txt, then stopped (power cut) before finishing.
    TStagedWorld w;
    WriteFile(update_apply::BackupDir(w.AppDir) + "coriva", OldProgram);
    WriteFile(w.AppDir + "coriva", NewProgram);
    WriteFile(w.AppDir + "added.txt", "new");
    // R marks a file whose old version is in backup/, N one that had no old version. The last line
    // breaks off in the middle of a name, as a power cut can leave it: catalogo/mod has no backup,
    // and recovery must still succeed and leave catalogo/modelli.txt alone.
    WriteFile(update_apply::JournalPath(w.AppDir), "R coriva\nN added.txt\nR catalogo/mod");
    EXPECT_TRUE(update_apply::RecoverInterrupted(w.AppDir, w.Logger())) << w.log.join("|").toStdString();
    EXPECT_EQ(ReadFile(w.AppDir + "coriva"), OldProgram);
    EXPECT_EQ(ReadFile(w.AppDir + "catalogo/modelli.txt"), OldCatalogue);
    EXPECT_FALSE(QFileInfo::exists(w.AppDir + "added.txt"));
    EXPECT_FALSE(QFileInfo::exists(update_apply::JournalPath(w.AppDir)));
}

TEST(UpdateApply, PlanTextReadsBackAndRefusesUnsafeNames)
{
    // A plan line holds size, digest, execute flag and name. The name comes last, so the space in
    // "a b/c.txt" must survive; the second entry covers a file of 0 bytes.
    const std::vector<TPlanEntry> plan = {{"a b/c.txt", 12, sha("x"), true}, {"d", 0, sha(""), false}};
    const std::vector<TPlanEntry> back = update_apply::PlanFromText(update_apply::PlanToText(plan));
    ASSERT_EQ(back.size(), 2u);
    EXPECT_EQ(back[0].Name, "a b/c.txt");
    EXPECT_EQ(back[0].Size, 12);
    EXPECT_EQ(back[0].Sha256, sha("x"));
    EXPECT_TRUE(back[0].Executable);
    EXPECT_FALSE(back[1].Executable);
    // Each line has a single defect: a name that climbs out of the folder, a size that isn't a
    // number, and "2" where a digest belongs.
    for (const QByteArray& line : {"1 " + sha("x") + " 0 ../x\n", "x " + sha("x") + " 0 a\n", QByteArray("1 2 0 a\n")})
        EXPECT_THROW(update_apply::PlanFromText(line), EUpdateError) << line.toStdString();
}

// Only a plan whose staged control file is signed with the key, and lists
// every file of the plan as it is, is applied; the updater's key is the
// built-in one, so a release staged with another key never reaches the folder.
TEST(UpdateApply, PlanWithoutTheKeysSignatureIsRefused)
{
    const TKeyPair other = signature::GenerateKeyPair();
    struct Row {
        const char* name;
        // Runs after Stage, so each row starts from a staging that would be applied and breaks one
        // thing in it.
        std::function<void(TStagedWorld&)> spoil;
        bool builtInKey;
    };
    const std::vector<Row> rows = {
        {"no control file", [](TStagedWorld& w) { QFile::remove(update_apply::StagedControlPath(w.AppDir)); }, false},
        {"no signature", [](TStagedWorld& w) { QFile::remove(update_apply::StagedSignaturePath(w.AppDir)); }, false},
        {"signed with another key",
         [&other](TStagedWorld& w) {
             // The plan is read back unchanged, so the new control file lists the right files and
             // the signature is valid for its text; only the key is wrong.
             w.SignControlFile(update_apply::PlanFromText(ReadFile(update_apply::PlanPath(w.AppDir))), other.PrivatePem);
         },
         false},
        {"a plan line the control file does not list",
         [](TStagedWorld& w) {
             WriteFile(update_apply::StagedFilesDir(w.AppDir) + "extra", "smuggled");
             QByteArray plan = ReadFile(update_apply::PlanPath(w.AppDir));
             // The size 8 and the digest are those of "smuggled", so the line agrees with its
             // staged file and only the signed list can give it away.
             plan += "8 " + sha("smuggled") + " 1 extra\n";
             WriteFile(update_apply::PlanPath(w.AppDir), plan);
         },
         false},
        {"a plan line made executable",
         [](TStagedWorld& w) {
             std::vector<TPlanEntry> plan = update_apply::PlanFromText(ReadFile(update_apply::PlanPath(w.AppDir)));
             // Entry 0 is the catalogue, staged first below. Its size and digest still match; only
             // the flag departs from the signed one.
             plan[0].Executable = true;
             WriteFile(update_apply::PlanPath(w.AppDir), update_apply::PlanToText(plan));
         },
         false},
        {"another release than signed",
         [](TStagedWorld& w) { WriteFile(update_apply::StagedReleasePath(w.AppDir), "9.0\n"); }, false},
        {"the test maker's key, applied with the built-in key", [](TStagedWorld&) {}, true},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        TStagedWorld w;
        w.Stage({{"catalogo/modelli.txt", NewCatalogue}, {"coriva", NewProgram}});
        row.spoil(w);
        QString message;
        const update_apply::TApplyResult result =
            row.builtInKey ? update_apply::ApplyStagedUpdate(w.AppDir, w.Logger(), message) : w.Apply(message);
        EXPECT_EQ(result, update_apply::TApplyResult::Refused) << message.toStdString();
        EXPECT_TRUE(message.contains("discarded")) << message.toStdString();
        w.ExpectOld();
        EXPECT_FALSE(QFileInfo::exists(w.AppDir + "extra"));
        EXPECT_FALSE(QFileInfo::exists(update_apply::StagingDir(w.AppDir)));
    }
}

// Killed right before the journal goes: every file is rolled back at the next
// start, and so is the record of the installed release (put back, or removed
// when there was none), so that the release is offered again.
TEST(UpdateApply, KillBeforeTheJournalGoesRollsBackTheRecordToo)
{
    for (const bool hadRecord : {true, false}) {
        SCOPED_TRACE(hadRecord ? "record 4.10 before" : "no record before");
        TStagedWorld w;
        if (hadRecord)
            WriteFile(update_apply::InstalledReleasePath(w.AppDir), "4.10\n");
        w.Stage({{"coriva", NewProgram}, {"catalogo/modelli.txt", NewCatalogue}});
        // Returning false makes the apply stop just before it removes the journal, which stands in
        // for the kill.
        update_apply::SetBeforeJournalRemovalHook([] { return false; });
        QString message;
        // The result is left unchecked; what counts is the state on disk, asserted below.
        w.Apply(message);
        // The hook isn't part of the world and would outlast it, so it is cleared before anything
        // else can apply an update.
        update_apply::SetBeforeJournalRemovalHook({});
        // The state a kill leaves: new files, new record, the journal.
        ASSERT_EQ(ReadFile(w.AppDir + "coriva"), NewProgram);
        ASSERT_EQ(update_apply::ReadInstalledRelease(w.AppDir), "4.11");
        ASSERT_TRUE(QFileInfo::exists(update_apply::JournalPath(w.AppDir)));

        EXPECT_TRUE(update_apply::RecoverAtStart(w.AppDir));
        w.ExpectOld();
        EXPECT_EQ(update_apply::ReadInstalledRelease(w.AppDir), hadRecord ? "4.10" : "");
        // An empty release could also mean an empty file, so this tells a removed record from a
        // blank one.
        EXPECT_EQ(QFileInfo::exists(update_apply::InstalledReleasePath(w.AppDir)), hadRecord);
        EXPECT_FALSE(QFileInfo::exists(update_apply::StagingDir(w.AppDir)));
    }
}

} // namespace

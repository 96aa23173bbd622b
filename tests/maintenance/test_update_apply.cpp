// Replacing the program's files by a staged update: all or nothing, with the
// replaced files kept until the new ones are in place.
#include <gtest/gtest.h>

#include <QCryptographicHash>
#include <QProcess>

#include "maintenance/update_test_support.h"

namespace {

using namespace update_test;

QByteArray sha(const QByteArray& data) { return QCryptographicHash::hash(data, QCryptographicHash::Sha256).toHex(); }

struct TStagedWorld {
    QTemporaryDir temp;
    QString AppDir;
    QStringList log;
    TUpdateLogger Logger() { return [this](const QString& l) { log << l; }; }

    TStagedWorld()
    {
        AppDir = temp.path() + "/";
        WriteFile(AppDir + "coriva", OldProgram);
        QFile::setPermissions(AppDir + "coriva", QFile::permissions(AppDir + "coriva") | QFileDevice::ExeOwner);
        WriteFile(AppDir + "catalogo/modelli.txt", OldCatalogue);
    }

    // Stages files (name -> content) with a plan that matches them.
    void Stage(const std::vector<std::pair<QString, QByteArray>>& files, bool exec = false)
    {
        std::vector<TPlanEntry> plan;
        for (const auto& [name, data] : files) {
            WriteFile(update_apply::StagedFilesDir(AppDir) + name, data);
            plan.push_back({name, data.size(), sha(data), exec});
        }
        WriteFile(update_apply::PlanPath(AppDir), update_apply::PlanToText(plan));
    }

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
    w.Stage({{"coriva", NewProgram}, {"catalogo/modelli.txt", NewCatalogue}, {"nuovi/extra.txt", "extra"}});
    QString message;
    EXPECT_EQ(update_apply::ApplyStagedUpdate(w.AppDir, w.Logger(), message), update_apply::TApplyResult::Applied);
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
    w.Stage({{"coriva-nuovo", "#!/bin/sh\n"}}, true);
    QString message;
    ASSERT_EQ(update_apply::ApplyStagedUpdate(w.AppDir, w.Logger(), message), update_apply::TApplyResult::Applied);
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
        row.block(w);
        w.Stage({{"coriva", NewProgram}, {"catalogo/modelli.txt", NewCatalogue}, {"added.txt", "new"},
                 {"sub/b.txt", "b"}});
        QString message;
        EXPECT_EQ(update_apply::ApplyStagedUpdate(w.AppDir, w.Logger(), message),
                  update_apply::TApplyResult::RolledBack);
        EXPECT_TRUE(message.endsWith("; every file put back")) << message.toStdString();
        w.ExpectOld();
        EXPECT_FALSE(QFileInfo::exists(w.AppDir + "added.txt")) << "a file the update added is removed again";
        EXPECT_FALSE(QFileInfo::exists(update_apply::JournalPath(w.AppDir)));
        EXPECT_TRUE(w.log.contains("rollback: restored coriva"));
    }
}

TEST(UpdateApply, StagedFileThatDiffersFromThePlanChangesNothing)
{
    TStagedWorld w;
    w.Stage({{"coriva", NewProgram}, {"catalogo/modelli.txt", NewCatalogue}});
    WriteFile(update_apply::StagedFilesDir(w.AppDir) + "catalogo/modelli.txt", "swapped after the check!");
    QString message;
    EXPECT_EQ(update_apply::ApplyStagedUpdate(w.AppDir, w.Logger(), message), update_apply::TApplyResult::Refused);
    w.ExpectOld();
    EXPECT_FALSE(QFileInfo::exists(update_apply::StagingDir(w.AppDir)));
}

TEST(UpdateApply, NothingStagedWithoutAPlan)
{
    TStagedWorld w;
    WriteFile(update_apply::StagedFilesDir(w.AppDir) + "coriva", NewProgram);  // an unfinished download
    QString message;
    EXPECT_EQ(update_apply::ApplyStagedUpdate(w.AppDir, w.Logger(), message),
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
    WriteFile(update_apply::JournalPath(w.AppDir), "R coriva\nN added.txt\nR catalogo/mod");
    EXPECT_TRUE(update_apply::RecoverInterrupted(w.AppDir, w.Logger())) << w.log.join("|").toStdString();
    EXPECT_EQ(ReadFile(w.AppDir + "coriva"), OldProgram);
    EXPECT_EQ(ReadFile(w.AppDir + "catalogo/modelli.txt"), OldCatalogue);
    EXPECT_FALSE(QFileInfo::exists(w.AppDir + "added.txt"));
    EXPECT_FALSE(QFileInfo::exists(update_apply::JournalPath(w.AppDir)));
}

TEST(UpdateApply, PlanTextReadsBackAndRefusesUnsafeNames)
{
    const std::vector<TPlanEntry> plan = {{"a b/c.txt", 12, sha("x"), true}, {"d", 0, sha(""), false}};
    const std::vector<TPlanEntry> back = update_apply::PlanFromText(update_apply::PlanToText(plan));
    ASSERT_EQ(back.size(), 2u);
    EXPECT_EQ(back[0].Name, "a b/c.txt");
    EXPECT_EQ(back[0].Size, 12);
    EXPECT_EQ(back[0].Sha256, sha("x"));
    EXPECT_TRUE(back[0].Executable);
    EXPECT_FALSE(back[1].Executable);
    for (const QByteArray& line : {"1 " + sha("x") + " 0 ../x\n", "x " + sha("x") + " 0 a\n", QByteArray("1 2 0 a\n")})
        EXPECT_THROW(update_apply::PlanFromText(line), EUpdateError) << line.toStdString();
}

} // namespace

// The data module's writes, interrupted at each of their steps: the shutdown
// (ici.txt, alie.txt, CORIVA.XML) and the first start (the store created and
// filled with the shipped catalogue). A program killed at a step leaves every
// kept file whole, old or new; a step that fails is reported and leaves the
// file it was writing as it was; the next start reads everything.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <vector>

#include <QTemporaryDir>

#include "app/app_fixture.h"
#include "app/crash_check.h"
#include "app/crash_support.h"
#include "app/datamodule.h"

using namespace crashtest;

namespace {

void AddRow(TMemTable& t, const std::vector<std::pair<const char*, const char*>>& values)
{
    t.Append();
    for (const auto& [field, value] : values)
        t.FieldByName(field)->SetAsString(value);
    t.Post();
}

// A program folder after one earlier session: settings, both tables' files,
// the store with its catalogue.
class ShutdownCrash : public ::testing::Test {
protected:
    apptest::ProgramFolder base;

    void SetUp() override
    {
        Tdm d(base.path);
        d.Start();
        Ente = TEnte();
        Ente.Denominazione = "COMUNE DI VALLEVERDE";
        Ente.Citta = "VALLEVERDE";
        Ente.Sindaco = "Mario Rossi";
        AddRow(d.mtICI, {{"ZONA", "A1"}, {"DEST", "Residenziale"}, {"VALMQ", "120,00"}});
        AddRow(d.mtALIE, {{"FG", "12"}, {"PART", "345"}, {"DESCR", "Terreno"}});
        ASSERT_TRUE(d.Shutdown().empty());
    }

    // The session under test, on a copy of the base folder: the person
    // changed the settings and both tables, then the program ends.
    static std::vector<std::string> Session(const QString& folder, std::function<bool(const Step&)> handler,
                                            std::vector<Step>* steps = nullptr)
    {
        Tdm d(folder);
        d.Start();
        EXPECT_TRUE(d.Messages().empty());
        Ente.Sindaco = "Giulia Verdi";
        Ente.Indirizzo = "Piazza dell'Unit\xE0 1";
        d.mtICI.EmptyTable();
        AddRow(d.mtICI, {{"ZONA", "B2"}, {"DEST", "Artigianale"}, {"VALMQ", "80,50"}});
        AddRow(d.mtICI, {{"ZONA", "C3"}, {"DEST", "Agricola"}});
        AddRow(d.mtALIE, {{"FG", "7"}, {"PART", "8"}, {"SUB", "2"}, {"DESCR", "Magazzino"}, {"RENDITA", "1.200,00"}});
        d.ttPRATICHE.Last();
        StepWatch watch(folder, std::move(handler));
        std::vector<std::string> errors = d.Shutdown();
        if (steps)
            *steps = watch.Steps();
        return errors;
    }

    QString Copy(QTemporaryDir& dir) const
    {
        CopyFolder(base.path, dir.path());
        return dir.path() + '/';
    }
};

TEST_F(ShutdownCrash, KilledAtEachWriteStepLeavesEveryFileWhole)
{
    const TKept before = ReadCopy(base.path);
    ASSERT_EQ(before.files.size(), 3u);

    // The whole shutdown, copying the folder at every step: what a kill
    // right before that step leaves.
    QTemporaryDir run;
    const QString folder = Copy(run);
    std::vector<std::unique_ptr<QTemporaryDir>> killed;
    std::vector<Step> steps;
    const auto errors = Session(folder, [&](const Step&) {
        killed.push_back(std::make_unique<QTemporaryDir>());
        CopyFolder(folder, killed.back()->path());
        return true;
    }, &steps);
    ASSERT_TRUE(errors.empty()) << errors.front();
    const TKept after = ReadCopy(folder);

    // Each kept file changed and was put in place whole.
    for (const char* name : kKeptFiles) {
        EXPECT_NE(before.files.at(name), after.files.at(name)) << name;
        EXPECT_TRUE(std::any_of(steps.begin(), steps.end(),
                                [&](const Step& s) { return s.kind == Step::File && !s.temporary && s.target == name; }))
            << name << " was not replaced whole";
    }
    ASSERT_EQ(killed.size(), steps.size());
    for (std::size_t k = 0; k < killed.size(); ++k) {
        SCOPED_TRACE("killed before step " + std::to_string(k + 1) + ": " + Describe(steps[k]));
        ExpectOldOrNew(StartAndRead(killed[k]->path()), before, after);
    }
}

TEST_F(ShutdownCrash, FailedWriteStepIsReportedAndKeepsTheOldFile)
{
    const TKept before = ReadCopy(base.path);
    std::vector<Step> steps;
    {
        QTemporaryDir run;
        Session(Copy(run), {}, &steps);
    }
    QTemporaryDir whole;
    const QString wholeFolder = Copy(whole);
    Session(wholeFolder, {});
    const TKept after = ReadCopy(wholeFolder);

    ASSERT_FALSE(steps.empty());
    for (std::size_t k = 0; k < steps.size(); ++k) {
        SCOPED_TRACE("step " + std::to_string(k + 1) + " fails: " + Describe(steps[k]));
        QTemporaryDir run;
        const QString folder = Copy(run);
        const auto errors = Session(folder, FailAt(static_cast<int>(k + 1)));
        if (steps[k].kind == Step::File) {
            // Reported, naming the file; that file keeps its old content and
            // the later steps still ran.
            ASSERT_EQ(errors.size(), 1u);
            EXPECT_NE(errors[0].find(QFileInfo(steps[k].target).fileName().toStdString()), std::string::npos)
                << errors[0];
            const TKept left = StartAndRead(folder);
            for (const char* name : kKeptFiles)
                EXPECT_EQ(left.files.at(name), (steps[k].target == name ? before : after).files.at(name)) << name;
            ExpectOldOrNew(left, before, after);
        } else {
            ExpectOldOrNew(StartAndRead(folder), before, after);
        }
    }
}

// The first start creates the store and fills it with the shipped catalogue.
TEST(FirstStartCrash, KilledOrFailedAtEachStoreCommitTheNextStartHasTheWholeCatalogue)
{
    std::vector<Step> steps;
    std::vector<std::unique_ptr<QTemporaryDir>> killed;
    apptest::ProgramFolder first;
    {
        Tdm d(first.path);
        StepWatch watch(first.path, [&](const Step&) {
            killed.push_back(std::make_unique<QTemporaryDir>());
            CopyFolder(first.path, killed.back()->path());
            return true;
        });
        d.Start();
        steps = watch.Steps();
    }
    const TKept none;  // an empty program folder: no file, no settings, no archive
    const TKept after = ReadCopy(first.path);
    ASSERT_GT(after.manif, 0);
    ASSERT_FALSE(steps.empty());
    for (std::size_t k = 0; k < steps.size(); ++k) {
        SCOPED_TRACE("killed before step " + std::to_string(k + 1) + ": " + Describe(steps[k]));
        ExpectOldOrNew(StartAndRead(killed[k]->path()), none, after);
    }
    for (std::size_t k = 0; k < steps.size(); ++k) {
        SCOPED_TRACE("step " + std::to_string(k + 1) + " fails: " + Describe(steps[k]));
        apptest::ProgramFolder folder;
        {
            Tdm d(folder.path);
            StepWatch watch(folder.path, FailAt(static_cast<int>(k + 1)));
            // A store that cannot be set up is an error of the start, never a
            // half catalogue.
            try {
                d.Start();
                ADD_FAILURE() << "the start went on after a failed commit";
            } catch (const EDataError&) {
            }
        }
        ExpectOldOrNew(StartAndRead(folder.path), none, after);
    }
}

} // namespace

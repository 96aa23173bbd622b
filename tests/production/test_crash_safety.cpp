// A poster run followed by the shutdown, interrupted at each of its write
// steps (every file replaced, every store commit). Killed at a step, the
// program leaves the store, the archive, the remembered answers, the settings
// file, ici.txt and alie.txt each old or new and whole, and every working file
// it has written whole; the next start reads them. A step that fails ends the
// run with a message or an error, never as a success, and loses nothing.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <vector>

#include <QImage>
#include <QTemporaryDir>

#include "app/crash_check.h"
#include "app/crash_support.h"
#include "text/cp1252.h"
#include "test_poster_support.h"

using namespace crashtest;
using namespace postertest;

namespace {

enum class Decoration { None, Theme, PictureWithCoatOfArms };

struct Scenario {
    const char* name;
    int templateId;  // 0: from the first archived text
    std::map<std::string, std::string> answers;
    bool newIciRows;
    bool archive;
    Decoration decoration;
};

const Scenario kScenarios[] = {
    {"questions_archived_no_decoration", 1, {{"ORA", "16:45"}, {"NOTA", "nuova nota"}}, false, true,
     Decoration::None},
    {"table_theme", 2, {}, true, true, Decoration::Theme},
    {"from_archive_picture_and_coat_of_arms", 0, {}, false, false, Decoration::PictureWithCoatOfArms},
};

void PrintTo(const Scenario& s, std::ostream* os) { *os << s.name; }

class PosterCrash : public ::testing::TestWithParam<Scenario> {
protected:
    // The program folder after an earlier session: answers remembered, one
    // archived text, rows in mtICI, the settings written.
    TPosterFolder base;

    void SetUp() override
    {
        ASSERT_TRUE(QDir().mkpath(base.Path() + "pictures"));
        QImage picture(60, 40, QImage::Format_RGB32);
        picture.fill(QColor(200, 230, 255));
        ASSERT_TRUE(picture.save(PicturePath()));
        QImage logo(20, 20, QImage::Format_RGB32);
        logo.fill(Qt::red);
        ASSERT_TRUE(logo.save(LogoPath()));

        Tdm& d = *base.dm;
        base.SelectTemplate(1);
        TScriptedUi ui;
        ui.Answers = {{"ORA", "10:30"}};
        ui.Review = {true, true, false};
        ASSERT_TRUE(production::CreaManifesto(d, ui, true));
        AddIciRow(d.mtICI, "A1", "Residenziale", "120,00");
        ASSERT_TRUE(d.Shutdown().empty());
        base.dm.reset();
    }

    // Pictures outside the copies, so that the settings name the same files
    // in every copy.
    QString PicturePath() const { return base.Path() + "pictures/sfondo.png"; }
    QString LogoPath() const { return base.Path() + "pictures/stemma.png"; }

    QString Copy(QTemporaryDir& dir) const
    {
        CopyFolder(base.Path(), dir.path());
        QDir(dir.path() + "/pictures").removeRecursively();
        return dir.path() + '/';
    }

    struct Outcome {
        bool result = false;
        bool threw = false;
        std::vector<production::TPosterMessage> shown;
        std::vector<std::string> shutdownErrors;
        std::vector<Step> steps;
    };

    // The session under test: the person changed the settings earlier, makes
    // the scenario's poster, and ends the program.
    Outcome Session(const QString& folder, std::function<bool(const Step&)> handler)
    {
        const Scenario& s = GetParam();
        Outcome o;
        Tdm d(folder);
        d.Start();
        EXPECT_TRUE(d.Messages().empty());
        Ente.Sindaco = "Giulia Verdi";
        Ente.Logo = text::Utf8ToCp1252Lossy(LogoPath().toStdString());
        Ente.LastGrafica = text::Utf8ToCp1252Lossy(PicturePath().toStdString());

        TScriptedUi ui;
        ui.Answers = s.answers;
        ui.Review = {true, s.archive, false};
        if (s.newIciRows)
            ui.OnTable = [](int, TMemTable& t) {
                t.EmptyTable();
                AddIciRow(t, "B2", "Artigianale", "80,50");
                AddIciRow(t, "C3", "Agricola", "");
            };
        ui.AskAnswers = {s.decoration != Decoration::None};
        if (s.decoration == Decoration::Theme)
            ui.OnTheme = [](const production::TThemeRequest& request) {
                production::TThemeResult r;
                r.Ok = request.Modelli->LocateText("NOME", "AZZURRO");
                return r;
            };
        if (s.decoration == Decoration::PictureWithCoatOfArms)
            ui.Theme = {true, PicturePath(), true, std::nullopt};

        if (s.templateId) {
            EXPECT_TRUE(d.ttPRATICHE.Locate("ID_PRATICA", 1));
            EXPECT_TRUE(d.ttMANIF.Locate("ID_MANIF", s.templateId));
        } else {
            d.ttARCHIVIO.First();
        }
        StepWatch watch(folder, std::move(handler));
        try {
            o.result = production::CreaManifesto(d, ui, s.templateId != 0);
        } catch (const Exception&) {
            o.threw = true;
        }
        o.shown = ui.Shown;
        o.shutdownErrors = d.Shutdown();
        o.steps = watch.Steps();
        return o;
    }
};

TEST_P(PosterCrash, KilledAtEachWriteStepLeavesEveryStoredFileWhole)
{
    const TKept before = ReadCopy(base.Path());

    QTemporaryDir run;
    const QString folder = Copy(run);
    std::vector<std::unique_ptr<QTemporaryDir>> killed;
    const Outcome o = Session(folder, [&](const Step&) {
        killed.push_back(std::make_unique<QTemporaryDir>());
        CopyFolder(folder, killed.back()->path());
        return true;
    });
    ASSERT_TRUE(o.result);
    ASSERT_TRUE(o.shutdownErrors.empty()) << o.shutdownErrors.front();
    const TKept after = ReadCopy(folder);
    ExpectWholeWorkingFiles(folder);

    // What changed was written whole: the kept files and the working files
    // put in place whole, the archive and the answers through a commit.
    for (const char* name : {"ici.txt", "alie.txt", "CORIVA.XML", "foreg.rtf", "foreg.pdf", "manifesto.pdf"})
        EXPECT_TRUE(std::any_of(o.steps.begin(), o.steps.end(),
                                [&](const Step& s) { return s.kind == Step::File && !s.temporary && s.target == name; }))
            << name << " was not replaced whole";
    if (GetParam().archive) {
        EXPECT_EQ(after.archivio.size(), before.archivio.size() + 1);
    }
    EXPECT_EQ(after.archivio.size() != before.archivio.size() || after.stored != before.stored,
              std::any_of(o.steps.begin(), o.steps.end(), [](const Step& s) { return s.kind == Step::Commit; }));

    ASSERT_EQ(killed.size(), o.steps.size());
    for (std::size_t k = 0; k < killed.size(); ++k) {
        SCOPED_TRACE("killed before step " + std::to_string(k + 1) + ": " + Describe(o.steps[k]));
        const QString left = killed[k]->path() + '/';
        ExpectWholeWorkingFiles(left);
        ExpectOldOrNew(StartAndRead(left), before, after);
    }
}

TEST_P(PosterCrash, FailedWriteStepEndsTheRunVisiblyAndLosesNothing)
{
    const TKept before = ReadCopy(base.Path());
    std::vector<Step> steps;
    TKept after;
    {
        QTemporaryDir run;
        const QString folder = Copy(run);
        const Outcome o = Session(folder, {});
        ASSERT_TRUE(o.result);
        steps = o.steps;
        after = ReadCopy(folder);
    }
    for (std::size_t k = 0; k < steps.size(); ++k) {
        SCOPED_TRACE("step " + std::to_string(k + 1) + " fails: " + Describe(steps[k]));
        QTemporaryDir run;
        const QString folder = Copy(run);
        const Outcome o = Session(folder, FailAt(static_cast<int>(k + 1)));
        ASSERT_EQ(o.steps.size() > k ? Describe(o.steps[k]) : std::string(), Describe(steps[k]));
        const bool inShutdown = std::find(std::begin(kKeptFiles), std::end(kKeptFiles), steps[k].target)
                                != std::end(kKeptFiles);
        if (inShutdown) {
            EXPECT_TRUE(o.result);
            EXPECT_EQ(o.shutdownErrors.size(), 1u);
        } else {
            // The poster run stopped with a message or an error, not as a success.
            EXPECT_FALSE(o.result);
            EXPECT_TRUE(o.threw || !o.shown.empty());
            EXPECT_TRUE(o.shutdownErrors.empty()) << o.shutdownErrors.front();
        }
        ExpectWholeWorkingFiles(folder);
        ExpectOldOrNew(StartAndRead(folder), before, after);
    }
}

INSTANTIATE_TEST_SUITE_P(Scenarios, PosterCrash, ::testing::ValuesIn(kScenarios),
                         [](const ::testing::TestParamInfo<Scenario>& i) { return std::string(i.param.name); });

} // namespace

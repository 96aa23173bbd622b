// The software update reached in the real program: through "Sì" to the
// question at start and through the navigator's "Aggiornamento software",
// each time checking a signed release served on 127.0.0.1.
#include "program/program_test_support.h"

#include <cmath>

#include <QLabel>
#include <QPushButton>
#include <QToolButton>

#include "app/datamodule.h"
#include "app/version.h"
#include "maintenance/update_test_support.h"
#include "maintenance/windows/dlg_update.h"
#include "text/clock.h"

namespace {

using programtest::RunRealProgram;
using programtest::TShippedFolder;

const QString kUpdateQuestion = QString::fromUtf8("Si vuole verificare se esistono versioni più aggiornate del software ?");

// A release of the version the program already has, signed by the maker's
// test key: the check reads it and says that no update is needed.
struct TLocalRelease {
    update_test::TUpdateWorld World{QString::fromLatin1(ProgramVersion)};
    // Every update dialog the program opened, with what it showed when it was
    // closed through "Uscita".
    struct TSeen {
        QString Title;
        bool AutoStart = false;
        QString Status;
    };
    std::vector<TSeen> Seen;

    // The program's update dialogs go to the local server with the test key.
    void Prepare(TProgramOptions& options)
    {
        options.PrepareUpdate = [this](TdlgUpdate& dialog) {
            TUpdateSettings settings;
            settings.Url = World.ControlUrl();
            settings.PublicKey = update_test::MakerKeys().PublicKey;
            dialog.SetUpdateSettings(settings);
            dialog.WebUpdate1.TransferTimeoutMs = 10000;
            Seen.push_back({dialog.windowTitle(), dialog.AutoStart, {}});
        };
    }

    // Hands modal dialogs over: the update dialog is left to run its check
    // by itself and then closed with "Uscita" as the clerk would; any other
    // (the notices of the month) is closed.
    void Handle(guitest::TModalCloser& closer)
    {
        closer.Handler = [this](QWidget* w) {
            auto* dialog = qobject_cast<TdlgUpdate*>(w);
            if (!dialog) {
                w->close();
                return;
            }
            auto* poll = new QTimer(dialog);
            poll->setInterval(20);
            QObject::connect(poll, &QTimer::timeout, dialog, [this, dialog, poll] {
                if (dialog->Running() || !World.Server->Requests().contains("update.inf"))
                    return;
                poll->stop();
                if (!Seen.empty())
                    Seen.back().Status = dialog->findChild<QLabel*>("lblStatus")->text();
                guitest::Click(dialog->findChild<QPushButton*>("btnUscita"));
            });
            poll->start();
        };
    }
};

TEST(RealProgramUpdate, YesAtStartOpensTheUpdateDialogWhichChecksTheServer)
{
    TShippedFolder folder;
    TLocalRelease release;
    guitest::TScriptedBoxes boxes;
    // First start: the update question (Yes); at the end the exit question (Yes).
    boxes.Answers = {true, true};
    guitest::TModalCloser closer;
    release.Handle(closer);
    text::TDateTime lastUpdate = 0;
    const int result = RunRealProgram(
        folder.Path(),
        [&](TfrmMain& window, Tdm& data) {
            lastUpdate = data.LastUpdate;
            window.navUscita->click();
        },
        [&](TProgramOptions& options) { release.Prepare(options); });
    EXPECT_EQ(result, 0);
    ASSERT_GE(boxes.Calls.size(), 3u);
    EXPECT_EQ(boxes.Calls[0].Caption, "Verifica aggiornamenti");
    EXPECT_EQ(boxes.Calls[0].Text, kUpdateQuestion);
    // The dialog opened and started the check by itself against the local
    // server; the signed control file was read and the version rule answered.
    ASSERT_EQ(release.Seen.size(), 1u);
    EXPECT_EQ(release.Seen[0].Title, "Aggiornamento automatico");
    EXPECT_TRUE(release.Seen[0].AutoStart);
    EXPECT_TRUE(release.World.Server->Requests().contains("update.inf"));
    EXPECT_TRUE(release.World.Server->Requests().contains("update.inf.sig"));
    EXPECT_EQ(boxes.Calls[1].Caption, "Aggiornamento");
    EXPECT_EQ(boxes.Calls[1].Text, QString::fromUtf8(MsgNotNecessary));
    for (const guitest::TBoxCall& call : boxes.Calls)
        EXPECT_NE(call.Text, QStringLiteral("Funzione non ancora disponibile"));
    // The question is not asked again for a week.
    EXPECT_EQ(lastUpdate, std::floor(text::Date()));
    EXPECT_EQ(boxes.Calls.back().Caption, "Fine programma");
}

TEST(RealProgramUpdate, TheNavigatorOpensTheUpdateDialogWhichChecksTheServer)
{
    TShippedFolder folder;
    TLocalRelease release;
    guitest::TScriptedBoxes boxes;
    // The update question at start (No), then the exit question (Yes).
    boxes.Answers = {false, true};
    guitest::TModalCloser closer;
    release.Handle(closer);
    size_t dialogsBefore = 99;
    const int result = RunRealProgram(
        folder.Path(),
        [&](TfrmMain& window, Tdm&) {
            dialogsBefore = release.Seen.size();
            guitest::Click(window.navAggiornamento);
            window.navUscita->click();
        },
        [&](TProgramOptions& options) { release.Prepare(options); });
    EXPECT_EQ(result, 0);
    EXPECT_EQ(dialogsBefore, 0u) << "No at start opens no dialog";
    ASSERT_EQ(release.Seen.size(), 1u);
    EXPECT_TRUE(release.Seen[0].AutoStart) << "the check starts without pressing \"Cerca aggiornamenti\"";
    EXPECT_TRUE(release.World.Server->Requests().contains("update.inf"));
    bool notNecessary = false;
    for (const guitest::TBoxCall& call : boxes.Calls) {
        notNecessary = notNecessary || call.Text == QString::fromUtf8(MsgNotNecessary);
        EXPECT_NE(call.Text, QStringLiteral("Funzione non ancora disponibile"));
    }
    EXPECT_TRUE(notNecessary);
}

} // namespace

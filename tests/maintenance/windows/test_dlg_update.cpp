// The update dialog against a real HTTP server on 127.0.0.1: layout, the
// automatic start, the version rule's messages, the status messages, the
// progress bar and the restart question.
#include <gtest/gtest.h>

#include <deque>

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QTimer>

#include "app/datamodule.h"
#include "catalogue/ui_services.h"
#include "maintenance/update_test_support.h"
#include "maintenance/windows/dlg_update.h"

namespace {

using namespace update_test;

// Runs the update dialog through whole checks against a local server and looks at the boxes, the
// status line, the server's request list and the program folder afterwards. Each test builds a
// TUpdateWorld, which supplies server, release and program folders, then calls makeDialog to wire
// the dialog to it. Pressing the button runs the check to its end before click() returns, so
// results can be read straight after. Message boxes go to a recorder that is registered globally,
// and starting the updater and ending the program are replaced by entries in the fixture. SetUp
// and TearDown reset the shared state: the box handler, SkipCloseConfirm and the current folder.
struct TShownBox {
    QString caption, text;
    ui::TMsgIcon icon;
    ui::TMsgButtons buttons;
};

// Stores each box and returns at once, so a modal question never blocks the test. Replies are
// taken from the front of the queue in the order the questions come.
class TScriptedBoxes : public ui::IMessageBoxes {
public:
    std::vector<TShownBox> shown;
    std::deque<bool> answers;  // for Yes/No questions; Yes when none left
    bool Show(QWidget*, const QString& caption, const QString& text, ui::TMsgIcon icon,
              ui::TMsgButtons buttons) override
    {
        shown.push_back({caption, text, icon, buttons});
        // A box with just Ok does not use up an answer, so a script lists replies to questions
        // alone and stays in step when a notice comes between them.
        if (buttons == ui::TMsgButtons::Ok || answers.empty())
            return true;
        const bool a = answers.front();
        answers.pop_front();
        return a;
    }
};

template <class Pred>
bool waitFor(Pred done, int ms = 15000)
{
    QElapsedTimer t;
    t.start();
    // Events are handled here because the dialog and its network traffic live in this same thread;
    // a plain sleep would stop them. The predicate is evaluated once more after the loop, so a
    // condition met in the last slice still counts.
    while (!done() && t.elapsed() < ms)
        QApplication::processEvents(QEventLoop::AllEvents, 20);
    return done();
}

class DlgUpdate : public ::testing::Test {
protected:
    void SetUp() override
    {
        // A completed update leaves the current folder inside the world's program folder. TearDown
        // goes back to this one so that later tests do not start from there.
        savedDir = QDir::currentPath();
        ui::SetMessageBoxes(&boxes);
        SkipCloseConfirm = false;
    }
    void TearDown() override
    {
        // The handler was registered by address and the recorder dies with the fixture, so it is
        // withdrawn before that address becomes invalid.
        ui::SetMessageBoxes(nullptr);
        QDir::setCurrent(savedDir);
        SkipCloseConfirm = false;
    }

    // A dialog wired to the world's server; the updater start and the end of
    // the program are recorded instead of done.
    std::unique_ptr<TdlgUpdate> makeDialog(TUpdateWorld& world)
    {
        auto dlg = std::make_unique<TdlgUpdate>();
        TUpdateSettings s;
        s.Url = world.ControlUrl();
        // The public half of the key pair whose private half signs the control file. A test that
        // changes that file must sign it again with MakerKeys, or the check would end at the
        // signature.
        s.PublicKey = MakerKeys().PublicKey;
        dlg->SetUpdateSettings(s);
        dlg->SetAppDir(world.AppDir);
        dlg->WebUpdate1.TransferTimeoutMs = 10000;
        // Notes the program path and reports success, so the dialog goes on as if the updater were
        // running. The lambda keeps a pointer to the fixture, so a dialog must not outlive its
        // test.
        dlg->WebUpdate1.StartProgram = [this](const QString& p, const QStringList&, const QString&) {
            started << p;
            return true;
        };
        dlg->WebUpdate1.Terminate = [this] { ++terminated; };
        // A small script takes the updater's place in the program folder, and the owner's execute
        // permission is added to those it already has. AppDir ends with a slash, which is why
        // names are simply appended.
        WriteFile(world.AppDir + "coriva-updater", "#!/bin/sh\n");
        QFile::setPermissions(world.AppDir + "coriva-updater",
                              QFile::permissions(world.AppDir + "coriva-updater") | QFileDevice::ExeOwner);
        return dlg;
    }

    // Presses "Cerca aggiornamenti" on a shown dialog and waits for the check.
    void check(TdlgUpdate& dlg)
    {
        dlg.findChild<QPushButton*>("btnCerca")->click();
        // The click has to return after the check is over, and this fails if it ever becomes
        // asynchronous. An ASSERT in a helper leaves the helper only; the test itself would go on.
        ASSERT_FALSE(dlg.Running());
    }

    QString status(TdlgUpdate& dlg) { return dlg.findChild<QLabel*>("lblStatus")->text(); }

    // Declared in the fixture because SetUp hands out its address. It lasts for one test, so tests
    // with several rounds clear shown themselves.
    TScriptedBoxes boxes;
    QString savedDir;
    QStringList started;
    int terminated = 0;
};

TEST_F(DlgUpdate, LayoutAndTexts)
{
    TUpdateWorld world;
    auto dlg = makeDialog(world);
    EXPECT_EQ(dlg->windowTitle(), "Aggiornamento automatico");
    EXPECT_GE(dlg->width(), 436);
    EXPECT_GE(dlg->height(), 297);
    // Equal minimum and maximum sizes would fix the window, so a difference is enough to show that
    // it can be resized.
    EXPECT_NE(dlg->minimumSize(), dlg->maximumSize()) << "the window can be resized";
    auto* intro = dlg->findChild<QLabel*>("lblIntro");
    ASSERT_NE(intro, nullptr);
    // One blank between words; started by hand, the intro says how to start.
    EXPECT_EQ(intro->text(),
              QString::fromUtf8("Il programma proverà a contattare il server degli aggiornamenti per verificare se "
                                "esiste una versione più aggiornata del software.\n\nPer iniziare la verifica "
                                "scegliere «Cerca aggiornamenti» e seguire le istruzioni."));
    auto* picture = dlg->findChild<QLabel*>("imgGlobe");
    ASSERT_NE(picture, nullptr);
    EXPECT_FALSE(picture->pixmap().isNull());
    auto* cerca = dlg->findChild<QPushButton*>("btnCerca");
    auto* uscita = dlg->findChild<QPushButton*>("btnUscita");
    ASSERT_TRUE(cerca && uscita);
    EXPECT_EQ(QString(cerca->text()).remove('&'), "Cerca aggiornamenti");
    EXPECT_EQ(QString(uscita->text()).remove('&'), "Uscita");
    auto* bar = dlg->findChild<QProgressBar*>("pbProgress");
    ASSERT_NE(bar, nullptr);
    auto* line = dlg->findChild<QLabel*>("lblStatus");
    ASSERT_NE(line, nullptr);
    EXPECT_TRUE(line->wordWrap());
    dlg->show();
    // The labels fit their buttons.
    EXPECT_GE(cerca->width(), cerca->sizeHint().width());
    EXPECT_GE(uscita->width(), uscita->sizeHint().width());
    // A long result is shown whole, over more lines.
    const QString longResult = QStringLiteral("Impossibile contattare il server degli aggiornamenti (Host "
                                              "aggiornamenti.example.invalid not found: il nome non si risolve).");
    line->setText(longResult);
    // heightForWidth() gives the height that the wrapped text needs at the label's present width.
    // A smaller label would cut off the last lines.
    EXPECT_GE(line->height(), line->heightForWidth(line->width()));
    dlg->hide();
    EXPECT_FALSE(dlg->AutoStart);

    // "Uscita" closes with Cancel and nothing was checked.
    dlg->show();
    uscita->click();
    EXPECT_EQ(dlg->result(), QDialog::Rejected);
    EXPECT_TRUE(world.Server->Requests().isEmpty());
}

TEST_F(DlgUpdate, AutoStartRunsTheCheckOnceWhenTheDialogBecomesActive)
{
    TUpdateWorld world("4.10");
    auto dlg = makeDialog(world);
    // Set before show(), since the introduction already has to read differently once the dialog
    // appears.
    dlg->AutoStart = true;
    dlg->show();
    // Started by itself, the intro tells no one to press the button.
    const QString intro = dlg->findChild<QLabel*>("lblIntro")->text();
    EXPECT_FALSE(intro.contains(QStringLiteral("Per iniziare"))) << intro.toStdString();
    EXPECT_TRUE(intro.contains(QStringLiteral("inizia da sola"))) << intro.toStdString();
    dlg->activateWindow();
    // Both conditions are needed: the box is recorded while the check is still in progress, so its
    // arrival alone does not mean that the check has ended.
    ASSERT_TRUE(waitFor([&] { return boxes.shown.size() == 1 && !dlg->Running(); }));
    // The flag is cleared by the first start, which is what keeps a later activation from starting
    // another check.
    EXPECT_FALSE(dlg->AutoStart);
    // The version rule is applied after the control file and its signature have arrived, so a
    // version that is not newer costs two requests and no program file.
    EXPECT_EQ(world.Server->Requests(), QStringList({"update.inf", "update.inf.sig"}));

    // Becoming active again starts nothing.
    QEvent activate(QEvent::WindowActivate);
    QApplication::sendEvent(dlg.get(), &activate);
    // The condition is never met, so this simply handles events for 200 ms, giving a start that
    // had been put off the time to reach the server.
    waitFor([] { return false; }, 200);
    EXPECT_EQ(world.Server->Requests().size(), 2);
    EXPECT_EQ(boxes.shown.size(), 1u);
}

TEST_F(DlgUpdate, VersionNotNewerGivesTheNotNecessaryMessage)
{
    // Read as a decimal number 4.9 would be greater than 4.11, which the next test accepts as
    // newer. It is refused here, so the parts around the dot are compared as whole numbers: 9 is
    // less than 10 and 11.
    for (const char* version : {"4.10", "4.9"}) {
        SCOPED_TRACE(version);
        boxes.shown.clear();
        TUpdateWorld world(version);
        auto dlg = makeDialog(world);
        dlg->show();
        check(*dlg);
        ASSERT_EQ(boxes.shown.size(), 1u);
        EXPECT_EQ(boxes.shown[0].caption, "Aggiornamento");
        EXPECT_EQ(boxes.shown[0].text, QString::fromUtf8(MsgNotNecessary));
        EXPECT_EQ(boxes.shown[0].icon, ui::TMsgIcon::Information);
        EXPECT_EQ(boxes.shown[0].buttons, ui::TMsgButtons::Ok);
        EXPECT_EQ(dlg->LastOutcome(), TUpdateOutcome::NotAllowed);
        world.ExpectIntact();
        EXPECT_TRUE(dlg->isVisible());
    }
}

TEST_F(DlgUpdate, NewerVersionAsksToRestartAndYesEndsWithoutTheExitQuestion)
{
    TUpdateWorld world("4.11");
    auto dlg = makeDialog(world);
    boxes.answers = {true};
    dlg->show();
    check(*dlg);
    ASSERT_EQ(boxes.shown.size(), 1u);
    EXPECT_EQ(boxes.shown[0].caption, "Conferma");
    EXPECT_EQ(boxes.shown[0].text, QString::fromUtf8(MsgRestart));
    EXPECT_EQ(boxes.shown[0].icon, ui::TMsgIcon::Question);
    EXPECT_EQ(boxes.shown[0].buttons, ui::TMsgButtons::YesNo);
    // The program is about to end for the update, so its own exit question is switched off;
    // otherwise the user would be asked twice.
    EXPECT_TRUE(SkipCloseConfirm);
    EXPECT_EQ(started, QStringList({world.AppDir + "coriva-updater"}));
    EXPECT_EQ(terminated, 1);
    EXPECT_EQ(dlg->result(), QDialog::Accepted);
    // The dialog only puts the new files aside. Replacing those in use is left to the updater that
    // was started.
    EXPECT_TRUE(update_apply::HasStagedUpdate(world.AppDir));
    EXPECT_EQ(QDir::currentPath() + "/", QDir(world.AppDir).absolutePath() + "/");

    auto* bar = dlg->findChild<QProgressBar*>("pbProgress");
    // The bar ends at the size in bytes of the catalogue file, with range and value equal. It
    // measures one file, not the sum of all downloads.
    EXPECT_EQ(bar->maximum(), NewCatalogue.size());
    EXPECT_EQ(bar->value(), NewCatalogue.size());
}

TEST_F(DlgUpdate, NoToTheRestartKeepsTheProgramRunningAndTheExitQuestion)
{
    TUpdateWorld world("5.0");
    auto dlg = makeDialog(world);
    // Starts from the opposite value, so the check below proves that a No sets the flag to false
    // and does not merely leave it alone.
    SkipCloseConfirm = true;  // declining sets it back
    boxes.answers = {false};
    dlg->show();
    check(*dlg);
    ASSERT_EQ(boxes.shown.size(), 1u);
    EXPECT_EQ(boxes.shown[0].caption, "Conferma");
    EXPECT_FALSE(SkipCloseConfirm);
    EXPECT_TRUE(started.isEmpty());
    EXPECT_EQ(terminated, 0);
    EXPECT_TRUE(dlg->isVisible());
    EXPECT_EQ(ReadFile(world.AppDir + "coriva"), OldProgram);
}

TEST_F(DlgUpdate, MissingFileOnTheServerGivesItsMessage)
{
    TUpdateWorld world("4.11");
    // The control file still names the program, so the check passes the version rule and fails
    // later, when it asks for a file that is gone.
    QFile::remove(world.ReleaseDir + "coriva");
    auto dlg = makeDialog(world);
    dlg->show();
    check(*dlg);
    ASSERT_EQ(boxes.shown.size(), 1u);
    EXPECT_EQ(boxes.shown[0].caption, "Informazione");
    EXPECT_EQ(boxes.shown[0].text, QString::fromUtf8(MsgFileNotFound));
    EXPECT_EQ(boxes.shown[0].icon, ui::TMsgIcon::Information);
    EXPECT_EQ(status(*dlg), "File non trovato sul server: coriva");
    world.ExpectIntact();
}

TEST_F(DlgUpdate, NothingNewerGivesTheNoNewVersionMessage)
{
    TUpdateWorld world("4.11");
    // The version rule allows the update, but both installed files already equal the released
    // ones. There is nothing to fetch, which has a message of its own, different from the one for
    // a version that is not newer.
    WriteFile(world.AppDir + "coriva", NewProgram);
    WriteFile(world.AppDir + "catalogo/modelli.txt", NewCatalogue);
    auto dlg = makeDialog(world);
    dlg->show();
    check(*dlg);
    ASSERT_EQ(boxes.shown.size(), 1u);
    EXPECT_EQ(boxes.shown[0].caption, "Informazione");
    EXPECT_EQ(boxes.shown[0].text, QString::fromUtf8(MsgNoNewVersion));
    EXPECT_EQ(status(*dlg), "Nessuna nuova versione disponibile.");
}

TEST_F(DlgUpdate, RefusedUpdateShowsOnlyItsStatus)
{
    TUpdateWorld world("4.11");
    // The server sends other bytes while the signed control file stays as it was. The mismatch is
    // found after the download and is reported in the status line alone, without a box.
    world.Server->Override("coriva", "not the signed build");
    auto dlg = makeDialog(world);
    dlg->show();
    check(*dlg);
    EXPECT_TRUE(boxes.shown.empty());
    EXPECT_EQ(status(*dlg),
              QString::fromUtf8("Aggiornamento rifiutato: il file coriva non corrisponde al file di controllo."));
    world.ExpectIntact();
}

TEST_F(DlgUpdate, MalformedVersionParameterShowsTheConversionError)
{
    TUpdateWorld world("4.11");
    QByteArray text = ReadFile(world.ReleaseDir + "update.inf");
    text.replace("validateparam=4.11", "validateparam=4,11");
    world.Server->Override("update.inf", text);
    // The altered control file is signed again. With the old signature it would be refused earlier
    // and the version text would never be read.
    world.Server->Override("update.inf.sig", signature::Sign(MakerKeys().PrivatePem, text));
    auto dlg = makeDialog(world);
    dlg->show();
    check(*dlg);
    ASSERT_EQ(boxes.shown.size(), 1u);
    EXPECT_EQ(boxes.shown[0].icon, ui::TMsgIcon::Error);
    EXPECT_EQ(boxes.shown[0].text, "'' is not a valid integer value");
    EXPECT_EQ(world.Server->Requests(), QStringList({"update.inf", "update.inf.sig"}));
    world.ExpectIntact();
    // The error must not leave the dialog in its running state, so the button has to be available
    // for another try.
    EXPECT_TRUE(dlg->findChild<QPushButton*>("btnCerca")->isEnabled());
}

// "Uscita" while a check waits on a slow server stops the check and closes
// the dialog with Cancel; nothing is staged.
TEST_F(DlgUpdate, UscitaCancelsARunningCheck)
{
    TUpdateWorld world("4.11");
    TTrickleServer slow;
    auto dlg = makeDialog(world);
    TUpdateSettings s = dlg->UpdateSettings();
    s.Url = slow.Url("update.inf");
    dlg->SetUpdateSettings(s);
    // Long enough that the transfer cannot reach its deadline during the test; the click on
    // "Uscita" has to be what ends it.
    dlg->WebUpdate1.TransferDeadlineMs = 60000;
    dlg->show();
    auto* uscita = dlg->findChild<QPushButton*>("btnUscita");
    bool enabledWhileRunning = false;
    // Set before the check starts because the click further down does not return until the check
    // is over. The timer fires inside the event loop that runs meanwhile, and the states are noted
    // before the click changes them.
    QTimer::singleShot(400, [&] {
        enabledWhileRunning = dlg->Running() && uscita->isEnabled();
        uscita->click();
    });
    QElapsedTimer clock;
    clock.start();
    dlg->findChild<QPushButton*>("btnCerca")->click();
    // The limit is below both the 10-second transfer timeout from makeDialog and the 60-second
    // deadline, so passing it means that the cancel worked and no timeout ended the wait.
    EXPECT_LT(clock.elapsed(), 8000);
    EXPECT_TRUE(enabledWhileRunning);
    EXPECT_FALSE(dlg->Running());
    EXPECT_FALSE(dlg->isVisible());
    EXPECT_EQ(dlg->result(), QDialog::Rejected);
    EXPECT_EQ(dlg->LastOutcome(), TUpdateOutcome::Failed);
    EXPECT_EQ(status(*dlg), "Verifica annullata.");
    EXPECT_TRUE(boxes.shown.empty());
    EXPECT_TRUE(started.isEmpty());
    world.ExpectIntact();
}

TEST_F(DlgUpdate, ShowingResetsProgressAndStatus)
{
    TUpdateWorld world("4.10");
    auto dlg = makeDialog(world);
    dlg->show();
    check(*dlg);
    EXPECT_FALSE(status(*dlg).isEmpty());
    dlg->hide();
    // An old value is put in by hand while the dialog is hidden, so the zero found afterwards can
    // only come from showing it again.
    dlg->findChild<QProgressBar*>("pbProgress")->setValue(50);
    dlg->show();
    EXPECT_TRUE(status(*dlg).isEmpty());
    EXPECT_EQ(dlg->findChild<QProgressBar*>("pbProgress")->value(), 0);
}

} // namespace

// The real program: a coat of arms that cannot be used at poster time is left
// off with an Italian notice, and the poster is still made and opened.
#include "program/program_test_support.h"

#include <QCheckBox>
#include <QComboBox>
#include <QPushButton>
#include <QTableView>
#include <QToolButton>

#include "app/datamodule.h"
#include "production/windows/dlg_opt_doc.h"
#include "production/windows/dlg_sel_modello.h"
#include "production/windows/frm_tx.h"

namespace {

using programtest::RunRealProgram;
using programtest::TShippedFolder;

TEST(RealProgram, ACoatOfArmsThatCannotBeUsedIsToldAtPosterTime)
{
    TShippedFolder folder;
    // No file is created at this path; the settings below name it as the coat of arms, which sets
    // up the failure under test.
    const QString logo = folder.Path() + "stemma_mancante.png";
    // Written before the program starts, so that the settings are already in place when it reads
    // them.
    folder.Write("CORIVA.XML", "<?xml version=\"1.0\" encoding=\"iso-8859-1\"?>\n<Configuration>\n  <ENTE>\n"
                               "    <DENOMINAZIONE>COMUNE DI PROVA</DENOMINAZIONE>\n    <CITTA>Prova</CITTA>\n"
                               "    <LOGO>" + logo.toUtf8() + "</LOGO>\n    <LASTUPDATE>01/12/2026</LASTUPDATE>\n"
                               "  </ENTE>\n</Configuration>\n");
    guitest::TScriptedBoxes boxes;
    // No update check, no archive; yes to the decoration, to going on without
    // full settings and to leaving.
    boxes.OnShow = [&boxes](const guitest::TBoxCall& call) {
        // Two questions, recognised by a piece of their text, get No; every other question with a
        // choice gets Yes.
        if (call.Buttons != ui::TMsgButtons::Ok)
            boxes.Answers.push_front(!call.Text.contains(QStringLiteral("versioni"))
                                     && !call.Text.contains(QStringLiteral("salvare il testo")));
    };
    guitest::TRecordingOpener opener;
    guitest::TModalCloser closer;
    bool themeDialog = false;
    closer.Handler = [&](QWidget* w) {
        if (auto* options = qobject_cast<TdlgOptDoc*>(w)) {
            options->btnOk->click();
        } else if (auto* tx = qobject_cast<TfrmTx*>(w)) {
            // The text window is continued, not cancelled, because the theme dialog and the poster
            // file come after it.
            tx->actContinua->trigger();
        } else if (auto* theme = qobject_cast<TdlgSelModello*>(w)) {
            themeDialog = true;
            // The decoration must be asked for explicitly here, so that the missing picture
            // matters to this poster.
            theme->insstemma->setChecked(true);
            theme->btnContinua1->click();
        } else {
            w->close();
        }
    };
    const int result = RunRealProgram(folder.Path(), [&](TfrmMain& window, Tdm& data) {
        if (programtest::SelectTemplate(window, data, 1))
            window.actCreaManifesto->trigger();
        window.navUscita->click();
    });
    EXPECT_EQ(result, 0);
    // Stops here if the theme dialog never opened, since the notice and the poster checked below
    // depend on it.
    ASSERT_TRUE(themeDialog) << "the theme dialog was not reached";
    bool told = false;
    for (const guitest::TBoxCall& call : boxes.Calls) {
        // Caption and opening words are both compared, to pick this notice out from the other
        // boxes shown during the run.
        if (call.Caption == "Creazione manifesto" && call.Text.startsWith("Lo stemma dell'ente")) {
            told = true;
            EXPECT_EQ(call.Icon, ui::TMsgIcon::Warning);
            // The path is compared with the platform's own separators, as the notice shows it to
            // the clerk.
            EXPECT_TRUE(call.Text.contains(QDir::toNativeSeparators(logo))) << call.Text.toStdString();
            EXPECT_TRUE(call.Text.contains("il file non esiste")) << call.Text.toStdString();
            EXPECT_TRUE(call.Text.contains("Il manifesto viene creato senza lo stemma")) << call.Text.toStdString();
        }
    }
    // Without this check the loop would pass silently when no such notice was shown.
    EXPECT_TRUE(told);
    // The poster was still made and opened.
    EXPECT_TRUE(QFileInfo(folder.Path() + "manifesto.pdf").size() > 0);
    // One matching call is enough, wherever it comes among the recorded ones; only the end of the
    // path is compared.
    bool opened = false;
    for (const guitest::TOpenCall& call : opener.Calls)
        opened = opened || call.Path.endsWith("manifesto.pdf");
    EXPECT_TRUE(opened);
}

} // namespace

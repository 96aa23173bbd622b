// TdlgSelModello driven as a person would: its build, the theme list with
// thumbnails, the two "Continua", "Nessuno sfondo" winning over everything,
// the picture chosen and remembered in LastGrafica, cancelling.
#include <QCheckBox>
#include <QHeaderView>
#include <QImageWriter>
#include <QLabel>
#include <QPushButton>
#include <QTabWidget>
#include <QTableView>
#include <QTest>

#include "app/datamodule.h"
#include "production/windows/dlg_sel_modello.h"
#include "production/windows/poster_windows_support.h"
#include "production/windows/store_list_model.h"

using namespace guitest;
using namespace wintest;

namespace {

// Three themes in the order of the list, so row 0 is NESSUNO, 1 AZZURRO and 2 VERDE; Pick and
// ResultCase use these rows. NESSUNO has no thumbnail, and it is the theme selected when the
// "Nessuno sfondo" box is ticked.
const char* const kThemes =
    "VERSIONE = 1\n"
    "[PRATICA]\nID_PRATICA = 1\nNOME = IMU\n"
    "[MODELLO]\nNOME = NESSUNO\nDESCR = Nessuno sfondo\n"
    "[MODELLO]\nNOME = AZZURRO\nDESCR = Cornice azzurra\nTHUMB = temi/azzurro.png\n"
    "[MODELLO]\nNOME = VERDE\nDESCR = Cornice verde\nTHUMB = temi/verde.png\n";

// The same catalogue without a MODELLO section, which leaves the theme table empty.
const char* const kNoThemes = "VERSIONE = 1\n[PRATICA]\nID_PRATICA = 1\nNOME = IMU\n";

// Takes the place of the file dialog for as long as it lives: the constructor registers it and the
// destructor removes it, so no pointer to a dead chooser remains. A null Answer means the user
// cancelled.
class ScriptedPictures : public IPictureChooser {
public:
    ScriptedPictures() { SetPictureChooser(this); }
    ~ScriptedPictures() override { SetPictureChooser(nullptr); }
    QString ChoosePicture(QWidget*, const QString&) override
    {
        ++Calls;
        return Answer;
    }
    QString Answer;
    int Calls = 0;
};

class SelModelloTest : public TDataFixture {
protected:
    void SetUp() override
    {
        // The base fixture is set up first; then the pictures are written, before the data starts,
        // so the files named by THUMB already exist when the themes are read.
        TDataFixture::SetUp();
        folder.Write("catalogo/temi/azzurro.png", PngBytes(60, 85, QColor(0, 120, 255)));
        folder.Write("catalogo/temi/verde.png", PngBytes(60, 40, QColor(0, 160, 0)));
        folder.Write("sfondo.png", PngBytes(30, 20, Qt::yellow));
        data = StartData(folder);
        // The table's current record is shared with the dialog, which moves it to the chosen
        // theme, so each test begins from the first one.
        data->ttMODELLI.First();
    }
    std::string CurrentTheme() const { return data->ttMODELLI.AsString("NOME"); }
    void Pick(TdlgSelModello& d, int row)
    {
        // visualRect is in the coordinates of the viewport, so the click must go there; sent to
        // the grid itself it would be off by the height of the header.
        Click(d.Grid1->viewport(), d.Grid1->visualRect(d.Grid1->model()->index(row, 0)).center());
    }

    // The folder is declared before the data and is therefore destroyed after it, so the files
    // outlive the module that uses them.
    TProgramFolder folder{kThemes};
    std::unique_ptr<Tdm> data;
    TScriptedBoxes boxes;
    ScriptedPictures pictures;
};

TEST_F(SelModelloTest, AltPAndAltOTurnToTheTwoPages)
{
    TdlgSelModello d(data->ttMODELLI, Ente);
    d.show();
    d.activateWindow();
    QApplication::setActiveWindow(&d);
    // Alt shortcuts reach only an active window. Page 2 is tried first because the dialog opens on
    // page 1, where Alt+P alone would prove nothing.
    ASSERT_TRUE(QTest::qWaitForWindowActive(&d));
    QTest::keyClick(&d, Qt::Key_O, Qt::AltModifier);
    EXPECT_EQ(d.pagine->currentWidget(), d.pag2);
    QTest::keyClick(&d, Qt::Key_P, Qt::AltModifier);
    EXPECT_EQ(d.pagine->currentWidget(), d.pag1);
}

TEST_F(SelModelloTest, TheDialogShowsTheThemesAndTheTwoPages)
{
    TdlgSelModello d(data->ttMODELLI, Ente);
    d.show();
    EXPECT_EQ(d.windowTitle(), QStringLiteral("Scelta del modello"));
    EXPECT_EQ(d.size(), QSize(734, 682));
    // The ampersand only marks the shortcut letter, so it is taken out before the wording is
    // compared.
    EXPECT_EQ(QString(d.insstemma->text()).remove('&'), QStringLiteral("Inserire lo stemma dell'Ente"));
    EXPECT_EQ(d.insstemma->toolTip(),
              QStringLiteral("Se biffata provoca l'inserimento automatico del logo dell'ente in testa al manifesto"));
    EXPECT_EQ(QString(d.nosfondo->text()).remove('&'), QStringLiteral("Nessuno sfondo"));
    EXPECT_FALSE(d.insstemma->isChecked());
    EXPECT_FALSE(d.nosfondo->isChecked());
    ASSERT_EQ(d.pagine->count(), 2);
    EXPECT_EQ(d.pagine->tabText(0), QStringLiteral("Tema predefinito"));
    EXPECT_EQ(d.pagine->tabText(1), QStringLiteral("Tema personalizzato"));
    EXPECT_EQ(d.pagine->currentWidget(), d.pag1);
    EXPECT_EQ(QString(d.btnSeleziona->text()).remove('&'), QStringLiteral("Seleziona immagine per lo sfondo"));
    EXPECT_EQ(d.Image1->size(), QSize(432, 505));
    EXPECT_TRUE(d.lblNota->text().contains(QStringLiteral("color:#FF8040\">sfondo del manifesto</span>.")));
    EXPECT_TRUE(d.lblNota->text().startsWith(
        QStringLiteral("Selezionare nell'elenco qui a fianco un immagine che sar\u00E0 utilizzata come")));

    QAbstractItemModel* m = d.Grid1->model();
    ASSERT_EQ(m->rowCount(), 3);
    EXPECT_EQ(m->headerData(0, Qt::Horizontal).toString(), QStringLiteral("Descrizione modello"));
    EXPECT_EQ(m->headerData(1, Qt::Horizontal).toString(), QStringLiteral("Anteprima"));
    EXPECT_EQ(d.Grid1->columnWidth(0), 331);
    EXPECT_EQ(d.Grid1->columnWidth(1), 103);
    EXPECT_EQ(d.Grid1->horizontalHeader()->height(), 80);
    EXPECT_EQ(m->data(m->index(1, 0)).toString(), QStringLiteral("Cornice azzurra"));
    // The model hands out the picture at its own size, 60 x 85. Row heights follow from it with 8
    // pixels added: 93 for this row and 48 for the 40 pixel high one.
    EXPECT_EQ(m->data(m->index(1, 1), Qt::DecorationRole).value<QPixmap>().size(), QSize(60, 85));
    // Each row fitted to its thumbnail (and the grid line).
    EXPECT_NEAR(d.Grid1->rowHeight(1), 85 + 8, 1);
    EXPECT_NEAR(d.Grid1->rowHeight(2), 40 + 8, 1);
    EXPECT_TRUE(d.btnContinua1->isEnabled());
    EXPECT_TRUE(d.btnSeleziona->isEnabled());
}

// One way through the dialog with its expected outcome. Picture names are relative to the program
// folder. For chosen, nullptr means the button is not pressed, while "" means it is pressed and
// the chooser is cancelled.
struct ResultCase {
    const char* name;
    bool secondPage;
    bool nosfondo;
    int row;                   // theme row picked in the list
    const char* chosen;        // picture chosen on page 2 (nullptr: none, "" cancelled)
    const char* lastGrafica;   // LastGrafica before the dialog
    const char* fileSfondo;    // expected, relative to the folder ("" empty)
    const char* theme;         // expected _MODELLI cursor
};

TEST_F(SelModelloTest, ContinuaGivesThePictureOrTheThemeAndNessunoWins)
{
    const ResultCase cases[] = {
        {"theme from the list", false, false, 1, nullptr, "", "", "AZZURRO"},
        {"nessuno over the list", false, true, 2, nullptr, "", "", "NESSUNO"},
        {"picture chosen", true, false, 2, "sfondo.png", "", "sfondo.png", "VERDE"},
        {"no picture ever chosen", true, false, 2, nullptr, "", "", "VERDE"},
        {"picture remembered, chooser cancelled", true, false, 1, "", "sfondo.png", "sfondo.png", "AZZURRO"},
        {"nessuno over the picture", true, true, 1, "sfondo.png", "", "", "NESSUNO"},
    };
    for (const ResultCase& c : cases) {
        SCOPED_TRACE(c.name);
        // The previous case left the table on its own theme and may have stored a picture, so both
        // are set again before the dialog is built.
        data->ttMODELLI.First();
        Ente.LastGrafica = c.lastGrafica[0] ? ui::ToCp(folder.Path() + c.lastGrafica) : std::string();
        TdlgSelModello d(data->ttMODELLI, Ente);
        d.show();
        // The theme is picked even in the cases that go on to page 2 or tick "Nessuno sfondo", to
        // show what becomes of it: a chosen picture leaves the theme as picked, whereas the box
        // moves the table to NESSUNO.
        Pick(d, c.row);
        d.nosfondo->setChecked(c.nosfondo);
        if (c.secondPage) {
            d.pagine->setCurrentWidget(d.pag2);
            if (c.chosen) {
                pictures.Answer = c.chosen[0] ? folder.Path() + c.chosen : QString();
                d.btnSeleziona->click();
            }
            d.btnContinua2->click();
        } else {
            d.btnContinua1->click();
        }
        EXPECT_EQ(d.result(), QDialog::Accepted);
        // A cancelled chooser falls back on the remembered picture, so that case still returns
        // "sfondo.png". With nothing remembered the dialog is accepted all the same and the name
        // is empty.
        EXPECT_EQ(d.FileSfondo, c.fileSfondo[0] ? folder.Path() + c.fileSfondo : QString());
        EXPECT_EQ(CurrentTheme(), c.theme);
        if (c.chosen && c.chosen[0]) {
            // This holds for the last case too: "Nessuno sfondo" empties FileSfondo, but the
            // picture chosen before is still remembered.
            EXPECT_EQ(ui::FromCp(Ente.LastGrafica), folder.Path() + c.chosen) << "remembered";
        }
    }
}

TEST_F(SelModelloTest, APictureChosenThenCancelledStaysRememberedAndIsShownNextTime)
{
    {
        TdlgSelModello d(data->ttMODELLI, Ente);
        d.show();
        EXPECT_FALSE(d.HasPreview());
        d.pagine->setCurrentWidget(d.pag2);
        pictures.Answer = folder.Path() + "sfondo.png";
        d.btnSeleziona->click();
        EXPECT_TRUE(d.HasPreview());
        d.btnAnnulla->click();
        EXPECT_EQ(d.result(), QDialog::Rejected);
    }
    // LastGrafica is written when the picture is chosen, not when the dialog is confirmed, so
    // Annulla does not undo it.
    EXPECT_EQ(ui::FromCp(Ente.LastGrafica), folder.Path() + "sfondo.png");
    TdlgSelModello again(data->ttMODELLI, Ente);
    again.show();
    EXPECT_TRUE(again.HasPreview());
    // A remembered picture fills the preview, but the dialog still opens on the themes.
    EXPECT_EQ(again.pagine->currentWidget(), again.pag1);

    // A remembered picture that has gone: no preview.
    Ente.LastGrafica = ui::ToCp(folder.Path() + "sparito.png");
    TdlgSelModello gone(data->ttMODELLI, Ente);
    gone.show();
    EXPECT_FALSE(gone.HasPreview());
}

// A 6000 x 8000 phone photo is more than Qt decodes whole by default: the
// preview reads it at its own size instead of staying empty.
TEST_F(SelModelloTest, APhonePhotoIsPreviewed)
{
    {
        // 6000 x 8000 pixels at 3 bytes each are 144,000,000 bytes once decoded, although a single
        // colour at low quality makes a small file.
        QImage photo(6000, 8000, QImage::Format_RGB888);
        photo.fill(QColor(20, 120, 200));
        QImageWriter writer(folder.Path() + "foto.jpg", "jpg");
        writer.setQuality(30);
        ASSERT_TRUE(writer.write(photo));
    }
    TdlgSelModello d(data->ttMODELLI, Ente);
    d.show();
    d.pagine->setCurrentWidget(d.pag2);
    pictures.Answer = folder.Path() + "foto.jpg";
    d.btnSeleziona->click();
    EXPECT_TRUE(d.HasPreview());
    // The pixmap must be a reduced one: from a height of 8000 at most 1000 may be left, well under
    // the whole photo.
    EXPECT_LE(d.Image1->pixmap().height(), 1000);
}

TEST_F(SelModelloTest, TheModalStepReturnsWhatTheWorkflowNeeds)
{
    TModalCloser closer;
    // Runs while ChooseThemeDialog is waiting on its modal window. Row 2 is VERDE, and leaving
    // through the first page's button gives a theme and no picture.
    closer.Handler = [&](QWidget* w) {
        auto* d = qobject_cast<TdlgSelModello*>(w);
        ASSERT_NE(d, nullptr);
        d->insstemma->setChecked(true);
        Pick(*d, 2);
        d->btnContinua1->click();
    };
    production::TThemeResult result = ChooseThemeDialog({&data->ttMODELLI, &Ente, folder.Path()});
    EXPECT_TRUE(result.Ok);
    EXPECT_TRUE(result.insstemma);
    EXPECT_TRUE(result.FileSfondo.isEmpty());
    EXPECT_EQ(CurrentTheme(), "VERDE");

    // Closing the window counts as cancelling: the step then reports Ok as false.
    closer.Handler = [](QWidget* w) { w->close(); };
    result = ChooseThemeDialog({&data->ttMODELLI, &Ente, folder.Path()});
    EXPECT_FALSE(result.Ok);
}

TEST(SelModelloEmpty, WithoutThemesContinuaAndTheImageButtonAreOff)
{
    // Ente outlives the single test, and this one does not use the fixture, so it clears what an
    // earlier test may have remembered.
    Ente = TEnte{};
    TProgramFolder folder(kNoThemes);
    Tdm data(folder.Path());
    data.Start();
    TdlgSelModello d(data.ttMODELLI, Ente);
    d.show();
    EXPECT_EQ(d.Grid1->model()->rowCount(), 0);
    // With no theme to continue with, both buttons are off, and Annulla is the way out tried
    // below.
    EXPECT_FALSE(d.btnContinua1->isEnabled());
    EXPECT_FALSE(d.btnSeleziona->isEnabled());
    d.btnAnnulla->click();
    EXPECT_EQ(d.result(), QDialog::Rejected);
}

} // namespace

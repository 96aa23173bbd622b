// The body's settings dialog: what it shows, its input rules, the required
// fields, the picture chooser and what "Ok" and "Annulla" do to Ente.
#include <functional>
#include <QTemporaryDir>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QApplication>
#include <QTest>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QToolButton>

#include "catalogue/gui_test_support.h"
#include "maintenance/windows/dlg_impostazioni.h"

using namespace guitest;

namespace {

// Drives the settings dialog by typing, clicking and pressing keys, then looks at the edits and at
// the global Ente record behind them. Tests that check the record fill Ente first and build the
// dialog after, because the dialog takes its texts from Ente while it is being constructed. Ok
// copies the edits back; a cancel or a refused Ok must leave Ente equal to what it was. Message
// boxes and the file chooser are scripted, so their calls are recorded and answered without a
// person. Ente holds single-byte code page text, where \xC0 is À, while the edits hold Unicode, so
// the same word is written differently on the two sides.
TEnte FullEnte()
{
    TEnte e;
    e.Denominazione = "COMUNE DI SAN DON\xC0";
    e.Citta = "SAN DON\xC0";
    e.Provincia = "VENEZIA";
    e.PrSigla = "VE";
    e.Cap = "30027";
    e.Indirizzo = "Piazza Indipendenza";
    e.Civico = "13";
    e.Tel = "0421 590111";
    e.Fax = "0421 590200";
    e.Email = "protocollo@comune.it";
    e.Belfiore = "H823";
    e.CodFiscale = "84002020273";
    e.Sindaco = "Mario Rossi";
    e.Ufficiale = "Anna Bianchi";
    e.Logo = "\"/srv/stemmi/san dona.bmp\"";
    e.LastGrafica = "NESSUNO";
    e.SitoWeb = "www.comune.it";
    return e;
}

class SettingsDialogTest : public TDataFixture {
protected:
    // Takes the place of the real message boxes: Calls keeps each box asked for, and Answers
    // supplies the replies to questions. Tests that loop clear Calls at the start of a round,
    // since one object serves the whole test.
    TScriptedBoxes boxes;
};

TEST_F(SettingsDialogTest, ShowsEnteAndNeverTheOfficer)
{
    Ente = FullEnte();
    TdlgImpostazioni dialog;
    EXPECT_EQ(dialog.windowTitle(), "Impostazioni Ente");
    EXPECT_EQ(dialog.size(), QSize(376, 371));
    // Pairs each edit with the text expected in it, in UTF-8. They are compared before show(), so
    // the texts must already be there once the constructor returns.
    const std::pair<QLineEdit*, const char*> shown[] = {
        {dialog.eDenominazione, "COMUNE DI SAN DON\u00C0"}, {dialog.eCitta, "SAN DON\u00C0"},
        {dialog.eProvincia, "VENEZIA"}, {dialog.ePrSigla, "VE"}, {dialog.eCAP, "30027"},
        {dialog.eIndirizzo, "Piazza Indipendenza"}, {dialog.eCivico, "13"}, {dialog.eTel, "0421 590111"},
        {dialog.eFax, "0421 590200"}, {dialog.eEmail, "protocollo@comune.it"}, {dialog.eBelfiore, "H823"},
        {dialog.eCodfiscale, "84002020273"}, {dialog.eSindaco, "Mario Rossi"},
        {dialog.eLogo, "\"/srv/stemmi/san dona.bmp\""}, {dialog.eSitoWeb, "www.comune.it"}};
    for (const auto& [edit, value] : shown) {
        ASSERT_NE(edit, nullptr);
        SCOPED_TRACE(edit->objectName().toStdString());
        EXPECT_EQ(edit->text(), QString::fromUtf8(value));
    }
    // A child of a hidden window is never visible, so the two checks below would pass for any
    // widget if the dialog were not shown first.
    dialog.show();
    EXPECT_FALSE(dialog.eUfficiale->isVisible());
    EXPECT_FALSE(dialog.Label("Ufficiale")->isVisible());
    // Ente.Ufficiale is "Anna Bianchi" here, yet the hidden edit stays empty: the officer's name
    // is not loaded into the dialog at all. Ok therefore must not copy this edit back, or it would
    // wipe the name.
    EXPECT_TRUE(dialog.eUfficiale->text().isEmpty());
}

TEST_F(SettingsDialogTest, RequiredLabelsAreBoldDarkBlueAndPlacedAboveTheirEdits)
{
    // Ente is not filled here, since labels, fonts and positions do not depend on its contents.
    TdlgImpostazioni dialog;
    struct Row {
        const char* field;
        const char* label;
        bool required;
        QRect edit;  // left, top, width as laid out
    };
    const Row rows[] = {
        {"Denominazione", "Denominazione Ente (esempio COMUNE DI xxx)", true, QRect(10, 25, 356, 0)},
        {"Citta", "Citt\u00E0", true, QRect(10, 65, 186, 0)},
        {"Provincia", "Provincia", true, QRect(200, 65, 121, 0)},
        {"PrSigla", "Sigla", true, QRect(325, 65, 41, 0)},
        {"Cap", "CAP", true, QRect(10, 105, 46, 0)},
        {"Indirizzo", "Indirizzo", true, QRect(60, 105, 261, 0)},
        {"Civico", "Civico", false, QRect(325, 105, 41, 0)},
        {"Tel", "Telefono", false, QRect(10, 145, 101, 0)},
        {"Fax", "FAX", false, QRect(115, 145, 106, 0)},
        {"Email", "Email", false, QRect(225, 145, 141, 0)},
        {"Belfiore", "Codice Belfiore", false, QRect(10, 185, 76, 0)},
        {"CodFiscale", "Codice fiscale", false, QRect(90, 185, 141, 0)},
        {"Sindaco", "Sindaco", false, QRect(10, 225, 166, 0)},
        {"Logo", "Immagine da utilizzare come stemma del comune", false, QRect(10, 265, 356, 0)},
        {"SitoWeb", "Sito web dell'ente", false, QRect(10, 305, 356, 0)},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.field);
        QLabel* label = dialog.Label(row.field);
        QLineEdit* edit = dialog.Edit(row.field);
        ASSERT_TRUE(label && edit);
        EXPECT_EQ(label->text(), QString::fromUtf8(row.label));
        EXPECT_EQ(label->font().bold(), row.required);
        // The colour is compared for required labels alone; optional ones are checked just for not
        // being bold.
        if (row.required) {
            EXPECT_EQ(label->palette().color(QPalette::WindowText), QColor(0, 0, 128));
        }
        EXPECT_EQ(edit->x(), row.edit.x());
        EXPECT_EQ(edit->y(), row.edit.y());
        // QRect::bottom() is top + height - 1, the last row of pixels inside the label. Being
        // strictly less than the edit's y therefore means that the two may touch but not overlap.
        EXPECT_LT(label->geometry().bottom(), edit->y());
        // The picture's edit shares its width with the browse button.
        const int width = edit == dialog.eLogo ? edit->width() + dialog.btnLogo->width() + 1 : edit->width();
        // For the picture row the edit, the button and one pixel between them must add up to 356,
        // the same width as the edits of the full-width rows such as Denominazione.
        EXPECT_EQ(width, row.edit.width());
    }
    EXPECT_EQ(dialog.btnOk->geometry(), QRect(85, 335, 100, 31));
    EXPECT_EQ(dialog.btnAnnulla->geometry(), QRect(190, 335, 100, 31));
    // The ampersand marks the keyboard shortcut in a Qt button text, so it is removed before
    // comparing. The letter that carries it can change without breaking this test.
    EXPECT_EQ(QString(dialog.btnOk->text()).remove('&'), "Ok");
    EXPECT_EQ(QString(dialog.btnAnnulla->text()).remove('&'), "Annulla");
    EXPECT_TRUE(dialog.btnOk->isDefault());
}

TEST_F(SettingsDialogTest, TabOrderFollowsTheFields)
{
    TdlgImpostazioni dialog;
    QStringList order;
    QWidget* w = dialog.eDenominazione;
    // Seventeen stops: the sixteen edits and then btnOk. The names are gathered first and compared
    // as one list, so a failure prints the whole order instead of the first difference.
    for (int i = 0; i < 17; ++i) {
        order << w->objectName();
        w = w->nextInFocusChain();
        // The focus chain also links widgets that Tab never stops at, such as labels, so those
        // without a focus policy are stepped over. Hidden widgets remain in the chain, which is
        // why eUfficiale is in the expected list although the user never sees it.
        while (w && w->focusPolicy() == Qt::NoFocus)
            w = w->nextInFocusChain();
    }
    EXPECT_EQ(order, (QStringList{"eDenominazione", "eCitta", "eProvincia", "ePrSigla", "eCAP", "eIndirizzo",
                                  "eCivico", "eTel", "eFax", "eEmail", "eBelfiore", "eCodfiscale", "eSindaco",
                                  "eUfficiale", "eLogo", "eSitoWeb", "btnOk"}));
}

TEST_F(SettingsDialogTest, TypingTurnsLettersToUpperCaseAndStopsAtTheLimits)
{
    TdlgImpostazioni dialog;
    dialog.show();
    struct Row {
        QLineEdit* edit;
        const char* typed;
        const char* shown;
    };
    // The rows cover three rules. Citta and Provincia go to upper case, accents included; PrSigla
    // also stops at two characters, so "vex" becomes "VE", and CAP stops at five, so "300271"
    // loses its last digit. Indirizzo and Denominazione keep the case as typed.
    const Row rows[] = {
        {dialog.eCitta, "san don\u00E0 di piave", "SAN DON\u00C0 DI PIAVE"},
        {dialog.eProvincia, "venezia", "VENEZIA"},
        {dialog.ePrSigla, "vex", "VE"},
        {dialog.eCAP, "300271", "30027"},
        {dialog.eIndirizzo, "via roma", "via roma"},
        {dialog.eDenominazione, "comune di prova", "comune di prova"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.typed);
        row.edit->setFocus();
        TypeText(row.edit, QString::fromUtf8(row.typed));
        EXPECT_EQ(row.edit->text(), QString::fromUtf8(row.shown));
    }
    // Also what is pasted is turned to upper case.
    dialog.eCitta->clear();
    // insert() puts the text in without any key event, so a conversion tied to key presses alone
    // would fail here.
    dialog.eCitta->insert(QStringLiteral("citt\u00E0"));
    EXPECT_EQ(dialog.eCitta->text(), QString::fromUtf8("CITT\u00C0"));
}

// The field name of one of the dialog's edits.
std::string FieldOf(const TdlgImpostazioni& dialog, const QLineEdit* edit)
{
    // Goes through the field table and asks the dialog for the edit of each name until the pointer
    // matches. This gives the name under which Label() finds the caption quoted in the message. An
    // edit that belongs to no field gives an empty name.
    for (const TEnteField& field : EnteFields())
        if (dialog.Edit(field.Name) == edit)
            return field.Name;
    return {};
}

TEST_F(SettingsDialogTest, OkWithARequiredFieldBlankKeepsTheDialogOpenAndEnteUnchanged)
{
    // Pointers to members rather than to widgets, because each round builds a new dialog and the
    // widgets of the round before are gone.
    QLineEdit* TdlgImpostazioni::*const required[] = {
        &TdlgImpostazioni::eDenominazione, &TdlgImpostazioni::eIndirizzo, &TdlgImpostazioni::eCAP,
        &TdlgImpostazioni::eCitta, &TdlgImpostazioni::eProvincia, &TdlgImpostazioni::ePrSigla};
    for (auto member : required) {
        // The record is filled anew in each round, so a change let through for one field could not
        // hide or cause a failure in the next.
        Ente = FullEnte();
        boxes.Calls.clear();
        TdlgImpostazioni dialog;
        QLineEdit* edit = dialog.*member;
        SCOPED_TRACE(edit->objectName().toStdString());
        dialog.show();
        // A second, valid change goes in along with the blank field. If Ok copied the fields one
        // by one before finding the gap, the new Sindaco would already be in Ente and the last
        // comparison of the round would fail.
        dialog.eSindaco->setText("Nuovo Sindaco");
        edit->setText("  ");  // only blanks count as empty
        Click(dialog.btnOk);
        ASSERT_EQ(boxes.Calls.size(), 1u);
        // The message names the missing field, whose edit gets the caret.
        EXPECT_EQ(boxes.Calls[0].Text, QStringLiteral("I dati inseriti non sono completi: manca il campo \u00AB")
                                           + dialog.Label(FieldOf(dialog, edit))->text() + QStringLiteral("\u00BB."));
        EXPECT_EQ(dialog.focusWidget(), edit);
        EXPECT_EQ(boxes.Calls[0].Icon, ui::TMsgIcon::None);
        EXPECT_EQ(boxes.Calls[0].Buttons, ui::TMsgButtons::Ok);
        EXPECT_TRUE(dialog.isVisible());
        // Zero is both the result of a dialog that has not finished and the value of
        // QDialog::Rejected, so this check says something only together with the visibility check
        // before it.
        EXPECT_EQ(dialog.result(), 0);
        EXPECT_EQ(dialog.eSindaco->text(), "Nuovo Sindaco") << "what was typed stays";
        EXPECT_EQ(edit->text(), "  ");
        EXPECT_EQ(Ente, FullEnte());
    }
}

TEST_F(SettingsDialogTest, OkCopiesTheTextsAsTheyAreAndLeavesOfficerAndThemeAlone)
{
    Ente = FullEnte();
    TdlgImpostazioni dialog;
    dialog.show();
    // The outer blanks must reach Ente unchanged. Blanks are ignored when deciding whether a
    // required field is empty, but the text that is stored is not trimmed.
    dialog.eDenominazione->setText(QString::fromUtf8("  COMUNE DI CITT\u00C0  "));
    dialog.eSindaco->setText(QString::fromUtf8("Jos\u00E9 \u20AC"));
    // Civico is not a required field, so an empty text is accepted and must replace the "13" that
    // was in the record.
    dialog.eCivico->clear();
    Click(dialog.btnOk);
    EXPECT_TRUE(boxes.Calls.empty());
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
    EXPECT_FALSE(dialog.isVisible());
    TEnte expected = FullEnte();
    expected.Denominazione = "  COMUNE DI CITT\xC0  ";
    // In code page 1252 é is the byte E9 and the euro sign, U+20AC, is the byte 80. The euro sign
    // shows that the conversion is not plain Latin-1, which has no such character.
    expected.Sindaco = "Jos\xE9 \x80";
    expected.Civico = "";
    EXPECT_EQ(Ente, expected);
    EXPECT_EQ(Ente.Ufficiale, "Anna Bianchi");
    EXPECT_EQ(Ente.LastGrafica, "NESSUNO");
}

TEST_F(SettingsDialogTest, EnterConfirmsAndEscapeOrAnnullaCancel)
{
    Ente = FullEnte();
    // Each way out asks before dropping what was typed: No stays with the
    // edits, Yes leaves Ente as it was.
    const std::function<void(TdlgImpostazioni&)> ways[] = {
        [](TdlgImpostazioni& d) { Click(d.btnAnnulla); },
        [](TdlgImpostazioni& d) { KeyClick(d.eCitta, Qt::Key_Escape); },
        [](TdlgImpostazioni& d) { d.close(); },  // the close box
    };
    // Ente is filled once, before the loop: none of these ways out may change it, so a leak in one
    // round would also show in the following ones.
    for (const auto& leave : ways) {
        boxes.Calls.clear();
        TdlgImpostazioni dialog;
        dialog.show();
        dialog.eCitta->setFocus();
        // setText() leaves the edit's modified flag off, so the question has to come from a
        // difference in the text and not from that flag.
        dialog.eCitta->setText("ALTRA");
        // The first try is answered No and the second Yes on the same dialog, which shows that a
        // refused exit leaves it usable and that the question is asked again.
        boxes.Answers = {false};
        leave(dialog);
        ASSERT_EQ(boxes.Calls.size(), 1u);
        EXPECT_EQ(boxes.Calls[0].Caption, "Impostazioni Ente");
        EXPECT_EQ(boxes.Calls[0].Buttons, ui::TMsgButtons::YesNoSafe);
        EXPECT_TRUE(dialog.isVisible());
        EXPECT_EQ(dialog.eCitta->text(), "ALTRA");
        boxes.Answers = {true};
        leave(dialog);
        EXPECT_EQ(dialog.result(), QDialog::Rejected);
        EXPECT_FALSE(dialog.isVisible());
        EXPECT_EQ(Ente, FullEnte());
    }
    {
        // Nothing typed: no question.
        boxes.Calls.clear();
        TdlgImpostazioni dialog;
        dialog.show();
        KeyClick(&dialog, Qt::Key_Escape);
        EXPECT_TRUE(boxes.Calls.empty());
        EXPECT_FALSE(dialog.isVisible());
    }
    {
        TdlgImpostazioni dialog;
        dialog.show();
        dialog.eCitta->setFocus();
        dialog.eCitta->setText("ALTRA");
        // Return pressed inside an edit reaches the default button, which is btnOk. Ente still
        // holds the full record at this point, so no required field is blank and the dialog
        // closes.
        KeyClick(dialog.eCitta, Qt::Key_Return);
        EXPECT_EQ(dialog.result(), QDialog::Accepted);
        EXPECT_EQ(Ente.Citta, "ALTRA");
    }
}

TEST_F(SettingsDialogTest, PictureChooserQuotesPathsWithSpaces)
{
    struct Row {
        const char* chosen;
        const char* shown;
    };
    // A path is wrapped in double quotes when it contains a blank, whichever slash it uses, and
    // backslashes are not doubled. The last path has blanks but is already quoted, so it comes
    // back unchanged instead of getting a second pair.
    const Row rows[] = {
        {"C:\\Stemmi comunali\\stemma.bmp", "\"C:\\Stemmi comunali\\stemma.bmp\""},
        {"/home/ufficio/Stemmi comunali/stemma.bmp", "\"/home/ufficio/Stemmi comunali/stemma.bmp\""},
        {"/home/ufficio/stemma.png", "/home/ufficio/stemma.png"},
        {"\"/gia tra virgolette.bmp\"", "\"/gia tra virgolette.bmp\""},
    };
    for (const Row& row : rows)
        EXPECT_EQ(TdlgImpostazioni::QuotedPicturePath(QString::fromUtf8(row.chosen)), QString::fromUtf8(row.shown));

    // Through the button, with real pictures where offices keep them.
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    ASSERT_TRUE(QDir(dir.path()).mkpath(QStringLiteral("Stemmi comunali")));
    const QString spaced = dir.path() + QString::fromUtf8("/Stemmi comunali/stemma città.png");
    const QString plain = dir.path() + QStringLiteral("/stemma.png");
    QImage picture(40, 50, QImage::Format_RGB32);
    picture.fill(Qt::darkGreen);
    ASSERT_TRUE(picture.save(spaced, "PNG"));
    ASSERT_TRUE(picture.save(plain, "PNG"));
    TScriptedChooser chooser;
    Ente = FullEnte();
    // The order matters: the plain path goes last, so Ente.Logo holds it when the cancel case
    // below opens a new dialog and compares its field with it.
    for (const QString& chosen : {spaced, plain}) {
        SCOPED_TRACE(chosen.toStdString());
        TdlgImpostazioni dialog;
        dialog.show();
        chooser.Answer = chosen;
        Click(dialog.btnLogo);
        EXPECT_EQ(dialog.eLogo->text(), TdlgImpostazioni::QuotedPicturePath(chosen));
        Click(dialog.btnOk);
        // The stored path is in the code page, so it is converted back before comparing. The à in
        // the file name has to survive the way there and back.
        EXPECT_EQ(ui::FromCp(Ente.Logo), TdlgImpostazioni::QuotedPicturePath(chosen));
    }
    EXPECT_TRUE(boxes.Calls.empty());
    // Cancelling the file dialog leaves the field as it was.
    TdlgImpostazioni dialog;
    dialog.show();
    // An empty answer is what the chooser gives when the user cancels.
    chooser.Answer.clear();
    Click(dialog.btnLogo);
    EXPECT_EQ(dialog.eLogo->text(), plain);
    // Two choices in the loop and the cancelled one. The count shows that the button did open the
    // chooser the last time, so the unchanged field is not due to a click that did nothing.
    EXPECT_EQ(chooser.Calls, 3);
}

// A coat of arms that is missing, or no picture, is refused when it is
// chosen, and at Ok when it was typed, with the caret put on it; so no poster
// comes out without it unsaid.
TEST_F(SettingsDialogTest, ACoatOfArmsThatIsNoPictureIsRefusedWhenChosen)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString good = dir.path() + QStringLiteral("/stemma.png");
    QImage picture(40, 50, QImage::Format_RGB32);
    picture.fill(Qt::darkGreen);
    ASSERT_TRUE(picture.save(good, "PNG"));
    // The name ends in .jpg but the contents are a line of text, so the refusal must come from
    // trying to read the picture and not from the extension.
    const QString text = dir.path() + QStringLiteral("/stemma.jpg");
    {
        // The block ends the life of the file object, which closes it and writes its buffer out
        // before the dialog reads the path.
        QFile f(text);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("Delibera n. 12: non un'immagine\n");
    }
    // 54 bytes of BMP header that claim 7000 x 7000 pixels.
    const QString bomb = dir.path() + QStringLiteral("/bomba.bmp");
    {
        QByteArray bmp(54, '\0');
        // Writes a 32-bit number with the low byte first, as BMP requires: 7000 is 0x1B58 and
        // becomes 58 1B 00 00.
        auto put32 = [&](int at, quint32 v) {
            for (int k = 0; k < 4; ++k)
                bmp[at + k] = char((v >> (8 * k)) & 0xFF);
        };
        bmp[0] = 'B';
        bmp[1] = 'M';
        // The claimed file size is 54 + 7000 x 7000 x 3 = 147,000,054 bytes, which agrees with the
        // claimed dimensions although no pixel follows the header.
        put32(2, 54 + 7000u * 7000u * 3u);
        put32(10, 54);
        put32(14, 40);
        put32(18, 7000);
        put32(22, 7000);
        bmp[26] = 1;
        bmp[28] = 24;
        QFile f(bomb);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bmp);
    }
    // The chosen path and the start of the reason expected after "come stemma: ". An empty reason,
    // as for the bitmap, accepts whatever wording follows, because that file may be refused on
    // more than one ground.
    struct Row {
        QString chosen;
        const char* problem;
    } rows[] = {
        {dir.path() + QStringLiteral("/manca.png"), "il file non esiste"},
        {dir.path(), "non \u00E8 un file"},
        {text, "non contiene un'immagine che il programma sappia leggere"},
        {bomb, ""},  // damaged or beyond the memory a picture may take
    };
    TScriptedChooser chooser;
    Ente = FullEnte();
    // The dialog opens with a picture that can be read, so the field has a known value to keep
    // when the new choice is refused.
    Ente.Logo = ui::ToCp(good);
    for (const Row& row : rows) {
        SCOPED_TRACE(row.chosen.toStdString());
        boxes.Calls.clear();
        TdlgImpostazioni dialog;
        dialog.show();
        chooser.Answer = row.chosen;
        Click(dialog.btnLogo);
        EXPECT_EQ(dialog.eLogo->text(), good) << "a refused picture was taken";
        ASSERT_EQ(boxes.Calls.size(), 1u);
        EXPECT_TRUE(boxes.Calls[0].Text.startsWith(QStringLiteral("Il file \u00AB"))) << boxes.Calls[0].Text.toStdString();
        EXPECT_TRUE(boxes.Calls[0].Text.contains(QStringLiteral("come stemma: ") + QString::fromUtf8(row.problem)))
            << boxes.Calls[0].Text.toStdString();
        // Typed by hand instead: Ok refuses it and puts the caret there.
        boxes.Calls.clear();
        dialog.eLogo->setFocus();
        // Selecting the whole text makes the first typed character replace the good path;
        // otherwise the new path would be added to it.
        dialog.eLogo->selectAll();
        QTest::keyClicks(dialog.eLogo, row.chosen);
        Click(dialog.btnOk);
        EXPECT_TRUE(dialog.isVisible()) << "closed with a refused picture";
        ASSERT_EQ(boxes.Calls.size(), 1u);
        EXPECT_TRUE(boxes.Calls[0].Text.contains(QStringLiteral("come stemma"))) << boxes.Calls[0].Text.toStdString();
        EXPECT_EQ(dialog.focusWidget(), dialog.eLogo);
        // Ok must stop before copying anything. The record therefore still holds the good path,
        // which also serves as the starting point of the next round.
        EXPECT_EQ(ui::FromCp(Ente.Logo), good) << "the settings took a refused picture";
    }
}

} // namespace

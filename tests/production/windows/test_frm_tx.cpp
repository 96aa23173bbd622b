// The editing window TfrmTx driven as a person would: loading (and the
// boxes of CaricaDocumento), the pages, the formatting bar, the ruler and
// the status bar, "Continua" with Yes and No to "Salva testo", "Annulla" and
// the frame close, a failing save that keeps the window open, and damaged
// RTF that never takes the window down.
#include <QAbstractTextDocumentLayout>
#include <QAction>
#include <QComboBox>
#include <QDir>
#include <QFontComboBox>
#include <QKeyEvent>
#include <QLabel>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextList>
#include <QToolBar>
#include <QToolButton>

#include "app/datamodule.h"
#include "production/composition.h"
#include "production/page_parts.h"
#include "production/review.h"
#include "production/rich_page.h"
#include "production/windows/frm_tx.h"
#include "production/windows/poster_windows_support.h"
#include "production/windows/tx_bars.h"
#include "production/windows/tx_text_control.h"

using namespace guitest;
using namespace wintest;

namespace {

// The archive question. Tests compare it with the last box raised, to tell it from the page-length
// questions that may come before it.
const QString kSalvaTesto = QStringLiteral("Si vuole salvare il testo in archivio per utilizzarlo in seguito ?");

// Every test gets a new instance, hence its own folder, data and box list. The windows are locals
// of the tests, so they are gone before `data`, whose ARCHIVIO table they were given.
class FrmTxTest : public TDataFixture {
protected:
    // The base part runs first. `data` is started on `folder`, and foreg.rtf is written anew for
    // each test, so a save made in one test is not seen by the next.
    void SetUp() override
    {
        TDataFixture::SetUp();
        data = StartData(folder);
        folder.Write("foreg.rtf", kTesto);
    }
    // Plain concatenation: it relies on the folder's path ending in a separator.
    QString App(const char* name) const { return folder.Path() + name; }
    // The window over foreg.rtf, shown (not modally) so a test can act on it.
    std::unique_ptr<TfrmTx> Shown(const QString& file = QString())
    {
        // The second argument is the folder that receives foreg.pdf. It need not be the folder of
        // the text itself; the failing-save test makes the two differ.
        auto w = std::make_unique<TfrmTx>(data->ttARCHIVIO, folder.Path());
        // Only a null name, the default argument, selects foreg.rtf. A blank one such as three
        // spaces is passed on as it is, which the blank-path test needs.
        w->FileTesto = file.isNull() ? App("foreg.rtf") : file;
        // One Latin-1 byte, \xE8, stands for the accented letter; the archive test expects the
        // same bytes back in the NOME field.
        w->NomeTesto = "Avviso di prova \xE8 qui";
        // show() returns at once, where exec() would block until the window closes. The file is
        // loaded by now, so FileTesto and NomeTesto must be set before this line.
        w->show();
        // Activation and focus come before the events are processed, so that keys sent through
        // QApplication::focusWidget() reach the editor.
        QApplication::setActiveWindow(w.get());
        w->tx1->setFocus();
        QApplication::processEvents();
        return w;
    }
    // Types at the caret. After loading it stands at position 0, so "AVVISO " ends up in front of
    // "COMUNE".
    void Type(TfrmTx& w, const QString& text) { TypeText(w.tx1, text); }

    // Fixes the current date, so that the DATA field of an archived row can be compared with 20
    // May 2024.
    TFixedToday today{2024, 5, 20};
    TProgramFolder folder;
    // Declared after `folder` and so destroyed before it: the data module goes while its folder
    // object still exists.
    std::unique_ptr<Tdm> data;
    // `Answers` holds the replies to the coming questions in order; `Calls` collects every box
    // shown until a test clears it. Boxes that only inform need no entry in `Answers`.
    TScriptedBoxes boxes;
};

// Checks the state that the other tests start from: caret at 0, zoom 100, no box shown, and the
// page taken from the file.
TEST_F(FrmTxTest, OnShowLoadsTheTextWithItsPageAndPreparesTheControls)
{
    auto w = Shown();
    EXPECT_EQ(w->windowTitle(), QStringLiteral("Anteprima / Modifica del testo"));
    EXPECT_TRUE(w->windowState() & Qt::WindowMaximized);
    const QList<QAction*> tools = w->tbMain->actions();
    ASSERT_EQ(tools.size(), 3);
    EXPECT_EQ(tools[0]->text(), QStringLiteral("Continua"));
    EXPECT_TRUE(tools[1]->isSeparator());
    EXPECT_EQ(tools[2]->text(), QStringLiteral("Annulla"));
    EXPECT_EQ(w->bb1->height(), 31);
    EXPECT_EQ(w->ruler1->height(), 35);
    EXPECT_EQ(w->sb1->height(), 18);
    EXPECT_TRUE(boxes.Calls.empty());

    const QString text = w->tx1->Document()->toPlainText();
    EXPECT_TRUE(text.startsWith(QStringLiteral("COMUNE DI PROVA"))) << text.toStdString();
    EXPECT_TRUE(text.contains(QStringLiteral("Citt\u00e0 di prova")));
    const production::PageSetup page = w->tx1->Page();
    // Sizes are in twips, 1440 to the inch: 8391 by 11906 is 148 by 210 mm. The paper must match
    // exactly, while each margin may be off by 15 twips, about a quarter of a millimetre.
    EXPECT_EQ(page.paperWidth, 8391);
    EXPECT_EQ(page.paperHeight, 11906);
    EXPECT_NEAR(page.marginLeft, 1000, 15);
    EXPECT_NEAR(page.marginTop, 800, 15);
    EXPECT_NEAR(page.marginRight, 1200, 15);
    EXPECT_NEAR(page.marginBottom, 900, 15);
    EXPECT_EQ(w->tx1->ZoomFactor(), 100);
    EXPECT_EQ(w->tx1->EditMode(), 0);
    EXPECT_TRUE(w->tx1->TableGridLines());
    EXPECT_EQ(w->tx1->SelStart(), 0);
    EXPECT_EQ(w->tx1->ViewMode(), 2);
    EXPECT_EQ(w->tx1->ScrollBars(), 3);
    // The zoom box sits at position 6 of the bar, the control characters last.
    const std::vector<QWidget*> items = w->bb1->Items();
    // More than seven items are required, so position 6 exists and is not also the last one; with
    // exactly seven, the two checks below would ask for different widgets in one place.
    ASSERT_GT(items.size(), 7u);
    EXPECT_EQ(items[6], w->bb1->cbZoom);
    EXPECT_EQ(items.back(), w->bb1->btnControlChars);
    EXPECT_EQ(w->sb1->lblPage->text(), QStringLiteral("Page 1"));
    EXPECT_EQ(w->sb1->lblLine->text(), QStringLiteral("Line 1"));
    EXPECT_EQ(w->sb1->lblCol->text(), QStringLiteral("Col 1"));
}

// A text with a header, a footer and a footnote: the pages show them, the
// window says they are not edited here, typing changes only the body, and
// "Continua" writes them into foreg.pdf (and foreg.rtf keeps them).
TEST_F(FrmTxTest, HeaderFooterAndNotesAreShownOnEachPageButNotEdited)
{
    // Header and footer start 709 twips from the paper's edges, inside the 1701 twip margins, so
    // they do not overlap the body. The \page makes the second page whatever the fonts' sizes.
    folder.Write("intestata.rtf",
                 "{\\rtf1\\ansi\\deff0{\\fonttbl{\\f0\\froman Liberation Serif;}}"
                 "\\paperw11906\\paperh16838\\margl1134\\margr1134\\margt1701\\margb1701\\sectd\\headery709\\footery709"
                 "{\\header \\pard\\qc\\f0\\fs28\\b COMUNE DI PROVA\\par}"
                 "{\\footer \\pard\\qr\\f0\\fs20 Pagina {\\field{\\*\\fldinst PAGE}{\\fldrslt 1}}\\par}"
                 "\\pard\\f0\\fs24 Avviso{\\super\\chftn}{\\footnote\\pard\\plain\\f0\\fs20{\\super\\chftn} Nota.}\\par"
                 "\\page Seconda pagina\\par}");
    auto w = Shown(App("intestata.rtf"));
    // The later checks on page 2's header and on "Pagina 2" need this page to exist.
    ASSERT_EQ(w->tx1->PageCount(), 2);
    ASSERT_NE(w->lblParti, nullptr);
    EXPECT_TRUE(w->lblParti->isVisible());
    EXPECT_EQ(w->lblParti->text(), QString::fromUtf8("Intestazione, piè di pagina e note a piè di pagina si vedono "
                                                     "sulle pagine ma non si modificano in questa finestra."));
    // The body holds none of their text.
    EXPECT_FALSE(w->tx1->Document()->toPlainText().contains(QStringLiteral("COMUNE")));

    // Drawn on each page: dark pixels in the header's band of pages 1 and 2.
    auto inkIn = [&](double top, double bottom) {
        // Scrolls the band into view before the picture is taken, because the grab holds only what
        // the viewport shows.
        w->tx1->ensureVisible(QRectF(0, top, 10, bottom - top));
        QApplication::processEvents();
        const QImage view = w->tx1->viewport()->grab().toImage();
        // Mapped after the scrolling: the same scene position gives another viewport row once the
        // view has moved.
        const int y0 = w->tx1->mapFromScene(QPointF(0, top)).y();
        const int y1 = w->tx1->mapFromScene(QPointF(0, bottom)).y();
        int ink = 0;
        // The rows are clamped to the picture, so a band that is partly out of view counts fewer
        // pixels instead of reading outside the image.
        for (int y = std::max(0, y0); y < std::min(view.height(), y1); ++y)
            for (int x = 0; x < view.width(); ++x)
                if (qGray(view.pixel(x, y)) < 100)
                    ++ink;
        // The result is the number of pixels darker than grey level 100, which leaves out the
        // paper and light lines.
        return ink;
    };
    // Pages lie one below the other without a gap in scene coordinates, so adding one page height
    // to a position on page 1 gives the same position on page 2.
    const double page = w->tx1->Document()->pageSize().height();
    const double headerTop = production::TwipsToLayout(*w->tx1->Document(), 709);
    // The band ends at 1300 twips, above the body's start at 1701, so the ink counted cannot come
    // from the body text.
    const double headerBottom = production::TwipsToLayout(*w->tx1->Document(), 1300);
    EXPECT_GT(inkIn(headerTop, headerBottom), 50);
    EXPECT_GT(inkIn(page + headerTop, page + headerBottom), 50);

    // Typing at the start of the text changes the body only.
    {
        // Ctrl+Home puts the caret at the start of the body. It is sent to the widget that has the
        // focus, as a real key would be.
        QKeyEvent press(QEvent::KeyPress, Qt::Key_Home, Qt::ControlModifier);
        QApplication::sendEvent(QApplication::focusWidget(), &press);
        QKeyEvent release(QEvent::KeyRelease, Qt::Key_Home, Qt::ControlModifier);
        QApplication::sendEvent(QApplication::focusWidget(), &release);
    }
    TypeText(QApplication::focusWidget(), QStringLiteral("URGENTE "));
    EXPECT_TRUE(w->tx1->Document()->toPlainText().startsWith(QStringLiteral("URGENTE Avviso")));
    const production::PageParts* parts = production::PartsOf(*w->tx1->Document());
    ASSERT_NE(parts, nullptr);
    // The header is a document of its own beside the body's, which is why text typed in the body
    // cannot show up in it.
    EXPECT_EQ(parts->header[production::SlotDefault]->toPlainText(), QStringLiteral("COMUNE DI PROVA"));

    boxes.Answers = {true, true}; // two pages: continue; then archive
    w->actContinua->trigger();
    EXPECT_EQ(w->result(), QDialog::Accepted);
    // The RTF read back is the one the window was opened on, whereas the PDF is called foreg.pdf
    // whatever the text's file name.
    const QByteArray saved = ReadAll(App("intestata.rtf"));
    EXPECT_TRUE(saved.contains("{\\header")) << saved.left(600).toStdString();
    EXPECT_TRUE(saved.contains("COMUNE DI PROVA"));
    EXPECT_TRUE(saved.contains("{\\footnote"));
    const QString pdfText = PdfText(App("foreg.pdf"));
    // A null string means that no text could be had from the PDF; the word checks are then skipped
    // and do not fail the test.
    if (!pdfText.isNull()) {
        // "Pagina 2" can only come from working out the PAGE field for each page, since the result
        // stored in the file is 1.
        for (const char* words : {"COMUNE DI PROVA", "URGENTE Avviso", "Pagina 1", "Pagina 2", "Nota."})
            EXPECT_TRUE(pdfText.contains(QString::fromUtf8(words))) << words << "\n" << pdfText.toStdString();
    }

    // A text without them: no note.
    auto plain = Shown();
    EXPECT_FALSE(plain->lblParti->isVisible());
}

TEST_F(FrmTxTest, ContinuaYesSavesTheEditedTextArchivesItAndWritesThePdf)
{
    auto w = Shown();
    Type(*w, QStringLiteral("AVVISO "));
    ASSERT_TRUE(w->tx1->Document()->toPlainText().startsWith(QStringLiteral("AVVISO COMUNE")))
        << w->tx1->Document()->toPlainText().toStdString();
    // One answer is enough: the text has a single page, so the archive question is the only box.
    boxes.Answers = {true};
    w->actContinua->trigger();

    ASSERT_EQ(boxes.Calls.size(), 1u);
    EXPECT_EQ(boxes.Calls[0].Caption, QStringLiteral("Salva testo"));
    EXPECT_EQ(boxes.Calls[0].Text, kSalvaTesto);
    EXPECT_EQ(boxes.Calls[0].Icon, ui::TMsgIcon::Question);
    EXPECT_EQ(boxes.Calls[0].Buttons, ui::TMsgButtons::YesNo);
    EXPECT_EQ(w->result(), QDialog::Accepted);
    EXPECT_FALSE(w->isVisible());
    EXPECT_TRUE(w->Archived());

    // foreg.rtf holds the edited text, and the new ARCHIVIO row its bytes.
    const QByteArray saved = ReadAll(App("foreg.rtf"));
    EXPECT_TRUE(saved.contains("AVVISO COMUNE DI PROVA")) << saved.left(400).toStdString();
    // Reads the table again before counting, so the check sees the row that the window has added.
    data->ttARCHIVIO.Refresh();
    ASSERT_EQ(data->ttARCHIVIO.RecordCount(), 1);
    data->ttARCHIVIO.First();
    EXPECT_EQ(data->ttARCHIVIO.AsString("NOME"), "Avviso di prova \xE8 qui");
    EXPECT_EQ(data->ttARCHIVIO.AsDate("DATA"), text::EncodeDate(2024, 5, 20));
    // The archived blob must equal the saved file byte for byte, so both hold the same RTF.
    EXPECT_EQ(data->ttARCHIVIO.AsBlob("RTF"), saved);

    // foreg.pdf: the document's paper, the edited text.
    EXPECT_NEAR(PdfPageSize(App("foreg.pdf")).width(), 8391 / 20.0, 0.5);
    // A point is 20 twips: 11906 / 20 = 595.3 points high, and 8391 / 20 = 419.55 wide, each
    // within half a point.
    EXPECT_NEAR(PdfPageSize(App("foreg.pdf")).height(), 11906 / 20.0, 0.5);
    const QString pdfText = PdfText(App("foreg.pdf"));
    if (!pdfText.isNull()) {
        EXPECT_TRUE(pdfText.contains(QStringLiteral("AVVISO COMUNE DI PROVA"))) << pdfText.toStdString();
    }
}

TEST_F(FrmTxTest, ContinuaNoWritesOnlyThePdfWithTheEdits)
{
    // Read before the window opens, so the later comparison would show any rewriting of the file,
    // even one that leaves the visible text the same.
    const QByteArray before = ReadAll(App("foreg.rtf"));
    auto w = Shown();
    Type(*w, QStringLiteral("NUOVO "));
    boxes.Answers = {false};
    w->actContinua->trigger();

    EXPECT_EQ(w->result(), QDialog::Accepted);
    // No refuses only the archiving. The dialog is still accepted, so `result()` alone does not
    // tell whether the text was stored.
    EXPECT_FALSE(w->Archived());
    EXPECT_EQ(ReadAll(App("foreg.rtf")), before) << "the RTF file stays as it was loaded";
    data->ttARCHIVIO.Refresh();
    EXPECT_EQ(data->ttARCHIVIO.RecordCount(), 0);
    ASSERT_TRUE(QFileInfo::exists(App("foreg.pdf")));
    const QString pdfText = PdfText(App("foreg.pdf"));
    if (!pdfText.isNull()) {
        // The word typed is not in the file on disk, so finding it shows that the PDF is made from
        // the editor's document.
        EXPECT_TRUE(pdfText.contains(QStringLiteral("NUOVO COMUNE DI PROVA"))) << pdfText.toStdString();
    }
}

TEST_F(FrmTxTest, AnnullaAndTheFrameCloseAskBeforeDiscardingEditsAndWriteNothing)
{
    const QString question = QString::fromUtf8("Il testo è stato modificato. Si vuole abbandonare le modifiche ?");
    struct Row {
        const char* name;
        bool byFrame;
        bool edit;
    };
    // Both ways out, each with and without an edit: the question must depend on the edit and not
    // on the way out.
    const Row rows[] = {
        {"Annulla, unchanged", false, false},
        {"frame, unchanged", true, false},
        {"Annulla, edited", false, true},
        {"frame, edited", true, true},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // The fixture's box list outlives each round of the loop; without clearing it the counts
        // below would add up over the rows.
        boxes.Calls.clear();
        auto w = Shown();
        if (row.edit)
            Type(*w, QStringLiteral("X"));
        // Both ways out go through this one lambda, so an edited row can try the same way twice,
        // first with No and then with Yes.
        auto cancel = [&] {
            if (row.byFrame)
                w->close();
            else
                w->actAnnulla->trigger();
        };
        if (row.edit) {
            // No: back to the text, with the edit still there.
            boxes.Answers = {false};
            cancel();
            ASSERT_EQ(boxes.Calls.size(), 1u);
            EXPECT_EQ(boxes.Calls[0].Caption, QStringLiteral("Anteprima / Modifica del testo"));
            EXPECT_EQ(boxes.Calls[0].Text, question);
            EXPECT_EQ(boxes.Calls[0].Buttons, ui::TMsgButtons::YesNoSafe) << "No is the safe default";
            EXPECT_TRUE(w->isVisible());
            EXPECT_TRUE(w->tx1->Document()->toPlainText().contains(QStringLiteral("X")));
            boxes.Answers = {true};
        }
        cancel();
        // An edited row has met two boxes by now, the No above and this Yes; an unchanged row has
        // met none.
        EXPECT_EQ(boxes.Calls.size(), row.edit ? 2u : 0u);
        EXPECT_EQ(w->result(), QDialog::Rejected);
        EXPECT_FALSE(w->isVisible());
        // The folder is shared by all rows, so a PDF written in an earlier round would be noticed
        // here too.
        EXPECT_FALSE(QFileInfo::exists(App("foreg.pdf")));
        data->ttARCHIVIO.Refresh();
        EXPECT_EQ(data->ttARCHIVIO.RecordCount(), 0);
    }
}

// A text of more than one page: the window marks where page 1 ends and
// "Continua" says that only the first page goes on the poster; No goes back
// to editing, Yes goes on.
TEST_F(FrmTxTest, ALongTextShowsWherePageOneEndsAndContinuaSaysSo)
{
    // Uno and Due are on page 1, Tre on page 2 and Quattro on page 3. That gives the figures in
    // the message below: 3 pages, and 2 lines missing, from 'Tre' on.
    folder.Write("pagine.rtf", "{\\rtf1\\ansi Uno\\par Due\\page Tre\\par\\page Quattro\\par}");
    auto w = Shown(App("pagine.rtf"));
    ASSERT_EQ(w->tx1->PageCount(), 3);

    // The mark: a line in its colour at the end of page 1 in the editor's view.
    const double end = w->tx1->Page1EndY();
    // A negative value means that there is no page end to mark, as the one-page text further down
    // shows; scrolling to it would then make no sense.
    ASSERT_GT(end, 0);
    w->tx1->ensureVisible(QRectF(0, end - 20, 10, 60));
    QApplication::processEvents();
    const QImage view = w->tx1->viewport()->grab().toImage();
    // Taken after the scrolling, so that it is a row of the picture just grabbed.
    const int y = w->tx1->mapFromScene(QPointF(0, end)).y();
    int marked = 0;
    // Looks two rows either way, since rounding from scene to pixels may move the line. Rows
    // outside the picture are skipped before a pixel is read.
    for (int dy = -2; dy <= 2; ++dy)
        for (int x = 0; x < view.width(); ++x)
            if (y + dy >= 0 && y + dy < view.height() && view.pixelColor(x, y + dy) == TTxTextControl::Page1EndColour())
                ++marked;
    EXPECT_GT(marked, 20) << "no page-1 line at y " << y;

    // Two questions in a row: first whether to shrink the text, then whether to go on as it is. No
    // to both leaves the window open and writes no PDF.
    boxes.Answers = {false, false};  // do not fit it; do not go on
    w->actContinua->trigger();
    ASSERT_EQ(boxes.Calls.size(), 2u);
    const QString said = QString::fromUtf8("Il testo occupa 3 pagine: sul manifesto andrà solo la prima pagina e non "
                                           "compariranno le ultime 2 righe, dalla riga 'Tre'.");
    EXPECT_EQ(boxes.Calls[0].Caption, QStringLiteral("Testo troppo lungo"));
    // Both boxes open with the same report of what is lost; only the question after the line break
    // differs.
    EXPECT_EQ(boxes.Calls[0].Text, said + QString::fromUtf8("\r\nSi vuole ridurre il testo in modo che stia in una sola pagina ?"));
    EXPECT_EQ(boxes.Calls[1].Caption, QStringLiteral("Testo troppo lungo"));
    EXPECT_EQ(boxes.Calls[1].Text, said + QStringLiteral("\r\nSi vuole continuare ugualmente ?"));
    EXPECT_TRUE(w->isVisible());
    EXPECT_FALSE(QFileInfo::exists(App("foreg.pdf")));

    boxes.Answers = {false, true, false};  // do not fit it; go on; do not archive
    w->actContinua->trigger();
    // The list was not cleared: 2 boxes from the first try and 3 from this one make 5, so the
    // archive question is at index 4.
    ASSERT_EQ(boxes.Calls.size(), 5u);
    EXPECT_EQ(boxes.Calls[4].Text, kSalvaTesto);
    EXPECT_EQ(w->result(), QDialog::Accepted);
    // The PDF keeps all three pages. That only the first goes on the poster is not applied to this
    // file.
    EXPECT_EQ(production::PdfPageCount(App("foreg.pdf")), 3);

    // One page: no mark, no question.
    boxes.Calls.clear();
    auto one = Shown();
    EXPECT_LT(one->tx1->Page1EndY(), 0);
    boxes.Answers = {false};
    one->actContinua->trigger();
    ASSERT_EQ(boxes.Calls.size(), 1u);
    EXPECT_EQ(boxes.Calls[0].Text, kSalvaTesto);
}

// A text a little longer than its page is offered to be fitted: the whole
// text shrinks evenly, the editor shows it on one page, and the PDF prints
// what is shown. One that cannot fit is said so, and may still go on.
TEST_F(FrmTxTest, ALongTextIsFittedToOnePageOnRequest)
{
    // The text height is 16838 - 1701 - 1418 = 13719 twips, about 686 points. The 34 lines of 14
    // points, each with 8 after it, need at least 740, so they run on to a second page but not a
    // third.
    QByteArray rtf = "{\\rtf1\\ansi\\paperw11906\\paperh16838\\margl1418\\margr1418\\margt1701\\margb1418 ";
    for (int i = 1; i <= 34; ++i)
        rtf += "\\pard\\sa160\\fs28 Riga " + QByteArray::number(i) + "\\par ";
    folder.Write("lungo.rtf", rtf + "}");
    auto w = Shown(App("lungo.rtf"));
    ASSERT_EQ(w->tx1->PageCount(), 2);
    // One answer for two boxes: the second only reports the size reached and asks nothing.
    boxes.Answers = {true};  // fit it
    w->actContinua->trigger();
    ASSERT_EQ(boxes.Calls.size(), 2u);
    EXPECT_TRUE(boxes.Calls[0].Text.contains(QStringLiteral("Si vuole ridurre il testo")));
    EXPECT_TRUE(boxes.Calls[1].Text.startsWith(QString::fromUtf8("Il testo è stato ridotto al "))) << boxes.Calls[1].Text.toStdString();
    EXPECT_TRUE(w->isVisible()) << "the fitted text is shown before it goes on";
    EXPECT_EQ(w->tx1->PageCount(), 1);
    // Fitting alters the document itself and counts as a modification, just as typing does.
    EXPECT_TRUE(w->tx1->Document()->isModified());

    // Fitting ends the first "Continua", so a second one is needed. The text now has one page, and
    // the only question left is the archive one.
    boxes.Calls.clear();
    boxes.Answers = {false};  // do not archive
    w->actContinua->trigger();
    ASSERT_EQ(boxes.Calls.size(), 1u);
    EXPECT_EQ(boxes.Calls[0].Text, kSalvaTesto);
    EXPECT_EQ(w->result(), QDialog::Accepted);
    EXPECT_EQ(production::PdfPageCount(App("foreg.pdf")), 1);

    // Far too long: said so, then the usual question.
    QByteArray far = "{\\rtf1\\ansi ";
    // 200 lines of 14 points are 2800 points of text before any spacing, several pages' worth on
    // the default paper.
    for (int i = 1; i <= 200; ++i)
        far += "\\pard\\fs28 Riga " + QByteArray::number(i) + "\\par ";
    folder.Write("lunghissimo.rtf", far + "}");
    boxes.Calls.clear();
    auto v = Shown(App("lunghissimo.rtf"));
    // Noted before the attempt, to check afterwards that a fit that fails leaves the text with as
    // many pages as before.
    const int pages = v->tx1->PageCount();
    ASSERT_GT(pages, 2);
    // The order is: Yes to fitting, a notice that it cannot fit, then No to going on. That is
    // three boxes for two answers.
    boxes.Answers = {true, false};  // fit it; then do not go on
    v->actContinua->trigger();
    ASSERT_EQ(boxes.Calls.size(), 3u);
    EXPECT_TRUE(boxes.Calls[1].Text.startsWith(QStringLiteral("Il testo non sta in una pagina"))) << boxes.Calls[1].Text.toStdString();
    EXPECT_TRUE(boxes.Calls[2].Text.endsWith(QStringLiteral("Si vuole continuare ugualmente ?")));
    EXPECT_EQ(v->tx1->PageCount(), pages);
    EXPECT_TRUE(v->isVisible());
}

// The text was archived, then its PDF could not be written: the message is
// Italian only, and a second "Continua" does not archive it again.
TEST_F(FrmTxTest, APdfThatFailsAfterArchivingIsNotArchivedTwice)
{
    // A folder where foreg.pdf should go: the PDF cannot be written.
    ASSERT_TRUE(QDir().mkpath(App("foreg.pdf")));
    // foreg.rtf can still be written, so saving and archiving succeed and only the last step, the
    // PDF, fails.
    auto w = Shown();
    Type(*w, QStringLiteral("Y"));
    boxes.Answers = {true};
    w->actContinua->trigger();
    // The archive question and the error. The row is written before the PDF is tried, which is why
    // it is already in the table after the failure.
    ASSERT_EQ(boxes.Calls.size(), 2u);
    EXPECT_EQ(boxes.Calls[1].Icon, ui::TMsgIcon::Error);
    const QString error = boxes.Calls[1].Text;
    EXPECT_TRUE(error.startsWith(QString::fromUtf8("Il file foreg.pdf non può essere scritto: "))) << error.toStdString();
    // Nothing of the system's English texts.
    for (const char* english : {"Cannot", "cannot", "write", "Permission", "directory", "denied", "No such"})
        EXPECT_FALSE(error.contains(QString::fromLatin1(english))) << english << ": " << error.toStdString();
    EXPECT_TRUE(w->isVisible());
    data->ttARCHIVIO.Refresh();
    EXPECT_EQ(data->ttARCHIVIO.RecordCount(), 1);

    // With the folder out of the way the PDF can be written. No new answer is scripted, because
    // the retry must not ask anything.
    ASSERT_TRUE(QDir(App("foreg.pdf")).removeRecursively());
    w->actContinua->trigger();
    EXPECT_EQ(boxes.Calls.size(), 2u) << "the archived text is not asked about again";
    EXPECT_EQ(w->result(), QDialog::Accepted);
    EXPECT_TRUE(w->Archived());
    // isFile() and not just existence: the folder that stood here before had the same name.
    EXPECT_TRUE(QFileInfo(App("foreg.pdf")).isFile());
    data->ttARCHIVIO.Refresh();
    EXPECT_EQ(data->ttARCHIVIO.RecordCount(), 1);
}

TEST_F(FrmTxTest, EscapeIsAnnullaAndAsksFirstWhenTheTextWasChanged)
{
    {
        // The inner block destroys this window before the next one is opened on the same file.
        auto w = Shown();
        TypeText(w->tx1, QStringLiteral("x"));
        boxes.Answers = {false};
        KeyClick(w->tx1, Qt::Key_Escape);
        ASSERT_EQ(boxes.Calls.size(), 1u);
        EXPECT_EQ(boxes.Calls[0].Buttons, ui::TMsgButtons::YesNoSafe);
        EXPECT_TRUE(w->isVisible()) << "No: back to the text";
        boxes.Answers = {true};
        KeyClick(w->tx1, Qt::Key_Escape);
        EXPECT_FALSE(w->isVisible());
        EXPECT_EQ(w->result(), QDialog::Rejected);
    }
    // Drops the boxes of the first window, so that an empty list below speaks for the second
    // window alone.
    boxes.Calls.clear();
    auto w = Shown();
    KeyClick(w->tx1, Qt::Key_Escape);  // nothing changed: no question
    EXPECT_TRUE(boxes.Calls.empty());
    EXPECT_FALSE(w->isVisible());
}

TEST_F(FrmTxTest, ModalRunReportsOkAndTheWorkDone)
{
    // ReviewTextWindow returns only when its dialog is closed, so what to do in the window has to
    // be handed over beforehand as `Handler`, which is called with the window shown.
    TModalCloser closer;
    closer.Handler = [&](QWidget* shown) {
        auto* tx = qobject_cast<TfrmTx*>(shown);
        // An ASSERT inside a lambda leaves only the lambda; the test itself goes on.
        ASSERT_NE(tx, nullptr);
        boxes.Answers = {true};
        tx->actContinua->trigger();
    };
    const production::TReviewResult result = ReviewTextWindow({App("foreg.rtf"), "Nome", folder.Path()},
                                                              data->ttARCHIVIO);
    // `Ok` says that the dialog was accepted, `Archive` that the text was stored. `ContinuaDone`
    // says that the work of "Continua" was done, and it is false after "Annulla".
    EXPECT_TRUE(result.Ok);
    EXPECT_TRUE(result.Archive);
    EXPECT_TRUE(result.ContinuaDone);
    EXPECT_TRUE(QFileInfo::exists(App("foreg.pdf")));

    closer.Handler = [](QWidget* shown) { qobject_cast<TfrmTx*>(shown)->actAnnulla->trigger(); };
    const production::TReviewResult cancelled =
        ReviewTextWindow({App("foreg.rtf"), "Nome", folder.Path()}, data->ttARCHIVIO);
    EXPECT_FALSE(cancelled.Ok);
    EXPECT_FALSE(cancelled.ContinuaDone);
}

// One file and what opening it must give. With a null `caption` no box may appear and `shown` must
// be in the text; with a caption set, a null `text` stands for the general error message.
struct LoadCase {
    const char* name;
    // Null and empty differ here: QByteArray() leaves the file out, while QByteArray("") writes a
    // file of zero bytes, which brings an error box and not "File non trovato".
    QByteArray content;  // written to the file; null: no file
    const char* caption;
    const char* text;
    ui::TMsgIcon icon;
    const char* shown;  // a piece of text the window shows (empty: nothing)
};

TEST_F(FrmTxTest, MissingDamagedAndForeignFilesNeverTakeTheWindowDown)
{
    // Expected for the files that exist but are not RTF, that is, the cases with a caption and no
    // text of their own.
    const QString broken = QString::fromUtf8("Si \u00e8 verificato un errore nell'apertura del documento.");
    const LoadCase cases[] = {
        {"missing", QByteArray(), "Apertura documento", "File non trovato", ui::TMsgIcon::Warning, ""},
        {"not RTF", QByteArray("Questo non \xE8 un file RTF"), "Apertura documento", nullptr, ui::TMsgIcon::Error, ""},
        {"empty", QByteArray(""), "Apertura documento", nullptr, ui::TMsgIcon::Error, ""},
        {"truncated", QByteArray("{\\rtf1\\ansi{\\fonttbl{\\f0 Arial;}}\\pard Testo troncato \\b grass"), nullptr,
         nullptr, ui::TMsgIcon::None, "Testo troncato"},
        {"unbalanced", QByteArray("{\\rtf1\\ansi \\pard Uno}}}} Due\\par {\\*\\ignoto {x}} Tre"), nullptr, nullptr,
         ui::TMsgIcon::None, "Uno"},
        {"bad picture", QByteArray("{\\rtf1 Prima {\\pict\\pngblip\\picw10\\pich10 zz89504e47}Dopo\\par}"), nullptr,
         nullptr, ui::TMsgIcon::None, "Prima"},
    };
    for (const LoadCase& c : cases) {
        SCOPED_TRACE(c.name);
        boxes.Calls.clear();
        const QString file = App("caso.rtf");
        // Every case uses the same file name, so the previous content has to go first; otherwise a
        // case without content would load an old file.
        QFile::remove(file);
        if (!c.content.isNull())
            folder.Write("caso.rtf", c.content);
        auto w = Shown(file);
        // Only a file that is missing or is no RTF at all brings a box. RTF that is cut short, has
        // braces too many or holds a bad picture loads silently with whatever can be read.
        if (c.caption) {
            ASSERT_EQ(boxes.Calls.size(), 1u);
            EXPECT_EQ(boxes.Calls[0].Caption, QString::fromUtf8(c.caption));
            EXPECT_EQ(boxes.Calls[0].Text, c.text ? QString::fromUtf8(c.text) : broken);
            EXPECT_EQ(boxes.Calls[0].Icon, c.icon);
            EXPECT_EQ(boxes.Calls[0].Buttons, ui::TMsgButtons::Ok);
            EXPECT_TRUE(w->tx1->Document()->toPlainText().isEmpty());
            // The default page: A4 with 2 cm margins.
            EXPECT_EQ(w->tx1->Page(), production::DefaultPageSetup());
        } else {
            EXPECT_TRUE(boxes.Calls.empty());
            // Checks only a piece of text that stands before the damage; what becomes of the text
            // after it is left open.
            EXPECT_TRUE(w->tx1->Document()->toPlainText().contains(QString::fromUtf8(c.shown)));
        }
        EXPECT_TRUE(w->isVisible());
        // The window goes on: Continua exports what is shown.
        boxes.Answers = {false};
        // This also holds for the cases that loaded nothing: an empty document still makes a PDF
        // of one page.
        w->actContinua->trigger();
        EXPECT_EQ(w->result(), QDialog::Accepted);
        EXPECT_EQ(PdfPageCount(App("foreg.pdf")), 1);
        // Removed so that the next case cannot pass on this case's PDF.
        QFile::remove(App("foreg.pdf"));
    }
}

TEST_F(FrmTxTest, CaricaDocumentoWithABlankPathSaysNothing)
{
    // A blank path counts as no document, so there is no box, unlike a path to a file that does
    // not exist, which brings a warning.
    auto w = Shown(QStringLiteral("   "));
    EXPECT_TRUE(boxes.Calls.empty());
    // The return value still tells the two apart without a box: false when there is nothing to
    // load, true for a file that was read.
    EXPECT_FALSE(w->CaricaDocumento(QStringLiteral(""), TfrmTx::FormatRtf));
    EXPECT_TRUE(w->CaricaDocumento(App("foreg.rtf"), TfrmTx::FormatRtf));
    EXPECT_TRUE(boxes.Calls.empty());
}

TEST_F(FrmTxTest, PageSizeAndMarginsOnlyWhereTheFileGivesThem)
{
    // Only the paper width and the left margin: the rest keeps A4 and 2 cm.
    folder.Write("parte.rtf", "{\\rtf1\\ansi\\paperw10000\\margl500 Testo\\par}");
    auto w = Shown(App("parte.rtf"));
    // Starts from the defaults and replaces only the two values in the file, so every other field
    // of the page must come out as the default.
    production::PageSetup expected = production::DefaultPageSetup();
    expected.paperWidth = 10000;
    expected.marginLeft = 500;
    const production::PageSetup page = w->tx1->Page();
    EXPECT_EQ(page.paperWidth, expected.paperWidth);
    EXPECT_EQ(page.paperHeight, expected.paperHeight);
    EXPECT_NEAR(page.marginLeft, expected.marginLeft, 15);
    EXPECT_NEAR(page.marginTop, expected.marginTop, 15);
    EXPECT_NEAR(page.marginRight, expected.marginRight, 15);
    EXPECT_NEAR(page.marginBottom, expected.marginBottom, 15);
}

TEST_F(FrmTxTest, AFailingSaveShowsTheErrorAndKeepsTheWindowOpen)
{
    // Not made with Shown(), because the output folder has to be one that does not exist. The text
    // itself is in the real folder, so loading works and writing the PDF fails.
    auto w = std::make_unique<TfrmTx>(data->ttARCHIVIO, folder.Path() + "cartella-che-non-esiste/");
    w->FileTesto = App("foreg.rtf");
    w->show();
    boxes.Answers = {false};
    w->actContinua->trigger();
    // The archive question, answered No, and then the error from writing the PDF.
    ASSERT_EQ(boxes.Calls.size(), 2u);
    EXPECT_EQ(boxes.Calls[1].Caption, QStringLiteral("Coriva"));
    EXPECT_EQ(boxes.Calls[1].Icon, ui::TMsgIcon::Error);
    EXPECT_TRUE(boxes.Calls[1].Text.contains(QStringLiteral("foreg.pdf"))) << boxes.Calls[1].Text.toStdString();
    EXPECT_TRUE(w->isVisible());
    // QDialog::Rejected is 0 as well, so it is the visibility checked above that tells a window
    // still open from a cancelled one.
    EXPECT_EQ(w->result(), 0);
    w->actAnnulla->trigger();
    EXPECT_EQ(w->result(), QDialog::Rejected);
}

TEST_F(FrmTxTest, TheFormattingBarChangesTheTextAtTheCaret)
{
    auto w = Shown();
    QTextDocument* doc = w->tx1->Document();
    // Select "COMUNE" in the title.
    QTextCursor c(doc);
    c.setPosition(0);
    // Moving with KeepAnchor from 0 to 6 selects the six letters of "COMUNE".
    c.setPosition(6, QTextCursor::KeepAnchor);
    w->tx1->SetTextCursor(c);

    w->bb1->btnItalic->click();
    w->bb1->btnUnderline->click();
    QTextCursor probe(doc);
    probe.setPosition(3);
    EXPECT_TRUE(probe.charFormat().fontItalic());
    EXPECT_TRUE(probe.charFormat().fontUnderline());
    probe.setPosition(9);
    EXPECT_FALSE(probe.charFormat().fontItalic()) << "only the selection";

    w->bb1->btnBold->click();  // the title is bold: the button was on, now off
    probe.setPosition(3);
    EXPECT_LT(probe.charFormat().fontWeight(), QFont::Bold);

    w->bb1->cbFontSize->setCurrentText(QStringLiteral("20"));
    // Setting the text from code does not emit textActivated, which Qt sends only for a choice by
    // the user, so the test emits it itself.
    emit w->bb1->cbFontSize->textActivated(QStringLiteral("20"));
    probe.setPosition(3);
    EXPECT_DOUBLE_EQ(probe.charFormat().fontPointSize(), 20.0);

    w->bb1->ApplyColor(QColor(0, 0, 128));
    probe.setPosition(3);
    EXPECT_EQ(probe.charFormat().foreground().color(), QColor(0, 0, 128));

    w->bb1->btnAlignRight->click();
    // Alignment belongs to the paragraph, so the whole title takes it although only one word is
    // selected.
    EXPECT_TRUE(doc->begin().blockFormat().alignment() & Qt::AlignRight);
    EXPECT_TRUE(w->bb1->btnAlignRight->isChecked());
    EXPECT_FALSE(w->bb1->btnAlignCenter->isChecked());

    const double before = doc->begin().blockFormat().leftMargin();
    w->bb1->btnIndentMore->click();
    // One step of indent is 1.25 cm, compared in the document's layout units; the step back must
    // return to the starting value.
    EXPECT_NEAR(doc->begin().blockFormat().leftMargin() - before, 1.25 * w->tx1->UnitsPerCm(), 0.01);
    w->bb1->btnIndentLess->click();
    EXPECT_NEAR(doc->begin().blockFormat().leftMargin(), before, 0.01);

    w->bb1->btnBullets->click();
    ASSERT_NE(doc->begin().textList(), nullptr);
    EXPECT_EQ(doc->begin().textList()->format().style(), QTextListFormat::ListDisc);
    EXPECT_TRUE(w->bb1->btnBullets->isChecked());
    // Numbering on a bulleted paragraph changes the kind of list; pressing the same button again
    // takes the paragraph out of the list.
    w->bb1->btnNumbering->click();
    ASSERT_NE(doc->begin().textList(), nullptr);
    EXPECT_EQ(doc->begin().textList()->format().style(), QTextListFormat::ListDecimal);
    w->bb1->btnNumbering->click();
    EXPECT_EQ(doc->begin().textList(), nullptr);

    // Typing after a format change at a bare caret uses the new format.
    QTextCursor end(doc);
    // Without an anchor nothing is selected, so the new font has no text to change and must be
    // kept for the next characters typed.
    end.movePosition(QTextCursor::End);
    w->tx1->SetTextCursor(end);
    w->bb1->ApplyFontFamily(QStringLiteral("DejaVu Sans Mono"));
    Type(*w, QStringLiteral("Z"));
    QTextCursor last(doc);
    last.movePosition(QTextCursor::End);
    // At the end of the document the format is that of the last character, the Z just typed.
    EXPECT_EQ(last.charFormat().fontFamilies().toStringList().value(0), QStringLiteral("DejaVu Sans Mono"));
}

TEST_F(FrmTxTest, ZoomAndControlCharactersChangeTheViewNotTheDocument)
{
    auto w = Shown();
    const production::PageSetup page = w->tx1->Page();
    w->bb1->cbZoom->setCurrentText(QStringLiteral("200%"));
    emit w->bb1->cbZoom->textActivated(QStringLiteral("200%"));
    EXPECT_EQ(w->tx1->ZoomFactor(), 200);
    // m11 is the horizontal scale of the view: 200% gives 2.0, while the page setup below stays as
    // it was.
    EXPECT_DOUBLE_EQ(w->tx1->transform().m11(), 2.0);
    EXPECT_EQ(w->tx1->Page(), page);

    w->bb1->btnControlChars->click();
    EXPECT_TRUE(w->tx1->ShowControlChars());
    EXPECT_TRUE(w->tx1->Document()->defaultTextOption().flags() & QTextOption::ShowTabsAndSpaces);
    // The marks are for the screen only: Continua exports without them and
    // the PDF carries no pilcrow.
    boxes.Answers = {false};
    w->actContinua->trigger();
    // The flag is still off after "Continua", so the marks are taken off the document itself, not
    // just left out of the PDF.
    EXPECT_FALSE(w->tx1->Document()->defaultTextOption().flags() & QTextOption::ShowTabsAndSpaces);
    const QString pdfText = PdfText(App("foreg.pdf"));
    if (!pdfText.isNull()) {
        EXPECT_FALSE(pdfText.contains(QChar(0x00B6))) << pdfText.toStdString();
    }
}

TEST_F(FrmTxTest, TheRulerShowsTheMarginsIndentsAndTabsOfTheCurrentParagraph)
{
    auto w = Shown();
    const QTextDocument& doc = *w->tx1->Document();
    // Turns twips into the document's layout units, in which the ruler's marks are given.
    auto u = [&](double twips) { return production::TwipsToLayout(doc, twips); };
    QTextCursor c(w->tx1->Document());
    // Two characters into the second paragraph, so the caret is clearly inside it and not at the
    // border with the title.
    c.setPosition(doc.begin().next().position() + 2);  // the indented paragraph
    w->tx1->SetTextCursor(c);
    const TTxRuler::TMarks m = w->ruler1->Marks();
    EXPECT_NEAR(m.PageWidth, u(8391), 0.5);
    EXPECT_NEAR(m.MarginLeft, u(1000), 0.5);
    EXPECT_NEAR(m.MarginRight, u(1200), 0.5);
    // All marks are measured from the left edge of the paper, not from the margin: margin 1000
    // plus indent 567 gives 1567.
    EXPECT_NEAR(m.LeftIndent, u(1000 + 567), 0.5);
    // The first line hangs 283 twips to the left of the others: 1567 - 283 = 1284.
    EXPECT_NEAR(m.FirstLine, u(1000 + 567 - 283), 0.5);
    // Counted back from the right edge: 8391 - 1200 - 1134 = 6057.
    EXPECT_NEAR(m.RightIndent, u(8391 - 1200 - 1134), 0.5);
    ASSERT_EQ(m.Tabs.size(), 1u);
    // The tab lies 2268 twips from the margin, so 3268 from the paper's edge.
    EXPECT_NEAR(m.Tabs[0], u(1000 + 2268), 0.5);

    // The marks follow the view: the left margin lies where the page's text starts.
    const double x = w->tx1->DocumentXIn(w->ruler1, m.MarginLeft);
    const double pageLeft = w->tx1->DocumentXIn(w->ruler1, 0);
    // The difference is taken between two positions already converted to the ruler's coordinates,
    // so it does not depend on where the page lies in the window. It equals the margin because the
    // zoom is 100%.
    EXPECT_NEAR(x - pageLeft, u(1000), 0.5);
    EXPECT_GE(pageLeft, 0);

    c.setPosition(0);
    w->tx1->SetTextCursor(c);
    // The title has no indent, so its mark falls back on the margin, and the tabs of the other
    // paragraph must be gone.
    EXPECT_NEAR(w->ruler1->Marks().LeftIndent, u(1000), 0.5);
    EXPECT_TRUE(w->ruler1->Marks().Tabs.empty());
}

TEST_F(FrmTxTest, TheStatusBarFollowsTheCaretOverLinesAndPages)
{
    folder.Write("pagine.rtf", "{\\rtf1\\ansi Uno\\par Due\\par Tre e quattro\\page Cinque\\par Sei\\par}");
    auto w = Shown(App("pagine.rtf"));
    EXPECT_EQ(w->tx1->PageCount(), 2);
    QTextDocument* doc = w->tx1->Document();
    struct Where {
        const char* word;
        int offset;
        const char* page;
        const char* line;
        const char* col;
    };
    // Line numbers start again on each page and columns count from 1. For "quattro", the six
    // characters of "Tre e " plus the offset 3 put the caret after 9 characters, hence "Col 10".
    const Where cases[] = {
        {"Uno", 0, "Page 1", "Line 1", "Col 1"},
        {"Due", 2, "Page 1", "Line 2", "Col 3"},
        {"quattro", 3, "Page 1", "Line 3", "Col 10"},
        {"Cinque", 0, "Page 2", "Line 1", "Col 1"},
        {"Sei", 1, "Page 2", "Line 2", "Col 2"},
    };
    for (const Where& c : cases) {
        SCOPED_TRACE(c.word);
        // find() returns a cursor that selects the word; the caret is then placed by counting from
        // the start of that selection.
        const QTextCursor found = doc->find(QString::fromLatin1(c.word));
        ASSERT_FALSE(found.isNull());
        QTextCursor at(doc);
        at.setPosition(found.selectionStart() + c.offset);
        w->tx1->SetTextCursor(at);
        EXPECT_EQ(w->sb1->lblPage->text(), QString::fromLatin1(c.page));
        EXPECT_EQ(w->sb1->lblLine->text(), QString::fromLatin1(c.line));
        EXPECT_EQ(w->sb1->lblCol->text(), QString::fromLatin1(c.col));
    }
    // Keys move the caret too: Home goes to column 1.
    KeyClick(w->tx1, Qt::Key_Home);
    // The caret was in column 2, inside "Sei", after the last case, so column 1 shows that the key
    // moved it and the bar followed.
    EXPECT_EQ(w->sb1->lblCol->text(), QStringLiteral("Col 1"));
}

} // namespace

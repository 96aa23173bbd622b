// The notices dialog: bold, line breaks and horizontal lines rendered; the
// area scrolls when the text is longer than it.
#include <QPushButton>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextBrowser>
#include <QTextDocument>

#include <gtest/gtest.h>

#include <QApplication>
#include <QImage>
#include <QTemporaryDir>
#include <QUrl>

#include "catalogue/dlg_html.h"
#include "catalogue/gui_test_support.h"
#include "support/test_platform.h"

using guitest::Click;

namespace {

// The whole output is compared, so the html and body wrapper and the lower-case spelling of the
// replaced tags are part of the contract. A tag counts only when complete: <BRX> begins like <BR>
// and still comes through unchanged.
TEST(NoticeTextToHtml, MapsTheFourTagsInAnyCaseAndLeavesTheRest)
{
    EXPECT_EQ(NoticeTextToHtml("<BR>Saldo <B>(Entro il mese)</B><BR><HL>"),
              "<html><body><br/>Saldo <b>(Entro il mese)</b><br/><hr/></body></html>");
    EXPECT_EQ(NoticeTextToHtml("a<br>b<hl>c<b>d</b>"), "<html><body>a<br/>b<hr/>c<b>d</b></body></html>");
    // Descriptions are not escaped: other markup goes to the display as it is.
    EXPECT_EQ(NoticeTextToHtml("x <I>y</I> &amp; <BRX>"), "<html><body>x <I>y</I> &amp; <BRX></body></html>");
}

TEST(TdlgHTML, RendersBoldBreaksAndHorizontalLines)
{
    TdlgHTML dialog;
    dialog.SetDisplayText("<BR>Versamento acconto <B>(Entro il giorno 16 del mese)</B><BR><HL>Ruolo <B>(Entro il "
                          "mese)</B><BR><HL>");
    QTextDocument* doc = dialog.htmlArea->document();
    int rulers = 0;
    bool boldDeadline = false, plainName = false;
    // Qt keeps a rule as a property of its text block and not as a character, so rules are counted
    // block by block. Boldness belongs to fragments, because one block mixes plain names and bold
    // deadlines.
    for (QTextBlock block = doc->begin(); block.isValid(); block = block.next()) {
        if (block.blockFormat().hasProperty(QTextFormat::BlockTrailingHorizontalRulerWidth))
            ++rulers;
        for (auto it = block.begin(); !it.atEnd(); ++it) {
            const QTextFragment f = it.fragment();
            if (f.text().contains("Entro il giorno 16 del mese") && f.charFormat().fontWeight() >= QFont::Bold)
                boldDeadline = true;
            if (f.text().contains("Versamento acconto") && f.charFormat().fontWeight() < QFont::Bold)
                plainName = true;
        }
    }
    EXPECT_EQ(rulers, 2);
    EXPECT_TRUE(boldDeadline);
    EXPECT_TRUE(plainName);
    // A <br/> is a line separator within a block; the check accepts it either as U+2028 or turned
    // into a newline.
    const QString plain = doc->toPlainText();
    EXPECT_TRUE(plain.startsWith(QChar::LineSeparator) || plain.startsWith('\n')) << "the text starts with a break";
}

TEST(TdlgHTML, SizesButtonAndWindows1252Text)
{
    TdlgHTML dialog;
    // In Windows-1252 byte 0x80 is the euro sign and 0xE0 is an accented a; the dialog has to
    // decode both before the text is parsed as HTML.
    dialog.SetDisplayText("Tassa sui rifiuti \x80 citt\xE0");
    EXPECT_EQ(dialog.size(), QSize(721, 431));
    EXPECT_EQ(dialog.htmlArea->geometry(), QRect(0, 0, 721, 391));
    EXPECT_EQ(dialog.htmlArea->palette().color(QPalette::Base), QColor(240, 251, 255));
    EXPECT_EQ(QString(dialog.btnOk->text()).remove('&'), "Ok");
    EXPECT_EQ(dialog.btnOk->size(), QSize(76, 31));
    EXPECT_EQ(dialog.htmlArea->toPlainText(), QString::fromUtf8("Tassa sui rifiuti \u20AC citt\u00E0"));
    dialog.show();
    Click(dialog.btnOk);
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
    EXPECT_FALSE(dialog.isVisible());
}

TEST(TdlgHTML, LongTextScrolls)
{
    TdlgHTML dialog;
    std::string text = "<BR>";
    for (int i = 0; i < 60; ++i)
        text += "Modello numero " + std::to_string(i) + " <B>(Entro il mese)</B><BR><HL>";
    // Sixty entries, each ending in a break and a rule, are far taller than the 391 pixels of the
    // area.
    dialog.SetDisplayText(text);
    dialog.show();
    // The scroll bar's range is read only after the pending show and layout events have run.
    QApplication::processEvents();
    EXPECT_GT(dialog.htmlArea->verticalScrollBar()->maximum(), 0);
}

// A notice's pictures come only from the catalogue folder: a FIFO or a device
// named by <IMG SRC> shows nothing and neither hangs nor fills the dialog.
TEST(TdlgHTML, PicturesOutsideTheCatalogueAreNotLoaded)
{
    QTemporaryDir temp;
    const QString device = QString::fromStdString(testplatform::Device());
    // A FIFO where the system has them; a second device name elsewhere.
    QString fifo = temp.path() + "/attesa.png";
    // Without a FIFO both names are the device, and the loop below then checks the same source
    // twice.
    if (!testplatform::MakeFifo(std::filesystem::path(fifo.toStdWString())))
        fifo = device;
    TdlgHTML dialog;
    dialog.SetDisplayText(("Avviso<IMG SRC=\"" + fifo + "\"><IMG SRC=\"" + device + "\">").toStdString());
    dialog.show();
    QApplication::processEvents();
    QTextDocument* doc = dialog.htmlArea->document();
    for (const QString& src : {fifo, device}) {
        const QVariant r = doc->resource(QTextDocument::ImageResource, QUrl(src));
        // The size must be exactly 1 by 1. A missing resource would convert to a null image of
        // size 0 by 0 and fail here too.
        EXPECT_EQ(qvariant_cast<QImage>(r).size(), QSize(1, 1)) << src.toStdString();
    }
    EXPECT_TRUE(doc->toPlainText().startsWith("Avviso"));
}

} // namespace


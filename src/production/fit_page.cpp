// What a longer text loses on the poster, and fitting it to one page.
#include "production/fit_page.h"

#include <algorithm>
#include <cmath>
#include <memory>

#include <QAbstractTextDocumentLayout>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextFrame>
#include <QTextLayout>
#include <QTextTable>

namespace production {

namespace {

constexpr int kFirstLineChars = 60;

// Where a block lies on the document's long strip of pages.
QRectF BlockRect(const QTextDocument& doc, const QTextBlock& block)
{
    return doc.documentLayout()->blockBoundingRect(block);
}

double Scaled(double value, double scale) { return value * scale; }

// One factor over the whole text: fonts, spacing, indents, fixed line
// heights, pictures and the padding of table cells.
void ScaleText(QTextDocument& doc, double scale)
{
    QTextCursor cursor(&doc);
    cursor.beginEditBlock();
    QFont base = doc.defaultFont();
    // A font sized in pixels reports no point size, and 12 is taken instead. The value is kept
    // from before the scaling, because fragments without a size of their own are scaled from it
    // below and would otherwise shrink twice.
    const double baseSize = base.pointSizeF() > 0 ? base.pointSizeF() : 12.0;
    base.setPointSizeF(std::max(1.0, baseSize * scale));
    doc.setDefaultFont(base);
    for (QTextBlock block = doc.begin(); block.isValid(); block = block.next()) {
        QTextBlockFormat bf = block.blockFormat();
        bf.setTopMargin(Scaled(bf.topMargin(), scale));
        bf.setBottomMargin(Scaled(bf.bottomMargin(), scale));
        bf.setLeftMargin(Scaled(bf.leftMargin(), scale));
        bf.setRightMargin(Scaled(bf.rightMargin(), scale));
        bf.setTextIndent(Scaled(bf.textIndent(), scale));
        // Proportional and single heights follow the font, which is scaled already. The other
        // types are lengths and have to be scaled themselves.
        if (bf.hasProperty(QTextFormat::LineHeight) && bf.lineHeightType() != QTextBlockFormat::ProportionalHeight
            && bf.lineHeightType() != QTextBlockFormat::SingleHeight)
            bf.setLineHeight(Scaled(bf.lineHeight(), scale), bf.lineHeightType());
        cursor.setPosition(block.position());
        cursor.setBlockFormat(bf);
        for (auto it = block.begin(); !it.atEnd(); ++it) {
            const QTextFragment fragment = it.fragment();
            if (!fragment.isValid())
                continue;
            QTextCharFormat cf = fragment.charFormat();
            // A fragment of 12 pt at 0.85 becomes 10.2 pt. No size goes below 1 pt.
            const double size = cf.hasProperty(QTextFormat::FontPointSize) ? cf.fontPointSize() : baseSize;
            cf.setFontPointSize(std::max(1.0, size * scale));
            if (cf.isImageFormat()) {
                QTextImageFormat image = cf.toImageFormat();
                // A dimension that was not given stays so, instead of being written as a size of
                // zero.
                if (image.width() > 0)
                    image.setWidth(Scaled(image.width(), scale));
                if (image.height() > 0)
                    image.setHeight(Scaled(image.height(), scale));
                cf = image;
            }
            cursor.setPosition(fragment.position());
            cursor.setPosition(fragment.position() + fragment.length(), QTextCursor::KeepAnchor);
            cursor.setCharFormat(cf);
        }
    }
    // The padding of table cells, so that the rows shrink with their text.
    for (QTextFrame* frame : doc.rootFrame()->childFrames()) {
        if (auto* table = qobject_cast<QTextTable*>(frame)) {
            QTextTableFormat tf = table->format();
            tf.setCellPadding(Scaled(tf.cellPadding(), scale));
            table->setFormat(tf);
        }
    }
    cursor.endEditBlock();
}

std::unique_ptr<QTextDocument> Copy(const QTextDocument& doc)
{
    // The copy must break its lines and pages just as the original does, or its page count says
    // nothing about it. Hence the same page, margin, metrics and paint device.
    std::unique_ptr<QTextDocument> copy(doc.clone());
    copy->setPageSize(doc.pageSize());
    copy->setDocumentMargin(doc.documentMargin());
    copy->setUseDesignMetrics(doc.useDesignMetrics());
    if (QPaintDevice* device = doc.documentLayout()->paintDevice())
        copy->documentLayout()->setPaintDevice(device);
    return copy;
}

bool FitsWith(const QTextDocument& doc, double scale)
{
    // Tried on a copy, which leaves the document and its undo history untouched.
    const std::unique_ptr<QTextDocument> copy = Copy(doc);
    ScaleText(*copy, scale);
    return copy->pageCount() <= 1;
}

} // namespace

TPageCut CutAfterFirstPage(const QTextDocument& doc)
{
    TPageCut cut;
    const double pageHeight = doc.pageSize().height();
    // Written as a negation so that a height that is not a number also ends here. Without a page
    // height there is no edge to cut at.
    if (!(pageHeight > 0) || doc.pageCount() <= 1)
        return cut;
    for (QTextBlock block = doc.begin(); block.isValid(); block = block.next()) {
        const QTextLayout* layout = block.layout();
        if (!layout)
            continue;
        const QRectF rect = BlockRect(doc, block);
        for (int i = 0; i < layout->lineCount(); ++i) {
            const QTextLine line = layout->lineAt(i);
            // The line's y counts from its block and the block's top from the start of the strip.
            // With pages 1000 high, a block at 980 and a line at 15 that is 15 high, the bottom is
            // 1010: cut. A line that ends exactly on the edge is kept.
            const double bottom = rect.top() + line.y() + line.height();
            if (bottom <= pageHeight)
                continue;
            const QString text = block.text().mid(line.textStart(), line.textLength()).trimmed();
            if (text.isEmpty() && cut.Lines == 0)
                continue;  // empty paragraphs at the edge of the page lose nothing
            // A line of 70 characters is shown as its first 60 and an ellipsis.
            if (cut.Lines == 0)
                cut.FirstLine = text.left(kFirstLineChars) + (text.size() > kFirstLineChars ? QStringLiteral("…") : QString());
            ++cut.Lines;
        }
    }
    return cut;
}

QString DescribeCut(const TPageCut& cut)
{
    // A cut of 0 lines would take the plural form below, so Lines has to be tested before the
    // call.
    if (cut.Lines == 1)
        return QStringLiteral("l'ultima riga, '%1'").arg(cut.FirstLine);
    return QStringLiteral("le ultime %1 righe, dalla riga '%2'").arg(cut.Lines).arg(cut.FirstLine);
}

double FitToOnePage(QTextDocument& doc, double minimumScale)
{
    if (doc.pageCount() <= 1)
        return 1.0;
    // Factors in per cent: the largest that fits, by halving the range
    // between one that fits and one that does not.
    int low = static_cast<int>(std::ceil(std::clamp(minimumScale, 0.05, 1.0) * 100.0));
    // The lower end was rounded up to a whole per cent, so the result does not fall below
    // minimumScale: 0.705 starts at 71. If this one fails, no larger factor is tried.
    if (!FitsWith(doc, low / 100.0))
        return 0.0;
    int high = 100;  // does not fit
    // Throughout, low fits and high does not, until they are neighbours. If 88 is the largest that
    // fits, 70 to 100 tries 85, 92, 88, 90 and 89, and ends with low at 88.
    while (high - low > 1) {
        const int mid = (low + high) / 2;
        if (FitsWith(doc, mid / 100.0))
            low = mid;
        else
            high = mid;
    }
    // The document itself is scaled once, from its original sizes, so the trial factors do not add
    // up.
    ScaleText(doc, low / 100.0);
    return low / 100.0;
}

} // namespace production

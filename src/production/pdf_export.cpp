#include "production/pdf_export.h"

#include <QPageLayout>
#include <QPageSize>
#include <QPdfWriter>
#include <QSaveFile>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>

#include <memory>
#include <string>

#include "production/page_parts.h"
#include "production/rich_page.h"
#include "text/errors.h"

namespace production {

bool IsPdfLinkAllowed(const QString& href)
{
    for (const QChar c : href)
        if (c.unicode() <= 0x20 || c.unicode() == 0x7f)
            return false;
    for (const char* scheme : {"http://", "https://", "mailto:"})
        if (href.startsWith(QLatin1String(scheme), Qt::CaseInsensitive)
            && href.size() > qsizetype(std::char_traits<char>::length(scheme)))
            return true;
    return false;
}

namespace {

// True when some text of the document links to an address the PDF must not carry.
bool hasRefusedLinks(const QTextDocument& doc)
{
    for (QTextBlock b = doc.begin(); b.isValid(); b = b.next())
        for (auto it = b.begin(); !it.atEnd(); ++it) {
            const QTextCharFormat f = it.fragment().charFormat();
            if (f.isAnchor() && !f.anchorHref().isEmpty() && !IsPdfLinkAllowed(f.anchorHref()))
                return true;
        }
    return false;
}

// The text of such links stays; only the link goes.
void removeRefusedLinks(QTextDocument& doc)
{
    for (QTextBlock b = doc.begin(); b.isValid(); b = b.next())
        for (auto it = b.begin(); !it.atEnd(); ++it) {
            const QTextFragment fragment = it.fragment();
            QTextCharFormat f = fragment.charFormat();
            if (!f.isAnchor() || f.anchorHref().isEmpty() || IsPdfLinkAllowed(f.anchorHref()))
                continue;
            f.setAnchor(false);
            f.clearProperty(QTextFormat::AnchorHref);
            QTextCursor c(&doc);
            c.setPosition(fragment.position());
            c.setPosition(fragment.position() + fragment.length(), QTextCursor::KeepAnchor);
            c.setCharFormat(f);
        }
}

} // namespace

bool WritePdf(const QTextDocument& doc, QIODevice& device)
{
    if (LaidOutPages(doc) < 1)
        return false;
    const PageSetup page = DocumentPageSetup(doc);
    QPdfWriter writer(&device);
    writer.setCreator(QStringLiteral("Coriva"));
    writer.setResolution(1200);
    // The paper in points (twips / 20); no printer margins: the document's
    // root frame carries the page margins, so the whole page is its own.
    const QPageSize size(QSizeF(page.paperWidth / 20.0, page.paperHeight / 20.0), QPageSize::Point, QString(),
                         QPageSize::ExactMatch);
    // Portrait with the size as given: a wide paper stays wide.
    const QPageLayout layout(size, QPageLayout::Portrait, QMarginsF(0, 0, 0, 0));
    writer.setPageLayout(layout);
    writer.setPageMargins(QMarginsF(0, 0, 0, 0));
    // A document without a valid page would be printed with Qt's own margins
    // and page numbers: give a copy the page it reports instead.
    const bool noPage = !(doc.pageSize().width() > 0 && doc.pageSize().height() > 0 && doc.pageSize().height() < 1e6);
    // Links become links of the PDF: only web and mail addresses are kept
    // (a "javascript:" or "file:" link in a template must not reach it).
    const bool refusedLinks = hasRefusedLinks(doc);
    // Footnotes take their room for the text as it now stands (it may have
    // been edited since it was read).
    const PageParts* parts = PartsOf(doc);
    const bool notes = parts && !parts->notes.empty();
    if (noPage || refusedLinks || notes) {
        std::unique_ptr<QTextDocument> copy(doc.clone());
        CopyPageParts(doc, *copy);
        ApplyPageSetup(*copy, page);
        if (refusedLinks)
            removeRefusedLinks(*copy);
        PaintDocumentPages(*copy, writer);
    } else {
        PaintDocumentPages(doc, writer);
    }
    return device.isOpen();
}

void ExportPdf(const QTextDocument& doc, const QString& path)
{
    if (LaidOutPages(doc) < 1)
        throw TextTooLongError("The text is too long to lay out as pages: " + path.toStdString() + " was not written");
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        throw Exception("Cannot write file " + path.toStdString() + ": " + file.errorString().toStdString());
    WritePdf(doc, file);
    if (file.error() != QFileDevice::NoError || !file.commit())
        throw Exception("Cannot write file " + path.toStdString() + ": " + file.errorString().toStdString());
}

} // namespace production

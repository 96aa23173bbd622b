// Printing the text of the editing window.
#include "production/windows/tx_print.h"

#include <memory>

#include <QPageLayout>
#include <QPageSize>
#include <QPrinter>
#include <QTextDocument>

#include "production/page_parts.h"
#include "production/rich_page.h"

void PreparePrinter(const QTextDocument& doc, QPrinter& printer)
{
    const production::PageSetup page = production::DocumentPageSetup(doc);
    printer.setFullPage(true);
    const QPageSize size(QSizeF(page.paperWidth / 20.0, page.paperHeight / 20.0), QPageSize::Point, QString(),
                         QPageSize::FuzzyMatch);
    printer.setPageLayout(QPageLayout(size, QPageLayout::Portrait, QMarginsF(0, 0, 0, 0)));
}

void PrintDocument(const QTextDocument& doc, QPrinter& printer)
{
    printer.setFullPage(true);
    // As the PDF export does: a document without a valid page is printed
    // from a copy that carries the page it reports.
    // Footnotes take their room for the text as it now stands.
    const production::PageParts* parts = production::PartsOf(doc);
    if (!(doc.pageSize().width() > 0 && doc.pageSize().height() > 0 && doc.pageSize().height() < 1e6)
        || (parts && !parts->notes.empty())) {
        std::unique_ptr<QTextDocument> copy(doc.clone());
        production::CopyPageParts(doc, *copy);
        production::ApplyPageSetup(*copy, production::DocumentPageSetup(doc));
        production::PaintDocumentPages(*copy, printer);
    } else {
        production::PaintDocumentPages(doc, printer);
    }
}

#include "production/pdf_export.h"

#include <QPageLayout>
#include <QPageSize>
#include <QPdfWriter>
#include <QSaveFile>
#include <QTextDocument>

#include <memory>

#include "production/rich_page.h"
#include "text/errors.h"

namespace production {

bool WritePdf(const QTextDocument& doc, QIODevice& device)
{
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
    if (!(doc.pageSize().width() > 0 && doc.pageSize().height() > 0 && doc.pageSize().height() < 1e6)) {
        std::unique_ptr<QTextDocument> copy(doc.clone());
        ApplyPageSetup(*copy, page);
        copy->print(&writer);
    } else {
        doc.print(&writer);
    }
    return device.isOpen();
}

void ExportPdf(const QTextDocument& doc, const QString& path)
{
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        throw Exception("Cannot write file " + path.toStdString() + ": " + file.errorString().toStdString());
    WritePdf(doc, file);
    if (file.error() != QFileDevice::NoError || !file.commit())
        throw Exception("Cannot write file " + path.toStdString() + ": " + file.errorString().toStdString());
}

} // namespace production

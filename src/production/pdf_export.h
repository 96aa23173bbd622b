#pragma once
// PDF export of a rich-text document: the document's own page size and
// margins (see rich_page.h), fonts embedded as subsets, text selectable.
// The first page of the PDF is the poster page.
#include <QByteArray>
#include <QString>

class QIODevice;
class QTextDocument;

namespace production {

// True for a link the PDF may carry: an http, https or mailto address
// (without blanks or control characters). Other links keep their text in
// the PDF but are no links there.
bool IsPdfLinkAllowed(const QString& href);

// Writes the PDF to an open device. Returns false when the device failed.
bool WritePdf(const QTextDocument& doc, QIODevice& device);

// Writes the PDF to a file whole or not at all. Throws Exception on failure.
void ExportPdf(const QTextDocument& doc, const QString& path);

} // namespace production

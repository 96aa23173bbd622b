#pragma once
// PDF export of a rich-text document: the document's own page size and
// margins (see rich_page.h), fonts embedded as subsets, text selectable.
// The first page of the PDF is the poster page.
#include <QByteArray>
#include <QString>

#include "text/errors.h"

class QIODevice;
class QTextDocument;

namespace production {

// True for a link the PDF may carry: an http, https or mailto address
// (without blanks or control characters). Other links keep their text in
// the PDF but are no links there.
bool IsPdfLinkAllowed(const QString& href);

class TextTooLongError : public Exception {
public:
    using Exception::Exception;
};

// Writes the PDF to an open device. Returns false when the device failed,
// or when the document is too long to lay out (LaidOutPages() is 0):
// then nothing is written.
bool WritePdf(const QTextDocument& doc, QIODevice& device);

// Writes the PDF to a file whole or not at all. Throws Exception on failure;
// TextTooLongError when the document is too long to lay out.
void ExportPdf(const QTextDocument& doc, const QString& path);

} // namespace production

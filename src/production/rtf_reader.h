#pragma once
// The RTF reader of the text editor and of the PDF export: turns an RTF file
// into a QTextDocument (text, character and paragraph formats, tables,
// lists, pictures, hyperlinks, page size and margins). It never throws on bad
// input: a malformed or truncated file loads as far as it can be read, and
// the result says whether anything usable came out of it.
#include <QByteArray>
#include <QString>
#include <QStringList>

#include "production/rich_page.h"

class QTextDocument;

namespace production {

struct RtfReadResult {
    // The document holds what the file gave (perhaps only part of it). False
    // when the file is not RTF, cannot be read, or is damaged with nothing
    // left to show.
    bool loaded = false;
    // The file was malformed (unbalanced groups, truncated, bad picture data);
    // what could be read was loaded.
    bool damaged = false;
    // Paper size and margins as the file gave them, 0 where it gave none.
    PageAttributes pageAttributes{};
    // Short English notes on what was repaired or left out.
    QStringList problems;
};

// Replaces the document's content with the RTF's and gives it the file's
// page (A4 and 2 cm margins for what the file does not name).
RtfReadResult ReadRtf(const QByteArray& rtf, QTextDocument& doc);

// The same from a file; a missing or unreadable file gives loaded == false
// and an empty document with the default page.
RtfReadResult ReadRtfFile(const QString& path, QTextDocument& doc);

} // namespace production

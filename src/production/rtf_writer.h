#pragma once
// The RTF writer of the text editor: the document with its formats, tables,
// lists, pictures, hyperlinks and page, as RTF that our reader and common
// word processors read back. Text is Windows-1252 (\'hh for bytes 0x80 to
// 0xFF) and \uN with a "?" fallback for characters outside it.
#include <QByteArray>
#include <QString>

class QTextDocument;

namespace production {

// The empty block Qt keeps before a table at the start of the document or of
// a cell carries this block property (true); it is not part of the text.
constexpr int kTablePlaceholder = 0x100000 + 0x4352; // QTextFormat::UserProperty + n

// A paragraph whose first line hangs out to the left tabs on to its left
// indent. The reader gives such a block a tab position there (measured, as
// Qt measures all tab positions, from where the first line starts) and keeps
// that position in this block property (a double); the writer leaves that
// stop out, as the RTF did not name it.
constexpr int kHangingIndentTab = 0x100000 + 0x4354;

// A word longer than a line is given break opportunities (U+200B, zero
// width, every few characters) by the reader, so that the layout
// breaks it in linear time; its block carries this property (true) and the
// writer leaves every U+200B of such a block out. The reader adds none to a
// paragraph that has a U+200B of its own.
constexpr int kAddedWordBreaks = 0x100000 + 0x4372;

// RTF adds a paragraph's space before to the space after the paragraph
// above it; Qt lays out only the larger of the two. The reader gives such a
// paragraph the space after of the one above in its top margin as well and
// keeps that added part (layout units, a double) in this block property:
// the writer takes it off again.
constexpr int kSpaceAddedBefore = 0x100000 + 0x4373;

// A table read from RTF carries its rows' alignment (0 left, 1 centred,
// 2 right) in this table-format property (an int); the table itself is
// placed by its left margin, so that the writer gives the alignment back.
constexpr int kTableRowAlignment = 0x100000 + 0x4371;

QByteArray WriteRtf(const QTextDocument& doc);

// Writes the RTF to a file whole or not at all (a temporary file in the same
// folder, then renamed). Throws Exception when the file cannot be written.
void SaveRtfFile(const QTextDocument& doc, const QString& path);

} // namespace production

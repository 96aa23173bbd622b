#pragma once
// The rows file of `coriva-cli poster --rows`: one row a line (LF, CR LF or
// CR), values separated by TAB in the table's field order; a first line that
// names stored fields of the table is a header and gives the order instead.
// The file is UTF-8 when it is valid UTF-8, else taken as Windows-1252.
#include <optional>
#include <string>
#include <vector>

#include <QByteArray>

class TMemTable;

namespace cli {

using TRows = std::vector<std::vector<std::string>>;

// Text of a file given on the command line, as Windows-1252.
std::string FileTextAsCp1252(const QByteArray& bytes);

// The rows of the file's bytes (values in Windows-1252).
TRows ParseRows(const QByteArray& bytes);

// Replaces the table's records by the rows. Amount fields are read as the
// table dialogs read them; when one is refused the table is left untouched
// and the Italian message (Windows-1252) is returned.
std::optional<std::string> FillTableFromRows(TMemTable& table, TRows rows);

} // namespace cli

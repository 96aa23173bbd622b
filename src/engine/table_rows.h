#pragma once
// The table rows of a template: where each row of a document table begins
// (its row definition \trowd), where each of its cells ends (\cell) and where
// the row ends (\row, with its blank and the closing braces of groups opened
// after its last cell). The scan statements use it to repeat a whole row and
// the template check to see a scan that cuts a table.
//
// The map follows the template reader: fields, pictures, objects and shape
// results are passed over whole (no tag is read in them, and no row either),
// binary data after \binN is not looked at, and nested tables (\nestcell,
// \nestrow) are part of the cell that holds them.
#include <cstdint>
#include <string_view>
#include <vector>

struct TTableRow {
    // Template positions (1-based, as the template reader counts them).
    // The row's beginning: its row definition (\trowd) when that comes
    // before its cells (LibreOffice, Word's first row), else the \pard of its
    // first paragraph (Word writes the definition of later rows before \row
    // only), else its first \intbl or \cell.
    std::int32_t Start = 0;
    bool HasDefinition = false;       // a row definition before \row
    std::vector<std::int32_t> CellEnds;  // backslash of each \cell
    std::int32_t RowWord = 0;         // backslash of \row
    // The first position after the row: after \row, its blank and, when
    // \row stands in a group opened after the last cell, the rest of that
    // group (control words and closing braces).
    std::int32_t End = 0;

    // The cell that holds position pos (0-based), CellEnds.size() when pos is
    // after the last cell (between it and \row).
    std::size_t CellAt(std::int32_t pos) const;
};

class TTableRows {
public:
    static TTableRows Map(std::string_view rtf);

    const std::vector<TTableRow>& Rows() const { return fRows; }
    // Index of the row that holds position pos (Start <= pos < End), or -1.
    int RowAt(std::int32_t pos) const;

private:
    std::vector<TTableRow> fRows;
};

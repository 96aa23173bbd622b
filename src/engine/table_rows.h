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
    std::int32_t Start = 0;           // backslash of the row's first \trowd (or of the first \intbl or \cell)
    bool HasDefinition = false;       // the row begins with its row definition
    std::vector<std::int32_t> CellEnds;  // backslash of each \cell
    std::int32_t RowWord = 0;         // backslash of \row
    std::int32_t End = 0;             // first position after the row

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

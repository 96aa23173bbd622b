/*
 * Finds the table rows of an RTF text in one forward pass and answers position queries on them.
 * Map opens a row at its first table word, collects the cell ends and stores the row at \row; a
 * row still open at the end of the text is dropped. Offsets into the text count from 0, stored
 * positions from 1. Rows are stored in text order without overlap, which the binary search in
 * RowAt relies on, as CellAt relies on ascending cell ends.
 */
#include "engine/table_rows.h"

#include <algorithm>

#include "engine/engine_text.h"

using namespace engine_text;

namespace {

// Reads the decimal number at s[pos...]; the position after it.
std::size_t SkipNumber(std::string_view s, std::size_t pos, long long& value)
{
    value = 0;
    while (pos < s.size() && IsDigit(s[pos])) {
        // Once value reaches 100000000000 further digits are passed over but not added, so a long
        // number cannot overflow and the returned position is still right.
        if (value < 100000000000LL)
            value = value * 10 + (s[pos] - '0');
        ++pos;
    }
    return pos;
}

// After "{" at s[i]: whether the group is one the template reader copies
// verbatim (a field, a picture, an object or a shape result).
bool IsVerbatimGroup(std::string_view s, std::size_t i)
{
    // The word has to follow the brace's backslash directly: "{\pict" matches, "{\*\pict" does
    // not, because the run of letters ends at once at "*".
    if (i + 1 >= s.size() || s[i + 1] != '\\')
        return false;
    std::size_t j = i + 2;
    while (j < s.size() && IsAsciiLetter(s[j]))
        ++j;
    const std::string_view word = s.substr(i + 2, j - i - 2);
    return SameText(word, "field") || SameText(word, "pict") || SameText(word, "object") ||
           SameText(word, "shprslt");
}

// From the opening brace at s[i]: the position after the group's closing
// brace (binary data after \binN is passed over without counting braces).
std::size_t SkipGroup(std::string_view s, std::size_t i)
{
    int depth = 0;
    const std::size_t n = s.size();
    while (i < n) {
        const char c = s[i];
        if (c == '\\') {
            if (i + 4 < n && SameText(s.substr(i + 1, 3), "bin") && IsDigit(s[i + 4])) {
                long long count = 0;
                // In "\bin3 abc}" the number ends at the blank, the blank is passed and then three
                // bytes, so a brace among them is not counted. The count is cut to what is left of
                // the text.
                i = SkipNumber(s, i + 4, count) + 1;  // one delimiter character
                const auto remaining = static_cast<long long>(n > i ? n - i : 0);
                i += static_cast<std::size_t>(count < remaining ? count : remaining);
                continue;
            }
            i += 2;
            continue;
        }
        ++i;
        if (c == '{')
            ++depth;
        else if (c == '}' && --depth == 0)
            break;
    }
    return std::min(i, n);
}

} // namespace

std::size_t TTableRow::CellAt(std::int32_t pos) const
{
    // The first cell end at or after pos: with ends 10 and 20, position 10 gives 0, 11 gives 1 and
    // 21 gives 2.
    return static_cast<std::size_t>(std::lower_bound(CellEnds.begin(), CellEnds.end(), pos) - CellEnds.begin());
}

TTableRows TTableRows::Map(std::string_view s)
{
    TTableRows map;
    TTableRow row;
    bool open = false;
    int openedSinceCell = 0;  // groups opened after the last \cell and not closed yet
    std::size_t pard = std::string_view::npos;  // the last \pard outside rows, in the current paragraph
    const std::size_t n = s.size();
    auto position = [](std::size_t index) { return static_cast<std::int32_t>(index + 1); };
    auto openRow = [&](std::size_t at) {
        row = TTableRow();
        row.Start = position(at);
        open = true;
        openedSinceCell = 0;
    };
    // After a control word at s[from]: the position after it (its letters,
    // number and blank).
    auto skipWord = [&](std::size_t from) {
        std::size_t j = from + 1;
        while (j < n && IsAsciiLetter(s[j]))
            ++j;
        if (j < n && s[j] == '-')
            ++j;
        while (j < n && IsDigit(s[j]))
            ++j;
        if (j < n && s[j] == ' ')
            ++j;
        return j;
    };

    std::size_t i = 0;
    while (i < n) {
        const char c = s[i];
        if (c == '{') {
            if (IsVerbatimGroup(s, i)) {
                i = SkipGroup(s, i);
                continue;
            }
            if (open)
                ++openedSinceCell;
            ++i;
            continue;
        }
        if (c == '}') {
            // At 0 the brace closes a group opened before the last \cell or before the row, so it
            // is not counted.
            if (open && openedSinceCell > 0)
                --openedSinceCell;
            ++i;
            continue;
        }
        if (c != '\\') {
            ++i;
            continue;
        }
        if (i + 1 >= n)
            break;
        if (s[i + 1] == '\'') {
            i += 4;
            continue;
        }
        if (!IsAsciiLetter(s[i + 1])) {
            i += 2;  // a control symbol: \\ \{ \} \~ \* ...
            continue;
        }
        // A control word: its letters, an optional signed number and one blank.
        std::size_t j = i + 1;
        while (j < n && IsAsciiLetter(s[j]))
            ++j;
        const std::string_view word = s.substr(i + 1, j - i - 1);
        std::size_t k = j;
        if (k < n && s[k] == '-')
            ++k;
        long long number = 0;
        const std::size_t afterDigits = SkipNumber(s, k, number);
        const bool hasNumber = afterDigits > k;
        // A "-" without digits stays in the text: next goes back to the end of the letters.
        std::size_t next = hasNumber ? afterDigits : j;
        if (next < n && s[next] == ' ')
            ++next;
        if (hasNumber && SameText(word, "bin")) {
            const auto remaining = static_cast<long long>(n - next);
            i = next + static_cast<std::size_t>(number < remaining ? number : remaining);
            continue;
        }
        if (SameText(word, "pard")) {
            if (!open)
                pard = i;
        } else if (SameText(word, "par")) {
            // A paragraph that ended outside a row was not part of a table, so its \pard must not
            // become the start of the next row.
            if (!open)
                pard = std::string_view::npos;
        } else if (SameText(word, "trowd")) {
            if (!open)
                openRow(i);
            row.HasDefinition = true;
        } else if (SameText(word, "intbl")) {
            if (!open)
                openRow(pard != std::string_view::npos ? pard : i);
        } else if (SameText(word, "cell")) {
            if (!open)
                openRow(pard != std::string_view::npos ? pard : i);
            row.CellEnds.push_back(position(i));
            openedSinceCell = 0;
        } else if (SameText(word, "row")) {
            if (open) {
                row.RowWord = position(i);
                // Takes the rest of the groups opened after the last cell into the row: in
                // "\cell{\trowd\row}" the count is 1 at \row, the "}" brings it to 0 and End is
                // just after it. Text or a new "{" stops the loop.
                while (openedSinceCell > 0 && next < n) {
                    if (s[next] == '}') {
                        ++next;
                        --openedSinceCell;
                    } else if (s[next] == '\\' && next + 1 < n && IsAsciiLetter(s[next + 1])) {
                        next = skipWord(next);
                    } else if (s[next] == '\r' || s[next] == '\n') {
                        ++next;
                    } else {
                        break;
                    }
                }
                row.End = position(next);
                map.fRows.push_back(std::move(row));
                open = false;
                pard = std::string_view::npos;
            }
        }
        i = next;
    }
    return map;
}

int TTableRows::RowAt(std::int32_t pos) const
{
    // The candidate is the row before the first one that starts after pos. With rows from 5 to 20
    // and from 30 to 50, End not included, position 25 leads to the first row and gives -1 because
    // it lies past that row's End.
    auto it = std::upper_bound(fRows.begin(), fRows.end(), pos,
                               [](std::int32_t p, const TTableRow& r) { return p < r.Start; });
    if (it == fRows.begin())
        return -1;
    --it;
    if (pos >= it->End)
        return -1;
    return static_cast<int>(it - fRows.begin());
}

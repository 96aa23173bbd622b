// Scans over a table row: a SCAN that opens a row's first cell and whose
// ENDSCAN closes the same row's last cell repeats the whole row, from its row
// definition to \row, in the forms LibreOffice and Word write; the scan's
// sections, aggregates, noeof, page and nesting with it; scans that stand in
// or around tables in any other way merge as before. Also the map of table
// rows that the scans use.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>

#include "engine/engine_text.h"
#include "engine/errors.h"
#include "engine/memtable.h"
#include "engine/table_rows.h"
#include "engine/template_notes.h"
#include "merge_fixture.h"

namespace {

// '|' stands for the tag delimiter (a backslash typed in the document, "\\"
// in the RTF file).
std::string T(std::string_view text)
{
    // Each '|' becomes two backslash characters, while the single backslashes of the RTF control
    // words pass through as they are. A template in these tests therefore cannot hold a literal
    // '|' as text.
    std::string s;
    for (char c : text) {
        if (c == '|')
            s += "\\\\";
        else
            s += c;
    }
    return s;
}

// Gives an open in-memory table with one record per name and N counting from 1: {"a", "b", "c"}
// becomes a/1, b/2, c/3. An empty list gives an open table without records, which the empty data
// set cases rely on.
std::unique_ptr<TMemTable> Table(const std::string& name, const std::vector<std::string>& names)
{
    // The table is held by the returned pointer. Callers lend it to the merge with get(), so it
    // has to outlive that call.
    auto t = std::make_unique<TMemTable>(name);
    t->AddField("NOME", TFieldType::ftString, 20);
    t->AddField("N", TFieldType::ftInteger);
    t->Open();
    for (std::size_t i = 0; i < names.size(); ++i) {
        t->Append();
        // Fields are taken by the order of the AddField calls above, 0 for NOME and 1 for N, and
        // the casts are unchecked. Adding a field in front of these two would send the values to
        // the wrong columns.
        static_cast<TMemField*>(t->Fields(0))->SetAsString(names[i]);
        static_cast<TMemField*>(t->Fields(1))->SetAsInteger(static_cast<int>(i) + 1);
        t->Post();
    }
    // After the appends the table is put back on its first record, so the caller receives it at
    // the start of the data.
    t->First();
    return t;
}

// One merge to check. The name only labels a failure. The expected text is compared byte for byte
// and does not go through T, so it is written as plain RTF with its real backslashes.
struct Case {
    const char* name;
    std::string templateText;  // '|' = tag delimiter
    std::string expected;
};

// Merges each template with the same three data sets and compares the whole output. The tables are
// named mtA, mtB and mtC, and the templates reach them as A, B and C, with three, two and no
// records.
void RunCases(const std::vector<Case>& cases)
{
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Tables and report are built again for each case, because a merge moves through the
        // records and an aggregate changes T. Shared ones would make a case depend on those before
        // it.
        auto a = Table("mtA", {"a", "b", "c"});
        auto b = Table("mtB", {"x", "y"});
        auto e = Table("mtC", {});
        TRtfReport r;
        // T is the target of the SUM and CTN cases, so it has to exist and start from 0 for their
        // totals to come out right.
        r.AddFloatVariable("T", 0);
        try {
            // An engine exception is turned into a failure of this case alone, with its class and
            // message, and the loop goes on to the remaining cases. EXPECT_EQ is used for the same
            // reason: a mismatch does not end the test.
            EXPECT_EQ(mergetest::Merge(r, T(c.templateText), {a.get(), b.get(), e.get()}), c.expected);
        } catch (const Exception& ex) {
            ADD_FAILURE() << ex.ClassName() << ": " << ex.Message();
        }
    }
}

// Rows as LibreOffice writes them: the definition, then each cell's
// paragraph with its text in a group, \cell, and \row.
const std::string kDef = "\\trowd\\trql\\cellx100\\cellx200";
// Builds a two-cell row. The line feed after \loch ends that control word, so the cell text can
// start with a letter or a tag. Nothing follows \row, so the text appended next has to begin with
// something that ends the word, such as a backslash.
std::string LoRow(const std::string& first, const std::string& second)
{
    return kDef + "\\pard\\plain \\intbl{\\loch\n" + first + "}\\cell\\pard\\plain \\intbl{\\loch\n" + second +
           "}\\cell\\row";
}

} // namespace

// Covers the accepted row layouts and the SCAN options. In each case the text before the row's
// start and after its end must come out once, and only the row itself is repeated.
TEST(RowScans, EveryRecordRepeatsTheWholeRow)
{
    // The heading row and the \pard after it stand outside the scan, so they appear once, in front
    // of the repeated rows. The repeated part begins at the next \trowd and leaves this \pard
    // alone.
    const std::string head = "{\\rtf1 " + LoRow("Nome", "N") + "\\pard";
    // A field's value comes out behind "\lang0 ", so record a gives "\lang0 a". The number of rows
    // follows the records: A gives three and B two. With while(A.N<3) the rows for N=1 and N=2 are
    // written and the third record ends the scan. With page, two records give a single \page,
    // between the rows and not after the last.
    RunCases({
        {"LibreOffice: the row definition repeated after the row begins the next",
         head + LoRow("|SCAN(A)||A.NOME|", "|A.N||ENDSCAN|") + "\\pard\\plain Fine\\par}",
         head + LoRow("\\lang0 a", "\\lang0 1") + LoRow("\\lang0 b", "\\lang0 2") + LoRow("\\lang0 c", "\\lang0 3") +
             "\\pard\\plain Fine\\par}"},
        {"Word: \\cell inside the text's group, the definition again in a group with \\row",
         "{\\rtf1 \\trowd \\irow0\\cellx100\\cellx200\\pard\\plain \\intbl {\\insrsid7 |SCAN(A)||A.NOME|\\cell }"
         "{\\insrsid7 |A.N||ENDSCAN|\\cell }\\pard \\intbl {\\insrsid7 \\trowd \\irow0\\cellx100\\cellx200\\row }"
         "\\pard after}",
         "{\\rtf1 \\trowd \\irow0\\cellx100\\cellx200\\pard\\plain \\intbl {\\insrsid7 \\lang0 a\\cell }"
         "{\\insrsid7 \\lang0 1\\cell }\\pard \\intbl {\\insrsid7 \\trowd \\irow0\\cellx100\\cellx200\\row }"
         "\\trowd \\irow0\\cellx100\\cellx200\\pard\\plain \\intbl {\\insrsid7 \\lang0 b\\cell }"
         "{\\insrsid7 \\lang0 2\\cell }\\pard \\intbl {\\insrsid7 \\trowd \\irow0\\cellx100\\cellx200\\row }"
         "\\trowd \\irow0\\cellx100\\cellx200\\pard\\plain \\intbl {\\insrsid7 \\lang0 c\\cell }"
         "{\\insrsid7 \\lang0 3\\cell }\\pard \\intbl {\\insrsid7 \\trowd \\irow0\\cellx100\\cellx200\\row }"
         "\\pard after}"},
        {"Word's later rows: the definition only at the end, in the group that holds \\row",
         "{\\rtf1 \\trowd \\irow0\\cellx100\\pard \\intbl {\\insrsid7 Nome\\cell }\\pard \\intbl "
         "{\\insrsid7 \\trowd \\irow0\\cellx100\\row }\\pard \\ltrpar\\intbl {\\insrsid7 |SCAN(B)||B.NOME||ENDSCAN|\\cell }"
         "\\pard \\intbl {\\insrsid7 \\trowd \\irow1\\lastrow\\cellx100\\row \\ltrrow}\\pard \\par}",
         "{\\rtf1 \\trowd \\irow0\\cellx100\\pard \\intbl {\\insrsid7 Nome\\cell }\\pard \\intbl "
         "{\\insrsid7 \\trowd \\irow0\\cellx100\\row }"
         "\\pard \\ltrpar\\intbl {\\insrsid7 \\lang0 x\\cell }\\pard \\intbl {\\insrsid7 \\trowd \\irow1\\lastrow\\cellx100\\row \\ltrrow}"
         "\\pard \\ltrpar\\intbl {\\insrsid7 \\lang0 y\\cell }\\pard \\intbl {\\insrsid7 \\trowd \\irow1\\lastrow\\cellx100\\row \\ltrrow}"
         "\\pard \\par}"},
        {"a row that keeps the previous row's definition",
         "{\\rtf1 \\trowd\\cellx100\\intbl N\\cell\\row\\pard\\intbl |SCAN(B)||B.NOME||ENDSCAN|\\cell\\row\\pard}",
         "{\\rtf1 \\trowd\\cellx100\\intbl N\\cell\\row\\pard\\intbl \\lang0 x\\cell\\row\\pard\\intbl \\lang0 y\\cell\\row\\pard}"},
        {"\\row in a group of its own", "{\\rtf1 " + kDef + "\\intbl |SCAN(A)||A.NOME|\\cell |A.N||ENDSCAN|\\cell{\\row}x}",
         "{\\rtf1 " + kDef + "\\intbl \\lang0 a\\cell \\lang0 1\\cell{\\row}" + kDef + "\\intbl \\lang0 b\\cell \\lang0 2\\cell{\\row}" +
             kDef + "\\intbl \\lang0 c\\cell \\lang0 3\\cell{\\row}x}"},
        {"a row of one cell", "{\\rtf1 \\trowd\\cellx100\\intbl |SCAN(B)||B.NOME||ENDSCAN|\\cell\\row}",
         "{\\rtf1 \\trowd\\cellx100\\intbl \\lang0 x\\cell\\row\\trowd\\cellx100\\intbl \\lang0 y\\cell\\row}"},
        {"the statement tags' formatting text in every row",
         "{\\rtf1 " + kDef + "\\intbl |SCAN(A)\\b|<|A.N|>\\cell |ENDSCAN\\b0|\\cell\\row}",
         "{\\rtf1 " + kDef + "\\intbl \\b<\\lang0 1>\\cell \\b0\\cell\\row" + kDef + "\\intbl \\b<\\lang0 2>\\cell \\b0\\cell\\row" +
             kDef + "\\intbl \\b<\\lang0 3>\\cell \\b0\\cell\\row}"},
        {"the SCAN alone in the first cell's first paragraph leaves no empty paragraph",
         "{\\rtf1 " + kDef + "\\intbl |SCAN(B)|\\par \\pard\\intbl |B.NOME|\\cell |B.N||ENDSCAN|\\cell\\row}",
         "{\\rtf1 " + kDef + "\\intbl \\pard\\intbl \\lang0 x\\cell \\lang0 1\\cell\\row" + kDef +
             "\\intbl \\pard\\intbl \\lang0 y\\cell \\lang0 2\\cell\\row}"},
        {"an IF block inside the row",
         "{\\rtf1 " + kDef + "\\intbl |SCAN(A)||IF(A.N=2)|due|ELSE||A.NOME||ENDIF|\\cell |A.N||ENDSCAN|\\cell\\row}",
         "{\\rtf1 " + kDef + "\\intbl \\lang0 a\\cell \\lang0 1\\cell\\row" + kDef + "\\intbl due\\cell \\lang0 2\\cell\\row" +
             kDef + "\\intbl \\lang0 c\\cell \\lang0 3\\cell\\row}"},
        {"while: rows while the condition holds",
         "{\\rtf1 " + kDef + "\\intbl |SCAN(A),while(A.N<3)||A.NOME|\\cell |ENDSCAN|\\cell\\row.}",
         "{\\rtf1 " + kDef + "\\intbl \\lang0 a\\cell \\cell\\row" + kDef + "\\intbl \\lang0 b\\cell \\cell\\row.}"},
        {"page: the break stands between the rows",
         "{\\rtf1 \\trowd\\cellx100\\intbl |SCAN(B),page||B.NOME||ENDSCAN|\\cell\\row}",
         "{\\rtf1 \\trowd\\cellx100\\intbl \\lang0 x\\cell\\row\\page \\trowd\\cellx100\\intbl \\lang0 y\\cell\\row}"},
    });
}

// Checks that header, entry and footer sections keep their meaning when the repeated unit is a
// row: header text goes into the first row and footer text into the last, without adding rows of
// their own.
TEST(RowScans, SectionsAndAggregatesWorkAsInAnyScan)
{
    // With N running 1, 2, 3, the footer's SUM leaves 1+2+3=6 in T, which is read after the table.
    // CTN on the SCAN itself is updated before the row's fields are written, so T shows 1, 2 and 3
    // in turn.
    RunCases({
        {"header text in the first row, footer text in the last, entry and footer at the cell edges",
         "{\\rtf1 " + kDef + "\\intbl |SCAN(A)|H |SCANENTRY||A.NOME|\\cell |A.N||SCANFOOTER| F|ENDSCAN|\\cell\\row}",
         "{\\rtf1 " + kDef + "\\intbl H \\lang0 a\\cell \\lang0 1\\cell\\row" + kDef + "\\intbl \\lang0 b\\cell \\lang0 2\\cell\\row" +
             kDef + "\\intbl \\lang0 c\\cell \\lang0 3 F\\cell\\row}"},
        {"a total with the footer's aggregate, written after the table",
         "{\\rtf1 " + kDef + "\\intbl |SCAN(A)||SCANENTRY||A.NOME|\\cell |A.N||SCANFOOTER,SUM(A.N,T)||ENDSCAN|\\cell\\row"
         "\\pard Totale |T|}",
         "{\\rtf1 " + kDef + "\\intbl \\lang0 a\\cell \\lang0 1\\cell\\row" + kDef + "\\intbl \\lang0 b\\cell \\lang0 2\\cell\\row" +
             kDef + "\\intbl \\lang0 c\\cell \\lang0 3\\cell\\row\\pard Totale \\lang0 6}"},
        {"a running count with the SCAN's aggregate, row by row",
         "{\\rtf1 \\trowd\\cellx100\\intbl |SCAN(A),CTN(A.N,T)||T||ENDSCAN|\\cell \\row}",
         "{\\rtf1 \\trowd\\cellx100\\intbl \\lang0 1\\cell \\row\\trowd\\cellx100\\intbl \\lang0 2\\cell \\row"
         "\\trowd\\cellx100\\intbl \\lang0 3\\cell \\row}"},
    });
}

// A row that is left out must go from its definition to \row. A leftover \cell or brace would
// damage the table or the groups around it, so the outputs are compared in full.
TEST(RowScans, NothingOfTheRowWhenTheScanIsSkipped)
{
    const std::string head = "{\\rtf1 " + LoRow("Nome", "N") + "\\pard";
    // Without noeof, the empty data set gives "\intbl  \cell": the first space ends the control
    // word and the second is the value of the field. In the last case two braces open inside the
    // false IF and only one closes there. The other must survive as "{" because its "}" stands
    // after the ENDIF, hence the "{}" in the result.
    RunCases({
        {"noeof over an empty data set: the row is gone, its groups stay balanced",
         head + LoRow("|SCAN(C),noeof||C.NOME|", "|C.N||ENDSCAN|") + "\\pard\\plain Fine\\par}",
         head + "\\pard\\plain Fine\\par}"},
        {"an empty data set without noeof: the row once, its fields a space",
         "{\\rtf1 " + kDef + "\\intbl |SCAN(C)||C.NOME|\\cell |C.N||ENDSCAN|\\cell\\row}",
         "{\\rtf1 " + kDef + "\\intbl  \\cell  \\cell\\row}"},
        {"inside an IF that is false",
         "{\\rtf1 |IF(1=2)|" + LoRow("|SCAN(A)||A.NOME|", "|ENDSCAN|") + "|ENDIF|.}", "{\\rtf1 .}"},
        {"the row's groups kept when an IF that is false cuts them",
         "{\\rtf1 |IF(1=2)|\\trowd\\cellx100\\intbl{{|SCAN(A)||A.NOME|\\cell |ENDSCAN|}\\cell\\row |ENDIF|}.}",
         "{\\rtf1 {}.}"},
    });
}

// Checks row scans as the inner and as the outer scan. An inner scan has to start again from its
// first record for each record of the outer one.
TEST(RowScans, NestedWithOtherScans)
{
    // Two records of B around three of A give six rows in the first case. In the second the first
    // of the two adjacent ENDSCANs closes the cell's scan and the next closes the row's, so there
    // are two rows, each with 1, 2 and 3 in its second cell.
    RunCases({
        {"a row scan inside a scan over paragraphs",
         "{\\rtf1 |SCAN(B)||B.NOME|:\\par \\trowd\\cellx100\\intbl |SCAN(A)||A.NOME||ENDSCAN|\\cell \\row\\pard |ENDSCAN|}",
         "{\\rtf1 \\lang0 x:\\par \\trowd\\cellx100\\intbl \\lang0 a\\cell \\row\\trowd\\cellx100\\intbl \\lang0 b\\cell \\row"
         "\\trowd\\cellx100\\intbl \\lang0 c\\cell \\row\\pard \\lang0 y:\\par \\trowd\\cellx100\\intbl \\lang0 a\\cell \\row"
         "\\trowd\\cellx100\\intbl \\lang0 b\\cell \\row\\trowd\\cellx100\\intbl \\lang0 c\\cell \\row\\pard }"},
        {"a scan inside one cell of a row scan",
         "{\\rtf1 " + kDef + "\\intbl |SCAN(B)||B.NOME|\\cell |SCAN(A)||A.N||ENDSCAN||ENDSCAN|\\cell\\row}",
         "{\\rtf1 " + kDef + "\\intbl \\lang0 x\\cell \\lang0 1\\lang0 2\\lang0 3\\cell\\row" + kDef +
             "\\intbl \\lang0 y\\cell \\lang0 1\\lang0 2\\lang0 3\\cell\\row}"},
    });
}

// Guards the limits of the row rule. If one of these scans were taken for a row scan, text that
// belongs in the output once would be repeated with the row.
TEST(RowScans, OtherScansInTablesMergeAsBefore)
{
    // The second case shows the plain merge most clearly. The repeated text is the name and the
    // \cell after it, so two records give two \cell words, and the template's last \cell makes
    // three in a single row. In the last case the paragraphs that hold only SCAN or ENDSCAN
    // disappear together with their \par.
    RunCases({
        {"a scan within one cell repeats in the cell",
         "{\\rtf1 " + kDef + "\\intbl x\\cell |SCAN(B)||B.NOME|;|ENDSCAN|\\cell\\row}",
         "{\\rtf1 " + kDef + "\\intbl x\\cell \\lang0 x;\\lang0 y;\\cell\\row}"},
        {"text before the SCAN in the first cell",
         "{\\rtf1 " + kDef + "\\intbl x|SCAN(B)||B.NOME|\\cell |ENDSCAN|\\cell\\row}",
         "{\\rtf1 " + kDef + "\\intbl x\\lang0 x\\cell \\lang0 y\\cell \\cell\\row}"},
        {"ENDSCAN not in the row's last cell",
         "{\\rtf1 " + kDef + "\\intbl |SCAN(B)||B.NOME||ENDSCAN|\\cell y\\cell\\row}",
         "{\\rtf1 " + kDef + "\\intbl \\lang0 x\\lang0 y\\cell y\\cell\\row}"},
        {"text after the ENDSCAN in the last cell",
         "{\\rtf1 \\trowd\\cellx100\\intbl |SCAN(B)||B.NOME||ENDSCAN|.\\cell\\row}",
         "{\\rtf1 \\trowd\\cellx100\\intbl \\lang0 x\\lang0 y.\\cell\\row}"},
        {"SCAN and ENDSCAN in their own paragraphs around a table",
         "{\\rtf1 \\pard |SCAN(B)|\\par \\trowd\\cellx100\\intbl |B.NOME|\\cell\\row\\pard |ENDSCAN|\\par .}",
         "{\\rtf1 \\pard \\trowd\\cellx100\\intbl \\lang0 x\\cell\\row\\pard \\trowd\\cellx100\\intbl \\lang0 y\\cell\\row\\pard .}"},
    });
}

// Tests the map by itself, without a merge, so that a wrong position shows up here and not only as
// a wrongly repeated row.
TEST(RowScans, TableRowMap)
{
    // The expected positions count from 1, and the end is the position just after the row. A cell
    // end is the place of the backslash of its \cell.
    struct Row {
        const char* name;
        std::string rtf;
        // per row: start, has definition, cell ends, \row, end
        std::vector<std::tuple<int, bool, std::vector<int>, int, int>> rows;
    };
    // In the first case \trowd takes 1 to 6, \cellx1 7 to 13 and \intbl 14 to 19. After a space
    // and the letter a, the first \cell begins at 22. \row begins at 34 and is four characters
    // long, so the row ends at 38, where \pard starts. A space that ends \row belongs to the row
    // too, as in the third case, where \ROW stands at 26 and the end is 31.
    const std::vector<Row> cases = {
        {"LibreOffice", "\\trowd\\cellx1\\intbl a\\cell b\\cell\\row\\pard x", {{1, true, {22, 29}, 34, 38}}},
        {"Word: definition again in a group with \\row, its brace is the row's",
         "\\trowd\\cellx1\\intbl{a\\cell}{\\trowd\\row }x", {{1, true, {22}, 35, 41}}},
        {"control words in any case, \\rowd is not \\row, \\cellx not \\cell",
         "\\TROWD\\CELLX1 a\\CELL\\rowd\\ROW x", {{1, true, {16}, 26, 31}}},
        {"an escaped backslash before row is text", "\\trowd a\\\\row\\cell\\row", {{1, true, {14}, 19, 23}}},
        {"fields and binary data are passed over",
         "\\trowd{\\field{\\fldrslt \\cell}}{\\pict\\bin3 \\ro}\\cell\\row", {{1, true, {47}, 52, 56}}},
        {"a row without definition", "\\intbl a\\cell\\row", {{1, false, {9}, 14, 18}}},
        {"Word's later rows: from the \\pard of the first paragraph; the group of \\row ends the row",
         "\\pard x\\par\\pard\\intbl a\\cell{\\trowd\\row \\ltrrow}x", {{12, true, {25}, 37, 50}}},
        {"two rows, text between", "\\trowd\\cell\\row x\\trowd\\cell\\row",
         {{1, true, {7}, 12, 17}, {18, true, {24}, 29, 33}}},
    };
    for (const Row& c : cases) {
        SCOPED_TRACE(c.name);
        const TTableRows map = TTableRows::Map(c.rtf);
        // This must stop the test on a mismatch, since the loop below indexes the map with the
        // expected count.
        ASSERT_EQ(map.Rows().size(), c.rows.size());
        for (std::size_t i = 0; i < c.rows.size(); ++i) {
            const TTableRow& r = map.Rows()[i];
            const auto& [start, def, cells, rowWord, end] = c.rows[i];
            EXPECT_EQ(r.Start, start);
            EXPECT_EQ(r.HasDefinition, def);
            EXPECT_EQ(r.CellEnds, std::vector<std::int32_t>(cells.begin(), cells.end()));
            EXPECT_EQ(r.RowWord, rowWord);
            EXPECT_EQ(r.End, end);
            // A row covers its start up to, but not including, its end. The last check asks only
            // for a different answer, because the end may lie outside any row or be the start of
            // the next one.
            EXPECT_EQ(map.RowAt(start), static_cast<int>(i));
            EXPECT_EQ(map.RowAt(end - 1), static_cast<int>(i));
            EXPECT_NE(map.RowAt(end), static_cast<int>(i));
        }
    }
    // Here x stands at 1 and \trowd at 2, so position 1 is before the row and gives -1. The cells
    // end at 10 and 17. A \cell still counts as part of its own cell, and a position behind the
    // last one gives the number of cells, 2.
    const TTableRows two = TTableRows::Map("x\\trowd a\\cell b\\cell\\row");
    EXPECT_EQ(two.RowAt(1), -1);
    const TTableRow& row = two.Rows().at(0);
    EXPECT_EQ(row.CellAt(9), 0u);   // "a"
    EXPECT_EQ(row.CellAt(10), 0u);  // its \cell
    EXPECT_EQ(row.CellAt(16), 1u);  // "b"
    EXPECT_EQ(row.CellAt(22), 2u);  // \row, after the last cell
}

namespace {

// The environment variable wins when it is set and not empty, which lets a built test run against
// a source tree elsewhere. Otherwise the path fixed at build time is used.
std::filesystem::path SourceDir()
{
    const char* env = std::getenv("CORIVA_SOURCE_DIR");
    return std::filesystem::path(env && *env ? env : CORIVA_TEST_SOURCE_DIR);
}

// The cells' texts of every row of an RTF document.
std::vector<std::vector<std::string>> RowTexts(const std::string& rtf)
{
    std::vector<std::vector<std::string>> rows;
    const TTableRows map = TTableRows::Map(rtf);
    for (const TTableRow& row : map.Rows()) {
        std::vector<std::string> cells;
        // Each piece runs from the previous cell's end up to this \cell, so the first also holds
        // the row definition and later ones begin with the \cell before them. VisibleText has to
        // drop those control words for the texts to match the data.
        std::int32_t from = row.Start;
        for (const std::int32_t end : row.CellEnds) {
            // Map positions count from 1 and substr from 0, hence from - 1. With from = 1 and end
            // = 22 the piece is the first 21 characters, just short of \cell.
            cells.emplace_back(
                engine_text::Trim(VisibleText(std::string_view(rtf).substr(static_cast<std::size_t>(from - 1),
                                                              static_cast<std::size_t>(end - from)))));
            from = end;
        }
        rows.push_back(std::move(cells));
    }
    return rows;
}

// Builds a table of text fields from a list whose first entry holds the field names. That entry
// must exist, and no later row may have more values than it has names.
std::unique_ptr<TMemTable> Strings(const std::string& name, const std::vector<std::vector<std::string>>& rows)
{
    auto t = std::make_unique<TMemTable>(name);
    for (const std::string& field : rows.front())
        t->AddField(field, TFieldType::ftString, 40);
    t->Open();
    // Starts at 1 to pass over the names, so record r of the table equals rows[r].
    for (std::size_t r = 1; r < rows.size(); ++r) {
        t->Append();
        for (std::size_t f = 0; f < rows[r].size(); ++f)
            static_cast<TMemField*>(t->Fields(static_cast<int>(f)))->SetAsString(rows[r][f]);
        t->Post();
    }
    t->First();
    return t;
}

} // namespace

// Templates saved by LibreOffice (from the Flat ODT beside it) and written
// as Word writes them: one row per record, every value in its cell.
TEST(RowScans, RealTemplatesGiveOneRowPerRecord)
{
    {
        SCOPED_TRACE("LibreOffice");
        std::vector<std::vector<std::string>> data = {{"FOGLIO", "MAPPALE", "DESCR"}};
        // Twenty-five records, F1/M101 to F25/M125, differ in every column, so a value in the
        // wrong row or cell cannot go unnoticed.
        for (int i = 1; i <= 25; ++i)
            data.push_back({"F" + std::to_string(i), "M" + std::to_string(100 + i), "Immobile numero " + std::to_string(i)});
        auto table = Strings("IMMOBILI", data);
        TRtfReport r;
        r.AddStringVariable("COMUNE", "Cesena");
        const std::string out = mergetest::Merge(
            r, mergetest::ReadFile(SourceDir() / "tests/engine/fixtures/row_scans/lo_table.rtf"), {table.get()});
        const auto rows = RowTexts(out);
        // One heading row plus 25 records. Checked with ASSERT because rows[0] and data[i] are
        // indexed next.
        ASSERT_EQ(rows.size(), 26u);
        EXPECT_EQ(rows[0], (std::vector<std::string>{"Foglio", "Mappale", "Descrizione"}));
        // Row 0 is the heading and data[0] the field names, so the same index pairs each output
        // row with its record.
        for (std::size_t i = 1; i < rows.size(); ++i)
            EXPECT_EQ(rows[i], data[i]);
        // No tag may be left in the text, neither SCAN nor ENDSCAN, which contains it.
        EXPECT_EQ(out.find("SCAN"), std::string::npos);
    }
    {
        SCOPED_TRACE("Word");
        auto table = Strings("CONTRIB", {{"CF", "NOME", "IMPORTO"},
                                         {"RSSMRA70A01C573X", "Rossi Mario", "125,40"},
                                         {"BNCLRA82B41C573Y", "Bianchi Laura", "1250,00"}});
        TRtfReport r;
        r.AddStringVariable("DATA", "31/12/2026");
        const std::string out = mergetest::Merge(
            r, mergetest::ReadFile(SourceDir() / "tests/authored/rowscan-word/source.rtf"), {table.get()});
        const auto rows = RowTexts(out);
        // The heading and two records. The amounts below end in " euro", which is not in the data:
        // it is the template's own text and must be repeated with each row.
        ASSERT_EQ(rows.size(), 3u);
        EXPECT_EQ(rows[1], (std::vector<std::string>{"RSSMRA70A01C573X", "Rossi Mario", "125,40 euro"}));
        EXPECT_EQ(rows[2], (std::vector<std::string>{"BNCLRA82B41C573Y", "Bianchi Laura", "1250,00 euro"}));
        // Each row ends with Word's definition before \row, as in the template.
        EXPECT_EQ(TTableRows::Map(out).Rows()[2].HasDefinition, true);
    }
}

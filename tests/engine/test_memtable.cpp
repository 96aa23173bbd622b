// The in-memory data set: cursor, editing, typed fields and the
// tab-separated text format of ici.txt and alie.txt.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>

#include "engine/errors.h"
#include "engine/memtable.h"
#include "text/conversions.h"
#include "platform/platform.h"
#include "support/test_platform.h"

namespace {

// The area-values table of the program (three string fields and RecId).
std::unique_ptr<TMemTable> makeIci()
{
    // The order of these calls fixes the field indexes that appendRow and rowsOf rely on: 0 is
    // ZONA, 1 is DEST, 2 is VALMQ. RecId comes last and is not of kind fkData, so it never shows
    // up in rowsOf.
    auto t = std::make_unique<TMemTable>("mtICI");
    t->AddField("ZONA", TFieldType::ftString, 20);
    t->AddField("DEST", TFieldType::ftString, 100);
    t->AddField("VALMQ", TFieldType::ftString, 20);
    t->AddRecIdField();
    t->Open();
    return t;
}

// Values go to the fields by position, left to right, and fields without a value stay null: {"A"}
// fills ZONA alone. Passing more than three values for the makeIci table would reach RecId, which
// refuses writing.
void appendRow(TMemTable& t, std::initializer_list<const char*> values)
{
    t.Append();
    int i = 0;
    for (const char* v : values)
        static_cast<TMemField*>(t.Fields(i++))->SetAsString(v);
    t.Post();
}

// Dumps the data fields as text, with "~" for null so that it differs from an empty string. A row
// holding "1" and "uno" gives "1|uno|~|". The loop moves the cursor and leaves it at Eof, so
// callers must position the table again before they edit or delete.
std::string rowsOf(TMemTable& t)
{
    std::string out;
    for (t.First(); !t.Eof(); t.Next()) {
        for (int i = 0; i < t.FieldCount(); ++i) {
            auto* f = static_cast<TMemField*>(t.Fields(i));
            if (f->FieldKind() != TFieldKind::fkData)
                continue;
            out += (f->IsNull() ? std::string("~") : f->AsString()) + "|";
        }
        out += "\n";
    }
    return out;
}

std::string readFile(const std::filesystem::path& p)
{
    // Binary mode keeps CR LF as two bytes on every platform, which the exact comparisons need. A
    // file that cannot be opened reads as an empty string, not as an error.
    std::ifstream in(p, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// A scratch folder that lives as long as the object. The object's address is part of the name, so
// two alive in the same process cannot share a folder. Do not copy it: both destructors would
// remove the same path.
struct TempDir {
    std::filesystem::path path;
    TempDir()
    {
        path = std::filesystem::temp_directory_path()
             / ("coriva_memtable_" + std::to_string(reinterpret_cast<std::uintptr_t>(this)));
        // Leftovers of an interrupted run under the same name would upset the tests that count
        // directory entries, so the folder starts empty.
        std::filesystem::remove_all(path);
        std::filesystem::create_directories(path);
    }
    ~TempDir() { std::filesystem::remove_all(path); }
};

} // namespace

// Next and Prior must do nothing harmful without records: both end flags stay set, RecNo is 0
// because records count from 1, and reading a field gives null instead of throwing.
TEST(MemTable, EmptyTableIsAtBothEnds)
{
    auto t = makeIci();
    EXPECT_TRUE(t->IsEmpty());
    EXPECT_TRUE(t->Eof());
    EXPECT_TRUE(t->Bof());
    t->Next();
    EXPECT_TRUE(t->Eof());
    t->Prior();
    EXPECT_TRUE(t->Bof());
    EXPECT_EQ(t->RecNo(), 0);
    EXPECT_TRUE(t->FieldByName("ZONA")->IsNull());
}

TEST(MemTable, CursorMovesAndStaysAtTheEnds)
{
    auto t = makeIci();
    appendRow(*t, {"A"});
    appendRow(*t, {"B"});
    appendRow(*t, {"C"});
    t->First();
    EXPECT_TRUE(t->Bof());
    EXPECT_FALSE(t->Eof());
    EXPECT_EQ(t->FieldByName("ZONA")->AsString(), "A");
    t->Next();
    t->Next();
    EXPECT_EQ(t->FieldByName("ZONA")->AsString(), "C");
    EXPECT_FALSE(t->Eof());
    // Eof is raised by the attempt to move past the last row, not by reaching it. With three rows,
    // two calls of Next land on "C" with Eof still false, and the third sets it. A loop of First,
    // !Eof and Next therefore visits the last row too.
    t->Next();
    EXPECT_TRUE(t->Eof());
    EXPECT_EQ(t->FieldByName("ZONA")->AsString(), "C");  // stays on the last
    // The cursor never left "C", so one step back gives "B" and not "C" again.
    t->Prior();
    EXPECT_EQ(t->FieldByName("ZONA")->AsString(), "B");
    // Last sets Eof at once, without a further Next, just as First sets Bof at once.
    t->Last();
    EXPECT_TRUE(t->Eof());
    EXPECT_EQ(t->FieldByName("RecId")->AsInteger(), 3);
    t->First();
    t->Prior();
    EXPECT_TRUE(t->Bof());
    EXPECT_EQ(t->FieldByName("ZONA")->AsString(), "A");
}

TEST(MemTable, AppendEditDeleteKeepAppendOrder)
{
    auto t = makeIci();
    appendRow(*t, {"1", "uno"});
    appendRow(*t, {"2", "due"});
    appendRow(*t, {"3", "tre"});
    // SetRecNo counts from 1, so this selects the row "2".
    t->SetRecNo(2);
    t->Edit();
    t->FieldByName("DEST")->SetAsString("DUE");
    t->Post();
    EXPECT_EQ(rowsOf(*t), "1|uno|~|\n2|DUE|~|\n3|tre|~|\n");

    // rowsOf has left the cursor at the end, so the row to delete must be selected again.
    t->SetRecNo(1);
    t->Delete();
    EXPECT_EQ(t->FieldByName("ZONA")->AsString(), "2");  // the next record becomes current
    t->Last();
    // No record follows the deleted one here, so the cursor falls back to the previous record,
    // which is "2".
    t->Delete();
    EXPECT_EQ(t->FieldByName("ZONA")->AsString(), "2");
    EXPECT_EQ(t->RecordCount(), 1);

    // Cancelling an append drops the whole new record, while cancelling an edit, as below,
    // restores the old values of the existing one.
    t->Append();
    t->FieldByName("ZONA")->SetAsString("X");
    t->Cancel();
    EXPECT_EQ(t->RecordCount(), 1);

    t->Edit();
    t->FieldByName("ZONA")->SetAsString("Y");
    t->Cancel();
    EXPECT_EQ(rowsOf(*t), "2|DUE|~|\n");
}

TEST(MemTable, InsertPutsTheRecordBeforeTheCurrentOne)
{
    auto t = makeIci();
    t->Insert();  // an empty table: the first record
    EXPECT_EQ(t->InsertPosition(), 0);
    t->FieldByName("ZONA")->SetAsString("2");
    t->Post();
    appendRow(*t, {"4", "quattro"});
    // Record 2 is "4", so the new row goes between "2" and "4". InsertPosition counts from 0 and
    // gives 1 here, while RecNo is 0 because the pending record has no number until Post.
    t->SetRecNo(2);
    t->Insert();
    EXPECT_EQ(t->InsertPosition(), 1);
    EXPECT_EQ(t->RecNo(), 0);
    t->FieldByName("ZONA")->SetAsString("3");
    t->Post();
    EXPECT_EQ(t->RecNo(), 2) << "the posted record is current";
    EXPECT_EQ(t->FieldByName("ZONA")->AsString(), "3");
    t->First();
    t->Insert();
    t->FieldByName("ZONA")->SetAsString("1");
    t->Cancel();  // nothing added
    // Position -1 means that no insert is pending. The cancelled insert must leave the first row
    // current, since the next Insert puts "1" before it without moving the cursor.
    EXPECT_EQ(t->InsertPosition(), -1);
    t->Insert();
    t->FieldByName("ZONA")->SetAsString("1");
    t->Post();
    std::string zones;
    for (t->First(); !t->Eof(); t->Next())
        zones += t->FieldByName("ZONA")->AsString();
    EXPECT_EQ(zones, "1234");
    // Bookmarks follow their records across the insertion.
    t->SetRecNo(4);
    // A bookmark names a record, not a position: the insertion at the front moves "4" from the
    // fourth place to the fifth, and the bookmark must still find it.
    const TMemTable::TBookmark four = t->GetBookmark();
    t->SetRecNo(1);
    t->Insert();
    t->FieldByName("ZONA")->SetAsString("0");
    t->Post();
    t->GotoBookmark(four);
    EXPECT_EQ(t->FieldByName("ZONA")->AsString(), "4");
}

TEST(MemTable, MovingPostsThePendingRecord)
{
    auto t = makeIci();
    t->Append();
    t->FieldByName("ZONA")->SetAsString("A");
    // There is no Post before this move, so the record can be counted afterwards only if First
    // posted it.
    t->First();
    EXPECT_EQ(t->RecordCount(), 1);
    EXPECT_EQ(t->State(), TDataSetState::dsBrowse);
}

TEST(MemTable, WritingOutsideEditModeFails)
{
    auto t = makeIci();
    appendRow(*t, {"A"});
    // The table is in browse state after appendRow, and a value can be set only after Edit, Append
    // or Insert.
    EXPECT_THROW(t->FieldByName("ZONA")->SetAsString("B"), EDatabaseError);
    EXPECT_THROW(t->FieldByName("NOPE"), EDatabaseError);
    t->Edit();
    // RecId is calculated, so it stays read-only even in edit state.
    EXPECT_THROW(t->FieldByName("RecId")->SetAsInteger(5), EDatabaseError);
}

TEST(MemTable, LongStringsAreCutToTheFieldSize)
{
    auto t = makeIci();
    t->Append();
    // The text has 25 characters and ZONA takes 20; the surplus is dropped without an exception.
    t->FieldByName("ZONA")->SetAsString("12345678901234567890EXTRA");
    t->Post();
    EXPECT_EQ(t->FieldByName("ZONA")->AsString(), "12345678901234567890");
}

TEST(MemTable, BookmarksSurviveAppendsAndDeletes)
{
    auto t = makeIci();
    appendRow(*t, {"A"});
    appendRow(*t, {"B"});
    // The row just posted is current, so the bookmark belongs to "B". Deleting "A" then moves "B"
    // from record 2 to record 1, which the bookmark must survive.
    const auto mark = t->GetBookmark();
    appendRow(*t, {"C"});
    t->First();
    t->Delete();
    t->GotoBookmark(mark);
    EXPECT_EQ(t->FieldByName("ZONA")->AsString(), "B");
    t->Delete();
    EXPECT_FALSE(t->BookmarkValid(mark));
    EXPECT_THROW(t->GotoBookmark(mark), EDatabaseError);
}

TEST(MemTable, TypedFields)
{
    TMemTable t("data");
    t.AddField("S", TFieldType::ftString, 5);
    t.AddField("I", TFieldType::ftInteger);
    t.AddField("F", TFieldType::ftFloat);
    t.AddField("C", TFieldType::ftCurrency);
    t.AddField("B", TFieldType::ftBoolean);
    t.AddField("D", TFieldType::ftDate);
    t.AddField("DT", TFieldType::ftDateTime);
    t.AddField("G", TFieldType::ftGraphic);
    t.Open();
    t.Append();
    t.FieldByName("S")->SetAsString("abc");
    // Text is converted to the type of the field on writing. Numbers use the decimal comma and
    // dates the day/month/year order, so "1234,5" is stored as 1234.5.
    t.FieldByName("I")->SetAsString("-42");
    t.FieldByName("F")->SetAsString("1234,5");
    t.FieldByName("C")->SetAsCurrency(10.25);
    t.FieldByName("B")->SetAsString("true");
    t.FieldByName("D")->SetAsString("14/12/2026");
    // Date and time are numbers that add up to one value: the date plus the time as a part of a
    // day.
    t.FieldByName("DT")->SetAsDateTime(text::EncodeDate(2026, 12, 14) + text::EncodeTime(9, 30, 0, 0));
    // The length is given because the data holds a zero byte, where a plain C string would end.
    // The blob must keep its six bytes.
    t.FieldByName("G")->SetAsBlob(std::string("\x89PNG\0\x01", 6));
    t.Post();

    EXPECT_EQ(t.FieldByName("S")->AsString(), "abc");
    EXPECT_EQ(t.FieldByName("I")->AsInteger(), -42);
    EXPECT_EQ(t.FieldByName("I")->AsString(), "-42");
    EXPECT_DOUBLE_EQ(t.FieldByName("F")->AsFloat(), 1234.5);
    EXPECT_EQ(t.FieldByName("F")->AsString(), "1234,5");
    EXPECT_DOUBLE_EQ(t.FieldByName("C")->AsCurrency(), 10.25);
    EXPECT_TRUE(t.FieldByName("B")->AsBoolean());
    EXPECT_EQ(t.FieldByName("B")->AsString(), "True");
    EXPECT_DOUBLE_EQ(t.FieldByName("D")->AsDateTime(), text::EncodeDate(2026, 12, 14));
    EXPECT_EQ(t.FieldByName("D")->AsString(), "14/12/2026");
    EXPECT_EQ(t.FieldByName("DT")->AsString(), "14/12/2026 09:30:00");
    EXPECT_EQ(t.FieldByName("G")->AsBlob(), std::string("\x89PNG\0\x01", 6));
    EXPECT_EQ(t.FieldByName("G")->DataType(), TFieldType::ftGraphic);

    t.Edit();
    // A text that cannot be converted throws EConvertError, not EDatabaseError, and the record
    // stays in edit state, so the following assignment and Post still work.
    EXPECT_THROW(t.FieldByName("I")->SetAsString("12a"), EConvertError);
    EXPECT_THROW(t.FieldByName("B")->SetAsString("forse"), EConvertError);
    t.FieldByName("I")->SetAsString("");  // an empty text clears a non-string field
    t.Post();
    EXPECT_TRUE(t.FieldByName("I")->IsNull());
}

// ---------------------------------------------------------------- saving

TEST(MemTableText, SaveWritesHeaderAndRowsWithCrLf)
{
    auto t = makeIci();
    appendRow(*t, {"A1", "Residenziale", "120,00"});
    appendRow(*t, {"B2", "Artigianale", ""});
    // The cursor is put on the second row first, so that a save which left it on the first row or
    // at the end would be noticed.
    t->First();
    t->Next();
    EXPECT_EQ(t->SaveToText(), "ZONA\tDEST\tVALMQ\r\nA1\tResidenziale\t120,00\r\nB2\tArtigianale\t\r\n");
    EXPECT_EQ(t->FieldByName("ZONA")->AsString(), "B2");  // back on the remembered row
    EXPECT_FALSE(t->ControlsDisabled());
}

TEST(MemTableText, EmptyTableSavesTheHeaderOnly)
{
    auto t = makeIci();
    EXPECT_EQ(t->SaveToText(), "ZONA\tDEST\tVALMQ\r\n");
}

// RecId, the lookup field and the memo disappear from the header and from the rows alike, so N
// moves up beside A and the columns still match.
TEST(MemTableText, CalculatedLookupAndBlobFieldsAreNotSaved)
{
    TMemTable t("t");
    t.AddField("A", TFieldType::ftString, 10);
    t.AddRecIdField();
    t.AddField("L", TFieldType::ftString, 10, TFieldKind::fkLookup);
    t.AddField("M", TFieldType::ftMemo);
    t.AddField("N", TFieldType::ftInteger);
    t.Open();
    t.Append();
    t.FieldByName("A")->SetAsString("x");
    t.FieldByName("M")->SetAsString("memo");
    t.FieldByName("N")->SetAsInteger(7);
    t.Post();
    EXPECT_EQ(t.SaveToText(), "A\tN\r\nx\t7\r\n");
}

TEST(MemTableText, ClosedTableSavesNothing)
{
    auto t = makeIci();
    t->Close();
    // A closed table gives no text at all, unlike an open empty one, which gives its header. For
    // the file variant this means that no file is created, not even an empty one.
    EXPECT_EQ(t->SaveToText(), "");
    TempDir dir;
    t->SaveToTextFile((dir.path / "ici.txt").string());
    EXPECT_FALSE(std::filesystem::exists(dir.path / "ici.txt"));
}

// ---------------------------------------------------------------- loading

struct LoadCase {
    // Becomes part of the test name through the lambda below, so it must be unique and use only
    // letters, digits and underscores.
    const char* name;
    std::string file;
    std::string rows;  // "~" = empty field, "|" after each field, one line per row
};

class MemTableLoad : public ::testing::TestWithParam<LoadCase> {};

TEST_P(MemTableLoad, Rows)
{
    auto t = makeIci();
    // The old row shows whether the load replaced the content: it is gone after a load with at
    // least a header line, and stays when the text has no line.
    appendRow(*t, {"OLD", "row", "1"});
    t->LoadFromText(GetParam().file);
    EXPECT_EQ(rowsOf(*t), GetParam().rows);
}

// Columns are matched by the header names, not by position: with "VALMQ, ZONA, DEST" the line "5,
// Z, D" is stored as "Z|D|5|". Fields that the header lacks become null, and unknown or calculated
// columns are skipped, so the 99 for RecId is ignored. CR LF, LF and CR each end a line. A final
// break adds no row and a last line without one still counts, but an empty line in between is a
// row of nulls.
INSTANTIATE_TEST_SUITE_P(
    Cases, MemTableLoad,
    ::testing::Values(
        LoadCase{"Example", "ZONA\tDEST\tVALMQ\r\nA1\tResidenziale\t120,00\r\nB2\tArtigianale\t\r\n",
                 "A1|Residenziale|120,00|\nB2|Artigianale|~|\n"},
        LoadCase{"HeaderOnly", "ZONA\tDEST\tVALMQ\r\n", ""},
        LoadCase{"NoLineLeavesTheTableAsItWas", "", "OLD|row|1|\n"},
        LoadCase{"OtherOrder", "VALMQ\tZONA\tDEST\r\n5\tZ\tD\r\n", "Z|D|5|\n"},
        LoadCase{"HeaderLacksAField", "ZONA\tVALMQ\r\nA\t7\r\n", "A|~|7|\n"},
        LoadCase{"UnknownAndCalculatedColumnsIgnored", "RecId\tX\tZONA\r\n99\tq\tA\r\n", "A|~|~|\n"},
        LoadCase{"EmptyMiddleValue", "ZONA\tDEST\tVALMQ\r\nA\t\tC\r\n", "A|~|C|\n"},
        LoadCase{"EmptyLineGivesEmptyRow", "ZONA\tDEST\tVALMQ\r\n\r\nA\r\n", "~|~|~|\nA|~|~|\n"},
        LoadCase{"LfBreaks", "ZONA\tDEST\nA\tB\nC\tD", "A|B|~|\nC|D|~|\n"},
        LoadCase{"CrBreaks", "ZONA\rA\rB\r", "A|~|~|\nB|~|~|\n"},
        LoadCase{"ExtraValuesIgnored", "ZONA\r\nA\tB\tC\r\n", "A|~|~|\n"},
        LoadCase{"HeaderNamesIgnoreCase", "zona\tdest\r\nA\tB\r\n", "A|B|~|\n"},
        LoadCase{"LongValueCut", "ZONA\r\n123456789012345678901234\r\n", "12345678901234567890|~|~|\n"},
        LoadCase{"AccentsUnchanged", "DEST\r\nPi\xE0 citt\xE0 \x80\r\n", "~|Pi\xE0 citt\xE0 \x80|~|\n"}),
    [](const auto& info) { return std::string(info.param.name); });

// A tab ends a value and a new one starts only if text or another tab follows. So "A" and a tab is
// one value, two tabs are two empty values, and an empty line has none.
TEST(MemTableText, SplitTabLine)
{
    using V = std::vector<std::string>;
    EXPECT_EQ(TMemTable::SplitTabLine("A\t\tC"), (V{"A", "", "C"}));
    EXPECT_EQ(TMemTable::SplitTabLine("A\t"), (V{"A"}));
    EXPECT_EQ(TMemTable::SplitTabLine("\tB"), (V{"", "B"}));
    EXPECT_EQ(TMemTable::SplitTabLine(""), (V{}));
    EXPECT_EQ(TMemTable::SplitTabLine("\t\t"), (V{"", ""}));
}

TEST(MemTableText, LoadedTableIsOnItsFirstRow)
{
    auto t = makeIci();
    t->LoadFromText("ZONA\r\nA\r\nB\r\n");
    EXPECT_EQ(t->FieldByName("ZONA")->AsString(), "A");
    EXPECT_FALSE(t->ControlsDisabled());
}

TEST(MemTableText, FileRoundTripReplacesThePreviousContent)
{
    TempDir dir;
    const auto file = dir.path / "alie.txt";
    {
        // These 45 bytes are more than the 35 of the new text, so a save that overwrote without
        // truncating would leave a visible tail.
        std::ofstream(file, std::ios::binary) << "old content that is longer than the new one\r\n";
    }
    auto t = makeIci();
    appendRow(*t, {"Z\xE8", "caf\xE9", "1.234,56"});
    t->SaveToTextFile(file.string());
    EXPECT_EQ(readFile(file), "ZONA\tDEST\tVALMQ\r\nZ\xE8\tcaf\xE9\t1.234,56\r\n");
    // No temporary file is left behind.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path), std::filesystem::directory_iterator()), 1);

    // Loading into a second table makes sure that the rows come from the file. The bytes above 127
    // must pass through both directions unchanged.
    auto u = makeIci();
    u->LoadFromTextFile(file.string());
    EXPECT_EQ(rowsOf(*u), "Z\xE8|caf\xE9|1.234,56|\n");
}

TEST(MemTableText, SaveNeverFollowsALinkPlantedBesideTheFile)
{
    TempDir dir;
    const auto file = dir.path / "ici.txt";
    const auto victim = dir.path / "victim.txt";
    std::ofstream(victim, std::ios::binary) << "precious\n";
    // The name ici.txt.tmp with the process id is taken before the save, which must still succeed
    // and leave that entry and its target as they were.
    auto link = file;
    link += ".tmp" + std::to_string(platform::ProcessId());
    // A link where links can be made, otherwise a file of someone else's.
    const bool isLink = testplatform::MakeSymlink(victim, link);
    if (!isLink)
        std::ofstream(link, std::ios::binary) << "precious\n";
    auto t = makeIci();
    appendRow(*t, {"A", "b", "1"});
    t->SaveToTextFile(file.string());
    EXPECT_EQ(readFile(file), "ZONA\tDEST\tVALMQ\r\nA\tb\t1\r\n");
    EXPECT_EQ(readFile(victim), "precious\n");
    if (isLink)
        EXPECT_TRUE(std::filesystem::is_symlink(link));
    else
        EXPECT_EQ(readFile(link), "precious\n");
}

TEST(MemTableText, FileErrors)
{
    TempDir dir;
    auto t = makeIci();
    EXPECT_THROW(t->LoadFromTextFile((dir.path / "missing.txt").string()), EIOError);
    // Saving does not create missing parent folders.
    EXPECT_THROW(t->SaveToTextFile((dir.path / "no" / "such" / "ici.txt").string()), EIOError);
    // A target that cannot be replaced (a folder) leaves no temporary file.
    std::filesystem::create_directories(dir.path / "ici.txt" / "x");
    EXPECT_THROW(t->SaveToTextFile((dir.path / "ici.txt").string()), EIOError);
    // The single entry is the folder ici.txt itself.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path), std::filesystem::directory_iterator()), 1);
}

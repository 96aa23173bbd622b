// The read-only data set over a typed tab-separated text: it must read every
// file as the memory table filled by the typed rules of `merge --data` does,
// value for value and conversion for conversion, and fail where that fails
// with the same message.
#include <gtest/gtest.h>

#include <cmath>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <limits>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "engine/errors.h"
#include "engine/memtable.h"
#include "engine/text_data_set.h"
#include "text/conversions.h"
#include "text/cp1252.h"
#include "support/data_set_reference.h"
#include "platform/platform.h"
#include "support/test_platform.h"

using namespace data_set_reference;

namespace {

struct Fixture {
    const char* name;
    std::string text;
};

const Fixture kFixtures[] = {
    {"every type, CR LF, Windows-1252 bytes",
     "NOME\tN:integer\tX:float\tEURO:currency\tOK:boolean\tGIORNO:date\tORA:datetime\r\n"
     "Citt\xE0\t7\t2.5\t10.25\ttrue\t2024-03-05\t2024-03-05 14:30:00\r\n"
     "Roma\t-3\t0.5\t1\tFALSE\t2023-12-31\t2023-12-31 00:00:00\r\n"
     "\x80 \x9C\xFF\t9223372036854775807\t-1.5e-7\t99999999999999.9\tTrue\t1900-02-28\t9999-12-31 23:59:59\r\n"},
    {"LF, the last line without a break", "A\tB:integer\nx\t1\ny\t2"},
    {"CR alone, a break at the end", "A\tB:integer\rx\t1\ry\t2\r"},
    {"breaks of every kind, empty lines", "A\tB:integer\r\n\r\nx\t1\n\n\ry\t2\r\r\n\nz\t3\n\r\n"},
    {"missing and extra values",
     "S\tI:integer\tD:date\tT\n"
     "a\n"
     "a\t1\t2024-01-02\tb\textra\tmore\n"
     "\t\n"
     "\t\t\n"
     "\t\t\t\t\t\t\n"
     "a\t\n"
     "a\t1\t\n"},
    {"empty values", "S\tI:integer\tF:float\tC:currency\tB:boolean\tD:date\tT:datetime\n\t\t\t\t\t\t\n"},
    {"a date and time in a date field, dates before 1900",
     "D:date\tT:datetime\n"
     "2024-03-05 14:30:00\t2024-03-05 14:30:00\n"
     "1800-01-01 12:00:00\t1800-01-01 12:00:00\n"
     "1899-12-30 00:00:01\t1899-12-29 23:59:59\n"
     "0001-01-01\t9999-12-31 23:59:59\n"
     "2024-+3-05\t2024-03-05 +1:02:03\n"},
    {"numbers in every writing",
     "X:float\tC:currency\n"
     "0.1\t-2.5\n007.50\t99999999999999.9\n123456789012345\t0.30000000000000004\n"
     "1234567890123456\t1e3\n-0\t.5\n-.5\t1E-10\n"
     "999999999999999\t-9.99999999999999\n0.000000000000001\t12345678901234.5\n"
     "00000000000000000001\t1844674407370955161.7\n0.1234567\t-0.0\n1e23\t-9.3e18\n"},
    {"whole numbers", "N:integer\n0\n-9223372036854775808\n$FF\n0x10\n  42\n+5\n"},
    {"Booleans in any case", "B:boolean\ttrue\nTRUE\tx\nfAlSe\ty\nFalse\n"},
    {"text that other conversions read",
     "S\n12\n 7 \n2.5\nyes\nTrue\nno\n05/03/2024\n31/12/2023 10:20:30\nabc\n\n"},
    {"names with colons, types in capitals", "a:b:INTEGER\tGiorno:Date\tNote:String\n1\t2024-01-01\tz\n"},
    {"header only", "NOME\tN:integer\r\n"},
    {"header only, no break", "NOME\tN:integer"},
    {"a TAB at the end of the header", "A\tB:integer\t\nx\t1\t\n"},
    {"an empty header line", "\nx\ty\n\nz\n"},
    {"a lone TAB as a record", "A:integer\tB\n\t\n"},
};

const text::TFormatSettings kDisplays[] = {text::TFormatSettings::Italian(), text::TFormatSettings::EnglishUS()};

// A value whose text a field writes without a string (ShortText: numbers and
// dates kept as read, the rest converted) shows the text AsString gives.
void ExpectShortTextsAsShown(const std::vector<std::string>& dump)
{
    for (const std::string& line : dump)
        EXPECT_EQ(line.find("differs from str"), std::string::npos) << line;
}

} // namespace

TEST(TextDataSet, ReadsEveryFileAsTheTypedMemoryTable)
{
    for (const Fixture& fixture : kFixtures) {
        for (const text::TFormatSettings& display : kDisplays) {
            SCOPED_TRACE(fixture.name);
            auto reference = LoadReference("mtDati", fixture.text, "dati.tsv", display);
            auto loaded = TTextDataSet::LoadFromText("mtDati", fixture.text, "dati.tsv", display);
            const std::vector<std::string> dump = Dump(*loaded);
            EXPECT_EQ(dump, Dump(*reference));
            ExpectShortTextsAsShown(dump);
            EXPECT_EQ(Walk(*loaded), Walk(*reference));
            EXPECT_EQ(loaded->RecordCount(), reference->RecordCount());
        }
    }
}

TEST(TextDataSet, ValuesAsTheFileWritesThem)
{
    // Checked against the file itself, not only against the memory table.
    auto ds = TTextDataSet::LoadFromText("A",
                                         "S\tN:integer\tD:date\tT:datetime\tB:boolean\r\n"
                                         "Citt\xE0\t7\t2024-03-05 14:30:00\t2024-03-05 14:30:00\tTRUE\r\n"
                                         "\t\t\t\t\r\n"
                                         "\r\n"
                                         "x\r\n"
                                         "y\t-3\t1800-01-01 12:00:00\t\tfalse\textra",
                                         "a.tsv", text::TFormatSettings::Italian());
    TField* s = ds->FindField("s");
    TField* n = ds->FindField("N");
    TField* d = ds->FindField("d");
    TField* t = ds->FindField("T");
    TField* b = ds->FindField("B");
    ASSERT_TRUE(s && n && d && t && b);
    EXPECT_EQ(ds->RecordCount(), 4);
    EXPECT_TRUE(ds->Bof());
    EXPECT_FALSE(ds->Eof());

    std::string_view view;
    ASSERT_TRUE(s->TextView(view));
    EXPECT_EQ(view, "Citt\xE0");
    EXPECT_EQ(n->AsInteger(), 7);
    EXPECT_EQ(d->AsDateTime(), text::EncodeDate(2024, 3, 5));
    EXPECT_EQ(t->AsDateTime(), text::EncodeDate(2024, 3, 5) + text::EncodeTime(14, 30, 0, 0));
    EXPECT_EQ(d->AsString(), "05/03/2024");
    EXPECT_TRUE(b->AsBoolean());
    EXPECT_EQ(b->AsString(), "True");

    ds->Next();  // every value empty: the text is "", the others null
    EXPECT_FALSE(s->IsNull());
    ASSERT_TRUE(s->TextView(view));
    EXPECT_EQ(view, "");
    for (TField* f : {n, d, t, b})
        EXPECT_TRUE(f->IsNull()) << f->FieldName();
    EXPECT_FALSE(n->TextView(view));

    ds->Next();  // one value: the rest are null, the text fields too
    EXPECT_EQ(s->AsString(), "x");
    EXPECT_TRUE(n->IsNull());
    EXPECT_TRUE(b->IsNull());

    ds->Next();
    EXPECT_EQ(s->AsString(), "y");
    EXPECT_EQ(n->AsLargeInt(), -3);
    EXPECT_EQ(d->AsDateTime(), text::EncodeDate(1800, 1, 1));  // the time cut off
    EXPECT_TRUE(t->IsNull());
    EXPECT_FALSE(b->AsBoolean());
    EXPECT_FALSE(b->IsNull());
    ds->Next();
    EXPECT_TRUE(ds->Eof());
    EXPECT_EQ(s->AsString(), "y") << "the end stays on the last record";

    // Text views stay valid while the cursor moves.
    ds->First();
    ASSERT_TRUE(s->TextView(view));
    ds->Last();
    EXPECT_EQ(view, "Citt\xE0");
    EXPECT_TRUE(ds->Eof()) << "Last sets the end flag";
}

TEST(TextDataSet, FailsAsTheTypedMemoryTableDoes)
{
    struct Row {
        const char* name;
        std::string text;
        std::string error;
    };
    const Row rows[] = {
        {"empty file", "", "EConvertError: Data file d.tsv has no header line"},
        {"unknown type", "N:number\n1\n", "EConvertError: Unknown field type 'number' in data file d.tsv"},
        {"empty type", "A\tB:\n", "EConvertError: Unknown field type '' in data file d.tsv"},
        {"repeated name (any case)", "A\ta:integer\n", "EDatabaseError: mtB: Duplicate field name 'a'"},
        {"repeated name before an unknown type", "A\tA\tB:xyz\n", "EDatabaseError: mtB: Duplicate field name 'A'"},
        {"no name before the type", ":integer\n", "EDatabaseError: mtB: Field name missing"},
        {"an empty name between two", "A\t\tB\n", "EDatabaseError: mtB: Field name missing"},
        {"two TABs at the end of the header", "A\t\t\n", "EDatabaseError: mtB: Field name missing"},
        {"bad whole number", "A\tB:integer\nx\t1\ny\t1.5\n", "EConvertError: '1.5' is not a valid integer value"},
        {"bad number", "X:float\n1,5\n", "EConvertError: '1,5' is not a valid floating point value"},
        {"bad Boolean", "OK:boolean\nsi\n", "EConvertError: 'si' is not a valid boolean value"},
        {"a date written otherwise", "D:date\n05/03/2024\n", "EConvertError: '05/03/2024' is not a valid date"},
        {"a day that does not exist", "D:date\n2024-02-30\n", "EConvertError: Invalid argument to date encode"},
        {"an hour that does not exist", "T:datetime\n2024-02-03 24:00:00\n",
         "EConvertError: Invalid argument to time encode"},
        {"the first bad value of the record wins", "N:integer\tD:date\nx\tbad\n",
         "EConvertError: 'x' is not a valid integer value"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const std::string reference = LoadError(
            [&] { LoadReference("mtB", row.text, "d.tsv", text::TFormatSettings::Italian()); });
        const std::string loaded = LoadError(
            [&] { TTextDataSet::LoadFromText("mtB", row.text, "d.tsv", text::TFormatSettings::Italian()); });
        EXPECT_EQ(loaded, row.error);
        EXPECT_EQ(loaded, reference);
    }
}

TEST(TextDataSet, WholeNumbersOfNumbers)
{
    // Half to even; beyond the 64-bit range the lowest whole number.
    auto ds = TTextDataSet::LoadFromText(
        "A", "X:float\n2.5\n3.5\n-2.5\n-9223372036854775808\n9223372036854775807\n1e23\n-1e23\n", "a.tsv",
        text::TFormatSettings::Italian());
    const std::int64_t lowest = std::numeric_limits<std::int64_t>::min();
    const std::int64_t expected[] = {2, 4, -2, lowest, lowest, lowest, lowest};
    TField* x = ds->Fields(0);
    ds->First();
    for (const std::int64_t whole : expected) {
        SCOPED_TRACE(x->AsString());
        EXPECT_EQ(x->AsLargeInt(), whole);
        ds->Next();
    }
    EXPECT_TRUE(ds->Eof());
}

TEST(TextDataSet, FieldsByIndexAndControls)
{
    auto ds = TTextDataSet::LoadFromText("mtX", "A\tB\nx\ty\n", "x.tsv", text::TFormatSettings::Italian());
    TMemTable table("mtX");
    table.AddField("A", TFieldType::ftString);
    table.AddField("B", TFieldType::ftString);
    table.Open();
    for (const int index : {-1, 2, 1000}) {
        SCOPED_TRACE(index);
        const std::string error = LoadError([&] { ds->Fields(index); });
        EXPECT_EQ(error, "EDatabaseError: mtX: List index out of bounds (" + std::to_string(index) + ")");
        EXPECT_EQ(error, LoadError([&] { table.Fields(index); }));
    }
    EXPECT_EQ(ds->FindField("C"), nullptr);
    EXPECT_FALSE(ds->ControlsDisabled());
    ds->DisableControls();
    ds->DisableControls();
    ds->EnableControls();
    EXPECT_TRUE(ds->ControlsDisabled());
    ds->EnableControls();
    ds->EnableControls();  // one more than disabled: stays enabled
    EXPECT_FALSE(ds->ControlsDisabled());
    ds->DisableControls();
    EXPECT_TRUE(ds->ControlsDisabled());
}

// The values as most files write them are read straight from the text; any
// other writing goes the general way. Each value below, in each place a
// value can end (a TAB, each kind of break, the end of the text), must load
// as the memory table loads it, or fail as it fails.
TEST(TextDataSet, ValuesAtEveryEndAsTheTypedMemoryTable)
{
    struct Column {
        const char* type;
        std::vector<std::string> values;
    };
    const Column columns[] = {
        {"float",
         {"0", "-0", "12345.67", "-1.5", "7", "00012", "123456789012345", "12345678.9012345", "1234567890123456",
          "0.000000000000001", "0.0000000000000001", "99999999999999.9", "999999999999999.9", "-9.999999999999999",
          "12345678", "123456789", "1.12345678", "0.123456789", "-12345678.1234567", "12345678.12345678",
          "99999999.9999999", "18446744073709551617", "1.", ".5", "-",
          "--1", "1-", "1.2.3", "12a", "1e3", " 1", "1 ", "+1", "1,5", "-.5", ".",
          // zeros at the end of the decimals, four decimals and more
          "2.0", "-3.000", "12.500", "0.10", "100.00", "0.00010", "0.000010", "1.00001", "-0.0001", "10",
          // amounts whose value times 10^k falls just below the whole number
          "0.57", "1.005", "2.675", "8.19", "-1.15", "12345.67", "4.35", "0.0007"}},
        {"currency", {"10.25", "-0.5", "1,5", "0.30000000000000004", "5."}},
        {"integer",
         {"0", "-0", "007", "42", "-42", "12345678", "123456789", "1234567812345678", "123456789012345678", "-123456789012345678", "1234567890123456789",
          "9223372036854775807", "-9223372036854775808", "9223372036854775808", "99999999999999999999", "+5", " 5",
          "5 ", "0x10", "$FF", "-", "--1", "1.0", "1-", "x"}},
        {"date",
         {"2024-03-05", "0001-01-01", "9999-12-31", "1899-12-30", "1899-12-29", "1900-02-28", "1900-02-29",
          "2000-02-29", "2024-02-29", "2023-02-29", "2100-02-29", "2024-04-31", "2024-00-10", "2024-13-01",
          "2024-01-00", "2024-01-32", "0000-01-01", "2024/03/05", "2024-03/05", "2024-3-05", "2024-03-5",
          "2024-+3-05", "+024-03-05", " 2024-03-05", "2024-03-05 ", "2024-03-05x", "2024-03-0:", "2024-03-0\xB5",
          "2024-03-05 14:30:00", "2024-03-05 +1:02:03", "2024-02-30 10:00:00", "05/03/2024", "2024"}},
        {"datetime", {"2024-03-05", "2024-02-30", "2024-03-05 14:30:00", "1800-01-01 12:00:00", "2024-03-05x"}},
        {"boolean", {"true", "FALSE", "yes"}},
        {"string", {"", "abc", "2024-03-05", "12.5"}},
    };
    // How a line holds the value v: the header's break first.
    const std::vector<std::pair<std::string, std::string>> layouts[] = {
        {{"\n", ""}},          // the end of the text
        {{"\n", "\n"}},        // LF
        {{"\r\n", "\r\n"}},    // CR LF
        {{"\r", "\r"}},        // CR
    };
    for (const Column& column : columns) {
        for (const std::string& v : column.values) {
            for (const auto& layout : layouts) {
                const auto& [headerBreak, lineBreak] = layout[0];
                const std::string field = std::string("X:") + column.type;
                const std::string texts[] = {
                    field + headerBreak + v + lineBreak,
                    field + "\tS" + headerBreak + v + "\tafter" + lineBreak,  // a TAB after the value
                    "S\t" + field + headerBreak + "before\t" + v + lineBreak,
                    field + headerBreak + "1\n" + v + lineBreak + v + lineBreak,
                };
                for (const std::string& text : texts) {
                    SCOPED_TRACE(::testing::PrintToString(text));
                    std::unique_ptr<TMemTable> reference;
                    std::unique_ptr<TTextDataSet> loaded;
                    const text::TFormatSettings display = text::TFormatSettings::Italian();
                    const std::string referenceError =
                        LoadError([&] { reference = LoadReference("mtV", text, "v.tsv", display); });
                    const std::string loadedError =
                        LoadError([&] { loaded = TTextDataSet::LoadFromText("mtV", text, "v.tsv", display); });
                    ASSERT_EQ(loadedError, referenceError);
                    if (reference) {
                        const std::vector<std::string> dump = Dump(*loaded);
                        EXPECT_EQ(dump, Dump(*reference));
                        ExpectShortTextsAsShown(dump);
                    }
                }
            }
        }
    }
}

// The quick reader of dates against the general one, for every year of the
// calendar and the year 0, every month and a month too many on either side,
// and the days around the ends of the months: both read the same day, or the
// quick one leaves to the general one a text that it rejects.
TEST(TextDataSet, PlainDatesAsTheDateReader)
{
    // 1 read, 0 left to the general reader, -1 read otherwise than it reads.
    // In digits, the general reader reads a day of the calendar and rejects
    // any other (EncodeDate's error).
    const auto check = [](int year, int month, int day) {
        char v[16];
        std::snprintf(v, sizeof v, "%04d-%02d-%02d", year, month, day);
        text::TDateTime quick = -1;
        const bool read = TTextDataSet::ReadPlainDate(v, quick);
        text::TDateTime encoded = -1;
        const bool valid = text::TryEncodeDate(year, month, day, encoded);
        if (read != valid || (read && (quick != encoded || quick != TTextDataSet::ParseDataDate(v)))) {
            ADD_FAILURE() << v << ": quick " << read << " " << quick << ", general " << valid << " " << encoded;
            return -1;
        }
        return read ? 1 : 0;
    };
    for (int year = 0; year <= 9999; ++year)
        for (int month = 0; month <= 13; ++month)
            for (const int day : {0, 1, 2, 27, 28, 29, 30, 31, 32, 99})
                if (check(year, month, day) < 0)
                    return;
    // Every day of years that the leap rules tell apart.
    int days = 0;
    for (const int year : {1, 4, 100, 400, 1600, 1899, 1900, 2000, 2023, 2024, 2100, 9996, 9999})
        for (int month = 1; month <= 12; ++month)
            for (int day = 1; day <= 31; ++day) {
                const int outcome = check(year, month, day);
                if (outcome < 0)
                    return;
                days += outcome;
            }
    EXPECT_EQ(days, 365 * 7 + 366 * 6) << "6 leap years among the 13";
    EXPECT_EQ(TTextDataSet::ParseDataDate("1899-12-30"), 0);

    // Any text but ten bytes of YYYY-MM-DD is left to the general reader.
    for (const char* v : {"2024-03-05 ", " 2024-03-05", "2024-03-5", "2024/03/05", "2024-03:05", "2024-+3-05",
                          "+024-03-05", "2024-03-0:", "2024-03-0\xB5", "2024-03-05 14:30:00", "", "2024-03-0", "\xB2\xB0\xB2\xB4-03-05"}) {
        text::TDateTime value = 0;
        EXPECT_FALSE(TTextDataSet::ReadPlainDate(v, value)) << v;
    }
    text::TDateTime value = 0;
    EXPECT_FALSE(TTextDataSet::ReadPlainDate(std::string_view("2024-03-05\0", 11), value));
    EXPECT_FALSE(TTextDataSet::ReadPlainDate(std::string_view("2024-03\0005", 10), value));
    ASSERT_TRUE(TTextDataSet::ReadPlainDate(std::string_view("2024-03-05x", 10), value));
    EXPECT_EQ(value, text::EncodeDate(2024, 3, 5));
}

namespace {

struct TempFile {
    std::filesystem::path path;
    explicit TempFile(const std::string& content)
    {
        path = std::filesystem::temp_directory_path() /
               ("coriva_text_data_set_" + std::to_string(platform::ProcessId()) + "_" +
                std::to_string(reinterpret_cast<std::uintptr_t>(this)) + ".tsv");
        std::ofstream(path, std::ios::binary) << content;
    }
    ~TempFile() { std::filesystem::remove(path); }
};

} // namespace

// Longer than any block a reader might take at once, with breaks of every
// kind, a long value and a last line without a break.
std::string LongFile(int lines = 6000)
{
    std::string content = "S\tN:integer\r\n";
    for (int i = 0; i < lines; ++i)
        content += "riga " + std::to_string(i) + "\t" + std::to_string(i) +
                   (i % 3 == 0 ? "\r\n" : i % 3 == 1 ? "\n" : "\r");
    return content + std::string(100000, 'y') + "\t-1";
}

TEST(TextDataSet, FileReadWhole)
{
    const std::string content = LongFile();
    const TempFile file(content);
    auto fromFile = TTextDataSet::LoadFromFile("A", file.path.string(), text::TFormatSettings::Italian());
    EXPECT_EQ(fromFile->RecordCount(), 6001);
    EXPECT_EQ(Dump(*fromFile), Dump(*LoadReference("A", content, "f", text::TFormatSettings::Italian())));
}

// content loaded through a pipe called name, which tells no size: the
// reader goes on until it ends. Null, with the error in error, when it fails.
std::unique_ptr<TTextDataSet> LoadThroughPipe(const std::string& content, const std::string& name, std::string& error)
{
    const std::filesystem::path fifo =
        std::filesystem::temp_directory_path() / (name + "_" + std::to_string(platform::ProcessId()));
    std::filesystem::remove(fifo);
    if (!testplatform::MakeFifo(fifo)) {
        error = "mkfifo failed";
        return nullptr;
    }
    // A reader that stops early must fail the test, not end the process.
    [[maybe_unused]] const testplatform::TIgnoreBrokenPipe ignorePipeSignal;
    std::thread writer([&] { std::ofstream(fifo, std::ios::binary) << content; });
    std::unique_ptr<TTextDataSet> ds;
    try {
        ds = TTextDataSet::LoadFromFile("A", fifo.string(), text::TFormatSettings::Italian());
    } catch (const Exception& e) {
        error = e.Message();
        std::ifstream drain(fifo, std::ios::binary);  // lets the writer finish
        std::string rest((std::istreambuf_iterator<char>(drain)), std::istreambuf_iterator<char>());
    }
    writer.join();
    std::filesystem::remove(fifo);
    return ds;
}

TEST(TextDataSet, PipeReadToItsEnd)
{
    if (!testplatform::HasFifos())
        GTEST_SKIP() << "this system has no FIFOs";
    const std::string content = LongFile();
    std::string error;
    const std::unique_ptr<TTextDataSet> ds = LoadThroughPipe(content, "coriva_text_data_set_fifo", error);
    ASSERT_TRUE(ds) << error;
    EXPECT_EQ(ds->RecordCount(), 6001);
    EXPECT_EQ(Dump(*ds), Dump(*LoadReference("A", content, "f", text::TFormatSettings::Italian())));
}

// Every record's values as text (or null), for data sets too large to dump.
std::vector<std::string> Values(TDataSet& ds)
{
    std::vector<std::string> out;
    for (ds.First(); !ds.Eof(); ds.Next()) {
        std::string record;
        for (int i = 0; i < ds.FieldCount(); ++i)
            record += ds.Fields(i)->IsNull() ? "<null>\t" : ds.Fields(i)->AsString() + "\t";
        out.push_back(record);
    }
    return out;
}

// Files of one to some MiB: from 2 MiB on, a text or the arrays are a block
// of their own (on Linux mapped at a 2 MiB boundary); a pipe's text grows
// from the heap into such a block, and then into a larger one.
TEST(TextDataSet, LargeFilesReadWhole)
{
    for (const int lines : {70000, 140000, 200000}) {
        SCOPED_TRACE(lines);
        const std::string content = LongFile(lines);
        const TempFile file(content);
        auto fromFile = TTextDataSet::LoadFromFile("A", file.path.string(), text::TFormatSettings::Italian());
        auto fromText = TTextDataSet::LoadFromText("A", content, "f", text::TFormatSettings::Italian());
        auto reference = LoadReference("A", content, "f", text::TFormatSettings::Italian());
        EXPECT_EQ(fromFile->RecordCount(), lines + 1);
        const std::vector<std::string> expected = Values(*reference);
        EXPECT_EQ(Values(*fromFile), expected);
        EXPECT_EQ(Values(*fromText), expected);
    }
}

TEST(TextDataSet, LargePipeReadToItsEnd)
{
    if (!testplatform::HasFifos())
        GTEST_SKIP() << "this system has no FIFOs";
    const std::string content = LongFile(300000);
    std::string error;
    const std::unique_ptr<TTextDataSet> ds = LoadThroughPipe(content, "coriva_text_data_set_fifo_large", error);
    ASSERT_TRUE(ds) << error;
    EXPECT_EQ(ds->RecordCount(), 300001);
    EXPECT_EQ(Values(*ds), Values(*LoadReference("A", content, "f", text::TFormatSettings::Italian())));
}

TEST(TextDataSet, FileThatCannotBeRead)
{
    const std::string missing = (std::filesystem::temp_directory_path() / "coriva_no_such_data_\xC3\xA8.tsv").string();
    EXPECT_EQ(LoadError([&] { TTextDataSet::LoadFromFile("A", missing, text::TFormatSettings::Italian()); }),
              "EIOError: Can't read data file " + text::Utf8ToCp1252Lossy(missing));
    const std::string folder = std::filesystem::temp_directory_path().string();
    EXPECT_EQ(LoadError([&] { TTextDataSet::LoadFromFile("A", folder, text::TFormatSettings::Italian()); }),
              "EIOError: Can't read data file " + folder);
    const TempFile empty("");
    EXPECT_EQ(LoadError([&] {
                  TTextDataSet::LoadFromFile("A", empty.path.string(), text::TFormatSettings::Italian());
              }),
              "EConvertError: Data file " + empty.path.string() + " has no header line");
}

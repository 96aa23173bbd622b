// The read-only data set over a typed tab-separated text: it must read every
// file as the memory table filled by the typed rules of `merge --data` does,
// value for value and conversion for conversion, and fail where that fails
// with the same message.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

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

} // namespace

TEST(TextDataSet, ReadsEveryFileAsTheTypedMemoryTable)
{
    for (const Fixture& fixture : kFixtures) {
        for (const text::TFormatSettings& display : kDisplays) {
            SCOPED_TRACE(fixture.name);
            auto reference = LoadReference("mtDati", fixture.text, "dati.tsv", display);
            auto loaded = TTextDataSet::LoadFromText("mtDati", fixture.text, "dati.tsv", display);
            EXPECT_EQ(Dump(*loaded), Dump(*reference));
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

namespace {

struct TempFile {
    std::filesystem::path path;
    explicit TempFile(const std::string& content)
    {
        path = std::filesystem::temp_directory_path() /
               ("coriva_text_data_set_" + std::to_string(::getpid()) + "_" +
                std::to_string(reinterpret_cast<std::uintptr_t>(this)) + ".tsv");
        std::ofstream(path, std::ios::binary) << content;
    }
    ~TempFile() { std::filesystem::remove(path); }
};

} // namespace

// Longer than any block a reader might take at once, with breaks of every
// kind, a long value and a last line without a break.
std::string LongFile()
{
    std::string content = "S\tN:integer\r\n";
    for (int i = 0; i < 6000; ++i)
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

TEST(TextDataSet, PipeReadToItsEnd)
{
    // A pipe tells no size: the reader goes on until it ends.
    const std::filesystem::path fifo =
        std::filesystem::temp_directory_path() / ("coriva_text_data_set_fifo_" + std::to_string(::getpid()));
    std::filesystem::remove(fifo);
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    const std::string content = LongFile();
    // A reader that stops early must fail the test, not end the process.
    struct IgnorePipeSignal {
        void (*previous)(int) = std::signal(SIGPIPE, SIG_IGN);
        ~IgnorePipeSignal() { std::signal(SIGPIPE, previous); }
    } ignorePipeSignal;
    std::thread writer([&] { std::ofstream(fifo, std::ios::binary) << content; });
    std::unique_ptr<TTextDataSet> ds;
    std::string error;
    try {
        ds = TTextDataSet::LoadFromFile("A", fifo.string(), text::TFormatSettings::Italian());
    } catch (const Exception& e) {
        error = e.Message();
        std::ifstream drain(fifo, std::ios::binary);  // lets the writer finish
        std::string rest((std::istreambuf_iterator<char>(drain)), std::istreambuf_iterator<char>());
    }
    writer.join();
    std::filesystem::remove(fifo);
    ASSERT_TRUE(ds) << error;
    EXPECT_EQ(ds->RecordCount(), 6001);
    EXPECT_EQ(Dump(*ds), Dump(*LoadReference("A", content, "f", text::TFormatSettings::Italian())));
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

// Fuzz target: the template engine (TRtfReport) merging a template from the
// input with a few variables and three small memory tables. The first byte of
// the input chooses the options (one bit per TRtfOption) and how the run is
// set up; the rest is the template. The documented engine exceptions are
// expected outcomes of a bad template; anything else is a finding.
#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "engine/memtable.h"
#include "engine/options.h"
#include "engine/rtf_report.h"
#include "fuzz_support.h"
#include "text/conversions.h"
#include "text/errors.h"

namespace {

// Steps of work one input's run may take (records run, calls, characters
// handled); a template of a few kilobytes that does more is looping.
constexpr std::int64_t kFuzzWorkBudget = 200'000;

const std::filesystem::path& TemplatePath()
{
    static const std::filesystem::path path = [] {
        std::error_code ec;
        auto dir = std::filesystem::temp_directory_path(ec);
        if (ec)
            dir = "/tmp";
        return dir / ("coriva_fuzz_template_" + std::to_string(::getpid()) + ".rtf");
    }();
    return path;
}

void SetString(TMemTable& t, int field, const std::string& value)
{
    static_cast<TMemField*>(t.Fields(field))->SetAsString(value);
}

// The area-values table as the program has it (three rows).
std::unique_ptr<TMemTable> AreaTable()
{
    auto t = std::make_unique<TMemTable>("mtICI");
    t->AddField("ZONA", TFieldType::ftString, 20);
    t->AddField("DEST", TFieldType::ftString, 100);
    t->AddField("VALMQ", TFieldType::ftString, 20);
    t->AddRecIdField();
    t->Open();
    const char* rows[][3] = {{"A1", "Residenziale", "120,50"}, {"B2", "Artigianale", "85"}, {"C", "", "0"}};
    for (const auto& row : rows) {
        t->Append();
        for (int f = 0; f < 3; ++f)
            SetString(*t, f, row[f]);
        t->Post();
    }
    t->First();
    return t;
}

// The property table as the program has it (two rows).
std::unique_ptr<TMemTable> PropertyTable()
{
    auto t = std::make_unique<TMemTable>("mtALIE");
    const char* names[] = {"FG", "PART", "SUB", "DESCR", "CONS", "RENDITA"};
    const int sizes[] = {5, 5, 5, 50, 20, 20};
    for (int f = 0; f < 6; ++f)
        t->AddField(names[f], TFieldType::ftString, sizes[f]);
    t->AddRecIdField();
    t->Open();
    const char* rows[][6] = {{"12", "345", "6", "Terreno agricolo", "1.200 mq", "150,25"},
                             {"3", "7", "", "Fabbricato \xab" "ex scuola\xbb", "", "1000"}};
    for (const auto& row : rows) {
        t->Append();
        for (int f = 0; f < 6; ++f)
            SetString(*t, f, row[f]);
        t->Post();
    }
    t->First();
    return t;
}

// A table with one field of each common type (two rows).
std::unique_ptr<TMemTable> TypedTable()
{
    auto t = std::make_unique<TMemTable>("mtA");
    t->AddField("NOME", TFieldType::ftString, 20);
    t->AddField("N", TFieldType::ftInteger);
    t->AddField("IMPORTO", TFieldType::ftFloat);
    t->AddField("EURO", TFieldType::ftCurrency);
    t->AddField("DATA", TFieldType::ftDate);
    t->AddField("ORA", TFieldType::ftDateTime);
    t->AddField("FLAG", TFieldType::ftBoolean);
    t->AddField("NOTE", TFieldType::ftMemo);
    t->Open();
    for (int i = 0; i < 2; ++i) {
        t->Append();
        SetString(*t, 0, i == 0 ? "Rossi" : "Bianchi \xe8");
        static_cast<TMemField*>(t->Fields(1))->SetAsInteger(i + 1);
        static_cast<TMemField*>(t->Fields(2))->SetAsFloat(i == 0 ? 1234.5 : -0.25);
        static_cast<TMemField*>(t->Fields(3))->SetAsCurrency(i == 0 ? 10.0 : 0.0);
        static_cast<TMemField*>(t->Fields(4))->SetAsDateTime(text::EncodeDate(2026, 3 + i, 15));
        static_cast<TMemField*>(t->Fields(5))->SetAsDateTime(text::EncodeDate(2026, 1, 1) + 0.5);
        static_cast<TMemField*>(t->Fields(6))->SetAsBoolean(i == 0);
        static_cast<TMemField*>(t->Fields(7))->SetAsBlob(i == 0 ? "{\\b nota}" : "");
        t->Post();
    }
    t->First();
    return t;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    fuzz::TInput in(data, size);
    const std::uint8_t setup = in.Byte();
    const std::string templateText = in.Rest();

    {
        std::ofstream out(TemplatePath(), std::ios::binary | std::ios::trunc);
        out.write(templateText.data(), static_cast<std::streamsize>(templateText.size()));
        if (!out)
            fuzz::Fail("cannot write the template file");
    }

    TRtfReport report;
    TRtfOptions options;
    for (std::size_t o = 0; o < kRtfOptionNames.size(); ++o)
        if (setup & (1u << o))
            options.Include(static_cast<TRtfOption>(o));
    report.SetOptions(options);
    report.SetDisableControls((setup & 0x40) != 0);
    // A small budget of work: a runaway WHILE or a loop over a long string
    // ends after a few milliseconds, not after the million repetitions or
    // the seconds of work a run may take, so the fuzzer keeps exploring.
    report.SetWorkBudget(kFuzzWorkBudget);
    report.SetInFile(TemplatePath().string());
    report.SetOutFile(TemplatePath().string() + ".out");

    report.AddStringVariable("CITTA", "Cortina d'Ampezzo");
    report.AddStringVariable("PROV", "BL");
    report.AddStringVariable("SINDACO", "Mario Rossi");
    report.AddStringVariable("DATA", "15/03/2026");
    report.AddFloatVariable("ANNORIF", 2026);
    report.AddFloatVariable("I", 0);
    report.AddStringVariable("TESTO", "\xe0 & <b> \\par {x}");
    report.AddStringVariable("NUM_DELIBERA", "12");
    report.AddStringVariable("DATA_DELIBERA", "28/02/2026");

    std::unique_ptr<TMemTable> area = AreaTable();
    std::unique_ptr<TMemTable> property = PropertyTable();
    std::unique_ptr<TMemTable> typed = TypedTable();
    std::vector<TDataSet*> dataSets{area.get(), property.get(), typed.get()};
    // The high bit runs without data sets (a template whose scans name none).
    if (setup & 0x80)
        dataSets.clear();

    std::stringstream result;
    try {
        report.ProcessToStream(dataSets, result);
    } catch (const Exception&) {
        // A documented engine error: the run must have released its state.
        if (report.Success())
            fuzz::Fail("the run raised an error but reports success");
    }
    return 0;
}

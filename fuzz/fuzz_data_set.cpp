// Fuzz target: the data file of `coriva-cli merge --data`, read by the text
// data set (TTextDataSet::LoadFromText) and, as the reference, by the typed
// rules into a memory table. Both must fail with the same message, or both
// load and show the same fields, values, conversions and cursor moves.
#include <cstdint>
#include <string>

#include "fuzz_support.h"
#include "support/data_set_reference.h"

namespace {

std::string Joined(const std::vector<std::string>& lines)
{
    std::string out;
    for (const std::string& line : lines)
        out += line + "\n";
    return out;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    using namespace data_set_reference;
    fuzz::TInput in(data, size);
    const text::TFormatSettings display =
        in.Byte() % 2 ? text::TFormatSettings::EnglishUS() : text::TFormatSettings::Italian();
    const std::string file = in.Rest();

    std::unique_ptr<TMemTable> reference;
    std::unique_ptr<TTextDataSet> loaded;
    const std::string referenceError = LoadError([&] { reference = LoadReference("mtA", file, "a.tsv", display); });
    const std::string loadedError =
        LoadError([&] { loaded = TTextDataSet::LoadFromText("mtA", file, "a.tsv", display); });
    if (loadedError != referenceError)
        fuzz::Fail("the data set and the memory table fail differently", loadedError + "\n----\n" + referenceError);
    if (!loaded)
        return 0;
    const std::string shown = Joined(Dump(*loaded)) + Joined(Walk(*loaded));
    const std::string expected = Joined(Dump(*reference)) + Joined(Walk(*reference));
    if (shown != expected)
        fuzz::Fail("the data set shows other values than the memory table", shown + "\n----\n" + expected);
    return 0;
}

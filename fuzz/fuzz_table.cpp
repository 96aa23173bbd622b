// Fuzz target: the tab-separated text of ici.txt and alie.txt, loaded into a
// memory table (TMemTable::LoadFromText). The first byte picks the table:
// the area-values table, the property table, or one with typed fields (whose
// values must convert or raise a documented error). A text that loads must
// save, and what it saves must load again to the same text.
#include <cstdint>
#include <memory>
#include <string>

#include "engine/memtable.h"
#include "fuzz_support.h"
#include "text/errors.h"

namespace {

std::unique_ptr<TMemTable> MakeTable(int layout)
{
    std::unique_ptr<TMemTable> t;
    switch (layout) {
    case 0:
        t = std::make_unique<TMemTable>("mtICI");
        t->AddField("ZONA", TFieldType::ftString, 20);
        t->AddField("DEST", TFieldType::ftString, 100);
        t->AddField("VALMQ", TFieldType::ftString, 20);
        t->AddRecIdField();
        break;
    case 1:
        t = std::make_unique<TMemTable>("mtALIE");
        t->AddField("FG", TFieldType::ftString, 5);
        t->AddField("PART", TFieldType::ftString, 5);
        t->AddField("SUB", TFieldType::ftString, 5);
        t->AddField("DESCR", TFieldType::ftString, 50);
        t->AddField("CONS", TFieldType::ftString, 20);
        t->AddField("RENDITA", TFieldType::ftString, 20);
        t->AddRecIdField();
        break;
    default:
        t = std::make_unique<TMemTable>("mtT");
        t->AddField("S", TFieldType::ftString, 8);
        t->AddField("I", TFieldType::ftInteger);
        t->AddField("SI", TFieldType::ftSmallint);
        t->AddField("L", TFieldType::ftLargeint);
        t->AddField("F", TFieldType::ftFloat);
        t->AddField("C", TFieldType::ftCurrency);
        t->AddField("B", TFieldType::ftBoolean);
        t->AddField("D", TFieldType::ftDate);
        t->AddField("T", TFieldType::ftTime);
        t->AddField("DT", TFieldType::ftDateTime);
        t->AddField("M", TFieldType::ftMemo);
        t->AddRecIdField();
        break;
    }
    t->Open();
    return t;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    fuzz::TInput in(data, size);
    const int layout = in.Byte() % 3;
    const std::string text = in.Rest();

    std::unique_ptr<TMemTable> table = MakeTable(layout);
    try {
        table->LoadFromText(text);
    } catch (const Exception&) {
        // A value that does not fit its field: the table stays usable.
        (void)table->SaveToText();
        return 0;
    }
    // Walk the rows and read every field as the engine would.
    for (table->First(); !table->Eof(); table->Next())
        for (int f = 0; f < table->FieldCount(); ++f) {
            TField* field = table->Fields(f);
            (void)field->IsNull();
            (void)field->AsString();
        }
    const std::string saved = table->SaveToText();

    std::unique_ptr<TMemTable> again = MakeTable(layout);
    try {
        again->LoadFromText(saved);
    } catch (const Exception& e) {
        fuzz::Fail("a saved table does not load again", e.Message() + "\n" + saved);
    }
    if (again->RecordCount() != table->RecordCount())
        fuzz::Fail("reloading a saved table changes its row count", saved);
    const std::string savedAgain = again->SaveToText();
    if (savedAgain != saved)
        fuzz::Fail("reloading a saved table changes its values", saved + "\n----\n" + savedAgain);
    return 0;
}

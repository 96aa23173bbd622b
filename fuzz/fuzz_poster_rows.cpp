// Fuzz target: the rows file of `coriva-cli poster --rows` (ParseRows, then
// FillTableFromRows) into the program's tables. The first byte: bit 0 the
// table (0 mtICI, 1 mtALIE); the rest is the file. A refused amount must
// leave the table as it was; a file that goes in must give one record per
// row (the header line apart). A crash, a sanitizer report, an exception or
// a broken rule is a finding.
#include <cstdint>
#include <exception>
#include <memory>
#include <string>

#include <QByteArray>

#include "cli/poster_rows.h"
#include "engine/memtable.h"
#include "fuzz_support.h"
#include "text/errors.h"

namespace {

std::unique_ptr<TMemTable> Table(bool property)
{
    auto t = std::make_unique<TMemTable>(property ? "mtALIE" : "mtICI");
    if (property) {
        const char* names[] = {"FG", "PART", "SUB", "DESCR", "CONS", "RENDITA"};
        const int sizes[] = {5, 5, 5, 50, 20, 20};
        for (int f = 0; f < 6; ++f)
            t->AddField(names[f], TFieldType::ftString, sizes[f]);
    } else {
        t->AddField("ZONA", TFieldType::ftString, 20);
        t->AddField("DEST", TFieldType::ftString, 100);
        t->AddField("VALMQ", TFieldType::ftString, 20);
    }
    t->AddRecIdField();
    t->Open();
    // A record the person typed before: a refused file must keep it.
    t->Append();
    static_cast<TMemField*>(t->Fields(0))->SetAsString("A1");
    t->Post();
    return t;
}

bool IsHeader(const std::vector<std::string>& row, TMemTable& table)
{
    for (const std::string& name : row) {
        auto* f = static_cast<TMemField*>(table.FindField(name));
        if (!f || !f->IsStored())
            return false;
    }
    return true;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    fuzz::TInput in(data, size);
    const bool property = (in.Byte() & 1) != 0;
    const std::string rest = in.Rest();
    std::unique_ptr<TMemTable> table = Table(property);
    try {
        const std::string before = table->SaveToText();
        cli::TRows rows = cli::ParseRows(QByteArray(rest.data(), static_cast<qsizetype>(rest.size())));
        std::size_t records = rows.size();
        if (!rows.empty() && IsHeader(rows.front(), *table))
            --records;
        const std::optional<std::string> refused = cli::FillTableFromRows(*table, std::move(rows));
        if (refused) {
            if (refused->empty())
                fuzz::Fail("a rows file refused without a message");
            if (table->SaveToText() != before)
                fuzz::Fail("a refused rows file changed the table");
        } else if (static_cast<std::size_t>(table->RecordCount()) != records) {
            fuzz::Fail("the table has not one record per row");
        }
    } catch (const Exception& e) {
        fuzz::Fail("an engine error left the rows reader", e.Message());
    } catch (const std::exception& e) {
        fuzz::Fail("an exception left the rows reader", e.what());
    }
    return 0;
}

/*
 * Turns the bytes of a rows file into the records of a memory table. ParseRows converts the text
 * to Windows-1252 and cuts it into lines and TAB-separated values; FillTableFromRows then settles
 * the field order, checks the amounts and replaces the records.
 */
#include "cli/poster_rows.h"

#include <QString>
#include <QStringDecoder>

#include "engine/memtable.h"
#include "production/answer_rules.h"
#include "text/cp1252.h"

namespace cli {

namespace {

// Empty values are kept so that positions still match the fields: "a", TAB, TAB, "b" gives three
// values, and an empty line gives one empty value.
std::vector<std::string> SplitTabs(const std::string& line)
{
    std::vector<std::string> values;
    std::size_t start = 0;
    for (;;) {
        const std::size_t tab = line.find('\t', start);
        values.push_back(line.substr(start, tab == std::string::npos ? std::string::npos : tab - start));
        if (tab == std::string::npos)
            return values;
        start = tab + 1;
    }
}

} // namespace

std::string FileTextAsCp1252(const QByteArray& bytes)
{
    QStringDecoder utf8(QStringDecoder::Utf8);
    const QString decoded = utf8(bytes);
    if (!utf8.hasError())
        return text::Utf8ToCp1252Lossy(decoded.toUtf8().toStdString());
    return bytes.toStdString();
}

TRows ParseRows(const QByteArray& bytes)
{
    const std::string content = FileTextAsCp1252(bytes);
    TRows rows;
    std::string line;
    for (std::size_t i = 0; i <= content.size(); ++i) {
        if (i == content.size() || content[i] == '\n' || content[i] == '\r') {
            if (i < content.size() && content[i] == '\r' && i + 1 < content.size() && content[i + 1] == '\n')
                ++i;
            // The end of the content closes a last line that has no line break, but adds no row
            // after a final break. "a\n\nb\n" gives three rows, the middle one with a single empty
            // value.
            if (!(i >= content.size() && line.empty()))
                rows.push_back(SplitTabs(line));
            line.clear();
        } else {
            line += content[i];
        }
    }
    return rows;
}

std::optional<std::string> FillTableFromRows(TMemTable& table, TRows rows)
{
    std::vector<TMemField*> fields;
    for (int k = 0; k < table.FieldCount(); ++k) {
        auto* f = static_cast<TMemField*>(table.Fields(k));
        if (f->IsStored())
            fields.push_back(f);
    }
    // A first line that names fields of the table is a header.
    std::vector<TMemField*> order = fields;
    // One name that is unknown or not stored makes the whole first line data, in the table's own
    // field order.
    if (!rows.empty()) {
        bool header = true;
        std::vector<TMemField*> named;
        for (const std::string& name : rows.front()) {
            auto* f = static_cast<TMemField*>(table.FindField(name));
            if (!f || !f->IsStored()) {
                header = false;
                break;
            }
            named.push_back(f);
        }
        if (header) {
            order = named;
            rows.erase(rows.begin());
        }
    }
    // Amounts are read as the table dialogs read them; the table is left
    // untouched when one is refused.
    for (std::size_t r = 0; r < rows.size(); ++r) {
        // Values beyond the last field of the order are ignored, here and when the records are
        // filled.
        for (std::size_t k = 0; k < rows[r].size() && k < order.size(); ++k) {
            if (!production::IsAmountField(order[k]->FieldName()))
                continue;
            const production::TAnswerReading amount = production::ReadAmount(rows[r][k]);
            // The row number in the message counts from 1 after a header has been removed, so the
            // first data row is "riga 1".
            if (!amount.Ok)
                return std::string(amount.Message) + " (" + order[k]->FieldName() + ", riga " +
                       std::to_string(r + 1) + ": " + rows[r][k] + ")";
            rows[r][k] = amount.Text;
        }
    }
    table.EmptyTable();
    for (const auto& row : rows) {
        table.Append();
        // An empty value is not assigned, so the field stays as Append left it.
        for (std::size_t k = 0; k < row.size() && k < order.size(); ++k)
            if (!row[k].empty())
                order[k]->SetAsString(row[k]);
        table.Post();
    }
    return std::nullopt;
}

} // namespace cli

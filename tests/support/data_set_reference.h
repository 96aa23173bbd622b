#pragma once
// The reference for the text data set (engine/text_data_set.h): the typed
// rules of `merge --data` applied to a memory table, and everything a data
// set shows through TDataSet and TField written out line by line, so that
// two data sets can be compared value for value. Used by the engine tests
// and the data set's fuzz target.
#include <cstdint>
#include <cstdio>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "engine/dataset.h"
#include "engine/memtable.h"
#include "engine/text_data_set.h"
#include "text/conversions.h"
#include "text/cp1252.h"
#include "text/errors.h"

namespace data_set_reference {

// The typed rules over a memory table: the lines and values as
// TMemTable::SplitLines and SplitTabLine cut them, each value set through
// the field as the loader of the command line always did. Numbers are read
// by StrToFloat alone: the data set's quick reader of plainly written
// numbers must give the very same values.
inline std::unique_ptr<TMemTable> LoadReference(const std::string& name, std::string_view data,
                                                const std::string& source, const text::TFormatSettings& display)
{
    const std::vector<std::string_view> lines = TMemTable::SplitLines(data);
    if (lines.empty())
        throw EConvertError("Data file " + source + " has no header line");
    auto table = std::make_unique<TMemTable>(name, display);
    std::vector<TFieldType> types;
    for (const std::string& column : TMemTable::SplitTabLine(lines[0])) {
        std::string fieldName = column;
        std::string type = "string";
        const std::size_t colon = column.rfind(':');
        if (colon != std::string::npos) {
            fieldName = column.substr(0, colon);
            type = text::LowerCaseAscii(column.substr(colon + 1));
        }
        TFieldType ft;
        if (type == "string") ft = TFieldType::ftString;
        else if (type == "integer") ft = TFieldType::ftInteger;
        else if (type == "float") ft = TFieldType::ftFloat;
        else if (type == "currency") ft = TFieldType::ftCurrency;
        else if (type == "boolean") ft = TFieldType::ftBoolean;
        else if (type == "date") ft = TFieldType::ftDate;
        else if (type == "datetime") ft = TFieldType::ftDateTime;
        else
            throw EConvertError("Unknown field type '" + type + "' in data file " + source);
        table->AddField(fieldName, ft);
        types.push_back(ft);
    }
    table->Open();
    const text::TFormatSettings us = text::TFormatSettings::EnglishUS();
    std::vector<std::string_view> values;
    for (std::size_t l = 1; l < lines.size(); ++l) {
        TMemTable::SplitTabLine(lines[l], values);
        if (values.empty())
            continue;
        table->Append();
        for (std::size_t c = 0; c < values.size() && c < types.size(); ++c) {
            auto* field = static_cast<TMemField*>(table->Fields(static_cast<int>(c)));
            const std::string_view v = values[c];
            if (v.empty() && types[c] != TFieldType::ftString) {
                field->Clear();
                continue;
            }
            switch (types[c]) {
            case TFieldType::ftInteger: field->SetAsInteger(text::StrToInt64(v)); break;
            case TFieldType::ftFloat:
            case TFieldType::ftCurrency: field->SetAsFloat(text::StrToFloat(v, us)); break;
            case TFieldType::ftBoolean: {
                const bool isTrue = text::SameTextAscii(v, "true");
                if (!isTrue && !text::SameTextAscii(v, "false"))
                    throw EConvertError("'" + std::string(v) + "' is not a valid boolean value");
                field->SetAsBoolean(isTrue);
                break;
            }
            case TFieldType::ftDate:
            case TFieldType::ftDateTime: field->SetAsDateTime(TTextDataSet::ParseDataDate(v)); break;
            default: field->SetAsString(v); break;
            }
        }
        table->Post();
    }
    table->First();
    return table;
}

inline std::string Show(const std::string& s) { return "'" + s + "'"; }
inline std::string Show(bool b) { return b ? "true" : "false"; }
inline std::string Show(std::int64_t i) { return std::to_string(i); }
inline std::string Show(std::int32_t i) { return std::to_string(i); }
inline std::string Show(double d)
{
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, "%a", d);  // exact, -0 too
    return buffer;
}

// What a call gives: its value, or the class and message of what it throws.
template <class F>
std::string Outcome(F&& call)
{
    try {
        return Show(call());
    } catch (const Exception& e) {
        return std::string("!") + e.ClassName() + ": " + e.Message();
    }
}

// Everything the data set shows through TDataSet and TField, record by
// record from the first: one line per field value.
inline std::vector<std::string> Dump(TDataSet& ds)
{
    std::vector<std::string> out;
    out.push_back(ds.Name() + " fields " + std::to_string(ds.FieldCount()) + " empty " + Show(ds.IsEmpty()));
    for (int i = 0; i < ds.FieldCount(); ++i) {
        TField* f = ds.Fields(i);
        out.push_back("field " + f->FieldName() + " type " + std::to_string(static_cast<int>(f->DataType())) +
                      " found " + Show(ds.FindField(text::LowerCaseAscii(f->FieldName())) == f) + " own " +
                      Show(f->DataSet() == &ds));
    }
    int record = 0;
    for (ds.First(); !ds.Eof(); ds.Next()) {
        ++record;
        for (int i = 0; i < ds.FieldCount(); ++i) {
            const TField* f = ds.Fields(i);
            std::string_view view;
            const bool hasView = f->TextView(view);
            // The text written without a string must be the one AsString makes.
            char shortText[TField::kShortTextChars];
            std::size_t shortLength = 0;
            std::string shortShown = "none";
            if (f->ShortText(shortText, shortLength)) {
                const std::string written(shortText, shortLength);
                shortShown = written == f->AsString() ? "as str" : "differs from str: " + Show(written);
            }
            out.push_back(std::to_string(record) + "." + f->FieldName() + " null " + Show(f->IsNull()) +
                          " str " + Outcome([&] { return f->AsString(); }) +
                          " view " + (hasView ? Show(std::string(view)) : "none") +
                          " short " + shortShown +
                          " float " + Outcome([&] { return f->AsFloat(); }) +
                          " cur " + Outcome([&] { return f->AsCurrency(); }) +
                          " large " + Outcome([&] { return f->AsLargeInt(); }) +
                          " int " + Outcome([&] { return f->AsInteger(); }) +
                          " bool " + Outcome([&] { return f->AsBoolean(); }) +
                          " date " + Outcome([&] { return f->AsDateTime(); }) +
                          " blob " + Show(f->AsBlob()));
        }
    }
    out.push_back("records " + std::to_string(record));
    return out;
}

// The ends and the current record after each move of a sequence that runs
// past both ends (F first, L last, N next, P prior).
inline std::vector<std::string> Walk(TDataSet& ds)
{
    std::vector<std::string> out;
    for (const char move : std::string("FPPNNNNNLNPPPPPLFNPF")) {
        switch (move) {
        case 'F': ds.First(); break;
        case 'L': ds.Last(); break;
        case 'N': ds.Next(); break;
        default: ds.Prior(); break;
        }
        std::string at = std::string(1, move) + " bof " + Show(ds.Bof()) + " eof " + Show(ds.Eof());
        if (ds.FieldCount() > 0)
            at += " " + ds.Fields(0)->AsString() + (ds.Fields(0)->IsNull() ? " (null)" : "");
        out.push_back(at);
    }
    return out;
}

inline std::string LoadError(const std::function<void()>& load)
{
    try {
        load();
    } catch (const Exception& e) {
        return std::string(e.ClassName()) + ": " + e.Message();
    }
    return "no error";
}

} // namespace data_set_reference

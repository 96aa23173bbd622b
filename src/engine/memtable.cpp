#include "engine/memtable.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <system_error>

#include "engine/errors.h"
#include "engine/temp_file.h"
#include "platform/platform.h"
#include "text/conversions.h"
#include "text/cp1252.h"

namespace {

bool isStringType(TFieldType t)
{
    return t == TFieldType::ftString || t == TFieldType::ftFixedChar || t == TFieldType::ftWideString;
}

bool isIntegerType(TFieldType t)
{
    return t == TFieldType::ftSmallint || t == TFieldType::ftInteger || t == TFieldType::ftWord
        || t == TFieldType::ftAutoInc || t == TFieldType::ftLargeint;
}

bool isFloatType(TFieldType t)
{
    return t == TFieldType::ftFloat || t == TFieldType::ftCurrency || t == TFieldType::ftBCD;
}

bool isDateType(TFieldType t)
{
    return t == TFieldType::ftDate || t == TFieldType::ftTime || t == TFieldType::ftDateTime;
}

// CurrentValue returns this by reference for calculated fields and when there is no current
// record, so it has to outlive those calls.
const TMemTable::Value kNull{};

// An empty prefix is no match, so a blank text is not taken for the start of "True" in
// SetAsString.
bool startsWithNoCase(std::string_view whole, std::string_view prefix)
{
    if (prefix.empty() || prefix.size() > whole.size())
        return false;
    return text::SameTextAscii(whole.substr(0, prefix.size()), prefix);
}

} // namespace

// ---------------------------------------------------------------- TMemField

TDataSet* TMemField::DataSet() const
{
    return m_table;
}

bool TMemField::IsBlob() const
{
    return field_value::IsBlobType(m_type);
}

bool TMemField::IsNull() const
{
    // A calculated field has no stored value. It shows the record number, so it is null exactly
    // when RecNo is 0: without a current record or during an insert.
    if (m_kind == TFieldKind::fkCalculated)
        return m_table->RecNo() == 0;
    return std::holds_alternative<std::monostate>(m_table->CurrentValue(*this));
}

TFieldValue TMemTable::ValueRef(const Value& v)
{
    if (const auto* s = std::get_if<std::string>(&v))
        return TFieldValue::OfText(*s);
    if (const auto* i = std::get_if<std::int64_t>(&v))
        return TFieldValue::OfInt(*i);
    if (const auto* d = std::get_if<double>(&v))
        return TFieldValue::OfFloat(*d);
    if (const auto* b = std::get_if<bool>(&v))
        return TFieldValue::OfBool(*b);
    return {};
}

std::string TMemField::AsString() const
{
    if (m_kind == TFieldKind::fkCalculated)
        return IsNull() ? std::string() : text::IntToStr(AsInteger());
    return field_value::AsString(TMemTable::ValueRef(m_table->CurrentValue(*this)), m_type,
                                 m_table->FormatSettings());
}

bool TMemField::TextView(std::string_view& text) const
{
    if (m_kind == TFieldKind::fkCalculated)
        return false;
    return field_value::TextView(TMemTable::ValueRef(m_table->CurrentValue(*this)), text);
}

bool TMemField::ShortText(char* buf, std::size_t& length) const
{
    if (m_kind == TFieldKind::fkCalculated)
        return false;
    return field_value::ShortText(TMemTable::ValueRef(m_table->CurrentValue(*this)), m_type,
                                  m_table->FormatSettings(), buf, length);
}

std::int64_t TMemField::AsLargeInt() const
{
    if (m_kind == TFieldKind::fkCalculated)
        return m_table->RecNo();
    return field_value::AsLargeInt(TMemTable::ValueRef(m_table->CurrentValue(*this)));
}

std::int32_t TMemField::AsInteger() const
{
    // Values beyond 32 bits do not survive this cast; AsLargeInt keeps them.
    return static_cast<std::int32_t>(AsLargeInt());
}

double TMemField::AsFloat() const
{
    if (m_kind == TFieldKind::fkCalculated)
        return static_cast<double>(m_table->RecNo());
    return field_value::AsFloat(TMemTable::ValueRef(m_table->CurrentValue(*this)), m_table->FormatSettings());
}

double TMemField::AsCurrency() const
{
    return AsFloat();
}

bool TMemField::AsBoolean() const
{
    if (m_kind == TFieldKind::fkCalculated)
        return m_table->RecNo() != 0;
    return field_value::AsBoolean(TMemTable::ValueRef(m_table->CurrentValue(*this)));
}

text::TDateTime TMemField::AsDateTime() const
{
    return field_value::AsDateTime(TMemTable::ValueRef(m_table->CurrentValue(*this)), m_name,
                                   m_table->FormatSettings());
}

std::string TMemField::AsBlob() const
{
    return field_value::AsBlob(TMemTable::ValueRef(m_table->CurrentValue(*this)), m_type);
}

void TMemField::SetAsString(std::string_view value)
{
    if (isStringType(m_type)) {
        if (m_size > 0 && value.size() > static_cast<std::size_t>(m_size))
            value = value.substr(0, static_cast<std::size_t>(m_size));
        m_table->SetValue(*this, std::string(value));
        return;
    }
    if (field_value::IsBlobType(m_type)) {
        m_table->SetValue(*this, std::string(value));
        return;
    }
    if (value.empty()) {
        m_table->SetValue(*this, TMemTable::Value{});
        return;
    }
    const text::TFormatSettings& fs = m_table->FormatSettings();
    if (isIntegerType(m_type)) {
        m_table->SetValue(*this, text::StrToInt64(text::Trim(value)));
    } else if (isFloatType(m_type)) {
        m_table->SetValue(*this, text::StrToFloat(text::Trim(value), fs));
    } else if (m_type == TFieldType::ftBoolean) {
        const std::string_view t = text::Trim(value);
        if (startsWithNoCase("True", t))
            m_table->SetValue(*this, true);
        else if (startsWithNoCase("False", t))
            m_table->SetValue(*this, false);
        else
            throw EConvertError("'" + std::string(value) + "' is not a valid boolean value");
    } else if (m_type == TFieldType::ftDate) {
        m_table->SetValue(*this, text::StrToDate(text::Trim(value), fs));
    } else if (m_type == TFieldType::ftTime) {
        m_table->SetValue(*this, text::StrToTime(text::Trim(value), fs));
    } else if (m_type == TFieldType::ftDateTime) {
        m_table->SetValue(*this, text::StrToDateTime(text::Trim(value), fs));
    } else {
        m_table->SetValue(*this, std::string(value));
    }
}

void TMemField::SetAsInteger(std::int64_t value)
{
    if (isStringType(m_type) || field_value::IsBlobType(m_type))
        SetAsString(text::IntToStr(value));
    else if (isFloatType(m_type) || isDateType(m_type))
        m_table->SetValue(*this, static_cast<double>(value));
    else if (m_type == TFieldType::ftBoolean)
        m_table->SetValue(*this, value != 0);
    else
        m_table->SetValue(*this, value);
}

void TMemField::SetAsFloat(double value)
{
    if (isStringType(m_type) || field_value::IsBlobType(m_type))
        SetAsString(text::FloatToStr(value, m_table->FormatSettings()));
    else if (isIntegerType(m_type))
        m_table->SetValue(*this, field_value::RoundEven(value));
    else if (m_type == TFieldType::ftBoolean)
        m_table->SetValue(*this, value != 0.0);
    else
        m_table->SetValue(*this, value);
}

void TMemField::SetAsBoolean(bool value)
{
    if (isStringType(m_type) || field_value::IsBlobType(m_type))
        SetAsString(value ? "True" : "False");
    else if (isIntegerType(m_type))
        m_table->SetValue(*this, std::int64_t(value ? 1 : 0));
    else if (isFloatType(m_type) || isDateType(m_type))
        m_table->SetValue(*this, value ? 1.0 : 0.0);
    else
        m_table->SetValue(*this, value);
}

void TMemField::SetAsDateTime(text::TDateTime value)
{
    const text::TFormatSettings& fs = m_table->FormatSettings();
    if (isStringType(m_type) || field_value::IsBlobType(m_type))
        SetAsString(text::DateTimeToStr(value, fs));
    else if (isIntegerType(m_type))
        m_table->SetValue(*this, static_cast<std::int64_t>(std::floor(value)));
    else if (m_type == TFieldType::ftDate)
        m_table->SetValue(*this, std::floor(value));
    else if (m_type == TFieldType::ftBoolean)
        throw EDatabaseError("Field '" + m_name + "' cannot be set to a date");
    else
        m_table->SetValue(*this, value);
}

// String fields go through SetAsString for the size limit; other fields take the bytes without
// conversion.
void TMemField::SetAsBlob(std::string value)
{
    if (isStringType(m_type))
        SetAsString(value);
    else
        m_table->SetValue(*this, std::move(value));
}

// Goes through SetValue, so it needs edit or insert mode and refuses calculated fields.
void TMemField::Clear()
{
    m_table->SetValue(*this, TMemTable::Value{});
}

// ---------------------------------------------------------------- TMemTable

TMemTable::TMemTable(std::string name, text::TFormatSettings formatSettings)
    : m_name(std::move(name)), m_fs(std::move(formatSettings))
{
}

TMemTable::~TMemTable() = default;

// A new field raises m_slots, and stored records are found by multiplying with it, so the set of
// fields must not change while records exist.
void TMemTable::CheckFieldsClosed() const
{
    if (Active())
        throw EDatabaseError(m_name + ": Cannot perform this operation on an open dataset");
}

TMemField& TMemTable::AddField(const std::string& name, TFieldType type, int size, TFieldKind kind)
{
    CheckFieldsClosed();
    field_value::CheckNewFieldName(*this, m_name, name);
    auto field = std::unique_ptr<TMemField>(
        new TMemField(this, name, type, size, kind, static_cast<int>(m_fields.size())));
    if (kind != TFieldKind::fkCalculated)
        field->m_slot = m_slots++;
    m_fields.push_back(std::move(field));
    return *m_fields.back();
}

// The field shows the record's current position, not a lasting id: it changes when a record ahead
// of it is inserted or deleted. GetBookmark gives the lasting one.
TMemField& TMemTable::AddRecIdField()
{
    return AddField("RecId", TFieldType::ftInteger, 0, TFieldKind::fkCalculated);
}

TField* TMemTable::Fields(int index) const
{
    if (index < 0 || index >= FieldCount())
        field_value::ThrowFieldIndex(m_name, index);
    return m_fields[static_cast<std::size_t>(index)].get();
}

TField* TMemTable::FindField(const std::string& name) const
{
    for (const auto& f : m_fields)
        if (text::SameTextAscii(f->m_name, name))
            return f.get();
    return nullptr;
}

TMemField* TMemTable::FieldByName(const std::string& name) const
{
    // The cast holds because AddField fills m_fields with TMemField objects.
    auto* f = static_cast<TMemField*>(FindField(name));
    if (!f)
        throw EDatabaseError(m_name + ": Field '" + name + "' not found");
    return f;
}

void TMemTable::CheckActive() const
{
    if (!Active())
        throw EDatabaseError(m_name + ": Cannot perform this operation on a closed dataset");
}

// Leaving edit or insert mode by moving posts the pending record, as every
// data set does.
void TMemTable::CheckBrowse(const char*)
{
    // Callers must read m_cur and the record count after this call, since posting an insert
    // changes both.
    CheckActive();
    if (m_state == TDataSetState::dsEdit || m_state == TDataSetState::dsInsert)
        Post();
}

void TMemTable::Open()
{
    if (Active())
        return;
    m_values.clear();
    m_ids.clear();
    m_at.Cur = -1;
    m_at.Bof = m_at.Eof = true;
    m_state = TDataSetState::dsBrowse;
}

void TMemTable::Close()
{
    m_values.clear();
    m_ids.clear();
    m_buffer.clear();
    m_at.Cur = -1;
    m_at.Bof = m_at.Eof = true;
    m_state = TDataSetState::dsInactive;
}

void TMemTable::EmptyTable()
{
    CheckActive();
    m_values.clear();
    m_ids.clear();
    m_buffer.clear();
    m_at.Cur = -1;
    m_at.Bof = m_at.Eof = true;
    m_state = TDataSetState::dsBrowse;
}

const TMemTable::Value& TMemTable::CurrentValue(const TMemField& f) const
{
    if (f.m_slot < 0)
        return kNull;
    if (m_state == TDataSetState::dsEdit || m_state == TDataSetState::dsInsert)
        return m_buffer[static_cast<std::size_t>(f.m_slot)];
    if (m_at.Cur < 0 || m_at.Cur >= RecordCount())
        return kNull;
    return m_values[static_cast<std::size_t>(m_at.Cur) * static_cast<std::size_t>(m_slots) +
                    static_cast<std::size_t>(f.m_slot)];
}

void TMemTable::SetValue(TMemField& f, Value v)
{
    // The mode is tested first, so writing a calculated field in browse mode reports the mode.
    if (m_state != TDataSetState::dsEdit && m_state != TDataSetState::dsInsert)
        throw EDatabaseError(m_name + ": Dataset not in edit or insert mode");
    if (f.m_slot < 0)
        throw EDatabaseError(m_name + ": Field '" + f.m_name + "' cannot be modified");
    m_buffer[static_cast<std::size_t>(f.m_slot)] = std::move(v);
}

void TMemTable::Append()
{
    CheckBrowse("Append");
    // The new record starts with null in each slot. It lives in the buffer alone and does not
    // count as a record until Post.
    m_buffer.assign(static_cast<std::size_t>(m_slots), Value{});
    m_insertAt = RecordCount();
    m_state = TDataSetState::dsInsert;
}

void TMemTable::Insert()
{
    CheckBrowse("Insert");
    m_buffer.assign(static_cast<std::size_t>(m_slots), Value{});
    m_insertAt = RecordCount() == 0 ? 0 : std::clamp(m_at.Cur, 0, RecordCount());
    m_state = TDataSetState::dsInsert;
}

int TMemTable::InsertPosition() const
{
    return m_state == TDataSetState::dsInsert ? m_insertAt : -1;
}

void TMemTable::Edit()
{
    CheckActive();
    if (m_state == TDataSetState::dsEdit || m_state == TDataSetState::dsInsert)
        return;
    if (IsEmpty()) {
        Append();
        return;
    }
    const auto first = m_values.begin() + static_cast<std::ptrdiff_t>(m_at.Cur) * m_slots;
    m_buffer.assign(first, first + m_slots);
    m_state = TDataSetState::dsEdit;
}

void TMemTable::Post()
{
    CheckActive();
    if (m_state == TDataSetState::dsInsert) {
        const int at = std::clamp(m_insertAt, 0, RecordCount());
        m_values.insert(m_values.begin() + static_cast<std::ptrdiff_t>(at) * m_slots,
                        std::make_move_iterator(m_buffer.begin()), std::make_move_iterator(m_buffer.end()));
        m_ids.insert(m_ids.begin() + at, m_nextId++);
        m_at.Cur = at;
    } else if (m_state == TDataSetState::dsEdit) {
        std::move(m_buffer.begin(), m_buffer.end(), m_values.begin() + static_cast<std::ptrdiff_t>(m_at.Cur) * m_slots);
    } else {
        return;
    }
    m_buffer.clear();
    m_state = TDataSetState::dsBrowse;
    m_at.Bof = m_at.Eof = false;
}

// Append and Insert leave m_cur alone, so the record that was current before them is current
// again.
void TMemTable::Cancel()
{
    if (m_state == TDataSetState::dsEdit || m_state == TDataSetState::dsInsert) {
        m_buffer.clear();
        m_state = TDataSetState::dsBrowse;
    }
}

void TMemTable::Delete()
{
    CheckActive();
    if (m_state == TDataSetState::dsInsert) {
        Cancel();
        return;
    }
    Cancel();
    if (m_ids.empty())
        throw EDatabaseError(m_name + ": Cannot perform this operation on an empty dataset");
    const auto first = m_values.begin() + static_cast<std::ptrdiff_t>(m_at.Cur) * m_slots;
    m_values.erase(first, first + m_slots);
    m_ids.erase(m_ids.begin() + m_at.Cur);
    if (m_at.Cur >= RecordCount())
        m_at.Cur = RecordCount() - 1;
    m_at.Bof = m_at.Eof = m_ids.empty();
}

int TMemTable::RecNo() const
{
    if (m_state == TDataSetState::dsInsert)
        return 0;
    return m_at.Cur + 1;
}

void TMemTable::SetRecNo(int recNo)
{
    CheckBrowse("RecNo");
    if (recNo < 1 || recNo > RecordCount())
        throw EDatabaseError(m_name + ": Record not found");
    m_at.Cur = recNo - 1;
    m_at.Bof = m_at.Eof = false;
}

TMemTable::TBookmark TMemTable::GetBookmark() const
{
    if (m_at.Cur < 0 || m_at.Cur >= RecordCount())
        return 0;
    return m_ids[static_cast<std::size_t>(m_at.Cur)];
}

bool TMemTable::BookmarkValid(TBookmark bookmark) const
{
    return bookmark != 0 && std::find(m_ids.begin(), m_ids.end(), bookmark) != m_ids.end();
}

void TMemTable::GotoBookmark(TBookmark bookmark)
{
    CheckBrowse("GotoBookmark");
    const auto it = std::find(m_ids.begin(), m_ids.end(), bookmark);
    if (bookmark == 0 || it == m_ids.end())
        throw EDatabaseError(m_name + ": Record not found");
    m_at.Cur = static_cast<int>(it - m_ids.begin());
    m_at.Bof = m_at.Eof = false;
}

void TMemTable::First()
{
    CheckBrowse("First");
    m_at.First(RecordCount());
}

void TMemTable::Last()
{
    CheckBrowse("Last");
    m_at.Last(RecordCount());
}

void TMemTable::Next()
{
    CheckBrowse("Next");
    m_at.Next(RecordCount());
}

void TMemTable::Prior()
{
    CheckBrowse("Prior");
    m_at.Prior(RecordCount());
}

// ------------------------------------------------------- the text format

std::vector<std::string_view> TMemTable::SplitLines(std::string_view text)
{
    // Ends a line at CR LF, CR or LF. Empty lines are kept, but a final line end adds none:
    // "a\r\nb\r\n" gives "a" and "b". The views point into the text, which must outlive them.
    std::vector<std::string_view> lines;
    std::size_t start = 0;
    std::size_t i = 0;
    while (i < text.size()) {
        const char c = text[i];
        if (c == '\r' || c == '\n') {
            lines.push_back(text.substr(start, i - start));
            // Steps over the CR so that the pair counts as one line end.
            if (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n')
                ++i;
            start = ++i;
        } else {
            ++i;
        }
    }
    if (start < text.size())
        lines.push_back(text.substr(start));
    return lines;
}

// An empty value between tabs is kept, one after the last tab is not: "a\t\tb" gives "a", "" and
// "b", while "a\t" gives just "a". Passing the same vector again reuses its memory.
void TMemTable::SplitTabLine(std::string_view line, std::vector<std::string_view>& values)
{
    values.clear();
    std::string_view rest = line;
    while (!rest.empty()) {
        const std::size_t tab = rest.find('\t');
        if (tab == std::string_view::npos) {
            values.push_back(rest);
            break;
        }
        values.push_back(rest.substr(0, tab));
        rest = rest.substr(tab + 1);
    }
}

std::vector<std::string> TMemTable::SplitTabLine(std::string_view line)
{
    std::vector<std::string_view> views;
    SplitTabLine(line, views);
    return std::vector<std::string>(views.begin(), views.end());
}

std::string TMemTable::SaveToText()
{
    if (!Active())
        return {};
    CheckBrowse("Save");
    const TBookmark remembered = GetBookmark();
    DisableControls();
    std::vector<const TMemField*> stored;
    for (const auto& f : m_fields)
        if (f->IsStored())
            stored.push_back(f.get());
    std::string out;
    for (std::size_t i = 0; i < stored.size(); ++i) {
        if (i)
            out += '\t';
        out += stored[i]->m_name;
    }
    out += "\r\n";
    const int savedCur = m_at.Cur;
    const bool savedBof = m_at.Bof, savedEof = m_at.Eof;
    for (int r = 0; r < RecordCount(); ++r) {
        m_at.Cur = r;
        for (std::size_t i = 0; i < stored.size(); ++i) {
            if (i)
                out += '\t';
            out += stored[i]->AsString();
        }
        out += "\r\n";
    }
    m_at.Cur = savedCur;
    m_at.Bof = savedBof;
    m_at.Eof = savedEof;
    if (remembered != 0 && BookmarkValid(remembered))
        GotoBookmark(remembered);
    EnableControls();
    return out;
}

void TMemTable::LoadFromText(std::string_view textData)
{
    const std::vector<std::string_view> lines = SplitLines(textData);
    // Text without any line leaves the table as it is. Otherwise the present records and a pending
    // change are discarded, even if loading then fails.
    if (lines.empty())
        return;
    Close();
    Open();
    DisableControls();
    std::vector<TMemField*> columns;
    for (const std::string& name : SplitTabLine(lines.front())) {
        auto* f = static_cast<TMemField*>(FindField(name));
        // An unknown or unstored column keeps a null entry so that later columns stay aligned:
        // with X unknown, the header A, X, B gives A, null, B.
        columns.push_back(f && f->IsStored() ? f : nullptr);
    }
    try {
        std::vector<std::string_view> values;
        // Each line after the header makes a record, an empty one included, which then holds
        // nulls.
        for (std::size_t l = 1; l < lines.size(); ++l) {
            Append();
            SplitTabLine(lines[l], values);
            // Empty and missing values stay null, string fields included, so an empty string that
            // was saved comes back as null. Values beyond the last column are ignored.
            for (std::size_t c = 0; c < values.size() && c < columns.size(); ++c)
                if (columns[c] && !values[c].empty())
                    columns[c]->SetAsString(values[c]);
            Post();
        }
    } catch (...) {
        // Cancel must come before First, which would otherwise post the half-filled record.
        // Records loaded before the failing line stay in the table.
        Cancel();
        First();
        EnableControls();
        throw;
    }
    First();
    EnableControls();
}

void TMemTable::SaveToTextFile(const std::string& path)
{
    if (!Active())
        return;
    const std::string data = SaveToText();
    namespace fs = std::filesystem;
    const fs::path target = platform::PathFromUtf8(path);
    const std::string shown = text::Utf8ToCp1252Lossy(path);
    fs::path temp;
    {
        std::FILE* out = engine_files::CreateTempBeside(target, temp);
        if (!out)
            throw EIOError("Cannot create file " + shown + ".tmp");
        bool ok = std::fwrite(data.data(), 1, data.size(), out) == data.size();
        ok = std::fclose(out) == 0 && ok;
        if (!ok) {
            std::error_code ignored;
            fs::remove(temp, ignored);
            throw EIOError("Cannot write file " + shown);
        }
    }
    std::error_code ec;
    platform::RenameReplacing(temp, target, ec);
    if (ec) {
        std::error_code ignored;
        fs::remove(temp, ignored);
        throw EIOError("Cannot write file " + shown + ": " + text::Utf8ToCp1252Lossy(ec.message()));
    }
}

void TMemTable::LoadFromTextFile(const std::string& path)
{
    std::ifstream in(platform::PathFromUtf8(path), std::ios::binary);
    if (!in)
        throw EIOError("Cannot open file " + text::Utf8ToCp1252Lossy(path));
    const std::string data((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (in.bad())
        throw EIOError("Cannot read file " + text::Utf8ToCp1252Lossy(path));
    LoadFromText(data);
}

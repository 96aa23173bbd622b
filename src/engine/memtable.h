#pragma once
// TMemTable: an in-memory data set with typed fields, kept in the order in
// which its records were appended. The program's two tabular input tables
// (mtICI, mtALIE) are memory tables (the data files of `coriva-cli merge
// --data` are read into the lighter, read-only TTextDataSet, whose values
// read as a memory table's would). It saves to and loads from the
// tab-separated text format of ici.txt and alie.txt.
#include <cstdint>
#include <deque>
#include <memory>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "engine/dataset.h"
#include "engine/field_value.h"
#include "engine/record_cursor.h"
#include "text/errors.h"
#include "text/format_settings.h"

// A data field holds a value per record; a calculated field is computed by
// the table (the record number field RecId) and is never saved or loaded;
// a lookup field is shown but not stored.
enum class TFieldKind { fkData, fkCalculated, fkLookup };

enum class TDataSetState { dsInactive, dsBrowse, dsEdit, dsInsert };

class TMemTable;

class TMemField : public TField {
public:
    // TField
    std::string FieldName() const override { return m_name; }
    TFieldType DataType() const override { return m_type; }
    TDataSet* DataSet() const override;
    bool IsNull() const override;
    std::string AsString() const override;
    std::int32_t AsInteger() const override;
    std::int64_t AsLargeInt() const override;
    double AsFloat() const override;
    double AsCurrency() const override;
    bool AsBoolean() const override;
    text::TDateTime AsDateTime() const override;
    std::string AsBlob() const override;
    bool TextView(std::string_view& text) const override;
    bool ShortText(char* buf, std::size_t& length) const override;

    // Writing: the table must be in edit or insert mode. An empty text
    // clears a field that is not a string field. A string longer than the
    // field's size is cut to the size.
    void SetAsString(std::string_view value);
    void SetAsInteger(std::int64_t value);
    void SetAsFloat(double value);
    void SetAsCurrency(double value) { SetAsFloat(value); }
    void SetAsBoolean(bool value);
    void SetAsDateTime(text::TDateTime value);
    void SetAsBlob(std::string value);
    void Clear();

    TFieldKind FieldKind() const { return m_kind; }
    int Size() const { return m_size; }
    int Index() const { return m_index; }
    // A blob kind: blob, memo or graphic (not saved to the text files).
    bool IsBlob() const;
    // Saved to and loaded from the text files.
    bool IsStored() const { return m_kind == TFieldKind::fkData && !IsBlob(); }

private:
    friend class TMemTable;
    TMemField(TMemTable* table, std::string name, TFieldType type, int size, TFieldKind kind, int index)
        : m_table(table), m_name(std::move(name)), m_type(type), m_size(size), m_kind(kind), m_index(index) {}

    TMemTable* m_table;
    std::string m_name;
    TFieldType m_type;
    int m_size;
    TFieldKind m_kind;
    int m_index;  // position among the table's fields
    int m_slot = -1;  // position of the value in a record (-1 for calculated)
};

class TMemTable : public TDataSet {
public:
    // A value of one field: none (null), text or bytes, whole number,
    // floating point (also dates and currency), Boolean.
    using Value = std::variant<std::monostate, std::string, std::int64_t, double, bool>;
    using Record = std::vector<Value>;
    // A bookmark is the record's identity, valid while the record exists.
    using TBookmark = std::uint64_t;

    explicit TMemTable(std::string name, text::TFormatSettings formatSettings = text::TFormatSettings::Italian());
    ~TMemTable() override;
    TMemTable(const TMemTable&) = delete;
    TMemTable& operator=(const TMemTable&) = delete;

    // Field definitions, only while the table is closed. size applies to
    // string fields (0 = no limit).
    TMemField& AddField(const std::string& name, TFieldType type, int size = 0,
                        TFieldKind kind = TFieldKind::fkData);
    // The table's own record number field "RecId" (calculated, integer).
    TMemField& AddRecIdField();
    TMemField* FieldByName(const std::string& name) const;  // throws EDatabaseError when missing

    // Opening an empty table; closing drops every record.
    void Open();
    void Close();
    bool Active() const { return m_state != TDataSetState::dsInactive; }
    TDataSetState State() const { return m_state; }

    void Append();  // a new record after the last, in insert mode
    // A new record before the current one (first in an empty table), in
    // insert mode; Post puts it there.
    void Insert();
    // Where the record being inserted goes (0-based), -1 when not inserting.
    int InsertPosition() const;
    void Edit();
    void Post();
    void Cancel();
    void Delete();
    void EmptyTable();

    int RecordCount() const { return static_cast<int>(m_ids.size()); }
    int RecNo() const;  // 1-based, 0 when empty
    void SetRecNo(int recNo);
    TBookmark GetBookmark() const;
    bool BookmarkValid(TBookmark bookmark) const;
    void GotoBookmark(TBookmark bookmark);

    const text::TFormatSettings& FormatSettings() const { return m_fs; }

    // The tab-separated text: a header line with the stored fields' names,
    // then one line per record; every line ends with CR LF.
    std::string SaveToText();
    // Replaces the table's records by the rows of the text (header mapping:
    // values follow the header's names; unknown names are ignored). A text
    // without any line leaves the table as it was.
    void LoadFromText(std::string_view text);
    // Writes the file whole or not at all (temporary file in the same
    // folder, then rename). A closed table writes nothing. Throws EIOError.
    void SaveToTextFile(const std::string& path);
    void LoadFromTextFile(const std::string& path);

    // TDataSet
    std::string Name() const override { return m_name; }
    int FieldCount() const override { return static_cast<int>(m_fields.size()); }
    TField* Fields(int index) const override;
    TField* FindField(const std::string& name) const override;
    void First() override;
    void Last() override;
    void Next() override;
    void Prior() override;
    bool Eof() const override { return m_at.Eof; }
    bool Bof() const override { return m_at.Bof; }
    bool IsEmpty() const override { return m_ids.empty(); }
    void DisableControls() override { ++m_disableCount; }
    void EnableControls() override { if (m_disableCount > 0) --m_disableCount; }
    bool ControlsDisabled() const override { return m_disableCount > 0; }

    // Splits a line of the text format at TABs: "A\t\tC" gives A, empty, C;
    // a TAB at the end gives no value after it; an empty line gives none.
    static std::vector<std::string> SplitTabLine(std::string_view line);
    // The same into views of the line, reusing the vector's memory.
    static void SplitTabLine(std::string_view line, std::vector<std::string_view>& values);
    // Lines at CR LF, LF or CR; a break at the end makes no extra line.
    static std::vector<std::string_view> SplitLines(std::string_view text);

private:
    friend class TMemField;
    const Value& CurrentValue(const TMemField& f) const;
    static TFieldValue ValueRef(const Value& v);
    void SetValue(TMemField& f, Value v);
    void CheckActive() const;
    void CheckBrowse(const char* operation);
    void CheckFieldsClosed() const;

    std::string m_name;
    text::TFormatSettings m_fs;
    std::vector<std::unique_ptr<TMemField>> m_fields;
    int m_slots = 0;
    // The stored values of every record, record after record (m_slots values
    // each): one block of memory for many records, not one per record, and
    // no copying of the whole table as it grows.
    std::deque<Value> m_values;
    std::vector<TBookmark> m_ids;  // identity of each record, in record order; their count is the record count
    TBookmark m_nextId = 1;
    TRecordCursor m_at;  // the current record and the end flags
    TDataSetState m_state = TDataSetState::dsInactive;
    Record m_buffer;  // the record being edited or inserted
    int m_insertAt = 0;  // where Post puts the record being inserted
    int m_disableCount = 0;
};

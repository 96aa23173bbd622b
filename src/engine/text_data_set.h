#pragma once
// TTextDataSet: a read-only data set over a typed tab-separated text, the
// data file of `coriva-cli merge --data NAME=FILE`. Line 1 names the fields,
// each with an optional ":type" (string, integer, float, currency, boolean,
// date, datetime; string when none); every further line that is not empty
// is a record. The text is held whole in one block; text values are places
// in it, numbers, Booleans and dates are read once as the text is loaded
// and kept in one array per field (besides the text: 16 bytes a text value,
// 9 a number or a date, 2 a Boolean). Values read as a memory table holding
// the same values shows them (the same conversions, the same cursor).
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "engine/dataset.h"
#include "engine/field_value.h"
#include "engine/record_cursor.h"
#include "text/format_settings.h"

class TTextDataSet;

class TTextField : public TField {
public:
    std::string FieldName() const override { return m_name; }
    TFieldType DataType() const override { return m_type; }
    TDataSet* DataSet() const override;
    bool IsNull() const override { return Current().IsNull(); }
    std::string AsString() const override;
    std::int32_t AsInteger() const override { return static_cast<std::int32_t>(AsLargeInt()); }
    std::int64_t AsLargeInt() const override;
    double AsFloat() const override;
    double AsCurrency() const override { return AsFloat(); }
    bool AsBoolean() const override;
    text::TDateTime AsDateTime() const override;
    std::string AsBlob() const override;
    bool TextView(std::string_view& text) const override;
    bool ShortText(char* buf, std::size_t& length) const override;

private:
    friend class TTextDataSet;
    // Where a text value lies in the data set's text; a null text value has
    // the length kNullText.
    struct TSpan {
        std::uint64_t Offset;
        std::uint64_t Length;
    };
    static constexpr std::uint64_t kNullText = ~std::uint64_t(0);

    TTextField(TTextDataSet* dataSet, std::string name, TFieldType type);
    // The value of the current record (null where there is none).
    TFieldValue Current() const;
    // Record r's value from its text in the data set's text (numbers written
    // with the decimal point of `numbers`), by the general rules; SetNull for
    // a value that the line does not have.
    void SetValue(std::size_t r, std::string_view value, const text::TFormatSettings& numbers);
    void SetNull(std::size_t r);
    void ForgetShortText(std::size_t r);

    TTextDataSet* m_set;
    std::string m_name;
    TFieldType m_type;
    TFieldValue::TKind m_kind;  // how the values are held
    // One value a record, in the data set's block of columns: the arrays of
    // the kind of the field.
    TSpan* m_text = nullptr;  // text values
    std::int64_t* m_ints = nullptr;  // whole numbers
    double* m_floats = nullptr;  // numbers and dates
    std::uint8_t* m_bools = nullptr;  // Booleans (0 or 1)
    std::uint8_t* m_nulls = nullptr;  // 1 for a null value (any kind but text)
    // The shown text of values read from their plain text, kept as read so
    // that a scan writes it without converting the value back (0 where it
    // is not kept): numbers (float, currency) as their digits without zeros
    // at the end of the decimals, with the sign and the count of decimals
    // (ShortNumber); dates (date fields) as their year, month and day
    // (ShortDate).
    std::uint64_t* m_shortNumbers = nullptr;
    std::uint32_t* m_shortDates = nullptr;
};

class TTextDataSet : public TDataSet {
public:
    // Reads the file at path (its name in the file system's encoding).
    // EIOError "Can't read data file …" when it cannot be read; for its text
    // see LoadFromText, with the file name in messages.
    static std::unique_ptr<TTextDataSet> LoadFromFile(std::string name, const std::string& path,
                                                       text::TFormatSettings formatSettings);
    // A data set called name over a copy of text, shown in the regional
    // settings. EConvertError for a text without a header line ("Data file
    // <source> has no header line"), an unknown type, or a value that its
    // type cannot read; EDatabaseError for an empty or repeated field name.
    static std::unique_ptr<TTextDataSet> LoadFromText(std::string name, std::string_view text,
                                                       const std::string& source,
                                                       text::TFormatSettings formatSettings);
    ~TTextDataSet() override;
    TTextDataSet(const TTextDataSet&) = delete;
    TTextDataSet& operator=(const TTextDataSet&) = delete;

    int RecordCount() const { return m_records; }
    const text::TFormatSettings& FormatSettings() const { return m_fs; }

    // The readers of the typed values. A number written plainly,
    // [-]digits[.digits] with at most 15 digits, read exactly as StrToFloat
    // reads it: false for any other writing.
    static bool ReadPlainNumber(std::string_view v, double& value);
    // A day written YYYY-MM-DD in digits that is a day of the calendar (years
    // 1 to 9999), read as ParseDataDate reads it: false for any other text,
    // which ParseDataDate may still read, or reject.
    static bool ReadPlainDate(std::string_view v, text::TDateTime& value);
    // YYYY-MM-DD or YYYY-MM-DD hh:mm:ss; EConvertError for anything else.
    static text::TDateTime ParseDataDate(std::string_view v);

    // TDataSet
    std::string Name() const override { return m_name; }
    int FieldCount() const override { return static_cast<int>(m_fields.size()); }
    TField* Fields(int index) const override;
    TField* FindField(const std::string& name) const override;
    void First() override { m_at.First(m_records); }
    void Last() override { m_at.Last(m_records); }
    void Next() override { m_at.Next(m_records); }
    void Prior() override { m_at.Prior(m_records); }
    bool Eof() const override { return m_at.Eof; }
    bool Bof() const override { return m_at.Bof; }
    bool IsEmpty() const override { return m_records == 0; }
    void DisableControls() override { ++m_disableCount; }
    void EnableControls() override
    {
        if (m_disableCount > 0)
            --m_disableCount;
    }
    bool ControlsDisabled() const override { return m_disableCount > 0; }

private:
    friend class TTextField;
    // Memory of the data set: from the heap, or (Linux, a large block) a
    // mapping of its own at 2 MiB boundaries that the system may back with
    // huge pages. Its pages are mapped at once, not one fault at a time.
    class TBlock {
    public:
        TBlock() = default;
        ~TBlock() { Free(); }
        TBlock(const TBlock&) = delete;
        TBlock& operator=(const TBlock&) = delete;
        char* Data() const { return m_data; }
        // Makes the block at least bytes large, keeping its first `keep`
        // bytes; std::bad_alloc when there is no room (the block unchanged).
        void Resize(std::size_t bytes, std::size_t keep);

    private:
        void Free();
        char* m_data = nullptr;
        std::size_t m_mapped = 0;  // the length of its own mapping; 0 from the heap
    };
    // After the text, kPadding zero bytes that the scanners may read past its
    // end.
    static constexpr std::size_t kPadding = 32;

    TTextDataSet(std::string name, text::TFormatSettings formatSettings);
    // Reads the header and the records of m_data.
    void Parse(const std::string& source);
    void AddField(const std::string& name, TFieldType type);
    // The arrays of every field for `records` records, in m_columns.
    void AllocateColumns(std::size_t records, const std::string& source);

    std::string m_name;
    text::TFormatSettings m_fs;
    TBlock m_data;  // the text
    std::size_t m_size = 0;
    TBlock m_columns;
    std::vector<std::unique_ptr<TTextField>> m_fields;
    int m_records = 0;
    TRecordCursor m_at;
    int m_disableCount = 0;
};

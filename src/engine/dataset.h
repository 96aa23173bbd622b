#pragma once
// The engine's view of a data set: the small abstract interface that the
// program's memory tables, the text data sets of the command line (and test
// doubles) implement. Cursor semantics: an
// empty data set is at both ends; Next on the last record sets the end flag
// and stays there; Prior on the first sets the beginning flag.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "text/conversions.h"
#include "text/errors.h"

// Misuse of a data set: a field that does not exist, a write outside edit
// mode, a value that does not fit the field's type.
class EDatabaseError : public Exception {
public:
    using Exception::Exception;
    const char* ClassName() const override { return "EDatabaseError"; }
};

enum class TFieldType {
    ftUnknown, ftString, ftSmallint, ftInteger, ftWord, ftBoolean, ftFloat, ftCurrency,
    ftBCD, ftDate, ftTime, ftDateTime, ftBytes, ftVarBytes, ftAutoInc, ftBlob, ftMemo,
    ftGraphic, ftFixedChar, ftWideString, ftLargeint
};

class TDataSet;

class TField {
public:
    virtual ~TField() = default;
    virtual std::string FieldName() const = 0;
    virtual TFieldType DataType() const = 0;
    virtual TDataSet* DataSet() const = 0;
    virtual bool IsNull() const = 0;
    // The field's display text (dates in the data set's regional short date form).
    virtual std::string AsString() const = 0;
    virtual std::int32_t AsInteger() const = 0;
    virtual std::int64_t AsLargeInt() const = 0;
    virtual double AsFloat() const = 0;
    virtual double AsCurrency() const = 0;
    virtual bool AsBoolean() const = 0;
    virtual text::TDateTime AsDateTime() const = 0;
    // Raw bytes of a blob or graphic field (empty for other types).
    virtual std::string AsBlob() const = 0;
    // The display text without a copy, for a field that holds it as it is
    // shown (a text field): true and the text, valid until the data set
    // moves or changes; false when the text must be made (AsString).
    virtual bool TextView(std::string_view& text) const
    {
        (void)text;
        return false;
    }
    // The display text written into buf (room for kShortTextChars), for a
    // field that can make it so (most numbers and dates): true and its
    // length; false when AsString must make it.
    static constexpr std::size_t kShortTextChars = 32;
    virtual bool ShortText(char* buf, std::size_t& length) const
    {
        (void)buf;
        (void)length;
        return false;
    }
};

class TDataSet {
public:
    virtual ~TDataSet() = default;
    // The component name by which templates refer to the data set.
    virtual std::string Name() const = 0;
    virtual int FieldCount() const = 0;
    virtual TField* Fields(int index) const = 0;               // 0-based
    virtual TField* FindField(const std::string& name) const = 0;  // case-insensitive, null if none
    virtual void First() = 0;
    virtual void Last() = 0;
    virtual void Next() = 0;
    virtual void Prior() = 0;
    virtual bool Eof() const = 0;
    virtual bool Bof() const = 0;
    virtual bool IsEmpty() const = 0;
    virtual void DisableControls() = 0;
    virtual void EnableControls() = 0;
    virtual bool ControlsDisabled() const = 0;
};

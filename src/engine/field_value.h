#pragma once
// One stored value of a field, seen without a copy, and what a field gives
// for it: every data set of the program keeps its values in its own way
// (the memory table in variants, the text data set in column arrays) and
// hands them to these conversions, so that the same value of the same type
// reads the same from any of them.
#include <cmath>
#include <cstdint>
#include <limits>
#include <string>
#include <string_view>

#include "engine/dataset.h"
#include "text/format_settings.h"

struct TFieldValue {
    enum class TKind : std::uint8_t { Null, Text, Int, Float, Bool };

    TKind Kind = TKind::Null;
    bool Bool = false;
    std::int64_t Int = 0;
    double Float = 0;
    std::string_view Text;  // text or bytes, owned by the data set

    static TFieldValue OfText(std::string_view s)
    {
        TFieldValue v;
        v.Kind = TKind::Text;
        v.Text = s;
        return v;
    }
    static TFieldValue OfInt(std::int64_t i)
    {
        TFieldValue v;
        v.Kind = TKind::Int;
        v.Int = i;
        return v;
    }
    static TFieldValue OfFloat(double d)
    {
        TFieldValue v;
        v.Kind = TKind::Float;
        v.Float = d;
        return v;
    }
    static TFieldValue OfBool(bool b)
    {
        TFieldValue v;
        v.Kind = TKind::Bool;
        v.Bool = b;
        return v;
    }
    bool IsNull() const { return Kind == TKind::Null; }
};

namespace field_value {

// Round half to even, as whole-number conversions of floating values do.
// A value beyond the 64-bit range, or NaN, gives the lowest whole number, as
// the processor's conversion does.
inline std::int64_t RoundEven(double v)
{
    const double rounded = std::nearbyint(v);
    if (!(rounded >= -9223372036854775808.0 && rounded < 9223372036854775808.0))
        return std::numeric_limits<std::int64_t>::min();
    return static_cast<std::int64_t>(rounded);
}

// Blob, memo, graphic, bytes and var-bytes fields hold raw bytes.
bool IsBlobType(TFieldType type);

// The display text: text as it is, whole numbers in decimal, Booleans
// "True"/"False", floating values by the field's type (a date, a time, a
// date and time, or a number) in the regional settings; empty for null.
std::string AsString(const TFieldValue& v, TFieldType type, const text::TFormatSettings& fs);
// AsString's text written into buf (room for TField::kShortTextChars) where
// it can be: whole numbers, Booleans, null, dates and numbers that the short
// writers take; false for the rest (text values among them).
bool ShortText(const TFieldValue& v, TFieldType type, const text::TFormatSettings& fs, char* buf,
               std::size_t& length);
// The text itself for a text value, without a copy.
inline bool TextView(const TFieldValue& v, std::string_view& text)
{
    if (v.Kind != TFieldValue::TKind::Text)
        return false;
    text = v.Text;
    return true;
}
// Floating values round half to even; text is read (blanks trimmed) and
// raises EConvertError when it is not a number; null is 0.
std::int64_t AsLargeInt(const TFieldValue& v);
double AsFloat(const TFieldValue& v, const text::TFormatSettings& fs);
// Text is true when it starts with T or Y (either case).
bool AsBoolean(const TFieldValue& v);
// A Boolean raises EDatabaseError naming the field; text is read as a date
// and time in the regional settings.
text::TDateTime AsDateTime(const TFieldValue& v, const std::string& fieldName, const text::TFormatSettings& fs);
// The bytes of a blob type's value, empty for any other type.
std::string AsBlob(const TFieldValue& v, TFieldType type);

// A field name that a data set called dataSetName can take next to its
// fields: EDatabaseError when it is empty or one of them has it already
// (case-insensitive).
void CheckNewFieldName(const TDataSet& dataSet, const std::string& dataSetName, const std::string& name);
// EDatabaseError for Fields(index) outside the data set's fields.
[[noreturn]] void ThrowFieldIndex(const std::string& dataSetName, int index);

} // namespace field_value

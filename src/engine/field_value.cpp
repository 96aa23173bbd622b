/*
 * Converts a field's stored value to the type a caller asks for. Each reader switches on the
 * value's Kind: null gives an empty or zero result, most stored kinds convert directly, and what
 * remains after the switch is the kind that needs more work, text to parse or a float to format.
 * ShortText is the buffer counterpart of AsString, and a caller that gets false from it has to use
 * AsString. The last two functions raise the data-set errors for field names and indexes.
 */
#include "engine/field_value.h"

#include <charconv>

#include "text/conversions.h"
#include "text/cp1252.h"

namespace field_value {

bool IsBlobType(TFieldType t)
{
    return t == TFieldType::ftBlob || t == TFieldType::ftMemo || t == TFieldType::ftGraphic
        || t == TFieldType::ftBytes || t == TFieldType::ftVarBytes;
}

std::string AsString(const TFieldValue& v, TFieldType type, const text::TFormatSettings& fs)
{
    switch (v.Kind) {
    case TFieldValue::TKind::Null: return {};
    case TFieldValue::TKind::Text: return std::string(v.Text);
    case TFieldValue::TKind::Int: return text::IntToStr(v.Int);
    case TFieldValue::TKind::Bool: return v.Bool ? "True" : "False";
    // Only a float depends on the field type, since dates and times are held as floats too; an
    // integer comes out as digits even in a date field.
    case TFieldValue::TKind::Float: break;
    }
    switch (type) {
    case TFieldType::ftDate: return text::DateToStr(v.Float, fs);
    case TFieldType::ftTime: return text::TimeToStr(v.Float, fs);
    case TFieldType::ftDateTime: return text::DateTimeToStr(v.Float, fs);
    default: return text::FloatToStr(v.Float, fs);
    }
}

// buf must hold at least TField::kShortTextChars characters and gets no terminating zero, so
// length alone marks the end. A null value succeeds with length 0.
bool ShortText(const TFieldValue& v, TFieldType type, const text::TFormatSettings& fs, char* buf,
               std::size_t& length)
{
    switch (v.Kind) {
    case TFieldValue::TKind::Null: length = 0; return true;
    // Stored text can be of any length and might not fit the buffer.
    case TFieldValue::TKind::Text: return false;
    case TFieldValue::TKind::Int:
        length = static_cast<std::size_t>(std::to_chars(buf, buf + TField::kShortTextChars, v.Int).ptr - buf);
        return true;
    case TFieldValue::TKind::Bool: {
        const std::string_view s = v.Bool ? "True" : "False";
        s.copy(buf, s.size());
        length = s.size();
        return true;
    }
    case TFieldValue::TKind::Float: break;
    }
    switch (type) {
    case TFieldType::ftDate: length = text::DateToShortChars(v.Float, fs, buf); break;
    case TFieldType::ftTime:
    case TFieldType::ftDateTime: return false;
    default:
        static_assert(TField::kShortTextChars >= text::kShortNumberChars);
        length = text::FloatToShortChars(v.Float, fs, buf);
        break;
    }
    // A length of 0 means the conversion produced no short form; it is reported as failure so that
    // it is not mistaken for an empty value.
    return length > 0;
}

std::int64_t AsLargeInt(const TFieldValue& v)
{
    switch (v.Kind) {
    case TFieldValue::TKind::Null: return 0;
    case TFieldValue::TKind::Int: return v.Int;
    // Rounds instead of cutting off the fraction, as a plain cast would.
    case TFieldValue::TKind::Float: return RoundEven(v.Float);
    case TFieldValue::TKind::Bool: return v.Bool ? 1 : 0;
    case TFieldValue::TKind::Text: break;
    }
    // Only a null value reads as 0; an empty text still goes to the parser.
    return text::StrToInt64(text::Trim(v.Text));
}

double AsFloat(const TFieldValue& v, const text::TFormatSettings& fs)
{
    switch (v.Kind) {
    case TFieldValue::TKind::Null: return 0.0;
    case TFieldValue::TKind::Float: return v.Float;
    case TFieldValue::TKind::Int: return static_cast<double>(v.Int);
    case TFieldValue::TKind::Bool: return v.Bool ? 1.0 : 0.0;
    case TFieldValue::TKind::Text: break;
    }
    return text::StrToFloat(text::Trim(v.Text), fs);
}

bool AsBoolean(const TFieldValue& v)
{
    switch (v.Kind) {
    case TFieldValue::TKind::Null: return false;
    case TFieldValue::TKind::Bool: return v.Bool;
    case TFieldValue::TKind::Int: return v.Int != 0;
    case TFieldValue::TKind::Float: return v.Float != 0.0;
    case TFieldValue::TKind::Text: break;
    }
    const std::string_view s = v.Text;
    // The first character decides: "Yes" and "true" are true, while "1" as text is false, unlike
    // the integer 1.
    return !s.empty() && (s[0] == 'T' || s[0] == 't' || s[0] == 'Y' || s[0] == 'y');
}

text::TDateTime AsDateTime(const TFieldValue& v, const std::string& fieldName, const text::TFormatSettings& fs)
{
    switch (v.Kind) {
    case TFieldValue::TKind::Null: return 0.0;
    case TFieldValue::TKind::Float: return v.Float;
    case TFieldValue::TKind::Int: return static_cast<double>(v.Int);
    // A Boolean has no reading as a date, and fieldName is passed in just for this message.
    case TFieldValue::TKind::Bool: throw EDatabaseError("Field '" + fieldName + "' cannot be read as a date");
    case TFieldValue::TKind::Text: break;
    }
    return text::StrToDateTime(text::Trim(v.Text), fs);
}

std::string AsBlob(const TFieldValue& v, TFieldType type)
{
    // Both the field type and the stored kind must fit; otherwise the result is empty, not an
    // error.
    if (!IsBlobType(type) || v.Kind != TFieldValue::TKind::Text)
        return {};
    return std::string(v.Text);
}

void CheckNewFieldName(const TDataSet& dataSet, const std::string& dataSetName, const std::string& name)
{
    // Meant to run before the field is added: it changes nothing itself, and both checks throw, so
    // returning means the name can be used.
    if (name.empty())
        throw EDatabaseError(dataSetName + ": Field name missing");
    if (dataSet.FindField(name))
        throw EDatabaseError(dataSetName + ": Duplicate field name '" + name + "'");
}

void ThrowFieldIndex(const std::string& dataSetName, int index)
{
    // Does no range check of its own; it throws on every call, so the caller must have found the
    // index invalid.
    throw EDatabaseError(dataSetName + ": List index out of bounds (" + text::IntToStr(index) + ")");
}

} // namespace field_value

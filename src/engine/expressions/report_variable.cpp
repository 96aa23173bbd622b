/*
 * Keeps template values as text plus a kind, either inside the accessor or as a "NAME=value" line
 * of the report's list. Reads fetch the text and convert it on each call; typed writes first build
 * a stored text and then go through one common routine that stores text and kind together. A bound
 * accessor finds its line by name at each access, so the name must be bound and the line must
 * exist before a value is read or set. Number and date conversions take their settings from the
 * owning report, or from one shared default when there is none.
 */
#include "engine/expressions/report_variable.h"

#include <cmath>
#include <cstdio>

#include "engine/base_report.h"
#include "engine/errors.h"
#include "text/conversions.h"
#include "text/cp1252.h"

namespace {

const text::TFormatSettings& DefaultSettings()
{
    static const text::TFormatSettings settings = text::TFormatSettings::Italian();
    return settings;
}

const text::TFormatSettings& SettingsOf(const TBaseReport* owner)
{
    return owner ? owner->FormatSettings() : DefaultSettings();
}

char UpperAscii(char c)
{
    // Only a to z change, so bytes of accented letters must match exactly when names are compared.
    return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 32) : c;
}

bool SameNameAscii(std::string_view a, std::string_view b)
{
    if (a.size() != b.size())
        return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (UpperAscii(a[i]) != UpperAscii(b[i]))
            return false;
    return true;
}

bool IsBlankText(std::string_view s)
{
    // Control characters and spaces count as blank, and so does empty text. The cast to unsigned
    // keeps bytes from 0x80 up from comparing as negative numbers, which would make accented
    // letters look blank.
    for (char c : s)
        if (static_cast<unsigned char>(c) > 0x20)
            return false;
    return true;
}

// Characters first..first+count-1 (1-based) of s, as far as they exist.
std::string_view Part(std::string_view s, std::size_t first, std::size_t count)
{
    // The test must come before substr, which throws when the start lies past the end. A first of
    // 0 wraps to a huge number and also gives an empty result.
    if (first - 1 >= s.size())
        return {};
    return s.substr(first - 1, count);
}

} // namespace

// ---------------------------------------------------------------- TVarList

const TVarList::TLine& TVarList::Line(int index) const
{
    if (index < 0 || index >= Count())
        throw Exception("List index out of bounds (" + text::IntToStr(index) + ")");
    return fLines[static_cast<std::size_t>(index)];
}

TVarList::TLine& TVarList::Line(int index)
{
    if (index < 0 || index >= Count())
        throw Exception("List index out of bounds (" + text::IntToStr(index) + ")");
    return fLines[static_cast<std::size_t>(index)];
}

const std::string& TVarList::Strings(int index) const { return Line(index).Text; }

// Replaces the text only; the line's kind holder stays, so a caller that changes the type of the
// value must also call SetKind.
void TVarList::SetStrings(int index, std::string line) { Line(index).Text = std::move(line); }

TVarListObject* TVarList::Objects(int index) const { return Line(index).Object.get(); }

TValueKind TVarList::Kind(int index) const
{
    const TVarListObject* o = Line(index).Object.get();
    return o ? o->Kind : vkUnknown;
}

void TVarList::SetKind(int index, TValueKind kind)
{
    TLine& l = Line(index);
    if (!l.Object)
        l.Object = std::make_unique<TVarListObject>();
    l.Object->Kind = kind;
}

void TVarList::ClearObject(int index) { Line(index).Object.reset(); }

std::string_view TVarList::Names(int index) const
{
    const std::string& s = Line(index).Text;
    const std::size_t eq = s.find('=');
    if (eq == std::string::npos)
        return {};
    // The view points into the stored line and is valid only until that line is changed or
    // removed.
    return std::string_view(s).substr(0, eq);
}

std::string_view TVarList::ValueFromIndex(int index) const
{
    const std::string& s = Line(index).Text;
    const std::size_t eq = s.find('=');
    if (eq == std::string::npos)
        return {};
    // Later equal signs belong to the value: "A=B=C" has the name "A" and the value "B=C".
    return std::string_view(s).substr(eq + 1);
}

int TVarList::Add(std::string line)
{
    fLines.push_back(TLine{std::move(line), nullptr});
    return Count() - 1;
}

int TVarList::AddWithKind(std::string line, TValueKind kind)
{
    auto holder = std::make_unique<TVarListObject>();
    holder->Kind = kind;
    fLines.push_back(TLine{std::move(line), std::move(holder)});
    return Count() - 1;
}

void TVarList::Delete(int index)
{
    Line(index);  // range check
    fLines.erase(fLines.begin() + index);
}

void TVarList::Clear() { fLines.clear(); }

void TVarList::Assign(const TVarList& other)
{
    if (this == &other)
        return;
    // The copy is built aside and moved in at the end, so a failed allocation leaves this list as
    // it was. Holders are owned by their line, hence each one is duplicated rather than shared.
    std::vector<TLine> lines;
    lines.reserve(other.fLines.size());
    for (const TLine& l : other.fLines) {
        TLine copy{l.Text, nullptr};
        if (l.Object)
            copy.Object = std::make_unique<TVarListObject>(*l.Object);
        lines.push_back(std::move(copy));
    }
    fLines = std::move(lines);
}

int TVarList::IndexOfName(std::string_view name) const
{
    for (std::size_t i = 0; i < fLines.size(); ++i) {
        const std::string& s = fLines[i].Text;
        const std::size_t eq = s.find('=');
        if (eq == std::string::npos || eq == 0)
            continue;
        if (SameNameAscii(std::string_view(s).substr(0, eq), name))
            return static_cast<int>(i);
    }
    return -1;
}

// --------------------------------------------------------- TReportVariable

TReportVariable::TReportVariable(TBaseReport* owner) : fOwner(owner), fLocal(owner == nullptr) {}

TReportVariable TReportVariable::Local(TBaseReport* owner)
{
    TReportVariable v(owner);
    // Needed when there is an owner, because the constructor then makes a bound accessor; without
    // an owner this call changes nothing.
    v.MakeLocal(true);
    return v;
}

void TReportVariable::MakeLocal(bool local)
{
    if (local == fLocal)
        return;
    fLocal = local;
    fLocalValue.clear();
    fLocalKind = vkUnknown;
}

int TReportVariable::LocateLine(const char* operation) const
{
    // The index is not kept between calls, since adding or deleting lines can shift it.
    const int index = fOwner ? fOwner->VarList().IndexOfName(fName) : -1;
    if (index < 0)
        throw EIOError(std::string(operation) + ": report variable not found: " + fName);
    return index;
}

std::string TReportVariable::GetText() const
{
    if (fLocal)
        return fLocalValue;
    return std::string(fOwner->VarList().ValueFromIndex(LocateLine("Get variable")));
}

std::size_t TReportVariable::TextSize() const
{
    if (fLocal)
        return fLocalValue.size();
    // Does its own lookup instead of calling LocateLine, which would throw for a missing variable.
    const int index = fOwner ? fOwner->VarList().IndexOfName(fName) : -1;
    return index < 0 ? 0 : fOwner->VarList().ValueFromIndex(index).size();
}

TValueKind TReportVariable::GetValueKind() const
{
    if (fLocal)
        return fLocalKind;
    return fOwner->VarList().Kind(LocateLine("Get variable"));
}

void TReportVariable::Write(std::string_view value, TValueKind kind)
{
    if (fLocal) {
        fLocalValue.assign(value);
        fLocalKind = kind;
        return;
    }
    // The lookup comes first, so an unknown name throws before anything is changed.
    const int index = LocateLine("Set variable");
    TVarList& list = fOwner->VarList();
    // The full line is assembled before the old one is replaced, so value may be a view into the
    // very line being overwritten.
    std::string line;
    line.reserve(fName.size() + 1 + value.size());
    line.append(fName).append(1, '=').append(value);
    list.SetStrings(index, std::move(line));
    list.SetKind(index, kind);
}

void TReportVariable::SetTextAndKind(std::string_view textValue, TValueKind kind) { Write(textValue, kind); }

void TReportVariable::SetValueKind(TValueKind kind)
{
    if (fLocal) {
        fLocalKind = kind;
        return;
    }
    fOwner->VarList().SetKind(LocateLine("Set variable"), kind);
}

std::string TReportVariable::GetAsString() const
{
    std::string s = GetText();
    const TValueKind kind = GetValueKind();
    const text::TFormatSettings& fs = SettingsOf(fOwner);
    if (kind == vkNumber) {
        if (fs.DecimalSeparator != '.') {
            const std::size_t dot = s.find('.');
            if (dot != std::string::npos)
                s[dot] = fs.DecimalSeparator;
        }
        return s;
    }
    if (kind == vkDate && s.size() > 11) {
        // In "{2024-03-05}" index 11 holds the closing brace, in "{2024-03-05,14:30:15:250}" the
        // comma. Date text of 11 characters or fewer is returned unconverted.
        if (s[11] == ',')
            return text::DateTimeToStr(GetAsDateTime(), fs);
        return text::DateToStr(GetAsDate(), fs);
    }
    return s;
}

void TReportVariable::SetAsString(std::string_view value) { Write(value, vkString); }

double TReportVariable::GetAsFloat() const
{
    std::string s = GetText();
    if (IsBlankText(s))
        return 0;
    const text::TFormatSettings& fs = SettingsOf(fOwner);
    // The dot may be the stored decimal point or a thousands separator typed by a user. With a
    // comma as decimal separator "1234.5" is tried as "1234,5"; if that fails, the untouched text
    // goes to the grouped parser.
    const std::string typed = s;
    if (fs.DecimalSeparator != '.') {
        const std::size_t dot = s.find('.');
        if (dot != std::string::npos)
            s[dot] = fs.DecimalSeparator;
    }
    double value = 0;
    if (text::TryStrToFloat(s, value, fs) || text::TryStrToGroupedFloat(typed, value, fs))
        return value;
    return text::StrToFloat(s, fs);  // the conversion error
}

std::string TReportVariable::FloatText(double value, const TBaseReport* owner)
{
    const text::TFormatSettings& fs = SettingsOf(owner);
    std::string s = text::FloatToStr(value, fs);
    // Reverses the regional separator, so stored numbers don't depend on the settings: "1234,5" is
    // stored as "1234.5".
    if (fs.DecimalSeparator != '.') {
        const std::size_t sep = s.find(fs.DecimalSeparator);
        if (sep != std::string::npos)
            s[sep] = '.';
    }
    return s;
}

void TReportVariable::SetAsFloat(double value) { Write(FloatText(value, fOwner), vkNumber); }

std::int64_t TReportVariable::GetAsInteger() const
{
    const std::string s = GetText();
    if (IsBlankText(s))
        return 0;
    // No decimal separator is handled here; text such as "12.5" reaches the integer conversion
    // unchanged.
    return text::StrToInt64(s);
}

void TReportVariable::SetAsInteger(std::int64_t value) { Write(text::IntToStr(value), vkNumber); }

text::TDateTime TReportVariable::GetAsDate() const
{
    const std::string s = GetText();
    // Blank text is an error here, unlike in the numeric getters, which return 0. The stored kind
    // is not checked, and a time part is ignored.
    if (s.size() < 12)
        throw Exception(s + " is not a valid date value");
    const int year = text::StrToInt(Part(s, 2, 4));
    const int month = text::StrToInt(Part(s, 7, 2));
    const int day = text::StrToInt(Part(s, 10, 2));
    return text::EncodeDate(year, month, day);
}

text::TDateTime TReportVariable::GetAsDateTime() const
{
    const std::string s = GetText();
    if (s.size() < 12)
        throw Exception(s + " is not a valid datetime value");
    const int year = text::StrToInt(Part(s, 2, 4));
    const int month = text::StrToInt(Part(s, 7, 2));
    const int day = text::StrToInt(Part(s, 10, 2));
    const text::TDateTime date = text::EncodeDate(year, month, day);
    text::TDateTime time = 0;
    // The time is read only from the full 25-character form; any other length of at least 12 gives
    // midnight. In "{2024-03-05,14:30:15:250}" the hour starts at character 13 and the
    // milliseconds at 22.
    if (s.size() == 25 && s[11] == ',') {
        const int hour = text::StrToInt(Part(s, 13, 2));
        const int minute = text::StrToInt(Part(s, 16, 2));
        const int second = text::StrToInt(Part(s, 19, 2));
        const int msec = text::StrToInt(Part(s, 22, 3));
        time = text::EncodeTime(hour, minute, second, msec);
    }
    // Day numbers before 30 December 1899 carry the time as a positive
    // fraction after the negative whole day.
    return date < 0 ? date - time : date + time;
}

std::string TReportVariable::DateText(text::TDateTime value)
{
    int y = 0, m = 0, d = 0;
    text::DecodeDate(value, y, m, d);
    char buf[32];
    // Zero padding keeps each part at the fixed position from which the getters cut it.
    std::snprintf(buf, sizeof buf, "{%04d-%02d-%02d}", y, m, d);
    return buf;
}

std::string TReportVariable::DateTimeText(text::TDateTime value)
{
    int y = 0, mo = 0, d = 0, h = 0, mi = 0, s = 0, ms = 0;
    text::DecodeDate(value, y, mo, d);
    text::DecodeTime(value, h, mi, s, ms);
    char buf[48];
    std::snprintf(buf, sizeof buf, "{%04d-%02d-%02d,%02d:%02d:%02d:%03d}", y, mo, d, h, mi, s, ms);
    return buf;
}

void TReportVariable::SetAsDate(text::TDateTime value) { Write(DateText(value), vkDate); }

void TReportVariable::SetAsDateTime(text::TDateTime value) { Write(DateTimeText(value), vkDate); }

bool TReportVariable::GetAsBoolean() const
{
    const std::string s = GetText();
    const std::string& trueValue = fOwner ? fOwner->TrueValue() : std::string("True");
    // The report's own word must match exactly, while "true" is accepted in any case. All other
    // text, blank included, reads as false without an error.
    if (s == trueValue)
        return true;
    return text::UpperCaseAscii(s) == "TRUE";
}

void TReportVariable::SetAsBoolean(bool value)
{
    std::string t = fOwner ? fOwner->TrueValue() : std::string("True");
    std::string f = fOwner ? fOwner->FalseValue() : std::string("False");
    // With equal words the stored text could not tell true from false, so the default pair
    // replaces both.
    if (t == f) {
        t = "True";
        f = "False";
    }
    Write(value ? t : f, vkBoolean);
}

#pragma once
// Template values: the value kinds, the report's variable list (TVarList, one
// "NAME=value" line per variable, each with a kind holder) and the accessor
// TReportVariable, which reads and writes one variable of the list or, when
// local, keeps a value of its own (the evaluator's value holders).
//
// Values are kept as text plus a kind. Numbers use "." as decimal point,
// dates are "{YYYY-MM-DD}" or "{YYYY-MM-DD,hh:mm:ss:zzz}". Typed access
// converts with the regional settings of the owning report (Italian for an
// accessor without owner).
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "text/conversions.h"

class TBaseReport;

enum TValueKind : std::uint8_t {
    vkUnknown = 0,
    vkString = 1,
    vkNumber = 2,
    vkBoolean = 3,
    vkDate = 4,
};

// The kind holder of one line of a TVarList.
struct TVarListObject {
    TValueKind Kind = vkUnknown;
};

// The variable list: text lines "NAME=value" in the order added, each with an
// optional kind holder. Indexes are 0-based here (the report's operations
// FindVariable/VariableKind/VariableText count from 1).
class TVarList {
public:
    TVarList() = default;
    TVarList(const TVarList& other) { Assign(other); }
    TVarList& operator=(const TVarList& other)
    {
        if (this != &other)
            Assign(other);
        return *this;
    }
    TVarList(TVarList&&) noexcept = default;
    TVarList& operator=(TVarList&&) noexcept = default;

    int Count() const { return static_cast<int>(fLines.size()); }
    bool Empty() const { return fLines.empty(); }

    // The whole line "NAME=value".
    const std::string& Strings(int index) const;
    void SetStrings(int index, std::string line);
    // The kind holder of a line, or null when the line has none.
    TVarListObject* Objects(int index) const;
    // Kind of a line; vkUnknown when it has no holder.
    TValueKind Kind(int index) const;
    // Stores the kind, creating the line's holder when it has none.
    void SetKind(int index, TValueKind kind);
    // Removes the line's holder (its kind then reads as vkUnknown).
    void ClearObject(int index);

    // Name: everything before the first "=" (empty when the line has none).
    std::string_view Names(int index) const;
    // Value: everything after the first "=" (empty when the line has none).
    std::string_view ValueFromIndex(int index) const;

    // Appends a line without a holder / with a holder of the given kind.
    int Add(std::string line);
    int AddWithKind(std::string line, TValueKind kind);
    void Delete(int index);
    void Clear();
    // Copies the other list's lines and kinds.
    void Assign(const TVarList& other);

    // 0-based index of the first line whose name equals the given one with
    // ASCII letters upper-cased on both sides; -1 when none. A line without
    // "=" or with an empty name is never found.
    int IndexOfName(std::string_view name) const;

private:
    struct TLine {
        std::string Text;
        std::unique_ptr<TVarListObject> Object;
    };
    const TLine& Line(int index) const;
    TLine& Line(int index);
    std::vector<TLine> fLines;
};

// The accessor of one template value.
class TReportVariable {
public:
    // A new accessor has an empty name, an empty local value, kind vkUnknown,
    // and is local exactly when it has no owner.
    explicit TReportVariable(TBaseReport* owner = nullptr);
    // A local value holder that converts with the owner's settings and
    // TrueValue/FalseValue (how the evaluator makes its value holders).
    static TReportVariable Local(TBaseReport* owner);

    TBaseReport* Owner() const { return fOwner; }
    const std::string& Name() const { return fName; }
    bool IsLocal() const { return fLocal; }

    void Bind(std::string name) { fName = std::move(name); }
    // When the flag differs from the current one: sets it and clears the
    // local value and kind.
    void MakeLocal(bool local);

    std::string GetAsString() const;
    void SetAsString(std::string_view value);
    double GetAsFloat() const;
    void SetAsFloat(double value);
    std::int64_t GetAsInteger() const;
    void SetAsInteger(std::int64_t value);
    text::TDateTime GetAsDate() const;
    void SetAsDate(text::TDateTime value);
    text::TDateTime GetAsDateTime() const;
    void SetAsDateTime(text::TDateTime value);
    bool GetAsBoolean() const;
    void SetAsBoolean(bool value);
    TValueKind GetValueKind() const;
    void SetValueKind(TValueKind kind);

    // The stored text, unconverted (a bound accessor reads its line's value).
    std::string GetText() const;
    // The length of the stored text, without copying it (0 for a bound
    // accessor whose variable does not exist).
    std::size_t TextSize() const;
    // Stores text and kind as they are (no conversion).
    void SetTextAndKind(std::string_view textValue, TValueKind kind);

    // Canonical stored texts, as the Set operations write them.
    static std::string FloatText(double value, const TBaseReport* owner);
    static std::string DateText(text::TDateTime value);
    static std::string DateTimeText(text::TDateTime value);

private:
    // Index (0-based) of the bound line; EIOError "<operation>: report
    // variable not found: <name>" when there is none.
    int LocateLine(const char* operation) const;
    void Write(std::string_view value, TValueKind kind);

    TBaseReport* fOwner;
    std::string fName;
    bool fLocal;
    std::string fLocalValue;
    TValueKind fLocalKind = vkUnknown;
};

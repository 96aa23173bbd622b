/*
 * Keeps the template values as "name=value" lines with a kind beside each, and saves and restores
 * those kinds as a compact byte block. Values are added as text, looked up by a position counted
 * from 1, or reached by name through one shared accessor. The kinds are stored by position, not by
 * name, so the lines must be in the same order when the block is read back.
 */
#include "engine/base_report.h"

#include "engine/errors.h"
#include "text/cp1252.h"

// The accessor receives this while the report is still being built: only fVarList, declared before
// it, exists by then.
TBaseReport::TBaseReport()
    : fSharedAccessor(std::make_unique<TReportVariable>(this)),
      fFormatSettings(text::TFormatSettings::Italian())
{
    fSharedAccessor->MakeLocal(false);
}

TBaseReport::~TBaseReport() = default;

void TBaseReport::ClearVariables()
{
    fVarList.Clear();
    // Unbinding keeps the accessor from holding the name of a line that is gone.
    fSharedAccessor->Bind(std::string());
}

void TBaseReport::AddStringVariable(std::string_view name, std::string_view value)
{
    if (FindVariable(name) > 0)
        throw EIOError("Can't add report variable " + std::string(name) + " - variable already exists");
    std::string line(text::Trim(name));
    line += '=';
    line += value;
    fVarList.AddWithKind(std::move(line), vkString);
}

void TBaseReport::AddFloatVariable(std::string_view name, double value)
{
    if (FindVariable(name) > 0)
        throw EIOError("Can't add report variable " + std::string(name) + " - variable already exists");
    std::string line(text::Trim(name));
    line += '=';
    // The number is turned into text now, so the line holds that text and not the double itself.
    line += TReportVariable::FloatText(value, this);
    fVarList.AddWithKind(std::move(line), vkNumber);
}

int TBaseReport::FindVariable(std::string_view name) const
{
    // IndexOfName gives -1 for no match, which becomes 0; the first line becomes 1.
    return fVarList.IndexOfName(name) + 1;
}

TReportVariable& TBaseReport::VariableByName(std::string_view name)
{
    // Each call rebinds the same object: after taking A and then B, both references speak of B.
    // Finish with one before asking for the next.
    fSharedAccessor->Bind(std::string(name));
    return *fSharedAccessor;
}

// Expects a position from 1 up; the 0 that FindVariable returns for a missing name must be ruled
// out first.
TValueKind TBaseReport::VariableKind(int index) const { return fVarList.Kind(index - 1); }

std::string TBaseReport::VariableText(int index) const
{
    return std::string(fVarList.ValueFromIndex(index - 1));
}

namespace {

void PutInt32(std::string& out, std::int32_t v)
{
    // Unsigned shifts give the same bytes on every platform, lowest first: 1 becomes 01 00 00 00
    // and -1 becomes FF FF FF FF.
    const auto u = static_cast<std::uint32_t>(v);
    for (int i = 0; i < 4; ++i)
        out += static_cast<char>((u >> (8 * i)) & 0xFF);
}

// Does no bounds check: the caller must make sure four bytes follow offset. The cast through
// unsigned char stops bytes from 80 hex up from spreading their sign into the higher bits.
std::int32_t GetInt32(std::string_view data, std::size_t offset)
{
    std::uint32_t u = 0;
    for (int i = 0; i < 4; ++i)
        u |= static_cast<std::uint32_t>(static_cast<unsigned char>(data[offset + static_cast<std::size_t>(i)]))
             << (8 * i);
    return static_cast<std::int32_t>(u);
}

} // namespace

std::string TBaseReport::WriteVarDataTypes() const
{
    std::string out;
    const int n = fVarList.Count();
    out.reserve(4 + 4 * static_cast<std::size_t>(n));
    // A string line followed by a number line gives 12 bytes: the count 2, then the codes 0 and 1.
    PutInt32(out, n);
    for (int i = 0; i < n; ++i) {
        std::int32_t code = -1;
        switch (fVarList.Kind(i)) {
        case vkString: code = 0; break;
        case vkNumber: code = 1; break;
        case vkBoolean: code = 2; break;
        case vkDate: code = 3; break;
        default: code = -1; break;
        }
        PutInt32(out, code);
    }
    return out;
}

void TBaseReport::ReadVarDataTypes(std::string_view data)
{
    if (data.size() < 4)
        throw EIOError("Stream read error");
    const std::int32_t n = GetInt32(data, 0);
    // Dividing the size avoids an overflow in multiplying the count. Twelve bytes hold (12 - 4) /
    // 4 = 2 codes, so a count of 3 is refused. All checks come before the first SetKind, so
    // refused data changes no kind.
    if (n < 0 || (data.size() - 4) / 4 < static_cast<std::size_t>(n))
        throw EIOError("Stream read error");
    for (std::int32_t i = 0; i < n && i < fVarList.Count(); ++i) {
        const std::int32_t code = GetInt32(data, 4 + 4 * static_cast<std::size_t>(i));
        TValueKind kind = vkUnknown;
        // Code 0 becomes 1 and code 3 becomes 4, so the string, number, boolean and date kinds
        // must keep the values 1 to 4 in that order to match what WriteVarDataTypes writes. Other
        // codes give vkUnknown.
        if (code >= 0 && code <= 3)
            kind = static_cast<TValueKind>(code + 1);
        fVarList.SetKind(i, kind);
    }
}

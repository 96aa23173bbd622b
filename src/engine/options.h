#pragma once
// The report's option set (TRtfOptions) and the names of its members, as the
// component's Options property and the command line spell them.
#include <array>
#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>

enum TRtfOption : std::uint8_t {
    eoGraphicsWmfCompatible,   // pictures as Windows metafiles instead of enhanced metafiles
    eoGraphicsBinary,          // picture data as \bin bytes instead of hexadecimal text
    eoClearMissedFields,       // a field that names nothing writes only its formatting text
    eoDotAsColon,              // "alias.field" is read as "alias:field"
    eoNumericFormatClearZero,  // number formats write nothing for zero
    eoKeepFrtfPar,             // an inserted RTF fragment keeps its last paragraph mark
};

inline constexpr std::array<std::string_view, 6> kRtfOptionNames = {
    "eoGraphicsWmfCompatible", "eoGraphicsBinary", "eoClearMissedFields",
    "eoDotAsColon", "eoNumericFormatClearZero", "eoKeepFrtfPar"};

// A set of TRtfOption values.
class TRtfOptions {
public:
    constexpr TRtfOptions() = default;
    constexpr TRtfOptions(std::initializer_list<TRtfOption> options)
    {
        for (TRtfOption o : options)
            fBits = static_cast<std::uint8_t>(fBits | Bit(o));
    }

    constexpr bool Contains(TRtfOption o) const { return (fBits & Bit(o)) != 0; }
    constexpr void Include(TRtfOption o) { fBits = static_cast<std::uint8_t>(fBits | Bit(o)); }
    constexpr void Exclude(TRtfOption o) { fBits = static_cast<std::uint8_t>(fBits & ~Bit(o)); }
    constexpr bool Empty() const { return fBits == 0; }
    constexpr std::uint8_t Bits() const { return fBits; }
    constexpr bool operator==(const TRtfOptions&) const = default;

    // Comma-separated member names in declaration order ("" for the empty set).
    std::string ToString() const
    {
        std::string s;
        for (std::size_t i = 0; i < kRtfOptionNames.size(); ++i)
            if (Contains(static_cast<TRtfOption>(i))) {
                if (!s.empty())
                    s += ',';
                s += kRtfOptionNames[i];
            }
        return s;
    }

private:
    static constexpr std::uint8_t Bit(TRtfOption o) { return static_cast<std::uint8_t>(1u << o); }
    std::uint8_t fBits = 0;
};

// The member a name spells (exact spelling, ignoring ASCII case); false when none.
inline bool RtfOptionFromName(std::string_view name, TRtfOption& option)
{
    for (std::size_t i = 0; i < kRtfOptionNames.size(); ++i) {
        const std::string_view n = kRtfOptionNames[i];
        if (n.size() != name.size())
            continue;
        bool same = true;
        for (std::size_t k = 0; k < n.size() && same; ++k) {
            char a = n[k], b = name[k];
            if (a >= 'a' && a <= 'z') a = static_cast<char>(a - 32);
            if (b >= 'a' && b <= 'z') b = static_cast<char>(b - 32);
            same = a == b;
        }
        if (same) {
            option = static_cast<TRtfOption>(i);
            return true;
        }
    }
    return false;
}

// Parses a comma-separated list of member names (blanks around names allowed,
// empty list = empty set). Returns false and the offending name when a name is
// not a member.
inline bool ParseRtfOptions(std::string_view list, TRtfOptions& options, std::string* badName = nullptr)
{
    TRtfOptions result;
    std::size_t pos = 0;
    while (pos <= list.size()) {
        std::size_t comma = list.find(',', pos);
        if (comma == std::string_view::npos)
            comma = list.size();
        std::string_view item = list.substr(pos, comma - pos);
        while (!item.empty() && (item.front() == ' ' || item.front() == '\t'))
            item.remove_prefix(1);
        while (!item.empty() && (item.back() == ' ' || item.back() == '\t'))
            item.remove_suffix(1);
        if (!item.empty()) {
            TRtfOption o;
            if (!RtfOptionFromName(item, o)) {
                if (badName)
                    *badName = std::string(item);
                return false;
            }
            result.Include(o);
        }
        pos = comma + 1;
    }
    options = result;
    return true;
}

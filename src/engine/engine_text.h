/*
 * Folds case, compares and trims template text by ASCII rules alone, so the result does not depend
 * on the locale. Letters outside ASCII pass through Upper unchanged and match in SameText only
 * when their bytes are equal.
 */
#pragma once
// Small text helpers of the template processor (ASCII case, blanks).
#include <string>
#include <string_view>

namespace engine_text {

inline char UpperAscii(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 32) : c; }
inline bool IsAsciiLetter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }
inline bool IsDigit(char c) { return c >= '0' && c <= '9'; }

inline std::string Upper(std::string_view s)
{
    std::string r(s);
    for (char& c : r)
        c = UpperAscii(c);
    return r;
}

inline bool SameText(std::string_view a, std::string_view b)
{
    if (a.size() != b.size())
        return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (UpperAscii(a[i]) != UpperAscii(b[i]))
            return false;
    return true;
}

// Blanks and control characters (<= 0x20) removed at both ends.
inline std::string_view Trim(std::string_view s)
{
    std::size_t b = 0, e = s.size();
    // Where char is signed, a byte such as 0xE9 would be negative without the cast and be trimmed
    // as a blank.
    while (b < e && static_cast<unsigned char>(s[b]) <= 0x20)
        ++b;
    while (e > b && static_cast<unsigned char>(s[e - 1]) <= 0x20)
        --e;
    return s.substr(b, e - b);
}

inline bool StartsWith(std::string_view s, std::string_view prefix)
{
    return s.size() >= prefix.size() && s.compare(0, prefix.size(), prefix) == 0;
}

} // namespace engine_text

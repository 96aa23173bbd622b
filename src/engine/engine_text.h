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

// The group braces of RTF text, in order: every { and } that is not the
// control symbol \{ or \}. A backslash escapes only the character after
// it, so the brace of "\\}" (a literal backslash, then a brace) is a group
// brace.
inline void CollectGroupBraces(std::string_view text, std::string& into)
{
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (c == '\\')
            ++i;
        else if (c == '{' || c == '}')
            into.push_back(c);
    }
}

// The net count of the group braces of RTF text: +1 for each {, -1 for each }.
inline int GroupBraceBalance(std::string_view text)
{
    int balance = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (c == '\\')
            ++i;
        else if (c == '{')
            ++balance;
        else if (c == '}')
            --balance;
    }
    return balance;
}

inline bool StartsWith(std::string_view s, std::string_view prefix)
{
    return s.size() >= prefix.size() && s.compare(0, prefix.size(), prefix) == 0;
}

} // namespace engine_text

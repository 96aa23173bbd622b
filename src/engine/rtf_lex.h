#pragma once
// RTF's own reading of the few things a tag may hold besides its text: where
// a control word ends, the character a \uN stands for and the fallback that
// follows it, and the extent of an ignorable destination {\*\...}. Shared by
// the tag reader of the scanner and by ExtractExpression, so that both read
// a tag the same way.
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace rtf_lex {

inline bool IsLetter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }
inline bool IsDigit(char c) { return c >= '0' && c <= '9'; }
inline bool IsLineEnd(char c) { return c == '\r' || c == '\n'; }
inline bool IsHexDigit(char c) { return IsDigit(c) || (c >= 'A' && c <= 'F') || (c >= 'a' && c <= 'f'); }
inline int HexDigitValue(char c)
{
    if (IsDigit(c))
        return c - '0';
    if (c >= 'a')
        return c - 'a' + 10;
    return c - 'A' + 10;
}

// A control word whose backslash is at s[at] and whose first letter follows:
// its letters, then an optional number with an optional minus sign. End is
// the index after the number (the blank that may follow belongs to the word
// but is not counted here). CR and LF end the word like any other character
// that is neither a letter nor part of the number.
struct TControlWord {
    std::string_view Letters;
    bool HasParameter = false;
    long Parameter = 0;
    std::size_t End = 0;
};

inline TControlWord ReadControlWord(std::string_view s, std::size_t at)
{
    TControlWord w;
    std::size_t j = at + 1;
    while (j < s.size() && IsLetter(s[j]))
        ++j;
    w.Letters = s.substr(at + 1, j - at - 1);
    std::size_t k = j;
    const bool minus = k < s.size() && s[k] == '-';
    if (minus)
        ++k;
    if (k < s.size() && IsDigit(s[k])) {
        long value = 0;
        while (k < s.size() && IsDigit(s[k])) {
            if (value < 100000000L)
                value = value * 10 + (s[k] - '0');
            ++k;
        }
        w.HasParameter = true;
        w.Parameter = minus ? -value : value;
        j = k;
    }
    w.End = j;
    return w;
}

// Whether s[at] begins a \uN control word (a backslash, the single letter u
// and a number).
inline bool IsUnicodeWord(std::string_view s, std::size_t at)
{
    if (at + 2 >= s.size() || s[at] != '\\' || s[at + 1] != 'u')
        return false;
    const char c = s[at + 2];
    return IsDigit(c) || (c == '-' && at + 3 < s.size() && IsDigit(s[at + 3]));
}

// The code point of a \uN parameter (RTF writes those above 32767 as
// negative numbers).
inline char32_t UnicodeCodePoint(long parameter)
{
    if (parameter < 0)
        parameter += 65536;
    return parameter < 0 ? 0 : static_cast<char32_t>(parameter);
}

// Passes over the `count` fallback characters that follow a \uN word (from
// s[at] on): each is a \'xx, a control symbol, a control word or one plain
// character; CR and LF are passed over without counting; a brace ends the
// fallback. Appends the text the fallback stands for to `text` (when given)
// and returns the index after it.
inline std::size_t SkipUnicodeFallback(std::string_view s, std::size_t at, int count, std::string* text)
{
    std::size_t i = at;
    while (count > 0 && i < s.size()) {
        const char c = s[i];
        if (IsLineEnd(c)) {
            ++i;
            continue;
        }
        if (c == '{' || c == '}')
            break;
        if (c == '\\' && i + 1 < s.size()) {
            const char next = s[i + 1];
            if (next == '\'' && i + 3 < s.size() && IsHexDigit(s[i + 2]) && IsHexDigit(s[i + 3])) {
                const int code = HexDigitValue(s[i + 2]) * 16 + HexDigitValue(s[i + 3]);
                if (text && code != 0)
                    text->push_back(static_cast<char>(code));
                i += 4;
            } else if (IsLetter(next)) {
                const TControlWord w = ReadControlWord(s, i);
                i = w.End;
                if (i < s.size() && s[i] == ' ')
                    ++i;
            } else {
                if (text) {
                    if (next == '\\' || next == '{' || next == '}')
                        text->push_back(next);
                    else if (next == '~')
                        text->push_back(' ');
                    else if (next == '_')
                        text->push_back('-');
                }
                i += 2;
            }
        } else {
            if (text)
                text->push_back(c);
            ++i;
        }
        --count;
    }
    return i;
}

// Whether s[at] opens an ignorable destination: a brace, then \* and a
// control word.
inline bool IsIgnorableDestination(std::string_view s, std::size_t at)
{
    return at + 4 < s.size() && s[at] == '{' && s[at + 1] == '\\' && s[at + 2] == '*' && s[at + 3] == '\\' &&
           IsLetter(s[at + 4]);
}

// The index after the brace that closes the group opened at s[at] (escaped
// braces and backslashes not counted), or npos when it does not close.
inline std::size_t GroupEnd(std::string_view s, std::size_t at)
{
    int depth = 0;
    for (std::size_t j = at; j < s.size(); ++j) {
        const char d = s[j];
        if (d == '\\') {
            ++j;
            continue;
        }
        if (d == '{')
            ++depth;
        else if (d == '}' && --depth == 0)
            return j + 1;
    }
    return std::string_view::npos;
}

} // namespace rtf_lex

/*
 * Converts text between Windows-1252 bytes and UTF-8, one code point at a time, and offers case
 * mapping, comparison and trimming on the single-byte form. Both directions share one table for
 * the bytes 0x80..0x9F; the other bytes equal their code points. The strict and the lossy
 * conversion use the same decoder and differ only in what they do when a sequence or a character
 * fails. Accented case mapping reads tables built at compile time, while the ASCII functions use
 * plain arithmetic and leave bytes from 0x80 up alone.
 */
#include "text/cp1252.h"

#include <array>
#include <cstdio>

#include "text/errors.h"

namespace text {
namespace {

// Code points of the bytes 0x80..0x9F; the five bytes Windows-1252 leaves
// undefined keep their own number (C1 control code points).
constexpr std::array<char32_t, 32> kHighTable = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,  // 80-87
    0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0x008D, 0x017D, 0x008F,  // 88-8F
    0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,  // 90-97
    0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178,  // 98-9F
};

struct CaseTables {
    std::array<unsigned char, 256> upper{};
    std::array<unsigned char, 256> lower{};
};

constexpr CaseTables makeCaseTables()
{
    // Every byte first maps to itself, so bytes that are never paired below, such as digits, ß and
    // µ, pass through both mappings unchanged.
    CaseTables t{};
    for (int i = 0; i < 256; ++i) {
        t.upper[i] = static_cast<unsigned char>(i);
        t.lower[i] = static_cast<unsigned char>(i);
    }
    // Fills both directions at once, which keeps the tables inverse to each other for each paired
    // letter.
    auto pair = [&t](int lowerByte, int upperByte) {
        t.upper[lowerByte] = static_cast<unsigned char>(upperByte);
        t.lower[upperByte] = static_cast<unsigned char>(lowerByte);
    };
    for (int c = 'a'; c <= 'z'; ++c)
        pair(c, c - 32);
    // à..þ <-> À..Þ, except ÷ (0xF7) and × (0xD7); ß (0xDF) has no upper case.
    for (int c = 0xE0; c <= 0xFE; ++c)
        if (c != 0xF7)
            pair(c, c - 32);
    pair(0x9A, 0x8A);  // š Š
    pair(0x9C, 0x8C);  // œ Œ
    pair(0x9E, 0x8E);  // ž Ž
    pair(0xFF, 0x9F);  // ÿ Ÿ
    return t;
}

constexpr CaseTables kCase = makeCaseTables();

// Picks the shortest form for the code point. For example U+20AC takes three bytes: 0xE0 | 2, 0x80
// | 0x02 and 0x80 | 0x2C, that is E2 82 AC.
void appendUtf8(std::string& out, char32_t cp)
{
    if (cp < 0x80) {
        out += static_cast<char>(cp);
    } else if (cp < 0x800) {
        out += static_cast<char>(0xC0 | (cp >> 6));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
        out += static_cast<char>(0xE0 | (cp >> 12));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (cp >> 18));
        out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    }
}

// Decodes one UTF-8 sequence at `pos`; returns false when it is malformed
// (bad lead byte, missing continuation, overlong form, surrogate, beyond U+10FFFF).
bool decodeUtf8(std::string_view s, std::size_t& pos, char32_t& cp)
{
    // The caller must pass a `pos` inside the text. It moves only on success, so after a failure
    // it still marks the lead byte.
    const auto b0 = static_cast<unsigned char>(s[pos]);
    int extra = 0;
    char32_t min = 0;
    if (b0 < 0x80) {
        cp = b0;
        ++pos;
        return true;
    } else if ((b0 & 0xE0) == 0xC0) {
        cp = b0 & 0x1F;
        extra = 1;
        min = 0x80;
    } else if ((b0 & 0xF0) == 0xE0) {
        cp = b0 & 0x0F;
        extra = 2;
        min = 0x800;
    } else if ((b0 & 0xF8) == 0xF0) {
        cp = b0 & 0x07;
        extra = 3;
        min = 0x10000;
    } else {
        return false;
    }
    // The lead byte and `extra` more must remain, otherwise the loop below would read past the end
    // of the text.
    if (s.size() - pos <= static_cast<std::size_t>(extra))
        return false;
    for (int i = 1; i <= extra; ++i) {
        const auto b = static_cast<unsigned char>(s[pos + i]);
        if ((b & 0xC0) != 0x80)
            return false;
        cp = (cp << 6) | (b & 0x3F);
    }
    // `min` is the smallest value that needs this length, so C0 80, which decodes to 0, is refused
    // as overlong.
    if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF))
        return false;
    pos += extra + 1;
    return true;
}

std::string codePointName(char32_t cp)
{
    char buf[16];
    std::snprintf(buf, sizeof buf, "U+%04X", static_cast<unsigned>(cp));
    return buf;
}

// The cast matters where char is signed: without it accented letters would be negative and count
// as blanks. The no-break space 0xA0 is not a blank here.
bool isBlank(char c)
{
    return static_cast<unsigned char>(c) <= 0x20;
}

} // namespace

char32_t Cp1252ToUnicode(unsigned char byte)
{
    if (byte >= 0x80 && byte <= 0x9F)
        return kHighTable[byte - 0x80];
    return byte;
}

std::optional<unsigned char> UnicodeToCp1252(char32_t codePoint)
{
    if (codePoint < 0x80 || (codePoint >= 0xA0 && codePoint <= 0xFF))
        return static_cast<unsigned char>(codePoint);
    // U+0080..U+009F also come through this search: U+0081 is found at index 1 and gives 0x81, but
    // U+0080 is not in the table and gives nothing.
    for (std::size_t i = 0; i < kHighTable.size(); ++i)
        if (kHighTable[i] == codePoint)
            return static_cast<unsigned char>(0x80 + i);
    return std::nullopt;
}

std::string Cp1252ToUtf8(std::string_view cp1252)
{
    std::string out;
    out.reserve(cp1252.size() + cp1252.size() / 4);
    for (char c : cp1252)
        appendUtf8(out, Cp1252ToUnicode(static_cast<unsigned char>(c)));
    return out;
}

std::string Utf8ToCp1252(std::string_view utf8)
{
    std::string out;
    out.reserve(utf8.size());
    std::size_t pos = 0;
    while (pos < utf8.size()) {
        const std::size_t start = pos;
        char32_t cp = 0;
        // The message counts bytes from 1 and names the start of the sequence, which is why
        // `start` is kept before decoding.
        if (!decodeUtf8(utf8, pos, cp))
            throw EConvertError("Malformed UTF-8 text at byte " + std::to_string(start + 1));
        const auto byte = UnicodeToCp1252(cp);
        if (!byte)
            throw EConvertError("Character " + codePointName(cp) + " at byte " + std::to_string(start + 1)
                                + " has no Windows-1252 equivalent");
        out += static_cast<char>(*byte);
    }
    return out;
}

std::string Utf8ToCp1252Lossy(std::string_view utf8, char replacement)
{
    std::string out;
    out.reserve(utf8.size());
    std::size_t pos = 0;
    while (pos < utf8.size()) {
        char32_t cp = 0;
        // One damaged sequence gives one replacement: E2 82 41 becomes '?' followed by 'A',
        // because 82 is skipped together with its lead byte.
        if (!decodeUtf8(utf8, pos, cp)) {
            // Skip the bad lead byte and any stray continuation bytes after it.
            ++pos;
            while (pos < utf8.size() && (static_cast<unsigned char>(utf8[pos]) & 0xC0) == 0x80)
                ++pos;
            out += replacement;
            continue;
        }
        const auto byte = UnicodeToCp1252(cp);
        out += byte ? static_cast<char>(*byte) : replacement;
    }
    return out;
}

unsigned char UpperByte(unsigned char byte)
{
    return kCase.upper[byte];
}

unsigned char LowerByte(unsigned char byte)
{
    return kCase.lower[byte];
}

std::string AnsiUpperCase(std::string_view s)
{
    std::string out(s);
    // Going through unsigned char keeps the table index in 0..255 even where char is signed.
    for (char& c : out)
        c = static_cast<char>(kCase.upper[static_cast<unsigned char>(c)]);
    return out;
}

std::string AnsiLowerCase(std::string_view s)
{
    std::string out(s);
    for (char& c : out)
        c = static_cast<char>(kCase.lower[static_cast<unsigned char>(c)]);
    return out;
}

std::string UpperCaseAscii(std::string_view s)
{
    std::string out(s);
    for (char& c : out)
        if (c >= 'a' && c <= 'z')
            c = static_cast<char>(c - 32);
    return out;
}

std::string LowerCaseAscii(std::string_view s)
{
    std::string out(s);
    for (char& c : out)
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c + 32);
    return out;
}

bool SameTextAscii(std::string_view a, std::string_view b)
{
    // Besides being a quick answer, the equal length keeps b[i] in range in the loop.
    if (a.size() != b.size())
        return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        char x = a[i];
        char y = b[i];
        if (x >= 'a' && x <= 'z')
            x = static_cast<char>(x - 32);
        if (y >= 'a' && y <= 'z')
            y = static_cast<char>(y - 32);
        if (x != y)
            return false;
    }
    return true;
}

std::string_view TrimLeft(std::string_view s)
{
    // The result is a view into the caller's text, so that text must outlive it. A text of blanks
    // alone gives an empty view.
    std::size_t i = 0;
    while (i < s.size() && isBlank(s[i]))
        ++i;
    return s.substr(i);
}

std::string_view TrimRight(std::string_view s)
{
    std::size_t n = s.size();
    // The test on n comes first so that s[n - 1] is never read for an empty text.
    while (n > 0 && isBlank(s[n - 1]))
        --n;
    return s.substr(0, n);
}

std::string_view Trim(std::string_view s)
{
    return TrimRight(TrimLeft(s));
}

} // namespace text

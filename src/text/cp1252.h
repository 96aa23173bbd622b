#pragma once
// Windows-1252: the program's text inside. Conversion to and from Unicode
// happens only at the edges (widgets, file names, command-line arguments).
#include <optional>
#include <string>
#include <string_view>

namespace text {

// Every byte maps to one code point; the five bytes Windows-1252 leaves
// undefined (0x81 0x8D 0x8F 0x90 0x9D) map to the same-numbered control code
// points, so every byte round-trips.
char32_t Cp1252ToUnicode(unsigned char byte);
// The byte for a code point, or nothing when Windows-1252 has none.
std::optional<unsigned char> UnicodeToCp1252(char32_t codePoint);

std::string Cp1252ToUtf8(std::string_view cp1252);
// Throws EConvertError when a character has no Windows-1252 byte or the
// UTF-8 is malformed (callers that must know: command-line values, settings).
std::string Utf8ToCp1252(std::string_view utf8);
// Replaces characters with no byte by `replacement` instead of failing.
std::string Utf8ToCp1252Lossy(std::string_view utf8, char replacement = '?');

// Case mapping of Windows-1252 letters, accented ones included
// (à↔À … þ↔Þ, š↔Š, ž↔Ž, œ↔Œ, ÿ↔Ÿ; ß and µ have no upper case).
unsigned char UpperByte(unsigned char byte);
unsigned char LowerByte(unsigned char byte);
std::string AnsiUpperCase(std::string_view s);
std::string AnsiLowerCase(std::string_view s);
// ASCII letters only (the engine's name comparisons).
std::string UpperCaseAscii(std::string_view s);
std::string LowerCaseAscii(std::string_view s);
bool SameTextAscii(std::string_view a, std::string_view b);

// Blanks and control characters (<= 0x20) removed at both ends / at one end.
std::string_view Trim(std::string_view s);
std::string_view TrimLeft(std::string_view s);
std::string_view TrimRight(std::string_view s);

} // namespace text

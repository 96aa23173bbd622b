/*
 * Pins the Windows-1252 text layer: byte and code point mapping, strict and lossy UTF-8
 * conversion, case mapping and trimming. The tests share no state and can run in any order.
 * Expected values are written as raw byte escapes, so they do not depend on this source file's
 * encoding. Strict conversion must throw on input it cannot represent, while the lossy one must
 * substitute a character and carry on.
 */
#include <gtest/gtest.h>

#include <string>

#include "text/cp1252.h"
#include "text/errors.h"

using namespace text;

namespace {

// Makes raw bytes readable in a failure trace: 0xE0 becomes "E0 ", with a trailing space after
// each byte.
std::string hex(std::string_view s)
{
    std::string out;
    // Two hex digits, a space and the terminating NUL fill the four bytes exactly.
    char buf[4];
    for (unsigned char c : s) {
        std::snprintf(buf, sizeof buf, "%02X ", c);
        out += buf;
    }
    return out;
}

} // namespace

TEST(Cp1252, EveryByteRoundTripsThroughUnicodeAndUtf8)
{
    std::string all;
    for (int b = 0; b < 256; ++b) {
        const char32_t cp = Cp1252ToUnicode(static_cast<unsigned char>(b));
        const auto back = UnicodeToCp1252(cp);
        // The assertion stops the test before an empty optional is dereferenced on the next line.
        ASSERT_TRUE(back.has_value()) << b;
        EXPECT_EQ(*back, b);
        all += static_cast<char>(b);
    }
    // The string starts with a NUL byte, so this also proves that the conversions go by length and
    // do not stop at a terminator.
    EXPECT_EQ(Utf8ToCp1252(Cp1252ToUtf8(all)), all);
}

TEST(Cp1252, HighBytesMapToTheirCodePoints)
{
    // Covers the whole 0x80 to 0x9F block, where byte and code point mostly differ. The unassigned
    // bytes 0x81, 0x8D, 0x8F, 0x90 and 0x9D map to the control code of the same value, which keeps
    // the round trip complete.
    const struct {
        unsigned char byte;
        char32_t cp;
    } cases[] = {
        {0x80, 0x20AC}, {0x81, 0x0081}, {0x82, 0x201A}, {0x83, 0x0192}, {0x84, 0x201E}, {0x85, 0x2026},
        {0x86, 0x2020}, {0x87, 0x2021}, {0x88, 0x02C6}, {0x89, 0x2030}, {0x8A, 0x0160}, {0x8B, 0x2039},
        {0x8C, 0x0152}, {0x8D, 0x008D}, {0x8E, 0x017D}, {0x8F, 0x008F}, {0x90, 0x0090}, {0x91, 0x2018},
        {0x92, 0x2019}, {0x93, 0x201C}, {0x94, 0x201D}, {0x95, 0x2022}, {0x96, 0x2013}, {0x97, 0x2014},
        {0x98, 0x02DC}, {0x99, 0x2122}, {0x9A, 0x0161}, {0x9B, 0x203A}, {0x9C, 0x0153}, {0x9D, 0x009D},
        {0x9E, 0x017E}, {0x9F, 0x0178}, {0x41, 0x41},   {0xA0, 0xA0},   {0xE8, 0xE8},   {0xFF, 0xFF},
        {0x00, 0x00},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.byte));
        EXPECT_EQ(Cp1252ToUnicode(c.byte), c.cp);
    }
}

TEST(Cp1252, CodePointsWithoutAByte)
{
    // U+0080 and U+009F have no byte because 0x80 and 0x9F already stand for U+20AC and U+0178.
    // U+0081 does convert, since its byte is unassigned.
    for (char32_t cp : {char32_t{0x80}, char32_t{0x9F}, char32_t{0x100}, char32_t{0x20AD}, char32_t{0x1F600}}) {
        SCOPED_TRACE(static_cast<unsigned>(cp));
        EXPECT_FALSE(UnicodeToCp1252(cp).has_value());
    }
    EXPECT_EQ(UnicodeToCp1252(0x20AC), 0x80);
    EXPECT_EQ(UnicodeToCp1252(0x81), 0x81);
}

TEST(Cp1252, Utf8Conversions)
{
    EXPECT_EQ(Cp1252ToUtf8("perch\xE9 \x80"), "perch\xC3\xA9 \xE2\x82\xAC");
    EXPECT_EQ(Utf8ToCp1252("Citt\xC3\xA0 \xE2\x80\x9Cx\xE2\x80\x9D"), "Citt\xE0 \x93x\x94");
    EXPECT_EQ(Utf8ToCp1252(""), "");
}

TEST(Cp1252, Utf8ErrorsSayWhatAndWhere)
{
    // Positions count bytes from 1 and name the start of the offending sequence, not the byte
    // where decoding failed: "\xC3(" reports byte 1 although the "(" is what breaks it.
    const struct {
        const char* name;
        std::string utf8;
        std::string message;
    } cases[] = {
        {"no byte", "a\xC4\x80", "Character U+0100 at byte 2 has no Windows-1252 equivalent"},
        {"emoji", "\xF0\x9F\x98\x80", "Character U+1F600 at byte 1 has no Windows-1252 equivalent"},
        {"C1 0x80", "\xC2\x80", "Character U+0080 at byte 1 has no Windows-1252 equivalent"},
        {"truncated", "ab\xC3", "Malformed UTF-8 text at byte 3"},
        {"stray continuation", "\x80", "Malformed UTF-8 text at byte 1"},
        {"overlong", "\xC0\x80", "Malformed UTF-8 text at byte 1"},
        {"surrogate", "x\xED\xA0\x80", "Malformed UTF-8 text at byte 2"},
        {"bad lead", "\xFF", "Malformed UTF-8 text at byte 1"},
        {"bad continuation", "\xC3(", "Malformed UTF-8 text at byte 1"},
        {"beyond U+10FFFF", "\xF4\x90\x80\x80", "Malformed UTF-8 text at byte 1"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        try {
            Utf8ToCp1252(c.utf8);
            ADD_FAILURE() << "no error";
        } catch (const EConvertError& e) {
            EXPECT_EQ(e.Message(), c.message);
        }
    }
}

TEST(Cp1252, LossyConversionReplaces)
{
    // One replacement stands for a whole character, so the two bytes of U+0100 give a single "?".
    // The literal is split because "b" is a hex digit and would otherwise join the \x80 escape.
    EXPECT_EQ(Utf8ToCp1252Lossy("a\xE2\x82\xAC\xC4\x80" "b"), "a\x80?b");
    EXPECT_EQ(Utf8ToCp1252Lossy("a\xC3"), "a?");
    // The broken lead byte is replaced alone; the "(" after it is ordinary text and must survive.
    EXPECT_EQ(Utf8ToCp1252Lossy("\xC3(x", '_'), "_(x");
    EXPECT_EQ(Utf8ToCp1252Lossy("\xE2\x82"), "?");
}

// No single offset links the pairs: 0xE0 and 0xC0 are 0x20 apart, 0x9A and 0x8A only 0x10, and
// 0xFF goes to 0x9F.
TEST(Cp1252, CaseMappingPairs)
{
    // lower, upper
    const std::pair<unsigned char, unsigned char> pairs[] = {
        {'a', 'A'}, {'z', 'Z'}, {0xE0, 0xC0}, {0xE8, 0xC8}, {0xE9, 0xC9}, {0xEC, 0xCC}, {0xF2, 0xD2},
        {0xF9, 0xD9}, {0xE7, 0xC7}, {0xF1, 0xD1}, {0xF6, 0xD6}, {0xF8, 0xD8}, {0xFE, 0xDE}, {0xFD, 0xDD},
        {0x9A, 0x8A}, {0x9E, 0x8E}, {0x9C, 0x8C}, {0xFF, 0x9F},
    };
    for (const auto& [lower, upper] : pairs) {
        SCOPED_TRACE(hex(std::string{static_cast<char>(lower)}));
        EXPECT_EQ(UpperByte(lower), upper);
        EXPECT_EQ(LowerByte(upper), lower);
        EXPECT_EQ(UpperByte(upper), upper);
        EXPECT_EQ(LowerByte(lower), lower);
    }
}

// The signs 0xF7 and 0xD7 lie 0x20 apart among the accented letters, so a plain range rule would
// wrongly swap them.
TEST(Cp1252, BytesWithoutCaseStayAsTheyAre)
{
    // ß, µ, ÷, ×, ƒ, ª, º, digits, punctuation, euro
    for (unsigned char b : {0xDF, 0xB5, 0xF7, 0xD7, 0x83, 0xAA, 0xBA, 0x35, 0x40, 0x5B, 0x60, 0x7B, 0x80}) {
        SCOPED_TRACE(static_cast<int>(b));
        EXPECT_EQ(UpperByte(b), b);
        EXPECT_EQ(LowerByte(b), b);
    }
}

TEST(Cp1252, StringCaseMapping)
{
    EXPECT_EQ(AnsiUpperCase("citt\xE0 perch\xE9 \x9A\x9E\x9C\xFF \xDF\xB5"), "CITT\xC0 PERCH\xC9 \x8A\x8E\x8C\x9F \xDF\xB5");
    EXPECT_EQ(AnsiLowerCase("CITT\xC0 \x8A\x8E\x8C\x9F X"), "citt\xE0 \x9A\x9E\x9C\xFF x");
    EXPECT_EQ(UpperCaseAscii("citt\xE0 ab"), "CITT\xE0 AB");
    EXPECT_EQ(LowerCaseAscii("CITT\xC0 AB"), "citt\xC0 ab");
    EXPECT_TRUE(SameTextAscii("Nome", "nOME"));
    EXPECT_FALSE(SameTextAscii("Nome", "Nomi"));
    EXPECT_FALSE(SameTextAscii("Nome", "Nome "));
    // These two differ only in case, but the ASCII comparison folds A to Z alone.
    EXPECT_FALSE(SameTextAscii("\xE0", "\xC0"));
}

TEST(Cp1252, TrimRemovesBlanksAndControls)
{
    EXPECT_EQ(Trim("\t  a b \r\n"), "a b");
    EXPECT_EQ(TrimLeft("  a "), "a ");
    EXPECT_EQ(TrimRight("  a "), "  a");
    // Control characters count as blanks, so nothing is left here.
    EXPECT_EQ(Trim(" \x01 "), "");
    EXPECT_EQ(Trim("\xA0x\xA0"), "\xA0x\xA0");  // the no-break space is not a blank here
}

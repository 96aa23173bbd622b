/*
 * Turns values into RTF text appended to the caller's buffer. WriteValue chooses a writer by
 * format id for a value that is already text, while WriteFieldValue lets the field's type and a
 * few formats decide first and passes the rest on to WriteValue. Text from either path goes
 * through AppendEscapedRtf, which scans in blocks for bytes that may need escaping and copies the
 * stretches between them whole. Pictures and RTF fragments go to callbacks instead, which must be
 * set before such a value is written, or EIllegalFunctionUse is raised.
 */
#include "engine/expressions/value_output.h"

#include <cstdint>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "engine/dataset.h"
#include "engine/errors.h"
#include "text/conversions.h"
#include "text/cp1252.h"

namespace {

// Characters EscapeRtf leaves alone (everything below 0x80 except the few
// control characters and the three RTF specials).
struct TPlainTable {
    bool plain[256];
    constexpr TPlainTable() : plain() {
        // Starts with the whole lower half as plain, so code 10 (line feed) stays plain although
        // the block scans below stop at it.
        for (int c = 0; c < 256; ++c) plain[c] = c < 0x80;
        plain['\t'] = plain[11] = plain[12] = plain['\r'] = false;
        plain['\\'] = plain['{'] = plain['}'] = false;
    }
};
constexpr TPlainTable kPlain;

bool IsQuoteOpen(char c) {
    switch (static_cast<unsigned char>(c)) {
        case '"': case '\'': case '`': case '~': case 0x93: case 0x94: case 0xAB: case 0xBB:
            return true;
        default:
            return false;
    }
}

// Both curly quotes close with 0x94 and both angle quotes with 0xBB, so a literal that opens with
// the closing form is accepted too; the other quotes close with themselves.
char QuoteCloseOf(char c) {
    switch (static_cast<unsigned char>(c)) {
        case 0x93: case 0x94: return static_cast<char>(0x94);
        case 0xAB: case 0xBB: return static_cast<char>(0xBB);
        default: return c;
    }
}

// Callers test their callback and come here before appending anything, so the buffer is unchanged
// when the exception leaves.
[[noreturn]] void NotAvailable(int formatId) {
    throw EIllegalFunctionUse("Format function " + FormatName(formatId) +
                              " cannot be written: its output is not available in this version");
}

}  // namespace

namespace {

// Eight bytes at a time: false when one of them may need escaping (a byte
// from 0x80, a control character, a backslash or a brace).
bool PlainWord(std::uint64_t w) {
    constexpr std::uint64_t kOnes = 0x0101010101010101ULL;
    constexpr std::uint64_t kHighs = 0x8080808080808080ULL;
    // Subtracting 1 from a zero byte borrows and sets its high bit, and ~x drops bytes whose high
    // bit was already set. A borrow can only start at a zero byte, so the yes or no answer is
    // exact even if the flagged position is not.
    const auto hasZeroByte = [&](std::uint64_t x) { return ((x - kOnes) & ~x & kHighs) != 0; };
    // XOR turns each byte equal to b into zero, which reduces the search for a character to the
    // zero-byte test.
    const auto hasByte = [&](unsigned char b) { return hasZeroByte(w ^ (kOnes * b)); };
    // The same trick with 0x20: 0x1F - 0x20 gives 0xFF, high bit set, while 0x20 - 0x20 gives
    // 0x00.
    const bool hasBelowSpace = ((w - kOnes * 0x20) & ~w & kHighs) != 0;
    return (w & kHighs) == 0 && !hasBelowSpace && !hasByte('\\') && !hasByte('{') && !hasByte('}');
}

// memcpy reads from any address without breaking alignment or aliasing rules; the caller
// guarantees eight readable bytes. The byte order does not matter, as PlainWord only answers for
// the word as a whole.
std::uint64_t Load8(const char* p) {
    std::uint64_t w;
    std::memcpy(&w, p, 8);
    return w;
}

#if defined(__SSE2__)
// The bytes of 16 that may need escaping, as a bit mask: a byte from 0x80
// or below a blank (both below 0x20 as signed bytes), a backslash, a brace.
unsigned SpecialMask16(const char* p) {
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
    // The compare is signed, so bytes from 0x80 count as negative and one test finds both them and
    // the control characters.
    const __m128i low = _mm_cmplt_epi8(v, _mm_set1_epi8(0x20));
    const __m128i specials = _mm_or_si128(_mm_cmpeq_epi8(v, _mm_set1_epi8('\\')),
                                          _mm_or_si128(_mm_cmpeq_epi8(v, _mm_set1_epi8('{')),
                                                       _mm_cmpeq_epi8(v, _mm_set1_epi8('}'))));
    return static_cast<unsigned>(_mm_movemask_epi8(_mm_or_si128(low, specials)));
}
#endif

// Where the first byte that may need escaping is, or text.size(): blocks of
// 16 (or 8) bytes, the last block overlapping the one before so that no
// byte past the text is read.
std::size_t PlainPrefix(std::string_view text) {
    const char* p = text.data();
    const std::size_t n = text.size();
    std::size_t i = 0;
#if defined(__SSE2__)
    if (n >= 16) {
        // Bit k of the mask stands for byte i + k, so the lowest set bit is the first hit;
        // __builtin_ctz is undefined for 0, hence the test before it.
        for (; i + 16 <= n; i += 16)
            if (const unsigned m = SpecialMask16(p + i)) return i + static_cast<std::size_t>(__builtin_ctz(m));
        // The last bytes: the block that ends with the text, the bytes
        // already looked at shifted out.
        if (i < n) {
            // With n = 20 the loop ends at i = 16, the block starts at byte 4 and the shift is 12,
            // so bit 0 stands for byte 16 again and i plus the bit number is the right position.
            if (const unsigned m = SpecialMask16(p + n - 16) >> (16 - (n - i)))
                return i + static_cast<std::size_t>(__builtin_ctz(m));
        }
        return n;
    }
#endif
    if (n >= 8) {
        for (; i + 8 <= n; i += 8)
            if (!PlainWord(Load8(p + i))) break;
        // Reached with i + 8 > n only when every full word was plain. For n = 13, i is 8 and the
        // word at 5 covers bytes 5 to 12. After a break i + 8 <= n still holds, so the byte loop
        // below takes over at the word that failed.
        if (i + 8 > n && (i == n || PlainWord(Load8(p + n - 8)))) return n;
    }
    // Finds the exact byte in a word that failed, and handles texts shorter than eight bytes. The
    // table lets a line feed pass here, where the block tests do not.
    for (; i < n; ++i)
        if (!kPlain.plain[static_cast<unsigned char>(p[i])]) return i;
    return n;
}

}  // namespace

void AppendEscapedRtf(std::string& out, std::string_view text) {
    static const char kHex[] = "0123456789ABCDEF";
    // Most values need no escaping at all: they go in one append.
    std::size_t i = PlainPrefix(text);
    // An empty text also ends here, since the prefix length and the size are both 0.
    if (i == text.size()) {
        out.append(text);
        return;
    }
    // The run starts at 0, not at i, because the plain prefix has not been copied yet. For "a{b"
    // the loop appends "a" and "\{", sets runStart to 2, and the append after the loop adds "b".
    std::size_t runStart = 0;
    for (; i < text.size(); ++i) {
        const unsigned char c = static_cast<unsigned char>(text[i]);
        // The scan may have stopped at a byte that needs no escape, such as a line feed; it simply
        // stays in the current run.
        if (kPlain.plain[c]) continue;
        out.append(text.data() + runStart, i - runStart);
        runStart = i + 1;
        switch (c) {
            // The blank after the control word ends it and is swallowed by the RTF reader; without
            // it a following letter would be read as part of the word.
            case '\t': out += "\\tab "; break;
            case 11: out += "\\line "; break;
            case 12: out += "\\page "; break;
            case '\r': out += "\\par "; break;
            case '\\': out += "\\\\"; break;
            case '{': out += "\\{"; break;
            case '}': out += "\\}"; break;
            default:
                out += "\\'";
                // High half first: 0xE9 becomes \'E9.
                out += kHex[c >> 4];
                out += kHex[c & 15];
        }
    }
    out.append(text.data() + runStart, text.size() - runStart);
}

std::string EscapeRtf(std::string_view text) {
    std::string out;
    out.reserve(text.size() + 8);
    AppendEscapedRtf(out, text);
    return out;
}

bool IsDateFieldType(int fieldType) {
    const auto t = static_cast<TFieldType>(fieldType);
    return t == TFieldType::ftDate || t == TFieldType::ftTime || t == TFieldType::ftDateTime;
}

void TValueOutput::WriteText(std::string& out, std::string_view value,
                             std::string_view formatting) const {
    out += fLangPrefix;
    AppendEscapedRtf(out, value);
    // Appended without escaping, so the formatting text must already be valid RTF.
    if (!formatting.empty()) out.append(formatting);
}

void TValueOutput::WriteHyperlink(std::string& out, std::string_view value,
                                  std::string_view formatting) const {
    std::string_view address = value, shown = value;
    // The first bar splits address from shown text: "a|b|c" links to "a" and shows "b|c". A value
    // that begins with a bar gives an empty address and an empty text.
    if (const std::size_t bar = value.find('|'); bar != std::string_view::npos) {
        if (bar == 0) {
            address = shown = std::string_view();
        } else {
            address = value.substr(0, bar);
            shown = value.substr(bar + 1);
        }
    }
    // Covers "a|", where nothing follows the bar: the address is shown instead.
    if (shown.empty()) shown = address;
    // The language is set inside both groups, the instruction and the result, so fLangPrefix is
    // not written here.
    out += "{\\field{\\*\\fldinst {\\lang";
    out += fSettings.LangText;
    out += " HYPERLINK \"";
    AppendEscapedRtf(out, address);
    out += "\" }}{\\fldrslt \\lang";
    out += fSettings.LangText;
    out += ' ';
    AppendEscapedRtf(out, shown);
    out += "}}";
    out.append(formatting);
}

std::string TValueOutput::NumberText(std::string_view value, const TFormatSpec& format) const {
    return FormatNumber(value, format, fSettings.NumericFormatClearZero, FormatSettings());
}

std::string TValueOutput::DatePictureOf(std::string_view reference) const {
    const std::string_view ref = text::Trim(reference);
    if (ref.empty()) return std::string();
    // A literal needs at least one character between its quotes; a lone pair is looked up as a
    // variable name. So is a text with the closing quote inside, such as "a"b".
    if (ref.size() > 2 && IsQuoteOpen(ref.front())) {
        const char close = QuoteCloseOf(ref.front());
        const std::string_view inner = ref.substr(1, ref.size() - 2);
        if (ref.back() == close && inner.find(close) == std::string_view::npos)
            return std::string(inner);
    }
    if (!fVariable)
        throw EIOError("Get variable: report variable not found: " + std::string(ref));
    return fVariable(std::string(ref));
}

std::string TValueOutput::DatePicture(const TFormatSpec& format) const {
    // For FDTM the format's Width holds the string-pool index of the picture, not a width. Without
    // a pool lookup the picture is empty.
    return DatePictureOf(fPool ? fPool(format.Width) : std::string());
}

std::string TValueOutput::BooleanText(std::string_view value) const {
    // The configured text must match exactly, while "true" matches in any case. Everything else,
    // the empty text included, becomes FalseValue.
    if (value == fSettings.TrueValue || text::UpperCaseAscii(value) == "TRUE")
        return fSettings.TrueValue;
    return fSettings.FalseValue;
}

void TValueOutput::WriteValue(std::string& out, std::string_view value, const TFormatSpec& format,
                              std::string_view formatting) const {
    switch (format.FormatId) {
        case fmtNOFORMAT:
            WriteText(out, value, formatting);
            return;
        case fmtFEXP: case fmtFFIX: case fmtFNUM: case fmtFCUR: case fmtFFIXR: case fmtFNUMR:
            WriteText(out, NumberText(value, format), formatting);
            return;
        case fmtFDTM: {
            // The picture is fetched before the value is parsed, and both before WriteText, so a
            // failure in either leaves the buffer unchanged.
            const std::string picture = DatePicture(format);
            const text::TDateTime dt = text::StrToDateTime(value, FormatSettings());
            WriteText(out, text::FormatDateTime(picture, dt, FormatSettings()), formatting);
            return;
        }
        case fmtFBOOL:
            WriteText(out, BooleanText(value), formatting);
            return;
        case fmtFLNK:
            WriteHyperlink(out, value, formatting);
            return;
        case fmtFIMG:
            if (!fPictureFile) NotAvailable(fmtFIMG);
            fPictureFile(out, std::string(value), format);
            out.append(formatting);
            return;
        case fmtFRTF:
            if (!fFragment) NotAvailable(fmtFRTF);
            fFragment(out, std::string(value));
            out.append(formatting);
            return;
        // A format id without a case of its own falls back to unformatted text.
        default:
            WriteText(out, value, formatting);
    }
}

TValueOutput::TPlainField TValueOutput::PlainFieldOf(TFieldType type, const TFormatSpec& format) {
    // These need more than their own text: a graphic goes to the picture writer and a Boolean is
    // shown with the configured words.
    if (format.FormatId != fmtNOFORMAT || type == TFieldType::ftGraphic || type == TFieldType::ftBoolean)
        return TPlainField::No;
    return IsDateFieldType(static_cast<int>(type)) ? TPlainField::Date : TPlainField::Other;
}

bool TValueOutput::WritePlainFieldValue(std::string& out, const TField& field, TPlainField plain,
                                        std::string_view formatting) const {
    // A text, number or date without a format, its text made without a
    // string (WriteFieldValue's general path gives the same).
    char buf[TField::kShortTextChars];
    std::size_t length = 0;
    switch (plain) {
        case TPlainField::Date:
            if (field.ShortText(buf, length)) {
                // As below: cut at the first blank when it comes after position 8.
                std::size_t blank = 0;
                while (blank < length && buf[blank] != ' ') ++blank;
                // blank is a zero-based index, so the cut needs 8 or more: "01.02.2024 10:30" has
                // it at 10 and loses the time, "10:30 AM" has it at 5 and stays whole.
                WriteText(out, std::string_view(buf, blank < length && blank + 1 > 8 ? blank : length), formatting);
                return true;
            }
            return false;
        case TPlainField::Other: {
            std::string_view view;
            if (field.TextView(view)) {
                WriteText(out, text::TrimRight(view), formatting);
                return true;
            }
            if (field.ShortText(buf, length)) {
                WriteText(out, text::TrimRight(std::string_view(buf, length)), formatting);
                return true;
            }
            return false;
        }
        case TPlainField::No: break;
    }
    return false;
}

void TValueOutput::WriteFieldValue(std::string& out, TField& field, const TFormatSpec& format,
                                   std::string_view formatting) const {
    const TFieldType type = field.DataType();
    if (WritePlainFieldValue(out, field, PlainFieldOf(type, format), formatting)) return;
    // Tested before the text formats, so a graphic field goes to the picture writer whatever its
    // format.
    if (format.FormatId == fmtFIMG || type == TFieldType::ftGraphic) {
        if (!fPictureField) NotAvailable(fmtFIMG);
        fPictureField(out, field, format);
        out.append(formatting);
        return;
    }
    if (format.FormatId == fmtFLNK) {
        WriteHyperlink(out, field.AsString(), formatting);
        return;
    }
    if (format.FormatId == fmtFRTF) {
        if (!fFragment) NotAvailable(fmtFRTF);
        fFragment(out, field.AsString());
        out.append(formatting);
        return;
    }
    // From here the type outranks the format: a Boolean field ignores a number or date format.
    if (type == TFieldType::ftBoolean) {
        WriteText(out, field.AsBoolean() ? fSettings.TrueValue : fSettings.FalseValue, formatting);
        return;
    }
    if (IsDateFieldType(static_cast<int>(type))) {
        if (format.FormatId == fmtFDTM) {
            const std::string picture = DatePicture(format);
            // Uses the field's date-time value directly, so no text has to be parsed back as in
            // WriteValue.
            WriteText(out, text::FormatDateTime(picture, field.AsDateTime(), FormatSettings()),
                      formatting);
            return;
        }
        // A date-time shows only its date: cut at a blank after position 8.
        const auto dateOnly = [](std::string_view s) {
            if (const std::size_t blank = s.find(' '); blank != std::string_view::npos && blank + 1 > 8)
                s = s.substr(0, blank);
            return s;
        };
        // Reached by a date field with some other format, which is ignored, or when the plain path
        // could not make the text.
        char buf[TField::kShortTextChars];
        std::size_t length = 0;
        if (field.ShortText(buf, length)) {
            WriteText(out, dateOnly(std::string_view(buf, length)), formatting);
            return;
        }
        const std::string s = field.AsString();
        WriteText(out, dateOnly(s), formatting);
        return;
    }
    std::string_view view;
    // Cheapest source first: a view of the field's text, then the stack buffer, then a string.
    // Trailing blanks are trimmed in all three cases.
    if (field.TextView(view)) {
        WriteValue(out, text::TrimRight(view), format, formatting);
        return;
    }
    char buf[TField::kShortTextChars];
    std::size_t length = 0;
    if (field.ShortText(buf, length)) {
        WriteValue(out, text::TrimRight(std::string_view(buf, length)), format, formatting);
        return;
    }
    std::string s = field.AsString();
    s.resize(text::TrimRight(s).size());
    WriteValue(out, s, format, formatting);
}

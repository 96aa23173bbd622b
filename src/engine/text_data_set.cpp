#include "engine/text_data_set.h"

#include <algorithm>
#include <bit>
#include <cerrno>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <new>
#include <stdexcept>
#include <string_view>
#include <unordered_set>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "engine/errors.h"
#include "engine/limits.h"
#include "engine/memtable.h"
#include "platform/platform.h"
#include "text/conversions.h"
#include "text/cp1252.h"

namespace {

// The scanners below read whole blocks of 16 bytes and so up to 16 bytes
// past the end of the text; the data set keeps that many zero bytes there.

inline bool IsBreak(char c)
{
    return c == '\r' || c == '\n';
}

// TAB, CR or LF: what ends a value.
inline bool IsDelimiter(char c)
{
    constexpr std::uint32_t kDelimiters = (1u << '\t') | (1u << '\r') | (1u << '\n');
    const auto u = static_cast<unsigned char>(c);
    return u <= '\r' && ((kDelimiters >> u) & 1u) != 0;
}

inline bool IsDigit(char c)
{
    return static_cast<unsigned char>(c - '0') < 10;
}

// The first TAB, CR or LF from p on, or end.
inline const char* FindDelimiter(const char* p, const char* end)
{
#if defined(__SSE2__)
    const __m128i tab = _mm_set1_epi8('\t');
    const __m128i cr = _mm_set1_epi8('\r');
    const __m128i lf = _mm_set1_epi8('\n');
    for (; p < end; p += 16) {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
        const __m128i hit =
            _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(v, tab), _mm_cmpeq_epi8(v, cr)), _mm_cmpeq_epi8(v, lf));
        const unsigned mask = static_cast<unsigned>(_mm_movemask_epi8(hit));
        if (mask != 0) {
            const char* found = p + __builtin_ctz(mask);
            return found < end ? found : end;
        }
    }
    return end;
#else
    for (; p < end; ++p)
        if (*p == '\t' || *p == '\r' || *p == '\n')
            return p;
    return end;
#endif
}

// The number of lines from p to end that are not empty: of the bytes that
// are no CR or LF, those after a CR or LF. The byte before p must be one
// (the break that ends the header).
std::size_t CountRecords(const char* p, const char* end)
{
    std::size_t count = 0;
#if defined(__SSE2__)
    const __m128i cr = _mm_set1_epi8('\r');
    const __m128i lf = _mm_set1_epi8('\n');
    const __m128i zero = _mm_setzero_si128();
    while (end - p >= 16) {
        // Up to 255 blocks counted in bytes, then added up.
        const std::size_t blocks = std::min<std::size_t>(255, static_cast<std::size_t>(end - p) / 16);
        const char* const stop = p + 16 * blocks;
        __m128i counts = zero;
        for (; p < stop; p += 16) {
            const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
            const __m128i before = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p - 1));
            const __m128i isBreak = _mm_or_si128(_mm_cmpeq_epi8(v, cr), _mm_cmpeq_epi8(v, lf));
            const __m128i afterBreak = _mm_or_si128(_mm_cmpeq_epi8(before, cr), _mm_cmpeq_epi8(before, lf));
            counts = _mm_sub_epi8(counts, _mm_andnot_si128(isBreak, afterBreak));  // a match is -1
        }
        const __m128i sums = _mm_sad_epu8(counts, zero);
        count += static_cast<std::size_t>(_mm_cvtsi128_si32(sums)) +
                 static_cast<std::size_t>(_mm_extract_epi16(sums, 4));
    }
#endif
    for (; p < end; ++p)
        if (!IsBreak(*p) && IsBreak(p[-1]))
            ++count;
    return count;
}

// Past the line break at p (CR LF counts as one).
inline const char* SkipBreak(const char* p, const char* end)
{
    return *p == '\r' && p + 1 < end && p[1] == '\n' ? p + 2 : p + 1;
}

// A whole number of a date or a time: plain digits are read here, anything
// else as StrToInt64 reads it (or rejects it).
int DatePart(std::string_view digits)
{
    int n = 0;
    for (const char c : digits) {
        if (c < '0' || c > '9')
            return static_cast<int>(text::StrToInt64(digits));
        n = n * 10 + (c - '0');
    }
    return n;
}

// A large block is a mapping of its own, at a 2 MiB boundary and asked to
// be backed by huge pages where the system has them (platform::MapHugeBlock):
// one fault, one page to clear and to free for each whole 2 MiB in it
// instead of 512 of them.
constexpr std::size_t kHugePage = std::size_t(2) << 20;

using platform::Prefault;

[[noreturn]] void ThrowNotBoolean(std::string_view v)
{
    throw EConvertError("'" + std::string(v) + "' is not a valid boolean value");
}

// The kept text of a number read from its plain text, ±whole / 10^decimals
// with at most 15 digits: the digits without the zeros at the end of the
// decimals, the sign and the count of decimals left, when that count is at
// most four (the text FloatToStr gives such a value is then those digits,
// text::DecimalDigitsToChars); 0 otherwise, and for zero.
inline std::uint64_t ShortNumber(bool negative, std::uint64_t whole, std::size_t decimals)
{
    while (decimals > 0 && whole % 10 == 0) {
        whole /= 10;
        --decimals;
    }
    if (whole == 0 || decimals > 4)
        return 0;
    return whole << 4 | (negative ? 8u : 0u) | decimals;
}

// The kept parts of a date: year, month and day in one number (never 0).
inline std::uint32_t ShortDate(int year, int month, int day)
{
    return static_cast<std::uint32_t>(year) << 9 | static_cast<std::uint32_t>(month) << 5 |
           static_cast<std::uint32_t>(day);
}

// The readers of the values as they are most often written, straight from
// the text. Each reads a prefix of a value that holds no TAB, CR or LF, and
// relies on the zero bytes after the text: a zero ends every one of them.

// A number written plainly from p on ([-]digits[.digits], at most 15
// digits) that ends the value (at a TAB, CR, LF or at end): its value, as
// ReadPlainNumber reads it, and p moved past it. Otherwise false, and p
// moved past the part read (a part of the value).
// The digits from q on as a whole number (wrapping around past 19 of them)
// and q moved past them; the count of digits.
inline std::size_t ScanDigits(const char*& q, std::uint64_t& whole)
{
    const char* const first = q;
    while (IsDigit(*q))
        whole = whole * 10 + static_cast<unsigned char>(*q++ - '0');
    return static_cast<std::size_t>(q - first);
}

inline bool ScanPlainNumber(const char*& p, const char* end, double& value, std::uint64_t& shortForm)
{
    static constexpr double kPowers[] = {1, 1e1, 1e2, 1e3, 1e4, 1e5, 1e6, 1e7, 1e8,
                                         1e9, 1e10, 1e11, 1e12, 1e13, 1e14, 1e15};
    const char* q = p;
    const bool negative = *q == '-';
    q += negative;
    // Too many digits wrap around; such a number is refused below.
    std::uint64_t whole = 0;
    const std::size_t digits = ScanDigits(q, whole);
    std::size_t decimals = 0;
    bool point = false;
    if (*q == '.') {
        point = true;
        ++q;
        decimals = ScanDigits(q, whole);
    }
    p = q;
    if ((q != end && !IsDelimiter(*q)) || digits == 0 || (point && decimals == 0) || digits + decimals > 15)
        return false;
    value = static_cast<double>(whole) / kPowers[decimals];
    if (negative)
        value = -value;
    shortForm = ShortNumber(negative, whole, decimals);
    return true;
}

// A whole number written plainly from p on ([-]digits, at most 18 digits)
// that ends the value: its value, as StrToInt64 reads it, and p moved past
// it. Otherwise false, and p moved past the part read.
inline bool ScanPlainInteger(const char*& p, const char* end, std::int64_t& value)
{
    const char* q = p;
    const bool negative = *q == '-';
    q += negative;
    std::uint64_t whole = 0;
    const std::size_t digits = ScanDigits(q, whole);
    p = q;
    if ((q != end && !IsDelimiter(*q)) || digits == 0 || digits > 18)
        return false;
    const auto magnitude = static_cast<std::int64_t>(whole);
    value = negative ? -magnitude : magnitude;
    return true;
}

// The 10 bytes at p written YYYY-MM-DD in digits, a day of the calendar
// (years 1 to 9999): its date, as EncodeDate gives it. False for anything
// else.
inline bool PlainDate(const char* p, double& value, std::uint32_t& parts)
{
    // The date as 8 + 2 bytes, the first in the lowest byte.
    std::uint64_t head = 0;
    std::uint16_t tail = 0;
    if constexpr (std::endian::native == std::endian::little) {
        std::memcpy(&head, p, 8);
        std::memcpy(&tail, p + 8, 2);
    } else {
        for (int i = 0; i < 8; ++i)
            head |= static_cast<std::uint64_t>(static_cast<unsigned char>(p[i])) << (8 * i);
        tail = static_cast<std::uint16_t>(static_cast<unsigned char>(p[8]) |
                                          static_cast<unsigned>(static_cast<unsigned char>(p[9])) << 8);
    }
    // Less "0000-00-" and "00": a digit is then 0..9, a '-' in its place 0.
    const std::uint64_t h = head ^ 0x2D30302D30303030u;
    const auto t = static_cast<std::uint16_t>(tail ^ 0x3030u);
    constexpr std::uint64_t kHigh = 0xF0F0F0F0F0F0F0F0u;
    constexpr std::uint64_t kSix = 0x0606060606060606u;
    const std::uint64_t notDigits = (h & kHigh) | ((h + kSix) & kHigh) | (t & 0xF0F0u) | ((t + 0x0606u) & 0xF0F0u);
    if (notDigits != 0 || (h & 0xFF0000FF00000000u) != 0)
        return false;
    // Each byte times 10 plus the next one (no byte overflows): bytes 0, 2
    // and 5 are then the two-digit numbers that start there.
    const std::uint64_t pairs = h * 10 + (h >> 8);
    const int year = static_cast<int>(pairs & 0xFF) * 100 + static_cast<int>((pairs >> 16) & 0xFF);
    const int month = static_cast<int>((pairs >> 40) & 0xFF);
    const int day = (t & 0xFF) * 10 + (t >> 8);
    static constexpr int kMonthDays[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    static constexpr int kDaysBefore[12] = {0, 31, 59, 90, 120, 151, 181, 212, 243, 273, 304, 334};
    if (year == 0 || month == 0 || month > 12 || day == 0)
        return false;
    const bool leap = year % 4 == 0 && (year % 100 != 0 || year % 400 == 0);
    if (day > kMonthDays[month - 1] + (month == 2 && leap))
        return false;
    // Days from 1 January of year 1 (day 1) on; 30 December 1899 is day 693594.
    const int y = year - 1;
    const int days = 365 * y + y / 4 - y / 100 + y / 400 + kDaysBefore[month - 1] + (month > 2 && leap) + day;
    value = static_cast<double>(days - 693594);
    parts = ShortDate(year, month, day);
    return true;
}

} // namespace

// ---------------------------------------------------------------- TTextField

TTextField::TTextField(TTextDataSet* dataSet, std::string name, TFieldType type)
    : m_set(dataSet), m_name(std::move(name)), m_type(type)
{
    switch (type) {
    case TFieldType::ftString: m_kind = TFieldValue::TKind::Text; break;
    case TFieldType::ftInteger: m_kind = TFieldValue::TKind::Int; break;
    case TFieldType::ftBoolean: m_kind = TFieldValue::TKind::Bool; break;
    default: m_kind = TFieldValue::TKind::Float; break;
    }
}

TDataSet* TTextField::DataSet() const
{
    return m_set;
}

TFieldValue TTextField::Current() const
{
    const int record = m_set->m_at.Cur;
    if (record < 0 || record >= m_set->m_records)
        return {};
    const auto r = static_cast<std::size_t>(record);
    switch (m_kind) {
    case TFieldValue::TKind::Text: {
        const TSpan& span = m_text[r];
        if (span.Length == kNullText)
            return {};
        return TFieldValue::OfText(std::string_view(m_set->m_data.Data() + span.Offset, span.Length));
    }
    case TFieldValue::TKind::Int: return m_nulls[r] ? TFieldValue{} : TFieldValue::OfInt(m_ints[r]);
    case TFieldValue::TKind::Float: return m_nulls[r] ? TFieldValue{} : TFieldValue::OfFloat(m_floats[r]);
    case TFieldValue::TKind::Bool: return m_nulls[r] ? TFieldValue{} : TFieldValue::OfBool(m_bools[r] != 0);
    case TFieldValue::TKind::Null: break;
    }
    return {};
}

std::string TTextField::AsString() const
{
    return field_value::AsString(Current(), m_type, m_set->m_fs);
}

bool TTextField::TextView(std::string_view& text) const
{
    return field_value::TextView(Current(), text);
}

bool TTextField::ShortText(char* buf, std::size_t& length) const
{
    // A value kept as read is shown from its digits or parts.
    const int record = m_set->m_at.Cur;
    if (record >= 0 && record < m_set->m_records) {
        const auto r = static_cast<std::size_t>(record);
        if (m_shortNumbers && m_shortNumbers[r] != 0 && !m_nulls[r]) {
            const std::uint64_t kept = m_shortNumbers[r];
            length = text::DecimalDigitsToChars((kept & 8) != 0, kept >> 4, static_cast<int>(kept & 7),
                                                m_set->m_fs.DecimalSeparator, buf);
            return true;
        }
        if (m_shortDates && m_shortDates[r] != 0 && !m_nulls[r]) {
            const std::uint32_t kept = m_shortDates[r];
            length = text::DatePartsToShortChars(static_cast<int>(kept >> 9), static_cast<int>((kept >> 5) & 15),
                                                 static_cast<int>(kept & 31), m_set->m_fs, buf);
            if (length > 0)
                return true;
        }
    }
    return field_value::ShortText(Current(), m_type, m_set->m_fs, buf, length);
}

std::int64_t TTextField::AsLargeInt() const
{
    return field_value::AsLargeInt(Current());
}

double TTextField::AsFloat() const
{
    return field_value::AsFloat(Current(), m_set->m_fs);
}

bool TTextField::AsBoolean() const
{
    return field_value::AsBoolean(Current());
}

text::TDateTime TTextField::AsDateTime() const
{
    return field_value::AsDateTime(Current(), m_name, m_set->m_fs);
}

std::string TTextField::AsBlob() const
{
    return field_value::AsBlob(Current(), m_type);
}

void TTextField::ForgetShortText(std::size_t r)
{
    if (m_shortNumbers)
        m_shortNumbers[r] = 0;
    if (m_shortDates)
        m_shortDates[r] = 0;
}

void TTextField::SetNull(std::size_t r)
{
    ForgetShortText(r);
    switch (m_kind) {
    case TFieldValue::TKind::Text: m_text[r] = {0, kNullText}; return;
    case TFieldValue::TKind::Int: m_ints[r] = 0; break;
    case TFieldValue::TKind::Float: m_floats[r] = 0; break;
    case TFieldValue::TKind::Bool: m_bools[r] = 0; break;
    case TFieldValue::TKind::Null: break;
    }
    m_nulls[r] = 1;
}

// A text value is kept as it is, the empty one too; an empty value of any
// other type is null.
void TTextField::SetValue(std::size_t r, std::string_view v, const text::TFormatSettings& numbers)
{
    ForgetShortText(r);
    if (m_kind == TFieldValue::TKind::Text) {
        m_text[r] = {static_cast<std::uint64_t>(v.data() - m_set->m_data.Data()), v.size()};
        return;
    }
    if (v.empty()) {
        SetNull(r);
        return;
    }
    switch (m_type) {
    case TFieldType::ftInteger: m_ints[r] = text::StrToInt64(v); break;
    case TFieldType::ftBoolean: {
        const bool isTrue = text::SameTextAscii(v, "true");
        if (!isTrue && !text::SameTextAscii(v, "false"))
            ThrowNotBoolean(v);
        m_bools[r] = isTrue ? 1 : 0;
        break;
    }
    // A date field keeps the day alone, a date and time field the time too
    // (a date without a time is a whole day already).
    case TFieldType::ftDate: {
        const text::TDateTime date = TTextDataSet::ParseDataDate(v);
        m_floats[r] = v.size() == 10 ? date : std::floor(date);
        break;
    }
    case TFieldType::ftDateTime: m_floats[r] = TTextDataSet::ParseDataDate(v); break;
    default: {
        double number = 0;
        if (!TTextDataSet::ReadPlainNumber(v, number))
            number = text::StrToFloat(v, numbers);
        m_floats[r] = number;
        break;
    }
    }
    m_nulls[r] = 0;
}

// ---------------------------------------------------------------- TTextDataSet

void TTextDataSet::TBlock::Free()
{
    if (m_mapped > 0) {
        platform::UnmapBlock(m_data, m_mapped);
        m_data = nullptr;
        m_mapped = 0;
        return;
    }
    std::free(m_data);
    m_data = nullptr;
}

void TTextDataSet::TBlock::Resize(std::size_t bytes, std::size_t keep)
{
    if (m_mapped >= bytes)
        return;
    if (bytes >= kHugePage) {
        std::size_t length = 0;
        if (char* const mapped = platform::MapHugeBlock(bytes, length)) {
            if (keep > 0)
                std::memcpy(mapped, m_data, keep);
            Free();
            m_data = mapped;
            m_mapped = length;
            return;
        }
    }
    if (m_mapped > 0) {
        // A mapping that can grow no more: on in the heap.
        char* const moved = static_cast<char*>(std::malloc(bytes));
        if (!moved)
            throw std::bad_alloc();
        std::memcpy(moved, m_data, keep);
        Free();
        m_data = moved;
        Prefault(moved + keep, bytes - keep);
        return;
    }
    char* const grown = static_cast<char*>(std::realloc(m_data, bytes));
    if (!grown)
        throw std::bad_alloc();
    m_data = grown;
    Prefault(grown + keep, bytes - keep);
}

TTextDataSet::TTextDataSet(std::string name, text::TFormatSettings formatSettings)
    : m_name(std::move(name)), m_fs(std::move(formatSettings))
{
}

TTextDataSet::~TTextDataSet() = default;

std::unique_ptr<TTextDataSet> TTextDataSet::LoadFromFile(std::string name, const std::string& path,
                                                         text::TFormatSettings formatSettings)
{
    const std::string shown = text::Utf8ToCp1252Lossy(path);
    std::unique_ptr<TTextDataSet> set(new TTextDataSet(std::move(name), std::move(formatSettings)));
    {
        platform::TReadFile file(platform::PathFromUtf8(path));
        if (!file.IsOpen())
            throw EIOError("Can't read data file " + shown);
        // Room for the whole file and one byte more, so that the read that
        // finds the end needs no more room; a file that grows meanwhile is
        // read on to its new end.
        // A file above the limit is refused before it is read, and one that
        // grows past it while it is read as soon as it does.
        constexpr auto cap = static_cast<std::size_t>(engine_limits::kMaxDataFileSize);
        const auto tooLarge = [&] {
            return EConvertError("Data file " + shown + " is larger than " + std::to_string(cap) + " bytes");
        };
        std::size_t capacity = std::size_t(1) << 16;
        if (const std::size_t known = file.KnownSize(); known > cap)
            throw tooLarge();
        else if (known > 0)
            capacity = known + 1;
        set->m_data.Resize(capacity + kPadding, 0);
        std::size_t size = 0;
        for (;;) {
            if (size == capacity) {
                // Room for one byte past the limit at most: the read that
                // passes it is the last.
                capacity = std::min(capacity * 2, cap + 1);
                set->m_data.Resize(capacity + kPadding, size);
            }
            const std::size_t want = std::min<std::size_t>(capacity - size, std::size_t(1) << 30);
            std::size_t got = 0;
            if (!file.Read(set->m_data.Data() + size, want, got))
                throw EIOError("Can't read data file " + shown);
            if (got == 0)
                break;
            size += got;
            if (size > cap)
                throw tooLarge();
        }
        set->m_size = size;
        std::memset(set->m_data.Data() + size, 0, kPadding);
    }
    set->Parse(shown);
    return set;
}

std::unique_ptr<TTextDataSet> TTextDataSet::LoadFromText(std::string name, std::string_view text,
                                                         const std::string& source,
                                                         text::TFormatSettings formatSettings)
{
    std::unique_ptr<TTextDataSet> set(new TTextDataSet(std::move(name), std::move(formatSettings)));
    set->m_data.Resize(text.size() + kPadding, 0);
    char* const data = set->m_data.Data();
    if (!text.empty())
        std::memcpy(data, text.data(), text.size());
    std::memset(data + text.size(), 0, kPadding);
    set->m_size = text.size();
    set->Parse(source);
    return set;
}

void TTextDataSet::AddField(const std::string& name, TFieldType type)
{
    field_value::CheckNewFieldName(*this, m_name, name);
    m_fields.push_back(std::unique_ptr<TTextField>(new TTextField(this, name, type)));
}

void TTextDataSet::AllocateColumns(std::size_t records, const std::string& source)
{
    if (records == 0)
        return;
    // Every array at a 64-byte boundary.
    constexpr std::size_t kAlign = 64;
    const auto rounded = [](std::size_t bytes) { return (bytes + kAlign - 1) & ~(kAlign - 1); };
    // The kept texts: a number's of a float or currency field, a date's of a date field.
    const auto shortWidth = [](const TTextField& f) -> std::size_t {
        switch (f.m_type) {
        case TFieldType::ftFloat:
        case TFieldType::ftCurrency: return sizeof(std::uint64_t);
        case TFieldType::ftDate: return sizeof(std::uint32_t);
        default: return 0;
        }
    };
    const auto widths = [](const TTextField& f, std::size_t& value, std::size_t& nulls) {
        nulls = 1;
        switch (f.m_kind) {
        case TFieldValue::TKind::Text: value = sizeof(TTextField::TSpan); nulls = 0; break;
        case TFieldValue::TKind::Int: value = sizeof(std::int64_t); break;
        case TFieldValue::TKind::Float: value = sizeof(double); break;
        case TFieldValue::TKind::Bool: value = sizeof(std::uint8_t); break;
        case TFieldValue::TKind::Null: value = 0; nulls = 0; break;
        }
    };
    // records is at most INT_MAX and a width at most 16 bytes: no part
    // overflows, their sum might.
    std::size_t total = kAlign;
    for (const auto& f : m_fields) {
        std::size_t value = 0, nulls = 0;
        widths(*f, value, nulls);
        const std::size_t bytes =
            rounded(records * value) + rounded(records * nulls) + rounded(records * shortWidth(*f));
        if (bytes > SIZE_MAX - total)
            throw std::bad_alloc();
        total += bytes;
    }
    // Every record has a place for every field, whether its line has the
    // value or not: a short file with a long header could ask for gigabytes.
    if (total > static_cast<std::size_t>(engine_limits::kMaxDataSetColumns))
        throw EConvertError("Data file " + source + " has more values than a data set can hold");
    m_columns.Resize(total, 0);
    char* at = reinterpret_cast<char*>(rounded(reinterpret_cast<std::uintptr_t>(m_columns.Data())));
    for (const auto& f : m_fields) {
        std::size_t value = 0, nulls = 0;
        widths(*f, value, nulls);
        switch (f->m_kind) {
        case TFieldValue::TKind::Text: f->m_text = reinterpret_cast<TTextField::TSpan*>(at); break;
        case TFieldValue::TKind::Int: f->m_ints = reinterpret_cast<std::int64_t*>(at); break;
        case TFieldValue::TKind::Float: f->m_floats = reinterpret_cast<double*>(at); break;
        case TFieldValue::TKind::Bool: f->m_bools = reinterpret_cast<std::uint8_t*>(at); break;
        case TFieldValue::TKind::Null: break;
        }
        at += rounded(records * value);
        if (nulls > 0) {
            f->m_nulls = reinterpret_cast<std::uint8_t*>(at);
            at += rounded(records * nulls);
        }
        if (const std::size_t width = shortWidth(*f); width > 0) {
            if (width == sizeof(std::uint64_t))
                f->m_shortNumbers = reinterpret_cast<std::uint64_t*>(at);
            else
                f->m_shortDates = reinterpret_cast<std::uint32_t*>(at);
            at += rounded(records * width);
        }
    }
}

void TTextDataSet::Parse(const std::string& source)
{
    const char* const begin = m_data.Data();
    const char* const end = begin + m_size;
    if (begin == end)
        throw EConvertError("Data file " + source + " has no header line");

    // The header: NAME or NAME:type at each TAB.
    const char* p = begin;
    while (p < end && !IsBreak(*p))
        ++p;
    const std::string_view header(begin, static_cast<std::size_t>(p - begin));
    // Every TAB ends a field name: the count is checked before the line is split.
    constexpr auto maxFields = static_cast<std::size_t>(engine_limits::kMaxDataFields);
    const auto tooManyFields = [&] {
        return EConvertError("Data file " + source + " has more than " + std::to_string(maxFields) + " fields");
    };
    if (static_cast<std::size_t>(std::count(header.begin(), header.end(), '\t')) > maxFields)
        throw tooManyFields();
    std::vector<std::string_view> names;
    TMemTable::SplitTabLine(header, names);
    if (names.size() > maxFields)
        throw tooManyFields();
    // The names seen so far, in upper case: one look-up a field, however many.
    std::unordered_set<std::string> seen;
    seen.reserve(names.size());
    for (const std::string_view column : names) {
        std::string fieldName(column);
        std::string type = "string";
        const std::size_t colon = column.rfind(':');
        if (colon != std::string_view::npos) {
            fieldName = std::string(column.substr(0, colon));
            type = text::LowerCaseAscii(std::string(column.substr(colon + 1)));
        }
        TFieldType ft;
        if (type == "string") ft = TFieldType::ftString;
        else if (type == "integer") ft = TFieldType::ftInteger;
        else if (type == "float") ft = TFieldType::ftFloat;
        else if (type == "currency") ft = TFieldType::ftCurrency;
        else if (type == "boolean") ft = TFieldType::ftBoolean;
        else if (type == "date") ft = TFieldType::ftDate;
        else if (type == "datetime") ft = TFieldType::ftDateTime;
        else
            throw EConvertError("Unknown field type '" + type + "' in data file " + source);
        if (fieldName.empty())
            throw EDatabaseError(m_name + ": Field name missing");
        if (!seen.insert(text::UpperCaseAscii(fieldName)).second)
            throw EDatabaseError(m_name + ": Duplicate field name '" + fieldName + "'");
        m_fields.push_back(std::unique_ptr<TTextField>(new TTextField(this, fieldName, ft)));
    }
    if (p < end)
        p = SkipBreak(p, end);

    // The arrays are made as large as the records at once; each record's
    // values are written in place.
    const std::size_t capacity = p < end ? std::min<std::size_t>(CountRecords(p, end), INT_MAX) : 0;
    AllocateColumns(capacity, source);

    // How each field is read: the values as they are most often written
    // straight from the text, any other by TTextField::SetValue.
    enum class TReader : std::uint8_t { Text, Integer, Number, Date, Other };
    struct TColumn {
        TReader reader;
        TTextField* field;
        void* values;
        std::uint8_t* nulls;
    };
    std::vector<TColumn> columns;
    columns.reserve(m_fields.size());
    for (const auto& f : m_fields) {
        TColumn column{TReader::Other, f.get(), nullptr, f->m_nulls};
        switch (f->m_type) {
        case TFieldType::ftString: column = {TReader::Text, f.get(), f->m_text, nullptr}; break;
        case TFieldType::ftInteger: column = {TReader::Integer, f.get(), f->m_ints, f->m_nulls}; break;
        case TFieldType::ftFloat:
        case TFieldType::ftCurrency: column = {TReader::Number, f.get(), f->m_floats, f->m_nulls}; break;
        // A date of 10 characters is the same day in a date field and in a
        // date and time field.
        case TFieldType::ftDate:
        case TFieldType::ftDateTime: column = {TReader::Date, f.get(), f->m_floats, f->m_nulls}; break;
        default: break;
        }
        columns.push_back(column);
    }

    // Record r's value from p on as written most often, straight into its
    // array: false when it is written otherwise. `at` moves past the part
    // read (the whole value when true).
    const auto readQuick = [begin, end](const TColumn& column, std::size_t r, const char* p, const char*& at) {
        switch (column.reader) {
        case TReader::Text:
            at = FindDelimiter(p, end);
            static_cast<TTextField::TSpan*>(column.values)[r] = {static_cast<std::uint64_t>(p - begin),
                                                                  static_cast<std::uint64_t>(at - p)};
            return true;
        case TReader::Integer: {
            std::int64_t whole = 0;
            if (!ScanPlainInteger(at, end, whole))
                return false;
            static_cast<std::int64_t*>(column.values)[r] = whole;
            break;
        }
        case TReader::Number: {
            double number = 0;
            std::uint64_t shortForm = 0;
            if (!ScanPlainNumber(at, end, number, shortForm))
                return false;
            static_cast<double*>(column.values)[r] = number;
            column.field->m_shortNumbers[r] = shortForm;
            break;
        }
        case TReader::Date: {
            double date = 0;
            std::uint32_t parts = 0;
            if (!PlainDate(p, date, parts) || (p + 10 != end && !IsDelimiter(p[10])))
                return false;
            static_cast<double*>(column.values)[r] = date;
            if (column.field->m_shortDates)
                column.field->m_shortDates[r] = parts;
            at = p + 10;
            break;
        }
        case TReader::Other: return false;
        }
        column.nulls[r] = 0;
        return true;
    };

    // The records: values at TABs as TMemTable::SplitTabLine has them (a TAB
    // at the end of a line starts no value, an empty line is no record);
    // values a line lacks are null, values past the last field are ignored.
    const text::TFormatSettings numbers = text::TFormatSettings::EnglishUS();
    const std::size_t count = columns.size();
    std::size_t r = 0;
    while (p < end) {
        if (IsBreak(*p)) {
            p = SkipBreak(p, end);
            continue;
        }
        if (r == capacity) {
            if (capacity == INT_MAX)
                throw EConvertError("Data file " + source + " has more records than a data set can hold");
            throw std::logic_error("TTextDataSet: more records than counted");
        }
        std::size_t c = 0;
        for (;;) {
            const char* valueEnd = p;
            if (c < count) {
                const TColumn& column = columns[c];
                if (!readQuick(column, r, p, valueEnd)) {
                    valueEnd = FindDelimiter(valueEnd, end);
                    column.field->SetValue(r, std::string_view(p, static_cast<std::size_t>(valueEnd - p)), numbers);
                }
            } else {
                valueEnd = FindDelimiter(p, end);
            }
            ++c;
            if (valueEnd == end || *valueEnd != '\t') {
                p = valueEnd;
                break;
            }
            p = valueEnd + 1;
            if (p == end || IsBreak(*p))
                break;
        }
        for (; c < count; ++c)
            columns[c].field->SetNull(r);
        ++r;
        if (p < end)
            p = SkipBreak(p, end);
    }
    m_records = static_cast<int>(r);
    m_at.First(m_records);
}

TField* TTextDataSet::Fields(int index) const
{
    if (index < 0 || index >= FieldCount())
        field_value::ThrowFieldIndex(m_name, index);
    return m_fields[static_cast<std::size_t>(index)].get();
}

TField* TTextDataSet::FindField(const std::string& name) const
{
    for (const auto& f : m_fields)
        if (text::SameTextAscii(f->m_name, name))
            return f.get();
    return nullptr;
}

// A number written plainly, [-]digits[.digits] with at most 15 digits, as
// most data files have them: the digits as a whole number are exact in a
// double and so is the power of ten, and their quotient is the correctly
// rounded value, the one StrToFloat gives. Anything else is left to it.
bool TTextDataSet::ReadPlainNumber(std::string_view v, double& value)
{
    static constexpr double kPowers[] = {1, 1e1, 1e2, 1e3, 1e4, 1e5, 1e6, 1e7, 1e8,
                                         1e9, 1e10, 1e11, 1e12, 1e13, 1e14, 1e15};
    const char* p = v.data();
    const char* const end = p + v.size();
    const bool negative = p < end && *p == '-';
    if (negative)
        ++p;
    // The digits wrap around past 19 of them; such a number is refused below.
    std::uint64_t whole = 0;
    const char* const first = p;
    while (p < end && static_cast<unsigned char>(*p - '0') < 10)
        whole = whole * 10 + static_cast<unsigned char>(*p++ - '0');
    const std::size_t digits = static_cast<std::size_t>(p - first);
    std::size_t decimals = 0;
    if (digits == 0)
        return false;
    if (p < end) {
        if (*p != '.')
            return false;
        const char* const point = ++p;
        while (p < end && static_cast<unsigned char>(*p - '0') < 10)
            whole = whole * 10 + static_cast<unsigned char>(*p++ - '0');
        decimals = static_cast<std::size_t>(p - point);
        if (p < end || decimals == 0)
            return false;
    }
    if (digits + decimals > 15)
        return false;
    value = static_cast<double>(whole) / kPowers[decimals];
    if (negative)
        value = -value;
    return true;
}

bool TTextDataSet::ReadPlainDate(std::string_view v, text::TDateTime& value)
{
    std::uint32_t parts = 0;
    return v.size() == 10 && PlainDate(v.data(), value, parts);
}

// YYYY-MM-DD or YYYY-MM-DD hh:mm:ss
text::TDateTime TTextDataSet::ParseDataDate(std::string_view v)
{
    const bool withTime = v.size() == 19;
    if ((v.size() != 10 && !withTime) || v[4] != '-' || v[7] != '-' ||
        (withTime && (v[10] != ' ' || v[13] != ':' || v[16] != ':')))
        throw EConvertError("'" + std::string(v) + "' is not a valid date");
    text::TDateTime dt = text::EncodeDate(DatePart(v.substr(0, 4)), DatePart(v.substr(5, 2)), DatePart(v.substr(8, 2)));
    if (withTime)
        dt += text::EncodeTime(DatePart(v.substr(11, 2)), DatePart(v.substr(14, 2)), DatePart(v.substr(17, 2)), 0);
    return dt;
}

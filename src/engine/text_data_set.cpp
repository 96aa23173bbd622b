#include "engine/text_data_set.h"

#ifdef _WIN32
#include <cstdio>
#else
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <new>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "engine/errors.h"
#include "engine/memtable.h"
#include "text/conversions.h"
#include "text/cp1252.h"

namespace {

// The scanners below read whole blocks of 16 bytes and so up to 16 bytes
// past the end of the text; the data set keeps that many zero bytes there.

inline bool IsBreak(char c)
{
    return c == '\r' || c == '\n';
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

// Maps the pages of a new block in one go, not one fault at a time as they
// are first written (Linux; elsewhere, or when refused, nothing happens).
void Prefault(const void* block, std::size_t bytes)
{
#ifdef MADV_POPULATE_WRITE
    constexpr std::uintptr_t kPage = 4096;
    const auto start = reinterpret_cast<std::uintptr_t>(block);
    const std::uintptr_t begin = (start + kPage - 1) & ~(kPage - 1);
    const std::uintptr_t end = (start + bytes) & ~(kPage - 1);
    if (end > begin + 16 * kPage)
        ::madvise(reinterpret_cast<void*>(begin), end - begin, MADV_POPULATE_WRITE);
#else
    (void)block;
    (void)bytes;
#endif
}

[[noreturn]] void ThrowNotBoolean(std::string_view v)
{
    throw EConvertError("'" + std::string(v) + "' is not a valid boolean value");
}

// The block made bytes large (a new one when there is none); it stays as it
// was when there is no room.
template <class Block>
char* Reallocate(Block& block, std::size_t bytes)
{
    char* grown = static_cast<char*>(std::realloc(block.get(), bytes));
    if (!grown)
        throw std::bad_alloc();
    (void)block.release();
    block.reset(grown);
    return grown;
}

// A data file open for reading: POSIX calls here, stdio on Windows.
class TFileHandle {
public:
    explicit TFileHandle(const std::string& path)
    {
#ifdef _WIN32
        fFile = std::fopen(path.c_str(), "rb");
#else
        fFd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
#endif
    }
    ~TFileHandle()
    {
#ifdef _WIN32
        if (fFile)
            std::fclose(fFile);
#else
        if (fFd >= 0)
            ::close(fFd);
#endif
    }
    TFileHandle(const TFileHandle&) = delete;
    TFileHandle& operator=(const TFileHandle&) = delete;

#ifdef _WIN32
    bool IsOpen() const { return fFile != nullptr; }
    // The size of a regular file, 0 when it is not known.
    std::size_t KnownSize() const
    {
        if (std::fseek(fFile, 0, SEEK_END) != 0)
            return 0;
        const long end = std::ftell(fFile);
        std::rewind(fFile);
        return end > 0 ? static_cast<std::size_t>(end) : 0;
    }
    // Bytes read into to (0 at the end); false on an error.
    bool Read(char* to, std::size_t want, std::size_t& got)
    {
        got = std::fread(to, 1, want, fFile);
        return got > 0 || !std::ferror(fFile);
    }
#else
    bool IsOpen() const { return fFd >= 0; }
    std::size_t KnownSize() const
    {
        struct stat info {};
        if (::fstat(fFd, &info) == 0 && S_ISREG(info.st_mode) && info.st_size > 0)
            return static_cast<std::size_t>(info.st_size);
        return 0;
    }
    bool Read(char* to, std::size_t want, std::size_t& got)
    {
        for (;;) {
            const ssize_t n = ::read(fFd, to, want);
            if (n >= 0) {
                got = static_cast<std::size_t>(n);
                return true;
            }
            if (errno != EINTR)
                return false;
        }
    }
#endif

private:
#ifdef _WIN32
    std::FILE* fFile = nullptr;
#else
    int fFd = -1;
#endif
};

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
        return TFieldValue::OfText(std::string_view(m_set->m_data.get() + span.Offset, span.Length));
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

void TTextField::Reserve(std::size_t records)
{
    switch (m_kind) {
    case TFieldValue::TKind::Text: m_text.reserve(records); return;
    case TFieldValue::TKind::Int: m_ints.reserve(records); break;
    case TFieldValue::TKind::Float: m_floats.reserve(records); break;
    case TFieldValue::TKind::Bool: m_bools.reserve(records); break;
    case TFieldValue::TKind::Null: break;
    }
    m_nulls.reserve(records);
}

void TTextField::AddNull()
{
    switch (m_kind) {
    case TFieldValue::TKind::Text: m_text.push_back({0, kNullText}); return;
    case TFieldValue::TKind::Int: m_ints.push_back(0); break;
    case TFieldValue::TKind::Float: m_floats.push_back(0); break;
    case TFieldValue::TKind::Bool: m_bools.push_back(0); break;
    case TFieldValue::TKind::Null: break;
    }
    m_nulls.push_back(1);
}

// A text value is kept as it is, the empty one too; an empty value of any
// other type is null.
void TTextField::AddValue(std::string_view v, const text::TFormatSettings& numbers)
{
    if (m_kind == TFieldValue::TKind::Text) {
        m_text.push_back({static_cast<std::uint64_t>(v.data() - m_set->m_data.get()), v.size()});
        return;
    }
    if (v.empty()) {
        AddNull();
        return;
    }
    switch (m_type) {
    case TFieldType::ftInteger: m_ints.push_back(text::StrToInt64(v)); break;
    case TFieldType::ftBoolean: {
        const bool isTrue = text::SameTextAscii(v, "true");
        if (!isTrue && !text::SameTextAscii(v, "false"))
            ThrowNotBoolean(v);
        m_bools.push_back(isTrue ? 1 : 0);
        break;
    }
    // A date field keeps the day alone, a date and time field the time too
    // (a date without a time is a whole day already).
    case TFieldType::ftDate: {
        const text::TDateTime date = TTextDataSet::ParseDataDate(v);
        m_floats.push_back(v.size() == 10 ? date : std::floor(date));
        break;
    }
    case TFieldType::ftDateTime: m_floats.push_back(TTextDataSet::ParseDataDate(v)); break;
    default: {
        double number = 0;
        if (!TTextDataSet::ReadPlainNumber(v, number))
            number = text::StrToFloat(v, numbers);
        m_floats.push_back(number);
        break;
    }
    }
    m_nulls.push_back(0);
}

// ---------------------------------------------------------------- TTextDataSet

void TTextDataSet::TFree::operator()(char* p) const
{
    std::free(p);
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
        TFileHandle file(path);
        if (!file.IsOpen())
            throw EIOError("Can't read data file " + shown);
        // Room for the whole file and one byte more, so that the read that
        // finds the end needs no more room; a file that grows meanwhile is
        // read on to its new end.
        std::size_t capacity = std::size_t(1) << 16;
        if (const std::size_t known = file.KnownSize(); known > 0 && known < SIZE_MAX - kPadding - 1)
            capacity = known + 1;
        char* data = Reallocate(set->m_data, capacity + kPadding);
        Prefault(data, capacity);
        std::size_t size = 0;
        for (;;) {
            if (size == capacity) {
                if (capacity > (SIZE_MAX - kPadding) / 2)
                    throw std::bad_alloc();
                capacity *= 2;
                data = Reallocate(set->m_data, capacity + kPadding);
            }
            const std::size_t want = std::min<std::size_t>(capacity - size, std::size_t(1) << 30);
            std::size_t got = 0;
            if (!file.Read(data + size, want, got))
                throw EIOError("Can't read data file " + shown);
            if (got == 0)
                break;
            size += got;
        }
        set->m_size = size;
        std::memset(data + size, 0, kPadding);
    }
    set->Parse(shown);
    return set;
}

std::unique_ptr<TTextDataSet> TTextDataSet::LoadFromText(std::string name, std::string_view text,
                                                         const std::string& source,
                                                         text::TFormatSettings formatSettings)
{
    std::unique_ptr<TTextDataSet> set(new TTextDataSet(std::move(name), std::move(formatSettings)));
    char* data = Reallocate(set->m_data, text.size() + kPadding);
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

void TTextDataSet::Parse(const std::string& source)
{
    const char* const begin = m_data.get();
    const char* const end = begin + m_size;
    if (begin == end)
        throw EConvertError("Data file " + source + " has no header line");

    // The header: NAME or NAME:type at each TAB.
    const char* p = begin;
    while (p < end && !IsBreak(*p))
        ++p;
    const std::string_view header(begin, static_cast<std::size_t>(p - begin));
    for (const std::string& column : TMemTable::SplitTabLine(header)) {
        std::string fieldName = column;
        std::string type = "string";
        const std::size_t colon = column.rfind(':');
        if (colon != std::string::npos) {
            fieldName = column.substr(0, colon);
            type = text::LowerCaseAscii(column.substr(colon + 1));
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
        AddField(fieldName, ft);
    }
    if (p < end)
        p = SkipBreak(p, end);

    // The arrays are made as large as the records at once and do not grow.
    if (p < end) {
        const std::size_t records = std::min<std::size_t>(CountRecords(p, end), INT_MAX);
        for (const auto& f : m_fields)
            f->Reserve(records);
    }

    // The records: values at TABs as TMemTable::SplitTabLine has them (a TAB
    // at the end of a line starts no value, an empty line is no record);
    // values a line lacks are null, values past the last field are ignored.
    const text::TFormatSettings numbers = text::TFormatSettings::EnglishUS();
    const std::size_t columns = m_fields.size();
    while (p < end) {
        if (IsBreak(*p)) {
            p = SkipBreak(p, end);
            continue;
        }
        if (m_records == INT_MAX)
            throw EConvertError("Data file " + source + " has more records than a data set can hold");
        std::size_t c = 0;
        for (;;) {
            const char* const valueEnd = FindDelimiter(p, end);
            if (c < columns)
                m_fields[c]->AddValue(std::string_view(p, static_cast<std::size_t>(valueEnd - p)), numbers);
            ++c;
            if (valueEnd == end || *valueEnd != '\t') {
                p = valueEnd;
                break;
            }
            p = valueEnd + 1;
            if (p == end || IsBreak(*p))
                break;
        }
        for (; c < columns; ++c)
            m_fields[c]->AddNull();
        ++m_records;
        if (p < end)
            p = SkipBreak(p, end);
    }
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

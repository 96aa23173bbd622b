// Speed of the conversions the run pass calls for every value it writes, each
// next to the C/C++ library call that does the nearest job (BM_Peer...), on the
// same values and giving the same output form. The peers run in the "C" locale
// unless a comment says otherwise; what each one leaves out is said beside it.
#include <benchmark/benchmark.h>

#include <iconv.h>

#include <algorithm>
#include <charconv>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <string>

#include "text/conversions.h"
#include "text/cp1252.h"

#if CORIVA_BENCH_ICU
#include <unicode/decimfmt.h>
#include <unicode/dcfmtsym.h>
#include <unicode/locid.h>
#include <unicode/smpdtfmt.h>
#include <unicode/timezone.h>
#include <unicode/unistr.h>
#endif

namespace {

const text::TFormatSettings kIt = text::TFormatSettings::Italian();

void BM_FloatToStr(benchmark::State& state)
{
    double v = 1234.5678;
    for (auto _ : state) {
        benchmark::DoNotOptimize(text::FloatToStr(v, kIt));
        v += 0.001;
    }
}
BENCHMARK(BM_FloatToStr);

// Peer: std::to_chars in general form with 15 significant digits, the same
// digits as ours for these values; the '.' is turned into the decimal comma so
// the result is the same text. It knows no regional settings and switches to
// scientific form at other magnitudes than ours (not reached here).
void BM_PeerToCharsFloat(benchmark::State& state)
{
    double v = 1234.5678;
    for (auto _ : state) {
        char buf[64];
        const auto r = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::general, 15);
        std::replace(buf, r.ptr, '.', ',');
        benchmark::DoNotOptimize(std::string(buf, r.ptr));
        v += 0.001;
    }
}
BENCHMARK(BM_PeerToCharsFloat);

// Peer: snprintf("%.15g"), the classic C way, with the same comma swap.
void BM_PeerSnprintfFloat(benchmark::State& state)
{
    double v = 1234.5678;
    for (auto _ : state) {
        char buf[64];
        const int n = std::snprintf(buf, sizeof buf, "%.15g", v);
        std::replace(buf, buf + n, '.', ',');
        benchmark::DoNotOptimize(std::string(buf, static_cast<std::size_t>(n)));
        v += 0.001;
    }
}
BENCHMARK(BM_PeerSnprintfFloat);

void BM_FloatToStrFNumber(benchmark::State& state)
{
    double v = 1234567.891;
    for (auto _ : state) {
        benchmark::DoNotOptimize(text::FloatToStrF(v, text::TFloatFormat::ffNumber, 18, 2, kIt));
        v += 0.01;
    }
}
BENCHMARK(BM_FloatToStrFNumber);

void BM_FormatFloat(benchmark::State& state)
{
    double v = 1234567.891;
    for (auto _ : state) {
        benchmark::DoNotOptimize(text::FormatFloat("#,##0.00;(#,##0.00);\"zero\"", v, kIt));
        v += 0.01;
    }
}
BENCHMARK(BM_FormatFloat);

#if CORIVA_BENCH_ICU
// Peer: ICU's DecimalFormat, the best-known implementation of number
// pictures, with the Italian symbols and rounding half away from zero as ours:
// "1.234.567,89". ICU has no third (zero) section, not reached here, and
// answers in UTF-16 (icu::UnicodeString) where ours gives Windows-1252 bytes.
void BM_PeerIcuDecimalFormat(benchmark::State& state)
{
    UErrorCode status = U_ZERO_ERROR;
    const icu::DecimalFormatSymbols symbols(icu::Locale("it", "IT"), status);
    icu::DecimalFormat format(icu::UnicodeString(u"#,##0.00;(#,##0.00)"), symbols, status);
    if (U_FAILURE(status)) {
        state.SkipWithError("ICU DecimalFormat could not be made");
        return;
    }
    format.setRoundingMode(icu::DecimalFormat::kRoundHalfUp);
    double v = 1234567.891;
    for (auto _ : state) {
        icu::UnicodeString out;
        format.format(v, out);
        benchmark::DoNotOptimize(out.getBuffer());
        v += 0.01;
    }
}
BENCHMARK(BM_PeerIcuDecimalFormat);
#endif

void BM_StrToFloat(benchmark::State& state)
{
    const std::string s = "  1234567,891E-2 ";
    for (auto _ : state)
        benchmark::DoNotOptimize(text::StrToFloat(s, kIt));
}
BENCHMARK(BM_StrToFloat);

// The peers read C notation only: the same text is first made C text (blanks
// dropped, decimal comma to '.') in a stack buffer, which is part of the job.
std::size_t ToCNumber(const std::string& s, char* buf)
{
    std::size_t n = 0;
    for (const char c : s)
        if (c != ' ')
            buf[n++] = c == ',' ? '.' : c;
    buf[n] = '\0';
    return n;
}

// Peer: std::from_chars (exact rounding, no locale, no blanks, no errors as exceptions).
void BM_PeerFromChars(benchmark::State& state)
{
    const std::string s = "  1234567,891E-2 ";
    for (auto _ : state) {
        char buf[64];
        const std::size_t n = ToCNumber(s, buf);
        double v = 0;
        std::from_chars(buf, buf + n, v);
        benchmark::DoNotOptimize(v);
    }
}
BENCHMARK(BM_PeerFromChars);

// Peer: strtod in the "C" locale.
void BM_PeerStrtod(benchmark::State& state)
{
    const std::string s = "  1234567,891E-2 ";
    for (auto _ : state) {
        char buf[64];
        ToCNumber(s, buf);
        benchmark::DoNotOptimize(std::strtod(buf, nullptr));
    }
}
BENCHMARK(BM_PeerStrtod);

void BM_FormatDateTime(benchmark::State& state)
{
    const text::TDateTime v = text::EncodeDate(2024, 3, 5) + text::EncodeTime(14, 7, 9, 45);
    for (auto _ : state)
        benchmark::DoNotOptimize(text::FormatDateTime("dddd d mmmm yyyy hh:nn:ss", v, kIt));
}
BENCHMARK(BM_FormatDateTime);

// Days since 30 December 1899 to seconds since 1970 (25569 days apart).
std::time_t ToUnixTime(text::TDateTime v)
{
    return static_cast<std::time_t>((v - 25569.0) * 86400.0 + 0.5);
}

// Peer: strftime with the same picture ("%A %-d %B %Y %H:%M:%S") from the same
// day number, broken down by gmtime_r as part of the job. The "C" locale gives
// English names ("Tuesday 5 March 2024 14:07:09"), of about the same length as
// ours ("martedi 5 marzo 2024 14:07:09"); strftime knows no Windows-1252.
void BM_PeerStrftime(benchmark::State& state)
{
    const text::TDateTime v = text::EncodeDate(2024, 3, 5) + text::EncodeTime(14, 7, 9, 45);
    for (auto _ : state) {
        const std::time_t t = ToUnixTime(v);
        std::tm tm{};
        gmtime_r(&t, &tm);
        char buf[128];
        const std::size_t n = std::strftime(buf, sizeof buf, "%A %-d %B %Y %H:%M:%S", &tm);
        benchmark::DoNotOptimize(std::string(buf, n));
    }
}
BENCHMARK(BM_PeerStrftime);

#if CORIVA_BENCH_ICU
// Peer: ICU's SimpleDateFormat with the same picture in its own notation
// ("EEEE d MMMM yyyy HH:mm:ss"), Italian names, UTC (no time-zone rules),
// from the same day number: "marted\u00EC 5 marzo 2024 14:07:09" in UTF-16.
void BM_PeerIcuDateFormat(benchmark::State& state)
{
    UErrorCode status = U_ZERO_ERROR;
    icu::SimpleDateFormat format(icu::UnicodeString(u"EEEE d MMMM yyyy HH:mm:ss"), icu::Locale("it", "IT"),
                                 status);
    if (U_FAILURE(status)) {
        state.SkipWithError("ICU SimpleDateFormat could not be made");
        return;
    }
    format.setTimeZone(*icu::TimeZone::getGMT());
    const text::TDateTime v = text::EncodeDate(2024, 3, 5) + text::EncodeTime(14, 7, 9, 45);
    for (auto _ : state) {
        icu::UnicodeString out;
        format.format((v - 25569.0) * 86400000.0, out);
        benchmark::DoNotOptimize(out.getBuffer());
    }
}
BENCHMARK(BM_PeerIcuDateFormat);
#endif

void BM_StrToDateTime(benchmark::State& state)
{
    for (auto _ : state)
        benchmark::DoNotOptimize(text::StrToDateTime("05/03/2024 14:07:09", kIt));
}
BENCHMARK(BM_StrToDateTime);

// Peer: strptime with the fixed picture "%d/%m/%Y %H:%M:%S" and timegm to a day
// number. Ours finds the order from the short date format and accepts missing
// parts (no seconds, no year, two-digit years); strptime only this one picture.
void BM_PeerStrptime(benchmark::State& state)
{
    for (auto _ : state) {
        std::tm tm{};
        if (!strptime("05/03/2024 14:07:09", "%d/%m/%Y %H:%M:%S", &tm)) {
            state.SkipWithError("strptime failed");
            break;
        }
        benchmark::DoNotOptimize(static_cast<double>(timegm(&tm)) / 86400.0 + 25569.0);
    }
}
BENCHMARK(BM_PeerStrptime);

void BM_Utf8ToCp1252(benchmark::State& state)
{
    std::string utf8;
    for (int i = 0; i < 100; ++i)
        utf8 += "Citt\xC3\xA0 di Perch\xC3\xA9 \xE2\x82\xAC ";
    for (auto _ : state)
        benchmark::DoNotOptimize(text::Utf8ToCp1252(utf8));
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * utf8.size()));
}
BENCHMARK(BM_Utf8ToCp1252);

// Peer: glibc's iconv from UTF-8 to WINDOWS-1252, the converter opened once,
// each pass converting into a new string as ours returns one. Like ours it
// stops with an error on a character that has no Windows-1252 byte.
void BM_PeerIconvUtf8ToCp1252(benchmark::State& state)
{
    std::string utf8;
    for (int i = 0; i < 100; ++i)
        utf8 += "Citt\xC3\xA0 di Perch\xC3\xA9 \xE2\x82\xAC ";
    const iconv_t cd = iconv_open("WINDOWS-1252", "UTF-8");
    if (cd == reinterpret_cast<iconv_t>(-1)) {
        state.SkipWithError("iconv has no WINDOWS-1252 converter");
        return;
    }
    for (auto _ : state) {
        std::string out(utf8.size(), '\0');
        char* in = utf8.data();
        std::size_t inLeft = utf8.size();
        char* to = out.data();
        std::size_t outLeft = out.size();
        iconv(cd, nullptr, nullptr, nullptr, nullptr);
        if (iconv(cd, &in, &inLeft, &to, &outLeft) == static_cast<std::size_t>(-1)) {
            state.SkipWithError("iconv failed");
            break;
        }
        out.resize(out.size() - outLeft);
        benchmark::DoNotOptimize(out);
    }
    iconv_close(cd);
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * utf8.size()));
}
BENCHMARK(BM_PeerIconvUtf8ToCp1252);

void BM_AnsiUpperCase(benchmark::State& state)
{
    std::string s;
    for (int i = 0; i < 100; ++i)
        s += "citt\xE0 di perch\xE9 ";
    for (auto _ : state)
        benchmark::DoNotOptimize(text::AnsiUpperCase(s));
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * s.size()));
}
BENCHMARK(BM_AnsiUpperCase);

} // namespace

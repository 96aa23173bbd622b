// Speed of the conversions the run pass calls for every value it writes.
#include <benchmark/benchmark.h>

#include <string>

#include "text/conversions.h"
#include "text/cp1252.h"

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

void BM_StrToFloat(benchmark::State& state)
{
    const std::string s = "  1234567,891E-2 ";
    for (auto _ : state)
        benchmark::DoNotOptimize(text::StrToFloat(s, kIt));
}
BENCHMARK(BM_StrToFloat);

void BM_FormatDateTime(benchmark::State& state)
{
    const text::TDateTime v = text::EncodeDate(2024, 3, 5) + text::EncodeTime(14, 7, 9, 45);
    for (auto _ : state)
        benchmark::DoNotOptimize(text::FormatDateTime("dddd d mmmm yyyy hh:nn:ss", v, kIt));
}
BENCHMARK(BM_FormatDateTime);

void BM_StrToDateTime(benchmark::State& state)
{
    for (auto _ : state)
        benchmark::DoNotOptimize(text::StrToDateTime("05/03/2024 14:07:09", kIt));
}
BENCHMARK(BM_StrToDateTime);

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

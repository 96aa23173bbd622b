// Loading the data file of `coriva-cli merge --data`: N rows of the merge
// benchmark's shape (a name, a currency amount, a date; make_merge_input.py)
// read from a file into a text data set. Reports rows per second, MB per
// second of file, and the memory the data set holds (heap and mapped blocks
// together, glibc). From the second load on, the allocator hands back the
// blocks of the one before: the page faults of a fresh process are not in
// these figures (farm-bench on the whole `coriva-cli merge` has them).
// Run by hand: build/bench/bench_engine_data_set
#include <benchmark/benchmark.h>

#include <malloc.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include "engine/text_data_set.h"

namespace {

double AllocatedMiB()
{
    const struct mallinfo2 info = mallinfo2();
    return static_cast<double>(info.uordblks + info.hblkhd) / (1024.0 * 1024.0);
}

std::string WriteRows(int rows)
{
    const auto path = std::filesystem::temp_directory_path() /
                      ("bench_data_set_" + std::to_string(::getpid()) + "_" + std::to_string(rows) + ".tsv");
    std::ofstream out(path, std::ios::binary);
    out << "NOME\tIMPORTO:currency\tSCADENZA:date\n";
    char line[96];
    for (int i = 0; i < rows; ++i) {
        std::snprintf(line, sizeof line, "Contribuente numero %d\t%d.%02d\t2025-%02d-%02d\n", i, i % 100000, i % 100,
                      1 + (i / 28) % 12, 1 + i % 28);
        out << line;
    }
    return path.string();
}

void BM_LoadTextDataSet(benchmark::State& state)
{
    const int rows = static_cast<int>(state.range(0));
    const std::string file = WriteRows(rows);
    const double fileMB = static_cast<double>(std::filesystem::file_size(file)) / 1e6;
    double dataSetMiB = 0;
    for (auto _ : state) {
        const double before = AllocatedMiB();
        std::unique_ptr<TTextDataSet> ds =
            TTextDataSet::LoadFromFile("A", file, text::TFormatSettings::Italian());
        dataSetMiB = AllocatedMiB() - before;
        benchmark::DoNotOptimize(ds->RecordCount());
    }
    const auto iterations = static_cast<double>(state.iterations());
    state.counters["rows/s"] = benchmark::Counter(rows * iterations, benchmark::Counter::kIsRate);
    state.counters["MB/s"] = benchmark::Counter(fileMB * iterations, benchmark::Counter::kIsRate);
    state.counters["file_MB"] = fileMB;
    state.counters["dataset_MiB"] = dataSetMiB;
    std::error_code ec;
    std::filesystem::remove(file, ec);
}

} // namespace

BENCHMARK(BM_LoadTextDataSet)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);

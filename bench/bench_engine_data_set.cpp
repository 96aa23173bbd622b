// Loading the data file of `coriva-cli merge --data`: N rows of the merge
// benchmark's shape (a name, a currency amount, a date; make_merge_input.py)
// read from a file into a text data set. Reports rows per second, MB per
// second of file, and the memory the data set holds: what the first load
// makes resident (its heap and its own mappings). From the second load on,
// the allocator hands back the heap blocks of the one before: the page
// faults of a fresh process are not all in these figures (a whole-process
// measure of `coriva-cli merge` has them).
// Run by hand: build/bench/bench_engine_data_set
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include "engine/text_data_set.h"

namespace {

// The process's resident memory (Linux).
double ResidentMiB()
{
    long pages = 0, resident = 0;
    if (std::FILE* f = std::fopen("/proc/self/statm", "r")) {
        if (std::fscanf(f, "%ld %ld", &pages, &resident) != 2)
            resident = 0;
        std::fclose(f);
    }
    return static_cast<double>(resident) * static_cast<double>(::sysconf(_SC_PAGESIZE)) / (1024.0 * 1024.0);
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
    {
        const double before = ResidentMiB();
        const std::unique_ptr<TTextDataSet> first =
            TTextDataSet::LoadFromFile("A", file, text::TFormatSettings::Italian());
        dataSetMiB = ResidentMiB() - before;
    }
    for (auto _ : state) {
        std::unique_ptr<TTextDataSet> ds =
            TTextDataSet::LoadFromFile("A", file, text::TFormatSettings::Italian());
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

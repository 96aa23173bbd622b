// A SCAN over a memory table of N rows x 3 fields (a string, an integer, a
// date) with a running SUM, merged to a file. Reports rows per second, the
// output size, and the peak resident memory of the process with the memory
// held by the data set itself, so that growth with N beyond the data set
// shows. Run one size per process to read the peak of that size alone:
//   build/bench/bench_engine_scan --benchmark_filter='/100000'
#include <benchmark/benchmark.h>

#include <malloc.h>
#include <sys/resource.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include "engine/memtable.h"
#include "engine/rtf_report.h"

namespace {

long PeakResidentKiB()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}

// Bytes of heap in use (glibc).
double HeapInUseMiB() { return static_cast<double>(mallinfo2().uordblks) / (1024.0 * 1024.0); }

std::unique_ptr<TMemTable> MakeTable(int rows)
{
    auto t = std::make_unique<TMemTable>("mtICI");
    t->AddField("NOME", TFieldType::ftString, 40);
    t->AddField("IMPORTO", TFieldType::ftInteger);
    t->AddField("SCADENZA", TFieldType::ftDate);
    t->Open();
    for (int i = 0; i < rows; ++i) {
        t->Append();
        static_cast<TMemField*>(t->Fields(0))->SetAsString("Contribuente numero " + std::to_string(i));
        static_cast<TMemField*>(t->Fields(1))->SetAsInteger(i % 1000);
        static_cast<TMemField*>(t->Fields(2))->SetAsDateTime(45000 + i % 365);
        t->Post();
    }
    t->First();
    return t;
}

void BM_ScanRows(benchmark::State& state)
{
    const int rows = static_cast<int>(state.range(0));
    const double before = HeapInUseMiB();
    std::unique_ptr<TMemTable> table = MakeTable(rows);
    const double dataSetMiB = HeapInUseMiB() - before;

    const auto dir = std::filesystem::temp_directory_path();
    const std::string in = (dir / ("bench_scan_" + std::to_string(::getpid()) + ".rtf")).string();
    const std::string out = in + ".out";
    std::ofstream(in, std::ios::binary)
        << "{\\rtf1\\ansi{\\fonttbl{\\f0\\fswiss\\fcharset0 Arial;}}\r\n\\pard Elenco\\par\r\n"
           "\\\\SCAN(A)\\\\\\par\r\n\\pard \\\\A.NOME\\\\\\tab \\\\A.IMPORTO\\\\\\tab \\\\A.SCADENZA\\\\"
           "\\\\SUM(A.IMPORTO,TOTALE)\\\\\\par\r\n\\\\ENDSCAN\\\\\\par\r\nTotale \\\\TOTALE\\\\\\par\r\n}";

    TRtfReport report;
    report.SetInFile(in);
    report.SetOutFile(out);
    for (auto _ : state) {
        report.ProcessToFile({table.get()});
    }
    state.counters["rows/s"] =
        benchmark::Counter(static_cast<double>(rows) * static_cast<double>(state.iterations()),
                           benchmark::Counter::kIsRate);
    state.counters["output_MB"] = static_cast<double>(std::filesystem::file_size(out)) / 1e6;
    state.counters["dataset_MiB"] = dataSetMiB;
    state.counters["heap_after_MiB"] = HeapInUseMiB();
    state.counters["peak_RSS_MiB"] = static_cast<double>(PeakResidentKiB()) / 1024.0;
    std::error_code ec;
    std::filesystem::remove(in, ec);
    std::filesystem::remove(out, ec);
}

} // namespace

BENCHMARK(BM_ScanRows)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);

// Merging generated templates: a ~1 MB template with 10,000 fields, and one
// with 1,000 IF blocks. Reports MB/s of template and fields (or blocks) per
// second. Run by hand: build/bench/bench_engine_merge
#include <benchmark/benchmark.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <unistd.h>

#include "engine/rtf_report.h"

namespace {

// Builds RTF templates in memory, writes each to a temporary file and times repeated merges of it
// into a string stream. Each benchmark passes its text both to WriteTemplate, which puts the
// process id in the file name, and to RunMerge, which needs the text only for its size. RunMerge
// deletes the template, so every call needs a freshly written one.
std::string WriteTemplate(const std::string& name, const std::string& text)
{
    const auto path = std::filesystem::temp_directory_path() / (name + std::to_string(::getpid()) + ".rtf");
    std::ofstream(path, std::ios::binary) << text;
    return path.string();
}

// Plain paragraphs of about 100 bytes with one field each.
std::string FieldTemplate(int fields, std::size_t targetBytes)
{
    std::string t = "{\\rtf1\\ansi{\\fonttbl{\\f0\\fswiss\\fcharset0 Arial;}}{\\colortbl;\\red0\\green0\\blue0;}\r\n";
    // Integer division, so fields must not be zero: 1048576 bytes over 10000 fields gives 104 per
    // paragraph.
    const std::size_t perField = targetBytes / static_cast<std::size_t>(fields);
    const std::string filler = "Il Comune rende noto che le aliquote sono approvate con delibera. ";
    for (int i = 0; i < fields; ++i) {
        std::string para = "\\pard\\f0 ";
        // The 20 bytes held back cover the longest field and the paragraph end (11 + 6). The
        // condition also keeps the unsigned subtraction below from wrapping. With 104, the text
        // grows from 9 to 75 to 84 bytes.
        while (para.size() + 20 < perField)
            para += filler.substr(0, std::min(filler.size(), perField - 20 - para.size()));
        para += i % 2 ? "\\\\CITTA\\\\" : "\\\\SINDACO\\\\";
        para += "\\par\r\n";
        t += para;
    }
    return t + "}";
}

std::string IfTemplate(int blocks)
{
    std::string t = "{\\rtf1\\ansi{\\fonttbl{\\f0 Arial;}}\r\n";
    for (int i = 0; i < blocks; ++i) {
        t += "\\pard Paragrafo " + std::to_string(i) + "\\par\r\n";
        // RunMerge sets N to 3, so odd blocks have a true condition and an ELSE part to drop,
        // while even blocks have a false one and no ELSE.
        t += i % 2 ? "\\\\IF(N>1)\\\\\\par\r\n{\\b vero}\\par\r\n\\\\ELSE\\\\\\par\r\nfalso\\par\r\n\\\\ENDIF\\\\\\par\r\n"
                   : "\\\\IF(N>5)\\\\\\par\r\n{\\b vero}\\par\r\n\\\\ENDIF\\\\\\par\r\n";
    }
    return t + "}";
}

void RunMerge(benchmark::State& state, const std::string& templateText, const std::string& file, double units,
              const char* unitName)
{
    TRtfReport report;
    report.AddStringVariable("CITTA", "Roma");
    report.AddStringVariable("SINDACO", "Mario Rossi");
    report.AddFloatVariable("N", 3);
    report.SetInFile(file);
    report.SetOutFile(file + ".out");
    for (auto _ : state) {
        // A new stream per pass keeps output from piling up across iterations.
        std::stringstream out;
        report.ProcessToStream({}, out);
        benchmark::DoNotOptimize(out);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) *
                            static_cast<std::int64_t>(templateText.size()));
    // Units are per merge; the flag multiplies them by the iterations and divides by the elapsed
    // time.
    state.counters[unitName] = benchmark::Counter(units, benchmark::Counter::kIsIterationInvariantRate);
    std::filesystem::remove(file);
}

void BM_MergeFields(benchmark::State& state)
{
    const std::string text = FieldTemplate(10000, 1 << 20);
    RunMerge(state, text, WriteTemplate("bench_fields", text), 10000, "fields/s");
}
BENCHMARK(BM_MergeFields)->Unit(benchmark::kMillisecond);

void BM_MergeIfBlocks(benchmark::State& state)
{
    const std::string text = IfTemplate(1000);
    RunMerge(state, text, WriteTemplate("bench_ifs", text), 1000, "blocks/s");
}
BENCHMARK(BM_MergeIfBlocks)->Unit(benchmark::kMillisecond);

// Plain text only: how close the copy path comes to memory speed.
void BM_MergePlainText(benchmark::State& state)
{
    // One field makes the whole megabyte a single paragraph ending in SINDACO, so fields/s here
    // equals merges per second.
    const std::string text = FieldTemplate(1, 1 << 20);
    RunMerge(state, text, WriteTemplate("bench_plain", text), 1, "fields/s");
}
BENCHMARK(BM_MergePlainText)->Unit(benchmark::kMillisecond);

} // namespace

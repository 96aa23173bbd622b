// Rich text: reading a merged one-page poster, writing it back, and the
// editor's PDF export (aim: load + PDF well under 100 ms).
#include <benchmark/benchmark.h>

#include <QBuffer>
#include <QFile>
#include <QGuiApplication>
#include <QTextDocument>

#include <filesystem>
#include <memory>

#include "production/pdf_export.h"
#include "production/rtf_reader.h"
#include "production/rtf_writer.h"

namespace {

void ensureApp()
{
    static std::unique_ptr<QGuiApplication> app;
    if (QCoreApplication::instance())
        return;
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    static int argc = 1;
    static char name[] = "bench_core_rich_text";
    static char* argv[] = {name, nullptr};
    app = std::make_unique<QGuiApplication>(argc, argv);
}

QByteArray poster()
{
    const std::filesystem::path file = std::filesystem::path(__FILE__).parent_path() / ".." / "tests" / "production"
                                       / "fixtures" / "rtf" / "poster-merged.rtf";
    QFile f(QString::fromStdString(file.string()));
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

void BM_ReadPoster(benchmark::State& state)
{
    ensureApp();
    const QByteArray rtf = poster();
    for (auto _ : state) {
        QTextDocument doc;
        const production::RtfReadResult r = production::ReadRtf(rtf, doc);
        benchmark::DoNotOptimize(r.loaded);
    }
}
BENCHMARK(BM_ReadPoster)->Unit(benchmark::kMillisecond);

void BM_WritePoster(benchmark::State& state)
{
    ensureApp();
    QTextDocument doc;
    production::ReadRtf(poster(), doc);
    for (auto _ : state) {
        const QByteArray out = production::WriteRtf(doc);
        benchmark::DoNotOptimize(out.size());
    }
}
BENCHMARK(BM_WritePoster)->Unit(benchmark::kMillisecond);

// What "Continua" and coriva-cli topdf do: read the RTF, lay it out, write the PDF.
void BM_LoadAndExportPdf(benchmark::State& state)
{
    ensureApp();
    const QByteArray rtf = poster();
    for (auto _ : state) {
        QTextDocument doc;
        production::ReadRtf(rtf, doc);
        QBuffer buffer;
        buffer.open(QIODevice::WriteOnly);
        production::WritePdf(doc, buffer);
        benchmark::DoNotOptimize(buffer.size());
    }
}
BENCHMARK(BM_LoadAndExportPdf)->Unit(benchmark::kMillisecond);

} // namespace

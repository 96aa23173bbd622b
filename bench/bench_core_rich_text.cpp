// Rich text: reading a merged one-page poster, writing it back, and the
// editor's PDF export (aim: load + PDF well under 100 ms). The peer of load +
// PDF is LibreOffice turning the same RTF file into a PDF
// (`soffice --headless --convert-to pdf`), skipped when it is not installed.
#include <benchmark/benchmark.h>

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTextDocument>

#include <chrono>
#include <filesystem>
#include <memory>

#include "production/pdf_export.h"
#include "production/rtf_reader.h"
#include "production/rtf_writer.h"

namespace {

// The application object lives to the end of the process and is never
// destroyed: destroying it from a static destructor after main() crashed at exit.
void ensureApp()
{
    if (QCoreApplication::instance())
        return;
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    static int argc = 1;
    static char name[] = "bench_core_rich_text";
    static char* argv[] = {name, nullptr};
    new QGuiApplication(argc, argv);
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

// A paragraph of state.range(0) characters laid out and written as PDF:
// one word without a blank (which the reader breaks into lines), and the
// same length in words of nine letters, the case it should cost as much as.
// The counter bytes_per_second shows whether the cost grows with the length
// alone.
QByteArray longParagraph(qsizetype length, bool blanks)
{
    QByteArray text;
    text.reserve(length);
    while (text.size() < length)
        text += blanks ? QByteArray("aaaaaaaaa ") : QByteArray(1000, 'a');
    text.truncate(length);
    return "{\\rtf1\\ansi\\deff0{\\fonttbl{\\f0 Arial;}}\\pard\\f0\\fs24 " + text + "\\par}";
}

void layOutLong(benchmark::State& state, bool blanks)
{
    ensureApp();
    const QByteArray rtf = longParagraph(state.range(0), blanks);
    for (auto _ : state) {
        QTextDocument doc;
        production::ReadRtf(rtf, doc);
        QBuffer buffer;
        buffer.open(QIODevice::WriteOnly);
        production::WritePdf(doc, buffer);
        benchmark::DoNotOptimize(buffer.size());
    }
    state.SetBytesProcessed(state.iterations() * state.range(0));
}

void BM_LongWordToPdf(benchmark::State& state) { layOutLong(state, false); }
BENCHMARK(BM_LongWordToPdf)->Arg(125000)->Arg(250000)->Arg(500000)->Arg(1000000)->Unit(benchmark::kMillisecond);

void BM_WordsWithBlanksToPdf(benchmark::State& state) { layOutLong(state, true); }
BENCHMARK(BM_WordsWithBlanksToPdf)->Arg(125000)->Arg(250000)->Arg(500000)->Arg(1000000)->Unit(benchmark::kMillisecond);

// Peer: LibreOffice reading the same RTF and writing a PDF, started as a
// process as a person or a script would. One call converts N copies of the
// file, so the per-document counter shows its cost with the start-up spread
// over N; a private profile is made by an untimed first call, so the timing
// does not include LibreOffice setting up a new user folder. Its output lays
// the page out with its own engine (fonts and breaks may differ from ours).
void BM_PeerSofficeRtfToPdf(benchmark::State& state)
{
    const QString soffice = QStandardPaths::findExecutable(QStringLiteral("soffice"));
    if (soffice.isEmpty()) {
        state.SkipWithError("LibreOffice (soffice) not installed");
        return;
    }
    const QByteArray rtf = poster();
    if (rtf.isEmpty()) {
        state.SkipWithError("poster-merged.rtf fixture not found");
        return;
    }
    ensureApp();
    QTemporaryDir dir;
    const QString out = dir.filePath(QStringLiteral("out"));
    QDir().mkpath(out);
    QStringList files;
    for (int i = 0; i < state.range(0); ++i) {
        const QString name = dir.filePath(QStringLiteral("poster%1.rtf").arg(i));
        QFile f(name);
        if (!f.open(QIODevice::WriteOnly) || f.write(rtf) != rtf.size()) {
            state.SkipWithError("cannot write the RTF copies");
            return;
        }
        files << name;
    }
    const QStringList args = QStringList{QStringLiteral("--headless"),
                                         QStringLiteral("-env:UserInstallation=file://") + dir.filePath("profile"),
                                         QStringLiteral("--convert-to"), QStringLiteral("pdf"),
                                         QStringLiteral("--outdir"), out}
                             + files;
    auto convert = [&] {
        QProcess p;
        p.start(soffice, args);
        return p.waitForFinished(300000) && p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0
               && QFile::exists(out + QStringLiteral("/poster0.pdf"));
    };
    if (!convert()) {
        state.SkipWithError("soffice failed");
        return;
    }
    double seconds = 0;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        if (!convert()) {
            state.SkipWithError("soffice failed");
            return;
        }
        seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    }
    state.counters["per_document_ms"] =
        1000.0 * seconds / (static_cast<double>(state.iterations()) * static_cast<double>(state.range(0)));
}
BENCHMARK(BM_PeerSofficeRtfToPdf)->Arg(1)->Arg(10)->Unit(benchmark::kMillisecond)->Iterations(2)->UseRealTime();

} // namespace

// The headless poster workflow, from a catalogue template to manifesto.pdf:
// CreaManifesto with scripted answers (questions answered as shown, no table
// edits, "Salva testo" No), once without decoration and once on a stored
// theme. The peer, in the same run, is LibreOffice converting the same merged
// RTF to PDF (`soffice --headless --convert-to pdf`), started as a process;
// it is skipped when LibreOffice is not installed.
//
// The catalogue is the shipped one (content/catalogo beside this file's
// folder); the first template that has an RTF is used.
#include <benchmark/benchmark.h>

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <memory>

#include "app/datamodule.h"
#include "production/crea_manifesto.h"
#include "production/poster_ui.h"
#include "production/questions.h"

namespace {

class TBenchUi : public production::IPosterUi {
public:
    bool Decorate = false;
    bool EditOptions(production::TOptDocText&) override { return true; }
    bool EditTable(int, TMemTable&) override { return true; }
    production::TReviewResult ReviewText(const production::TReviewRequest&) override { return {true, false, false}; }
    bool Ask(const production::TPosterMessage&) override { return Decorate; }
    production::TThemeResult ChooseTheme(const production::TThemeRequest& request) override
    {
        // The first theme with a stored background.
        for (request.Modelli->First(); !request.Modelli->Eof(); request.Modelli->Next())
            if (request.Modelli->BlobSize("PDF") > 0)
                break;
        return {true, {}, false, std::nullopt};
    }
    void ShowMessage(const production::TPosterMessage&) override {}
};

void CopyTree(const QString& from, const QString& to)
{
    QDir().mkpath(to);
    QDirIterator it(from, QDir::Files | QDir::Dirs | QDir::NoDotAndDotDot, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        const QString rel = QDir(from).relativeFilePath(path);
        if (it.fileInfo().isDir())
            QDir().mkpath(to + "/" + rel);
        else
            QFile::copy(path, to + "/" + rel);
    }
}

struct Folder {
    std::unique_ptr<QGuiApplication> app;
    QTemporaryDir dir;
    std::unique_ptr<Tdm> data;
    bool ready = false;

    Folder()
    {
        if (!QGuiApplication::instance()) {
            if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
                qputenv("QT_QPA_PLATFORM", "offscreen");
            static int argc = 1;
            static char name[] = "bench_core_poster";
            static char* argv[] = {name, nullptr};
            app = std::make_unique<QGuiApplication>(argc, argv);
        }
        const QString source = QFileInfo(QStringLiteral(__FILE__)).absolutePath() + "/../content/catalogo";
        if (!QFileInfo(source + "/catalogo.txt").isFile())
            return;
        CopyTree(source, dir.path() + "/catalogo");
        data = std::make_unique<Tdm>(dir.path() + "/");
        data->Start();
        Ente.Citta = "VALLEVERDE";
        Ente.Provincia = "ROMA";
        Ente.Sindaco = "Mario Rossi";
        for (data->ttPRATICHE.First(); !data->ttPRATICHE.Eof() && !ready; data->ttPRATICHE.Next())
            for (data->ttMANIF.First(); !data->ttMANIF.Eof(); data->ttMANIF.Next())
                if (data->ttMANIF.BlobSize("RTF") > 0) {
                    ready = true;
                    break;
                }
    }
};

Folder& TheFolder()
{
    static Folder folder;
    return folder;
}

void RunPoster(benchmark::State& state, bool decorate)
{
    Folder& f = TheFolder();
    if (!f.ready) {
        state.SkipWithError("shipped catalogue not found");
        return;
    }
    TBenchUi ui;
    ui.Decorate = decorate;
    for (auto _ : state) {
        const bool done = production::CreaManifesto(*f.data, ui, true);
        if (!done) {
            state.SkipWithError("CreaManifesto stopped");
            return;
        }
    }
    state.counters["manifesto_bytes"] = double(QFileInfo(f.data->AppFile("manifesto.pdf")).size());
}

void BM_PosterNoDecoration(benchmark::State& state) { RunPoster(state, false); }
BENCHMARK(BM_PosterNoDecoration)->Unit(benchmark::kMillisecond);

void BM_PosterOnTheme(benchmark::State& state) { RunPoster(state, true); }
BENCHMARK(BM_PosterOnTheme)->Unit(benchmark::kMillisecond);

// Peer: LibreOffice converting the same merged text (foreg.rtf) to PDF.
void BM_PeerSofficeConvert(benchmark::State& state)
{
    Folder& f = TheFolder();
    const QString soffice = QStandardPaths::findExecutable(QStringLiteral("soffice"));
    if (soffice.isEmpty()) {
        state.SkipWithError("LibreOffice (soffice) not installed");
        return;
    }
    if (!f.ready) {
        state.SkipWithError("shipped catalogue not found");
        return;
    }
    TBenchUi ui;
    production::CreaManifesto(*f.data, ui, true);  // leaves foreg.rtf
    QTemporaryDir out;
    // A private profile, made by an untimed first call: LibreOffice setting up
    // a new user folder is not part of converting a document.
    const QStringList args = {"--headless", "-env:UserInstallation=file://" + out.filePath("profile"),
                              "--convert-to", "pdf", "--outdir", out.path(), f.data->AppFile("foreg.rtf")};
    auto convert = [&] {
        QProcess p;
        p.start(soffice, args);
        return p.waitForFinished(120000) && p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
    };
    if (!convert()) {
        state.SkipWithError("soffice failed");
        return;
    }
    for (auto _ : state) {
        if (!convert()) {
            state.SkipWithError("soffice failed");
            return;
        }
    }
}
BENCHMARK(BM_PeerSofficeConvert)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

} // namespace

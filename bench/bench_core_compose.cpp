// The poster's PDF steps on a one-page text: coat of arms + background from a 1000 x 1000
// picture + composition, and each step on its own. The peer is qpdf's own command line
// overlaying the same text page on the same background page (`qpdf --overlay`), started
// as a process exactly as a person would run it; it is skipped when qpdf is not installed.
#include "production/composition.h"

#include <benchmark/benchmark.h>

#include <QFile>
#include <QGuiApplication>
#include <QImage>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>
#include <QProcess>
#include <QRandomGenerator>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <memory>

using namespace production;

namespace {

// Inputs made once: the text page as the editor writes it, a coat of arms with
// transparency, and a 1000 x 1000 photo-like JPEG.
struct Inputs {
    std::unique_ptr<QGuiApplication> app;
    QTemporaryDir dir;
    QString textPdf, foreg, backg, manifesto, logo, picture, overlayOut;

    QString path(const char* name) const { return dir.filePath(QString::fromLatin1(name)); }

    Inputs()
    {
        if (!QGuiApplication::instance()) {
            if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
                qputenv("QT_QPA_PLATFORM", "offscreen");
            static int argc = 1;
            static char name[] = "bench_core_compose";
            static char* argv[] = {name, nullptr};
            app = std::make_unique<QGuiApplication>(argc, argv);
        }
        textPdf = path("text.pdf");
        foreg = path("foreg.pdf");
        backg = path("backg.pdf");
        manifesto = path("manifesto.pdf");
        logo = path("stemma.png");
        picture = path("sfondo.jpg");
        overlayOut = path("overlay.pdf");

        {
            QPdfWriter writer(textPdf);
            writer.setPageSize(QPageSize(QPageSize::A4));
            writer.setPageMargins(QMarginsF(0, 0, 0, 0));
            writer.setResolution(72);
            QPainter p(&writer);
            p.setFont(QFont(QStringLiteral("Liberation Serif"), 12));
            for (int line = 0; line < 40; ++line)
                p.drawText(QPointF(60, 140 + line * 16),
                           QStringLiteral("Avviso pubblico: scadenza del versamento, riga %1").arg(line + 1));
        }
        QImage arms(200, 240, QImage::Format_ARGB32);
        arms.fill(Qt::transparent);
        {
            QPainter p(&arms);
            p.setRenderHint(QPainter::Antialiasing);
            p.setBrush(QColor(180, 20, 30));
            p.drawEllipse(10, 10, 180, 220);
        }
        arms.save(logo, "png");
        QImage photo(1000, 1000, QImage::Format_RGB32);
        QRandomGenerator rng(42);
        for (int y = 0; y < photo.height(); ++y) {
            QRgb* row = reinterpret_cast<QRgb*>(photo.scanLine(y));
            for (int x = 0; x < photo.width(); ++x) {
                const int n = static_cast<int>(rng.bounded(24));
                row[x] = qRgb((x * 255 / 1000 + n) & 0xFF, (y * 255 / 1000 + n) & 0xFF,
                              ((x + y) * 128 / 1000 + 100) & 0xFF);
            }
        }
        photo.save(picture, "jpg", 85);
    }

    void freshText() const
    {
        QFile::remove(foreg);
        QFile::copy(textPdf, foreg);
    }
};

const Inputs& Shared()
{
    static Inputs inputs;
    return inputs;
}

void Check(benchmark::State& state, const PdfStepResult& r)
{
    if (!r.ok())
        state.SkipWithError(r.detail.toStdString().c_str());
}

// Stamping + background + composition, as the workflow runs them.
void BM_ComposePoster(benchmark::State& state)
{
    const Inputs& in = Shared();
    for (auto _ : state) {
        state.PauseTiming();
        in.freshText();
        state.ResumeTiming();
        std::string enteLogo = in.logo.toStdString();
        Check(state, StampCoatOfArms(in.foreg, enteLogo));
        Check(state, MakeBackground(in.backg, in.picture, {}));
        Check(state, ComposePoster(in.backg, in.foreg, in.manifesto));
    }
}
BENCHMARK(BM_ComposePoster)->Unit(benchmark::kMillisecond);

void BM_StampCoatOfArms(benchmark::State& state)
{
    const Inputs& in = Shared();
    for (auto _ : state) {
        state.PauseTiming();
        in.freshText();
        state.ResumeTiming();
        Check(state, StampCoatOfArmsFromFile(in.foreg, in.logo));
    }
}
BENCHMARK(BM_StampCoatOfArms)->Unit(benchmark::kMillisecond);

void BM_MakeBackground(benchmark::State& state)
{
    const Inputs& in = Shared();
    for (auto _ : state)
        Check(state, MakeBackground(in.backg, in.picture, {}));
}
BENCHMARK(BM_MakeBackground)->Unit(benchmark::kMillisecond);

// The composition alone, on the stamped text and the picture background.
void BM_ComponiManifesto(benchmark::State& state)
{
    const Inputs& in = Shared();
    in.freshText();
    Check(state, StampCoatOfArmsFromFile(in.foreg, in.logo));
    Check(state, MakeBackground(in.backg, in.picture, {}));
    for (auto _ : state)
        Check(state, ComposePoster(in.backg, in.foreg, in.manifesto));
}
BENCHMARK(BM_ComponiManifesto)->Unit(benchmark::kMillisecond);

// Peer: qpdf's command line overlaying the same stamped text page on the same background.
void BM_PeerQpdfOverlay(benchmark::State& state)
{
    const Inputs& in = Shared();
    const QString qpdf = QStandardPaths::findExecutable(QStringLiteral("qpdf"));
    if (qpdf.isEmpty()) {
        state.SkipWithError("qpdf command line not installed");
        return;
    }
    in.freshText();
    Check(state, StampCoatOfArmsFromFile(in.foreg, in.logo));
    Check(state, MakeBackground(in.backg, in.picture, {}));
    const QStringList args = {in.backg, QStringLiteral("--overlay"), in.foreg,
                              QStringLiteral("--to=1"), QStringLiteral("--"), in.overlayOut};
    for (auto _ : state) {
        QProcess p;
        p.start(qpdf, args);
        if (!p.waitForFinished(60000) || p.exitCode() != 0) {
            state.SkipWithError("qpdf --overlay failed");
            break;
        }
    }
}
BENCHMARK(BM_PeerQpdfOverlay)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

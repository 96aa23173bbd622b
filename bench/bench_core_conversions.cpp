// Our text conversions next to Qt's, which the core layer links anyway:
// QLocale (Italian) for numbers and dates, QStringConverter for Windows-1252.
// Same values, same pictures, same text as output; the differences are said
// beside each peer. The most visible one: Qt answers in UTF-16 (QString),
// ours in Windows-1252 bytes (std::string), the form the engine works in.
#include <benchmark/benchmark.h>

#include <QDate>
#include <QDateTime>
#include <QLocale>
#include <QString>
#include <QStringDecoder>
#include <QStringEncoder>
#include <QTime>

#include <string>

#include "text/conversions.h"
#include "text/cp1252.h"

namespace {

const text::TFormatSettings kIt = text::TFormatSettings::Italian();

QLocale Italian()
{
    return QLocale(QLocale::Italian, QLocale::Italy);
}

// --- numbers to text ------------------------------------------------------

void BM_FloatToStr(benchmark::State& state)
{
    double v = 1234.5678;
    for (auto _ : state) {
        benchmark::DoNotOptimize(text::FloatToStr(v, kIt));
        v += 0.001;
    }
}
BENCHMARK(BM_FloatToStr);

// Peer: QLocale::toString(v, 'g', 15) without grouping: "1234,5678".
void BM_PeerQLocaleFloat(benchmark::State& state)
{
    QLocale it = Italian();
    it.setNumberOptions(QLocale::OmitGroupSeparator);
    double v = 1234.5678;
    for (auto _ : state) {
        benchmark::DoNotOptimize(it.toString(v, 'g', 15));
        v += 0.001;
    }
}
BENCHMARK(BM_PeerQLocaleFloat);

void BM_FloatToStrFNumber(benchmark::State& state)
{
    double v = 1234567.891;
    for (auto _ : state) {
        benchmark::DoNotOptimize(text::FloatToStrF(v, text::TFloatFormat::ffNumber, 18, 2, kIt));
        v += 0.01;
    }
}
BENCHMARK(BM_FloatToStrFNumber);

// Peer: QLocale::toString(v, 'f', 2) with grouping: "1.234.567,89". Qt rounds
// the binary value, ours half away from zero on the decimal value.
void BM_PeerQLocaleNumber(benchmark::State& state)
{
    const QLocale it = Italian();
    double v = 1234567.891;
    for (auto _ : state) {
        benchmark::DoNotOptimize(it.toString(v, 'f', 2));
        v += 0.01;
    }
}
BENCHMARK(BM_PeerQLocaleNumber);

// --- text to numbers ------------------------------------------------------

void BM_StrToFloat(benchmark::State& state)
{
    const std::string s = "  1234567,891E-2 ";
    for (auto _ : state)
        benchmark::DoNotOptimize(text::StrToFloat(s, kIt));
}
BENCHMARK(BM_StrToFloat);

// Peer: QLocale::toDouble on the same text (as a QString made once). Qt also
// accepts group separators; ours reports them as an error.
void BM_PeerQLocaleToDouble(benchmark::State& state)
{
    const QLocale it = Italian();
    const QString s = QStringLiteral("  1234567,891E-2 ");
    for (auto _ : state) {
        bool ok = false;
        benchmark::DoNotOptimize(it.toDouble(s, &ok));
        if (!ok) {
            state.SkipWithError("QLocale::toDouble refused the text");
            break;
        }
    }
}
BENCHMARK(BM_PeerQLocaleToDouble);

// --- dates and times ------------------------------------------------------

void BM_FormatDateTime(benchmark::State& state)
{
    const text::TDateTime v = text::EncodeDate(2024, 3, 5) + text::EncodeTime(14, 7, 9, 45);
    for (auto _ : state)
        benchmark::DoNotOptimize(text::FormatDateTime("dddd d mmmm yyyy hh:nn:ss", v, kIt));
}
BENCHMARK(BM_FormatDateTime);

// Peer: QLocale::toString(QDateTime, "dddd d MMMM yyyy hh:mm:ss") from the same
// day number, turned into a QDateTime (UTC, so no time-zone lookup) inside the
// loop: "martedì 5 marzo 2024 14:07:09".
void BM_PeerQLocaleDateTime(benchmark::State& state)
{
    const QLocale it = Italian();
    const QString picture = QStringLiteral("dddd d MMMM yyyy hh:mm:ss");
    const text::TDateTime v = text::EncodeDate(2024, 3, 5) + text::EncodeTime(14, 7, 9, 45);
    const QDate epoch(1899, 12, 30);
    for (auto _ : state) {
        const double days = static_cast<double>(static_cast<qint64>(v));
        const int ms = static_cast<int>((v - days) * 86400000.0 + 0.5);
        const QDateTime dt(epoch.addDays(static_cast<qint64>(days)), QTime::fromMSecsSinceStartOfDay(ms), Qt::UTC);
        benchmark::DoNotOptimize(it.toString(dt, picture));
    }
}
BENCHMARK(BM_PeerQLocaleDateTime);

void BM_StrToDateTime(benchmark::State& state)
{
    for (auto _ : state)
        benchmark::DoNotOptimize(text::StrToDateTime("05/03/2024 14:07:09", kIt));
}
BENCHMARK(BM_StrToDateTime);

// Peer: QLocale::toDateTime with the picture "d/M/yyyy H:m:s", then the day
// number from the date and time parts. Ours finds the field order in the
// short date format and accepts missing parts; Qt reads this one picture.
void BM_PeerQLocaleToDateTime(benchmark::State& state)
{
    const QLocale it = Italian();
    const QString s = QStringLiteral("05/03/2024 14:07:09");
    const QString picture = QStringLiteral("d/M/yyyy H:m:s");
    const qint64 epoch = QDate(1899, 12, 30).toJulianDay();
    for (auto _ : state) {
        const QDateTime dt = it.toDateTime(s, picture);
        if (!dt.isValid()) {
            state.SkipWithError("QLocale::toDateTime refused the text");
            break;
        }
        benchmark::DoNotOptimize(static_cast<double>(dt.date().toJulianDay() - epoch)
                                 + dt.time().msecsSinceStartOfDay() / 86400000.0);
    }
}
BENCHMARK(BM_PeerQLocaleToDateTime);

// --- Windows-1252 ---------------------------------------------------------

std::string Utf8Text()
{
    std::string utf8;
    for (int i = 0; i < 100; ++i)
        utf8 += "Citt\xC3\xA0 di Perch\xC3\xA9 \xE2\x82\xAC ";
    return utf8;
}

void BM_Utf8ToCp1252(benchmark::State& state)
{
    const std::string utf8 = Utf8Text();
    for (auto _ : state)
        benchmark::DoNotOptimize(text::Utf8ToCp1252(utf8));
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * utf8.size()));
}
BENCHMARK(BM_Utf8ToCp1252);

// Peer: Qt has no direct UTF-8 to Windows-1252 path: decode to UTF-16, then
// encode. Ours throws on a character with no byte; Qt's encoder puts '?'.
void BM_PeerQtUtf8ToCp1252(benchmark::State& state)
{
    const std::string utf8 = Utf8Text();
    QStringDecoder toUtf16(QStringDecoder::Utf8);
    QStringEncoder toCp1252("windows-1252");
    if (!toCp1252.isValid()) {
        state.SkipWithError("Qt has no windows-1252 encoder here");
        return;
    }
    for (auto _ : state) {
        const QString s = toUtf16(QByteArrayView(utf8.data(), static_cast<qsizetype>(utf8.size())));
        const QByteArray out = toCp1252(s);
        benchmark::DoNotOptimize(out.data());
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * utf8.size()));
}
BENCHMARK(BM_PeerQtUtf8ToCp1252);

// The program's edge: a QString from a widget or the store into Windows-1252,
// the way the data module does it (to UTF-8, then our lossy conversion).
void BM_QStringToCp1252(benchmark::State& state)
{
    const QString s = QString::fromStdString(Utf8Text());
    for (auto _ : state)
        benchmark::DoNotOptimize(text::Utf8ToCp1252Lossy(s.toStdString()));
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * s.size()));
}
BENCHMARK(BM_QStringToCp1252);

// Peer: QStringEncoder("windows-1252") straight from UTF-16 ('?' for what has
// no byte, as ours).
void BM_PeerQStringEncoder(benchmark::State& state)
{
    const QString s = QString::fromStdString(Utf8Text());
    QStringEncoder toCp1252("windows-1252");
    if (!toCp1252.isValid()) {
        state.SkipWithError("Qt has no windows-1252 encoder here");
        return;
    }
    for (auto _ : state) {
        const QByteArray out = toCp1252(s);
        benchmark::DoNotOptimize(out.data());
    }
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * s.size()));
}
BENCHMARK(BM_PeerQStringEncoder);

// The way back: Windows-1252 bytes to a QString, as the store does
// (our table to UTF-8, then QString::fromStdString).
void BM_Cp1252ToQString(benchmark::State& state)
{
    const std::string cp1252 = text::Utf8ToCp1252(Utf8Text());
    for (auto _ : state)
        benchmark::DoNotOptimize(QString::fromStdString(text::Cp1252ToUtf8(cp1252)));
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * cp1252.size()));
}
BENCHMARK(BM_Cp1252ToQString);

// Peer: QStringDecoder("windows-1252") straight to UTF-16.
void BM_PeerQStringDecoder(benchmark::State& state)
{
    const std::string cp1252 = text::Utf8ToCp1252(Utf8Text());
    QStringDecoder toUtf16("windows-1252");
    if (!toUtf16.isValid()) {
        state.SkipWithError("Qt has no windows-1252 decoder here");
        return;
    }
    for (auto _ : state) {
        const QString s = toUtf16(QByteArrayView(cp1252.data(), static_cast<qsizetype>(cp1252.size())));
        benchmark::DoNotOptimize(s.constData());
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * cp1252.size()));
}
BENCHMARK(BM_PeerQStringDecoder);

} // namespace

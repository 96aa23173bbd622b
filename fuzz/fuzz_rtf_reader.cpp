// Fuzz target: the RTF reader of the editing window (production::ReadRtf)
// loading an RTF file into a QTextDocument. The reader never throws: a
// broken file loads as far as it can be read.
#include <cstdint>
#include <cstdlib>

#include <QByteArray>
#include <QGuiApplication>
#include <QTextDocument>

#include "fuzz_support.h"
#include "production/rtf_reader.h"

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv)
{
    // Fonts and pictures of the document need a GUI application; no display.
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    // Never destroyed: the font caches it owns stay reachable to the end.
    static QGuiApplication* app = new QGuiApplication(*argc, *argv);
    (void)app;
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const QByteArray rtf(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    QTextDocument doc;
    const production::RtfReadResult result = production::ReadRtf(rtf, doc);
    if (result.loaded) {
        (void)doc.toPlainText();
        (void)doc.pageCount();
    }
    return 0;
}

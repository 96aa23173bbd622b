// Fuzz target: the update control file update.inf (TUpdateControlFile::Parse).
// A bad file raises EUpdateError; a file that parses must write back
// (ToText) to a text that parses to the same thing, and every file name it
// accepts must be a safe one.
#include <cstdint>

#include <QByteArray>
#include <QString>

#include "fuzz_support.h"
#include "maintenance/update_control_file.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const QByteArray text(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    TUpdateControlFile control;
    try {
        control = TUpdateControlFile::Parse(text);
    } catch (const EUpdateError&) {
        return 0;
    }
    for (const TUpdateFile& f : control.Files) {
        if (!TUpdateControlFile::IsSafeName(f.Name))
            fuzz::Fail("an unsafe file name was accepted", f.Name.toStdString());
        if (f.Size < 0 || f.Size > TUpdateControlFile::MaxFileSize)
            fuzz::Fail("a file size outside the limits was accepted");
    }
    const QByteArray written = control.ToText();
    TUpdateControlFile again;
    try {
        again = TUpdateControlFile::Parse(written);
    } catch (const EUpdateError& e) {
        fuzz::Fail("a written control file does not parse", e.Message() + "\n" + written.toStdString());
    }
    if (again.ToText() != written)
        fuzz::Fail("a written control file changes when parsed again", written.toStdString());
    return 0;
}

// The writers of a run that need the whole report: pictures (FIMG, graphic
// fields, picture results of host functions) and RTF fragments (FRTF).
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <vector>

#include "engine/dataset.h"
#include "engine/errors.h"
#include "engine/expressions/evaluator.h"
#include "engine/expressions/pictures.h"
#include "engine/expressions/value_output.h"
#include "engine/rtf_fragment.h"
#include "engine/rtf_report.h"
#include "engine/temp_file.h"

// The picture writers share one TPictureOutput through a shared_ptr, so it lives as long as one of
// them is held. The lambdas also capture this, so they must not be called after the report is
// gone.
void TRtfReport::InstallRunWriters()
{
    TPictureOutput::TSettings settings;
    settings.Options = Options();
    // A color added during the run still reaches the result, because the color table is written
    // only when the output is assembled.
    settings.AddColor = [this](const std::string& entry) { return fScanner.AddColor(entry); };
    if (OnImageFormat)
        settings.OnImageFormat = [this](int formatIndex, TImageFormat& format) {
            // Tested again at the call, since the handler may have been cleared after the writers
            // were installed.
            if (OnImageFormat)
                OnImageFormat(formatIndex, format);
        };
    auto pictures = std::make_shared<const TPictureOutput>(std::move(settings));
    fValueOutput->SetPictureWriters(
        [pictures](std::string& out, const std::string& fileName, const TFormatSpec& format) {
            pictures->WritePictureFile(out, fileName, format);
        },
        [pictures](std::string& out, TField& field, const TFormatSpec& format) {
            pictures->WritePictureField(out, field, format);
        });
    fEvaluator->SetPictureWriter([pictures](std::string& out, const TPicture& picture, const TFormatSpec& format) {
        pictures->WritePicture(out, picture, format);
    });
    fValueOutput->SetRtfFragmentWriter([this](std::string& out, const std::string& rtf) {
        // The scanner's tables are looked up when a fragment is written, not when this writer is
        // installed, so entries lifted or added in between are seen.
        InsertRtfFragment(out, rtf, fScanner.Fonts, fScanner.Colors, fScanner.Styles,
                          Options().Contains(eoKeepFrtfPar));
    });
}

// ------------------------------------------------------------ temporary output

void TRtfReport::OpenTemporaryOutput()
{
    CloseTemporaryOutput();
    if (fStreamMode)
        return;  // a caller's memory stream: the output stays in memory
    std::error_code ec;
    const std::filesystem::path folder = std::filesystem::temp_directory_path(ec);
    if (ec)
        return;  // no temporary folder: the output stays in memory
    std::string name = (folder / "rptXXXXXX").string();
    // mkstemp replaces the six X characters in place, so name has to be a writable buffer;
    // afterwards it holds the real path.
    const int fd = ::mkstemp(name.data());
    if (fd < 0)
        return;
    // Opened for reading as well, because WriteResultFromTemporary reads the same stream back. If
    // fdopen fails, nothing owns fd, so the descriptor and the file are released by hand.
    fTempFile = ::fdopen(fd, "w+b");
    if (!fTempFile) {
        ::close(fd);
        std::filesystem::remove(name, ec);
        return;
    }
    fTempName = name;
}

// Without a temporary file this does nothing and fOutput keeps the whole text. fFlushed counts the
// bytes in the file and is raised only after a complete write; a short write throws and leaves
// fOutput as it was.
void TRtfReport::FlushOutput()
{
    if (!fTempFile || fOutput.empty())
        return;
    if (std::fwrite(fOutput.data(), 1, fOutput.size(), fTempFile) != fOutput.size())
        throw EIOError("Can't write temporary file " + fTempName);
    fFlushed += static_cast<std::int64_t>(fOutput.size());
    fOutput.clear();
}

void TRtfReport::CloseTemporaryOutput()
{
    if (fTempFile) {
        std::fclose(fTempFile);
        fTempFile = nullptr;
    }
    if (!fTempName.empty()) {
        std::error_code ec;
        std::filesystem::remove(fTempName, ec);
        fTempName.clear();
    }
    fFlushed = 0;
}

namespace {

void AppendColorTable(const TRtfScanner& scanner, std::string& out)
{
    out += "{\\colortbl";
    for (const std::string& c : scanner.Colors)
        out += c;
    out += "}";
}

// The regenerated header table that follows an output segment of this kind.
std::string TablesAfter(const TRtfScanner& scanner, int kind)
{
    std::string out;
    switch (kind) {
    case skFontTable:
        out += "{\\fonttbl";
        for (const std::string& f : scanner.Fonts)
            out += f;
        out += "}";
        // A template without a color table has no segment of kind skColorTable, so colors added
        // during the run are written here, right after the fonts.
        if (!scanner.ColorTableLifted && !scanner.Colors.empty())
            AppendColorTable(scanner, out);
        break;
    case skColorTable:
        AppendColorTable(scanner, out);
        break;
    case skStyleSheet:
        out += "{\\stylesheet";
        for (const std::string& s : scanner.Styles)
            out += s;
        out += "}";
        break;
    default:
        break;
    }
    return out;
}

} // namespace

void TRtfReport::WriteResultFromTemporary()
{
    // The result is assembled segment by segment from the temporary file into
    // a file beside OutFile, which then takes OutFile's name: written whole
    // or not at all.
    namespace fs = std::filesystem;
    const fs::path target(OutFile());
    fs::path temp;
    std::FILE* out = engine_files::CreateTempBeside(target, temp);
    if (!out)
        throw EIOError("Can't create file " + OutFile());
    // Writes out the buffered bytes and, as C requires, separates the writes on this stream from
    // the reads that follow.
    bool ok = std::fflush(fTempFile) == 0;
    std::vector<char> block(1u << 16);
    for (const TOutTab& seg : fScanner.Segments()) {
        if (!ok)
            break;
        // Segments are clipped to what the file holds: with fFlushed at 100, a segment from 90 to
        // 130 copies the 10 bytes from 90 to 100.
        const std::int64_t start = std::max<std::int64_t>(0, std::min(seg.Start, fFlushed));
        const std::int64_t end = std::max(start, std::min(seg.End, fFlushed));
        ok = std::fseek(fTempFile, static_cast<long>(start), SEEK_SET) == 0;
        for (std::int64_t left = end - start; ok && left > 0;) {
            const std::size_t n = static_cast<std::size_t>(std::min<std::int64_t>(left, static_cast<std::int64_t>(block.size())));
            ok = std::fread(block.data(), 1, n, fTempFile) == n && std::fwrite(block.data(), 1, n, out) == n;
            left -= static_cast<std::int64_t>(n);
        }
        const std::string tables = TablesAfter(fScanner, seg.Kind);
        if (ok && !tables.empty())
            ok = std::fwrite(tables.data(), 1, tables.size(), out) == tables.size();
    }
    // fclose stands first so that the file is closed even after an earlier failure. Its result
    // counts too, because buffered bytes may fail to be written only at this point.
    ok = std::fclose(out) == 0 && ok;
    std::error_code ec;
    if (!ok) {
        fs::remove(temp, ec);
        throw EIOError("Can't write file " + OutFile());
    }
    fs::rename(temp, target, ec);
    if (ec) {
        fs::remove(temp, ec);
        throw EIOError("Can't create file " + OutFile());
    }
}

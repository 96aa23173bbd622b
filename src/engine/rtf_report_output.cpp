// The writers of a run that need the whole report: pictures (FIMG, graphic
// fields, picture results of host functions) and RTF fragments (FRTF); and
// the run's output file with its regenerated header tables.
#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "engine/dataset.h"
#include "engine/errors.h"
#include "engine/expressions/evaluator.h"
#include "engine/expressions/pictures.h"
#include "engine/expressions/value_output.h"
#include "engine/rtf_fragment.h"
#include "engine/rtf_report.h"
#include "engine/temp_file.h"
#include "platform/platform.h"
#include "text/cp1252.h"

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
    // The run writes straight into a new file beside the result, which takes
    // the result's name at the end: written whole or not at all, and in the
    // common case (header tables unchanged by the run) never copied. Where no
    // file can be made there the output stays in memory, and writing the
    // result at the end reports it.
    // A device or a FIFO named as the result is written in place at the
    // end, from memory (the output limit bounds it).
    if (engine_files::IsSpecialFile(OutFile()))
        return;
    std::filesystem::path temp;
    fTempFile = engine_files::CreateTempBeside(platform::PathFromUtf8(OutFile()), temp);
    if (fTempFile)
        fTempName = temp;
}

void TRtfReport::FlushOutput()
{
    if (!fTempFile || fOutput.empty())
        return;
    if (std::fwrite(fOutput.data(), 1, fOutput.size(), fTempFile) != fOutput.size())
        throw EIOError("Can't write file " + text::Utf8ToCp1252Lossy(OutFile()));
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
    fTablesWritten.clear();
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

void TRtfReport::MarkSegment(int kind)
{
    fScanner.RecordSegment(kind, OutputPosition());
    if (!fTempFile)
        return;
    // The output so far goes to the file, then the tables as they stand now;
    // the end of the run checks that they still stand so.
    FlushOutput();
    std::string tables = TablesAfter(fScanner, kind);
    if (!tables.empty() && std::fwrite(tables.data(), 1, tables.size(), fTempFile) != tables.size())
        throw EIOError("Can't write file " + text::Utf8ToCp1252Lossy(OutFile()));
    fTablesWritten.push_back(std::move(tables));
}

void TRtfReport::FinishOutputFile()
{
    namespace fs = std::filesystem;
    FlushOutput();
    bool ok = std::fclose(fTempFile) == 0;
    fTempFile = nullptr;
    if (!ok)
        throw EIOError("Can't write file " + text::Utf8ToCp1252Lossy(OutFile()));
    const std::vector<TOutTab>& segments = fScanner.Segments();
    bool tablesChanged = segments.size() != fTablesWritten.size();
    for (std::size_t i = 0; !tablesChanged && i < segments.size(); ++i)
        tablesChanged = fTablesWritten[i] != TablesAfter(fScanner, segments[i].Kind);
    if (tablesChanged)
        RewriteTables();
    std::error_code ec;
    platform::RenameReplacing(fTempName, platform::PathFromUtf8(OutFile()), ec);
    if (ec)
        throw EIOError("Can't create file " + text::Utf8ToCp1252Lossy(OutFile()));
    fTempName.clear();
}

void TRtfReport::RewriteTables()
{
    // A run that added fonts, colours or styles (pictures, RTF fragments):
    // the file written is copied segment by segment into a second new file
    // beside the result, each table written as it stands at the end.
    namespace fs = std::filesystem;
    std::FILE* in = platform::OpenFile(fTempName, "rb");
    if (!in)
        throw EIOError("Can't write file " + text::Utf8ToCp1252Lossy(OutFile()));
    fs::path rewritten;
    std::FILE* out = engine_files::CreateTempBeside(platform::PathFromUtf8(OutFile()), rewritten);
    if (!out) {
        std::fclose(in);
        throw EIOError("Can't create file " + text::Utf8ToCp1252Lossy(OutFile()));
    }
    const std::vector<TOutTab>& segments = fScanner.Segments();
    std::vector<char> block(1u << 16);
    bool ok = true;
    for (std::size_t i = 0; ok && i < segments.size(); ++i) {
        const TOutTab& seg = segments[i];
        for (std::int64_t left = std::max<std::int64_t>(0, seg.End - seg.Start); ok && left > 0;) {
            const std::size_t n = static_cast<std::size_t>(std::min<std::int64_t>(left, static_cast<std::int64_t>(block.size())));
            ok = std::fread(block.data(), 1, n, in) == n && std::fwrite(block.data(), 1, n, out) == n;
            left -= static_cast<std::int64_t>(n);
        }
        const std::size_t old = i < fTablesWritten.size() ? fTablesWritten[i].size() : 0;
        if (ok && old > 0)
            ok = std::fseek(in, static_cast<long>(old), SEEK_CUR) == 0;
        const std::string tables = TablesAfter(fScanner, seg.Kind);
        if (ok && !tables.empty())
            ok = std::fwrite(tables.data(), 1, tables.size(), out) == tables.size();
    }
    std::fclose(in);
    ok = std::fclose(out) == 0 && ok;
    std::error_code ec;
    if (!ok) {
        fs::remove(rewritten, ec);
        throw EIOError("Can't write file " + text::Utf8ToCp1252Lossy(OutFile()));
    }
    platform::RenameReplacing(rewritten, fTempName, ec);
    if (ec) {
        fs::remove(rewritten, ec);
        throw EIOError("Can't create file " + text::Utf8ToCp1252Lossy(OutFile()));
    }
}

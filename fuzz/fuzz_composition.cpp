// Fuzz target: the poster's PDF steps on outside files. The first byte
// chooses the road; the rest is the file:
//   0 a theme or background PDF (backg.pdf) under the text page (ComposePoster);
//   1 a picture as the coat of arms stamped on the text page, then the poster;
//   2 a picture as the background (MakeBackground), then the poster;
//   3 the JPEG frame reader alone.
// A step may refuse its input with a message; a crash, a sanitizer report, an
// exception, a step that says it wrote a file it did not write, or a poster
// that is not one page is a finding.
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <exception>
#include <string>
#include <vector>

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include "fuzz_support.h"
#include "production/composition.h"
#include "production/jpeg_frame.h"

namespace {

// A one-page A4 PDF with a painted rectangle, its cross-reference table
// counted from the bytes.
QByteArray TextPagePdf()
{
    const std::string content = "0 0 1 rg 100 100 200 300 re f\n";
    const std::vector<std::string> objects = {
        "<< /Type /Catalog /Pages 2 0 R >>",
        "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
        "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 595 842] /Contents 4 0 R /Resources << >> >>",
        "<< /Length " + std::to_string(content.size()) + " >>\nstream\n" + content + "endstream",
    };
    std::string pdf = "%PDF-1.4\n";
    std::vector<std::size_t> offsets;
    for (std::size_t i = 0; i < objects.size(); ++i) {
        offsets.push_back(pdf.size());
        pdf += std::to_string(i + 1) + " 0 obj\n" + objects[i] + "\nendobj\n";
    }
    const std::size_t xref = pdf.size();
    pdf += "xref\n0 " + std::to_string(objects.size() + 1) + "\n0000000000 65535 f \n";
    for (std::size_t offset : offsets) {
        char line[32];
        std::snprintf(line, sizeof line, "%010zu 00000 n \n", offset);
        pdf += line;
    }
    pdf += "trailer\n<< /Size " + std::to_string(objects.size() + 1) + " /Root 1 0 R >>\nstartxref\n" +
           std::to_string(xref) + "\n%%EOF\n";
    return QByteArray::fromStdString(pdf);
}

const QString& WorkDir()
{
    static const QString dir = [] {
        const QString d = QDir::tempPath() + "/coriva_fuzz_composition_" + QString::number(::getpid()) + "/";
        QDir().mkpath(d);
        return d;
    }();
    return dir;
}

void WriteFile(const QString& path, const QByteArray& bytes)
{
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate) || f.write(bytes) != bytes.size())
        fuzz::Fail("cannot write a working file");
}

// The poster over whatever backg.pdf is there: it must be one page when the
// step says it wrote it, and the step must say why when it did not.
void ComposeAndCheck(const QString& dir)
{
    const QString manifesto = dir + production::ManifestoPdfName;
    QFile::remove(manifesto);
    const production::ComposeResult r =
        production::ComposePoster(dir + production::BackgPdfName, dir + production::ForegPdfName, manifesto);
    if (r.written != QFileInfo::exists(manifesto))
        fuzz::Fail("the poster step's written flag does not match the file", r.detail.toStdString());
    if (r.ok() != r.written)
        fuzz::Fail("the poster step went through without writing, or wrote and failed", r.message.toStdString());
    if (r.written && production::PdfPageCount(manifesto) != 1)
        fuzz::Fail("the poster is not one page");
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    fuzz::TInput in(data, size);
    const int road = in.Byte() % 4;
    const std::string rest = in.Rest();
    const QByteArray bytes(rest.data(), static_cast<qsizetype>(rest.size()));

    if (road == 3) {
        const std::optional<production::JpegFrame> frame = production::ReadJpegFrame(bytes);
        if (frame && (frame->width < 0 || frame->width > 65535 || frame->height < 0 || frame->height > 65535 ||
                      frame->components < 0 || frame->components > 255))
            fuzz::Fail("a JPEG frame out of its fields' range");
        return 0;
    }

    const QString dir = WorkDir();
    const QString foreg = dir + production::ForegPdfName;
    const QString backg = dir + production::BackgPdfName;
    const QString picture = dir + "picture.bin";
    static const QByteArray textPage = TextPagePdf();
    WriteFile(foreg, textPage);
    QFile::remove(backg);
    try {
        if (road == 0) {
            WriteFile(backg, bytes);
        } else if (road == 1) {
            WriteFile(picture, bytes);
            const production::StampResult r = production::StampCoatOfArmsFromFile(foreg, picture);
            if (!r.ok())
                fuzz::Fail("the text page could not be stamped", r.detail.toStdString());
            if (production::PdfPageCount(foreg) != 1)
                fuzz::Fail("the stamped text page is not one page");
        } else {
            WriteFile(picture, bytes);
            const production::BackgroundResult r = production::MakeBackground(backg, picture, QByteArray());
            if (r.written != QFileInfo::exists(backg))
                fuzz::Fail("the background step's written flag does not match the file");
            if (r.written && production::PdfPageCount(backg) != 1)
                fuzz::Fail("the background is not one page");
        }
        ComposeAndCheck(dir);
    } catch (const std::exception& e) {
        fuzz::Fail("an exception left a PDF step", e.what());
    }
    return 0;
}

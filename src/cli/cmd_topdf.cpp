// coriva-cli topdf TEXT.rtf [-o OUT.pdf]: the editor's PDF export without the
// editor (the same reader, the same layout, the same page), for batch
// conversion of archived texts and for checks.
#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QTemporaryFile>
#include <QGuiApplication>
#include <QTextDocument>

#include <memory>
#include <ostream>

#include "cli/cli.h"
#include "cli/gui_application.h"
#include "production/pdf_export.h"
#include "production/rich_page.h"
#include "production/rtf_reader.h"
#include "text/errors.h"

namespace cli {

namespace {

// Qt sizes a font in whole pixels of the screen it lays text out for: on
// the 96-dpi screen of the offscreen platform an 11-point font becomes 15
// pixels (11.25 points) and a 10-point one 13 (9.75), so every line is 2 %
// wider or narrower than on paper and breaks elsewhere. When this command
// starts the offscreen platform itself, it gives it a 1440-dpi screen (one
// pixel a twip): the fonts keep their sizes to a twentieth of a point. The
// file holding that screen must exist while the application starts.
std::unique_ptr<QTemporaryFile> FinePrintScreen()
{
    if (QCoreApplication::instance())
        return nullptr;
    const QByteArray platform = qgetenv("QT_QPA_PLATFORM");
    if (!platform.isEmpty() && platform != "offscreen")
        return nullptr;
    auto file = std::make_unique<QTemporaryFile>(QStringLiteral("%1/coriva-topdf-XXXXXX.json").arg(QDir::tempPath()));
    if (!file->open())
        return nullptr;
    file->write(R"({"screens": [{"name": "coriva", "x": 0, "y": 0, "width": 14400, "height": 14400,)"
                R"( "logicalDpi": 1440, "logicalBaseDpi": 96, "dpr": 1}]})");
    if (!file->flush())
        return nullptr;
    file->close();
    // Qt splits the platform's arguments at every colon: a Windows path
    // goes without its drive, which must then be the current one.
    QString path = QDir::fromNativeSeparators(file->fileName());
    if (path.size() > 1 && path.at(1) == QLatin1Char(':')) {
        if (QDir::currentPath().left(2).compare(path.left(2), Qt::CaseInsensitive) != 0)
            return nullptr;
        path = path.mid(2);
    }
    if (path.contains(QLatin1Char(':')))
        return nullptr;
    qputenv("QT_QPA_PLATFORM", "offscreen:configfile=" + QFile::encodeName(path));
    qputenv("QT_ENABLE_HIGHDPI_SCALING", "0"); // the screen's dots are the layout's, unscaled
    return file;
}

} // namespace

int CommandTopdf(const Args& args, std::ostream& out, std::ostream& err)
{
    std::string input;
    std::string output;
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& a = args[i];
        if (a == "-o" || a == "--output")
            output = TakeValue(args, i);
        else if (!a.empty() && a[0] == '-')
            throw UsageError("unknown option " + a);
        else if (input.empty())
            input = a;
        else
            throw UsageError("more than one input file");
    }
    if (input.empty())
        throw UsageError("no input file");
    const QString inPath = QString::fromStdString(input);
    QString outPath = QString::fromStdString(output);
    if (outPath.isEmpty()) {
        const QFileInfo info(inPath);
        outPath = info.path() + QLatin1Char('/') + info.completeBaseName() + QStringLiteral(".pdf");
    }

    std::unique_ptr<QGuiApplication> app;
    {
        const std::unique_ptr<QTemporaryFile> screen = FinePrintScreen();
        if (!EnsureGuiApplication("topdf", err, app))
            return ExitFailure;
    }

    if (!QFileInfo::exists(inPath)) {
        err << "coriva-cli topdf: file not found: " << input << "\n";
        return ExitFailure;
    }
    QTextDocument doc;
    const production::RtfReadResult read = production::ReadRtfFile(inPath, doc);
    if (!read.loaded) {
        err << "coriva-cli topdf: cannot read " << input << " as RTF";
        if (!read.problems.isEmpty())
            err << " (" << read.problems.join(QStringLiteral("; ")).toStdString() << ")";
        err << "\n";
        return ExitFailure;
    }
    // A file that names no paper or margins stands for RTF's own page.
    const production::PageSetup rtfPage = production::PageSetupFrom(read.pageAttributes, production::RtfDefaultPageSetup());
    if (rtfPage != production::PageSetupFrom(read.pageAttributes))
        production::ApplyPageSetup(doc, rtfPage);
    if (read.damaged)
        err << "coriva-cli topdf: warning: " << input << " is damaged; what could be read was converted\n";
    try {
        production::ExportPdf(doc, outPath);
    } catch (const Exception& e) {
        err << "coriva-cli topdf: " << e.what() << "\n";
        return ExitFailure;
    }
    const int pages = production::LaidOutPages(doc);
    out << outPath.toStdString() << ": " << pages << (pages == 1 ? " page\n" : " pages\n");
    return ExitOk;
}

} // namespace cli

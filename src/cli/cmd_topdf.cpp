// coriva-cli topdf TEXT.rtf [-o OUT.pdf]: the editor's PDF export without the
// editor (the same reader, the same layout, the same page), for batch
// conversion of archived texts and for checks.
#include <QFileInfo>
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
    if (!EnsureGuiApplication("topdf", err, app))
        return ExitFailure;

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

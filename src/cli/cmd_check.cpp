// coriva-cli check TEMPLATE: runs the compile pass over a template and
// reports every error it raises (statement structure, expressions, formats),
// or "ok".
#include <ostream>
#include <string>

#include "cli/cli.h"
#include "engine/rtf_report.h"
#include "text/cp1252.h"

namespace cli {

int CommandCheck(const Args& args, std::ostream& out, std::ostream& /*err*/)
{
    std::string templateFile;
    for (const std::string& a : args) {
        if (!a.empty() && a[0] == '-')
            throw UsageError("unknown option " + a);
        if (!templateFile.empty())
            throw UsageError("unexpected argument '" + a + "'");
        templateFile = a;
    }
    if (templateFile.empty())
        throw UsageError("missing TEMPLATE");
    TRtfReport report;
    report.SetInFile(templateFile);
    const std::vector<std::string> messages = report.CheckTemplate();
    if (messages.empty()) {
        out << "ok\n";
        return ExitOk;
    }
    for (const std::string& m : messages)
        out << text::Cp1252ToUtf8(m) << "\n";
    return ExitFailure;
}

} // namespace cli

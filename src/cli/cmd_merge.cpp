// coriva-cli merge TEMPLATE -o OUTPUT [options]: the template engine from the
// command line, for template authors and acceptance checks.
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <ostream>
#include <sstream>
#include <string_view>
#include <string>
#include <vector>

#include "cli/cli.h"
#include "engine/errors.h"
#include "engine/options.h"
#include "engine/rtf_report.h"
#include "engine/text_data_set.h"
#include "text/conversions.h"
#include "text/cp1252.h"
#include "text/errors.h"

namespace cli {
namespace {

// Turns UTF-8 text from the command line into the engine's Windows-1252. A character without a
// place there becomes a UsageError naming the option in what, instead of a conversion error.
std::string ToCp1252(const std::string& utf8, const std::string& what)
{
    try {
        return text::Utf8ToCp1252(utf8);
    } catch (const Exception&) {
        throw UsageError(what + " has characters that Windows-1252 cannot hold: " + utf8);
    }
}

// NAME=VALUE; the name must not be empty.
void SplitAssignment(const std::string& option, const std::string& value, std::string& name, std::string& rest)
{
    // The first = splits, so the value may hold more of them: A=b=c gives A and b=c. A= is
    // accepted with an empty value.
    const std::size_t eq = value.find('=');
    if (eq == std::string::npos || eq == 0)
        throw UsageError(option + " expects NAME=VALUE, got '" + value + "'");
    name = value.substr(0, eq);
    rest = value.substr(eq + 1);
}

int ParseInt(const std::string& option, const std::string& value, long min, long max)
{
    char* end = nullptr;
    // strtol sets errno on overflow but does not clear it on success, so an older error must be
    // removed first.
    errno = 0;
    const long n = std::strtol(value.c_str(), &end, 10);
    // The whole text must be the number: 12x stops at x and is refused. The empty text needs its
    // own test because strtol leaves end on its terminator, as after a full number.
    if (value.empty() || *end != '\0' || errno != 0 || n < min || n > max)
        throw UsageError(option + " expects a number from " + std::to_string(min) + " to " + std::to_string(max) +
                         ", got '" + value + "'");
    return static_cast<int>(n);
}

double ParseDotNumber(const std::string& option, const std::string& value)
{
    double d = 0;
    // The comma has a test of its own, so 1,5 is refused however the parser takes it.
    if (!text::TryStrToFloat(value, d, text::TFormatSettings::EnglishUS()) || value.find(',') != std::string::npos)
        throw UsageError(option + " expects a number with '.' as decimal point, got '" + value + "'");
    return d;
}

// A data set from the tab-separated text of the command line: line 1 the
// field names with an optional :type, further lines the rows.
// The data set shows its values (dates, numbers) in the given regional settings.
std::unique_ptr<TTextDataSet> LoadDataSet(const std::string& name, const std::string& fileName,
                                          const text::TFormatSettings& display)
{
    return TTextDataSet::LoadFromFile(name, fileName, display);
}

// Works in two stages. The arguments are read outside the try block, so a UsageError leaves to the
// caller; inside it, the handler for std::exception would turn it into ExitFailure. Loading the
// data and merging follow within the try, where failures are printed to err.
int RunMerge(const Args& args, std::ostream& out, std::ostream& err)
{
    std::string templateFile;
    std::string outputFile;
    TRtfReport report;
    report.SetFormatSettings(text::TFormatSettings::Italian());
    // Charset 0, the character set of the Windows-1252 text the engine
    // writes: other word processors then read every \'xx of the result as
    // that character (--charset sets another).
    report.SetCharset(0);
    struct Variable {
        bool number;
        std::string name;
        std::string value;
    };
    std::vector<Variable> variables;
    std::vector<std::pair<std::string, std::string>> dataFiles;

    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& a = args[i];
        if (a == "-o" || a == "--output") {
            outputFile = TakeValue(args, i);
        } else if (a == "--var" || a == "--num") {
            std::string name, value;
            SplitAssignment(a, TakeValue(args, i), name, value);
            variables.push_back({a == "--num", ToCp1252(name, a), ToCp1252(value, a)});
            // The result is dropped: this makes a malformed number a usage error now, before any
            // table is loaded. The conversion is repeated when the variable is added.
            if (a == "--num")
                ParseDotNumber(a, value);
        } else if (a == "--data") {
            std::string name, file;
            SplitAssignment(a, TakeValue(args, i), name, file);
            dataFiles.emplace_back(ToCp1252(name, a), file);
        } else if (a == "--options") {
            const std::string list = TakeValue(args, i);
            // Each --options fills a fresh set, so a second list does not build on an earlier one.
            TRtfOptions options;
            std::string bad;
            if (!ParseRtfOptions(list, options, &bad))
                throw UsageError("unknown option name '" + bad + "' in --options");
            report.SetOptions(options);
        } else if (a == "--true-value") {
            report.SetTrueValue(ToCp1252(TakeValue(args, i), a));
        } else if (a == "--false-value") {
            report.SetFalseValue(ToCp1252(TakeValue(args, i), a));
        } else if (a == "--lang") {
            // The range matches the cast to 16 bits; 65536 would otherwise wrap to 0. --charset
            // does the same for 8 bits.
            report.SetLang(static_cast<std::uint16_t>(ParseInt(a, TakeValue(args, i), 0, 65535)));
        } else if (a == "--charset") {
            report.SetCharset(static_cast<std::uint8_t>(ParseInt(a, TakeValue(args, i), 0, 255)));
        } else if (a == "--locale") {
            const std::string locale = TakeValue(args, i);
            if (locale == "it")
                report.SetFormatSettings(text::TFormatSettings::Italian());
            else if (locale == "en")
                report.SetFormatSettings(text::TFormatSettings::EnglishUS());
            else
                throw UsageError("--locale expects it or en, got '" + locale + "'");
        } else if (!a.empty() && a[0] == '-') {
            // A lone - in the template's place ends here too; the one in "-o -" does not, being
            // taken as the value of -o.
            throw UsageError("unknown option " + a);
        } else if (templateFile.empty()) {
            templateFile = a;
        } else {
            throw UsageError("unexpected argument '" + a + "'");
        }
    }
    if (templateFile.empty())
        throw UsageError("missing TEMPLATE");
    if (outputFile.empty())
        throw UsageError("missing -o OUTPUT");

    try {
        // tables owns the data sets and dataSets lends them to the report in the order of the
        // --data options. The objects are on the heap, so the pointers survive growth of tables,
        // and both vectors live until processing ends.
        std::vector<std::unique_ptr<TTextDataSet>> tables;
        std::vector<TDataSet*> dataSets;
        for (const auto& [name, file] : dataFiles) {
            // The settings are read after all arguments, so --locale also applies to a --data
            // given before it.
            tables.push_back(LoadDataSet(name, file, report.FormatSettings()));
            dataSets.push_back(tables.back().get());
        }
        for (const Variable& v : variables) {
            // Numbers are read with a decimal point whatever --locale says; the locale reaches the
            // report separately, through SetFormatSettings.
            if (v.number)
                report.AddFloatVariable(v.name, text::StrToFloat(v.value, text::TFormatSettings::EnglishUS()));
            else
                report.AddStringVariable(v.name, v.value);
        }
        report.SetInFile(templateFile);
        if (outputFile == "-") {
            // "-o -": the whole result, once the run has succeeded, to
            // standard output.
            std::stringstream result;
            report.ProcessToStream(dataSets, result);
            const std::string text = result.str();
            out.write(text.data(), static_cast<std::streamsize>(text.size()));
            // Flushed before the test so that a write error held back by buffering, such as a full
            // disk, is seen here and not lost behind ExitOk.
            out.flush();
            if (!out)
                throw EIOError("Can't write report results to stream");
        } else {
            report.SetOutFile(outputFile);
            report.ProcessToFile(dataSets);
        }
    } catch (const Exception& e) {
        // The message is Windows-1252 and is converted, since err gets UTF-8.
        err << e.ClassName() << ": " << text::Cp1252ToUtf8(e.Message()) << "\n";
        return ExitFailure;
    } catch (const std::exception& e) {
        err << "Exception: " << text::Cp1252ToUtf8(e.what()) << "\n";
        return ExitFailure;
    }
    return ExitOk;
}

} // namespace

int CommandMerge(const Args& args, std::ostream& out, std::ostream& err) { return RunMerge(args, out, err); }

} // namespace cli

// coriva-cli merge TEMPLATE -o OUTPUT [options]: the template engine from the
// command line, for template authors and acceptance checks.
#include <cstdlib>
#include <fstream>
#include <memory>
#include <ostream>
#include <sstream>
#include <string>
#include <vector>

#include "cli/cli.h"
#include "engine/errors.h"
#include "engine/memtable.h"
#include "engine/options.h"
#include "engine/rtf_report.h"
#include "text/conversions.h"
#include "text/cp1252.h"
#include "text/errors.h"

namespace cli {
namespace {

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
    const std::size_t eq = value.find('=');
    if (eq == std::string::npos || eq == 0)
        throw UsageError(option + " expects NAME=VALUE, got '" + value + "'");
    name = value.substr(0, eq);
    rest = value.substr(eq + 1);
}

int ParseInt(const std::string& option, const std::string& value, long min, long max)
{
    char* end = nullptr;
    errno = 0;
    const long n = std::strtol(value.c_str(), &end, 10);
    if (value.empty() || *end != '\0' || errno != 0 || n < min || n > max)
        throw UsageError(option + " expects a number from " + std::to_string(min) + " to " + std::to_string(max) +
                         ", got '" + value + "'");
    return static_cast<int>(n);
}

double ParseDotNumber(const std::string& option, const std::string& value)
{
    double d = 0;
    if (!text::TryStrToFloat(value, d, text::TFormatSettings::EnglishUS()) || value.find(',') != std::string::npos)
        throw UsageError(option + " expects a number with '.' as decimal point, got '" + value + "'");
    return d;
}

// A data set from the tab-separated text of the command line: line 1 the
// field names with an optional :type, further lines the rows.
// The table shows its values (dates, numbers) in the given regional settings.
std::unique_ptr<TMemTable> LoadDataSet(const std::string& name, const std::string& fileName,
                                       const text::TFormatSettings& display)
{
    std::ifstream in(fileName, std::ios::binary);
    if (!in)
        throw EIOError("Can't read data file " + text::Utf8ToCp1252Lossy(fileName));
    std::ostringstream content;
    content << in.rdbuf();
    const std::string data = content.str();
    auto table = std::make_unique<TMemTable>(name, display);
    const std::vector<std::string_view> lines = TMemTable::SplitLines(data);
    if (lines.empty())
        throw EConvertError("Data file " + text::Utf8ToCp1252Lossy(fileName) + " has no header line");
    std::vector<TFieldType> types;
    for (const std::string& column : TMemTable::SplitTabLine(lines[0])) {
        std::string fieldName = column;
        std::string type = "string";
        const std::size_t colon = column.rfind(':');
        if (colon != std::string::npos) {
            fieldName = column.substr(0, colon);
            type = text::LowerCaseAscii(column.substr(colon + 1));
        }
        TFieldType ft;
        if (type == "string") ft = TFieldType::ftString;
        else if (type == "integer") ft = TFieldType::ftInteger;
        else if (type == "float") ft = TFieldType::ftFloat;
        else if (type == "currency") ft = TFieldType::ftCurrency;
        else if (type == "boolean") ft = TFieldType::ftBoolean;
        else if (type == "date") ft = TFieldType::ftDate;
        else if (type == "datetime") ft = TFieldType::ftDateTime;
        else
            throw EConvertError("Unknown field type '" + type + "' in data file " +
                                text::Utf8ToCp1252Lossy(fileName));
        table->AddField(fieldName, ft);
        types.push_back(ft);
    }
    table->Open();
    const text::TFormatSettings us = text::TFormatSettings::EnglishUS();
    for (std::size_t li = 1; li < lines.size(); ++li) {
        const std::vector<std::string> values = TMemTable::SplitTabLine(lines[li]);
        if (values.empty())
            continue;
        table->Append();
        for (std::size_t c = 0; c < values.size() && c < types.size(); ++c) {
            auto* field = static_cast<TMemField*>(table->Fields(static_cast<int>(c)));
            const std::string& v = values[c];
            if (v.empty() && types[c] != TFieldType::ftString) {
                field->Clear();
                continue;
            }
            switch (types[c]) {
            case TFieldType::ftInteger:
                field->SetAsInteger(text::StrToInt64(v));
                break;
            case TFieldType::ftFloat:
            case TFieldType::ftCurrency:
                field->SetAsFloat(text::StrToFloat(v, us));
                break;
            case TFieldType::ftBoolean: {
                const std::string l = text::LowerCaseAscii(v);
                if (l != "true" && l != "false")
                    throw EConvertError("'" + v + "' is not a valid boolean value");
                field->SetAsBoolean(l == "true");
                break;
            }
            case TFieldType::ftDate:
            case TFieldType::ftDateTime: {
                // YYYY-MM-DD or YYYY-MM-DD hh:mm:ss
                auto num = [&](std::size_t at, std::size_t len) {
                    if (v.size() < at + len)
                        throw EConvertError("'" + v + "' is not a valid date");
                    return static_cast<int>(text::StrToInt64(v.substr(at, len)));
                };
                const bool withTime = v.size() == 19;
                if ((v.size() != 10 && !withTime) || v[4] != '-' || v[7] != '-' ||
                    (withTime && (v[10] != ' ' || v[13] != ':' || v[16] != ':')))
                    throw EConvertError("'" + v + "' is not a valid date");
                text::TDateTime dt = text::EncodeDate(num(0, 4), num(5, 2), num(8, 2));
                if (withTime)
                    dt += text::EncodeTime(num(11, 2), num(14, 2), num(17, 2), 0);
                field->SetAsDateTime(dt);
                break;
            }
            default:
                field->SetAsString(v);
                break;
            }
        }
        table->Post();
    }
    table->First();
    return table;
}

int RunMerge(const Args& args, std::ostream& out, std::ostream& err)
{
    (void)out;
    std::string templateFile;
    std::string outputFile;
    TRtfReport report;
    report.SetFormatSettings(text::TFormatSettings::Italian());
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
            if (a == "--num")
                ParseDotNumber(a, value);
        } else if (a == "--data") {
            std::string name, file;
            SplitAssignment(a, TakeValue(args, i), name, file);
            dataFiles.emplace_back(ToCp1252(name, a), file);
        } else if (a == "--options") {
            const std::string list = TakeValue(args, i);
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
        std::vector<std::unique_ptr<TMemTable>> tables;
        std::vector<TDataSet*> dataSets;
        for (const auto& [name, file] : dataFiles) {
            tables.push_back(LoadDataSet(name, file, report.FormatSettings()));
            dataSets.push_back(tables.back().get());
        }
        for (const Variable& v : variables) {
            if (v.number)
                report.AddFloatVariable(v.name, text::StrToFloat(v.value, text::TFormatSettings::EnglishUS()));
            else
                report.AddStringVariable(v.name, v.value);
        }
        report.SetInFile(templateFile);
        report.SetOutFile(outputFile);
        report.ProcessToFile(dataSets);
    } catch (const Exception& e) {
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

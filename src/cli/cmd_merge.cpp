// coriva-cli merge TEMPLATE -o OUTPUT [options]: the template engine from the
// command line, for template authors and acceptance checks.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <ostream>
#include <string_view>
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

// A failed conversion becomes a UsageError, so the person sees the option named in what and the
// command's usage; the strict conversion is used so that no character is silently changed.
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
    // The first '=' splits: A=B=C gives the name A and the value "B=C", and A= gives an empty
    // value.
    const std::size_t eq = value.find('=');
    if (eq == std::string::npos || eq == 0)
        throw UsageError(option + " expects NAME=VALUE, got '" + value + "'");
    name = value.substr(0, eq);
    rest = value.substr(eq + 1);
}

int ParseInt(const std::string& option, const std::string& value, long min, long max)
{
    char* end = nullptr;
    // strtol reports overflow through errno and does not clear it on success, so an old value
    // would look like a failure.
    errno = 0;
    const long n = std::strtol(value.c_str(), &end, 10);
    // The empty text needs its own test, because strtol reads it as 0 with end at the terminator.
    // *end catches trailing characters, as in "12x". The range keeps the cast to int exact as long
    // as callers pass limits that fit an int.
    if (value.empty() || *end != '\0' || errno != 0 || n < min || n > max)
        throw UsageError(option + " expects a number from " + std::to_string(min) + " to " + std::to_string(max) +
                         ", got '" + value + "'");
    return static_cast<int>(n);
}

double ParseDotNumber(const std::string& option, const std::string& value)
{
    double d = 0;
    // A comma is refused outright, so "1,5" cannot be taken for another number.
    if (!text::TryStrToFloat(value, d, text::TFormatSettings::EnglishUS()) || value.find(',') != std::string::npos)
        throw UsageError(option + " expects a number with '.' as decimal point, got '" + value + "'");
    return d;
}

// The lines of a file, read a block at a time so that the file is never
// held whole in memory: breaks at CR LF, LF or CR, as TMemTable::SplitLines
// has them (a break at the end makes no extra line).
class TLineReader {
public:
    // Opened in binary mode so that CR LF reaches Next() unchanged on every platform. If this
    // throws, the destructor does not run, so fclose() never gets a null pointer.
    explicit TLineReader(const std::string& fileName) : fFileName(fileName), fFile(std::fopen(fileName.c_str(), "rb"))
    {
        if (!fFile)
            throw EIOError("Can't read data file " + text::Utf8ToCp1252Lossy(fileName));
    }
    ~TLineReader() { std::fclose(fFile); }
    // A copy would close the same FILE twice.
    TLineReader(const TLineReader&) = delete;
    TLineReader& operator=(const TLineReader&) = delete;

    // The next line without its break, valid until the next call; false at the end.
    bool Next(std::string_view& line)
    {
        // The unread text is fBuffer from fPos on. Each pass either returns or calls Fill() and
        // searches again; Fill() sets fEnd at the end of the file, so the loop ends.
        for (;;) {
            const char* begin = fBuffer.data() + fPos;
            const std::size_t left = fBuffer.size() - fPos;
            const void* lf = std::memchr(begin, '\n', left);
            const std::size_t toLf = lf ? static_cast<std::size_t>(static_cast<const char*>(lf) - begin) : left;
            // CR is searched for only ahead of the LF, so length stops at whichever comes first:
            // in "ab\rcd\n" the LF is at 5, the CR at 2 and the line is "ab". With neither, length
            // equals left.
            const void* cr = std::memchr(begin, '\r', toLf);
            const std::size_t length = cr ? static_cast<std::size_t>(static_cast<const char*>(cr) - begin) : toLf;
            if (length < left) {
                // A CR last in the block may be the first half of CR LF.
                if (begin[length] == '\r' && length + 1 == left && !fEnd) {
                    // Fill() moves the buffer's contents, so begin and the positions found are
                    // stale; the next pass computes them anew.
                    Fill();
                    continue;
                }
                line = std::string_view(begin, length);
                // Steps over the break, and below over the LF of a CR LF: for "ab\r\ncd" fPos goes
                // to 3 and then to 4, where "cd" begins.
                fPos += length + 1;
                if (begin[length] == '\r' && fPos < fBuffer.size() && fBuffer[fPos] == '\n')
                    ++fPos;
                return true;
            }
            if (!fEnd) {
                Fill();
                continue;
            }
            // Nothing follows the last break, so "a\n" gives one line and not a second, empty one.
            if (left == 0)
                return false;
            // The last line has no break. Moving fPos to the end makes the next call return false.
            line = std::string_view(begin, left);
            fPos = fBuffer.size();
            return true;
        }
    }

private:
    // Drops the lines read and appends the next block of the file.
    void Fill()
    {
        constexpr std::size_t kBlock = 1 << 16;
        // Fill() is called only when the unread part holds no line known to be complete, so what
        // is kept is one partial line at most. Memory is therefore bounded by the longest line
        // plus one block.
        fBuffer.erase(0, fPos);
        fPos = 0;
        const std::size_t kept = fBuffer.size();
        // Grows by a full block for fread, then shrinks to the bytes that came. A block is 65536
        // bytes.
        fBuffer.resize(kept + kBlock);
        const std::size_t got = std::fread(fBuffer.data() + kept, 1, kBlock, fFile);
        fBuffer.resize(kept + got);
        // A short read means either the end or an error, and only ferror() tells them apart. A
        // file of exactly 65536 bytes is found to be at its end by the next call, which reads 0
        // bytes.
        if (got < kBlock) {
            if (std::ferror(fFile))
                throw EIOError("Can't read data file " + text::Utf8ToCp1252Lossy(fFileName));
            fEnd = true;
        }
    }

    std::string fFileName;
    std::FILE* fFile;
    std::string fBuffer;
    std::size_t fPos = 0;
    bool fEnd = false;
};

// A number written plainly, [-]digits[.digits] with at most 15 digits, as
// most data files have them: the digits as a whole number are exact in a
// double and so is the power of ten, and their quotient is the correctly
// rounded value, the one StrToFloat gives. Anything else is left to it.
bool ReadPlainNumber(std::string_view v, double& value)
{
    // Indexed by the number of decimals, which the limit of 15 digits keeps inside the table.
    static constexpr double kPowers[] = {1, 1e1, 1e2, 1e3, 1e4, 1e5, 1e6, 1e7, 1e8,
                                         1e9, 1e10, 1e11, 1e12, 1e13, 1e14, 1e15};
    std::size_t i = 0;
    const bool negative = !v.empty() && v[0] == '-';
    if (negative)
        ++i;
    std::int64_t whole = 0;
    int digits = 0, decimals = 0;
    bool point = false;
    for (; i < v.size(); ++i) {
        const char c = v[i];
        // A point needs a digit before it, so ".5" is refused. A second point fails the digit test
        // below.
        if (c == '.' && !point && digits > 0) {
            point = true;
            continue;
        }
        // digits is raised only for a real digit, and the 16th ends the attempt. whole therefore
        // stays below 10^15, well inside the 2^53 up to which a double holds whole numbers
        // exactly. Leading zeros count as digits too.
        if (c < '0' || c > '9' || ++digits > 15)
            return false;
        whole = whole * 10 + (c - '0');
        if (point)
            ++decimals;
    }
    // Refuses an empty text, a lone "-" and a point with nothing after it, as in "5.".
    if (digits == 0 || (point && decimals == 0))
        return false;
    // "-12.50" arrives with whole 1250 and decimals 2, giving 12.5 and then -12.5. value is
    // written only on success.
    value = static_cast<double>(whole) / kPowers[decimals];
    if (negative)
        value = -value;
    return true;
}

// A whole number of a date or a time: plain digits are read here, anything
// else as StrToInt64 reads it (or rejects it).
int DatePart(std::string_view digits)
{
    int n = 0;
    for (const char c : digits) {
        // Hands over the whole text, not the rest of it, and drops what n has gathered. The
        // callers pass two or four characters, so n cannot overflow.
        if (c < '0' || c > '9')
            return static_cast<int>(text::StrToInt64(digits));
        n = n * 10 + (c - '0');
    }
    return n;
}

// YYYY-MM-DD or YYYY-MM-DD hh:mm:ss
text::TDateTime ParseDataDate(std::string_view v)
{
    // 10 characters for the date, a blank and 8 for the time make 19. The length is tested before
    // any separator, so the indexes below stay inside the text.
    const bool withTime = v.size() == 19;
    if ((v.size() != 10 && !withTime) || v[4] != '-' || v[7] != '-' ||
        (withTime && (v[10] != ' ' || v[13] != ':' || v[16] != ':')))
        throw EConvertError("'" + std::string(v) + "' is not a valid date");
    // The pieces are cut by position: "2014-03-09" gives 2014, 3 and 9. Ranges are not tested here
    // but left to EncodeDate() and EncodeTime().
    text::TDateTime dt = text::EncodeDate(DatePart(v.substr(0, 4)), DatePart(v.substr(5, 2)), DatePart(v.substr(8, 2)));
    if (withTime)
        dt += text::EncodeTime(DatePart(v.substr(11, 2)), DatePart(v.substr(14, 2)), DatePart(v.substr(17, 2)), 0);
    return dt;
}

// A data set from the tab-separated text of the command line: line 1 the
// field names with an optional :type, further lines the rows.
// The table shows its values (dates, numbers) in the given regional settings.
std::unique_ptr<TMemTable> LoadDataSet(const std::string& name, const std::string& fileName,
                                       const text::TFormatSettings& display)
{
    TLineReader lines(fileName);
    auto table = std::make_unique<TMemTable>(name, display);
    std::string_view line;
    // Only an empty file has no first line.
    if (!lines.Next(line))
        throw EConvertError("Data file " + text::Utf8ToCp1252Lossy(fileName) + " has no header line");
    std::vector<TFieldType> types;
    for (const std::string& column : TMemTable::SplitTabLine(line)) {
        std::string fieldName = column;
        std::string type = "string";
        // The last colon splits, so "A:B:integer" is field "A:B" of type integer. A name that
        // contains a colon therefore needs its type written out: "A:B" alone asks for type "b" and
        // is refused.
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
    // The field pointers are fetched once, so a cell needs no lookup; fields, types and the file's
    // columns share one index.
    std::vector<TMemField*> fields;
    for (std::size_t c = 0; c < types.size(); ++c)
        fields.push_back(static_cast<TMemField*>(table->Fields(static_cast<int>(c))));
    // Numbers in the file use '.', whatever settings the table displays its values in.
    const text::TFormatSettings us = text::TFormatSettings::EnglishUS();
    // Reused for every row to spare allocations. Its views point into the current line, so they
    // are good only until the next lines.Next().
    std::vector<std::string_view> values;
    while (lines.Next(line)) {
        TMemTable::SplitTabLine(line, values);
        // A line that splits into no values adds no row.
        if (values.empty())
            continue;
        table->Append();
        // Values beyond the header's columns are dropped, and a short row leaves its last fields
        // as Append() made them. With 3 columns, a row of 5 values uses the first 3.
        for (std::size_t c = 0; c < values.size() && c < types.size(); ++c) {
            TMemField* field = fields[c];
            const std::string_view v = values[c];
            // An empty cell clears a number, date or boolean, which could not be parsed from it;
            // in a string column it is a value like any other.
            if (v.empty() && types[c] != TFieldType::ftString) {
                field->Clear();
                continue;
            }
            switch (types[c]) {
            case TFieldType::ftInteger:
                field->SetAsInteger(text::StrToInt64(v));
                break;
            case TFieldType::ftFloat:
            case TFieldType::ftCurrency: {
                double number = 0;
                // The quick reader takes forms such as "12.5"; something like "1e3" goes to
                // StrToFloat(), which also raises the error for bad text.
                field->SetAsFloat(ReadPlainNumber(v, number) ? number : text::StrToFloat(v, us));
                break;
            }
            case TFieldType::ftBoolean: {
                const bool isTrue = text::SameTextAscii(v, "true");
                // Case does not matter, but a word other than true or false is an error and does
                // not count as false.
                if (!isTrue && !text::SameTextAscii(v, "false"))
                    throw EConvertError("'" + std::string(v) + "' is not a valid boolean value");
                field->SetAsBoolean(isTrue);
                break;
            }
            // The length of the value, not the column's type, decides whether a time is read.
            case TFieldType::ftDate:
            case TFieldType::ftDateTime:
                field->SetAsDateTime(ParseDataDate(v));
                break;
            default:
                field->SetAsString(v);
                break;
            }
        }
        table->Post();
    }
    // The loop ends on the last row added; the table is handed over at its first.
    table->First();
    return table;
}

// First reads all the arguments, then loads the data and runs the report. Mistakes in the
// arguments leave as UsageError; failures in the work are printed to err and give ExitFailure.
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
        // Refers to the option itself, so it still names it after TakeValue() has moved i on to
        // the value.
        const std::string& a = args[i];
        if (a == "-o" || a == "--output") {
            outputFile = TakeValue(args, i);
        } else if (a == "--var" || a == "--num") {
            std::string name, value;
            SplitAssignment(a, TakeValue(args, i), name, value);
            variables.push_back({a == "--num", ToCp1252(name, a), ToCp1252(value, a)});
            // The result is thrown away: the call makes a bad number a usage error before any file
            // is read. The number itself is converted when the variables are added.
            if (a == "--num")
                ParseDotNumber(a, value);
        } else if (a == "--data") {
            std::string name, file;
            SplitAssignment(a, TakeValue(args, i), name, file);
            // Only the data set's name is converted; the file name stays in UTF-8.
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
            // The limits here and for --charset are those of the unsigned types, so the casts lose
            // nothing.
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
            // Tested before the positional argument, so a template whose name starts with '-'
            // needs a path in front, such as ./-x.rtf.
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

    // The checks above stay outside this block, because UsageError is a std::exception and the
    // second handler would turn it into a plain failure.
    try {
        // tables owns the data sets and dataSets points to them in command-line order. Growing the
        // vector moves the unique_ptrs and not the tables, so the pointers hold until
        // ProcessToFile() is done.
        std::vector<std::unique_ptr<TMemTable>> tables;
        std::vector<TDataSet*> dataSets;
        for (const auto& [name, file] : dataFiles) {
            // The settings are read after all the arguments, so a --locale that follows --data
            // still applies.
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
        // Messages are held in Windows-1252 and printed as UTF-8. This handler comes first because
        // it can name the exception's class.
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

/*
 * Picks the command named by the first argument, runs it with the rest and returns its exit code.
 * A UsageError thrown by a command, often from TakeValue(), becomes a message with that command's
 * synopsis and ExitUsage; other exceptions pass on to the caller.
 */
#include "cli/cli.h"

#include <ostream>

#include "app/version.h"
#include "text/errors.h"

namespace cli {
namespace {

void printHelp(std::ostream& out)
{
    out << "coriva-cli " << ProgramVersion << " - Coriva from the command line\n\n"
        << "Usage: coriva-cli COMMAND [ARGUMENTS]\n\n"
        << "Commands:\n";
    // Lists CommandTexts() and not the table being run, so the help is the same whichever commands
    // the table holds.
    for (const CommandText& c : CommandTexts())
        out << "  " << c.synopsis << "\n      " << c.summary << "\n";
    out << "\n  --version\n      prints the program version\n"
        << "  --help\n      prints this text\n";
}

} // namespace

std::string TakeValue(const Args& args, std::size_t& i)
{
    if (i + 1 >= args.size())
        throw UsageError("option " + args[i] + " needs a value");
    // Leaves i on the value, so the caller's loop steps past it. A value starting with '-' is
    // taken as it is.
    return args[++i];
}

int RunTable(const std::vector<Command>& table, const Args& argv, std::ostream& out, std::ostream& err)
{
    if (argv.empty()) {
        printHelp(err);
        return ExitUsage;
    }
    const std::string& first = argv.front();
    if (first == "--version") {
        out << ProgramVersion << "\n";
        return ExitOk;
    }
    if (first == "--help" || first == "-h" || first == "help") {
        printHelp(out);
        return ExitOk;
    }
    for (const Command& c : table) {
        if (first != c.name)
            continue;
        const Args rest(argv.begin() + 1, argv.end());
        try {
            return c.run(rest, out, err);
        } catch (const UsageError& e) {
            err << "coriva-cli " << c.name << ": " << e.what() << "\nUsage: coriva-cli " << c.synopsis << "\n";
            return ExitUsage;
        }
    }
    err << "coriva-cli: unknown command '" << first << "' (see coriva-cli --help)\n";
    return ExitUsage;
}

} // namespace cli

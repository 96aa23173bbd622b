#pragma once
// coriva-cli: turns arguments into a request, calls core, maps errors to exit
// codes. Commands write to the streams they are given, so tests run them
// in-process and capture what they print.
#include <iosfwd>
#include <map>
#include <stdexcept>
#include <string>
#include <vector>

namespace cli {

enum ExitCode { ExitOk = 0, ExitFailure = 1, ExitUsage = 2 };

// A mistake in the command line itself (unknown option, missing value).
class UsageError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

using Args = std::vector<std::string>;  // UTF-8, without the command name

using CommandRun = int (*)(const Args& args, std::ostream& out, std::ostream& err);

struct Command {
    const char* name;
    const char* synopsis;  // e.g. "expr TEXT [--options LIST]"
    const char* summary;   // one line for --help
    CommandRun run;
};

// What --help says of a command; engine: it needs the template engine only
// and runs in the light front without loading Qt.
struct CommandText {
    const char* name;
    const char* synopsis;
    const char* summary;
    bool engine;
};

// Every command's help text, in --help's order.
const std::vector<CommandText>& CommandTexts();
const CommandText* FindCommandText(const std::string& name);
// The rows of CommandTexts() that runs has a function for, in that order.
std::vector<Command> CommandTable(const std::map<std::string, CommandRun>& runs);

// The commands this process runs: all of them in the core tool (and in the
// tests), the engine commands only in the light front.
const std::vector<Command>& Commands();

// Entry point shared by main() and the tests, over Commands(). argv excludes
// the program name.
int Run(const Args& argv, std::ostream& out, std::ostream& err);
// The same over a given command table.
int RunTable(const std::vector<Command>& table, const Args& argv, std::ostream& out, std::ostream& err);

// Helpers for commands: the value after an option, or a UsageError.
std::string TakeValue(const Args& args, std::size_t& i);

} // namespace cli

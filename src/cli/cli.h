#pragma once
// coriva-cli: turns arguments into a request, calls core, maps errors to exit
// codes. Commands write to the streams they are given, so tests run them
// in-process and capture what they print.
#include <iosfwd>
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

struct Command {
    const char* name;
    const char* synopsis;  // e.g. "expr TEXT [--options LIST]"
    const char* summary;   // one line for --help
    int (*run)(const Args& args, std::ostream& out, std::ostream& err);
};

// The command table: one row per command; it also produces --help.
const std::vector<Command>& Commands();

// Entry point shared by main() and the tests. argv excludes the program name.
int Run(const Args& argv, std::ostream& out, std::ostream& err);

// Helpers for commands: the value after an option, or a UsageError.
std::string TakeValue(const Args& args, std::size_t& i);

} // namespace cli

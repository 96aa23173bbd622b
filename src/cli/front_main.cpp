// coriva-cli, the light front: the template engine's commands (expr, merge,
// check), --version and --help run here, in a process that loads the C++
// runtime and nothing else. Every other command needs the program's core
// (Qt, the store, PDF, the update client) and is handed, with the same
// arguments, to coriva-cli-core beside this executable; the person sees one
// command either way.
#include <iostream>
#include <string>
#include <vector>

#include "cli/cli.h"
#include "platform/platform.h"

namespace cli {

int CommandMerge(const Args& args, std::ostream& out, std::ostream& err);
int CommandCheck(const Args& args, std::ostream& out, std::ostream& err);
int CommandExpr(const Args& args, std::ostream& out, std::ostream& err);

const std::vector<Command>& Commands()
{
    static const std::vector<Command> table =
        CommandTable({{"expr", CommandExpr}, {"merge", CommandMerge}, {"check", CommandCheck}});
    return table;
}

int Run(const Args& argv, std::ostream& out, std::ostream& err)
{
    return RunTable(Commands(), argv, out, err);
}

} // namespace cli

namespace {

constexpr const char* kCoreTool = "coriva-cli-core";

// Runs the core tool beside this executable with this process's own
// arguments and streams. On POSIX it replaces this process (same id, so a
// signal sent to coriva-cli reaches the command); on Windows it runs to its
// end and its exit code is returned.
int runCoreTool(const std::vector<std::string>& args, const char* argv0)
{
    std::string dir = platform::ExecutablePath(argv0);
    const std::size_t slash = dir.find_last_of("/\\");
    dir = slash == std::string::npos ? std::string(".") : dir.substr(0, slash);
    const std::string path = dir + platform::PreferredSeparator() + kCoreTool + platform::ExecutableSuffix();
    std::vector<std::string> coreArgs = args;
    coreArgs[0] = path;
    std::string error;
    const int rc = platform::RunInPlace(path, coreArgs, error);
    if (rc == -1) {
        std::cerr << "coriva-cli: cannot start " << path << ": " << error << "\n";
        return cli::ExitFailure;
    }
    return rc;
}

} // namespace

int main(int argc, char** argv)
{
    const std::vector<std::string> all = platform::Utf8Arguments(argc, argv);
    cli::Args args(all.empty() ? all.end() : all.begin() + 1, all.end());
    if (!args.empty()) {
        const cli::CommandText* text = cli::FindCommandText(args.front());
        if (text && !text->engine)
            return runCoreTool(all, argc > 0 ? argv[0] : nullptr);
    }
    return cli::Run(args, std::cout, std::cerr);
}

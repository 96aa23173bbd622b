// The command table of the core tool: every command. Each command lives in
// its own file (cmd_<name>.cpp); its help text is in command_texts.cpp.
#include "cli/cli.h"

namespace cli {

// These declarations stand in for headers and must match the definitions in the command files; a
// different parameter list would declare another overload and show up only when linking.
int CommandMerge(const Args& args, std::ostream& out, std::ostream& err);
int CommandCheck(const Args& args, std::ostream& out, std::ostream& err);
int CommandExpr(const Args& args, std::ostream& out, std::ostream& err);
int CommandTopdf(const Args& args, std::ostream& out, std::ostream& err);
int CommandUpdate(const Args& args, std::ostream& out, std::ostream& err);
int CommandRelease(const Args& args, std::ostream& out, std::ostream& err);
int CommandKeygen(const Args& args, std::ostream& out, std::ostream& err);
int CommandCatalogue(const Args& args, std::ostream& out, std::ostream& err);
int CommandNotices(const Args& args, std::ostream& out, std::ostream& err);
int CommandEnte(const Args& args, std::ostream& out, std::ostream& err);
int CommandPoster(const Args& args, std::ostream& out, std::ostream& err);

// The light front defines Commands and Run with the same signatures over a smaller table, so this
// file and front_main.cpp cannot be linked into one executable.
const std::vector<Command>& Commands()
{
    // A new command needs its pair here and a row of the same name in CommandTexts; without that
    // row CommandTable drops it silently.
    static const std::vector<Command> table = CommandTable({
        {"expr", CommandExpr},       {"merge", CommandMerge},         {"check", CommandCheck},
        {"topdf", CommandTopdf},     {"update", CommandUpdate},       {"release", CommandRelease},
        {"keygen", CommandKeygen},   {"catalogue", CommandCatalogue}, {"notices", CommandNotices},
        {"ente", CommandEnte},       {"poster", CommandPoster},
    });
    return table;
}

int Run(const Args& argv, std::ostream& out, std::ostream& err)
{
    return RunTable(Commands(), argv, out, err);
}

} // namespace cli

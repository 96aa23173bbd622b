// The command table of coriva-cli. Each command lives in its own file
// (cmd_<name>.cpp) and is declared here; adding a command is adding a row.
#include "cli/cli.h"

namespace cli {

const std::vector<Command>& Commands()
{
    static const std::vector<Command> table = {
    };
    return table;
}

} // namespace cli

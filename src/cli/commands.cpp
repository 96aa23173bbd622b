// The command table of coriva-cli. Each command lives in its own file
// (cmd_<name>.cpp) and is declared here; adding a command is adding a row.
#include "cli/cli.h"

namespace cli {

int CommandMerge(const Args& args, std::ostream& out, std::ostream& err);
int CommandCheck(const Args& args, std::ostream& out, std::ostream& err);
int CommandTopdf(const Args& args, std::ostream& out, std::ostream& err);
int CommandUpdate(const Args& args, std::ostream& out, std::ostream& err);
int CommandRelease(const Args& args, std::ostream& out, std::ostream& err);
int CommandKeygen(const Args& args, std::ostream& out, std::ostream& err);

int CommandExpr(const Args& args, std::ostream& out, std::ostream& err);
int CommandCatalogue(const Args& args, std::ostream& out, std::ostream& err);
int CommandNotices(const Args& args, std::ostream& out, std::ostream& err);
int CommandEnte(const Args& args, std::ostream& out, std::ostream& err);
int CommandPoster(const Args& args, std::ostream& out, std::ostream& err);

const std::vector<Command>& Commands()
{
    static const std::vector<Command> table = {
        {"expr", "expr TEXT [--options LIST] [--raw]",
         "prints the call text the expression compiler makes of TEXT (as typed in a template field)", CommandExpr},
        {"merge", "merge TEMPLATE -o OUTPUT [--var NAME=VALUE] [--num NAME=VALUE] [--data NAME=FILE] [--options LIST] "
                  "[--true-value TEXT] [--false-value TEXT] [--lang N] [--charset N] [--locale it|en]",
         "merges an RTF template with variables and data sets into OUTPUT", CommandMerge},
        {"check", "check TEMPLATE", "compiles a template and reports every error it raises, or \"ok\"", CommandCheck},
        {"topdf", "topdf TEXT.rtf [-o OUT.pdf]", "writes an RTF text as PDF with its page size and margins, as the editor does",
         CommandTopdf},
        {"update", "update [--app-dir DIR] [--url URL] [--key PUBLIC_KEY] [--check-only]",
         "checks the update server as the program does; stages a verified newer version (--check-only: downloads nothing)",
         CommandUpdate},
        {"release", "release --key PRIVATE_KEY --version MAJOR.MINOR [--valid-days N] --out DIR FILE[=NAME]...",
         "publishes an update: the files, update.inf (valid N days, 30 by default) and its signature update.inf.sig into DIR", CommandRelease},
        {"keygen", "keygen --private FILE [--public FILE]", "makes the key pair that signs updates", CommandKeygen},
        {"catalogue", "catalogue [--app-dir DIR]",
         "lists the products and their templates (code, description, month, deadline) as the main window shows them",
         CommandCatalogue},
        {"notices", "notices [--month N] [--product ID] [--app-dir DIR]",
         "prints the notices of a month (default: this month) for a product, or the no-notices message", CommandNotices},
        {"ente", "ente [--set FIELD=VALUE]... [--app-dir DIR]",
         "prints the body's data; --set changes fields with the settings dialog's rules (saved at shutdown)",
         CommandEnte},
        {"poster", "poster --template ID_MANIF|--archive ROW [--answer NAME=VALUE]... [--rows FILE] "
                   "[--theme NOME|--background PICTURE|--no-decoration] [--coat-of-arms] [--archive-text] "
                   "[-o FILE] [--app-dir DIR]",
         "makes manifesto.pdf from a template or an archived text without windows, printing each step",
         CommandPoster},
    };
    return table;
}

} // namespace cli

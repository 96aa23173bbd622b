// What --help says of every command, and which commands need only the
// template engine. Both halves of coriva-cli read this one list: the light
// front (engine commands, run in its own process) and the core tool (the
// program's core with Qt, the store, PDF and the update client).
#include "cli/cli.h"

namespace cli {

// Built on the first call and kept for the life of the process, so references and pointers into it
// stay valid. FindCommandText relies on that when it hands out the address of a row.
const std::vector<CommandText>& CommandTexts()
{
    // The order of the rows is the order CommandTable gives its result. The flag that ends each
    // row decides where the light front runs the command: "merge" has true and runs in its own
    // process, "topdf" has false and goes to coriva-cli-core.
    static const std::vector<CommandText> texts = {
        {"expr", "expr TEXT [--options LIST] [--raw]",
         "prints the call text the expression compiler makes of TEXT (as typed in a template field)", true},
        {"merge", "merge TEMPLATE -o OUTPUT [--var NAME=VALUE] [--num NAME=VALUE] [--data NAME=FILE] [--options LIST] "
                  "[--true-value TEXT] [--false-value TEXT] [--lang N] [--charset N] [--locale it|en]",
         "merges an RTF template with variables and data sets into OUTPUT (- for standard output)", true},
        {"check", "check TEMPLATE", "compiles a template and reports every error it raises, or \"ok\"; before that, one \"Attenzione:\" line per slip that merges without an error (a tag in a hyperlink, IF/ELSIF/SCAN without parentheses, \";\" between arguments, a SCAN that cuts a table)", true},
        {"topdf", "topdf TEXT.rtf [-o OUT.pdf]",
         "writes an RTF text as PDF with its page size and margins, as the editor does", false},
        {"update", "update [--app-dir DIR] [--url URL] [--key PUBLIC_KEY] [--check-only]",
         "checks the update server as the program does; stages a verified newer version (--check-only: downloads nothing)",
         false},
        {"release", "release --key PRIVATE_KEY --version MAJOR.MINOR [--valid-days N] --out DIR FILE[=NAME]...",
         "publishes an update: the files, update.inf (valid N days, 30 by default) and its signature update.inf.sig "
         "into DIR",
         false},
        {"keygen", "keygen --private FILE [--public FILE]", "makes the key pair that signs updates", false},
        {"catalogue", "catalogue [--app-dir DIR] [--lock-wait SECONDS]",
         "lists the products and their templates (code, description, month, deadline) as the main window shows them",
         false},
        {"notices", "notices [--month N] [--product ID] [--app-dir DIR] [--lock-wait SECONDS]",
         "prints the notices of a month (default: this month) for a product, or the no-notices message", false},
        {"ente", "ente [--set FIELD=VALUE]... [--app-dir DIR] [--lock-wait SECONDS]",
         "prints the body's data; --set changes fields with the settings dialog's rules (saved at shutdown)", false},
        {"poster", "poster --template ID_MANIF|--archive ROW [--answer NAME=VALUE]... [--rows FILE] "
                   "[--theme NOME|--background PICTURE|--no-decoration] [--coat-of-arms] [--archive-text] "
                   "[-o FILE] [--app-dir DIR] [--lock-wait SECONDS]",
         "makes manifesto.pdf from a template or an archived text without windows, printing each step; "
         "waits up to SECONDS (60 by default) while another program uses the folder",
         false},
    };
    return texts;
}

// Joins the texts with the functions a tool can run, by exact name. The rows follow CommandTexts,
// not the map's sorted order: the light front's expr, merge and check come out in that order,
// where the map would give check, expr, merge.
std::vector<Command> CommandTable(const std::map<std::string, CommandRun>& runs)
{
    std::vector<Command> rows;
    // A text without a function is left out, which is how each tool gets just its own commands. A
    // function whose name has no text is dropped without an error, so a new command needs a row
    // above as well.
    for (const CommandText& t : CommandTexts())
        if (const auto run = runs.find(t.name); run != runs.end())
            rows.push_back({t.name, t.synopsis, t.summary, run->second});
    return rows;
}

// The match is exact and case-sensitive. The result points into the static table, so the caller
// must not free it.
const CommandText* FindCommandText(const std::string& name)
{
    // The loop variable has to stay a reference, because the address of a copy would dangle after
    // the return.
    for (const CommandText& t : CommandTexts())
        if (name == t.name)
            return &t;
    // Null is an ordinary answer: for an unknown word or an option such as --help the light front
    // goes on to its own Run.
    return nullptr;
}

} // namespace cli

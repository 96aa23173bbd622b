// coriva-cli ente [--set FIELD=VALUE]...: prints the body's data; --set
// changes fields by the settings dialog's rules (upper case, lengths,
// required fields) and the settings file is written at shutdown as always.
#include <ostream>
#include <utility>
#include <vector>

#include "app/datamodule.h"
#include "app/ente.h"
#include "cli/data_session.h"
#include "text/cp1252.h"

namespace cli {

// Checks and converts every argument before the data is opened, so a mistake in the command line
// changes nothing. Without --set it only prints.
int CommandEnte(const Args& argv, std::ostream& out, std::ostream& err)
{
    Args args = argv;
    const std::string appDir = TakeAppDir(args);
    std::vector<std::pair<const TEnteField*, std::string>> sets;
    for (std::size_t i = 0; i < args.size(); ++i) {
        if (args[i] != "--set")
            throw UsageError("unknown option " + args[i]);
        const std::string assignment = TakeValue(args, i);
        // The first '=' splits, so F=A=B sets F to "A=B". F= gives an empty value, which is left
        // to the completeness check below.
        const std::size_t eq = assignment.find('=');
        if (eq == std::string::npos)
            throw UsageError("--set needs FIELD=VALUE, not '" + assignment + "'");
        const std::string name = assignment.substr(0, eq);
        const TEnteField* field = FindEnteField(name);
        if (!field)
            throw UsageError("unknown field '" + name + "'");
        if (!field->InDialog)
            throw UsageError("field '" + name + "' is not edited by the settings dialog");
        std::string value;
        try {
            value = text::Utf8ToCp1252(assignment.substr(eq + 1));
        } catch (const Exception&) {
            throw UsageError("the value of " + name + " has characters outside Windows-1252");
        }
        sets.emplace_back(field, std::move(value));
    }
    return RunWithData("ente", appDir, err, [&](Tdm&) {
        if (!sets.empty()) {
            // The changes go into a copy, in command-line order, so a field given twice keeps its
            // last value. Ente is replaced only when the copy is complete; otherwise it stays
            // untouched and the command fails.
            TEnte edited = Ente;
            for (const auto& [field, value] : sets)
                edited.*field->Member = EnteDialogInput(*field, value);
            if (!EnteDialogComplete(edited)) {
                err << MsgDatiIncompleti << "\n";
                return int(ExitFailure);
            }
            Ente = edited;
        }
        // Runs after the assignment, so it shows the values as the dialog's rules left them, not
        // as they were typed.
        for (const TEnteField& f : EnteFields())
            out << f.Name << ": " << Out(Ente.*f.Member) << "\n";
        return int(ExitOk);
    });
}

} // namespace cli

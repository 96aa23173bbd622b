// coriva-cli catalogue: the products and, per product, its templates with
// code, description, month and deadline as the main window's list shows them.
#include <ostream>

#include "app/datamodule.h"
#include "app/notices.h"
#include "cli/data_session.h"

namespace cli {

int CommandCatalogue(const Args& argv, std::ostream& out, std::ostream& err)
{
    Args args = argv;
    const std::string appDir = TakeAppDir(args);
    if (!args.empty())
        throw UsageError("unexpected argument " + args.front());
    return RunWithData("catalogue", appDir, err, [&](Tdm& d) {
        TStoreTable& products = d.ttPRATICHE;
        TStoreTable& templates = d.ttMANIF;
        const auto current = products.GetBookmark();
        for (products.First(); !products.Eof(); products.Next()) {
            out << "Prodotto " << products.AsInteger("ID_PRATICA") << ": " << Out(products.AsString("NOME")) << "\n";
            if (templates.IsEmpty())
                out << "  (nessun modello)\n";
            for (templates.First(); !templates.Eof(); templates.Next()) {
                out << "  " << Out(templates.AsString("CODICE")) << " | " << Out(templates.AsString("NOME"));
                const std::string month = MonthColumnText(templates.AsString("MESE"));
                const std::string deadline = DeadlineColumnText(templates.AsString("GIORNO"));
                out << " | " << Out(month) << " | " << Out(deadline) << "\n";
            }
        }
        // The product current at shutdown is remembered: leave it as it was.
        if (products.BookmarkValid(current))
            products.GotoBookmark(current);
        return ExitOk;
    });
}

} // namespace cli

// coriva-cli notices [--month N] [--product ID]: the notices of a month for a
// product (default: this month, the product current after the start).
#include <ostream>

#include "app/datamodule.h"
#include "app/notices.h"
#include "cli/data_session.h"
#include "text/clock.h"

namespace cli {

namespace {

// Prints one month's notices for one product. CommandNotices reads the options first, so a bad one
// throws UsageError before RunWithData is called; the work then runs inside its callback, where
// the product is made current, the notices are built from ttMANIF and the former product is put
// back. A month without notices prints a fixed caption and text and still counts as success.
int wholeNumber(const std::string& option, const std::string& value)
{
    std::int64_t n = 0;
    if (!text::TryStrToInt64(value, n) || n < INT32_MIN || n > INT32_MAX)
        throw UsageError(option + " needs a whole number, not '" + value + "'");
    return static_cast<int>(n);
}

} // namespace

int CommandNotices(const Args& argv, std::ostream& out, std::ostream& err)
{
    Args args = argv;
    const std::string appDir = TakeAppDir(args);
    int year = 0, month = 0, day = 0;
    // Only month is used later; it stands as the default until --month replaces it.
    text::DecodeDate(text::Date(), year, month, day);
    bool productGiven = false;
    int product = 0;
    for (std::size_t i = 0; i < args.size(); ++i) {
        if (args[i] == "--month") {
            month = wholeNumber("--month", TakeValue(args, i));
            if (month < 1 || month > 12)
                throw UsageError("--month must be between 1 and 12");
        } else if (args[i] == "--product") {
            product = wholeNumber("--product", TakeValue(args, i));
            productGiven = true;
        } else {
            throw UsageError("unknown option " + args[i]);
        }
    }
    return RunWithData("notices", appDir, err, [&](Tdm& d) {
        const auto current = d.ttPRATICHE.GetBookmark();
        if (productGiven && !d.ttPRATICHE.Locate("ID_PRATICA", product)) {
            err << "coriva-cli notices: il prodotto " << product << " non esiste\n";
            return int(ExitFailure);
        }
        // BuildNotices gets no product id: --product acts only through the ttPRATICHE position set
        // above, so the Locate must come first.
        const TNotices n = BuildNotices(d.ttMANIF, month);
        if (n.Found)
            out << Out(n.Title) << "\n" << Out(n.Text) << "\n";
        else
            out << NoNoticesCaption << ": " << NoNoticesText << "\n";
        // The product current at shutdown is remembered: leave it as it was.
        if (d.ttPRATICHE.BookmarkValid(current))
            d.ttPRATICHE.GotoBookmark(current);
        return int(ExitOk);
    });
}

} // namespace cli

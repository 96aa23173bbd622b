// coriva-cli expr TEXT [--options LIST] [--raw]: prints the call text that the
// expression compiler makes of TEXT, or the compiler's error. TEXT is read as
// a template field reads the text typed into it (blanks outside quoted
// literals and square brackets removed, brackets dropped); --raw compiles it
// exactly as given.
#include <ostream>
#include <string>

#include "cli/cli.h"
#include "engine/expressions/expression.h"
#include "engine/options.h"
#include "text/cp1252.h"
#include "text/errors.h"

namespace cli {

int CommandExpr(const Args& args, std::ostream& out, std::ostream& err)
{
    std::string textArg;
    bool haveText = false;
    bool raw = false;
    TRtfOptions options{eoDotAsColon};
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& a = args[i];
        if (a == "--options") {
            const std::string list = TakeValue(args, i);
            std::string bad;
            if (!ParseRtfOptions(list, options, &bad))
                throw UsageError("unknown option name '" + bad + "' in --options");
        } else if (a == "--raw") {
            raw = true;
        } else if (a.size() > 1 && a[0] == '-' && a[1] == '-') {
            throw UsageError("unknown option " + a);
        } else if (!haveText) {
            textArg = a;
            haveText = true;
        } else {
            throw UsageError("unexpected argument '" + a + "'");
        }
    }
    if (!haveText)
        throw UsageError("missing TEXT");
    try {
        const std::string source = text::Utf8ToCp1252(textArg);
        const std::string expression = raw ? source : CompactExpressionText(source);
        const std::string call = CompileExpression(expression, options.Contains(eoDotAsColon));
        out << text::Cp1252ToUtf8(call) << "\n";
        return ExitOk;
    } catch (const Exception& e) {
        err << e.ClassName() << ": " << text::Cp1252ToUtf8(e.Message()) << "\n";
        return ExitFailure;
    }
}

} // namespace cli

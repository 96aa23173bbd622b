// Fuzz target: the expression language of the template engine — taking the
// expression out of a field's text, infix to call form (CompileExpression),
// splitting calls into names and arguments (ParseCall) down the call tree.
// EIllegalFunctionUse and the other documented exceptions are expected.
#include <cstdint>
#include <string>
#include <vector>

#include "engine/expressions/expression.h"
#include "engine/rtf_report.h"
#include "fuzz_support.h"
#include "text/errors.h"

namespace {

// Walks the call tree as the compile pass does; depth-limited like the
// nesting of real templates, so that the harness itself stays bounded.
void WalkCall(const std::string& call, const TBaseReport& report, int depth)
{
    if (depth > 64)
        return;
    TParsedCall parsed;
    try {
        if (!ParseCall(call, &report, parsed))
            return;
    } catch (const Exception&) {
        return;
    }
    (void)FunctionArgMin(parsed.FunctionId, &report);
    (void)FunctionArgMax(parsed.FunctionId, &report);
    (void)FunctionResultType(parsed.FunctionId, &report);
    for (const std::string& arg : parsed.Args) {
        bool dotAsColon = false;
        const TOperandToken operand = ReadOperand(arg, dotAsColon);
        if (operand.Code == tc::Call)
            WalkCall(operand.Token, report, depth + 1);
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    static TRtfReport report;  // the built-in function table and no host functions
    fuzz::TInput in(data, size);
    const bool dotAsColon = (in.Byte() & 1) != 0;
    const std::string text = in.Rest();

    // The raw field text as it stands between the tag delimiters.
    const TExtractedExpression extracted = ExtractExpression(text);
    (void)CompactExpressionText(text);

    for (const std::string* source : {&text, &extracted.Expression}) {
        (void)ReadOperand(*source, dotAsColon);
        (void)ReadOperator(*source, true);
        std::vector<std::string> args;
        (void)SplitArguments(*source, args);
        WalkCall(*source, report, 0);
        try {
            const std::string call = CompileExpression(*source, dotAsColon);
            WalkCall(call, report, 0);
        } catch (const Exception&) {
        }
    }
    return 0;
}

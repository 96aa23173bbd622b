// Expression evaluation and value output: how many expressions per second the
// evaluator runs, and how fast values are formatted and escaped.
#include <benchmark/benchmark.h>

#include <memory>
#include <string>

#include "engine/base_report.h"
#include "engine/compiled_template.h"
#include "engine/expressions/evaluator.h"
#include "engine/expressions/expression.h"
#include "engine/expressions/formats.h"
#include "engine/expressions/value_output.h"
#include "engine/run_context.h"

namespace {

// One compiled expression field, run again and again as a loop body would.
class CompiledField {
public:
    explicit CompiledField(const std::string& expression, TFormatSpec format = {}) {
        report.AddFloatVariable("X", 1234.5678);
        report.AddFloatVariable("Y", -2);
        report.AddStringVariable("NOME", "  Comune di Roma  ");
        TValueOutputSettings s;
        s.FormatSettings = &report.FormatSettings();
        output = TValueOutput(s);
        context.Prepare({});
        ct.Begin(1);
        TExpressionCompiler compiler(report, ct, options);
        const TOperandToken t = ReadOperand(expression, true);
        // Text that is one whole call, such as TRIM(NOME), is used as it stands. X*2+Y leaves text
        // after its first operand, so it has to be turned into call text first.
        const std::string call =
            t.Code == tc::Call && t.Rest.empty() ? t.Token : CompileExpression(expression, true);
        // Taken before the record is emitted, so that Run can seek back to where the field begins.
        start = ct.Size();
        compiler.EmitExpressionField(1, call, expression, "", format, 0);
        evaluator = std::make_unique<TExpressionEvaluator>(report, ct, context, output, options);
    }
    // Reads the record from the template on each call, so the measured time covers reading it as
    // well as evaluating it. It does not clear out; RunField does that before each call.
    void Run(std::string& out) {
        ct.Seek(start);
        ct.ReadRecord(record);
        evaluator->RunExpression(record, out);
    }

    // Declared first, so it is built before output and evaluator, which are set up from it, and
    // destroyed after them.
    TBaseReport report;
    TRtfOptions options{eoGraphicsBinary, eoDotAsColon};
    TRunContext context;
    TCompiledTemplate ct;
    TValueOutput output;
    std::unique_ptr<TExpressionEvaluator> evaluator;
    std::int64_t start = 0;
    TRecord record;
};

// Compiles the field once, outside the timed loop. One item is one evaluation, so the item rate is
// the number of expressions per second.
void RunField(benchmark::State& state, const std::string& expression, TFormatSpec format = {}) {
    CompiledField field(expression, format);
    std::string out;
    for (auto _ : state) {
        out.clear();
        field.Run(out);
        benchmark::DoNotOptimize(out.data());
    }
    state.SetItemsProcessed(state.iterations());
    state.SetLabel("expressions/s");
}

void BM_EvalTrim(benchmark::State& state) { RunField(state, "TRIM(NOME)"); }
void BM_EvalArithmetic(benchmark::State& state) {
    // With X = 1234.5678 and Y = -2 the value before formatting is 2467.1356.
    RunField(state, "X*2+Y", TFormatSpec{fmtFNUM, 18, 2});
}
void BM_EvalIif(benchmark::State& state) { RunField(state, "IIF(X>0,\"positivo\",1/0)"); }
void BM_EvalNestedIif(benchmark::State& state) {
    // Y is -2, so the outer test fails and the third argument decides: X is above 1000, which
    // leads to UPPER(NOME).
    RunField(state, "IIF(Y>0,IIF(X>0,\"a\",\"b\"),IIF(X>1000,UPPER(NOME),\"c\"))");
}

void BM_FormatNumber(benchmark::State& state) {
    const text::TFormatSettings fs = text::TFormatSettings::Italian();
    const TFormatSpec f{fmtFNUMR, 18, 2};
    for (auto _ : state) benchmark::DoNotOptimize(FormatNumber("1234567.891", f, false, fs));
    state.SetItemsProcessed(state.iterations());
}

void BM_EscapeRtf(benchmark::State& state) {
    // Mixes a non-ASCII byte, braces and a tab into plain letters, so the escaping has work to do.
    // Whole phrases are added until the text has at least 65536 bytes.
    std::string text;
    while (text.size() < 64 * 1024) text += "Il Comune di Citt\xE0 {Alta} rende noto\tche ";
    std::string out;
    for (auto _ : state) {
        out.clear();
        AppendEscapedRtf(out, text);
        benchmark::DoNotOptimize(out.data());
    }
    // Counts input bytes, not the escaped output.
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}

}  // namespace

BENCHMARK(BM_EvalTrim);
BENCHMARK(BM_EvalArithmetic);
BENCHMARK(BM_EvalIif);
BENCHMARK(BM_EvalNestedIif);
BENCHMARK(BM_FormatNumber);
BENCHMARK(BM_EscapeRtf);

// The expression language's speed: compiling field texts to call texts and
// parsing them into call trees, and evaluating those trees with the built-in
// functions (expressions per second).
#include <benchmark/benchmark.h>

#include <deque>
#include <memory>
#include <string>
#include <vector>

#include "engine/base_report.h"
#include "engine/expressions/expression.h"
#include "engine/expressions/functions.h"
#include "text/cp1252.h"
#include "text/errors.h"

namespace {

// Field texts as a template author types them.
const std::vector<std::string> kFields = {
    "IMPORTO * 1.22",
    "ROUND(IMPORTO * ALIQUOTA / 100, 2)",
    "[Nome Ente] + \" - \" + UPPER(CITTA)",
    "IIF(IMPORTO > 1000, \"alto\", \"basso\")",
    "STR(IMPORTO, 12, 2)",
    "MID(CITTA, 2, 3) + TRIM(\"  x  \")",
    "DATA + 30",
    "YEAR(DATA) * 100 + MONTH(DATA)",
    "(IMPORTO - 100) % 7 = 3 || IMPORTO <= 5 && !(ALIQUOTA <> 4)",
    "FORMATFLOAT(\"#,##0.00\", IMPORTO)",
    "VAL(\"12,5\") + POWER(2, 10)",
    "DTOS(DATA) + SYEAR(DATA)",
};

// A call tree: an operand (variable or literal) or a call with arguments.
struct Node {
    int Code = 0;              // token code of an operand; tc::Call for calls
    std::string Text;          // variable name or literal text (string without quotes)
    int Id = 0;                // function id of a call
    std::vector<Node> Args;
};

// Declared ahead because Build and BuildCall call each other: an argument of a call can itself be
// a call.
Node Build(const std::string& argument, const TBaseReport& report);

// Splits the call text into a function id and argument texts, then builds a child node from each
// argument in order. Text that does not parse as a call ends in an exception.
Node BuildCall(const std::string& callText, const TBaseReport& report)
{
    TParsedCall call;
    if (!ParseCall(callText, &report, call))
        throw Exception("not a call: " + callText);
    Node n;
    n.Code = tc::Call;
    n.Id = call.FunctionId;
    for (const std::string& a : call.Args)
        n.Args.push_back(Build(a, report));
    return n;
}

// Sorts an argument into one of three cases: a single whole call, an infix expression that must
// first become call text, or a plain operand, which becomes a leaf without children.
Node Build(const std::string& argument, const TBaseReport& report)
{
    const TOperandToken t = ReadOperand(argument, true);
    if (t.Code == tc::Call && text::Trim(t.Rest).empty())
        return BuildCall(t.Token, report);
    // An argument such as IMPORTO > 1000 leaves text after its first operand, so it is compiled to
    // a call and comes back through BuildCall.
    if (!text::Trim(t.Rest).empty() || t.Code == tc::Expression)
        return BuildCall(CompileExpression(CompactExpressionText(argument), true), report);
    Node n;
    n.Code = t.Code;
    // Drops the first and last character of a string token, its quotes: the seven characters of "
    // x  " with quotes become the five between them.
    n.Text = t.Code == tc::String ? t.Token.substr(1, t.Token.size() - 2) : t.Token;
    return n;
}

// Compiles one field: extraction, infix to call text, call tree.
Node CompileField(const std::string& field, const TBaseReport& report)
{
    const TExtractedExpression e = ExtractExpression(field);
    const TOperandToken t = ReadOperand(e.Expression, true);
    if (t.Code == tc::Call && text::Trim(t.Rest).empty())
        return BuildCall(t.Token, report);
    // There is no leaf case here as there is in Build: the root of a field is always a call, and
    // the texts in kFields all have an operator or a function at the top.
    return BuildCall(CompileExpression(e.Expression, true), report);
}

// Evaluates a tree with a pool of report variables that is kept between runs. Operands and results
// each take the next free slot, and arguments are passed as pointers to these slots.
class Evaluator {
public:
    explicit Evaluator(TBaseReport& report) : fReport(report) {}

    std::string Run(const Node& n)
    {
        // Frees all slots at once; the next evaluation overwrites them. The result therefore
        // leaves as a string, not as a pointer into the pool.
        fUsed = 0;
        TFunctionArg a = Eval(n);
        return a.Variable ? a.Variable->GetAsString() : std::string();
    }

private:
    TReportVariable* Holder()
    {
        if (fUsed == fHolders.size())
            fHolders.push_back(TReportVariable::Local(&fReport));
        TReportVariable* v = &fHolders[fUsed++];
        // A slot may have served the other purpose in an earlier run: the first slot is bound to
        // IMPORTO for STR(IMPORTO, 12, 2) but holds a literal for the FORMATFLOAT field. Mode,
        // text and kind are therefore set anew each time.
        v->MakeLocal(true);
        v->SetTextAndKind("", vkUnknown);
        return v;
    }
    // Takes a slot from the same pool but ties it to a named report variable. This happens on each
    // evaluation, so binding by name is part of the measured time.
    TReportVariable* Bound(const std::string& name)
    {
        if (fUsed == fHolders.size())
            fHolders.push_back(TReportVariable::Local(&fReport));
        TReportVariable* v = &fHolders[fUsed++];
        v->MakeLocal(false);
        v->Bind(name);
        return v;
    }

    // Works from the leaves up: a leaf fills a slot and returns, while a call evaluates its
    // arguments first and then lets the built-in function write into a result slot.
    TFunctionArg Eval(const Node& n)
    {
        TFunctionArg a;
        switch (n.Code) {
        case tc::Variable:
            a.Variable = Bound(n.Text);
            return a;
        case tc::Number: a.Variable = Holder(); a.Variable->SetTextAndKind(n.Text, vkNumber); return a;
        case tc::String: a.Variable = Holder(); a.Variable->SetTextAndKind(n.Text, vkString); return a;
        case tc::Boolean: a.Variable = Holder(); a.Variable->SetTextAndKind(n.Text, vkBoolean); return a;
        case tc::Date: a.Variable = Holder(); a.Variable->SetTextAndKind(n.Text, vkDate); return a;
        default: break;
        }
        std::vector<TFunctionArg> args;
        args.reserve(n.Args.size());
        if (n.Id == fid::IIF) {
            // Lazy: the test, then only the chosen branch.
            TFunctionArg test = Eval(n.Args[0]);
            // The test result goes into a slot of its own, which is read here to choose the branch
            // and is then passed on as the first argument of IIF.
            TReportVariable* checked = Holder();
            std::vector<TFunctionArg> one = {test};
            CallBuiltin(fid::SYS_IIF_TEST, TFunctionCall{fReport, one, checked, "bench", nullptr});
            TFunctionArg c;
            c.Variable = checked;
            const bool yes = checked->GetAsBoolean();
            // An empty argument stands in for the branch not chosen, so IIF still receives three.
            // With IMPORTO = 1234.5 the test IMPORTO > 1000 holds, "alto" is evaluated and "basso"
            // is not.
            args = {c, yes ? Eval(n.Args[1]) : TFunctionArg{}, yes ? TFunctionArg{} : Eval(n.Args[2])};
        } else {
            for (const Node& child : n.Args)
                args.push_back(Eval(child));
        }
        const TBaseFunctionIDs* row = BuiltinFunction(n.Id);
        // Taken after the arguments are evaluated, so the result never shares a slot with one of
        // them. A function without a result gets a null pointer, which Run turns into an empty
        // string.
        TReportVariable* result = row->ResultType == udfrNil ? nullptr : Holder();
        CallBuiltin(n.Id, TFunctionCall{fReport, args, result, "bench", nullptr});
        a.Variable = result;
        return a;
    }

    TBaseReport& fReport;
    // A deque, because adding at its end leaves existing elements in place; a growing vector would
    // move them and break the pointers held by arguments already evaluated.
    std::deque<TReportVariable> fHolders;
    std::size_t fUsed = 0;
};

// The names must match those used in kFields. With these values IMPORTO * ALIQUOTA / 100 is
// 271.59.
void FillVariables(TBaseReport& report)
{
    report.AddFloatVariable("IMPORTO", 1234.5);
    report.AddFloatVariable("ALIQUOTA", 22);
    report.AddStringVariable("Nome Ente", "Comune di Prova");
    report.AddStringVariable("CITTA", "Roma");
    report.VarList().AddWithKind("DATA={2024-03-05}", vkDate);
    // No field uses VAR0 to VAR19; they only make the variable list longer.
    for (int i = 0; i < 20; ++i)
        report.AddStringVariable("VAR" + std::to_string(i), "valore");
}

void BM_CompileExpressions(benchmark::State& state)
{
    TBaseReport report;
    FillVariables(report);
    for (auto _ : state)
        for (const std::string& f : kFields)
            benchmark::DoNotOptimize(CompileField(f, report));
    // One iteration goes through all twelve fields, so 1000 iterations count as 12000 items.
    state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(kFields.size()));
    state.SetLabel("items = expressions compiled");
}
BENCHMARK(BM_CompileExpressions);

void BM_EvaluateExpressions(benchmark::State& state)
{
    TBaseReport report;
    FillVariables(report);
    std::vector<Node> trees;
    for (const std::string& f : kFields)
        trees.push_back(CompileField(f, report));
    // Shared by all trees, so after the first pass the pool is as large as the biggest tree needs
    // and stops growing. Declared after report, which it refers to, so it is destroyed first.
    Evaluator ev(report);
    for (auto _ : state)
        for (const Node& t : trees)
            benchmark::DoNotOptimize(ev.Run(t));
    state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(trees.size()));
    state.SetLabel("items = expressions evaluated");
}
BENCHMARK(BM_EvaluateExpressions);

void BM_CompileAndEvaluate(benchmark::State& state)
{
    TBaseReport report;
    FillVariables(report);
    Evaluator ev(report);
    // Each tree is a temporary that lives until its Run has returned, so building and freeing the
    // nodes is timed too.
    for (auto _ : state)
        for (const std::string& f : kFields)
            benchmark::DoNotOptimize(ev.Run(CompileField(f, report)));
    state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(kFields.size()));
    state.SetLabel("items = expressions compiled and evaluated");
}
BENCHMARK(BM_CompileAndEvaluate);

} // namespace

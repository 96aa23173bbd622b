#pragma once
// Expression evaluation. The compile pass turns an expression field into
// records of the compiled template: an expression start, the operands and
// call records of its call tree in postfix order (with IIF sequence numbers
// and the SYS_IIF_TEST/TRUE/FALSE markers), and an expression end. The run
// pass runs those records on a value stack: built-in functions, host
// functions, IIF evaluated lazily (the branch not taken is walked in skip
// mode), data-set fields resolved once and cached in their records; the value
// is then written through the field's format or becomes the condition.
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "engine/compiled_template.h"
#include "engine/expressions/expression.h"
#include "engine/expressions/formats.h"
#include "engine/expressions/functions.h"
#include "engine/expressions/udf.h"
#include "engine/expressions/value_output.h"
#include "engine/options.h"

class TBaseReport;
class TRunContext;

// The format of a field as the records store it: for FDTM the picture
// reference goes into the string pool and its index becomes the width.
TFormatSpec StoreFormat(const TParsedFormat& parsed, TCompiledTemplate& ct);

// Appends the records of expressions during the compile pass. One per run:
// it owns the IIF counter, which starts at 0.
class TExpressionCompiler {
public:
    TExpressionCompiler(const TBaseReport& report, TCompiledTemplate& ct, TRtfOptions options);

    void ResetIifCounter() { fIifCounter = 0; }
    int IifCounter() const { return fIifCounter; }

    // A field whose value is written (token code 1, or -13 after
    // CompileExpression): callText is the call form, expressionText the
    // field's expression as typed (messages, records). When callText is no
    // call the field is a missed field: under eoClearMissedFields a literal
    // record with the formatting text, otherwise a copy record over the tag;
    // the result is then false. Raises the doesn't-conform error.
    bool EmitExpressionField(std::int32_t templatePos, std::string_view callText,
                             std::string_view expressionText, std::string_view formatting,
                             const TFormatSpec& format, std::uint16_t block);

    // An expression whose value is a condition (IF, ELSIF, scan condition) or
    // only computed (a scan's function item): expression start with the
    // condition flag as given and no output flag, the call, expression end.
    void EmitComputedExpression(std::int32_t templatePos, const TParsedCall& call,
                                std::string_view expressionText, bool condition,
                                std::uint16_t block);

    // The expression start record (the caller appends calls and the end).
    void EmitExpressionStart(std::int32_t templatePos, int functionId,
                             std::string_view expressionText, std::string_view formatting,
                             const TFormatSpec& format, bool output, bool condition,
                             std::uint16_t block);
    // The records of one call and, recursively, of its arguments. A call
    // nested deeper than the engine's limit (limits.h) raises
    // EIllegalFunctionUse naming the expression of the field.
    void EmitCall(std::int32_t templatePos, int functionId, const std::vector<std::string>& args,
                  int parentId, int position, int iifSequence);

private:
    void EmitCallAt(std::int32_t templatePos, int functionId, const std::vector<std::string>& args,
                    int parentId, int position, int iifSequence, int depth);
    void EmitOperand(std::int32_t templatePos, int code, const std::string& token);
    void EmitMarker(std::int32_t templatePos, int markerId, int position, int sequence);

    const TBaseReport& fReport;
    TCompiledTemplate& fCt;
    TRtfOptions fOptions;
    int fIifCounter = 0;
    std::string fExpressionText;  // the field's expression while its calls are emitted (messages)
};

// Runs expression records during the run pass.
class TExpressionEvaluator : private TFunctionContext {
public:
    // Writes a host function's picture result (FIMG or none) to out.
    using PictureWriter =
        std::function<void(std::string& out, const TPicture& picture, const TFormatSpec& format)>;

    TExpressionEvaluator(TBaseReport& report, TCompiledTemplate& ct, TRunContext& context,
                         const TValueOutput& output, TRtfOptions options);
    ~TExpressionEvaluator() override;

    void SetPictureWriter(PictureWriter writer) { fPictureWriter = std::move(writer); }
    // The work the run may do (engine_limits::kMaxRunWork by default): one
    // step for every record the run pass runs and every call of a function
    // or operator, one for every character of a call's string arguments and
    // result. Past it EIllegalFunctionUse "Work limit exceeded (...)".
    void SetWorkBudget(std::int64_t budget) { fWorkBudget = budget; }
    std::int64_t WorkDone() const { return fWork; }
    // Counts steps of the run pass itself.
    void CountSteps(std::int64_t steps)
    {
        fWork += steps;
        if (fWork > fWorkBudget)
            RaiseWorkLimit(nullptr);
    }

    // start is the expression start record just read; the template is
    // positioned after it. Runs to the expression end; writes the value to
    // out (output flag) or sets the condition register (condition flag).
    void RunExpression(const TRecord& start, std::string& out);
    // Walks from the expression start just read to its end in skip mode:
    // nothing is written, no condition set; only VAR and the aggregates'
    // preparation steps run.
    void SkipExpression(const TRecord& start);

private:
    struct TExecution;
    // TFunctionContext
    TDataSet* FindDataSet(std::string_view alias) override;
    bool AggregateResetDue() const override;

    void Walk(const TRecord& start, TExecution& ex, bool skipping);
    // Reads records in skip mode up to (and including) the marker call of the
    // given id and sequence number, or to the expression end.
    void SkipTo(TExecution& ex, int markerId, int sequence);
    void PushOperand(TExecution& ex, const TRecord& r, bool skipping);
    void RunCall(TExecution& ex, const TRecord& r);
    void SkipCall(TExecution& ex, const TRecord& r);
    void CallHostFunction(TExecution& ex, int id, std::span<TUDFArg> args, TUDFArg& result);
    void WriteResult(TExecution& ex, const TRecord& start, std::string& out);

    TReportVariable* NewHolder(TExecution& ex);
    TReportVariable* NewBound(TExecution& ex, const std::string& name);
    // Counts a call's work (one, and the characters of its string arguments
    // and result) against the budget.
    void CountWork(const TExecution& ex, std::span<const TUDFArg> args, const TReportVariable* result);
    [[noreturn]] void RaiseWorkLimit(const std::string* expression) const;

    TBaseReport& fReport;
    TCompiledTemplate& fCt;
    TRunContext& fContext;
    const TValueOutput& fOutput;
    TRtfOptions fOptions;
    PictureWriter fPictureWriter;
    std::int64_t fWorkBudget;
    std::int64_t fWork = 0;

    // Value holders are reused across executions: an execution takes them
    // from the front and gives all of them back when it ends.
    std::deque<TReportVariable> fHolders;
    std::size_t fHoldersUsed = 0;
};

/*
 * Turns a parsed function call into records of the compiled template, and later runs those records
 * on a value stack. The compile half writes a start record, then the arguments of each call before
 * the call itself (postfix order), then an end record. The run half starts after the start record,
 * pushes one entry per operand, and lets each call replace its arguments with a single entry until
 * the end record leaves one result. Both halves rely on the same count: a skipped IIF branch still
 * pushes and pops placeholders, so argument counts stay right. Holders for values are pooled in
 * the evaluator and handed back when an expression ends.
 */
#include "engine/expressions/evaluator.h"

#include <algorithm>

#include "engine/classify.h"
#include "engine/errors.h"
#include "engine/expressions/report_variable.h"
#include "engine/limits.h"
#include "engine/run_context.h"
#include "engine/base_report.h"
#include "text/cp1252.h"

namespace {

// These functions may take NORESET as third argument, and they are prepared even when the call is
// skipped.
bool IsAggregate(int id) { return id == fid::SUM || id == fid::CTN || id == fid::CTS; }

// Raised when the records do not fit together: a stream that ends early, too few stack entries for
// a call, an unknown function id, or a missing IIF marker.
[[noreturn]] void Malformed() { throw EIOError("Undefined argument in UDF"); }

}  // namespace

// For fmtFDTM the Width member does not hold a width but the pool index of the picture text, so it
// must be read back through the same template's pool.
TFormatSpec StoreFormat(const TParsedFormat& parsed, TCompiledTemplate& ct) {
    TFormatSpec f = parsed.Format;
    if (f.FormatId == fmtFDTM) f.Width = ct.Pool().Add(parsed.Picture);
    return f;
}

// ---------------------------------------------------------------- compiling

TExpressionCompiler::TExpressionCompiler(const TBaseReport& report, TCompiledTemplate& ct,
                                         TRtfOptions options)
    : fReport(report), fCt(ct), fOptions(options) {}

// Returns false when the text is not a call the report knows; a record is written in that case
// too, so the tag's place in the template is accounted for.
bool TExpressionCompiler::EmitExpressionField(std::int32_t templatePos, std::string_view callText,
                                              std::string_view expressionText,
                                              std::string_view formatting,
                                              const TFormatSpec& format, std::uint16_t block) {
    TParsedCall call;
    if (!ParseCall(callText, &fReport, call)) {
        // With the option set, only the formatting typed inside the tag survives. Otherwise the
        // copy record takes in the template text since the previous record.
        if (fOptions.Contains(eoClearMissedFields))
            fCt.WriteLiteral(templatePos, std::string(formatting));
        else
            fCt.WriteCopy(templatePos);
        return false;
    }
    // Checked before the first record is written, so a format error leaves no half-written
    // expression in the stream.
    CheckFormatConforms(FunctionResultType(call.FunctionId, &fReport), format, callText);
    EmitExpressionStart(templatePos, call.FunctionId, expressionText, formatting, format, true,
                        false, block);
    // Kept only for the error message about nesting depth, since the recursion sees single
    // arguments and not the whole expression.
    fExpressionText = std::string(expressionText);
    EmitCall(templatePos, call.FunctionId, call.Args, 0, 0, 0);
    fCt.WriteExpressionEnd(templatePos);
    return true;
}

// Writes the same record sequence for a call that is already parsed, but with the output flag off:
// the result is dropped unless condition is set, in which case WriteResult stores it as the
// condition.
void TExpressionCompiler::EmitComputedExpression(std::int32_t templatePos, const TParsedCall& call,
                                                 std::string_view expressionText, bool condition,
                                                 std::uint16_t block) {
    EmitExpressionStart(templatePos, call.FunctionId, expressionText, std::string_view(),
                        TFormatSpec{}, false, condition, block);
    fExpressionText = std::string(expressionText);
    EmitCall(templatePos, call.FunctionId, call.Args, 0, 0, 0);
    fCt.WriteExpressionEnd(templatePos);
}

void TExpressionCompiler::EmitExpressionStart(std::int32_t templatePos, int functionId,
                                              std::string_view expressionText,
                                              std::string_view formatting,
                                              const TFormatSpec& format, bool output,
                                              bool condition, std::uint16_t block) {
    TRowContent row;
    row.Name = fCt.Pool().Add(std::string(expressionText));
    row.FormattingText = fCt.Pool().Add(std::string(formatting));
    row.Format = format;
    row.Kind = 0;
    // In an expression start this member is the function id, from which WriteResult finds the
    // result type; in field records it is the number of a data-set field.
    row.Number = functionId;
    row.Missing = 0;
    row.Resolved = 1;
    fCt.WriteExpressionStart(templatePos, row, output, condition, block);
}

void TExpressionCompiler::EmitOperand(std::int32_t templatePos, int code, const std::string& token) {
    TRowContent row;
    if (code == tc::DotField || code == tc::ColonField) {
        // Splits at the first separator: "orders.city" gives alias "ORDERS" and name "city".
        // Without a separator the whole token becomes the alias and the name is empty.
        const std::size_t sep = token.find(code == tc::DotField ? '.' : ':');
        std::string alias = token.substr(0, sep);
        const std::string name = sep == std::string::npos ? std::string() : token.substr(sep + 1);
        // A one-character alias keeps its case, so "a" and "A" stay different, while longer ones
        // are stored in upper case.
        if (alias.size() != 1) alias = text::UpperCaseAscii(alias);
        row.Alias = fCt.Pool().Add(std::move(alias));
        row.Name = fCt.Pool().Add(name);
    } else if (code == tc::String) {
        // Drops the first and last character, the quotes: a five-character token 'abc' is stored
        // as abc. A token shorter than two characters is stored unchanged.
        row.Name = fCt.Pool().Add(token.size() >= 2 ? token.substr(1, token.size() - 2) : token);
    } else {
        row.Name = fCt.Pool().Add(token);
    }
    // The classification code is written as the opcode, so the operand codes in tc must have the
    // same values as the op constants that PushOperand switches on.
    fCt.WriteField(code, templatePos, row);
}

// A marker is a call record with one argument, placed right after an IIF argument. It carries the
// IIF's own sequence number, by which the run pass finds the end of the branch to skip.
void TExpressionCompiler::EmitMarker(std::int32_t templatePos, int markerId, int position,
                                     int sequence) {
    TCallRecord c;
    c.FunctionId = markerId;
    c.ArgCount = 1;
    c.IifSequence = sequence;
    c.ArgPosition = position;
    c.ParentId = fid::IIF;
    fCt.WriteCall(templatePos, c);
}

void TExpressionCompiler::EmitCall(std::int32_t templatePos, int functionId,
                                   const std::vector<std::string>& args, int parentId,
                                   int position, int iifSequence) {
    EmitCallAt(templatePos, functionId, args, parentId, position, iifSequence, 1);
}

// Writes the arguments first, recursing into nested calls, and the call last. IIF(a, b, c) becomes
// a, TEST marker, b, TRUE marker, c, FALSE marker, then the IIF call with an argument count of 3.
void TExpressionCompiler::EmitCallAt(std::int32_t templatePos, int functionId,
                                     const std::vector<std::string>& args, int parentId,
                                     int position, int iifSequence, int depth) {
    // The outermost call has depth 1, so exactly kMaxExpressionDepth nested levels are accepted.
    // This bounds the recursion below.
    if (depth > engine_limits::kMaxExpressionDepth)
        throw EIllegalFunctionUse(ExpressionTooDeepMessage(fExpressionText));
    const bool isIif = functionId == fid::IIF;
    // Each IIF draws a new number, so if an outer one gets 1, an IIF nested in it gets 2 and their
    // markers cannot be confused.
    const int sequence = isIif ? ++fIifCounter : 0;
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& arg = args[i];
        const TTagClass cls = ClassifyTag(arg, fOptions, fReport.FormatSettings());
        const bool statement = cls.Kind != TTagKind::Field;
        // Only the outermost expression may carry a format, because only its result is written as
        // text.
        if (!statement && cls.Format.Format.FormatId != fmtNOFORMAT)
            throw EIllegalFunctionUse("Illegal function use: expression " + arg +
                                      " has format function " +
                                      FormatName(cls.Format.Format.FormatId) +
                                      ", which is not allowed within another expression");
        const int childPosition = static_cast<int>(i);
        const bool operand = cls.Code == tc::Variable || cls.Code == tc::Number ||
                             cls.Code == tc::String || cls.Code == tc::Boolean ||
                             cls.Code == tc::Date || cls.Code == tc::DotField ||
                             cls.Code == tc::ColonField;
        const bool call = cls.Code == tc::Call || cls.Code == tc::Expression;
        // The empty string is named in words, as the message would otherwise show nothing where
        // the argument should be.
        if (statement || (!operand && !call)) {
            const bool empty = text::Trim(arg).empty();
            throw EIllegalFunctionUse("Cannot use " + (empty ? std::string("empty string") : arg) +
                                      " as argument for another expression");
        }
        if (operand) {
            EmitOperand(templatePos, cls.Code, cls.Name);
        } else {
            // An argument classified as an expression is first rewritten as call text, so both
            // kinds go through the same parsing and recursion.
            const std::string callText =
                cls.Code == tc::Call ? cls.Name
                                     : CompileExpression(cls.Name, fOptions.Contains(eoDotAsColon));
            TParsedCall inner;
            // Unlike at the top level, an unknown function here cannot fall back to copying the
            // tag, because the start record has already been written.
            if (!ParseCall(callText, &fReport, inner))
                throw EIllegalFunctionUse("Function not found: " + callText);
            EmitCallAt(templatePos, inner.FunctionId, inner.Args, functionId, childPosition, sequence,
                       depth + 1);
        }
        // The marker must directly follow its argument, so that the argument's value is on top of
        // the stack when the marker is reached. Arguments after the third get none.
        if (isIif && i < 3) {
            static constexpr int kMarkers[3] = {fid::SYS_IIF_TEST, fid::SYS_IIF_TRUE,
                                                fid::SYS_IIF_FALSE};
            EmitMarker(templatePos, kMarkers[i], childPosition, sequence);
        }
    }
    TCallRecord c;
    c.FunctionId = functionId;
    c.ArgCount = static_cast<std::int32_t>(args.size());
    // This is the number of the enclosing IIF, not the call's own: a nested IIF writes its
    // parent's number here while its markers carry the new one.
    c.IifSequence = iifSequence;
    c.ArgPosition = position;
    c.ParentId = parentId;
    fCt.WriteCall(templatePos, c);
}

// ---------------------------------------------------------------- running

// The state of one execution: the value stack, the IIF sequence numbers whose
// test was true, and the objects made by host functions.
struct TExpressionEvaluator::TExecution {
    // The entries only point at their values: holders of the evaluator, fields of data sets, or
    // the pictures and streams below.
    std::vector<TUDFArg> Stack;
    std::vector<int> TakenIif;
    // Held by pointer, so a stack entry stays valid when a later call adds another picture and the
    // vector grows. They live until the result has been written.
    std::vector<std::unique_ptr<TPicture>> Pictures;
    std::vector<std::unique_ptr<TMemoryStream>> Streams;
    // Text of the running expression in the string pool, set by Walk and used in error messages.
    const std::string* Expression = nullptr;
};

TExpressionEvaluator::TExpressionEvaluator(TBaseReport& report, TCompiledTemplate& ct,
                                           TRunContext& context, const TValueOutput& output,
                                           TRtfOptions options)
    : fReport(report), fCt(ct), fContext(context), fOutput(output), fOptions(options),
      fWorkBudget(engine_limits::kMaxRunWork) {}

namespace {

// Characters a call handles in one argument or result: its text's length
// (a number, date or Boolean is a few).
std::size_t ValueSize(const TReportVariable* v)
{
    return v ? v->TextSize() : 0;
}

std::size_t ValueSize(const TField* f)
{
    std::string_view text;
    // Counts only text that can be seen without making it; null fields and those without a text
    // view count as 0.
    if (f && !f->IsNull() && f->TextView(text))
        return text.size();
    return 0;
}

} // namespace

// Each call costs one step plus the characters of its arguments and result: arguments of 10 and 20
// characters with a result of 30 cost 61. The sum runs on from one expression to the next, and
// reaching the budget exactly is still allowed.
void TExpressionEvaluator::CountWork(const TExecution& ex, std::span<const TUDFArg> args,
                                     const TReportVariable* result) {
    std::int64_t work = 1;
    for (const TUDFArg& a : args)
        work += static_cast<std::int64_t>(a.Variable ? ValueSize(a.Variable) : ValueSize(a.Field));
    work += static_cast<std::int64_t>(ValueSize(result));
    fWork += work;
    if (fWork > fWorkBudget)
        RaiseWorkLimit(ex.Expression);
}

void TExpressionEvaluator::RaiseWorkLimit(const std::string* expression) const {
    std::string m = "Work limit exceeded (more than " + std::to_string(fWorkBudget) + " steps in one run)";
    if (expression) {
        m += ", expression ";
        m += *expression;
    }
    throw EIllegalFunctionUse(m);
}

TExpressionEvaluator::~TExpressionEvaluator() = default;

TDataSet* TExpressionEvaluator::FindDataSet(std::string_view alias) {
    return fContext.ResolveAlias(alias);
}

// A reset is due outside any scan, when no scan is current, and during the first pass of the
// current scan. The answer depends on MakeCurrent having been called for the expression's block.
bool TExpressionEvaluator::AggregateResetDue() const {
    TScans& scans = fContext.Scans();
    if (scans.Depth() == 0) return true;
    const TScanInfo* current = scans.Current();
    return current == nullptr || current->FirstPass;
}

// Takes the next free holder and adds one only when all are in use. The stack keeps pointers to
// holders, so fHolders must not move its elements when it grows.
TReportVariable* TExpressionEvaluator::NewHolder(TExecution&) {
    if (fHoldersUsed == fHolders.size()) fHolders.emplace_back(&fReport);
    TReportVariable& h = fHolders[fHoldersUsed++];
    // A reused holder still has the value of an earlier expression, so it is replaced before it is
    // handed out.
    h = TReportVariable::Local(&fReport);
    return &h;
}

// Like NewHolder, but the holder stands for the named report variable instead of a local value.
TReportVariable* TExpressionEvaluator::NewBound(TExecution&, const std::string& name) {
    if (fHoldersUsed == fHolders.size()) fHolders.emplace_back(&fReport);
    TReportVariable& h = fHolders[fHoldersUsed++];
    h = TReportVariable(&fReport);
    h.Bind(name);
    return &h;
}

namespace {
// Gives the holders of an execution back when it ends, also on failure.
struct THolderMark {
    // A reference to the evaluator's counter, while mark is its value on entry. The holders stay
    // allocated; only the count goes back.
    std::size_t& used;
    std::size_t mark;
    ~THolderMark() { used = mark; }
};
}  // namespace

// Expects the start record to have been read already, and leaves the stream just after the end
// record.
void TExpressionEvaluator::RunExpression(const TRecord& start, std::string& out) {
    // Covers WriteResult as well, since the result still lies in one of the holders.
    THolderMark guard{fHoldersUsed, fHoldersUsed};
    TExecution ex;
    fContext.Scans().MakeCurrent(start.Block);
    Walk(start, ex, false);
    WriteResult(ex, start, out);
}

// Passes over the expression without writing a result or touching the condition. The walk is still
// needed to move the stream to the next record and to prepare the aggregates and VAR.
void TExpressionEvaluator::SkipExpression(const TRecord& start) {
    THolderMark guard{fHoldersUsed, fHoldersUsed};
    TExecution ex;
    fContext.Scans().MakeCurrent(start.Block);
    Walk(start, ex, true);
}

// Runs records up to the end record. When skipping, both IIF branches are passed over in order, as
// no test has been computed that could choose one.
void TExpressionEvaluator::Walk(const TRecord& start, TExecution& ex, bool skipping) {
    ex.Expression = &fCt.Str(start.Row.Name);
    TRecord spare;
    for (;;) {
        if (fCt.AtEnd()) Malformed();
        const TRecord& r = fCt.NextRecord(spare);
        if (r.Opcode == opExprEnd) return;
        if (IsFieldOpcode(r.Opcode)) {
            PushOperand(ex, r, skipping);
            continue;
        }
        if (skipping) {
            // A walk in skip mode passes over records of other kinds.
            if (r.Opcode == opCall) SkipCall(ex, r);
            continue;
        }
        if (r.Opcode != opCall) Malformed();
        RunCall(ex, r);
        const int id = r.Call.FunctionId;
        const int sequence = r.Call.IifSequence;
        // The marker's call has just replaced the test with its result. When it is true the
        // sequence is noted and the second argument runs next; otherwise everything up to the TRUE
        // marker is skipped and the third argument runs.
        if (id == fid::SYS_IIF_TEST) {
            const TUDFArg& test = ex.Stack.back();
            if (test.Variable && test.Variable->GetAsBoolean())
                ex.TakenIif.push_back(sequence);
            else
                SkipTo(ex, fid::SYS_IIF_TRUE, sequence);
        } else if (id == fid::SYS_IIF_TRUE &&
                   std::find(ex.TakenIif.begin(), ex.TakenIif.end(), sequence) != ex.TakenIif.end()) {
            // The second argument has been computed, so the third is skipped. It leaves an empty
            // entry, and the IIF call still finds three arguments.
            SkipTo(ex, fid::SYS_IIF_FALSE, sequence);
        }
    }
}

// Reads on in skip mode until the given marker of the given IIF has been passed, keeping the stack
// balanced on the way.
void TExpressionEvaluator::SkipTo(TExecution& ex, int markerId, int sequence) {
    TRecord r;
    for (;;) {
        if (fCt.AtEnd()) Malformed();
        fCt.ReadRecord(r);
        if (IsFieldOpcode(r.Opcode)) {
            PushOperand(ex, r, true);
        } else if (r.Opcode == opCall) {
            SkipCall(ex, r);
            // Both parts are needed: ordinary calls inside the branch carry the same sequence, and
            // a nested IIF has the same markers under another sequence. The test follows SkipCall,
            // so the marker's own argument is already replaced.
            if (r.Call.FunctionId == markerId && r.Call.IifSequence == sequence) return;
        } else if (r.Opcode == opExprEnd) {
            Malformed();  // the marker is missing
        }
        // Records of other kinds are passed over.
    }
}

// Pushes exactly one entry in either mode, since later calls take their arguments by count.
void TExpressionEvaluator::PushOperand(TExecution& ex, const TRecord& r, bool skipping) {
    const std::string& name = fCt.Str(r.Row.Name);
    TUDFArg entry;
    switch (r.Opcode) {
        case opVariable:
            // Bound even when skipping, because LocaliseNoReset and the preparation of skipped
            // calls may need the variable's name.
            entry.Variable = NewBound(ex, name);
            break;
        case opNumber:
        case opString:
        case opBoolean:
        case opDate: {
            TReportVariable* h = NewHolder(ex);
            if (!skipping) {
                if (r.Opcode == opNumber)
                    h->SetTextAndKind(name, vkNumber);
                else if (r.Opcode == opString)
                    h->SetTextAndKind(name, vkString);
                else if (r.Opcode == opBoolean)
                    h->SetTextAndKind(name, vkBoolean);
                else {
                    h->SetTextAndKind(name, vkDate);
                    // The constant's text is read back as a date, and that date then replaces the
                    // text in the holder.
                    h->SetAsDate(h->GetAsDate());
                }
            }
            entry.Variable = h;
            break;
        }
        default: {  // data-set field
            // The entry stays empty, so a field that does not exist raises no error in a branch
            // that is not taken.
            if (skipping) break;
            const std::string& alias = fCt.Str(r.Row.Alias);
            TField* field = nullptr;
            if (!r.Row.Resolved) {
                int number = -1;
                field = fContext.FindDataSetField(alias, name, &number);
                // Stores the field number in the record, so the next repetition of a loop takes
                // the branch below instead of searching by name.
                if (field) fCt.PatchField(r.Position, number, false, true);
            } else if (!r.Row.Missing) {
                TDataSet* ds = fContext.ResolveAlias(alias);
                // The alias is resolved anew each time, so the stored number is checked against
                // the data set found now: number 3 needs at least four fields.
                if (ds && r.Row.Number >= 0 && r.Row.Number < ds->FieldCount())
                    field = ds->Fields(r.Row.Number);
            }
            if (!field)
                throw EIllegalFunctionUse("Illegal function use: " + *ex.Expression +
                                          " - dataset field " + name + " not found");
            entry.Field = field;
        }
    }
    ex.Stack.push_back(entry);
}

namespace {
// SUM, CTN and CTS take a third argument NORESET as a word, not a variable.
void LocaliseNoReset(int id, std::span<TUDFArg> args) {
    if (!IsAggregate(id) || args.size() != 3) return;
    TReportVariable* v = args[2].Variable;
    // A local value, such as the string constant 'NORESET', is left as it is; only a bare name
    // counts, in any case and with blanks around it.
    if (!v || v->IsLocal()) return;
    if (text::UpperCaseAscii(text::Trim(v->Name())) != "NORESET") return;
    // Made local before the value is set, so the Boolean goes to a local holder and not to a
    // report variable of that name.
    v->MakeLocal(true);
    v->SetAsBoolean(false);
}
}  // namespace

void TExpressionEvaluator::RunCall(TExecution& ex, const TRecord& r) {
    const int id = r.Call.FunctionId;
    const auto n = static_cast<std::size_t>(std::max(0, r.Call.ArgCount));
    if (n > ex.Stack.size()) Malformed();
    const std::size_t base = ex.Stack.size() - n;
    // A view into the stack's own storage: nothing may be pushed until the function has run and
    // its work is counted, which is why the stack is cut back only afterwards.
    std::span<TUDFArg> args(ex.Stack.data() + base, n);

    // Ids from 0 up are positions in the report's function list; the built-in functions and IIF
    // markers have negative ids.
    if (id >= 0) {
        TUDFArg result;
        CallHostFunction(ex, id, args, result);
        CountWork(ex, args, result.Variable);
        ex.Stack.resize(base);
        ex.Stack.push_back(result);
        return;
    }
    // The IIF markers compute nothing and leave their argument in place.
    if (id == fid::SYS_IIF_TRUE || id == fid::SYS_IIF_FALSE) return;

    const TBaseFunctionIDs* row = BuiltinFunction(id);
    if (!row) Malformed();
    LocaliseNoReset(id, args);
    // Without a variable result the pointer stays null, yet an empty entry is still pushed so that
    // the enclosing call finds its argument.
    TReportVariable* result = row->ResultType == udfrTReportVariable ? NewHolder(ex) : nullptr;
    const TFunctionCall call{fReport, std::span<const TFunctionArg>(args.data(), args.size()),
                             result, *ex.Expression, this};
    CallBuiltin(id, call);
    CountWork(ex, args, result);
    ex.Stack.resize(base);
    TUDFArg entry;
    entry.Variable = result;
    ex.Stack.push_back(entry);
}

// Replaces the arguments with one empty entry without computing anything.
void TExpressionEvaluator::SkipCall(TExecution& ex, const TRecord& r) {
    const int id = r.Call.FunctionId;
    const auto n = static_cast<std::size_t>(std::max(0, r.Call.ArgCount));
    if (n > ex.Stack.size()) Malformed();
    const std::size_t base = ex.Stack.size() - n;
    std::span<TUDFArg> args(ex.Stack.data() + base, n);
    // These are prepared even in a skipped branch, with a null result. Their arguments may be
    // empty entries, as skipped fields and nested calls leave neither a variable nor a field.
    if (IsAggregate(id) || id == fid::VAR) {
        LocaliseNoReset(id, args);
        const TFunctionCall call{fReport, std::span<const TFunctionArg>(args.data(), args.size()),
                                 nullptr, *ex.Expression, this};
        PrepareBuiltin(id, call);
    }
    ex.Stack.resize(base);
    ex.Stack.push_back(TUDFArg{});
}

void TExpressionEvaluator::CallHostFunction(TExecution& ex, int id, std::span<TUDFArg> args,
                                            TUDFArg& result) {
    TUDFList* list = fReport.UDFList();
    if (!list || id >= list->FunctionCount()) Malformed();
    TUDF& f = *list->Functions().Items(id);

    // The result object is made before the handler runs, and ref and result point to the same one.
    // The handler fills it through ref, and a function without a handler yields it empty.
    TUDFResult ref;
    switch (static_cast<int>(f.ResultType())) {
        case udfrNil:
            break;
        case udfrTReportVariable:
            ref.Variable = result.Variable = NewHolder(ex);
            break;
        case udfrTPicture:
            ex.Pictures.push_back(std::make_unique<TPicture>());
            ref.Picture = result.Picture = ex.Pictures.back().get();
            break;
        case udfrTMemoryStream:
            ex.Streams.push_back(std::make_unique<TMemoryStream>());
            ref.Stream = result.Stream = ex.Streams.back().get();
            break;
        default:
            throw EIllegalFunctionUse("Result type defined in function" + f.Name() +
                                      " is not supported");
    }
    // Each argument that is not local must name an existing report variable; this is checked
    // before the handler runs. Constants and earlier results are local and pass.
    for (const TUDFArg& a : args) {
        if (a.Variable && !a.Variable->IsLocal() && fReport.FindVariable(a.Variable->Name()) == 0)
            throw EIllegalFunctionUse("Illegal function use: " + *ex.Expression +
                                      " - report variable " + a.Variable->Name() + " not found");
    }
    if (f.OnCalculate()) {
        // The handler gets its own list of entries, but they point to the same variables and
        // fields, so a change to a value is seen by the caller.
        TUDFArgs handlerArgs(args.begin(), args.end());
        // The handler is copied: it may change the list while it runs.
        const TUDFOnCalculate handler = f.OnCalculate();
        handler(&fReport, handlerArgs, static_cast<int>(handlerArgs.size()), ref);
    }
}

void TExpressionEvaluator::WriteResult(TExecution& ex, const TRecord& start, std::string& out) {
    // Balanced records leave exactly one entry, that of the outermost call.
    if (ex.Stack.size() != 1) Malformed();
    const TUDFArg& result = ex.Stack.back();
    if (start.OutputFlag) {
        const std::string& formatting = fCt.Str(start.Row.FormattingText);
        switch (FunctionResultType(start.Row.Number, &fReport)) {
            case udfrTReportVariable: {
                const std::string value = result.Variable ? result.Variable->GetAsString()
                                          : result.Field  ? result.Field->AsString()
                                                          : std::string();
                // The formatting text is handed over with the value here, while the other result
                // types append it after their output.
                fOutput.WriteValue(out, value, start.Row.Format, formatting);
                break;
            }
            case udfrTPicture:
                // Without a picture only the formatting text is written, and no picture writer is
                // required.
                if (result.Picture) {
                    if (!fPictureWriter)
                        throw EIllegalFunctionUse(
                            "Pictures cannot be written: picture output is not available in this "
                            "version: " + *ex.Expression);
                    fPictureWriter(out, *result.Picture, start.Row.Format);
                }
                out += formatting;
                break;
            case udfrTMemoryStream:
                // The stream's bytes go to the output unchanged, without the value formatting used
                // for text.
                if (result.Stream) out += result.Stream->Bytes;
                out += formatting;
                break;
            default:  // no result
                out += formatting;
        }
    }
    // A result without a variable counts as false. Without the flag, the condition set earlier
    // stays as it was.
    if (start.ConditionFlag)
        fContext.SetCondition(result.Variable != nullptr && result.Variable->GetAsBoolean());
}

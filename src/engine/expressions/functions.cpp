/*
 * Evaluates the operators and named functions of report expressions. CallBuiltin finds the table
 * row for an id, checks the argument count, runs the row's preparation step if it has one, and
 * then its computation. Handlers read the arguments and write either to the call's result holder
 * or, for assignments and aggregates, to a variable passed as an argument. Binary operators get
 * their right operand in Args[0] and their left in Args[1], while named functions take arguments
 * in written order. Errors leave as exceptions that quote the expression text where the handler
 * raises them itself.
 */
#include "engine/expressions/functions.h"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "engine/base_report.h"
#include "engine/errors.h"
#include "engine/limits.h"
#include "text/clock.h"
#include "text/conversions.h"
#include "text/cp1252.h"
#include "text/errors.h"

// ------------------------------------------------------------ arguments

TArgClass ClassOf(const TFunctionArg& arg)
{
    // A holder wins over a field when both are set. ArgKind and CopyAsKind test in the same order,
    // so all three agree on where an argument's value comes from.
    if (arg.Variable)
        return TArgClass::Holder;
    if (arg.Field)
        return TArgClass::Field;
    if (arg.Picture || arg.Stream)
        return TArgClass::Other;
    return TArgClass::Nothing;
}

// Groups column types into the few kinds the operand rules know. A type outside the list becomes
// vkUnknown, which the operators refuse, so a new column type has to be listed here before
// expressions can calculate with it.
TValueKind FieldKind(TFieldType type)
{
    switch (type) {
    case TFieldType::ftString:
    case TFieldType::ftMemo:
    case TFieldType::ftFixedChar:
    case TFieldType::ftWideString:
        return vkString;
    case TFieldType::ftSmallint:
    case TFieldType::ftInteger:
    case TFieldType::ftWord:
    case TFieldType::ftFloat:
    case TFieldType::ftCurrency:
    case TFieldType::ftAutoInc:
    case TFieldType::ftLargeint:
        return vkNumber;
    case TFieldType::ftBoolean:
        return vkBoolean;
    case TFieldType::ftDate:
    case TFieldType::ftTime:
    case TFieldType::ftDateTime:
        return vkDate;
    default:
        return vkUnknown;
    }
}

// A holder is asked for its kind at the moment of the call, while a field's kind follows from its
// column type alone. Pictures, streams and empty arguments also give vkUnknown, so a caller that
// must tell them from an untyped holder has to test IsValue first.
TValueKind ArgKind(const TFunctionArg& arg)
{
    if (arg.Variable)
        return arg.Variable->GetValueKind();
    if (arg.Field)
        return FieldKind(arg.Field->DataType());
    return vkUnknown;
}

namespace {

// Selects the columns that CopyAsKind reads through the integer getter. Other columns asked for as
// a number go through FieldFloat.
bool IsIntegerFieldType(TFieldType t)
{
    return t == TFieldType::ftSmallint || t == TFieldType::ftInteger || t == TFieldType::ftWord ||
           t == TFieldType::ftAutoInc || t == TFieldType::ftLargeint;
}

// The float value of a data-set field. A text that does not read as a plain
// number but as one grouped by thousands ("1.234,56", as an office types
// amounts into a table) reads as that number; anything else fails as before.
double FieldFloat(const TField& f, const text::TFormatSettings& fs)
{
    // The grouped reading is tried only after the plain one has failed, so a text that both could
    // read keeps its plain value.
    try {
        return f.DataType() == TFieldType::ftCurrency ? f.AsCurrency() : f.AsFloat();
    } catch (const EConvertError&) {
        double value = 0;
        if (text::TryStrToGroupedFloat(f.AsString(), value, fs))
            return value;
        // Rethrows the original conversion error, so the caller sees the field's own message and
        // not one about grouping.
        throw;
    }
}

} // namespace

// Converts an argument into a separate local variable, so handlers can work on the value without
// changing the report variable or field behind it. Conversion errors from the getters are not
// caught here. An argument with neither holder nor field comes back as the fresh local with
// nothing set, which is why callers check IsValue where that matters.
TReportVariable CopyAsKind(const TFunctionArg& arg, TValueKind kind, TBaseReport& report)
{
    TReportVariable copy = TReportVariable::Local(&report);
    if (const TReportVariable* v = arg.Variable) {
        switch (kind) {
        case vkString: copy.SetAsString(v->GetAsString()); break;
        case vkNumber: copy.SetAsFloat(v->GetAsFloat()); break;
        case vkBoolean: copy.SetAsBoolean(v->GetAsBoolean()); break;
        case vkDate: copy.SetAsDateTime(v->GetAsDateTime()); break;
        // There is no typed setter for an unknown kind, so the text is carried over and the kind
        // stays unknown. FnIif relies on this for a branch without a kind.
        default: copy.SetTextAndKind(v->GetText(), vkUnknown); break;
        }
    } else if (const TField* f = arg.Field) {
        switch (kind) {
        case vkString: copy.SetAsString(f->AsString()); break;
        case vkNumber:
            // Whole-number columns stay integers on the way into the copy. The others may hold
            // text or fractions and need the tolerant reading of FieldFloat.
            if (IsIntegerFieldType(f->DataType()))
                copy.SetAsInteger(f->AsInteger());
            else
                copy.SetAsFloat(FieldFloat(*f, report.FormatSettings()));
            break;
        case vkBoolean: copy.SetAsBoolean(f->AsBoolean()); break;
        case vkDate: copy.SetAsDateTime(f->AsDateTime()); break;
        default: copy.SetTextAndKind(f->AsString(), vkUnknown); break;
        }
    }
    return copy;
}

// ------------------------------------------------------------ helpers of the computations

namespace {

// True also for a holder whose kind is unknown; refusing that is left to the kind checks that
// follow.
bool IsValue(const TFunctionArg& a) { return a.Variable != nullptr || a.Field != nullptr; }

// The expression text is appended directly, so a prefix is expected to end in "expression " with
// its blank. The prefix is copied into the message first, so callers may pass a temporary string.
[[noreturn]] void Raise(std::string_view prefix, const TFunctionCall& c)
{
    std::string m(prefix);
    m += c.Expression;
    throw Exception(m);
}

// The message reads lead, expression, reason, although reason is the first parameter. Reasons
// therefore start with " - " and leads end in a blank.
[[noreturn]] void RaiseIllegal(std::string_view reason, const TFunctionCall& c, std::string_view lead)
{
    std::string m(lead);
    m += c.Expression;
    m += reason;
    throw EIllegalFunctionUse(m);
}

// Refuses a string result longer than the engine's limit (limits.h) before it
// is built; what names the operation or function.
void CheckValueLength(std::uint64_t length, std::string_view what, const TFunctionCall& c)
{
    // A length equal to the limit is still accepted. The length comes in as 64 bits so that a sum
    // of two sizes or a requested width can be tested before any memory is taken for it.
    if (length <= engine_limits::kMaxValueLength)
        return;
    std::string m = "String value too long (more than " + std::to_string(engine_limits::kMaxValueLength) +
                    " characters). ";
    m += what;
    m += ", expression ";
    m += c.Expression;
    throw EIllegalFunctionUse(m);
}

// The one way handlers reach the result holder. Functions without a result do not call it, so they
// can run with a null Result, while a value function called that way stops here instead of writing
// through a null pointer.
TReportVariable& Out(const TFunctionCall& c)
{
    if (!c.Result)
        throw Exception("A function of result type udfrTReportVariable was called without a result holder");
    return *c.Result;
}

// Results of arithmetic are finite numbers; the platform's floating-point
// errors otherwise.
void SetNumber(const TFunctionCall& c, double v)
{
    // Handlers may compute freely and leave overflow and undefined results to this check. For
    // example, a product beyond the range of a double arrives as infinity and is raised as an
    // overflow, so it is not stored.
    if (std::isnan(v))
        throw Exception("Invalid floating point operation");
    if (std::isinf(v))
        throw Exception("Floating point overflow");
    // Minus zero compares equal to zero, so this also replaces it. Without it, unary minus on 0
    // would store a value that carries a sign.
    if (v == 0)
        v = 0;  // no negative zero
    Out(c).SetAsFloat(v);
}

TReportVariable Copy(const TFunctionCall& c, std::size_t i, TValueKind kind)
{
    return CopyAsKind(c.Args[i], kind, c.Report);
}

// These four convert whatever they are given and do not judge its kind, so the operator handlers
// settle the kinds before calling them.
double NumberOf(const TFunctionCall& c, std::size_t i) { return Copy(c, i, vkNumber).GetAsFloat(); }
double DateTimeOf(const TFunctionCall& c, std::size_t i) { return Copy(c, i, vkDate).GetAsDateTime(); }
std::string StringOf(const TFunctionCall& c, std::size_t i) { return Copy(c, i, vkString).GetAsString(); }
bool BooleanOf(const TFunctionCall& c, std::size_t i) { return Copy(c, i, vkBoolean).GetAsBoolean(); }

// A checked argument of a named function: "unknown" when it is neither a
// holder nor a field, "wrong" when its kind is not the accepted one.
TReportVariable Checked(const TFunctionCall& c, std::size_t i, TValueKind kind, std::string_view unknown,
                        std::string_view wrong)
{
    // A holder of unknown kind passes this first test and is then reported with the "wrong" text,
    // because its kind differs from the accepted one. The operators differ here and report such a
    // holder as unknown.
    if (!IsValue(c.Args[i]))
        Raise(unknown, c);
    if (ArgKind(c.Args[i]) != kind)
        Raise(wrong, c);
    return Copy(c, i, kind);
}

std::string Quoted(std::string_view s) { return "\"" + std::string(s) + "\""; }

// ------------------------------------------------------------ operators

// An operator's messages, made only when one is raised: operators run inside
// scans, where building them on every call would cost more than the work.
struct TOpText {
    // A view that the struct does not own, so the label must outlive it. The callers pass string
    // literals.
    std::string_view Label;
    std::string Unknown() const { return "Operand type unknown. Operation " + std::string(Label) + ", expression "; }
    std::string Mismatch() const
    {
        return "Operator/operand type mismatch. Operation " + std::string(Label) + ", expression ";
    }
};

TOpText OpText(std::string_view label) { return {label}; }

// Kinds by written position: L is the operand left of the operator, taken from Args[1], and R the
// one to its right, taken from Args[0].
struct TKinds {
    TValueKind L;
    TValueKind R;
};

// Arithmetic and logic: the unknown kind is checked before the kind rule.
TKinds ArithmeticKinds(const TFunctionCall& c, const TOpText& t)
{
    // Only rules out operands without a usable kind. Which combinations are allowed differs by
    // operator, so each caller tests the returned pair itself and raises the mismatch.
    if (!IsValue(c.Args[0]) || !IsValue(c.Args[1]))
        Raise(t.Unknown(), c);
    const TValueKind r = ArgKind(c.Args[0]);
    const TValueKind l = ArgKind(c.Args[1]);
    if (r == vkUnknown || l == vkUnknown)
        Raise(t.Unknown(), c);
    return {l, r};
}

// Comparisons: the mismatch is checked before the unknown kind.
TValueKind ComparisonKind(const TFunctionCall& c, const TOpText& t)
{
    if (!IsValue(c.Args[0]) || !IsValue(c.Args[1]))
        Raise(t.Unknown(), c);
    const TValueKind r = ArgKind(c.Args[0]);
    const TValueKind l = ArgKind(c.Args[1]);
    // Kinds must be identical, so a date cannot be compared with a number even though the two can
    // be added. A number against an untyped holder is a mismatch; only two unknown kinds reach the
    // next check.
    if (l != r)
        Raise(t.Mismatch(), c);
    if (l == vkUnknown)
        Raise(t.Unknown(), c);
    return l;
}

// Checks the single operand of a prefix operator. It returns only when the kind equals the
// accepted one, so callers can ignore the result and go on to read the value.
TValueKind UnaryKind(const TFunctionCall& c, const TOpText& t, TValueKind accepted)
{
    if (!IsValue(c.Args[0]))
        Raise(t.Unknown(), c);
    const TValueKind k = ArgKind(c.Args[0]);
    if (k == vkUnknown)
        Raise(t.Unknown(), c);
    if (k != accepted)
        Raise(t.Mismatch(), c);
    return k;
}

void Logic(const TFunctionCall& c, std::string_view label, bool isAnd)
{
    const TOpText t = OpText(label);
    const TKinds k = ArithmeticKinds(c, t);
    if (k.L != vkBoolean || k.R != vkBoolean)
        Raise(t.Mismatch(), c);
    // Both operands are read before they are combined, so there is no short circuit: an error
    // while reading one surfaces even when the other already decides the outcome.
    const bool r = BooleanOf(c, 0);
    const bool l = BooleanOf(c, 1);
    Out(c).SetAsBoolean(isAnd ? (l && r) : (l || r));
}

void FnAnd(const TFunctionCall& c) { Logic(c, "\"&&\"", true); }
void FnOr(const TFunctionCall& c) { Logic(c, "\"||\"", false); }

void FnNot(const TFunctionCall& c)
{
    UnaryKind(c, OpText("not \"!\""), vkBoolean);
    Out(c).SetAsBoolean(!BooleanOf(c, 0));
}

void FnUPlus(const TFunctionCall& c)
{
    UnaryKind(c, OpText("unary \"+\""), vkNumber);
    SetNumber(c, NumberOf(c, 0));
}

void FnUMinus(const TFunctionCall& c)
{
    UnaryKind(c, OpText("unary \"-\""), vkNumber);
    SetNumber(c, -NumberOf(c, 0));
}

// Both operands numbers; reads R, then L.
void NumericOperands(const TFunctionCall& c, std::string_view label, double& l, double& r)
{
    // Checks both kinds before reading either value, so a type error is reported ahead of a
    // conversion error. If both conversions would fail, the right operand's error is the one seen.
    const TOpText t = OpText(label);
    const TKinds k = ArithmeticKinds(c, t);
    if (k.L != vkNumber || k.R != vkNumber)
        Raise(t.Mismatch(), c);
    r = NumberOf(c, 0);
    l = NumberOf(c, 1);
}

void FnMult(const TFunctionCall& c)
{
    double l = 0, r = 0;
    NumericOperands(c, "\"*\"", l, r);
    SetNumber(c, l * r);
}

void FnDiv(const TFunctionCall& c)
{
    const TOpText t = OpText("\"/\"");
    const TKinds k = ArithmeticKinds(c, t);
    if (k.L != vkNumber || k.R != vkNumber)
        Raise(t.Mismatch(), c);
    const double r = NumberOf(c, 0);
    // The divisor is read and tested before the left operand is read. Without the test, the
    // quotient would be infinite or undefined and SetNumber would raise a floating-point message
    // instead of one naming the expression.
    if (r == 0)
        Raise("Division by zero. Operation \"/\", expression ", c);
    SetNumber(c, NumberOf(c, 1) / r);
}

void FnPercent(const TFunctionCall& c)
{
    const TOpText t = OpText("\"%\"");
    const TKinds k = ArithmeticKinds(c, t);
    if (k.L != vkNumber || k.R != vkNumber)
        Raise(t.Mismatch(), c);
    const double r = NumberOf(c, 0);
    if (r == 0)
        Raise("Division by zero. Operation \"%\", expression ", c);
    const double l = NumberOf(c, 1);
    // The quotient is cut toward zero, so the result takes the sign of the left operand: -7 % 3
    // gives -7 - (-2 * 3) = -1. Fractions are allowed too, as in 7.5 % 2 = 1.5.
    SetNumber(c, l - std::trunc(l / r) * r);
}

// A number or date operand as a day number / number.
double NumberOrDate(const TFunctionCall& c, std::size_t i, TValueKind k)
{
    return k == vkDate ? DateTimeOf(c, i) : NumberOf(c, i);
}

// Used for mixed date arithmetic. The pure number case must be tested before it, because two
// numbers satisfy it as well and would otherwise give a date result.
bool NumberOrDateKind(TValueKind k) { return k == vkNumber || k == vkDate; }

void FnAdd(const TFunctionCall& c)
{
    const TOpText t = OpText("\"+\"");
    const TKinds k = ArithmeticKinds(c, t);
    if (k.L == vkString && k.R == vkString) {
        const std::string r = StringOf(c, 0);
        const std::string l = StringOf(c, 1);
        // One size is widened before the addition, so the sum is formed in 64 bits. The check
        // comes before l + r because that expression already allocates the whole result.
        CheckValueLength(std::uint64_t{l.size()} + r.size(), "Operation \"+\"", c);
        Out(c).SetAsString(l + r);
    } else if (k.L == vkNumber && k.R == vkNumber) {
        const double r = NumberOf(c, 0);
        SetNumber(c, NumberOf(c, 1) + r);
    } else if (NumberOrDateKind(k.L) && NumberOrDateKind(k.R)) {
        // At least one operand is a date here, so the sum is stored as a date. Dates count in
        // days: a date plus 1.5 lies one and a half days later.
        const double r = NumberOrDate(c, 0, k.R);
        const double sum = NumberOrDate(c, 1, k.L) + r;
        // Date results do not pass through SetNumber, so they need their own test for a finite
        // value.
        if (!std::isfinite(sum))
            throw Exception("Floating point overflow");
        Out(c).SetAsDateTime(sum);
    } else {
        Raise(t.Mismatch(), c);
    }
}

void FnSub(const TFunctionCall& c)
{
    const TOpText t = OpText("\"-\"");
    const TKinds k = ArithmeticKinds(c, t);
    if (k.L == vkNumber && k.R == vkNumber) {
        const double r = NumberOf(c, 0);
        SetNumber(c, NumberOf(c, 1) - r);
    } else if (NumberOrDateKind(k.L) && NumberOrDateKind(k.R)) {
        // As in FnAdd, a date on either side makes the result a date/time value. That includes
        // date minus date: day numbers 110 and 100 give 10, stored as a date/time and not as a
        // number.
        const double r = NumberOrDate(c, 0, k.R);
        const double diff = NumberOrDate(c, 1, k.L) - r;
        if (!std::isfinite(diff))
            throw Exception("Floating point overflow");
        Out(c).SetAsDateTime(diff);
    } else {
        Raise(t.Mismatch(), c);
    }
}

// -1, 0, 1 as L compares with R (both of kind k).
int CompareOperands(const TFunctionCall& c, TValueKind k)
{
    // Expects that ComparisonKind has already established a common, known kind; the default branch
    // covers numbers and dates and would treat an unknown kind as a number.
    switch (k) {
    case vkString: {
        const std::string r = StringOf(c, 0);
        const std::string l = StringOf(c, 1);
        const int cmp = l.compare(r);  // byte order (char_traits compares as unsigned char)
        // The standard library promises only the sign of the comparison, so it is reduced to -1, 0
        // or 1 as documented above.
        return cmp < 0 ? -1 : (cmp > 0 ? 1 : 0);
    }
    case vkBoolean: {
        const bool r = BooleanOf(c, 0);
        const bool l = BooleanOf(c, 1);
        // False counts as 0 and true as 1, so false sorts before true.
        return static_cast<int>(l) - static_cast<int>(r);
    }
    default: {
        const double r = k == vkDate ? DateTimeOf(c, 0) : NumberOf(c, 0);
        const double l = k == vkDate ? DateTimeOf(c, 1) : NumberOf(c, 1);
        return l < r ? -1 : (l > r ? 1 : 0);
    }
    }
}

// Shared body of the six comparisons, which differ only in label and predicate. For 3 < 5 the
// operands compare as -1, and the predicate r < 0 turns that into true.
template <typename Pred>
void Compare(const TFunctionCall& c, std::string_view label, Pred pred)
{
    const TValueKind k = ComparisonKind(c, OpText(label));
    Out(c).SetAsBoolean(pred(CompareOperands(c, k)));
}

void FnEq(const TFunctionCall& c) { Compare(c, "\"=\"", [](int r) { return r == 0; }); }
void FnNotEq(const TFunctionCall& c) { Compare(c, "\"not equal\"", [](int r) { return r != 0; }); }
void FnLt(const TFunctionCall& c) { Compare(c, "\"<\"", [](int r) { return r < 0; }); }
void FnGt(const TFunctionCall& c) { Compare(c, "\">\"", [](int r) { return r > 0; }); }
void FnLtEq(const TFunctionCall& c) { Compare(c, "\"<=\"", [](int r) { return r <= 0; }); }
void FnGtEq(const TFunctionCall& c) { Compare(c, "\">=\"", [](int r) { return r >= 0; }); }

// Writes a value of the given kind into a variable through the typed setter.
void AssignTo(TReportVariable& target, const TFunctionCall& c, std::size_t source, TValueKind kind)
{
    // The source is copied in full before the target is written, so assigning a variable to itself
    // or to a converted form of itself reads the old value.
    const TReportVariable v = Copy(c, source, kind);
    switch (kind) {
    case vkString: target.SetAsString(v.GetAsString()); break;
    case vkNumber: target.SetAsFloat(v.GetAsFloat()); break;
    case vkBoolean: target.SetAsBoolean(v.GetAsBoolean()); break;
    // Stands for the date kind. Both callers refuse vkUnknown beforehand, so no untyped value gets
    // here.
    default: target.SetAsDateTime(v.GetAsDateTime()); break;
    }
}

// The target is the left operand and so sits in Args[1], the reverse of FnSet. It is checked
// before the source, so an expression with both sides bad reports the left one.
void FnLet(const TFunctionCall& c)
{
    TReportVariable* target = c.Args[1].Variable;
    if (!target)
        RaiseIllegal(" - variable expected as a left argument of operation \":=\"", c, "Illegal expression: ");
    // Intermediate results are local or nameless variables. Assigning to one would be lost after
    // the expression, so only a named variable of the report is accepted.
    if (target->IsLocal() || target->Name().empty())
        RaiseIllegal(" - variable identifier expected as a left argument of operation \":=\"", c,
                     "Illegal expression: ");
    if (!IsValue(c.Args[0]))
        Raise("Right argument type unknown. Operation \":=\", expression ", c);
    const TValueKind k = ArgKind(c.Args[0]);
    if (k == vkUnknown)
        Raise("Right argument type unknown. Operation \":=\", expression ", c);
    AssignTo(*target, c, 0, k);
}

// The function form of an assignment: SET(a, 5) has its target in Args[0] and its value in
// Args[1], with the same demands on the target as FnLet.
void FnSet(const TFunctionCall& c)
{
    TReportVariable* target = c.Args[0].Variable;
    if (!target)
        RaiseIllegal(" - variable expected as a first argument of function \"SET\"", c, "Illegal function use: ");
    if (target->IsLocal() || target->Name().empty())
        RaiseIllegal(" - variable identifier expected as a first argument of function \"SET\"", c,
                     "Illegal function use: ");
    if (!IsValue(c.Args[1]))
        Raise("Second operand type unknown. Function \"SET\", expression ", c);
    const TValueKind k = ArgKind(c.Args[1]);
    if (k == vkUnknown)
        Raise("Operand type unknown. Function \"SET\", expression ", c);
    AssignTo(*target, c, 1, k);
}

// ------------------------------------------------------------ conditions, brackets, VAR

void FnCondition(const TFunctionCall& c)
{
    // Serves IF, ELSIF and WHILE alike. An argument with neither a holder nor a field counts as
    // false and raises nothing.
    const TFunctionArg& a = c.Args[0];
    bool value = false;
    if (a.Variable) {
        value = a.Variable->GetAsBoolean();
    } else if (a.Field) {
        const TDataSet* ds = a.Field->DataSet();
        // At the end of its data set a field counts as false without being read, which lets a
        // WHILE on a field stop there. A field without a data set is read directly.
        value = (ds && ds->Eof()) ? false : a.Field->AsBoolean();
    }
    Out(c).SetAsBoolean(value);
}

void FnBrackets(const TFunctionCall& c)
{
    // Only holders are accepted, so a bare field inside the brackets is refused. Whatever the kind
    // of the holder, the result is its text.
    const TReportVariable* v = c.Args[0].Variable;
    if (!v)
        RaiseIllegal(" - result type udfrTReportVariable expected inside the brackets", c,
                     "Illegal brackets use in expression: ");
    // Local holders are intermediate results and are not registered with the report, so the lookup
    // applies only to the others. A return of 0 means the name is unknown.
    if (!v->IsLocal() && c.Report.FindVariable(v->Name()) == 0)
        RaiseIllegal(" - report variable " + v->Name() + " not found", c, "Illegal expression: ");
    Out(c).SetAsString(v->GetAsString());
}

// Does the whole work of VAR; its row has no computation. Since it is a preparation step, the
// variables are declared even when only PrepareBuiltin runs.
void PrepareVar(const TFunctionCall& c)
{
    for (const TFunctionArg& a : c.Args) {
        const TReportVariable* v = a.Variable;
        if (!v || v->IsLocal() || text::Trim(v->Name()).empty())
            RaiseIllegal(" - VAR function may be used only with variable identifiers", c, "Illegal function use: ");
    }
    // A second pass, after all arguments have been checked, so a bad argument leaves none of the
    // variables declared. Names the report already knows keep their value and kind.
    for (const TFunctionArg& a : c.Args)
        if (c.Report.FindVariable(a.Variable->Name()) == 0)
            c.Report.AddStringVariable(a.Variable->Name(), "");
}

// ------------------------------------------------------------ strings

std::string UnknownFn(std::string_view name)
{
    // This and the three helpers below build the texts for Checked. They run before Checked is
    // entered, whether or not an error follows, unlike the operator messages that are made on
    // demand.
    return "Operand type unknown. Function " + Quoted(name) + ", expression ";
}
std::string StringExpected(std::string_view name)
{
    return "Operand of string type expected. Function " + Quoted(name) + ", expression ";
}
std::string NumericExpected(std::string_view name)
{
    return "Operand of numeric type expected. Function " + Quoted(name) + ", expression ";
}
std::string DateExpected(std::string_view name)
{
    return "Operand of date/time type expected. Function " + Quoted(name) + ", expression ";
}

void FnTrim(const TFunctionCall& c)
{
    const TReportVariable s = Checked(c, 0, vkString, UnknownFn("TRIM"), StringExpected("TRIM"));
    Out(c).SetAsString(text::Trim(s.GetAsString()));
}

void FnUpper(const TFunctionCall& c)
{
    const TReportVariable s = Checked(c, 0, vkString, UnknownFn("UPPER"), StringExpected("UPPER"));
    Out(c).SetAsString(text::AnsiUpperCase(s.GetAsString()));
}

void FnLower(const TFunctionCall& c)
{
    const TReportVariable s = Checked(c, 0, vkString, UnknownFn("LOWER"), StringExpected("LOWER"));
    Out(c).SetAsString(text::AnsiLowerCase(s.GetAsString()));
}

void FnMid(const TFunctionCall& c)
{
    // Three function names share this handler, so the messages name all of them. The texts are
    // static because they are the same for every call.
    static const std::string names = "Functions \"MID\", \"COPY\", \"SUBSTR\", expression ";
    static const std::string inNames = "functions \"MID\", \"COPY\", \"SUBSTR\", expression ";
    const std::string s = Checked(c, 0, vkString, "First operand type unknown. " + names,
                                  "First operand of string type expected in " + inNames)
                              .GetAsString();
    const auto start = static_cast<std::int32_t>(
        Checked(c, 1, vkNumber, "Second operand type unknown. " + names,
                "Second operand of numeric type expected in " + inNames)
            .GetAsInteger());
    const auto len = static_cast<std::int64_t>(s.size());
    // Without a count the rest of the string is returned, and a start below 1 gives an empty
    // string. The form with a count treats such a start differently: for "abcdef", start 0 gives
    // nothing here, but start 0 with count 3 gives "abc".
    if (c.Args.size() < 3) {
        if (start >= 1 && start <= len)
            Out(c).SetAsString(std::string_view(s).substr(static_cast<std::size_t>(start - 1)));
        else
            Out(c).SetAsString("");
        return;
    }
    std::int32_t count = static_cast<std::int32_t>(
        Checked(c, 2, vkNumber, "Third operand type unknown. " + names,
                "Third operand of numeric type expected in " + inNames)
            .GetAsInteger());
    // A start below 1 is moved to 1 and the count is not shortened for the skipped positions, so
    // start -5 with count 2 still yields the first two characters.
    const std::int64_t from = start < 1 ? 1 : start;
    if (count < 0)
        count = 0;
    // Needed before substr, which throws for a position beyond the end. An empty source also ends
    // here, since from is at least 1 and len is 0.
    if (from > len) {
        Out(c).SetAsString("");
        return;
    }
    // A count that reaches past the end is cut off by substr, so it needs no check. Positions
    // count from 1 and bytes from 0, hence the subtraction.
    Out(c).SetAsString(std::string_view(s).substr(static_cast<std::size_t>(from - 1), static_cast<std::size_t>(count)));
}

// x in fixed notation with the given decimals, "." as point: the value's
// 15 significant decimal digits, rounded half away from zero.
std::string FixedText(double x, int decimals)
{
    // Keeps the number of decimals within 0 to 60, which bounds the text and keeps the index
    // arithmetic below from going negative.
    if (decimals < 0)
        decimals = 0;
    if (decimals > 60)
        decimals = 60;
    const bool negative = x < 0;
    const double a = std::fabs(x);
    std::string digits;
    // From here the value is held as a digit string with an implied point after the first
    // intDigits digits.
    int intDigits = 1;
    if (a != 0) {
        char buf[64];
        // Needs a finite value, which FnStr ensures, since infinity has no exponent part to find.
        // Rounding works on these decimal digits and not on the binary value: 2.675 becomes the
        // digits 267500000000000, so two decimals give 2.68 although the stored double lies
        // slightly below.
        const auto res = std::to_chars(buf, buf + sizeof buf, a, std::chars_format::scientific, 14);
        const std::string_view sci(buf, static_cast<std::size_t>(res.ptr - buf));  // d.ddddddddddddddde±XX
        const std::size_t e = sci.find('e');
        digits += sci[0];
        digits += sci.substr(2, e - 2);
        // The exponent gives the place of the point: 1.25e+02 has exponent 2 and therefore 3
        // digits before it.
        intDigits = std::atoi(std::string(sci.substr(e + 1)).c_str()) + 1;
    } else {
        digits = "0";
    }
    // Values below 1 get leading zeros so that at least one digit stands before the point. For
    // 0.05 the exponent -2 gives intDigits -1, two zeros are inserted, and the digits start 005
    // with the point after the first.
    if (intDigits <= 0) {
        digits.insert(0, static_cast<std::size_t>(1 - intDigits), '0');
        intDigits = 1;
    }
    // The number of digits that survive. One more must exist because it decides the rounding;
    // zeros are appended when more decimals are asked for than the value has digits.
    const std::size_t keep = static_cast<std::size_t>(intDigits + decimals);
    if (digits.size() < keep + 1)
        digits.append(keep + 1 - digits.size(), '0');
    const bool up = digits[keep] >= '5';
    digits.resize(keep);
    if (up) {
        // Carries the increment leftward through nines. keep is at least 1, so there is a digit to
        // start from.
        std::size_t i = keep;
        while (i > 0) {
            --i;
            if (digits[i] == '9') {
                digits[i] = '0';
            } else {
                ++digits[i];
                break;
            }
            // The carry ran out of the leading digit, so the number grows by one place: 9.99 with
            // one decimal goes from 99 to 00 to 100, the point moves right, and the text is 10.0.
            if (i == 0) {
                digits.insert(0, 1, '1');
                ++intDigits;
            }
        }
    }
    std::string intPart = digits.substr(0, static_cast<std::size_t>(intDigits));
    // Drops zeros in front of the whole part but leaves a single 0 when nothing else is there.
    const std::size_t nz = intPart.find_first_not_of('0');
    intPart = nz == std::string::npos ? "0" : intPart.substr(nz);
    std::string out = intPart;
    if (decimals > 0) {
        out += '.';
        out += digits.substr(static_cast<std::size_t>(intDigits));
    }
    // The sign is added only if a nonzero digit remains after rounding, so -0.4 without decimals
    // reads 0 and not -0.
    if (negative && out.find_first_of("123456789") != std::string::npos)
        out.insert(0, 1, '-');
    return out;
}

std::string PadLeft(std::string s, std::int64_t width, const TFunctionCall& c)
{
    // The width is a value from the expression, so it is checked against the length limit before
    // that many blanks are inserted. Widths of 0 or less add nothing, and a text already longer
    // than the width is kept whole.
    if (width > 0)
        CheckValueLength(static_cast<std::uint64_t>(width), "Function \"STR\"", c);
    if (width > 0 && static_cast<std::int64_t>(s.size()) < width)
        s.insert(0, static_cast<std::size_t>(width) - s.size(), ' ');
    return s;
}

void FnStr(const TFunctionCall& c)
{
    const double x = Checked(c, 0, vkNumber, "First operand type unknown. Functions \"STR\", expression ",
                             "First operand of numeric type expected in function \"STR\", expression ")
                         .GetAsFloat();
    // With the value alone, the text follows the report's general number format. Giving a width
    // switches to FixedText, which uses a point whatever the report's decimal separator is.
    if (c.Args.size() == 1) {
        if (!std::isfinite(x))
            throw Exception("Invalid floating point operation");
        Out(c).SetAsString(TReportVariable::FloatText(x, &c.Report));
        return;
    }
    const auto width = static_cast<std::int32_t>(
        Checked(c, 1, vkNumber, "Second operand type unknown. Function \"STR\", expression ",
                "Second operand of numeric type expected in functions \"STR\", expression ")
            .GetAsInteger());
    // FixedText cannot take infinity or an undefined number, so both are refused before either of
    // its uses below.
    if (!std::isfinite(x))
        throw Exception("Invalid floating point operation");
    if (c.Args.size() == 2) {
        Out(c).SetAsString(PadLeft(FixedText(x, 0), width, c));
        return;
    }
    const auto decimals = static_cast<std::int32_t>(
        Checked(c, 2, vkNumber, "Third operand type unknown. Function \"STR\", expression ",
                "Third operand of numeric type expected in function \"STR\", expression ")
            .GetAsInteger());
    // A width below 1 asks for no padding: the blanks added up to 18 are trimmed off again, so 1.5
    // with width 0 and two decimals gives 1.50.
    if (width < 1)
        Out(c).SetAsString(text::Trim(PadLeft(FixedText(x, decimals), 18, c)));
    else
        Out(c).SetAsString(PadLeft(FixedText(x, decimals), width, c));
}

// Reads a decimal number: optional leading blanks and sign, digits with an
// optional point, optional exponent, nothing after. False for anything else.
bool ReadDecimal(std::string_view s, double& value)
{
    // The text is checked by hand first because from_chars alone would accept a valid beginning
    // and stop at the rest. The output is written only on success, so a caller's value survives a
    // failure.
    std::size_t i = 0;
    const std::size_t n = s.size();
    while (i < n && (s[i] == ' ' || s[i] == '\t'))
        ++i;
    const std::size_t start = i;
    bool negative = false;
    // The sign is taken off here and put back at the end, since from_chars does not accept a
    // leading plus.
    if (i < n && (s[i] == '+' || s[i] == '-')) {
        negative = s[i] == '-';
        ++i;
    }
    const std::size_t numberStart = i;
    int digits = 0;
    while (i < n && s[i] >= '0' && s[i] <= '9') {
        ++i;
        ++digits;
    }
    if (i < n && s[i] == '.') {
        ++i;
        while (i < n && s[i] >= '0' && s[i] <= '9') {
            ++i;
            ++digits;
        }
    }
    // Counts digits on both sides of the point together, so "5." and ".5" pass while a lone point
    // or sign does not.
    if (digits == 0)
        return false;
    if (i < n && (s[i] == 'e' || s[i] == 'E')) {
        ++i;
        if (i < n && (s[i] == '+' || s[i] == '-'))
            ++i;
        int expDigits = 0;
        while (i < n && s[i] >= '0' && s[i] <= '9') {
            ++i;
            ++expDigits;
        }
        if (expDigits == 0)
            return false;
    }
    // Anything left over makes the text invalid, trailing blanks included: neither "12 kg" nor "12
    // " is read as 12.
    if (i != n)
        return false;
    (void)start;
    double v = 0;
    std::string_view number = s.substr(numberStart, i - numberStart);
    std::string withZero;
    if (!number.empty() && number[0] == '.') {  // from_chars wants a digit before the point
        withZero = "0" + std::string(number);
        number = withZero;
    }
    // Also fails when the number is outside the range of a double, such as 1e999.
    const auto res = std::from_chars(number.data(), number.data() + number.size(), v);
    if (res.ec != std::errc() || !std::isfinite(v))
        return false;
    value = negative ? -v : v;
    return true;
}

void FnVal(const TFunctionCall& c)
{
    std::string s = Checked(c, 0, vkString, UnknownFn("VAL"), StringExpected("VAL")).GetAsString();
    const char sep = c.Report.FormatSettings().DecimalSeparator;
    // Only the first separator is replaced. With a comma as separator "1,5" becomes "1.5" and
    // reads as 1.5, but "1.234,5" becomes "1.234.5", is not a number, and gives 0.
    if (sep != '.') {
        const std::size_t p = s.find(sep);
        if (p != std::string::npos)
            s[p] = '.';
    }
    double v = 0;
    // A text that is not a number gives 0 and no error, so an expression cannot tell it from a
    // real zero.
    if (!ReadDecimal(s, v))
        v = 0;
    SetNumber(c, v);
}

void FnPos(const TFunctionCall& c)
{
    const std::string sub = Checked(c, 0, vkString, "First operand type unknown. Function \"POS\", expression ",
                                    "First operand of string type expected in function \"POS\", expression ")
                                .GetAsString();
    const std::string s = Checked(c, 1, vkString, "Second operand type unknown. Functions \"POS\", expression ",
                                  "Second operand of string type expected in functions \"POS\", expression ")
                              .GetAsString();
    std::int64_t pos = 0;
    // An empty search text is reported as not found. The search itself would find it at the very
    // start and give position 1.
    if (!sub.empty()) {
        const std::size_t p = s.find(sub);
        if (p != std::string::npos)
            pos = static_cast<std::int64_t>(p) + 1;
    }
    Out(c).SetAsInteger(pos);
}

// ------------------------------------------------------------ numbers

void FnInt(const TFunctionCall& c)
{
    // Cuts toward zero, so -2.7 gives -2.
    SetNumber(c, std::trunc(Checked(c, 0, vkNumber, UnknownFn("INT"), NumericExpected("INT")).GetAsFloat()));
}

void FnFrac(const TFunctionCall& c)
{
    const double x = Checked(c, 0, vkNumber, UnknownFn("FRAC"), NumericExpected("FRAC")).GetAsFloat();
    // The fraction keeps the sign of the value, as in -2.5 giving -0.5, so INT and FRAC add up to
    // the original.
    SetNumber(c, x - std::trunc(x));
}

// x to the whole power n by repeated squaring; the reciprocal for negative n.
double IntPow(double x, std::int64_t n)
{
    // Adding 1 before the negation and again afterwards gives the magnitude even of the smallest
    // 64-bit value, whose plain negation would overflow.
    std::uint64_t e = n < 0 ? static_cast<std::uint64_t>(-(n + 1)) + 1 : static_cast<std::uint64_t>(n);
    double result = 1;
    double base = x;
    while (e > 0) {
        // Each set bit of the exponent multiplies in the matching power of x. For n = 5, binary
        // 101, the result takes x and then x to the 4th.
        if (e & 1)
            result *= base;
        e >>= 1;
        // Skips the squaring after the last bit. It would not be used, and can overflow even when
        // the result is in range.
        if (e)
            base *= base;
    }
    if (n < 0) {
        // Zero to a negative power ends here, and so does a power too small for a double. For
        // exponent 0 the loop is not entered and the result is 1, whatever x is.
        if (result == 0)
            throw Exception("Floating point division by zero");
        result = 1 / result;
    }
    return result;
}

void FnRound(const TFunctionCall& c)
{
    const double x = Checked(c, 0, vkNumber, "First operand type unknown. Functions \"ROUND\", expression ",
                             "First operand of numeric type expected in function \"ROUND\", expression ")
                         .GetAsFloat();
    // Without a second argument the value is rounded to a whole number.
    std::int32_t n = 0;
    if (c.Args.size() > 1)
        n = static_cast<std::int32_t>(
            Checked(c, 1, vkNumber, "Second operand type unknown. Function \"ROUND\", expression ",
                    "Second operand of numeric type expected in functions \"ROUND\", expression ")
                .GetAsInteger());
    // Rounding works on the magnitude and the sign returns at the end, so halves move away from
    // zero on both sides: -2.5 gives -3.
    const double sign = x < 0 ? -1.0 : 1.0;
    // m = |x| * 10^n; scaling by a division when n is negative keeps the
    // powers of ten exact.
    const double scale = IntPow(10.0, n < 0 ? -static_cast<std::int64_t>(n) : n);
    const double m = n >= 0 ? std::fabs(x) * scale : std::fabs(x) / scale;
    const double t = std::trunc(m);
    const double r = (m - t >= 0.5) ? t + 1 : t;
    // A digit count so large that the scale becomes infinite leaves an undefined value here, which
    // SetNumber raises as an error.
    SetNumber(c, sign * (n >= 0 ? r / scale : r * scale));
}

void FnPower(const TFunctionCall& c)
{
    const double x = Checked(c, 0, vkNumber, "First operand type unknown. Functions \"POWER\", expression ",
                             "First operand of numeric type expected in function \"POWER\", expression ")
                         .GetAsFloat();
    const double y = Checked(c, 1, vkNumber, "Second operand type unknown. Function \"POWER\", expression ",
                             "Second operand of numeric type expected in functions \"POWER\", expression ")
                         .GetAsFloat();
    // The order of the cases matters. Exponent 0 gives 1 even for base 0, and base 0 with a
    // positive exponent avoids the logarithm. Whole exponents of 32-bit size go to IntPow, which
    // allows negative bases: -2 to the 3rd is -8. What remains uses the logarithm, so a negative
    // base with a fractional exponent is undefined and SetNumber raises it.
    double r = 0;
    if (y == 0)
        r = 1;
    else if (x == 0 && y > 0)
        r = 0;
    else if (y == std::trunc(y) && std::fabs(y) <= 2147483647.0)
        r = IntPow(x, static_cast<std::int64_t>(y));
    else
        r = std::exp(y * std::log(x));
    SetNumber(c, r);
}

void FnIntPower(const TFunctionCall& c)
{
    const double x = Checked(c, 0, vkNumber, "First operand type unknown. Functions \"INTPOWER\", expression ",
                             "First operand of numeric type expected in function \"INTPOWER\", expression ")
                         .GetAsFloat();
    const auto n = static_cast<std::int32_t>(
        Checked(c, 1, vkNumber, "Second operand type unknown. Function \"INTPOWER\", expression ",
                "Second operand of integer numeric type expected in functions \"INTPOWER\", expression ")
            .GetAsInteger());
    SetNumber(c, IntPow(x, n));
}

void FnFormatFloat(const TFunctionCall& c)
{
    const std::string fmt = Checked(c, 0, vkString, "First operand type unknown. Functions \"FLOATFORMAT\", expression ",
                                    "First operand of string type expected in function \"FLOATFORMAT\", expression ")
                                .GetAsString();
    const double x = Checked(c, 1, vkNumber, "Second operand type unknown. Function \"FLOATFORMAT\", expression ",
                             "Second operand of numeric type expected in functions \"FLOATFORMAT\", expression ")
                         .GetAsFloat();
    // The formatted text is trimmed, so blanks that the format puts at either end do not reach the
    // result.
    Out(c).SetAsString(text::Trim(text::FormatFloat(fmt, x, c.Report.FormatSettings())));
}

// ------------------------------------------------------------ dates

void FnNow(const TFunctionCall& c) { Out(c).SetAsDateTime(text::Now()); }
// A date/time is a day number with the time as its fraction, so cutting the fraction leaves
// today's date.
void FnDate(const TFunctionCall& c) { Out(c).SetAsDateTime(std::trunc(text::Now())); }
void FnTime(const TFunctionCall& c)
{
    const text::TDateTime now = text::Now();
    // Reads the clock once, so both terms belong to the same moment. A second reading taken across
    // midnight would give a wrong fraction.
    Out(c).SetAsDateTime(std::fabs(now - std::trunc(now)));
}

// A date argument, read with GetAsDate (date part) or GetAsDateTime.
text::TDateTime DateArg(const TFunctionCall& c, std::string_view name, bool datePart)
{
    // The messages need the name of the calling function, since this helper serves all functions
    // that take one date.
    const TReportVariable v = Checked(c, 0, vkDate, UnknownFn(name), DateExpected(name));
    return datePart ? v.GetAsDate() : v.GetAsDateTime();
}

void FnDateToStr(const TFunctionCall& c)
{
    Out(c).SetAsString(text::DateToStr(DateArg(c, "DATETOSTR", true), c.Report.FormatSettings()));
}

void FnDateTimeToStr(const TFunctionCall& c)
{
    Out(c).SetAsString(text::DateTimeToStr(DateArg(c, "DATETIMETOSTR", false), c.Report.FormatSettings()));
}

void FnTimeToStr(const TFunctionCall& c)
{
    Out(c).SetAsString(text::TimeToStr(DateArg(c, "TIMETOSTR", false), c.Report.FormatSettings()));
}

std::string StringArg(const TFunctionCall& c, std::string_view name)
{
    return Checked(c, 0, vkString, UnknownFn(name), StringExpected(name)).GetAsString();
}

void FnStrToDate(const TFunctionCall& c)
{
    // Reads the text by the report's own format settings, as FnDateToStr writes it, so the two use
    // the same date format. A text that cannot be read is not handled here; the error of the
    // conversion passes on.
    Out(c).SetAsDate(text::StrToDate(StringArg(c, "STRTODATE"), c.Report.FormatSettings()));
}

void FnStrToDateTime(const TFunctionCall& c)
{
    Out(c).SetAsDateTime(text::StrToDateTime(StringArg(c, "STRTODATETIME"), c.Report.FormatSettings()));
}

void FnStrToTime(const TFunctionCall& c)
{
    Out(c).SetAsDateTime(text::StrToTime(StringArg(c, "STRTOTIME"), c.Report.FormatSettings()));
}

void DecodeDateArg(const TFunctionCall& c, std::string_view name, int& y, int& m, int& d)
{
    // The time of day is dropped first, so the parts depend on the day alone.
    text::DecodeDate(DateArg(c, name, true), y, m, d);
}

std::string Padded(int value, int width)
{
    char buf[24];
    // The width is a minimum: 3 with width 2 gives 03, and a number with more digits is not cut.
    // The buffer holds any int at the widths used here, 2 and 4.
    std::snprintf(buf, sizeof buf, "%0*d", width, value);
    return buf;
}

void FnYear(const TFunctionCall& c)
{
    int y = 0, m = 0, d = 0;
    DecodeDateArg(c, "YEAR", y, m, d);
    Out(c).SetAsInteger(y);
}

void FnMonth(const TFunctionCall& c)
{
    int y = 0, m = 0, d = 0;
    DecodeDateArg(c, "MONTH", y, m, d);
    Out(c).SetAsInteger(m);
}

void FnDay(const TFunctionCall& c)
{
    int y = 0, m = 0, d = 0;
    DecodeDateArg(c, "DAY", y, m, d);
    Out(c).SetAsInteger(d);
}

void FnSYear(const TFunctionCall& c)
{
    int y = 0, m = 0, d = 0;
    DecodeDateArg(c, "SYEAR", y, m, d);
    Out(c).SetAsString(Padded(y, 4));
}

void FnSMonth(const TFunctionCall& c)
{
    int y = 0, m = 0, d = 0;
    DecodeDateArg(c, "SMONTH", y, m, d);
    Out(c).SetAsString(Padded(m, 2));
}

void FnSDay(const TFunctionCall& c)
{
    int y = 0, m = 0, d = 0;
    DecodeDateArg(c, "SDAY", y, m, d);
    Out(c).SetAsString(Padded(d, 2));
}

void FnDtoS(const TFunctionCall& c)
{
    int y = 0, m = 0, d = 0;
    DecodeDateArg(c, "DTOS", y, m, d);
    // Zero padding to fixed widths makes the text 8 characters long for years of up to four
    // digits, so the texts sort like the dates and FnStoD can take them apart by position.
    Out(c).SetAsString(Padded(y, 4) + Padded(m, 2) + Padded(d, 2));
}

void FnStoD(const TFunctionCall& c)
{
    const std::string s = StringArg(c, "STOD");
    // The parts are cut by position, so any other length is refused before substr runs. This tests
    // the length only; whether the parts are digits and form a date is left to the calls below.
    if (s.size() != 8)
        Raise("Operand of string type YYYYMMDD expected. Function \"STOD\", expression ", c);
    const int y = text::StrToInt(std::string_view(s).substr(0, 4));
    const int m = text::StrToInt(std::string_view(s).substr(4, 2));
    const int d = text::StrToInt(std::string_view(s).substr(6, 2));
    Out(c).SetAsDate(text::EncodeDate(y, m, d));
}

// ------------------------------------------------------------ IIF

void FnIifTest(const TFunctionCall& c)
{
    // The strict test of the condition: only a boolean is accepted. FnIif itself converts whatever
    // holder or field it gets as its test.
    const TReportVariable v = Checked(c, 0, vkBoolean, "First operand type unknown. Function \"IIF\", expression ",
                                      "First operand of boolean type expected in function \"IIF\", expression ");
    Out(c).SetAsBoolean(v.GetAsBoolean());
}

void FnIif(const TFunctionCall& c)
{
    // A test with neither a holder nor a field stays false and so selects the third argument.
    const TFunctionArg& test = c.Args[0];
    bool condition = false;
    if (test.Variable)
        condition = test.Variable->GetAsBoolean();
    else if (test.Field)
        condition = test.Field->AsBoolean();
    const std::size_t chosen = condition ? 1 : 2;
    const TFunctionArg& branch = c.Args[chosen];
    // Only the chosen branch is examined, so a picture or stream in the other one raises nothing.
    switch (ClassOf(branch)) {
    case TArgClass::Nothing:
        // An empty branch is a valid outcome and gives an empty text of unknown kind, so the
        // result does not keep a value from an earlier use of the holder.
        Out(c).SetTextAndKind("", vkUnknown);
        return;
    case TArgClass::Other:
        // Raise does not return, so control cannot fall into the next case.
        Raise(condition ? "Second operand type unknown. Function \"IIF\", expression "
                        : "Third operand type unknown. Function \"IIF\", expression ",
              c);
    default: {
        // The result takes the kind of the chosen branch, so the same IIF can yield a number on
        // one run and a string on the next. Unknown kinds are passed on as text and not refused.
        const TValueKind k = ArgKind(branch);
        const TReportVariable v = CopyAsKind(branch, k, c.Report);
        Out(c).SetTextAndKind(v.GetText(), k);
    }
    }
}

// ------------------------------------------------------------ functions of a run

// The aggregates: a preparation step (also run when the call is skipped)
// that checks the arguments, creates the accumulator and restarts it at 0
// where the reset rule says so; then the computation adds to it.
bool IsNoReset(const TFunctionCall& c)
{
    // The marker counts only as a third argument and is recognized by its variable name, without
    // regard to case or surrounding blanks. Any other third argument leaves the normal reset rule
    // in force.
    if (c.Args.size() != 3)
        return false;
    const TReportVariable* v = c.Args[2].Variable;
    return v && text::UpperCaseAscii(text::Trim(v->Name())) == "NORESET";
}

void PrepareAggregate(const TFunctionCall& c)
{
    const TFunctionArg& x = c.Args[0];
    // A named variable that the report does not know is an error here, whereas an unknown
    // accumulator is created below. Fields and local results are not looked up.
    if (x.Variable && !x.Variable->IsLocal() && c.Report.FindVariable(x.Variable->Name()) == 0)
        RaiseIllegal(" - report variable " + x.Variable->Name() + " not found", c, "Illegal function use: ");
    TReportVariable* acc = c.Args[1].Variable;
    // The aggregate functions use this pointer without testing it again, so they must run after
    // this step, as CallBuiltin arranges.
    if (!acc)
        RaiseIllegal(" - report variable expected as second argument in expression ", c, "Illegal function use: ");
    if (!acc->IsLocal() && c.Report.FindVariable(acc->Name()) == 0)
        c.Report.AddFloatVariable(acc->Name(), 0);
    // Comes after the creation, so an accumulator marked NORESET still exists and starts at 0 when
    // it is first met.
    if (IsNoReset(c))
        return;
    // Without a context nothing can say when a reset is due, so the accumulator restarts on each
    // preparation and holds only the latest contribution.
    if (!c.Context || c.Context->AggregateResetDue())
        acc->SetAsInteger(0);
}

// The value an aggregate adds, or false when its field's data set is at its end.
bool AggregateArgument(const TFunctionCall& c, const char* name)
{
    const TFunctionArg& x = c.Args[0];
    // A field without a data set always counts as having a value. At the end of the data there is
    // no current record to add, so the caller leaves the accumulator as it is.
    if (x.Field) {
        const TDataSet* ds = x.Field->DataSet();
        return !(ds && ds->Eof());
    }
    if (!x.Variable)
        Raise("Operand type unknown. Function " + Quoted(name) + ", expression ", c);
    return true;
}

void FnSum(const TFunctionCall& c)
{
    if (!AggregateArgument(c, "SUM"))
        return;
    const TFunctionArg& x = c.Args[0];
    // Reads the argument directly and without a kind check, so a text is converted and may fail.
    // After AggregateArgument returned true, a missing field means that the variable is set.
    const double value = x.Field ? FieldFloat(*x.Field, c.Report.FormatSettings()) : x.Variable->GetAsFloat();
    TReportVariable* acc = c.Args[1].Variable;
    acc->SetAsFloat(acc->GetAsFloat() + value);
}

// Counts records whose value is not zero: the values 5, 0 and -2 add 2 to the accumulator.
void FnCtn(const TFunctionCall& c)
{
    if (!AggregateArgument(c, "CTN"))
        return;
    const TFunctionArg& x = c.Args[0];
    const double value = x.Field ? FieldFloat(*x.Field, c.Report.FormatSettings()) : x.Variable->GetAsFloat();
    if (value != 0) {
        TReportVariable* acc = c.Args[1].Variable;
        acc->SetAsFloat(acc->GetAsFloat() + 1);
    }
}

void FnCts(const TFunctionCall& c)
{
    if (!AggregateArgument(c, "CTS"))
        return;
    const TFunctionArg& x = c.Args[0];
    const std::string value = x.Field ? x.Field->AsString() : x.Variable->GetAsString();
    // Counts texts that are not blank, so a value made only of blanks is passed over like an empty
    // one.
    if (!text::Trim(value).empty()) {
        TReportVariable* acc = c.Args[1].Variable;
        acc->SetAsFloat(acc->GetAsFloat() + 1);
    }
}

// The data-set functions: the argument is a data-set alias written as an
// identifier.
TDataSet& DataSetArgument(const TFunctionCall& c, std::string_view name)
{
    // The expression hands over the alias as a variable, and only its name is used; its value is
    // not read. Literals and computed texts are refused, since they are local or nameless.
    const TReportVariable* v = c.Args[0].Variable;
    if (!v)
        RaiseIllegal(" - dataset identifier expected as argument of function " + Quoted(name), c,
                     "Illegal function use: ");
    if (v->IsLocal() || text::Trim(v->Name()).empty())
        RaiseIllegal(" - dataset identifier expected as a first argument of function " + Quoted(name), c,
                     "Illegal function use: ");
    // Aliases are known to the context only, so without one every alias ends in the not found
    // error.
    TDataSet* ds = c.Context ? c.Context->FindDataSet(v->Name()) : nullptr;
    if (!ds)
        RaiseIllegal(" - dataset alias not found: " + v->Name(), c, "Illegal function use: ");
    return *ds;
}

void FnEof(const TFunctionCall& c) { Out(c).SetAsBoolean(DataSetArgument(c, "EOF").Eof()); }
void FnBof(const TFunctionCall& c) { Out(c).SetAsBoolean(DataSetArgument(c, "BOF").Bof()); }
// This and the three below move the data set itself, so later reads of its fields in the same
// report see another record. They return no value, and their rows say so.
void FnNext(const TFunctionCall& c) { DataSetArgument(c, "NEXT").Next(); }
void FnPrior(const TFunctionCall& c) { DataSetArgument(c, "PRIOR").Prior(); }
void FnFirst(const TFunctionCall& c) { DataSetArgument(c, "FIRST").First(); }
void FnLast(const TFunctionCall& c) { DataSetArgument(c, "LAST").Last(); }

// ------------------------------------------------------------ the table

constexpr TUDFResultType N = udfrNil;
// Marks rows that deliver their value through c.Result. The rows marked N work by side effect and
// leave the result holder untouched.
constexpr TUDFResultType V = udfrTReportVariable;

// Columns are id, name, least and greatest argument count, result type, preparation and
// computation. Rows must stay in the order of descending ids without gaps, because BuiltinFunction
// finds them by position. A null computation means that the preparation does all the work or that
// the row takes no action of its own.
const TBaseFunctionIDs kBuiltins[] = {
    {fid::SUM, "SUM", 2, 3, N, PrepareAggregate, FnSum},
    {fid::CTN, "CTN", 2, 3, N, PrepareAggregate, FnCtn},
    {fid::CTS, "CTS", 2, 3, N, PrepareAggregate, FnCts},
    {fid::VAR, "VAR", 1, 10000, N, PrepareVar, nullptr},
    {fid::SYS_AND, "SYS_AND", 2, 2, V, nullptr, FnAnd},
    {fid::SYS_OR, "SYS_OR", 2, 2, V, nullptr, FnOr},
    {fid::SYS_LTEQ, "SYS_LTEQ", 2, 2, V, nullptr, FnLtEq},
    {fid::SYS_GTEQ, "SYS_GTEQ", 2, 2, V, nullptr, FnGtEq},
    {fid::SYS_NOTEQ, "SYS_NOTEQ", 2, 2, V, nullptr, FnNotEq},
    {fid::SYS_UMINUS, "SYS_UMINUS", 1, 1, V, nullptr, FnUMinus},
    {fid::SYS_UPLUS, "SYS_UPLUS", 1, 1, V, nullptr, FnUPlus},
    {fid::SYS_NOT, "SYS_NOT", 1, 1, V, nullptr, FnNot},
    {fid::SYS_MULT, "SYS_MULT", 2, 2, V, nullptr, FnMult},
    {fid::SYS_DIV, "SYS_DIV", 2, 2, V, nullptr, FnDiv},
    {fid::SYS_PERCENT, "SYS_PERCENT", 2, 2, V, nullptr, FnPercent},
    {fid::SYS_ADD, "SYS_ADD", 2, 2, V, nullptr, FnAdd},
    {fid::SYS_SUB, "SYS_SUB", 2, 2, V, nullptr, FnSub},
    {fid::SYS_GT, "SYS_GT", 2, 2, V, nullptr, FnGt},
    {fid::SYS_LT, "SYS_LT", 2, 2, V, nullptr, FnLt},
    {fid::IF, "IF", 1, 1, V, nullptr, FnCondition},
    {fid::WHILE, "WHILE", 1, 1, V, nullptr, FnCondition},
    {fid::BRACKETS, "", 1, 1, V, nullptr, FnBrackets},
    {fid::SYS_EQ, "SYS_EQ", 2, 2, V, nullptr, FnEq},
    {fid::SET, "SET", 2, 2, N, nullptr, FnSet},
    {fid::TRIM, "TRIM", 1, 1, V, nullptr, FnTrim},
    {fid::MID, "MID", 2, 3, V, nullptr, FnMid},
    {fid::SUBSTR, "SUBSTR", 2, 3, V, nullptr, FnMid},
    {fid::COPY, "COPY", 2, 3, V, nullptr, FnMid},
    {fid::UPPER, "UPPER", 1, 1, V, nullptr, FnUpper},
    {fid::LOWER, "LOWER", 1, 1, V, nullptr, FnLower},
    {fid::STR, "STR", 1, 3, V, nullptr, FnStr},
    {fid::VAL, "VAL", 1, 1, V, nullptr, FnVal},
    {fid::EOF_, "EOF", 1, 1, V, nullptr, FnEof},
    {fid::BOF, "BOF", 1, 1, V, nullptr, FnBof},
    {fid::NEXT, "NEXT", 1, 1, N, nullptr, FnNext},
    {fid::PRIOR, "PRIOR", 1, 1, N, nullptr, FnPrior},
    {fid::FIRST, "FIRST", 1, 1, N, nullptr, FnFirst},
    {fid::LAST, "LAST", 1, 1, N, nullptr, FnLast},
    {fid::INT, "INT", 1, 1, V, nullptr, FnInt},
    {fid::FRAC, "FRAC", 1, 1, V, nullptr, FnFrac},
    {fid::ROUND, "ROUND", 1, 2, V, nullptr, FnRound},
    {fid::NOW, "NOW", 0, 0, V, nullptr, FnNow},
    {fid::DATE, "DATE", 0, 0, V, nullptr, FnDate},
    {fid::TIME, "TIME", 0, 0, V, nullptr, FnTime},
    {fid::DATETOSTR, "DATETOSTR", 1, 1, V, nullptr, FnDateToStr},
    {fid::DATETIMETOSTR, "DATETIMETOSTR", 1, 1, V, nullptr, FnDateTimeToStr},
    {fid::TIMETOSTR, "TIMETOSTR", 1, 1, V, nullptr, FnTimeToStr},
    {fid::STRTODATE, "STRTODATE", 1, 1, V, nullptr, FnStrToDate},
    {fid::STRTODATETIME, "STRTODATETIME", 1, 1, V, nullptr, FnStrToDateTime},
    {fid::STRTOTIME, "STRTOTIME", 1, 1, V, nullptr, FnStrToTime},
    {fid::YEAR, "YEAR", 1, 1, V, nullptr, FnYear},
    {fid::MONTH, "MONTH", 1, 1, V, nullptr, FnMonth},
    {fid::DAY, "DAY", 1, 1, V, nullptr, FnDay},
    {fid::SYEAR, "SYEAR", 1, 1, V, nullptr, FnSYear},
    {fid::SMONTH, "SMONTH", 1, 1, V, nullptr, FnSMonth},
    {fid::SDAY, "SDAY", 1, 1, V, nullptr, FnSDay},
    {fid::DTOS, "DTOS", 1, 1, V, nullptr, FnDtoS},
    {fid::STOD, "STOD", 1, 1, V, nullptr, FnStoD},
    {fid::FORMATFLOAT, "FORMATFLOAT", 2, 2, V, nullptr, FnFormatFloat},
    {fid::POWER, "POWER", 2, 2, V, nullptr, FnPower},
    {fid::INTPOWER, "INTPOWER", 2, 2, V, nullptr, FnIntPower},
    {fid::IIF, "IIF", 3, 3, V, nullptr, FnIif},
    {fid::ELSIF, "ELSIF", 1, 1, V, nullptr, FnCondition},
    {fid::POS, "POS", 2, 2, V, nullptr, FnPos},
    {fid::SYS_LET, "SYS_LET", 2, 2, N, nullptr, FnLet},
    {fid::SYS_IIF_TEST, "SYS_IIF_TEST", 1, 1, V, nullptr, FnIifTest},
    {fid::SYS_IIF_TRUE, "SYS_IIF_TRUE", 1, 1, V, nullptr, nullptr},
    {fid::SYS_IIF_FALSE, "SYS_IIF_FALSE", 1, 1, V, nullptr, nullptr},
};

constexpr std::size_t kBuiltinCount = sizeof kBuiltins / sizeof kBuiltins[0];
// Stops the build when a row is added or lost without this number being changed. It guards the
// count and not the order of the rows.
static_assert(kBuiltinCount == 68, "one row per built-in id -1 .. -68");

} // namespace

std::span<const TBaseFunctionIDs> BuiltinFunctions() { return {kBuiltins, kBuiltinCount}; }

// Compares exactly and with regard to case, so callers must pass the name in upper case. Several
// names may share a handler, as MID, SUBSTR and COPY do, but each has its own row and id. Returns
// null for a name that is not in the table.
const TBaseFunctionIDs* FindBuiltinFunction(std::string_view name)
{
    for (const TBaseFunctionIDs& row : kBuiltins)
        if (name == row.Name)
            return &row;
    return nullptr;
}

// Built-in ids run downward from -1. Zero, positive ids and ids below the table give null.
const TBaseFunctionIDs* BuiltinFunction(int id)
{
    if (id > -1 || id < -static_cast<int>(kBuiltinCount))
        return nullptr;
    // Id -1 is row 0 and id -3 is row 2.
    return &kBuiltins[static_cast<std::size_t>(-id - 1)];
}

namespace {

// The common gate for both entry points. Handlers index c.Args without checking its size, so the
// count test here is what keeps those accesses in range; a handler must not read beyond the
// minimum of its row without looking at the size.
const TBaseFunctionIDs& Row(int id, const TFunctionCall& call)
{
    const TBaseFunctionIDs* row = BuiltinFunction(id);
    if (!row)
        throw EIllegalFunctionUse("Function id " + text::IntToStr(id) + " is not defined");
    const int n = static_cast<int>(call.Args.size());
    if (n < row->ArgMin || n > row->ArgMax)
        throw EIllegalFunctionUse("Illegal function use: " + std::string(call.Expression) + " - function " +
                                  (row->Name[0] ? row->Name : "()") + " called with " + text::IntToStr(n) +
                                  " arguments");
    return *row;
}

} // namespace

// The preparation comes first because the aggregates need their accumulator created and reset
// before they add to it. An exception in it prevents the computation.
void CallBuiltin(int id, const TFunctionCall& call)
{
    const TBaseFunctionIDs& row = Row(id, call);
    if (row.Prepare)
        row.Prepare(call);
    if (row.Evaluate)
        row.Evaluate(call);
}

// Runs only the first step, for a call whose value is not wanted: variables are still declared and
// accumulators reset, but nothing is computed and no result holder is needed. The id and argument
// count are checked just as in a full call.
void PrepareBuiltin(int id, const TFunctionCall& call)
{
    const TBaseFunctionIDs& row = Row(id, call);
    if (row.Prepare)
        row.Prepare(call);
}

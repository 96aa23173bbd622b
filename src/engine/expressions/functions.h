#pragma once
// The built-in functions and operators of the template language: one table
// row per function (id, name, argument counts, result type, preparation step,
// computation), the argument type the evaluator hands over, and the hook to
// the run state that the data-set functions and aggregates need.
//
// Adding a built-in function: write its computation in functions.cpp and add
// a row to the table there (ids are negative and never reused).
#include <span>
#include <string>
#include <string_view>

#include "engine/dataset.h"
#include "engine/expressions/report_variable.h"
#include "engine/expressions/udf.h"

class TBaseReport;

// Ids of the built-in functions (the table's order).
namespace fid {
inline constexpr int SUM = -1, CTN = -2, CTS = -3, VAR = -4, SYS_AND = -5, SYS_OR = -6,
    SYS_LTEQ = -7, SYS_GTEQ = -8, SYS_NOTEQ = -9, SYS_UMINUS = -10, SYS_UPLUS = -11,
    SYS_NOT = -12, SYS_MULT = -13, SYS_DIV = -14, SYS_PERCENT = -15, SYS_ADD = -16,
    SYS_SUB = -17, SYS_GT = -18, SYS_LT = -19, IF = -20, WHILE = -21, BRACKETS = -22,
    SYS_EQ = -23, SET = -24, TRIM = -25, MID = -26, SUBSTR = -27, COPY = -28, UPPER = -29,
    LOWER = -30, STR = -31, VAL = -32, EOF_ = -33, BOF = -34, NEXT = -35, PRIOR = -36,
    FIRST = -37, LAST = -38, INT = -39, FRAC = -40, ROUND = -41, NOW = -42, DATE = -43,
    TIME = -44, DATETOSTR = -45, DATETIMETOSTR = -46, TIMETOSTR = -47, STRTODATE = -48,
    STRTODATETIME = -49, STRTOTIME = -50, YEAR = -51, MONTH = -52, DAY = -53, SYEAR = -54,
    SMONTH = -55, SDAY = -56, DTOS = -57, STOD = -58, FORMATFLOAT = -59, POWER = -60,
    INTPOWER = -61, IIF = -62, ELSIF = -63, POS = -64, SYS_LET = -65, SYS_IIF_TEST = -66,
    SYS_IIF_TRUE = -67, SYS_IIF_FALSE = -68;
} // namespace fid

// One argument of a call: a value holder (Variable), a data-set field
// (Field), nothing at all (a skipped IIF branch: every member null), or a
// picture or stream made by a host function (not a value: built-ins refuse it
// with their unknown-operand message). The same type host functions receive.
using TFunctionArg = TUDFArg;

enum class TArgClass { Nothing, Holder, Field, Other };
TArgClass ClassOf(const TFunctionArg& arg);

// Kind of a data-set field type (string types vkString, integer/float/currency
// vkNumber, boolean vkBoolean, date/time vkDate, others vkUnknown).
TValueKind FieldKind(TFieldType type);
// Kind of an argument: the holder's kind (a bound holder reads its line and
// fails when the variable is missing), the field's kind, vkUnknown otherwise.
TValueKind ArgKind(const TFunctionArg& arg);
// Copies an argument's value into a new local holder (owned by report) of
// the given kind, by the typed get and set operations (fields by their typed
// values). vkUnknown copies the text unconverted.
TReportVariable CopyAsKind(const TFunctionArg& arg, TValueKind kind, TBaseReport& report);

// The run state a few built-ins need (SUM, CTN, CTS and the data-set
// functions EOF, BOF, NEXT, PRIOR, FIRST, LAST). The run implements it.
class TFunctionContext {
public:
    virtual ~TFunctionContext() = default;
    // The data set an alias names in this run (a data set's name, or a single
    // letter A-Z for the data set at that position), or null.
    virtual TDataSet* FindDataSet(std::string_view alias) = 0;
    // Whether an aggregate's accumulator restarts at 0 where the call is
    // evaluated: no block open, or the current block in its first pass.
    virtual bool AggregateResetDue() const = 0;
};

// Everything a built-in receives.
struct TFunctionCall {
    TBaseReport& Report;                 // variables, TrueValue/FalseValue, regional settings
    std::span<const TFunctionArg> Args;  // in source order (argument 1 first)
    TReportVariable* Result;             // a local holder for result type 1, null for 0
    std::string_view Expression;         // the field's expression text, ends every message
    TFunctionContext* Context = nullptr; // run state; null outside a run
};

using TBuiltinProc = void (*)(const TFunctionCall& call);

// One row of the built-in table.
struct TBaseFunctionIDs {
    int Id;
    const char* Name;          // upper case; "" for the bracket function
    int ArgMin;
    int ArgMax;
    TUDFResultType ResultType; // udfrNil or udfrTReportVariable
    TBuiltinProc Prepare;      // preparation step (runs also when a call is skipped), or null
    TBuiltinProc Evaluate;     // the computation (after Prepare), or null
};

// The table, in id order (-1 first).
std::span<const TBaseFunctionIDs> BuiltinFunctions();
// Row by exact (upper-case) name, or null.
const TBaseFunctionIDs* FindBuiltinFunction(std::string_view name);
// Row by id, or null.
const TBaseFunctionIDs* BuiltinFunction(int id);

// Runs a built-in: its preparation step, then its computation.
void CallBuiltin(int id, const TFunctionCall& call);
// Only the preparation step (a call read in skip mode); nothing for most functions.
void PrepareBuiltin(int id, const TFunctionCall& call);

#pragma once
// The expression language up to the call tree: taking the expression out of a
// field's RTF, reading operands and operators, rewriting infix text into the
// call form NAME(arg,arg,...) (every operator a SYS_... function), splitting
// a call into its name and argument texts, and looking names up (host
// functions first, then the built-in table).
#include <string>
#include <string_view>
#include <vector>

class TBaseReport;

// Token codes of ReadOperand.
namespace tc {
inline constexpr int Variable = 0;      // identifier
inline constexpr int Call = 1;          // NAME(...) with balanced parentheses
inline constexpr int Number = 2;        // number literal as written
inline constexpr int String = 3;        // string literal with its quotes
inline constexpr int Boolean = 4;       // TRUE / FALSE
inline constexpr int Date = 5;          // {YYYY-MM-DD}
inline constexpr int DotField = -1;     // alias.field, alias.(n)
inline constexpr int ColonField = -2;   // alias:field, alias:(n)
inline constexpr int Expression = -13;  // starts with ! ( + - and is not a number
inline constexpr int None = -5;         // nothing readable
} // namespace tc

// Quote characters: " ' ` ~ and the Windows-1252 typographic pairs.
bool IsQuoteOpen(unsigned char c);
// The character that closes a literal opened by c.
unsigned char QuoteClose(unsigned char c);

struct TExtractedExpression {
    std::string Expression;  // the expression text
    std::string Formatting;  // RTF codes typed inside the field
};
// Splits a field's raw RTF text into expression text and formatting text.
// unicodeSkip: the \ucN in effect where the text begins (how many fallback
// characters follow a \uN).
TExtractedExpression ExtractExpression(std::string_view raw, int unicodeSkip = 1);
// The last step of ExtractExpression on its own: trims, removes blanks outside
// quoted literals and square brackets, drops the brackets, trims again.
std::string CompactExpressionText(std::string_view text);

struct TOperandToken {
    int Code = tc::None;
    std::string Token;
    std::string Rest;
};
TOperandToken ReadOperand(std::string_view text, bool dotAsColon);

struct TOperatorToken {
    bool Ok = false;
    std::string Symbol;  // "u+" / "u-" for unary plus and minus
    std::string Rest;
};
TOperatorToken ReadOperator(std::string_view text, bool unaryAllowed);

// The call text of an infix expression; EIllegalFunctionUse on every failure.
std::string CompileExpression(std::string_view expression, bool dotAsColon);

// The message of an expression nested beyond the engine's limit (brackets,
// operators or calls inside call arguments; limits.h).
std::string ExpressionTooDeepMessage(std::string_view expression);

// Splits an argument text at the commas of depth 0 (outside quotes). Returns
// false when the parentheses do not balance.
bool SplitArguments(std::string_view text, std::vector<std::string>& args);

struct TParsedCall {
    int FunctionId = 0;             // host index (>= 0) or built-in id (< 0)
    std::vector<std::string> Args;  // argument texts in source order
};
// False when the text is no call (or names no function). EIllegalFunctionUse
// for unbalanced brackets and argument counts outside the function's limits.
bool ParseCall(std::string_view call, const TBaseReport* report, TParsedCall& result);

// Host functions of the report's UDFList first (when it has any), then the
// built-in table by upper-case name.
bool FindFunction(std::string_view name, const TBaseReport* report, int& id);
int FunctionArgMin(int id, const TBaseReport* report);
int FunctionArgMax(int id, const TBaseReport* report);
int FunctionResultType(int id, const TBaseReport* report);  // a TUDFResultType ordinal

// The compiler's working structures.
struct TOperand {
    std::string Text;           // symbol of an operator, text of an operand
    bool IsOperand = false;
    int ArgCount = 0;
    bool ReqBoolArg = false;
    bool AllowBoolArg = false;
    bool BoolResult = false;
    int Priority = 0;
    int TokenCode = 0;          // operands only
};

class TExpression {
public:
    // Refuses ReqBoolArg without AllowBoolArg.
    void Add(const TOperand& operand);
    const TOperand& GetOperand(int index) const;
    int Count() const { return static_cast<int>(fItems.size()); }
    void Clear() { fItems.clear(); }

private:
    std::vector<TOperand> fItems;
};

class TOperationStack {
public:
    void Push(const TOperand& operand) { fItems.push_back(operand); }
    TOperand Pop();
    // Index 0 is the top of the stack.
    const TOperand& GetOperation(int index) const;
    int Count() const { return static_cast<int>(fItems.size()); }
    bool Empty() const { return fItems.empty(); }

private:
    std::vector<TOperand> fItems;
};

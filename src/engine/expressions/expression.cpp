/*
 * Turns the text of an expression field into a function call that can be looked up and checked.
 * ExtractExpression splits the raw RTF of a field into expression text and formatting text and
 * compacts the former. CompileExpression takes infix text with operators, reads it with
 * ReadOperand and ReadOperator, checks which token may follow which, reorders it to postfix and
 * writes one nested call such as SYS_ADD(b,a). ParseCall then resolves the outermost function name
 * of a call and cuts its arguments, which stay text. Nothing is remembered between calls, and bad
 * input is reported by throwing EIllegalFunctionUse.
 */
#include "engine/expressions/expression.h"

#include <algorithm>
#include <array>
#include <optional>

#include "engine/base_report.h"
#include "engine/errors.h"
#include "engine/expressions/functions.h"
#include "engine/limits.h"
#include "engine/rtf_lex.h"
#include "text/conversions.h"
#include "text/cp1252.h"

namespace {

// These tests take unsigned char, and callers cast before calling: with a signed char, bytes from
// 0x80 up would be negative and the comparisons with 192 and above would fail.
bool IsDigit(unsigned char c) { return c >= '0' && c <= '9'; }
bool IsLetter(unsigned char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }
bool IsHex(unsigned char c) { return IsDigit(c) || (c >= 'A' && c <= 'F') || (c >= 'a' && c <= 'f'); }
// Needs a character that passed IsHex. Lower case is tested first because 'a' to 'f' lie above 'A'
// to 'F' in ASCII; 'e' gives 14.
int HexValue(unsigned char c)
{
    if (IsDigit(c))
        return c - '0';
    if (c >= 'a')
        return c - 'a' + 10;
    return c - 'A' + 10;
}
// Bytes from 192 up are the accented letters of code page 1252, so accented names are valid
// identifiers. A digit may continue a name but not start one.
bool IsIdentStart(unsigned char c) { return IsLetter(c) || c >= 192 || c == '_'; }
bool IsIdentChar(unsigned char c) { return IsLetter(c) || IsDigit(c) || c >= 192 || c == '_'; }
bool IsOneOf(char c, std::string_view set) { return set.find(c) != std::string_view::npos; }

std::string_view TrimView(std::string_view s) { return text::Trim(s); }

// Characters that belong to the formatting text of a field, not to its expression.
bool IsFormattingChar(unsigned char c)
{
    // The gaps in these ranges matter: 147, 148, 171 and 187 are the typographic double quotes and
    // guillemets that IsQuoteOpen accepts, so they stay in the expression. Blank and printable
    // ASCII stay too, except ^ and }.
    return c <= 31 || c == '^' || c == '}' || c == 127 || (c >= 128 && c <= 146) ||
           (c >= 149 && c <= 170) || (c >= 172 && c <= 186) || c >= 188;
}

// Length of the number literal at the start of t, 0 when t does not start with one.
std::size_t ScanNumber(std::string_view t)
{
    // Examples: "-1.5E+3*x" gives 7, ".5" gives 2, while "1." and "2E" give 0 because a point or
    // exponent must be followed by a digit. The scan stops at the first character that cannot
    // continue the number, so a second point ends it.
    std::size_t i = 0;
    const std::size_t n = t.size();
    // A sign belongs to the literal here. Whether it is instead an operator is decided by the
    // caller, by choosing between ReadOperand and ReadOperator.
    if (i < n && (t[i] == '+' || t[i] == '-'))
        ++i;
    bool dot = false;
    int digits = 0;
    bool lastDigit = false;
    while (i < n) {
        const unsigned char c = static_cast<unsigned char>(t[i]);
        if (IsDigit(c)) {
            ++i;
            ++digits;
            lastDigit = true;
        } else if (c == '.' && !dot) {
            dot = true;
            ++i;
            lastDigit = false;
            if (i >= n || !IsDigit(static_cast<unsigned char>(t[i])))
                return 0;  // stopped right after the point
        } else {
            break;
        }
    }
    // Refuses a lone sign, which has no digits.
    if (digits == 0 || !lastDigit)
        return 0;
    if (i < n && (t[i] == 'E' || t[i] == 'e')) {
        ++i;
        if (i < n && (t[i] == '+' || t[i] == '-'))
            ++i;
        std::size_t expDigits = 0;
        while (i < n && IsDigit(static_cast<unsigned char>(t[i]))) {
            ++i;
            ++expDigits;
        }
        if (expDigits == 0)
            return 0;  // stopped right after the E or its sign
    }
    return i;
}

// Position of the ")" that closes the "(" at open, skipping quoted literals;
// npos when the parentheses do not balance.
std::size_t MatchingParen(std::string_view t, std::size_t open)
{
    // Counts nesting from the bracket at open, which must be a "(", so that the depth returns to 0
    // exactly at its partner. For "F(a,(b))" with open 1 the result is 7.
    int depth = 0;
    for (std::size_t i = open; i < t.size(); ++i) {
        const unsigned char c = static_cast<unsigned char>(t[i]);
        // Brackets inside a literal are text: in F(')') the first ")" must not close the call. A
        // literal without its closing quote makes the whole match fail.
        if (IsQuoteOpen(c)) {
            const std::size_t close = t.find(static_cast<char>(QuoteClose(c)), i + 1);
            if (close == std::string_view::npos)
                return std::string_view::npos;
            i = close;
            continue;
        }
        if (c == '(')
            ++depth;
        else if (c == ')' && --depth == 0)
            return i;
    }
    return std::string_view::npos;
}

// ------------------------------------------------------------ operators

struct TOperatorInfo {
    // Spelling as ReadOperator returns it; OperatorInfo compares it exactly.
    std::string_view Symbol;
    // Function that CompileExpression writes in place of the operator. Empty for brackets, which
    // only steer the reordering and are dropped before call text is built.
    std::string_view CallName;
    int ArgCount;
    // A higher number binds tighter. ")" has 1, below every binary operator, so that it pops all
    // of them back to its "(".
    int Priority;
    // The three boolean flags are copied into each operator record. A row that requires boolean
    // arguments must also allow them, or TExpression::Add throws.
    bool ReqBoolArg;
    bool AllowBoolArg;
    bool BoolResult;
};

// Spellings may share a function: <> and != both give SYS_NOTEQ, >= and => both give SYS_GTEQ.
// "u+" and "u-" are internal names for the signs, made by ReadOperator; typed text starting with u
// reads as an identifier. The array size must be raised together with a new row.
constexpr std::array<TOperatorInfo, 21> kOperators = {{
    {"(", "", 0, 0, false, false, false},
    {")", "", 0, 1, false, false, false},
    {":=", "SYS_LET", 2, 2, false, true, false},
    {"&&", "SYS_AND", 2, 3, true, true, true},
    {"||", "SYS_OR", 2, 3, true, true, true},
    {"=", "SYS_EQ", 2, 4, false, true, true},
    {"<>", "SYS_NOTEQ", 2, 4, false, true, true},
    {"!=", "SYS_NOTEQ", 2, 4, false, true, true},
    {"<", "SYS_LT", 2, 5, false, false, true},
    {">", "SYS_GT", 2, 5, false, false, true},
    {"<=", "SYS_LTEQ", 2, 5, false, false, true},
    {">=", "SYS_GTEQ", 2, 5, false, false, true},
    {"=>", "SYS_GTEQ", 2, 5, false, false, true},
    {"+", "SYS_ADD", 2, 6, false, false, false},
    {"-", "SYS_SUB", 2, 6, false, false, false},
    {"*", "SYS_MULT", 2, 7, false, false, false},
    {"/", "SYS_DIV", 2, 7, false, false, false},
    {"%", "SYS_PERCENT", 2, 7, false, false, false},
    {"!", "SYS_NOT", 1, 8, true, true, true},
    {"u+", "SYS_UPLUS", 1, 8, false, false, false},
    {"u-", "SYS_UMINUS", 1, 8, false, false, false},
}};

const TOperatorInfo& OperatorInfo(std::string_view symbol)
{
    for (const TOperatorInfo& o : kOperators)
        if (o.Symbol == symbol)
            return o;
    return kOperators[0];  // not reached: ReadOperator yields only known symbols
}

std::string_view CallNameOf(std::string_view symbol) { return OperatorInfo(symbol).CallName; }

// Copies the table row into a record of its own, so the reordering can read priority and argument
// count without another lookup.
TOperand OperatorRecord(std::string_view symbol)
{
    const TOperatorInfo& o = OperatorInfo(symbol);
    TOperand r;
    r.Text = std::string(symbol);
    r.IsOperand = false;
    r.ArgCount = o.ArgCount;
    r.ReqBoolArg = o.ReqBoolArg;
    r.AllowBoolArg = o.AllowBoolArg;
    r.BoolResult = o.BoolResult;
    r.Priority = o.Priority;
    return r;
}

// Text is the token exactly as it will stand in the call text, with the quotes of a string literal
// or the whole text of a nested call.
TOperand OperandRecord(const std::string& token, int code)
{
    TOperand r;
    r.Text = token;
    r.IsOperand = true;
    r.AllowBoolArg = true;
    r.TokenCode = code;
    return r;
}

// Operators after which a "+" or "-" is read as unary.
bool SetsUnary(std::string_view op)
{
    // "&&", "||", "!" and ")" are absent, so a minus after them is read as binary. For "a&&-b"
    // that minus is then refused by OperatorMayFollow; "a&&(-b)" is accepted because "(" is in the
    // list.
    static constexpr std::array<std::string_view, 15> ops = {
        "%", "*", "/", "+", "-", "(", "<", ">", "=", "<=", ">=", "=>", "<>", "!=", ":="};
    for (std::string_view o : ops)
        if (o == op)
            return true;
    return false;
}

bool IsArithmetic(std::string_view op) { return op == "+" || op == "-" || op == "*" || op == "/" || op == "%"; }
bool IsComparisonOrLet(std::string_view op)
{
    return op == "<" || op == ">" || op == "=" || op == "<=" || op == ">=" || op == "=>" || op == "<>" ||
           op == "!=" || op == ":=";
}

// Whether operator op may directly follow operator prev.
bool OperatorMayFollow(std::string_view prev, std::string_view op)
{
    // A "!" is not allowed here: "a=!b" is refused, "a=(!b)" accepted. Signs are allowed, so
    // "a*-b" compiles.
    if (IsArithmetic(prev) || IsComparisonOrLet(prev))
        return op == "(" || op == "u+" || op == "u-";
    if (prev == "&&" || prev == "||" || prev == "!")
        return op == "!" || op == "(";
    // A sign takes an operand or a bracket, not a second sign.
    if (prev == "u+" || prev == "u-")
        return op == "(";
    if (prev == "(")
        return op == "u+" || op == "u-" || op == "!" || op == "(";
    // A closed bracket acts like an operand: a binary operator or another ")" may follow, nothing
    // that starts a new value.
    if (prev == ")")
        return !(op == "u+" || op == "u-" || op == "!" || op == "(");
    return true;
}

[[noreturn]] void Fail(const std::string& message) { throw EIllegalFunctionUse(message); }

} // namespace

std::string ExpressionTooDeepMessage(std::string_view expression)
{
    return "Expression nested too deeply (more than " + std::to_string(engine_limits::kMaxExpressionDepth) +
           " levels of brackets, operators or function calls): " + std::string(expression);
}

namespace {

} // namespace

// ------------------------------------------------------------ quotes

bool IsQuoteOpen(unsigned char c)
{
    // The single quotes 0x91 and 0x92 are not listed; ExtractExpression turns them into ' where
    // they act as quotes.
    return c == '"' || c == '\'' || c == '`' || c == '~' || c == 0x93 || c == 0x94 || c == 0xAB || c == 0xBB;
}

// Both double quotes and both guillemets open a literal, but only 0x94 and 0xBB close one. The
// other quote characters close themselves, so a literal may contain any quote but its own closer.
unsigned char QuoteClose(unsigned char c)
{
    if (c == 0x93 || c == 0x94)
        return 0x94;
    if (c == 0xAB || c == 0xBB)
        return 0xBB;
    return c;
}

// ------------------------------------------------------------ ExtractExpression

namespace {

bool IsWordLetter(unsigned char c) { return IsLetter(c) || c >= 0xC0; }

// Whether the text at s[at] begins with a letter (an accented one too, in any
// of its RTF forms): what tells an apostrophe inside a word from a closing
// quote.
bool LetterFollows(std::string_view s, std::size_t at)
{
    // A position at or past the end counts as no letter, so a quote at the end of the text closes
    // its literal.
    if (at >= s.size())
        return false;
    const auto c = static_cast<unsigned char>(s[at]);
    if (c != '\\')
        return IsWordLetter(c);
    // The first hex digit is enough: C or higher means a byte of 0xC0 or more. For \'e8 it is 14,
    // so a letter follows.
    if (at + 3 < s.size() && s[at + 1] == '\'' && IsHex(static_cast<unsigned char>(s[at + 2])) &&
        IsHex(static_cast<unsigned char>(s[at + 3])))
        return HexValue(static_cast<unsigned char>(s[at + 2])) >= 0xC;
    // Code points from 0xC0 to 0x1FFF count as letters, without the multiplication sign (0xD7) and
    // division sign (0xF7).
    if (rtf_lex::IsUnicodeWord(s, at)) {
        const char32_t cp = rtf_lex::UnicodeCodePoint(rtf_lex::ReadControlWord(s, at).Parameter);
        return cp >= 0xC0 && cp != 0xD7 && cp != 0xF7 && cp < 0x2000;
    }
    return false;
}

} // namespace

TExtractedExpression ExtractExpression(std::string_view raw, int unicodeSkip)
{
    TExtractedExpression r;
    // The padding lets the code read s[i + 1] to s[i + 3] without a bounds test. The loop still
    // ends at the unpadded length n, and the rtf_lex helpers get raw, so the padding does not leak
    // into either result.
    std::string s(raw);
    s.append(10, ' ');  // look-ahead
    const std::size_t n = raw.size();
    std::string& expr = r.Expression;
    std::string& fmt = r.Formatting;

    // The literal (or square brackets) the expression text so far has left
    // open, read as CompactExpressionText will read it.
    unsigned char closer = 0;
    bool inBracket = false;
    // Every character of the expression must go through put: it keeps closer and inBracket in step
    // with the text, and putSingleQuote decides by them. Its rules must stay the same as those in
    // CompactExpressionText.
    auto put = [&](char ch) {
        const auto c = static_cast<unsigned char>(ch);
        expr += ch;
        if (closer) {
            if (c == closer)
                closer = 0;
        } else if (inBracket) {
            if (c == ']')
                inBracket = false;
        } else if (IsQuoteOpen(c)) {
            closer = QuoteClose(c);
        } else if (c == '[') {
            inBracket = true;
        }
    };
    // A typographic single quote, in any of its forms, reads as \lquote and
    // \rquote do: a ' in the expression. Where the text already stands inside
    // a literal of another quote (or square brackets) the character stays as
    // it is, and a right quote between two letters is an apostrophe
    // (dell'anno) that neither ends a '...' literal nor opens one. `word`:
    // written as \lquote or \rquote, which keep their ' inside other
    // literals.
    auto putSingleQuote = [&](bool right, bool word, std::size_t after) {
        // Case one: the text stands in a literal opened by another quote, or in square brackets. A
        // ' cannot end anything there, so only the character itself has to be chosen.
        if ((closer != 0 && closer != '\'') || inBracket) {
            put(word ? '\'' : static_cast<char>(right ? 0x92 : 0x91));
            return;
        }
        // For 'dell\'92anno' the character before is l and an a follows, so byte 0x92 is stored
        // and the literal runs on to the real closing quote. With a plain ' the literal would end
        // after dell. `after` is the index in raw just past the quote.
        if (right && !expr.empty() && IsWordLetter(static_cast<unsigned char>(expr.back())) &&
            LetterFollows(raw, after)) {
            put(static_cast<char>(0x92));
            return;
        }
        put('\'');
    };

    // \ucN in effect: from the caller for the text's start, then as the
    // text's own groups set it.
    std::vector<int> ucStack;
    int uc = unicodeSkip;

    std::size_t i = 0;
    while (i < n) {
        const unsigned char c = static_cast<unsigned char>(s[i]);
        if (c == '\\') {
            const char next = s[i + 1];
            // A hex escape goes to the expression without the IsFormattingChar test: \'e9 gives 14
            // * 16 + 9 = 233 and stays, whereas the raw byte 233 goes to the formatting text. Code
            // 0 is dropped.
            if (next == '\'' && IsHex(static_cast<unsigned char>(s[i + 2])) &&
                IsHex(static_cast<unsigned char>(s[i + 3]))) {
                const int code = HexValue(static_cast<unsigned char>(s[i + 2])) * 16 +
                                 HexValue(static_cast<unsigned char>(s[i + 3]));
                if (code == 0x91 || code == 0x92)
                    putSingleQuote(code == 0x92, false, i + 4);
                else if (code != 0)
                    put(static_cast<char>(code));
                i += 4;
                continue;
            }
            // Only escaped braces reach the expression, which is how a date literal such as
            // \{2024-01-31\} gets its braces. Bare braces are RTF groups and go to the formatting
            // text.
            if (next == '\\' || next == '{' || next == '}') {
                put(next);
                i += 2;
                continue;
            }
            // A non-breaking space becomes a blank. CompactExpressionText keeps it inside a
            // literal or square brackets and drops it elsewhere.
            if (next == '~') {
                put(' ');
                i += 2;
                continue;
            }
            if (IsLetter(static_cast<unsigned char>(next)) && i + 1 < n) {
                const rtf_lex::TControlWord w = rtf_lex::ReadControlWord(raw, i);
                const std::size_t lettersEnd = i + 1 + w.Letters.size();
                const std::string_view word = w.Letters;
                // With a digit after the letters the word has a parameter and is no quote
                // character; it is then handled as an ordinary control word below.
                if (!IsDigit(static_cast<unsigned char>(s[lettersEnd]))) {
                    if (word == "lquote" || word == "rquote") {
                        std::size_t after = lettersEnd;
                        // One blank after a control word is its delimiter, not text, so it is
                        // skipped.
                        if (s[after] == ' ')
                            ++after;
                        putSingleQuote(word == "rquote", true, after);
                        i = after;
                        continue;
                    }
                    if (word == "ldblquote" || word == "rdblquote") {
                        put(static_cast<char>(word == "ldblquote" ? 0x93 : 0x94));
                        i = lettersEnd;
                        if (s[i] == ' ')
                            ++i;
                        continue;
                    }
                }
                // j points past the word and its delimiting blank; w.End stays before the blank,
                // and comparing the two later shows whether there was one.
                std::size_t j = w.End;
                if (j < n && s[j] == ' ')
                    ++j;
                if (word == "u" && w.HasParameter) {
                    // One character: in the code page when it has it, else
                    // the fallback; neither goes to the formatting text.
                    std::string fallback;
                    const std::size_t after = rtf_lex::SkipUnicodeFallback(raw, j, uc, &fallback);
                    const std::optional<unsigned char> byte =
                        text::UnicodeToCp1252(rtf_lex::UnicodeCodePoint(w.Parameter));
                    if (byte) {
                        if (*byte == 0x91 || *byte == 0x92)
                            putSingleQuote(*byte == 0x92, false, after);
                        else if (*byte >= 0x20)
                            put(static_cast<char>(*byte));
                    } else {
                        // No byte in the code page: the fallback characters the document supplies
                        // stand in for the one that cannot be stored.
                        for (const char f : fallback) {
                            const auto b = static_cast<unsigned char>(f);
                            if (b == 0x91 || b == 0x92)
                                putSingleQuote(b == 0x92, false, after);
                            else
                                put(f);
                        }
                    }
                    i = after;
                    continue;
                }
                // The new count applies until the group closes. The word is also copied to the
                // formatting text below, since the output needs it as well.
                if (word == "uc" && w.HasParameter)
                    uc = static_cast<int>(std::clamp<long>(w.Parameter, 0, 16));
                // Any other control word: to the formatting text with the
                // blank that ends it. A word directly followed by text of the
                // expression gets a blank, so that it does not join what the
                // output writes after it.
                fmt.append(raw.substr(i, j - i));
                // In \fs24Total the T goes to the expression, so the formatting text gets "\fs24
                // ". A raw 0x91 or 0x92 counts as expression text here although IsFormattingChar
                // lists it, because the loop sends those two to putSingleQuote.
                if (j == w.End && j < n) {
                    const auto follower = static_cast<unsigned char>(s[j]);
                    if (follower != '\\' && follower != '{' && follower != '}' &&
                        (!IsFormattingChar(follower) || follower == 0x91 || follower == 0x92))
                        fmt += ' ';
                }
                i = j;
                continue;
            }
            // A control symbol (or a lone backslash at the end): to the
            // formatting text.
            fmt += '\\';
            if (i + 1 < n)
                fmt += next;
            i += i + 1 < n ? 2 : 1;
            continue;
        }
        if (c == '{') {
            // Must be tested before the plain group case, or the text inside the destination would
            // be read as part of the expression.
            if (rtf_lex::IsIgnorableDestination(raw, i)) {
                // An ignorable destination (paragraph numbering, bookmarks,
                // revisions, annotations): whole to the formatting text; an
                // unclosed one takes the rest of the text.
                std::size_t end = rtf_lex::GroupEnd(raw, i);
                if (end == std::string_view::npos)
                    end = n;
                fmt.append(raw.substr(i, end - i));
                i = end;
                continue;
            }
            // Each group inherits the current count and may change it; the saved value is restored
            // at its closing brace.
            ucStack.push_back(uc);
            fmt += '{';
            ++i;
            continue;
        }
        // Only the count is restored here; the brace itself goes on to IsFormattingChar and so to
        // the formatting text. A "}" without an opening brace in this text leaves the count alone.
        if (c == '}' && !ucStack.empty()) {
            uc = ucStack.back();
            ucStack.pop_back();
        }
        if (c == 0x91 || c == 0x92)
            putSingleQuote(c == 0x92, false, i + 1);
        else if (IsFormattingChar(c))
            fmt += static_cast<char>(c);
        else
            put(static_cast<char>(c));
        ++i;
    }
    // Compacting has to wait until the end, because a literal or bracket may be spread over
    // several groups.
    expr = CompactExpressionText(expr);
    return r;
}

// Removes blanks and control characters outside literals, and the square brackets while keeping
// what they enclose. "[Order Date] + 'a b'" becomes "Order Date+'a b'"; ReadOperand accepts the
// blank inside the name. Literals are copied with their quotes, so brackets inside them survive.
std::string CompactExpressionText(std::string_view textIn)
{
    const std::string_view t = TrimView(textIn);
    std::string out;
    out.reserve(t.size());
    bool inQuote = false;
    unsigned char closer = 0;
    bool inBracket = false;
    for (const char ch : t) {
        const unsigned char c = static_cast<unsigned char>(ch);
        if (inQuote) {
            out += ch;
            if (c == closer)
                inQuote = false;
            continue;
        }
        // Quotes inside square brackets are not looked at, so an apostrophe in a bracketed name
        // opens no literal.
        if (inBracket) {
            if (c == ']')
                inBracket = false;
            else
                out += ch;
            continue;
        }
        if (IsQuoteOpen(c)) {
            inQuote = true;
            closer = QuoteClose(c);
            out += ch;
            continue;
        }
        if (c == '[') {
            inBracket = true;
            continue;
        }
        // A "]" without its "[" is dropped like a blank.
        if (c == ']' || c <= 0x20)
            continue;
        out += ch;
    }
    // Trimmed again because bracket contents are copied with their blanks: "[ x ]" leaves " x ".
    return std::string(TrimView(out));
}

// ------------------------------------------------------------ ReadOperand

TOperandToken ReadOperand(std::string_view textIn, bool dotAsColon)
{
    const std::string_view t = TrimView(textIn);
    const std::size_t n = t.size();
    TOperandToken r;
    // Positions refer to the trimmed text t, so Rest does not start with blanks that were in front
    // of the operand.
    auto result = [&](int code, std::string_view token, std::size_t restFrom) {
        r.Code = code;
        r.Token = std::string(token);
        r.Rest = std::string(t.substr(restFrom));
        return r;
    };

    // 1. Nothing, or a character no operand starts with.
    if (n == 0 || IsOneOf(t[0], "):<>=*/%"))
        return result(tc::None, {}, 0);

    // 2. Date literal {YYYY-MM-DD}.
    auto digitsAt = [&](std::size_t from, std::size_t count) {
        // Does no bounds check of its own; the n > 11 test in front covers the positions asked
        // for.
        for (std::size_t k = from; k < from + count; ++k)
            if (!IsDigit(static_cast<unsigned char>(t[k])))
                return false;
        return true;
    };
    // Only the shape is checked: digits and dashes in place, not whether such a day exists.
    if (n > 11 && t[0] == '{' && digitsAt(1, 4) && t[5] == '-' && digitsAt(6, 2) && t[8] == '-' &&
        digitsAt(9, 2) && t[11] == '}')
        return result(tc::Date, t.substr(0, 12), 12);

    // 3. Boolean literal.
    if (n >= 4 && text::UpperCaseAscii(t.substr(0, 4)) == "TRUE")
        return result(tc::Boolean, "TRUE", 4);
    if (n >= 5 && text::UpperCaseAscii(t.substr(0, 5)) == "FALSE")
        return result(tc::Boolean, "FALSE", 5);

    // 4. Number literal.
    if (IsDigit(static_cast<unsigned char>(t[0])) || IsOneOf(t[0], "+-.")) {
        // At the start of an expression "-5" is therefore one literal. "-a" gives length 0, falls
        // through to step 7 and comes back as tc::Expression.
        const std::size_t len = ScanNumber(t);
        if (len > 0)
            return result(tc::Number, t.substr(0, len), len);
    }

    // 5. String literal.
    if (n > 1 && IsQuoteOpen(static_cast<unsigned char>(t[0]))) {
        // Without a closing quote no step matches and the result is tc::None.
        const std::size_t close = t.find(static_cast<char>(QuoteClose(static_cast<unsigned char>(t[0]))), 1);
        if (close != std::string_view::npos)
            return result(tc::String, t.substr(0, close + 1), close + 1);
    }

    // 6. Identifier, call or data-set field.
    if (IsIdentStart(static_cast<unsigned char>(t[0]))) {
        // Blanks are taken into the name, so "Order Date+1" yields the variable "Order Date". If
        // the run ends in a blank, as in "a +1", the text is not accepted as an identifier.
        std::size_t j = 1;
        while (j < n && (IsIdentChar(static_cast<unsigned char>(t[j])) || t[j] == ' '))
            ++j;
        if (t[j - 1] != ' ') {
            const std::string_view ident = t.substr(0, j);
            if (j == n || !IsOneOf(t[j], "(.:"))
                return result(tc::Variable, ident, j);
            if (t[j] == '(') {
                if (j + 1 < n) {
                    // The token is the whole call with its arguments unread; "F(a,b)*2" gives
                    // "F(a,b)" and the rest "*2". An unbalanced call is no operand.
                    const std::size_t close = MatchingParen(t, j);
                    if (close != std::string_view::npos)
                        return result(tc::Call, t.substr(0, close + 1), close + 1);
                }
            } else {
                // With dotAsColon the separator is rewritten as well as the code: "Cust.Name"
                // comes back as "Cust:Name" with tc::ColonField.
                const bool colon = t[j] == ':';
                const int code = (colon || dotAsColon) ? tc::ColonField : tc::DotField;
                const char sep = (colon || dotAsColon) ? ':' : '.';
                const unsigned char next = j + 1 < n ? static_cast<unsigned char>(t[j + 1]) : 0;
                if (j + 1 < n && IsIdentChar(next)) {
                    std::size_t k = j + 1;
                    while (k < n && (IsIdentChar(static_cast<unsigned char>(t[k])) || t[k] == ' '))
                        ++k;
                    while (t[k - 1] == ' ')  // blanks after a field name belong to the rest
                        --k;
                    std::string token(ident);
                    token += sep;
                    token += t.substr(j + 1, k - j - 1);
                    return result(code, token, k);
                }
                // A field may be given by a number in brackets, as in "Cust:(3)". At least one
                // digit is required, and the brackets stay in the token.
                if (next == '(') {
                    std::size_t k = j + 2;
                    while (k < n && IsDigit(static_cast<unsigned char>(t[k])))
                        ++k;
                    if (k > j + 2 && k < n && t[k] == ')') {
                        std::string token(ident);
                        token += sep;
                        token += t.substr(j + 1, k - j);
                        return result(code, token, k + 1);
                    }
                }
                // The colon belongs to an assignment: "x:=5" gives the variable x and the rest
                // ":=5", which ReadOperator then reads as ":=".
                if (next == '=' && j + 2 < n)
                    return result(tc::Variable, ident, j);
            }
        }
    }

    // 7. Anything else.
    if (IsOneOf(t[0], "!(+-"))
        return result(tc::Expression, {}, 0);
    return result(tc::None, {}, 0);
}

// ------------------------------------------------------------ ReadOperator

TOperatorToken ReadOperator(std::string_view textIn, bool unaryAllowed)
{
    const std::string_view t = TrimView(textIn);
    TOperatorToken r;
    // Two-character symbols go first, otherwise "<=" would be read as "<" with a stray "=" left
    // behind.
    static constexpr std::array<std::string_view, 8> twoChar = {":=", "&&", "||", "<=", ">=", "=>", "<>", "!="};
    for (std::string_view op : twoChar)
        if (t.substr(0, 2) == op) {
            r.Ok = true;
            r.Symbol = std::string(op);
            r.Rest = std::string(t.substr(2));
            return r;
        }
    if (!t.empty() && IsOneOf(t[0], "!%()*+-/<=>")) {
        r.Ok = true;
        r.Symbol = std::string(1, t[0]);
        // The text alone cannot tell a sign from addition or subtraction, so the caller passes
        // what the previous token allows.
        if (unaryAllowed && (t[0] == '+' || t[0] == '-'))
            r.Symbol = t[0] == '+' ? "u+" : "u-";
        r.Rest = std::string(t.substr(1));
        return r;
    }
    // On failure Ok keeps its default, and the rest is the trimmed text, so nothing is consumed.
    r.Rest = std::string(t);
    return r;
}

// ------------------------------------------------------------ TExpression, TOperationStack

void TExpression::Add(const TOperand& operand)
{
    // Guards the records themselves, not user input: an operator that needs booleans but forbids
    // them could not be given any valid argument.
    if (operand.ReqBoolArg && !operand.AllowBoolArg)
        throw Exception("TExpression Add  - cannot set AllowBoolArg to false when ReqBoolArg is true");
    fItems.push_back(operand);
}

const TOperand& TExpression::GetOperand(int index) const
{
    if (index < 0 || index >= Count())
        throw Exception("TExpression GetOperand " + text::IntToStr(index) + " - invalid index of operand");
    return fItems[static_cast<std::size_t>(index)];
}

// Moves the top record out before removing it, so the returned operand stays valid after the stack
// shrinks.
TOperand TOperationStack::Pop()
{
    if (fItems.empty())
        throw Exception("TOperationStack GetOperation 0 - invalid index of operation");
    TOperand top = std::move(fItems.back());
    fItems.pop_back();
    return top;
}

// Index 0 is the top of the stack, the operator pushed last; with 3 items it reads fItems[2]. The
// conversion to postfix relies on this when it looks at the top.
const TOperand& TOperationStack::GetOperation(int index) const
{
    if (index < 0 || index >= Count())
        throw Exception("TOperationStack GetOperation " + text::IntToStr(index) + " - invalid index of operation");
    return fItems[fItems.size() - 1 - static_cast<std::size_t>(index)];
}

// ------------------------------------------------------------ CompileExpression

std::string CompileExpression(std::string_view expressionIn, bool dotAsColon)
{
    const std::string expr(expressionIn);
    const std::string head = "Cannot process an expression: " + expr;
    TExpression list;
    // Collects operand texts only, for the "error after" messages; operators are not added.
    std::string soFar;
    // An empty value marks an operand, so prev must be updated with every token: the sequence
    // checks and the test for a dangling operator at the end both read it.
    std::string prev;  // the previous token: "" for an operand, else the operator symbol
    bool unary = true;
    int depth = 0;
    std::string rest;

    auto addOperator = [&](const std::string& symbol) {
        // depth counts brackets open at the same time, not their total, so "(a)+(b)" reaches 1.
        // The main loop lowers it at each ")".
        if (symbol == "(" && ++depth > engine_limits::kMaxExpressionDepth)
            Fail(ExpressionTooDeepMessage(expr));
        list.Add(OperatorRecord(symbol));
        unary = SetsUnary(symbol);
        prev = symbol;
    };
    auto addOperand = [&](const TOperandToken& tok) {
        list.Add(OperandRecord(tok.Token, tok.Code));
        soFar += tok.Token;
        unary = false;
        prev.clear();
    };

    // The first token.
    {
        // The first token tries ReadOperand first, so that a leading sign with digits is a
        // literal. Later tokens are sorted by their first character, and there a sign always goes
        // to ReadOperator: in "2*-5" the minus becomes "u-".
        const TOperandToken tok = ReadOperand(expr, dotAsColon);
        if (tok.Code == tc::None)
            Fail(head);
        if (tok.Code == tc::Expression) {
            const TOperatorToken op = ReadOperator(expr, true);
            if (!op.Ok || !(op.Symbol == "u+" || op.Symbol == "u-" || op.Symbol == "!" || op.Symbol == "("))
                Fail(head);
            addOperator(op.Symbol);
            rest = op.Rest;
        } else {
            addOperand(tok);
            rest = tok.Rest;
        }
    }
    const std::string label = " error after ";

    // The following tokens.
    for (;;) {
        const std::string_view r = TrimView(rest);
        if (r.empty())
            break;
        // Includes ":", "&" and "|", which are valid only as part of ":=", "&&" and "||"; standing
        // alone they make ReadOperator fail.
        if (IsOneOf(r[0], "!%&()*+-/:<=>|")) {
            const TOperatorToken op = ReadOperator(r, unary);
            if (!op.Ok)
                Fail(head + " error after " + soFar);
            // After an operand only binary operators and ")" fit. A call's own bracket does not
            // show up here, because ReadOperand took the whole call.
            const bool afterOperand = prev.empty();
            const bool allowed = afterOperand
                                     ? !(op.Symbol == "!" || op.Symbol == "(" || op.Symbol == "u+" || op.Symbol == "u-")
                                     : OperatorMayFollow(prev, op.Symbol);
            if (!allowed)
                Fail(head + label + soFar + " \"" + op.Symbol + "\" not expected");
            if (op.Symbol == ")") {
                if (depth == 0)
                    Fail(head + " - number of \")\" is more than number of \"(\" brackets");
                --depth;
            }
            addOperator(op.Symbol);
            rest = op.Rest;
        } else {
            const TOperandToken tok = ReadOperand(r, dotAsColon);
            if (tok.Code == tc::None || tok.Code == tc::Expression)
                Fail(head + " error after " + soFar);
            // Two values in a row, or a value right after ")", lack an operator between them.
            if (prev.empty() || prev == ")")
                Fail(head + label + soFar + " operation expected");
            addOperand(tok);
            rest = tok.Rest;
        }
    }
    if (depth > 0)
        Fail(head + " \")\" expected");
    // An expression may end with an operand or ")", not with another operator as in "a+".
    if (!prev.empty() && prev != ")")
        Fail("Unexpected end of expression: " + expr);

    // Infix to postfix.
    std::vector<TOperand> postfix;
    postfix.reserve(static_cast<std::size_t>(list.Count()));
    TOperationStack stack;
    // Operands go straight to the output and operators wait on the stack until a weaker or equal
    // one arrives. "(a+b)*c" gives a b + c *, "a+b*c" gives a b c * +.
    for (int k = 0; k < list.Count(); ++k) {
        const TOperand& item = list.GetOperand(k);
        if (item.IsOperand) {
            postfix.push_back(item);
        } else if (item.Text == "(") {
            stack.Push(item);
        } else if (item.ArgCount == 1) {
            // Its operand has not been read yet. In "!!a" the two have equal priority, so the
            // popping rule below would output the first "!" before there is anything for it to act
            // on.
            stack.Push(item);  // unary: nests without popping
        } else {
            // ")" (priority 1) and the binary operators: pop what binds at
            // least as strongly, down to an open "(".
            while (!stack.Empty() && stack.GetOperation(0).Text != "(" &&
                   stack.GetOperation(0).Priority >= item.Priority)
                postfix.push_back(stack.Pop());
            // ">=" in the loop above makes equal priorities group from the left: "a-b-c" gives a b
            // - c -. Both brackets vanish at this point, since grouping is now expressed by the
            // order.
            if (item.Text == ")") {
                if (!stack.Empty() && stack.GetOperation(0).Text == "(")
                    stack.Pop();
            } else {
                stack.Push(item);
            }
        }
    }
    while (!stack.Empty()) {
        TOperand top = stack.Pop();
        if (top.Text != "(")
            postfix.push_back(std::move(top));
    }

    if (postfix.empty())
        Fail(head);
    // At least one operator is required. A lone name, literal or call, also in brackets, ends up
    // as a postfix list whose last item is an operand and is refused.
    if (postfix.back().IsOperand)
        Fail("Operation or function name missed in expression: " + expr + ", operand: " + postfix.back().Text);

    // Postfix to call text: an operator receives the text popped first as its
    // first argument. Each text keeps the depth of calls nested in it.
    std::vector<std::string> texts;
    std::vector<int> depths;
    // Arguments come out in reverse: for "a-b" the stack holds a, b, and popping gives
    // SYS_SUB(b,a). The functions behind the operators must therefore take the right operand
    // first.
    for (const TOperand& item : postfix) {
        if (item.IsOperand) {
            texts.push_back(item.Text);
            depths.push_back(0);
            continue;
        }
        if (static_cast<int>(texts.size()) < item.ArgCount)
            Fail("Unexpected end of expression: " + expr);
        std::string call(CallNameOf(item.Text));
        call += '(';
        int callDepth = 1;
        for (int a = 0; a < item.ArgCount; ++a) {
            if (a > 0)
                call += ',';
            call += texts.back();
            texts.pop_back();
            // Long chains count as nesting: "a+b+c" becomes SYS_ADD(c,SYS_ADD(b,a)) with depth 2,
            // and each further + adds a level. The bracket counter above cannot see this. Calls
            // inside an operand's own text count as 0 here.
            callDepth = std::max(callDepth, depths.back() + 1);
            depths.pop_back();
        }
        if (callDepth > engine_limits::kMaxExpressionDepth)
            Fail(ExpressionTooDeepMessage(expr));
        call += ')';
        texts.push_back(std::move(call));
        depths.push_back(callDepth);
    }
    // Anything but one remaining text means operands were left without an operator to join them.
    if (texts.size() != 1)
        Fail(head);
    return texts.front();
}

// ------------------------------------------------------------ SplitArguments, ParseCall

bool SplitArguments(std::string_view textIn, std::vector<std::string>& args)
{
    args.clear();
    if (TrimView(textIn).empty())
        return true;
    std::string s(textIn);
    // The extra comma closes the last argument through the same branch as the others; the two
    // failure exits at the end take it off again.
    s += ',';
    std::string piece;
    int depth = 0;
    bool inQuote = false;
    unsigned char closer = 0;
    for (const char ch : s) {
        const unsigned char c = static_cast<unsigned char>(ch);
        if (inQuote) {
            piece += ch;
            if (c == closer)
                inQuote = false;
            continue;
        }
        if (IsQuoteOpen(c)) {
            inQuote = true;
            closer = QuoteClose(c);
            piece += ch;
            continue;
        }
        if (c == '(') {
            ++depth;
            piece += ch;
        } else if (c == ')') {
            // A ")" with no "(" in this text: the piece read so far is kept and splitting stops.
            if (--depth < 0) {
                args.push_back(piece);
                return false;
            }
            piece += ch;
        } else if (c == ',' && depth == 0) {
            args.push_back(piece);
            piece.clear();
        } else {
            piece += ch;
        }
    }
    if (inQuote) {
        // A quoted literal left open swallowed the closing comma.
        piece.pop_back();
        args.push_back(piece);
        return false;
    }
    if (depth > 0) {
        piece.pop_back();  // the comma appended above
        args.push_back(piece);
        return false;
    }
    return true;
}

// Returns false when the text has no call form or the name is unknown, so the caller can treat it
// as something else. Once the function is known, wrong brackets or a wrong argument count throw.
// result is written only on success.
bool ParseCall(std::string_view call, const TBaseReport* report, TParsedCall& result)
{
    std::string name;
    std::string_view argText;
    // Text wrapped in brackets leaves the name empty, which FindFunction looks up as the bracket
    // function with the inner text as arguments.
    if (call.size() > 2 && call.front() == '(' && call.back() == ')') {
        argText = call.substr(1, call.size() - 2);
    } else {
        // The name runs up to the first "(", and the last character must be the closing ")".
        // Whether the brackets in between balance is left to SplitArguments.
        const std::size_t open = call.find('(');
        if (open == std::string_view::npos || call.size() < 2 || open >= call.size() - 1 || call.back() != ')')
            return false;
        name = text::UpperCaseAscii(TrimView(call.substr(0, open)));
        argText = call.substr(open + 1, call.size() - open - 2);
    }
    int id = 0;
    if (!FindFunction(name, report, id))
        return false;
    std::vector<std::string> args;
    if (!SplitArguments(argText, args))
        throw EIllegalFunctionUse("Brackets balance violation in function " + std::string(call));
    // The limits come from the host list or the built-in table, depending on the id. "F()" counts
    // as 0 arguments.
    const int count = static_cast<int>(args.size());
    if (count < FunctionArgMin(id, report))
        throw EIllegalFunctionUse("Illegal function use: " + std::string(call) +
                                  " - number of arguments is less than minimum required");
    if (count > FunctionArgMax(id, report))
        throw EIllegalFunctionUse("Illegal function use: " + std::string(call) +
                                  " - number of arguments is more than maximum allowed");
    result.FunctionId = id;
    result.Args = std::move(args);
    return true;
}

// ------------------------------------------------------------ FindFunction

namespace {

// Treats a missing report, a missing list and an empty list alike, so FindFunction goes straight
// to the built-in functions.
const TUDFList* HostList(const TBaseReport* report)
{
    if (!report)
        return nullptr;
    const TUDFList* list = report->UDFList();
    return (list && list->FunctionCount() > 0) ? list : nullptr;
}

// Unlike HostList this throws when the report or list is missing: an id of 0 or more makes sense
// only with the list it was found in. Such an id must be used with the same report that
// FindFunction had.
const TUDF* HostFunction(int id, const TBaseReport* report)
{
    const TUDFList* list = report ? report->UDFList() : nullptr;
    if (!list || id < 0 || id >= list->FunctionCount())
        throw EIllegalFunctionUse("Function id " + text::IntToStr(id) + " is not defined");
    return list->Functions().Items(id);
}

const TBaseFunctionIDs& Builtin(int id)
{
    const TBaseFunctionIDs* row = BuiltinFunction(id);
    if (!row)
        throw EIllegalFunctionUse("Function id " + text::IntToStr(id) + " is not defined");
    return *row;
}

} // namespace

// Host functions are searched first, so one with the name of a built-in function takes its place.
// The lookup ignores letter case and outer blanks. id is set only when the result is true.
bool FindFunction(std::string_view name, const TBaseReport* report, int& id)
{
    const std::string upper = text::UpperCaseAscii(TrimView(name));
    // An empty name is the bracket function, never a host function.
    if (const TUDFList* list = HostList(report); list && !upper.empty()) {
        const int index = list->IndexOfFunction(upper);
        if (index >= 0) {
            id = index;
            return true;
        }
    }
    if (const TBaseFunctionIDs* row = FindBuiltinFunction(upper)) {
        id = row->Id;
        return true;
    }
    return false;
}

// The sign of the id selects the source: 0 and above is an index into the host list, below 0 a row
// of the built-in table. FunctionArgMax and FunctionResultType follow the same rule, so built-in
// ids have to stay negative.
int FunctionArgMin(int id, const TBaseReport* report)
{
    return id >= 0 ? HostFunction(id, report)->ArgMinCount() : Builtin(id).ArgMin;
}

int FunctionArgMax(int id, const TBaseReport* report)
{
    return id >= 0 ? HostFunction(id, report)->ArgMaxCount() : Builtin(id).ArgMax;
}

// Host and built-in results are both cast to int, so callers compare one kind of number whatever
// the source.
int FunctionResultType(int id, const TBaseReport* report)
{
    return id >= 0 ? static_cast<int>(HostFunction(id, report)->ResultType()) : static_cast<int>(Builtin(id).ResultType);
}

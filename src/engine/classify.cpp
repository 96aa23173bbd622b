/*
 * Sorts the expression text of a tag into a statement kind or, failing that, a field. ClassifyTag
 * asks StatementKind first and returns early on a statement, so Code, Name and Format then keep
 * their defaults. For a field it takes the format wrapper off and lets ReadOperand name the token.
 */
#include "engine/classify.h"

#include "engine/engine_text.h"
#include "engine/expressions/expression.h"

using namespace engine_text;

namespace {

// Whether s has a ')' at 1-based position `from` or later.
bool CloseAtOrAfter(std::string_view s, std::size_t from)
{
    return s.size() >= from && s.find(')', from - 1) != std::string_view::npos;
}

} // namespace

TTagKind StatementKind(std::string_view expression)
{
    const std::string u = Upper(expression);
    // An unclosed "SCAN(" is no statement: it matches none of the tests below either and ends up
    // as Field.
    if (StartsWith(u, "SCAN(") && CloseAtOrAfter(u, 6))
        return TTagKind::Scan;
    if (StartsWith(u, "SCANENTRY"))
        return TTagKind::ScanEntry;
    if (StartsWith(u, "SCANFOOTER"))
        return TTagKind::ScanFooter;
    if (StartsWith(u, "ENDSCAN"))
        return TTagKind::EndScan;
    if (StartsWith(u, "IF(") && CloseAtOrAfter(u, 5))
        return TTagKind::If;
    if (StartsWith(u, "ENDIF"))
        return TTagKind::EndIf;
    if (StartsWith(u, "ELSE"))
        return TTagKind::Else;
    if (StartsWith(u, "ELSIF(") && CloseAtOrAfter(u, 8))
        return TTagKind::Elsif;
    return TTagKind::Field;
}

TTagClass ClassifyTag(std::string_view expression, TRtfOptions options, const text::TFormatSettings& fs)
{
    TTagClass result;
    result.Kind = StatementKind(expression);
    if (result.Kind != TTagKind::Field)
        return result;
    result.Format = ParseFormat(expression, fs);
    const std::string inner(Trim(result.Format.Field));
    const TOperandToken token = ReadOperand(inner, options.Contains(eoDotAsColon));
    // Text left after a recognised first operand makes the whole an expression, so Name takes all
    // of inner instead of the token.
    if ((!Trim(token.Rest).empty() && token.Code != tc::None) || token.Code == tc::Expression) {
        result.Code = tc::Expression;
        result.Name = inner;
    } else {
        result.Code = token.Code;
        result.Name = token.Token;
    }
    return result;
}

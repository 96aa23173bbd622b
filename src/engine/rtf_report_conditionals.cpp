// IF, ELSIF, ELSE and ENDIF: compiling them into IF and ENDIF records with
// their blocks, and running them (choosing a branch, skipping the others with
// their brace residue).
#include <string>

#include "engine/engine_text.h"
#include "engine/errors.h"
#include "engine/expressions/evaluator.h"
#include "engine/expressions/expression.h"
#include "engine/rtf_report.h"

namespace {

// The test for an empty string comes first because back() may not be called on one; an empty item
// counts as not being a call.
bool EndsWithClose(const std::string& s) { return !s.empty() && s.back() == ')'; }

// A bkElse block gives false, so once ELSE has been compiled, a second ELSE or an ELSIF in the
// same construct is refused. A null block gives false too.
bool IsConditionalBlock(const TScanInfo* b) { return b && (b->Kind == bkIf || b->Kind == bkElsif); }

} // namespace

// ------------------------------------------------------------------ compile

void TRtfReport::CompileCondition(const std::string& item, std::uint16_t block)
{
    TParsedCall call;
    // A condition must parse as one function call. The records emitted for it carry the number of
    // the block passed in, which is the block around the IF and not the one the IF opens.
    if (!ParseCall(item, this, call))
        throw EIllegalFunctionUse("Function not found: " + item);
    fCompiler->EmitComputedExpression(fScanner.ReadPos, call, item, true, block);
}

// Writes the records of the condition first and the IF record after them, so that at run time
// RunIf finds the result waiting in the context. The checks come before anything is written.
void TRtfReport::CompileIf(const std::string& expression, const std::string& formatting)
{
    std::vector<std::string> items;
    SplitArguments(expression, items);
    if (items.size() > 1)
        throw EIllegalIFUse("Illegal using of \"if\" command: " + expression);
    const std::string item = items.empty() ? std::string() : items.front();
    if (!EndsWithClose(item))
        throw EIllegalIFUse("Illegal using of \"if\" keyword: " + item);
    CheckBlockLimits(false, expression, 1, 1);
    TScans& scans = fContext.Scans();
    // Has to run before Open below, while the innermost block is still the enclosing one.
    CompileCondition(item, scans.InnermostNumber());
    std::string trailing = ParagraphCheck();
    // The record is written before its block exists, so it carries the number the block is about
    // to get: with Count() at 3, the record says 4. Nothing may open a block between here and
    // Open.
    const auto number = static_cast<std::uint16_t>(scans.Count() + 1);
    const std::int64_t recordPos = fCompiled.Size();
    fCompiled.WriteIf(fScanner.ReadPos, formatting, std::move(trailing), number, 0);
    TScanInfo& block = scans.Open(bkIf, recordPos, fScanner.ReadPos);
    // The IF's own number identifies the whole construct. ELSE and ELSIF blocks copy it, which
    // lets ENDIF look up how many extra levels the ELSIFs added.
    block.Construct = block.Number;
    // Keeps an earlier start if one is already set; -1 means none.
    if (fScanner.ParagraphStart == -1)
        fScanner.ParagraphStart = fScanner.TagStart;
}

// Compiles to an ENDIF record for the branch before it, then an IF record with the else flag set.
// The new block replaces the old one at the same depth, hence one new block and no new level.
void TRtfReport::CompileElse(const std::string& expression, const std::string& formatting)
{
    std::vector<std::string> items;
    SplitArguments(expression, items);
    if (items.size() > 1)
        throw EIllegalIFUse("Illegal using of \"Else\" command: " + expression);
    TScans& scans = fContext.Scans();
    TScanInfo* inner = scans.Innermost();
    if (!inner)
        throw EIllegalIFUse("Error: \"else\" must be after \"if\": " + expression);
    if (!IsConditionalBlock(inner))
        throw EIllegalIFUse("Error: \"else\" is not expected: " + expression);
    CheckBlockLimits(false, expression, 1, 0);
    // Copied now because the block is closed before the value is needed.
    const std::uint16_t construct = inner->Construct;
    std::string trailing = ParagraphCheck();
    // The tag's texts go on this record and the IF record below gets empty ones. Whether the first
    // branch ran or was skipped, its ENDIF texts are written, so they come out exactly once.
    fCompiled.WriteStatement(opEndIf, fScanner.ReadPos, formatting, std::move(trailing), inner->Number);
    scans.CloseInnermost();
    const auto number = static_cast<std::uint16_t>(scans.Count() + 1);
    const std::int64_t recordPos = fCompiled.Size();
    fCompiled.WriteIf(fScanner.ReadPos, std::string(), std::string(), number, 1);
    scans.Open(bkElse, recordPos, fScanner.ReadPos).Construct = construct;
}

void TRtfReport::CompileElsif(const std::string& expression, const std::string& formatting)
{
    std::vector<std::string> items;
    SplitArguments(expression, items);
    if (items.size() > 1)
        throw EIllegalIFUse("Illegal using of \"elsif\" command: " + expression);
    const std::string item = items.empty() ? std::string() : items.front();
    if (!EndsWithClose(item))
        throw EIllegalIFUse("Illegal using of \"elsif\" keyword: " + item);
    TScans& scans = fContext.Scans();
    TScanInfo* inner = scans.Innermost();
    if (!inner)
        throw EIllegalIFUse("Error: \"elseif\" must be after \"if\": " + expression);
    if (!IsConditionalBlock(inner))
        throw EIllegalIFUse("Error: \"elseif\" is not expected: " + expression);
    // ELSIF closes its IF (or ELSIF) block and opens an ELSE block and an
    // ELSIF block inside it: two blocks, one level deeper.
    CheckBlockLimits(false, expression, 2, 1);
    // Read before the block closes; both blocks opened below belong to the same construct.
    const std::uint16_t construct = inner->Construct;
    // ELSIF(c) is ELSE followed by a nested IF(c).
    fCompiled.WriteStatement(opEndIf, fScanner.ReadPos, std::string(), std::string(), inner->Number);
    scans.CloseInnermost();
    auto number = static_cast<std::uint16_t>(scans.Count() + 1);
    std::int64_t recordPos = fCompiled.Size();
    fCompiled.WriteIf(fScanner.ReadPos, formatting, std::string(), number, 1);
    TScanInfo& elseBlock = scans.Open(bkElse, recordPos, fScanner.ReadPos);
    elseBlock.Construct = construct;
    // Compiled inside the ELSE block, so the condition is evaluated only if the earlier branches
    // were not taken; otherwise RunIf skips its records with the rest of the block.
    CompileCondition(item, elseBlock.Number);
    std::string trailing = ParagraphCheck();
    number = static_cast<std::uint16_t>(scans.Count() + 1);
    recordPos = fCompiled.Size();
    fCompiled.WriteIf(fScanner.ReadPos, formatting, std::move(trailing), number, 0);
    scans.Open(bkElsif, recordPos, fScanner.ReadPos).Construct = construct;
    // The nested block needs an ENDIF record of its own, though the template has one ENDIF tag.
    // IF, ELSIF, ELSIF, ENDIF leaves three blocks open: two counted here, plus the one an ENDIF
    // closes anyway.
    scans.CountImplicitLevel(construct);
    if (fScanner.ParagraphStart == -1)
        fScanner.ParagraphStart = fScanner.TagStart;
}

void TRtfReport::CompileEndIf(const std::string& expression, const std::string& formatting)
{
    std::vector<std::string> items;
    SplitArguments(expression, items);
    if (items.size() > 1)
        throw EIllegalIFUse("Illegal using of \"endif\" command: " + expression);
    TScans& scans = fContext.Scans();
    TScanInfo* inner = scans.Innermost();
    if (!inner)
        throw EIllegalIFUse("Error: \"endif\" must be after \"if\": " + expression);
    // Unlike ELSE and ELSIF, ENDIF may also follow an ELSE block. An open scan as the innermost
    // block is an error, which keeps scans and conditionals properly nested.
    if (inner->Kind != bkIf && inner->Kind != bkElse && inner->Kind != bkElsif)
        throw EIllegalIFUse("Error: \"endif\" is not expected: " + expression);
    const int implicitLevels = scans.TakeImplicitLevels(inner->Construct);
    // Closes the ELSIF levels from the inside out. These records have empty texts; the tag's own
    // texts go on the last, outermost ENDIF below.
    for (int i = 0; i < implicitLevels && scans.Innermost(); ++i) {
        fCompiled.WriteStatement(opEndIf, fScanner.ReadPos, std::string(), std::string(), scans.InnermostNumber());
        scans.CloseInnermost();
    }
    std::string trailing = ParagraphCheck();
    fCompiled.WriteStatement(opEndIf, fScanner.ReadPos, formatting, std::move(trailing), scans.InnermostNumber());
    scans.CloseInnermost();
}

// ---------------------------------------------------------------------- run

void TRtfReport::RunIf(const TRecord& r)
{
    // The record's text is written whichever way the condition falls; its trailing text is written
    // only if the branch runs.
    TScans& scans = fContext.Scans();
    TScanInfo* block = scans.Block(r.Block);
    if (!block)
        throw EIOError("Unexpected record in compiled template");
    fOutput += fCompiled.Str(r.Text);
    const TScanInfo* previous = scans.Current();
    // Read before MakeCurrent replaces the current block. A conditional inherits the first-pass
    // state of the block around it, and at the top level it is true.
    const bool firstPass = scans.Depth() == 0 || !previous ? true : previous->FirstPass;
    scans.MakeCurrent(r.Block);
    block->FirstPass = firstPass;
    // Computed at the first visit and kept, so a conditional inside a scan walks its records just
    // once.
    if (!block->BracesComputed)
        ComputeBraceResidue(*block, r);
    const bool condition = fContext.Condition();
    // Conditions nested in the branch overwrite the context's value. RunEndIf puts this one back,
    // so a following ELSE tests the result of its own IF.
    block->SavedCondition = condition;
    // An IF (flag 0) is skipped on false, an ELSE (flag 1) on true.
    if (condition == (r.ElseFlag != 0)) {
        TRecord endif;
        // Reading moves past the closing ENDIF, so RunEndIf never sees it; its texts and the Done
        // mark are therefore handled here. The residue goes first, standing in for the group
        // braces of the skipped content, so that RTF groups stay balanced.
        SkipToMatchingEndIf(endif);
        fOutput += block->BraceResidue;
        fOutput += fCompiled.Str(endif.Text);
        fOutput += fCompiled.Str(endif.Trailing);
        block->Done = true;
    } else {
        fOutput += fCompiled.Str(r.Trailing);
    }
}

void TRtfReport::RunEndIf(const TRecord& r)
{
    TScans& scans = fContext.Scans();
    TScanInfo* block = scans.Block(r.Block);
    if (!block)
        throw EIOError("Unexpected record in compiled template");
    scans.MakeCurrent(r.Block);
    block->FirstPass = false;
    fOutput += fCompiled.Str(r.Text);
    fOutput += fCompiled.Str(r.Trailing);
    block->Done = true;
    // Must follow the whole branch: the ELSE record that may come next reads this value.
    fContext.SetCondition(block->SavedCondition);
}

// Starts just after the opening record and leaves the reader just after the matching ENDIF, which
// is returned in endif. For IF, ENDIF, ENDIF the depth goes 1, 0, and the second ENDIF matches.
void TRtfReport::SkipToMatchingEndIf(TRecord& endif)
{
    int depth = 0;
    for (;;) {
        if (fCompiled.AtEnd())
            throw EIOError("Unexpected end of compiled template");
        fCompiled.ReadRecord(endif);
        if (endif.Opcode == opEnd)
            throw EIOError("Unexpected end of compiled template");
        if (endif.Opcode == opIf) {
            ++depth;
        } else if (endif.Opcode == opEndIf) {
            if (depth == 0)
                return;
            --depth;
        }
    }
}

namespace {

void CollectBraces(std::string_view text, std::string& into) { engine_text::CollectGroupBraces(text, into); }

} // namespace

void TRtfReport::ComputeBraceResidue(TScanInfo& block, const TRecord& opening)
{
    // Walk the block's records once, from after its opening record to (not
    // including) its own closing statement; then restore the read state.
    const std::int64_t savedPos = fCompiled.Position();
    // ReadRecord moves these two along with the position; without restoring them, the next copied
    // text would have the wrong range.
    const std::int32_t savedTemplatePos = fCompiled.TemplatePos;
    const std::int32_t savedCopyStart = fCompiled.CopyStart;
    const std::string& buffer = fScanner.Buffer();

    std::string braces;
    // Only the trailing text counts: RunIf has already written the opening record's text, even for
    // a skipped branch.
    CollectBraces(fCompiled.Str(opening.Trailing), braces);
    int depth = 0;
    TRecord r;
    for (;;) {
        if (fCompiled.AtEnd())
            break;
        fCompiled.ReadRecord(r);
        if (r.Opcode == opEnd)
            break;
        // The closing statement's own braces are left out because RunIf writes its texts in full
        // after the residue.
        if (r.Opcode == opEndIf && depth == 0)
            break;
        switch (r.Opcode) {
        case opIf:
            ++depth;
            CollectBraces(fCompiled.Str(r.Text), braces);
            CollectBraces(fCompiled.Str(r.Trailing), braces);
            break;
        case opEndIf:
            --depth;
            CollectBraces(fCompiled.Str(r.Text), braces);
            CollectBraces(fCompiled.Str(r.Trailing), braces);
            break;
        case opScan:
        case opScanWhile:
        case opScanEntry:
        case opScanFooter:
        case opEndScan: {
            // A row scan's row is written around its records.
            const TScanInfo* row = RowScanOf(r);
            // The prefix precedes the record's text, while the suffix of an ENDSCAN falls between
            // its text and its trailing text. The order matters, since the pairs dropped below
            // depend on which braces are neighbours.
            if (row && r.Opcode != opEndScan)
                CollectBraces(row->RowPrefix, braces);
            CollectBraces(fCompiled.Str(r.Text), braces);
            if (row && r.Opcode == opEndScan)
                CollectBraces(row->RowSuffix, braces);
            CollectBraces(fCompiled.Str(r.Trailing), braces);
            break;
        }
        case opCopyText: {
            const std::int32_t from = fCompiled.CopyStart;
            const std::int32_t to = fCompiled.TemplatePos;
            // Positions count from 1 and the end is exclusive: 5 to 9 takes four characters from
            // offset 4. Empty or out-of-range spans add nothing.
            if (from >= 1 && to > from && static_cast<std::size_t>(to - 1) <= buffer.size())
                CollectBraces(std::string_view(buffer).substr(static_cast<std::size_t>(from - 1),
                                                               static_cast<std::size_t>(to - from)),
                              braces);
            break;
        }
        case opLiteral:
            CollectBraces(fCompiled.Str(r.Text), braces);
            break;
        case opExprStart: {
            CollectBraces(fCompiled.Str(r.Row.FormattingText), braces);
            TRecord inner;
            // Passes over the records inside the expression, so that only its formatting text adds
            // braces.
            do {
                if (fCompiled.AtEnd())
                    break;
                fCompiled.ReadRecord(inner);
            } while (inner.Opcode != opExprEnd && inner.Opcode != opEnd);
            break;
        }
        default:
            if (IsFieldOpcode(r.Opcode))
                CollectBraces(fCompiled.Str(r.Row.FormattingText), braces);
            break;
        }
    }
    // Drop every '{' directly followed by '}' and every '}' directly preceded by '{'.
    std::string residue;
    // One pass that looks at the collected braces, not at the residue: "}{}{" becomes "}{", and
    // "{{}}" becomes "{}". Pairs that become neighbours through a removal stay, and being balanced
    // they do not upset the group nesting.
    for (std::size_t i = 0; i < braces.size(); ++i) {
        const bool pairOpen = braces[i] == '{' && i + 1 < braces.size() && braces[i + 1] == '}';
        const bool pairClose = braces[i] == '}' && i > 0 && braces[i - 1] == '{';
        if (!pairOpen && !pairClose)
            residue.push_back(braces[i]);
    }
    block.BraceResidue = std::move(residue);
    block.BracesComputed = true;

    // Back to the first record of the block, from where RunIf either skips to the ENDIF or lets
    // the branch run.
    fCompiled.Seek(savedPos);
    fCompiled.TemplatePos = savedTemplatePos;
    fCompiled.CopyStart = savedCopyStart;
}

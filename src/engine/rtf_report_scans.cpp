// SCAN, SCANENTRY, SCANFOOTER and ENDSCAN: compiling them into scan records
// with their blocks and function items, and running them (repeating the body
// once per record of the data set or while the condition holds, with the
// brace balance written before each repetition, page breaks, and a scan
// skipped as a whole when noeof finds nothing to do).
#include <algorithm>
#include <string>
#include <vector>

#include "engine/classify.h"
#include "engine/dataset.h"
#include "engine/engine_text.h"
#include "engine/errors.h"
#include "engine/expressions/evaluator.h"
#include "engine/expressions/expression.h"
#include "engine/expressions/functions.h"
#include "engine/limits.h"
#include "engine/rtf_report.h"

using namespace engine_text;

namespace {

// Cuts a tag's text into its comma-level items and trims each, so "SCAN(ORD), PAGE" gives
// "SCAN(ORD)" and "PAGE". Item 0 is the statement keyword itself; the callers look for options and
// functions from item 1 on.
std::vector<std::string> SplitItems(const std::string& expression)
{
    std::vector<std::string> items;
    SplitArguments(expression, items);
    for (std::string& item : items)
        item = std::string(Trim(item));
    return items;
}

bool IsScanBlock(const TScanInfo* b) { return b && b->Kind == bkScan; }

bool IsAggregateId(int id) { return id == fid::SUM || id == fid::CTN || id == fid::CTS; }

// The balance is signed: a positive value means more opening than closing braces. RunScanEnd
// relies on this sign when it chooses which brace to write before a repetition.
void AddBraces(std::string_view text, int& balance) { balance += GroupBraceBalance(text); }

void CollectBraces(std::string_view text, std::string& into) { CollectGroupBraces(text, into); }

// Text counts as visible when an expression remains after ExtractExpression has parted off the
// formatting. Control words and braces alone therefore do not prevent a row scan.
bool HasVisibleText(std::string_view text) { return !ExtractExpression(text).Expression.empty(); }

std::string_view TemplateText(const std::string& buffer, std::int32_t from, std::int32_t to)
{
    // Positions are 1-based and the range is half open: from 5 to 9 yields the four bytes at
    // indexes 4 to 7. An empty, reversed or out-of-range pair gives an empty view instead of an
    // exception from substr.
    if (from < 1 || to <= from || static_cast<std::size_t>(to - 1) > buffer.size())
        return {};
    return std::string_view(buffer).substr(static_cast<std::size_t>(from - 1), static_cast<std::size_t>(to - from));
}

} // namespace

// ---------------------------------------------------------------- row scans

const TTableRows& TRtfReport::TableRows()
{
    // The row map is built on first use and then kept, because mapping reads the whole template.
    // The flag is separate from the map since a template without tables yields an empty map that
    // is just as final.
    if (!fTableRowsMapped) {
        fTableRows = TTableRows::Map(fScanner.Buffer());
        fTableRowsMapped = true;
    }
    return fTableRows;
}

// Returns the index of the table row that the SCAN being compiled could repeat, or -1. It is only
// a candidate: CloseRowScan makes the decision when the matching ENDSCAN is reached.
int TRtfReport::RowScanCandidate()
{
    // The SCAN tag stands in the row's first cell with nothing visible
    // before it since the row's beginning, and nothing but template text was
    // recorded since then: the last record is the copy that ends with the
    // tag and began at or before the row.
    const std::int32_t tagStart = fScanner.TagStart;
    const TTableRows& rows = TableRows();
    const int index = rows.RowAt(tagStart);
    if (index < 0)
        return -1;
    const TTableRow& row = rows.Rows()[static_cast<std::size_t>(index)];
    // CellEnds.front() is where the first cell ends, so a tag at or after it stands in a later
    // cell and cannot start a row scan. The emptiness test must come first.
    if (row.CellEnds.empty() || tagStart >= row.CellEnds.front())
        return -1;
    // The copy record has to start at or before the row and end between the row's start and the
    // tag. Only then can CloseRowScan shorten it to end at the row's start without losing text or
    // touching another record.
    if (fCompiled.LastOpcode() != opCopyText || fCompiled.LastCopyStart() > row.Start ||
        fCompiled.LastTemplatePos() < row.Start || fCompiled.LastTemplatePos() > tagStart)
        return -1;
    if (HasVisibleText(TemplateText(fScanner.Buffer(), row.Start, tagStart)))
        return -1;
    return index;
}

// Returns the block of a SCAN or ENDSCAN record when that block repeats a table row, and null for
// other records and ordinary scans. ComputeScanBraces uses it to add the row text that nested row
// scans write outside their records.
const TScanInfo* TRtfReport::RowScanOf(const TRecord& r)
{
    if (r.Opcode != opScan && r.Opcode != opScanWhile && r.Opcode != opEndScan)
        return nullptr;
    const TScanInfo* block = fContext.Scans().Block(r.Block);
    return block && block->Kind == bkScan && block->RowScan ? block : nullptr;
}

void TRtfReport::AddScanTableNotes(std::vector<TTemplateNote>& notes)
{
    // A scan may contain whole tables, stand within one cell, or be a row
    // scan; any other scan cuts a table.
    TScans& scans = fContext.Scans();
    const TTableRows& rows = TableRows();
    for (std::uint16_t n = 1; n <= scans.Count(); ++n) {
        const TScanInfo* block = scans.Block(n);
        // A position of zero or less means that one of the two tags was not recorded, so there is
        // no range to judge. Row scans are exempt because their repetition includes the whole row.
        if (!block || block->Kind != bkScan || block->RowScan || block->ScanTagPos <= 0 || block->EndScanTagPos <= 0)
            continue;
        const int first = rows.RowAt(block->ScanTagPos);
        const int last = rows.RowAt(block->EndScanTagPos);
        if (first < 0 && last < 0)
            continue;
        // Both indexes are valid here when they are equal, because the case of two negative ones
        // has been passed over above. Tags in the same cell leave the table whole; tags in two
        // cells of one row, or in different rows, go on to the note.
        if (first == last &&
            rows.Rows()[static_cast<std::size_t>(first)].CellAt(block->ScanTagPos) ==
                rows.Rows()[static_cast<std::size_t>(first)].CellAt(block->EndScanTagPos))
            continue;
        TTemplateNote note;
        note.Kind = TTemplateNoteKind::ScanCutsTable;
        note.Position = block->ScanTagPos;
        note.EndPosition = block->EndScanTagPos;
        note.Tag = "\\" + block->Expression + "\\";
        note.Context = TagContext(fScanner.Buffer(), block->ScanTagPos, block->ScanTagEnd, note.Tag);
        notes.push_back(std::move(note));
    }
    // The sort covers the notes already in the vector as well as the new ones. Being stable, it
    // leaves notes with equal positions in the order they were added.
    std::stable_sort(notes.begin(), notes.end(),
                     [](const TTemplateNote& a, const TTemplateNote& b) { return a.Position < b.Position; });
}

// Decides at ENDSCAN whether the candidate row becomes a row scan. On false nothing in the block
// or the compiled records has changed; on true the row's text before SCAN and after ENDSCAN is
// kept in the block, and rowEnd and rowWord tell the caller where to go on.
bool TRtfReport::CloseRowScan(TScanInfo& block, std::int32_t& rowEnd, std::int32_t& rowWord)
{
    if (block.RowCandidate < 0 || block.RowCopyRecordPos < 0)
        return false;
    const TTableRow& row = TableRows().Rows()[static_cast<std::size_t>(block.RowCandidate)];
    const std::size_t cells = row.CellEnds.size();
    const std::int32_t tagStart = fScanner.TagStart;
    const std::int32_t tagEnd = fScanner.ReadPos;
    // In the last cell, after the SCAN tag, with nothing visible after it up
    // to the end of the row.
    const std::int32_t lastCellStart = cells >= 2 ? row.CellEnds[cells - 2] : block.ScanTagPos;
    if (tagStart <= lastCellStart || tagStart <= block.ScanTagPos || tagEnd > row.CellEnds.back())
        return false;
    const std::string& buffer = fScanner.Buffer();
    // The suffix must hold something, because it carries the end of the row, but nothing visible,
    // because visible text after ENDSCAN would be repeated along with the row.
    const std::string_view suffix = TemplateText(buffer, tagEnd, row.End);
    if (suffix.empty() || HasVisibleText(suffix))
        return false;
    block.RowScan = true;
    block.RowPrefix = std::string(TemplateText(buffer, row.Start, block.ScanTagPos));
    block.RowSuffix = std::string(suffix);
    // The copy before the SCAN now ends where the row begins.
    fCompiled.PatchTemplatePos(block.RowCopyRecordPos, row.Start);
    rowEnd = row.End;
    rowWord = row.RowWord;
    return true;
}

// ------------------------------------------------------------------ compile

void TRtfReport::CompileScanCondition(const std::string& condition, std::uint16_t block)
{
    // The condition is emitted as an expression of its own with the condition flag set, unlike
    // function items. The run then finds its result through fContext.Condition(), so this
    // expression must stand before the record that asks for it.
    TParsedCall call;
    if (!ParseCall(condition, this, call))
        throw EIllegalFunctionUse("Function not found: " + condition);
    fCompiler->EmitComputedExpression(fScanner.ReadPos, call, condition, true, block);
}

// Compiles the function items of a scan statement, starting at index first. SCAN passes 0 because
// it has already removed its keyword and options; SCANENTRY, SCANFOOTER and ENDSCAN pass 1 to step
// over their own keyword.
void TRtfReport::CompileScanItems(const std::vector<std::string>& items, std::size_t first,
                                  const std::string& expression)
{
    // The items belong to the innermost open block. CompileScan therefore opens its block before
    // it calls this, or the items would be booked to the enclosing scan.
    const std::uint16_t block = fContext.Scans().InnermostNumber();
    for (std::size_t i = first; i < items.size(); ++i) {
        const std::string& item = items[i];
        const TTagClass cls = ClassifyTag(item, Options(), FormatSettings());
        if (cls.Kind != TTagKind::Field || cls.Code != tc::Call)
            throw EIllegalScanUse("Cannot process expression " + item + " in scan command " + expression);
        // A scan item is computed and not printed, so a format would have nothing to act on. The
        // same rule is applied to the arguments through argumentClass.
        if (cls.Format.Format.FormatId != fmtNOFORMAT)
            throw EIllegalScanUse("Format function " + item + " not allowed in scan command " + expression);
        TParsedCall call;
        if (!ParseCall(item, this, call))
            throw EIllegalFunctionUse("Function not found: " + item);

        // Both helpers take the current item by reference for the message. illegal always throws,
        // so the checks that call it need no return after it.
        auto illegal = [&](const std::string& argument, const char* reason) {
            throw EIllegalFunctionUse("Illegal function use: " + argument + reason + item);
        };
        auto argumentClass = [&](const std::string& argument) {
            const TTagClass a = ClassifyTag(argument, Options(), FormatSettings());
            if (a.Kind == TTagKind::Field && a.Format.Format.FormatId != fmtNOFORMAT)
                illegal(argument, " - format function not allowed in scan command in expression ");
            return a;
        };
        if (call.FunctionId == fid::VAR) {
            for (const std::string& argument : call.Args) {
                const TTagClass a = argumentClass(argument);
                if (a.Kind != TTagKind::Field || a.Code != tc::Variable)
                    illegal(argument, " - report variable expected as argument in expression ");
            }
        } else if (IsAggregateId(call.FunctionId)) {
            // The position of an argument decides what it may be: first the value to aggregate,
            // second the report variable, and from the third on the keyword NORESET. A call such
            // as SUM(QTY, Total, NORESET) passes if QTY is classified as a field, variable or
            // call.
            for (std::size_t k = 0; k < call.Args.size(); ++k) {
                const std::string& argument = call.Args[k];
                const TTagClass a = argumentClass(argument);
                const bool field = a.Kind == TTagKind::Field;
                if (k == 0) {
                    if (!field || (a.Code != tc::Variable && a.Code != tc::DotField && a.Code != tc::ColonField &&
                                   a.Code != tc::Call))
                        illegal(argument, " - datafield, variable or UDF expected as first argument in expression ");
                } else if (k == 1) {
                    if (!field || a.Code != tc::Variable)
                        illegal(argument, " - report variable expected as second argument in expression ");
                } else {
                    // NORESET is a bare name and so is classified as a variable. The comparison of
                    // the trimmed, upper-cased name is what tells it from a real variable.
                    if (!field || a.Code != tc::Variable || Upper(Trim(a.Name)) != "NORESET")
                        illegal(argument,
                                " - symbol \")\" or keyword \"NORESET\" expected as third argument in expression ");
                }
            }
        }
        fCompiler->EmitComputedExpression(fScanner.ReadPos, call, item, false, block);
    }
}

// Compiles SCAN in a fixed order: parse the options, find a row candidate, emit the while
// condition, write the scan record, open the block, then emit the function items. Later steps read
// state that earlier ones leave in the scanner and in the list of compiled records.
void TRtfReport::CompileScan(const std::string& expression, const std::string& formatting)
{
    const std::vector<std::string> items = SplitItems(expression);
    const std::string head = items.empty() ? std::string() : items.front();
    if (head.empty() || head.back() != ')')
        throw EIllegalScanUse("Illegal using of \"scan\" keyword: " + head);
    const std::size_t open = head.find('(');
    // The alias is the text between the first parenthesis and the final one. In "SCAN( ORD )" open
    // is 4 and the size 11, so five characters are taken and trimmed to "ORD". An empty alias is
    // allowed here and needs a while condition further down.
    const std::string alias(Trim(std::string_view(head).substr(open + 1, head.size() - open - 2)));
    TDataSet* dataSet = nullptr;
    if (!alias.empty()) {
        dataSet = fContext.ResolveAlias(alias);
        // A template check runs without data sets: there the alias cannot be
        // resolved, and the scan is checked as one over a data set.
        if (!dataSet && !fCheckOnly)
            throw EIllegalScanUse("Scan Alias not found: " + alias);
    }

    bool page = false, noEof = false, hasCondition = false;
    std::string condition;
    std::vector<std::string> functionItems;
    for (std::size_t i = 1; i < items.size(); ++i) {
        const std::string& item = items[i];
        const std::string upper = Upper(item);
        if (upper == "PAGE") {
            page = true;
        } else if (upper == "NOEOF") {
            // "WHILE()" is seven characters long and fails the size test below, so it is not taken
            // as a condition. Like other items that are not options, it goes to the function items
            // and is judged by CompileScanItems.
            noEof = true;
        } else if (item.size() > 7 && StartsWith(upper, "WHILE(") && item.back() == ')') {
            if (hasCondition)
                throw EIllegalScanUse("More than one \"while\" function is not allowed in command " + expression);
            hasCondition = true;
            condition = item;
        } else {
            functionItems.push_back(item);
        }
    }
    // Without a data set and without a condition nothing could end the repetition, since
    // ScanHasRecord answers true for a block that has no data set.
    if (alias.empty() && !hasCondition)
        throw EIllegalScanUse("Either \"scan\" with DataSet or \"while\" function must be present in command " +
                              expression);

    CheckBlockLimits(true, expression, 1, 1);
    // Both ends of the tag are saved now because the read position may move on past the paragraph
    // mark in ParagraphCheck, while the row tests and table notes need the tag itself.
    const std::int32_t tagStart = fScanner.TagStart;
    const std::int32_t tagEnd = fScanner.ReadPos;
    // This has to be asked before anything is emitted for the scan. RowScanCandidate looks at the
    // last compiled record, and the condition's expression would take the place of the copy it
    // expects there.
    const int rowCandidate = RowScanCandidate();
    const std::int64_t rowCopyRecord = rowCandidate >= 0 ? fCompiled.LastStart() : -1;
    TScans& scans = fContext.Scans();
    // The condition goes in front of the SCAN record so that its result is known when RunScan
    // decides whether a noeof scan has anything to do. The new block is not open yet, so it is
    // booked to the enclosing one.
    if (hasCondition)
        CompileScanCondition(condition, scans.InnermostNumber());
    std::string trailing = ParagraphCheck();
    // Blocks are numbered from 1 in the order they are opened. The record is written before the
    // block exists, so its number is worked out in advance and nothing may open another block in
    // between.
    const auto number = static_cast<std::uint16_t>(scans.Count() + 1);
    const std::int64_t recordPos = fCompiled.Size();
    fCompiled.WriteStatement(hasCondition ? opScanWhile : opScan, fScanner.ReadPos, formatting, std::move(trailing),
                             number);
    TScanInfo& block = scans.Open(bkScan, recordPos, fScanner.ReadPos);
    block.DataSet = dataSet;
    block.Page = page;
    block.NoEof = noEof;
    block.HasCondition = hasCondition;
    // The condition's text is kept because it is compiled a second time after the step to the next
    // record, at SCANFOOTER or ENDSCAN.
    block.Condition = condition;
    block.Expression = expression;
    block.ScanTagPos = tagStart;
    block.ScanTagEnd = tagEnd;
    block.RowCandidate = rowCandidate;
    block.RowCopyRecordPos = rowCopyRecord;
    block.ScanFormatting = formatting;
    if (fScanner.ParagraphStart == -1)
        fScanner.ParagraphStart = fScanner.TagStart;
    // The items follow the SCAN record, which is also where repetitions return when there is no
    // SCANENTRY. They are then computed for each repetition; with a SCANENTRY they lie before the
    // loop and run once.
    CompileScanItems(functionItems, 0, expression);
}

void TRtfReport::CompileScanEntry(const std::string& expression, const std::string& formatting)
{
    TScans& scans = fContext.Scans();
    TScanInfo* inner = scans.Innermost();
    if (!inner)
        throw EIllegalScanUse("Error: Scanentry must be after scan: " + expression);
    if (inner->EntryPresent)
        throw EIllegalScanUse("Error: Scanentry already exists for scan block: " + expression);
    if (inner->FooterPresent)
        throw EIllegalScanUse("Error: Scanentry not allowed after scanfooter: " + expression);
    if (!IsScanBlock(inner))
        throw EIllegalScanUse("Error: Scanentry is not expected: " + expression);
    std::string trailing = ParagraphCheck();
    const std::int64_t recordPos = fCompiled.Size();
    fCompiled.WriteStatement(opScanEntry, fScanner.ReadPos, formatting, std::move(trailing), inner->Number);
    // Repetitions return to this record instead of the SCAN, so what stands between SCAN and
    // SCANENTRY is written once as a heading. The template position is saved with it because copy
    // records continue from there.
    inner->LoopRecordPos = recordPos;
    inner->LoopTemplatePos = fScanner.ReadPos;
    inner->EntryPresent = true;
    CompileScanItems(SplitItems(expression), 1, expression);
}

void TRtfReport::CompileScanFooter(const std::string& expression, const std::string& formatting)
{
    // The items are emitted before the step to the next record, so an aggregate listed in
    // SCANFOOTER still sees the record that the repetition has just written.
    CompileScanItems(SplitItems(expression), 1, expression);
    TScans& scans = fContext.Scans();
    TScanInfo* inner = scans.Innermost();
    if (!inner)
        throw EIllegalScanUse("Error: Scanfooter must be after Scan: " + expression);
    if (inner->FooterPresent)
        throw EIllegalScanUse("Error: Scanfooter already exists for scan block: " + expression);
    if (!IsScanBlock(inner))
        throw EIllegalScanUse("Error: Scanfooter is not expected: " + expression);
    // From here the order is step, condition, footer record. The condition is thus tested on the
    // new record, and the footer record, which decides about repeating, finds the fresh result.
    fCompiled.WriteNext(fScanner.ReadPos, inner->Number);
    if (inner->HasCondition)
        CompileScanCondition(inner->Condition, inner->Number);
    std::string trailing = ParagraphCheck();
    const std::int64_t recordPos = fCompiled.Size();
    fCompiled.WriteStatement(opScanFooter, fScanner.ReadPos, formatting, std::move(trailing), inner->Number);
    inner->FooterRecordPos = recordPos;
    inner->FooterTemplatePos = fScanner.ReadPos;
    inner->FooterPresent = true;
}

void TRtfReport::CompileEndScan(const std::string& expression, const std::string& formatting)
{
    CompileScanItems(SplitItems(expression), 1, expression);
    TScans& scans = fContext.Scans();
    TScanInfo* inner = scans.Innermost();
    if (!inner)
        throw EIllegalScanUse("Error: Endscan must be after scan: " + expression);
    if (!IsScanBlock(inner))
        throw EIllegalScanUse("Error: Endscan is not expected: " + expression);
    // Recorded for row scans and others alike, as AddScanTableNotes later compares it with the
    // SCAN tag's position. It is taken before the read position moves.
    inner->EndScanTagPos = fScanner.TagStart;
    std::int32_t rowEnd = 0, rowWord = 0;
    const bool rowScan = CloseRowScan(*inner, rowEnd, rowWord);
    // With a SCANFOOTER the step and the condition were already compiled there. A second step at
    // ENDSCAN would skip a record after the loop has ended.
    if (!inner->FooterPresent) {
        fCompiled.WriteNext(fScanner.ReadPos, inner->Number);
        if (inner->HasCondition)
            CompileScanCondition(inner->Condition, inner->Number);
    }
    // A row scan ends after its row: the rest of the row is the row's (the
    // run pass writes it), and a cell's paragraph has no mark to remove.
    std::string trailing;
    if (rowScan) {
        fScanner.ReadPos = rowEnd;
        fScanner.ParagraphStart = rowWord;
    } else {
        trailing = ParagraphCheck();
    }
    fCompiled.WriteStatement(opEndScan, fScanner.ReadPos, formatting, std::move(trailing), inner->Number);
    scans.CloseInnermost();
}

// ---------------------------------------------------------------------- run

bool TRtfReport::ScanHasRecord(const TScanInfo& block) const
{
    // A block without a data set, as in a scan with only a while condition, counts as having a
    // record, which leaves the condition alone to end it.
    return block.DataSet == nullptr || !block.DataSet->Eof();
}

bool TRtfReport::ScanContinues(const TScanInfo& block) const
{
    return (block.HasCondition ? fContext.Condition() : true) && ScanHasRecord(block);
}

// Finds the block a run-time record belongs to and makes it the current one, so that whatever runs
// next works within this scan. An unknown number or a block of another kind means the compiled
// records are inconsistent, and the run stops.
TScanInfo& TRtfReport::ScanBlockOf(const TRecord& r)
{
    TScanInfo* block = fContext.Scans().Block(r.Block);
    if (!block || block->Kind != bkScan)
        throw EIOError("Unexpected record in compiled template");
    fContext.Scans().MakeCurrent(r.Block);
    return *block;
}

void TRtfReport::RunScan(const TRecord& r)
{
    TScanInfo& block = ScanBlockOf(r);
    // A row scan writes its tag's formatting text inside the row, with the
    // row's beginning, once it knows that the row is written.
    if (!block.RowScan)
        fOutput += fCompiled.Str(r.Text);
    block.FirstPass = true;
    block.Repetitions = 0;
    // The braces depend on the compiled records and the template, not on the data, so one
    // computation serves later runs of the same scan, for example an inner scan started anew for
    // each outer record.
    if (!block.BracesComputed)
        ComputeScanBraces(block);
    if (OnScanBefore)
        OnScanBefore(&block);
    // Without noeof the body is written at least once, even for an empty data set. With noeof the
    // condition and the data set must both agree before anything of the body is written.
    if (!block.NoEof || ScanContinues(block)) {
        if (block.RowScan) {
            fOutput += block.RowPrefix;
            fOutput += block.ScanFormatting;
        }
        fOutput += fCompiled.Str(r.Trailing);
        // Only a scan without a condition goes back to the first record. A while scan starts at
        // the record where its data set stands, so it can work through one group of a sorted set
        // and leave the rest for the next.
        if (!block.HasCondition && block.DataSet)
            block.DataSet->First();
        block.Done = false;
        CountScanRepetition(block);
        if (OnScanRecord)
            OnScanRecord(&block);
        return;
    }
    // Nothing to do: the whole scan is passed over; only the declarations of
    // VAR and the aggregates in its expressions are carried out.
    TRecord endscan;
    // On return the record holds this scan's own ENDSCAN, and reading goes on behind it. Its texts
    // are still needed below.
    SkipScan(endscan);
    fContext.Scans().MakeCurrent(r.Block);
    // Groups opened or closed inside the skipped part would leave the rest of the document
    // unbalanced, so their braces are written although the text is not.
    fOutput += block.BraceResidue;
    if (!block.RowScan) {
        // (A row scan's residue holds the braces of its statements' texts and
        // of its row: no part of the row is written.)
        fOutput += fCompiled.Str(endscan.Text);
        fOutput += fCompiled.Str(endscan.Trailing);
    }
    if (OnScanEof)
        OnScanEof(&block);
    block.Done = true;
}

// Runs once per scan, on the way from the heading into the first repetition. Later repetitions do
// not come through here: RunScanEnd reads the loop record itself and writes its trailing text.
void TRtfReport::RunScanEntry(const TRecord& r)
{
    ScanBlockOf(r);
    fOutput += fCompiled.Str(r.Text);
    fOutput += fCompiled.Str(r.Trailing);
}

void TRtfReport::RunNext(const TRecord& r)
{
    TScanInfo& block = ScanBlockOf(r);
    if (ScanHasRecord(block) && block.DataSet)
        block.DataSet->Next();
    // The old result is cleared so that only the condition expression compiled right after this
    // record can allow another repetition.
    if (block.HasCondition)
        fContext.SetCondition(false);
}

// Serves both SCANFOOTER and ENDSCAN. It either goes back to the loop start for another repetition
// or lets the run continue behind the record.
void TRtfReport::RunScanEnd(const TRecord& r)
{
    TScanInfo& block = ScanBlockOf(r);
    block.FirstPass = false;
    if (const std::string& text = fCompiled.Str(r.Text); !text.empty())
        fOutput += text;
    if (ScanContinues(block) && !block.Done) {
        CountScanRepetition(block);
        if (OnScanRecord)
            OnScanRecord(&block);
        if (block.RowScan)
            fOutput += block.RowSuffix;
        // With a balance of -2 the body closed two groups more than it opened, so "{{" restores
        // the level it started from; with 1, a single "}" closes the group left open. Without this
        // the nesting would drift with each repetition.
        if (block.BraceBalance < 0)
            fOutput.append(static_cast<std::size_t>(-block.BraceBalance), '{');
        else if (block.BraceBalance > 0)
            fOutput.append(static_cast<std::size_t>(block.BraceBalance), '}');
        // The loop record is read here, which places the reader behind it, and its opening text is
        // not written again. The template position must be set back too, or the first copy would
        // start from the wrong place.
        fCompiled.Seek(block.LoopRecordPos);
        TRecord spare;
        const TRecord& loop = fCompiled.NextRecord(spare);
        fCompiled.TemplatePos = block.LoopTemplatePos;
        if (block.RowScan) {
            // The page break goes between the rows.
            if (block.Page)
                fOutput += "\\page ";
            fOutput += block.RowPrefix;
            fOutput += block.ScanFormatting;
        }
        if (const std::string& trailing = fCompiled.Str(loop.Trailing); !trailing.empty())
            fOutput += trailing;
        if (block.Page && !block.RowScan)
            fOutput += "\\page ";
        return;
    }
    // At SCANFOOTER the row is still unfinished because the footer's text follows in it, so the
    // last row's end is written only at ENDSCAN.
    if (block.RowScan && r.Opcode == opEndScan)
        fOutput += block.RowSuffix;
    fOutput += fCompiled.Str(r.Trailing);
    block.FirstPass = true;
    // When a SCANFOOTER ends the loop it sets Done. The ENDSCAN that follows then neither repeats
    // nor raises OnScanEof a second time.
    if (!block.Done) {
        if (OnScanEof)
            OnScanEof(&block);
        block.Done = true;
    }
}

void TRtfReport::CountScanRepetition(TScanInfo& block)
{
    // The count is raised before it is compared, so exactly the permitted number of repetitions
    // passes. RunScan resets this counter for each start of the scan; the one below adds up over
    // all scans and also stops nested scans that are each within their own limit.
    if (++block.Repetitions > engine_limits::kMaxScanRepetitions)
        throw EIllegalScanUse("Scan repeated too many times (more than " +
                              std::to_string(engine_limits::kMaxScanRepetitions) + "): " + block.Expression);
    if (++fRunRepetitions > engine_limits::kMaxRunRepetitions)
        throw EIllegalScanUse("Scans repeated too many times in one run (more than " +
                              std::to_string(engine_limits::kMaxRunRepetitions) + " repetitions in all): " +
                              block.Expression);
}

// Reads forward to the ENDSCAN that belongs to the scan just entered. Nested scans are counted:
// after SCAN SCAN the first ENDSCAN brings the depth from 2 to 0 in two steps, and the next one at
// depth 0 is the one sought.
void TRtfReport::SkipScan(TRecord& endscan)
{
    int depth = 0;
    for (;;) {
        if (fCompiled.AtEnd())
            throw EIOError("Unexpected end of compiled template");
        fCompiled.ReadRecord(endscan);
        switch (endscan.Opcode) {
        case opEnd:
            throw EIOError("Unexpected end of compiled template");
        case opScan:
        case opScanWhile:
            ++depth;
            break;
        case opEndScan:
            if (depth == 0)
                return;
            --depth;
            break;
        case opExprStart:
            // The evaluator consumes the expression's own records here, carrying out the
            // declarations it finds, so the loop goes on behind the expression.
            fEvaluator->SkipExpression(endscan);
            break;
        default:
            break;
        }
    }
}

// Works out the two brace figures of a scan by reading its compiled records twice without writing
// output. RunScan calls it in the middle of reading, so the position, template position and copy
// start are put back at the end.
void TRtfReport::ComputeScanBraces(TScanInfo& block)
{
    const std::int64_t savedPos = fCompiled.Position();
    const std::int32_t savedTemplatePos = fCompiled.TemplatePos;
    const std::int32_t savedCopyStart = fCompiled.CopyStart;
    const std::string& buffer = fScanner.Buffer();
    auto copiedText = [&]() -> std::string_view {
        const std::int32_t from = fCompiled.CopyStart;
        const std::int32_t to = fCompiled.TemplatePos;
        if (from >= 1 && to > from && static_cast<std::size_t>(to - 1) <= buffer.size())
            return std::string_view(buffer).substr(static_cast<std::size_t>(from - 1),
                                                   static_cast<std::size_t>(to - from));
        return {};
    };
    // Brace counting needs just the formatting text of an expression, so its inner records are
    // read over up to its end.
    auto passExpression = [&]() {
        TRecord inner;
        do {
            if (fCompiled.AtEnd())
                return;
            fCompiled.ReadRecord(inner);
        } while (inner.Opcode != opExprEnd && inner.Opcode != opEnd);
    };
    TRecord r;

    // Brace residue: everything from the SCAN's trailing formatting text up
    // to, not including, its ENDSCAN; pairs "{}" dropped.
    {
        fCompiled.Seek(block.StartRecordPos);
        fCompiled.ReadRecord(r);
        std::string braces;
        // A row scan skipped writes nothing of its row: its residue holds the
        // braces of the row's beginning and end and of its tags too.
        if (block.RowScan) {
            CollectBraces(block.RowPrefix, braces);
            CollectBraces(block.ScanFormatting, braces);
        }
        CollectBraces(fCompiled.Str(r.Trailing), braces);
        int depth = 0;
        for (;;) {
            if (fCompiled.AtEnd())
                break;
            fCompiled.ReadRecord(r);
            if (r.Opcode == opEnd)
                break;
            // The ENDSCAN's own text is added only for a row scan. For other scans RunScan writes
            // that text and the trailing text itself, and their braces would otherwise appear
            // twice.
            if (r.Opcode == opEndScan && depth == 0) {
                if (block.RowScan) {
                    CollectBraces(fCompiled.Str(r.Text), braces);
                    CollectBraces(block.RowSuffix, braces);
                }
                break;
            }
            switch (r.Opcode) {
            case opScan:
            case opScanWhile:
                ++depth;
                if (const TScanInfo* row = RowScanOf(r))
                    CollectBraces(row->RowPrefix, braces);
                [[fallthrough]];
            case opIf:
            case opEndIf:
            case opScanEntry:
            case opScanFooter:
                CollectBraces(fCompiled.Str(r.Text), braces);
                CollectBraces(fCompiled.Str(r.Trailing), braces);
                break;
            case opEndScan:
                --depth;
                CollectBraces(fCompiled.Str(r.Text), braces);
                if (const TScanInfo* row = RowScanOf(r))
                    CollectBraces(row->RowSuffix, braces);
                CollectBraces(fCompiled.Str(r.Trailing), braces);
                break;
            case opCopyText:
                CollectBraces(copiedText(), braces);
                break;
            case opLiteral:
                CollectBraces(fCompiled.Str(r.Text), braces);
                break;
            case opExprStart:
                CollectBraces(fCompiled.Str(r.Row.FormattingText), braces);
                passExpression();
                break;
            default:
                if (IsFieldOpcode(r.Opcode))
                    CollectBraces(fCompiled.Str(r.Row.FormattingText), braces);
                break;
            }
        }
        std::string residue;
        // One pass drops adjacent pairs only: "}{}{" becomes "}{", while "{{}}" becomes "{}". What
        // remains is still balanced in the same way and keeps its order, which a plain count would
        // lose.
        for (std::size_t i = 0; i < braces.size(); ++i) {
            const bool pairOpen = braces[i] == '{' && i + 1 < braces.size() && braces[i + 1] == '}';
            const bool pairClose = braces[i] == '}' && i > 0 && braces[i - 1] == '{';
            if (!pairOpen && !pairClose)
                residue.push_back(braces[i]);
        }
        block.BraceResidue = std::move(residue);
    }

    // Brace balance of one repetition: from the loop start's trailing
    // formatting text to the closing SCANFOOTER (or ENDSCAN); nested scans
    // count only with their SCAN's formatting text and their ENDSCAN's
    // trailing formatting text.
    {
        fCompiled.Seek(block.LoopRecordPos);
        fCompiled.ReadRecord(r);
        int balance = 0;
        // A row scan writes the end and the beginning of its row between
        // two repetitions.
        if (block.RowScan) {
            AddBraces(block.RowSuffix, balance);
            AddBraces(block.RowPrefix, balance);
            AddBraces(block.ScanFormatting, balance);
        }
        AddBraces(fCompiled.Str(r.Trailing), balance);
        for (;;) {
            if (fCompiled.AtEnd())
                break;
            fCompiled.ReadRecord(r);
            if (r.Opcode == opEnd)
                break;
            // The block number identifies the record that closes this loop, whichever of the two
            // comes first. Its text is included because RunScanEnd writes it before it decides to
            // repeat; its trailing text is written only after the last repetition and stays out.
            if ((r.Opcode == opScanFooter || r.Opcode == opEndScan) && r.Block == block.Number) {
                AddBraces(fCompiled.Str(r.Text), balance);
                break;
            }
            switch (r.Opcode) {
            case opScan:
            case opScanWhile: {
                AddBraces(fCompiled.Str(r.Text), balance);
                if (const TScanInfo* row = RowScanOf(r))
                    AddBraces(row->RowPrefix, balance);
                int depth = 0;
                TRecord inner;
                for (;;) {
                    if (fCompiled.AtEnd())
                        break;
                    fCompiled.ReadRecord(inner);
                    if (inner.Opcode == opEnd)
                        break;
                    if (inner.Opcode == opScan || inner.Opcode == opScanWhile) {
                        ++depth;
                    } else if (inner.Opcode == opEndScan) {
                        if (depth == 0) {
                            if (const TScanInfo* row = RowScanOf(inner))
                                AddBraces(row->RowSuffix, balance);
                            AddBraces(fCompiled.Str(inner.Trailing), balance);
                            break;
                        }
                        --depth;
                    }
                }
                break;
            }
            case opIf:
            case opEndIf:
                AddBraces(fCompiled.Str(r.Text), balance);
                AddBraces(fCompiled.Str(r.Trailing), balance);
                break;
            case opCopyText:
                AddBraces(copiedText(), balance);
                break;
            case opLiteral:
                AddBraces(fCompiled.Str(r.Text), balance);
                break;
            case opExprStart:
                AddBraces(fCompiled.Str(r.Row.FormattingText), balance);
                passExpression();
                break;
            default:
                if (IsFieldOpcode(r.Opcode))
                    AddBraces(fCompiled.Str(r.Row.FormattingText), balance);
                break;
            }
        }
        block.BraceBalance = balance;
    }
    block.BracesComputed = true;

    // The reader goes back to just behind the SCAN record, where RunScan continues with the first
    // repetition.
    fCompiled.Seek(savedPos);
    fCompiled.TemplatePos = savedTemplatePos;
    fCompiled.CopyStart = savedCopyStart;
}

// The execute frame of TRtfReport, run preparation, the compile pass and the
// run pass. The conditional statements are in rtf_report_conditionals.cpp.
#include "engine/rtf_report.h"

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>

#include "engine/classify.h"
#include "engine/dataset.h"
#include "engine/engine_text.h"
#include "engine/errors.h"
#include "engine/temp_file.h"
#include "engine/expressions/evaluator.h"
#include "engine/expressions/expression.h"
#include "engine/expressions/report_variable.h"
#include "engine/expressions/value_output.h"
#include "engine/limits.h"
#include "platform/platform.h"
#include "text/cp1252.h"

using namespace engine_text;

TRtfReport::TRtfReport() = default;

TRtfReport::~TRtfReport() = default;

// ------------------------------------------------------------------ execute

void TRtfReport::ProcessToFile(const std::vector<TDataSet*>& dataSets)
{
    Execute(dataSets, TMode::File, nullptr, 0);
}

void TRtfReport::ProcessAndOpen(const std::vector<TDataSet*>& dataSets, int showCommand)
{
    Execute(dataSets, TMode::Open, nullptr, showCommand);
}

void TRtfReport::ProcessToStream(const std::vector<TDataSet*>& dataSets, std::iostream& stream)
{
    Execute(dataSets, TMode::Stream, &stream, 0);
}

// The codes are those the Windows ShellExecute call gives on failure. A code without a text of its
// own, such as 1, gives "Reason unknown."
std::string TRtfReport::ShellErrorText(int result)
{
    switch (result) {
    case 0: return "The operating system is out of memory or resources.";
    case 2: return "The specified file was not found.";
    case 3: return "The specified path was not found.";
    case 5: return "The operating system denied access to the specified file.";
    case 8: return "There was not enough memory to complete the operation.";
    case 11: return "The .EXE file is invalid (non-Win32 .EXE or error in .EXE image).";
    case 26: return "A sharing violation occurred.";
    case 27: return "The filename association is incomplete or invalid.";
    case 28: return "The DDE transaction could not be completed because the request timed out.";
    case 29: return "The DDE transaction failed.";
    case 30: return "The DDE transaction could not be completed because other DDE transactions were being processed.";
    case 31: return "There is no application associated with the given filename extension.";
    case 32: return "The specified dynamic-link library was not found.";
    default: return "Reason unknown.";
    }
}

int TRtfReport::DefaultShellOpener(const std::string& fileName, int showCommand)
{
    return platform::OpenWithDesktop(fileName, showCommand);
}

// Common body of the three Process methods. State is reset first, then the passes run, then the
// mode's own step follows. An error is recorded in fSuccess and fLastError and also rethrown, so a
// caller may use either.
void TRtfReport::Execute(const std::vector<TDataSet*>& dataSets, TMode mode, std::iostream* stream,
                         int showCommand)
{
    fDataSets = dataSets;
    fStreamMode = false;
    fStream = nullptr;
    fSuccess = true;
    fLastError = "No errors.";

    // Data-set controls: disabled once, restored exactly once on every path.
    std::vector<TDataSet*> disabled;
    std::vector<bool> wasDisabled;
    bool restored = false;
    auto restore = [&]() {
        if (restored)
            return;
        // Set before the loop: if one of the calls below throws, the handler runs restore again,
        // and the data sets already done must not get a second EnableControls.
        restored = true;
        for (std::size_t i = 0; i < disabled.size(); ++i) {
            disabled[i]->EnableControls();
            // Where EnableControls ends the disabled state at one stroke, a data set that came in
            // disabled is disabled again. Where calls are counted, it is still disabled here and
            // nothing more is done.
            if (wasDisabled[i] && !disabled[i]->ControlsDisabled())
                disabled[i]->DisableControls();
        }
    };
    // Records the error and puts the report and the data sets back. An exception from restore is
    // swallowed here, so that the rethrow in the handlers passes on the first error and not a
    // later one.
    auto fail = [&](const std::string& message) {
        fSuccess = false;
        fLastError = message;
        fStreamMode = false;
        fStream = nullptr;
        try {
            restore();
        } catch (...) {
        }
    };

    try {
        if (fDisableControls) {
            for (TDataSet* ds : fDataSets) {
                if (!ds)
                    continue;
                // The state is read before DisableControls changes it. Both lists are filled
                // before that call too, so restore covers this data set even when the call throws.
                wasDisabled.push_back(ds->ControlsDisabled());
                disabled.push_back(ds);
                ds->DisableControls();
            }
        }
        if (mode == TMode::Stream) {
            fStreamMode = true;
            fStream = stream;
        }
        RunPasses();
        if (mode == TMode::Open) {
            const int result = fShellOpener ? fShellOpener(OutFile(), showCommand)
                                            : DefaultShellOpener(OutFile(), showCommand);
            // As with ShellExecute, results up to 32 are errors and 33 or more means opened: 31
            // raises the text about a missing association. The result file has been written by
            // then and stays where it is.
            if (result <= 32)
                throw EIOError("Failed to open report results. Error message: " + ShellErrorText(result));
        }
        if (mode == TMode::Stream) {
            fStreamMode = false;
            fStream = nullptr;
        }
        // The handler runs after the result is written but while the data sets' controls are still
        // disabled. An exception from it marks the run as failed, although the output exists.
        if (OnFinished)
            OnFinished(this);
        restore();
    } catch (const Exception& e) {
        fail(e.Message());
        throw;
    } catch (const std::exception& e) {
        fail(e.what());
        throw;
    }
}

// ------------------------------------------------------------- the passes

void TRtfReport::RunPasses()
{
    fExecuting = true;
    try {
        fContext.Prepare(fDataSets);
        StartRun();
        CompilePass();
        RunPass();
    } catch (...) {
        ReleaseRun();
        throw;
    }
    ReleaseRun();
}

// Sets up what the compile pass needs, for a real run as well as for CheckTemplate. The evaluator
// is not made here but in RunPass, since a check does without it.
void TRtfReport::StartRun()
{
    fScanner.ResetRun(Charset());
    TValueOutputSettings settings;
    settings.FormatSettings = &FormatSettings();
    settings.NumericFormatClearZero = Options().Contains(eoNumericFormatClearZero);
    settings.LangText = std::to_string(Lang());
    settings.TrueValue = TrueValue();
    settings.FalseValue = FalseValue();
    fValueOutput = std::make_unique<TValueOutput>(settings);
    // Both lookups read the pool and the variables at the time they are called, so they can be
    // installed now, before Begin has started the compiled template and before any tag has filled
    // its pool.
    fValueOutput->SetPoolLookup([this](int index) { return fCompiled.Str(index); });
    fValueOutput->SetVariableLookup([this](const std::string& name) { return VariableByName(name).GetAsString(); });

    fScanner.LoadFile(InFile());
    // An empty or shorter file simply compares unequal and is refused. The test stands before the
    // removal of the old result, so a wrong template leaves that result untouched.
    if (fScanner.Buffer().compare(0, 5, "{\\rtf") != 0) {
        fScanner.ReleaseBuffer();
        throw EBadRtfFormat("Template is not RTF file.");
    }
    // A check must leave the disk as it is, so it skips the removal.
    if (!fCheckOnly && !engine_files::IsSpecialFile(platform::PathFromUtf8(OutFile()))) {
        // An old result goes; a device or FIFO named as the result stays.
        std::error_code ec;
        const std::filesystem::path out = platform::PathFromUtf8(OutFile());
        // The error code is not looked at: a result that cannot be removed does not stop the run
        // at this point.
        if (std::filesystem::exists(out, ec))
            std::filesystem::remove(out, ec);
    }
    fCompiled.Begin(fScanner.ReadPos);
    fCompiler = std::make_unique<TExpressionCompiler>(*this, fCompiled, Options());
    fCompiler->ResetIifCounter();
    fRunRepetitions = 0;
}

// Ends a run after success, after an error and after a check, so it must cope with a run that
// stopped halfway and has some parts not yet made. The evaluator was given references to the
// compiled template, the context and the value output, and therefore goes first.
void TRtfReport::ReleaseRun()
{
    fEvaluator.reset();
    fCompiler.reset();
    fValueOutput.reset();
    // Swapping with an empty string gives the memory back, which clear() need not do; the output
    // may have grown large.
    std::string().swap(fOutput);
    CloseTemporaryOutput();
    fCompiled.Clear();
    fTableRows = TTableRows();
    fTableRowsMapped = false;
    fScanner.ReleaseBuffer();
    fScanner.ReleaseTables();
    fContext.Clear();
    fDataSets.clear();
    fExecuting = false;
}

// Runs the compile pass without data sets and without writing a result. Errors become messages of
// the form "class: text" in place of exceptions; an empty list means that none was raised.
std::vector<std::string> TRtfReport::CheckTemplate()
{
    fCheckOnly = true;
    fExecuting = true;
    fCheckMessages.clear();
    try {
        fContext.Prepare({});
        StartRun();
        CompilePass();
    } catch (const Exception& e) {
        // Errors that end the whole pass arrive here, such as a template that is not RTF or a
        // block left open. Those of single tags were already collected in CompilePass and stand
        // before this one.
        fCheckMessages.push_back(std::string(e.ClassName()) + ": " + e.Message());
    } catch (const std::exception& e) {
        fCheckMessages.push_back(std::string("Exception: ") + e.what());
    }
    // Reset on the normal path and after an error alike, otherwise the next real run would collect
    // its tag errors silently and keep the old result file.
    fCheckOnly = false;
    ReleaseRun();
    std::vector<std::string> messages;
    // The swap hands the messages over and leaves the member empty for the next check.
    messages.swap(fCheckMessages);
    return messages;
}

// ------------------------------------------------------------- compile pass

void TRtfReport::CompilePass()
{
    std::string body;
    while (fScanner.NextTag(fCompiled, body)) {
        if (!fCheckOnly) {
            CompileTag(body);
            continue;
        }
        try {
            CompileTag(body);
        } catch (const Exception& e) {
            fCheckMessages.push_back(std::string(e.ClassName()) + ": " + e.Message());
        }
    }
    // This record is what ends the loop in RunPass; without it the run would read past the last
    // record.
    fCompiled.WriteSimple(opEnd, fScanner.ReadPos);
    // A block still on the stack has no end tag. The innermost one decides the message: for an if
    // left open inside an open scan, the missing endif is reported and the scan is not mentioned.
    if (TScanInfo* open = fContext.Scans().Innermost()) {
        if (open->Kind == bkScan)
            throw EIllegalScanUse("Nesting error - endscan expected, but end of document found");
        throw EIllegalIFUse("Endif expected, but end of document found");
    }
}

// Splits the tag into its expression and the formatting found with it, then lets the class of the
// expression choose the method. The formatting travels along because it has to reach the output
// even where the tag itself writes nothing.
void TRtfReport::CompileTag(const std::string& body)
{
    const TExtractedExpression extracted = ExtractExpression(body, fScanner.TagUnicodeSkip);
    const std::string& expression = extracted.Expression;
    const std::string& formatting = extracted.Formatting;
    const TTagClass cls = ClassifyTag(expression, Options(), FormatSettings());
    switch (cls.Kind) {
    case TTagKind::Field:
        CompileField(body, expression, formatting, cls);
        return;
    case TTagKind::If:
        CompileIf(expression, formatting);
        return;
    case TTagKind::Else:
        CompileElse(expression, formatting);
        return;
    case TTagKind::Elsif:
        CompileElsif(expression, formatting);
        return;
    case TTagKind::EndIf:
        CompileEndIf(expression, formatting);
        return;
    case TTagKind::Scan:
        CompileScan(expression, formatting);
        return;
    case TTagKind::ScanEntry:
        CompileScanEntry(expression, formatting);
        return;
    case TTagKind::ScanFooter:
        CompileScanFooter(expression, formatting);
        return;
    case TTagKind::EndScan:
        CompileEndScan(expression, formatting);
        return;
    }
}

// Writes the record for a tag that yields a value. Literals, variables and data-set fields become
// one row record; calls and expressions go to the expression compiler, together with the number of
// the innermost block.
void TRtfReport::CompileField(const std::string& body, const std::string& /*expression*/, const std::string& formatting,
                              const TTagClass& cls)
{
    const std::int32_t pos = fScanner.ReadPos;
    const std::uint16_t block = fContext.Scans().InnermostNumber();
    TRowContent row;
    auto prepareRow = [&]() {
        // The tag is kept with its delimiters, so body Total is stored as \\Total\\. RunField and
        // RunDataSetField write this text back when the name is not found and eoClearMissedFields
        // is off.
        row.TagText = fCompiled.Pool().Add("\\\\" + body + "\\\\");
        row.FormattingText = fCompiled.Pool().Add(formatting);
        row.Format = StoreFormat(cls.Format, fCompiled);
        row.Kind = 1;
        // Number, Missing and Resolved together say "not looked up yet". The field number is found
        // on first use in RunDataSetField, which then patches the record.
        row.Number = -1;
        row.Missing = 1;
        row.Resolved = 0;
    };
    switch (cls.Code) {
    case tc::Variable:
    case tc::Number:
    case tc::Boolean:
    case tc::Date:
        prepareRow();
        row.Alias = fCompiled.Pool().Add(std::string());
        row.Name = fCompiled.Pool().Add(cls.Name);
        fCompiled.WriteField(cls.Code, pos, row);
        return;
    case tc::String:
        prepareRow();
        row.Alias = fCompiled.Pool().Add(std::string());
        // Drops the first and last character, the quotes: a name of 5 characters keeps the 3 in
        // the middle. The length test keeps the subtraction from going below zero; anything
        // shorter than 2 becomes an empty string.
        row.Name = fCompiled.Pool().Add(cls.Name.size() >= 2 ? cls.Name.substr(1, cls.Name.size() - 2)
                                                             : std::string());
        fCompiled.WriteField(tc::String, pos, row);
        return;
    case tc::DotField:
    case tc::ColonField: {
        const char separator = cls.Code == tc::ColonField ? ':' : '.';
        // The first separator counts, so cust.name.x gives the alias cust and the field name.x.
        const std::size_t at = cls.Name.find(separator);
        std::string alias = cls.Name.substr(0, at);
        const std::string name = at == std::string::npos ? std::string() : cls.Name.substr(at + 1);
        // A one-letter alias keeps its case, while a longer one is stored in upper case: cust.Name
        // becomes CUST and Name, but a.Name keeps its a. The field name is stored as written.
        if (alias.size() != 1)
            alias = Upper(alias);
        prepareRow();
        row.Alias = fCompiled.Pool().Add(alias);
        row.Name = fCompiled.Pool().Add(name);
        fCompiled.WriteField(cls.Code, pos, row);
        return;
    }
    case tc::Call: {
        const TFormatSpec format = StoreFormat(cls.Format, fCompiled);
        fCompiler->EmitExpressionField(pos, cls.Name, cls.Name, formatting, format, block);
        return;
    }
    case tc::Expression: {
        // An expression is first turned into call form. The original text is handed over beside
        // it, whereas a plain call above serves as both.
        const std::string call = CompileExpression(cls.Name, Options().Contains(eoDotAsColon));
        const TFormatSpec format = StoreFormat(cls.Format, fCompiled);
        fCompiler->EmitExpressionField(pos, call, cls.Name, formatting, format, block);
        return;
    }
    default:
        // Unreadable: the tag stays in the output as it was.
        fCompiled.WriteCopy(pos);
        return;
    }
}

// To be called before a statement adds its blocks, with the numbers it is about to add. Reaching a
// limit exactly is allowed; one more raises the error, as a scan error or an if error depending on
// the statement.
void TRtfReport::CheckBlockLimits(bool scan, const std::string& expression, int newBlocks, int newLevels)
{
    const TScans& scans = fContext.Scans();
    auto fail = [&](const std::string& message) {
        if (scan)
            throw EIllegalScanUse(message);
        throw EIllegalIFUse(message);
    };
    if (static_cast<int>(scans.Depth()) + newLevels > engine_limits::kMaxBlockDepth)
        fail("Blocks nested too deeply (more than " + std::to_string(engine_limits::kMaxBlockDepth) +
             " levels): " + expression);
    if (static_cast<int>(scans.Count()) + newBlocks > engine_limits::kMaxBlockCount)
        fail("Too many blocks in template (more than " + std::to_string(engine_limits::kMaxBlockCount) +
             "): " + expression);
}

// The scanner does the check; this method supplies the test it needs, namely whether a piece of
// text still holds an expression once its formatting is split off.
std::string TRtfReport::ParagraphCheck()
{
    return fScanner.StatementParagraphCheck(
        [](std::string_view text) { return !ExtractExpression(text).Expression.empty(); });
}

// ------------------------------------------------------------------ run pass

void TRtfReport::RunPass()
{
    fEvaluator = std::make_unique<TExpressionEvaluator>(*this, fCompiled, fContext, *fValueOutput, Options());
    fEvaluator->SetWorkBudget(fWorkBudget);
    // The lookups are indexed by positions in the string pool. An index left from an earlier run
    // could mean another alias now, or a data set that is gone.
    fAliasLookups.clear();
    InstallRunWriters();
    fOutput.clear();
    OpenTemporaryOutput();
    // Room for the template, a quarter more and 1024 bytes, to avoid regrowing: a template of
    // 40000 bytes reserves 51024.
    fOutput.reserve(fScanner.Buffer().size() + fScanner.Buffer().size() / 4 + 1024);
    const std::string& buffer = fScanner.Buffer();
    const auto bufferSize = static_cast<std::int32_t>(buffer.size());
    fCompiled.Rewind();
    TRecord spare;
    for (;;) {
        // The output is checked against its limit (and moved to the file) in
        // steps of 64 KiB; a read past the last record raises "Unexpected end
        // of compiled template".
        if (fOutput.size() >= (1u << 16)) {
            CheckOutputSize();
            if (fTempFile)
                FlushOutput();
        }
        const TRecord& r = fCompiled.NextRecord(spare);
        // Every record read costs one step, also when it is read again in a loop, so a loop that
        // writes no output still adds to the count.
        fEvaluator->CountSteps(1);
        switch (r.Opcode) {
        case opStart:
        case opRowStart:
        case opRowEnd:
            break;
        case opEnd:
            // A break would leave the switch and not the loop around it.
            goto done;
        case opCopyText:
        case opCopyGroup: {
            // Positions are 1-based and the end is exclusive: from 6 to 11 copies the 5 bytes at
            // buffer offsets 5 to 9. The highest valid end is therefore bufferSize + 1.
            std::int32_t from = fCompiled.CopyStart;
            std::int32_t to = fCompiled.TemplatePos;
            if (from < 1)
                from = 1;
            if (to > bufferSize + 1)
                to = bufferSize + 1;
            // An empty or reversed range copies nothing; without the test a negative length would
            // become a huge size in the cast.
            if (to > from)
                fOutput.append(buffer.data() + (from - 1), static_cast<std::size_t>(to - from));
            break;
        }
        case opLiteral:
            fOutput += fCompiled.Str(r.Text);
            break;
        case opFontTable:
        case opColorTable:
        case opStyleSheet:
        case opInfo:
            // Notes where the segment lies in the output; the table itself is not written at this
            // point.
            MarkSegment(r.Opcode);
            break;
        case opVariable:
        case opNumber:
        case opString:
        case opBoolean:
        case opDate:
            RunField(r);
            break;
        case opDataFieldDot:
        case opDataFieldColon:
            RunDataSetField(r);
            break;
        case opExprStart:
            fEvaluator->RunExpression(r, fOutput);
            break;
        case opIf:
            RunIf(r);
            break;
        case opEndIf:
            RunEndIf(r);
            break;
        case opScan:
        case opScanWhile:
            RunScan(r);
            break;
        case opScanEntry:
            RunScanEntry(r);
            break;
        case opNext:
            RunNext(r);
            break;
        case opScanFooter:
        case opEndScan:
            RunScanEnd(r);
            break;
        default:
            throw EIOError("Unexpected record in compiled template");
        }
    }
done:
    // Covers what was added since the last 64 KiB step, and a small output that never reached one.
    CheckOutputSize();
    // The closing mark has to be set before the output is assembled or finished, on both paths
    // below.
    MarkSegment(skEnd);
    if (fTempFile) {
        FinishOutputFile();
        return;
    }
    std::string assembled;
    fScanner.Assemble(fOutput, assembled);
    // The raw output is no longer needed once assembled; freeing it here avoids holding both
    // copies while the result is written.
    std::string().swap(fOutput);
    WriteResult(assembled);
}

void TRtfReport::CheckOutputSize() const
{
    if (OutputPosition() > engine_limits::kMaxOutputSize)
        throw EIOError("Merged output too large (more than " + std::to_string(engine_limits::kMaxOutputSize) +
                       " bytes)");
}

// Writes variables and literals, which need no data set. RunPass sends the five opcodes handled
// below and no others.
void TRtfReport::RunField(const TRecord& r)
{
    const TRowContent& row = r.Row;
    const std::string& name = fCompiled.Str(row.Name);
    const std::string& formatting = fCompiled.Str(row.FormattingText);
    switch (r.Opcode) {
    case opVariable:
        if (FindVariable(name) > 0) {
            const std::string value = VariableByName(name).GetAsString();
            fValueOutput->WriteValue(fOutput, value, row.Format, formatting);
        } else if (Options().Contains(eoClearMissedFields)) {
            fOutput += formatting;
        } else {
            fOutput += fCompiled.Str(row.TagText);
        }
        return;
    case opNumber: {
        TReportVariable holder = TReportVariable::Local(this);
        holder.SetTextAndKind(name, vkNumber);
        // Reading the number and setting it again makes the holder produce the text, in place of
        // the spelling used in the tag. Dates below go the same way.
        holder.SetAsFloat(holder.GetAsFloat());
        fValueOutput->WriteValue(fOutput, holder.GetAsString(), row.Format, formatting);
        return;
    }
    case opString:
        fValueOutput->WriteValue(fOutput, name, row.Format, formatting);
        return;
    case opBoolean: {
        // A copy, because the default format set below must not change the record, which may run
        // again.
        TFormatSpec format = row.Format;
        if (format.FormatId == fmtNOFORMAT)
            format.FormatId = fmtFBOOL;
        fValueOutput->WriteValue(fOutput, name, format, formatting);
        return;
    }
    case opDate: {
        TReportVariable holder = TReportVariable::Local(this);
        holder.SetTextAndKind(name, vkDate);
        holder.SetAsDate(holder.GetAsDate());
        fValueOutput->WriteValue(fOutput, holder.GetAsString(), row.Format, formatting);
        return;
    }
    default:
        return;
    }
}

// The first run of a record finds the data set, the field and the way to write it, and notes them
// in the record; while that note stands, later runs go straight to the value.
void TRtfReport::RunDataSetField(const TRecord& r)
{
    // Read in place: a copy of the row just decoded would be loaded wider
    // than it was stored, which stalls the processor on every field.
    const TRowContent& row = r.Row;
    if (!r.RunLookedUp) {
        TDataSet* ds = FieldAliasDataSet(row.Alias);
        std::int32_t number = row.Number;
        bool missing = row.Missing != 0;
        if (!row.Resolved) {
            number = TRunContext::FindFieldNumber(ds, fCompiled.Str(row.Name));
            missing = number < 0;
            // Stores the number, or the fact that the field is missing, in the compiled template,
            // so that a record decoded anew need not search by name again.
            fCompiled.PatchField(r.Position, number, missing, true);
        }
        r.RunDataSet = ds;
        // No data set, a missing field and a number outside 0 to FieldCount - 1 all end as null
        // and take the same path below. A field that is not null thus implies a data set, which
        // the Eof call relies on.
        r.RunField = (ds && !missing && number >= 0 && number < ds->FieldCount()) ? ds->Fields(number) : nullptr;
        r.RunPlain = static_cast<std::uint8_t>(
            r.RunField ? TValueOutput::PlainFieldOf(r.RunField->DataType(), row.Format) : TValueOutput::TPlainField::No);
        r.RunLookedUp = true;
    }
    const std::string& formatting = fCompiled.Str(row.FormattingText);
    TField* field = r.RunField;
    if (!field) {
        if (Options().Contains(eoClearMissedFields))
            fOutput += formatting;
        else
            fOutput += fCompiled.Str(row.TagText);
        return;
    }
    if (r.RunDataSet->Eof()) {
        // Past the last row there is no value to read; a single blank stands in for it and the
        // formatting is kept.
        fOutput += ' ';
        fOutput += formatting;
        return;
    }
    // The short way for plain fields returns false when it has not written the value, and the
    // general method then does.
    if (fValueOutput->WritePlainFieldValue(fOutput, *field, static_cast<TValueOutput::TPlainField>(r.RunPlain),
                                           formatting))
        return;
    fValueOutput->WriteFieldValue(fOutput, *field, row.Format, formatting);
}

TDataSet* TRtfReport::FieldAliasDataSet(std::int32_t alias)
{
    // A negative index cannot address the table, so such an alias is resolved anew each time.
    if (alias < 0)
        return fContext.ResolveAlias(fCompiled.Str(alias));
    const auto index = static_cast<std::size_t>(alias);
    if (index >= fAliasLookups.size())
        fAliasLookups.resize(index + 1);
    TAliasLookup& lookup = fAliasLookups[index];
    if (!lookup.Done) {
        lookup.DataSet = fContext.ResolveAlias(fCompiled.Str(alias));
        // A flag of its own, because null is a valid outcome: an alias without a data set is
        // remembered as well and not searched again.
        lookup.Done = true;
    }
    return lookup.DataSet;
}

void TRtfReport::WriteResult(const std::string& assembled)
{
    if (fStreamMode && fStream) {
        // Flags left from earlier use, such as end of file after reading, would make the seek and
        // the write fail.
        fStream->clear();
        fStream->seekp(0);
        fStream->write(assembled.data(), static_cast<std::streamsize>(assembled.size()));
        fStream->flush();
        // The outcome must be taken before clear() wipes it. The stream is then rewound for
        // reading and writing, also when the write failed.
        const bool bad = !*fStream;
        fStream->clear();
        fStream->seekp(0);
        fStream->seekg(0);
        if (bad)
            throw EIOError("Can't write report results to stream");
        return;
    }
    namespace fs = std::filesystem;
    const fs::path target = platform::PathFromUtf8(OutFile());
    if (engine_files::IsSpecialFile(target)) {
        // A device or a FIFO takes the whole result in place, never replaced.
        if (!engine_files::WriteSpecialFile(target, assembled))
            throw EIOError("Can't write file " + OutFile());
        return;
    }
    // Written whole or not at all: a temporary file beside the result, then renamed.
    fs::path temp;
    {
        // Being in the target's own directory, the file can be renamed without crossing to another
        // file system.
        std::FILE* out = engine_files::CreateTempBeside(target, temp);
        if (!out)
            throw EIOError("Can't create file " + text::Utf8ToCp1252Lossy(OutFile()));
        bool ok = std::fwrite(assembled.data(), 1, assembled.size(), out) == assembled.size();
        // fclose comes first in the expression so that the file is closed even after a failed
        // write. It also flushes what is still buffered, so a full disk may show up only here.
        ok = std::fclose(out) == 0 && ok;
        if (!ok) {
            std::error_code ec;
            fs::remove(temp, ec);
            throw EIOError("Can't write file " + text::Utf8ToCp1252Lossy(OutFile()));
        }
    }
    std::error_code ec;
    platform::RenameReplacing(temp, target, ec);
    if (ec) {
        // The temporary file is removed when the rename fails, so that no stray file stays beside
        // the result.
        fs::remove(temp, ec);
        throw EIOError("Can't create file " + text::Utf8ToCp1252Lossy(OutFile()));
    }
}

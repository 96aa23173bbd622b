#pragma once
// TRtfReport: the template engine component as the host sees it. The host
// sets variables, InFile and OutFile, and calls an execute operation with the
// data sets of the run; the component reads the template, compiles it into
// records (checking the statement structure), runs the records and writes
// the result with regenerated header tables.
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <iosfwd>
#include <memory>
#include <string>
#include <vector>

#include "engine/base_rtf_report.h"
#include "engine/limits.h"
#include "engine/run_context.h"
#include "engine/table_rows.h"

class TDataSet;
struct TImageFormat;
class TExpressionCompiler;
class TExpressionEvaluator;
class TValueOutput;
struct TRecord;

class TRtfReport : public TBaseRtfReport {
public:
    using TNotifyEvent = std::function<void(TRtfReport* Sender)>;
    using TScanEvent = std::function<void(TScanInfo* ScanInfo)>;
    // FormatIndex: the image format index of the field's FIMG (0 by
    // default); the handler may change the picture's size and border.
    using TOnImageFormat = std::function<void(int FormatIndex, TImageFormat& ImageFormat)>;
    // Opens a file with the desktop's handler; returns a shell result (above
    // 32 on success, else a code of the shell's error table).
    using TShellOpener = std::function<int(const std::string& fileName, int showCommand)>;

    TRtfReport();
    ~TRtfReport() override;

    // --- published properties
    bool DisableControls() const { return fDisableControls; }
    void SetDisableControls(bool value) { fDisableControls = value; }
    // The work a run's expressions may do: function calls and the characters
    // their string arguments and results hold (engine_limits::kMaxRunWork
    // unless set lower, as fuzzing does). A run past it fails with
    // EIllegalFunctionUse "Work limit of the run exceeded (...)".
    std::int64_t WorkBudget() const { return fWorkBudget; }
    void SetWorkBudget(std::int64_t budget) { fWorkBudget = budget; }
    TNotifyEvent OnFinished;
    TScanEvent OnScanBefore;
    TScanEvent OnScanRecord;
    TScanEvent OnScanEof;
    TOnImageFormat OnImageFormat;

    // --- execute operations
    virtual void ProcessToFile(const std::vector<TDataSet*>& dataSets);
    virtual void ProcessAndOpen(const std::vector<TDataSet*>& dataSets, int showCommand = 1);
    // The result is written into the stream from its start (the stream is not
    // truncated); the stream is left positioned at its start.
    virtual void ProcessToStream(const std::vector<TDataSet*>& dataSets, std::iostream& stream);

    // Runs the compile pass only over InFile and returns every error it
    // raises as "<ExceptionClass>: <message>" (empty when the template is
    // sound). Unlike a run, the pass goes on after a tag that fails, so one
    // check reports all of them; a template that cannot be read gives one.
    std::vector<std::string> CheckTemplate();

    bool Success() const { return fSuccess; }
    const std::string& LastError() const { return fLastError; }

    // The shell open of ProcessAndOpen; the default starts the desktop's handler.
    void SetShellOpener(TShellOpener opener) { fShellOpener = std::move(opener); }
    static int DefaultShellOpener(const std::string& fileName, int showCommand);
    // The text of the shell error table for a result of 32 or less.
    static std::string ShellErrorText(int result);

    // The run context of the current run (evaluator, tests).
    TRunContext& Context() { return fContext; }

protected:
    bool Executing() const override { return fExecuting; }
    // Prepares the run and runs the two passes (releases the run state on every path).
    virtual void RunPasses();

private:
    enum class TMode { File, Open, Stream };
    void Execute(const std::vector<TDataSet*>& dataSets, TMode mode, std::iostream* stream, int showCommand);
    void StartRun();
    void CompilePass();
    void RunPass();
    void ReleaseRun();
    void WriteResult(const std::string& assembled);

    // compile pass
    void CompileTag(const std::string& body);
    void CompileField(const std::string& body, const std::string& expression, const std::string& formatting,
                      const struct TTagClass& cls);
    void CompileIf(const std::string& expression, const std::string& formatting);
    void CompileElse(const std::string& expression, const std::string& formatting);
    void CompileElsif(const std::string& expression, const std::string& formatting);
    void CompileEndIf(const std::string& expression, const std::string& formatting);
    void CompileCondition(const std::string& item, std::uint16_t block);
    std::string ParagraphCheck();
    // Refuses a statement that would open newBlocks blocks and leave the
    // nesting newLevels deeper, beyond the engine's limits (limits.h).
    void CheckBlockLimits(bool scan, const std::string& expression, int newBlocks, int newLevels);
    // scans (rtf_report_scans.cpp)
    void CompileScan(const std::string& expression, const std::string& formatting);
    void CompileScanEntry(const std::string& expression, const std::string& formatting);
    void CompileScanFooter(const std::string& expression, const std::string& formatting);
    void CompileEndScan(const std::string& expression, const std::string& formatting);
    void CompileScanItems(const std::vector<std::string>& items, std::size_t first, const std::string& expression);
    void CompileScanCondition(const std::string& condition, std::uint16_t block);
    // The table rows of the template, mapped the first time a scan asks.
    const TTableRows& TableRows();
    // The row whose first cell a SCAN tag (at the scanner's tag start) opens,
    // or -1; the copy record that ends with the tag is the last one written.
    int RowScanCandidate();
    // At the scan's ENDSCAN (the scanner just after its tag): when it closes
    // the last cell of the row whose first cell the SCAN opened, makes the
    // block a row scan and returns true with the end of the row.
    bool CloseRowScan(TScanInfo& block, std::int32_t& rowEnd, std::int32_t& rowWord);
    // The block of a SCAN or ENDSCAN record when it is a row scan, else null:
    // the braces of its row count with those of the record's texts.
    const TScanInfo* RowScanOf(const TRecord& r);

    // run pass
    void RunField(const TRecord& r);
    void RunDataSetField(const TRecord& r);
    // The data set that a data-set field's alias (a pool string) names,
    // looked up once per pass: the data sets do not change during a pass.
    TDataSet* FieldAliasDataSet(std::int32_t alias);
    void RunIf(const TRecord& r);
    void RunEndIf(const TRecord& r);
    void SkipToMatchingEndIf(TRecord& endif);
    void ComputeBraceResidue(TScanInfo& block, const TRecord& opening);
    void RunScan(const TRecord& r);
    void RunScanEntry(const TRecord& r);
    void RunNext(const TRecord& r);
    void RunScanEnd(const TRecord& r);
    TScanInfo& ScanBlockOf(const TRecord& r);
    bool ScanHasRecord(const TScanInfo& block) const;
    bool ScanContinues(const TScanInfo& block) const;
    void SkipScan(TRecord& endscan);
    // Counts one more repetition of a scan; raises when the scan, or all
    // scans of the run together, went past their limits (limits.h).
    void CountScanRepetition(TScanInfo& block);
    // Raises when the output of the run has outgrown its limit (limits.h).
    void CheckOutputSize() const;
    void ComputeScanBraces(TScanInfo& block);
    // Connects the picture and RTF fragment writers of the run (rtf_report_output.cpp).
    void InstallRunWriters();
    // The output of a run to a file (not in stream mode): a new file beside
    // the result, to which the run pass moves its output buffer in chunks and
    // the regenerated header tables at their places; at the end it takes the
    // result's name (rtf_report_output.cpp).
    void OpenTemporaryOutput();
    void FlushOutput();
    void CloseTemporaryOutput();
    std::int64_t OutputPosition() const { return fFlushed + static_cast<std::int64_t>(fOutput.size()); }
    // A header marker or the end: an output segment, and in the file the
    // tables that follow it.
    void MarkSegment(int kind);
    void FinishOutputFile();
    void RewriteTables();  // the tables changed during the run

    bool fDisableControls = true;
    bool fSuccess = false;
    std::string fLastError = "No errors.";
    bool fExecuting = false;
    bool fStreamMode = false;
    std::iostream* fStream = nullptr;
    std::vector<TDataSet*> fDataSets;
    TRunContext fContext;
    TShellOpener fShellOpener;

    // run state
    std::string fOutput;  // temporary output (the part not yet moved to the temporary file)
    std::FILE* fTempFile = nullptr;
    std::filesystem::path fTempName;  // the run's output file, until it takes the result's name
    std::int64_t fFlushed = 0;  // bytes of output already in the file (tables not counted)
    std::vector<std::string> fTablesWritten;  // the tables written after each segment
    std::unique_ptr<TValueOutput> fValueOutput;
    std::unique_ptr<TExpressionCompiler> fCompiler;
    std::unique_ptr<TExpressionEvaluator> fEvaluator;
    std::int64_t fRunRepetitions = 0;  // repetitions of all scans of the run
    std::int64_t fWorkBudget = engine_limits::kMaxRunWork;
    struct TAliasLookup {
        bool Done = false;
        TDataSet* DataSet = nullptr;
    };
    std::vector<TAliasLookup> fAliasLookups;  // by pool index, for the current pass
    TTableRows fTableRows;
    bool fTableRowsMapped = false;
    bool fCheckOnly = false;
    std::vector<std::string> fCheckMessages;
};

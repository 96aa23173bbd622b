#pragma once
// The run context shared by the template processor and the expression
// evaluator during one run: the data sets of the run with their aliases, the
// lookup of a data-set field, the block register (TScans, one TScanInfo per
// IF, ELSE, ELSIF or SCAN construct) and the condition register.
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

class TDataSet;
class TField;
class TScans;

// Block kinds.
constexpr int bkScan = 0;
constexpr int bkIf = 4;
constexpr int bkElse = 5;
constexpr int bkElsif = 7;

// One block. Made when its opening statement is compiled; lives until the end
// of the run; found through the block number stored in the records.
class TScanInfo {
public:
    TScans* Owner = nullptr;
    int Kind = bkIf;
    std::uint16_t Number = 0;   // position in the register, from 1
    std::uint16_t Level = 0;    // nesting depth when opened
    std::int64_t StartRecordPos = 0;   // record position of the opening record
    std::int32_t StartTemplatePos = 0; // template position after its tag
    bool Done = false;
    bool FirstPass = true;
    bool SavedCondition = false;
    bool BracesComputed = false;
    std::string BraceResidue;
    // The conditional construct (block number of its IF) a conditional block
    // belongs to; ELSE and ELSIF blocks inherit it.
    std::uint16_t Construct = 0;

    // Scan blocks only.
    std::int64_t LoopRecordPos = 0;
    std::int32_t LoopTemplatePos = 0;
    bool EntryPresent = false;
    std::int64_t FooterRecordPos = 0;
    std::int32_t FooterTemplatePos = 0;
    bool FooterPresent = false;
    TDataSet* DataSet = nullptr;
    bool Page = false;
    bool NoEof = false;
    bool HasCondition = false;
    std::string Condition;
    int BraceBalance = 0;
    std::string Expression;          // the SCAN tag's expression (messages)
    std::int64_t Repetitions = 0;    // repetitions since the scan last started

    // Where the scan's statements stand in the template (positions of the
    // opening delimiters; 0 while the scan is not closed), for the check.
    std::int32_t ScanTagPos = 0;
    std::int32_t ScanTagEnd = 0;     // just after the SCAN tag's closing delimiter
    std::int32_t EndScanTagPos = 0;
    // A row scan: the SCAN opens the first cell of a table row and its
    // ENDSCAN closes the same row's last cell, so every repetition is the
    // whole row. The row's text before the SCAN tag (from its row definition)
    // and after the ENDSCAN tag (up to and including \row) is not copied by
    // copy records: the run pass writes it around every repetition.
    bool RowScan = false;
    std::string RowPrefix;
    std::string RowSuffix;
    // Compile pass: the row whose first cell the SCAN opens (-1: none) and
    // the copy record that ends with the SCAN tag.
    int RowCandidate = -1;
    std::int64_t RowCopyRecordPos = -1;
    std::string ScanFormatting;      // the SCAN tag's formatting text
};

// The block register.
class TScans {
public:
    explicit TScans(void* owner = nullptr) : fOwner(owner) {}

    void* Owner() const { return fOwner; }

    // Opens a block: it gets the next number and becomes the innermost block.
    TScanInfo& Open(int kind, std::int64_t recordPos, std::int32_t templatePos);
    // Closes the innermost block; at depth 0 the maximum depth and the stack are cleared.
    void CloseInnermost();

    std::uint16_t Count() const { return static_cast<std::uint16_t>(fBlocks.size()); }
    std::uint16_t InnermostNumber() const { return fStack.empty() ? 0 : fStack.back(); }
    TScanInfo* Innermost();
    std::uint16_t Depth() const { return fDepth; }
    std::uint16_t MaxDepth() const { return fMaxDepth; }
    // Block n (1-based) or null.
    TScanInfo* Block(std::uint16_t number)
    {
        if (number == 0 || number > fBlocks.size())
            return nullptr;
        return fBlocks[number - 1].get();
    }
    std::uint16_t CurrentNumber() const { return fCurrent; }
    TScanInfo* Current() { return Block(fCurrent); }
    // Makes block n current; the depth becomes n's nesting level (0 for n = 0).
    void MakeCurrent(std::uint16_t number)
    {
        fCurrent = number;
        const TScanInfo* b = Block(number);
        fDepth = b ? b->Level : 0;
    }

    // Implicit levels that ELSIF statements opened in a conditional construct.
    void CountImplicitLevel(std::uint16_t construct) { ++fImplicit[construct]; }
    int TakeImplicitLevels(std::uint16_t construct);

    void Clear();

private:
    void* fOwner;
    std::vector<std::unique_ptr<TScanInfo>> fBlocks;
    std::vector<std::uint16_t> fStack;
    std::uint16_t fDepth = 0;
    std::uint16_t fMaxDepth = 0;
    std::uint16_t fCurrent = 0;
    std::map<std::uint16_t, int> fImplicit;
};

// Data sets of a run, their aliases, and the condition register.
class TRunContext {
public:
    // Fills the data-set list and the alias list (NAME=index, NAME the
    // upper-cased component name) and empties the block register.
    void Prepare(const std::vector<TDataSet*>& dataSets);
    // Clears the data-set list, the alias list and the block register.
    void Clear();

    const std::vector<TDataSet*>& DataSets() const { return fDataSets; }
    const std::vector<std::pair<std::string, int>>& Aliases() const { return fAliases; }
    bool HasOneLetterName() const { return fOneLetterName; }

    // The data set an alias names, or null.
    TDataSet* ResolveAlias(std::string_view alias) const;
    // Number of the field a data-set field tag names in dataSet ("(n)" or a
    // name, ignoring case), or -1 when there is none.
    static int FindFieldNumber(const TDataSet* dataSet, std::string_view name);
    // Alias resolution and field lookup together; null when not found.
    TField* FindDataSetField(std::string_view alias, std::string_view name, int* number = nullptr) const;

    bool Condition() const { return fCondition; }
    void SetCondition(bool value) { fCondition = value; }

    TScans& Scans() { return fScans; }
    const TScans& Scans() const { return fScans; }

private:
    std::vector<TDataSet*> fDataSets;
    std::vector<std::pair<std::string, int>> fAliases;
    bool fOneLetterName = false;
    bool fCondition = false;
    TScans fScans;
};

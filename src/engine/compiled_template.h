#pragma once
// The compiled template of one run: the record stream that the compile pass
// writes and the run pass reads, and the string pool its string operands
// point into.
//
// Record layout (all integers 32-bit little-endian, block numbers 16-bit):
//   opcode | template position | operand length (= operand bytes + 4) |
//   operands | back-link (stream offset where the previous record ended)
//
// Reading a record makes the template read position before the read the copy
// start, and the record's template position the new template read position;
// a copy record therefore copies the template bytes [CopyStart, TemplatePos)
// (positions are 1-based, as the template reader counts them).
#include <cstdint>
#include <string>
#include <vector>

#include "engine/expressions/formats.h"

class TDataSet;
class TField;

// Opcodes of the instruction set.
constexpr std::int32_t opStart = -9999;
constexpr std::int32_t opEnd = -10000;
constexpr std::int32_t opCopyText = -5;
constexpr std::int32_t opCopyGroup = -10;
constexpr std::int32_t opRowStart = -6;   // table-row start marker, no effect on the output
constexpr std::int32_t opRowEnd = -7;     // table-row end marker, no effect on the output
constexpr std::int32_t opFontTable = -17;
constexpr std::int32_t opColorTable = -18;
constexpr std::int32_t opStyleSheet = -19;
constexpr std::int32_t opInfo = -20;
constexpr std::int32_t opLiteral = -16;
constexpr std::int32_t opVariable = 0;
constexpr std::int32_t opNumber = 2;
constexpr std::int32_t opString = 3;
constexpr std::int32_t opBoolean = 4;
constexpr std::int32_t opDate = 5;
constexpr std::int32_t opDataFieldDot = -1;    // alias.field
constexpr std::int32_t opDataFieldColon = -2;  // alias:field
constexpr std::int32_t opExprStart = -13;
constexpr std::int32_t opExprEnd = -14;
constexpr std::int32_t opCall = -15;
constexpr std::int32_t opIf = -23;
constexpr std::int32_t opEndIf = -24;
constexpr std::int32_t opScan = -3;
constexpr std::int32_t opScanWhile = -21;
constexpr std::int32_t opScanEntry = -11;
constexpr std::int32_t opScanFooter = -12;
constexpr std::int32_t opEndScan = -4;
constexpr std::int32_t opNext = -22;
constexpr std::int32_t opSpare = -26;  // reserved two-byte record, never written

// True for the opcodes whose operand is a field entry without anything else.
inline bool IsFieldOpcode(std::int32_t op)
{
    return op == opVariable || op == opNumber || op == opString || op == opBoolean || op == opDate ||
           op == opDataFieldDot || op == opDataFieldColon;
}

// The string pool: one entry per append, no sharing. An index outside the
// pool reads as the empty string.
class TStringPool {
public:
    std::int32_t Add(std::string s);
    const std::string& Get(std::int32_t index) const
    {
        if (index < 0 || index >= Count())
            return Empty();
        return fStrings[static_cast<std::size_t>(index)];
    }
    std::int32_t Count() const { return static_cast<std::int32_t>(fStrings.size()); }
    void Clear() { fStrings.clear(); }

private:
    static const std::string& Empty();
    std::vector<std::string> fStrings;
};

// Field entry (TRowContent): operand of field records and expression starts.
// Strings are pool indexes. Serialised size: 38 bytes.
struct TRowContent {
    std::int32_t TagText = -1;         // fields: "\\" + body + "\\"
    std::int32_t Alias = -1;           // data-set fields: alias; empty otherwise
    std::int32_t Name = -1;            // variable name, constant text, field name or expression text
    std::int32_t FormattingText = -1;  // RTF typed inside the tag
    TFormatSpec Format;                // format id, width, decimals
    std::uint8_t Kind = 1;       // 1 fields, 0 expression starts
    std::int32_t Number = -1;    // fields: data-set field number; expression starts: function id
    std::uint8_t Missing = 1;    // fields: 1 until the data-set field was found
    std::int32_t Resolved = 0;   // fields: 1 once looked up; expression starts: 1
};

// The five integers of a call record.
struct TCallRecord {
    std::int32_t FunctionId = 0;
    std::int32_t ArgCount = 0;
    std::int32_t IifSequence = 0;   // sequence number of the parent IIF, 0 otherwise
    std::int32_t ArgPosition = 0;   // position among the parent's arguments (0-based)
    std::int32_t ParentId = 0;      // function id of the parent, 0 at the top
};

// One record as read back, decoded by opcode. Only the members of the
// record's kind are meaningful.
struct TRecord {
    std::int32_t Opcode = 0;
    std::int32_t TemplatePos = 0;     // template position stored in the record
    std::int32_t OperandLength = 0;
    std::int64_t Position = 0;        // stream offset of the record's start
    TRowContent Row;                  // field records, expression start
    bool OutputFlag = false;          // expression start
    bool ConditionFlag = false;       // expression start
    std::uint16_t Block = 0;          // expression start, statements, NEXT
    TCallRecord Call;                 // call
    std::int32_t Text = -1;           // statements: formatting text; literal: its string
    std::int32_t Trailing = -1;       // statements: trailing formatting text
    std::int32_t ElseFlag = 0;        // IF: 1 for the ELSE part
    // Data-set field records: what the run pass found for the record the
    // first time (its data set and field; null where there is none), noted
    // on the decoded record only, so that a loop looks them up once.
    mutable bool RunLookedUp = false;
    mutable std::uint8_t RunPlain = 0;  // how the field is written (TValueOutput::TPlainField)
    mutable TDataSet* RunDataSet = nullptr;
    mutable TField* RunField = nullptr;
};

class TCompiledTemplate {
public:
    TCompiledTemplate();

    TStringPool& Pool() { return fPool; }
    const TStringPool& Pool() const { return fPool; }
    const std::string& Str(std::int32_t index) const { return fPool.Get(index); }

    // Empties stream and pool (1000 bytes reserved) and writes the start record.
    void Begin(std::int32_t templatePos = 1);

    // --- writers (the template position is the reader's current read position)
    void WriteSimple(std::int32_t opcode, std::int32_t templatePos);  // records without operands
    // Extends the last record when it is a copy-text record, else writes one.
    void WriteCopy(std::int32_t templatePos);
    void WriteCopyGroup(std::int32_t templatePos) { WriteSimple(opCopyGroup, templatePos); }
    void WriteLiteral(std::int32_t templatePos, std::string text);
    void WriteField(std::int32_t opcode, std::int32_t templatePos, const TRowContent& row);
    void WriteExpressionStart(std::int32_t templatePos, const TRowContent& row, bool output, bool condition,
                              std::uint16_t block);
    void WriteExpressionEnd(std::int32_t templatePos) { WriteSimple(opExprEnd, templatePos); }
    void WriteCall(std::int32_t templatePos, const TCallRecord& call);
    // SCAN, SCAN with condition, SCANENTRY, SCANFOOTER, ENDSCAN, ENDIF.
    void WriteStatement(std::int32_t opcode, std::int32_t templatePos, std::string text, std::string trailing,
                        std::uint16_t block);
    void WriteIf(std::int32_t templatePos, std::string text, std::string trailing, std::uint16_t block,
                 std::int32_t elseFlag);
    void WriteNext(std::int32_t templatePos, std::uint16_t block);

    std::int32_t LastOpcode() const { return fLastOpcode; }
    std::int64_t LastEnd() const { return fLastEnd; }
    // Stream offset of the last record written, and the template position of
    // the record before it: a copy-text record written last copies the
    // template bytes [LastCopyStart(), its template position).
    std::int64_t LastStart() const { return fLastStart; }
    std::int32_t LastCopyStart() const { return fPrevTemplatePos; }
    std::int32_t LastTemplatePos() const { return fLastTemplatePos; }
    // Rewrites the template position of the record at recordPosition (a copy
    // record then ends there), before the run pass reads the stream.
    void PatchTemplatePos(std::int64_t recordPosition, std::int32_t templatePos);
    std::int64_t Size() const { return static_cast<std::int64_t>(fData.size()); }
    const std::string& Bytes() const { return fData; }

    // --- reading
    // Position 0, last opcode := start, last end := 0; template position 1.
    void Rewind();
    std::int64_t Position() const { return fPos; }
    // Moves to a saved record position (the next ReadRecord rereads it).
    void Seek(std::int64_t position);
    bool AtEnd() const { return fPos >= Size(); }
    // Reads and decodes the record at the current position. Throws EIOError
    // on a truncated stream.
    void ReadRecord(TRecord& record) { record = NextRecord(record); }
    // The same without a copy where it can be: the decoded records are kept
    // (so that a loop's body is decoded once, not on every repetition), and
    // the kept one is handed out, valid until the stream is written or
    // cleared; a record that is not kept is decoded into spare.
    const TRecord& NextRecord(TRecord& spare)
    {
        // Inline for the common case, the kept record that follows the last.
        if (fCursor < fKeptCount) {
            const TRecord& kept = fKeptData[fCursor];
            if (kept.Position == fPos) {
                ++fCursor;
                return Take(kept);
            }
        }
        return NextRecordOutOfLine(spare);
    }
    // Reads the record's header and passes over its operands.
    std::int32_t SkipRecord();
    // Rewrites number, missing and resolved of the field entry of the record
    // at recordPosition (a field record or an expression start).
    void PatchField(std::int64_t recordPosition, std::int32_t number, bool missing, bool resolved);

    // Template positions of the run pass (1-based).
    std::int32_t TemplatePos = 1;
    std::int32_t CopyStart = 1;

    // Releases stream and pool.
    void Clear();

private:
    void Put32(std::int32_t v);
    void Put16(std::uint16_t v);
    void Put8(std::uint8_t v);
    void PutRow(const TRowContent& row);
    std::int32_t Get32();
    std::uint16_t Get16();
    std::uint8_t Get8();
    void GetRow(TRowContent& row);
    void BeginRecord(std::int32_t opcode, std::int32_t templatePos, std::int32_t operandBytes);
    void EndRecord(std::int32_t opcode);
    // Raises when fewer than bytes remain; inline, as every record read asks.
    void Need(std::int64_t bytes) const
    {
        if (fPos + bytes > Size())
            ThrowTruncated();
    }
    [[noreturn]] static void ThrowTruncated();
    // Decodes the record at the current position from the stream's bytes.
    void DecodeRecord(TRecord& r);
    // The kept record that starts at position, or null.
    const TRecord* KeptAt(std::int64_t position);
    void MakeKept();
    const TRecord& NextRecordOutOfLine(TRecord& spare);
    // Moves the read position past a kept record, as reading it does.
    const TRecord& Take(const TRecord& kept)
    {
        CopyStart = TemplatePos;
        TemplatePos = kept.TemplatePos;
        fPos = kept.Position + 12 + kept.OperandLength;
        fLastOpcode = kept.Opcode;
        fLastEnd = fPos;
        return kept;
    }
    void Forget()
    {
        fKept.clear();
        fKeptData = nullptr;
        fKeptCount = 0;
        fKeptMade = false;
        fCursor = 0;
        fFound = 0;
        fLastSeekBack = -1;
    }

    std::string fData;
    std::int64_t fPos = 0;
    std::int64_t fLastEnd = 0;
    std::int64_t fLastStart = 0;
    std::int32_t fLastOpcode = opStart;
    std::int32_t fLastTemplatePos = 1;  // template position of the last record written
    std::int32_t fPrevTemplatePos = 1;  // and of the record before it
    TStringPool fPool;
    // The decoded records, in stream order from the first: made once the
    // stream is read again and again (a seek back to where an earlier seek
    // back went: a loop), and not grown afterwards, so that a record handed
    // out stays where it is; a stream read once is decoded as it is read.
    // They end where a record cannot be decoded, or at kMaxKept records (a
    // stream of many megabytes); the records past that are decoded when read.
    std::vector<TRecord> fKept;
    const TRecord* fKeptData = nullptr;  // fKept's records and their count, as
    std::size_t fKeptCount = 0;          // the inline read looks at them
    bool fKeptMade = false;
    std::size_t fCursor = 0;  // the kept record expected at the current position
    // The last kept record found by a search: a loop seeks back to the same
    // record on every repetition.
    std::size_t fFound = 0;
    std::int64_t fLastSeekBack = -1;  // where the last seek back went
};

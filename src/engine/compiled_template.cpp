/*
 * Stores a compiled template as a byte string of records and reads it back; texts go to a string
 * pool and the records carry their indexes. Begin starts the stream, and the Write methods append
 * through BeginRecord and EndRecord. Rewind, Seek, decoding and SkipRecord share one read
 * position, together with the template position that marks where copied text starts. Repeated
 * jumps back make the class decode the stream into fKept, from which later reads are served.
 * Appending and position patches call Forget first, while PatchField updates the bytes and the
 * decoded copy together.
 */
#include "engine/compiled_template.h"

#include <cstring>

#include "engine/errors.h"

namespace {
// What PutRow writes: nine 32-bit values and two single bytes, 9 * 4 + 2 = 38. It goes into the
// record length, so it must change together with PutRow and GetRow.
constexpr std::int32_t kRowBytes = 38;
// 16 + 12 + 1 = 29 is where Number starts; the nine bytes PatchField writes from there end exactly
// at 38.
constexpr std::int32_t kRowPatchOffset = 29;  // four indexes, format, kind
// Records past this count are not kept and are decoded again at each read.
constexpr std::size_t kMaxKept = std::size_t(1) << 20;
const std::string kEmpty;
} // namespace

// Indexes count from 0, and equal texts get separate entries.
std::int32_t TStringPool::Add(std::string s)
{
    fStrings.push_back(std::move(s));
    return static_cast<std::int32_t>(fStrings.size() - 1);
}

const std::string& TStringPool::Empty()
{
    return kEmpty;
}

TCompiledTemplate::TCompiledTemplate() = default;

void TCompiledTemplate::Clear()
{
    Forget();
    // The swap gives the buffer's memory back, which clear() need not do.
    std::string().swap(fData);
    fPool.Clear();
    fPos = 0;
    fLastEnd = 0;
    fLastStart = 0;
    fLastOpcode = opStart;
    fLastTemplatePos = 1;
    fPrevTemplatePos = 1;
    TemplatePos = 1;
    CopyStart = 1;
}

void TCompiledTemplate::Begin(std::int32_t templatePos)
{
    Clear();
    fData.reserve(1000);
    WriteSimple(opStart, templatePos);
}

// Written byte by byte, low byte first, so the format does not depend on the machine; -1 becomes
// four FF bytes.
void TCompiledTemplate::Put32(std::int32_t v)
{
    const auto u = static_cast<std::uint32_t>(v);
    const char b[4] = {static_cast<char>(u & 0xFF), static_cast<char>((u >> 8) & 0xFF),
                       static_cast<char>((u >> 16) & 0xFF), static_cast<char>((u >> 24) & 0xFF)};
    fData.append(b, 4);
}

void TCompiledTemplate::Put16(std::uint16_t v)
{
    const char b[2] = {static_cast<char>(v & 0xFF), static_cast<char>((v >> 8) & 0xFF)};
    fData.append(b, 2);
}

void TCompiledTemplate::Put8(std::uint8_t v) { fData.push_back(static_cast<char>(v)); }

// GetRow reads the same order and widths. Missing takes one byte but Resolved takes four.
void TCompiledTemplate::PutRow(const TRowContent& row)
{
    Put32(row.TagText);
    Put32(row.Alias);
    Put32(row.Name);
    Put32(row.FormattingText);
    Put32(row.Format.FormatId);
    Put32(row.Format.Width);
    Put32(row.Format.Decimals);
    Put8(row.Kind);
    Put32(row.Number);
    Put8(row.Missing);
    Put32(row.Resolved);
}

// operandBytes must equal what the caller puts before EndRecord. The stored length adds 4 for the
// back-link: a literal has 4 operand bytes, so length 8 and 12 + 8 = 20 bytes in all.
void TCompiledTemplate::BeginRecord(std::int32_t opcode, std::int32_t templatePos, std::int32_t operandBytes)
{
    Forget();
    fLastStart = Size();
    fPrevTemplatePos = fLastTemplatePos;
    fLastTemplatePos = templatePos;
    Put32(opcode);
    Put32(templatePos);
    Put32(operandBytes + 4);
}

// The back-link holds the end of the record before. After Begin the opStart record fills bytes 0
// to 15 with link 0, and the next record stores 16.
void TCompiledTemplate::EndRecord(std::int32_t opcode)
{
    Put32(static_cast<std::int32_t>(fLastEnd));
    fLastEnd = Size();
    fLastOpcode = opcode;
}

void TCompiledTemplate::WriteSimple(std::int32_t opcode, std::int32_t templatePos)
{
    BeginRecord(opcode, templatePos, 0);
    EndRecord(opcode);
}

void TCompiledTemplate::WriteCopy(std::int32_t templatePos)
{
    // Two copies in a row become one: a copy up to 50 followed by one up to 80 is stored as a
    // single copy up to 80. The size test makes sure that the last record handled is the tail of
    // the stream, since reading also changes fLastOpcode and fLastEnd.
    if (fLastOpcode == opCopyText && fLastEnd == Size()) {
        Forget();
        const auto u = static_cast<std::uint32_t>(templatePos);
        // Four bytes in, past the opcode, lies the template position.
        char* p = fData.data() + fLastStart + 4;
        p[0] = static_cast<char>(u & 0xFF);
        p[1] = static_cast<char>((u >> 8) & 0xFF);
        p[2] = static_cast<char>((u >> 16) & 0xFF);
        p[3] = static_cast<char>((u >> 24) & 0xFF);
        fLastTemplatePos = templatePos;
        return;
    }
    WriteSimple(opCopyText, templatePos);
}

void TCompiledTemplate::PatchTemplatePos(std::int64_t recordPosition, std::int32_t templatePos)
{
    // Tests just that a 12-byte header fits there; the caller must pass the start of a record.
    if (recordPosition < 0 || recordPosition + 12 > Size())
        throw EIOError("Invalid position in compiled template");
    Forget();
    const auto u = static_cast<std::uint32_t>(templatePos);
    char* p = fData.data() + recordPosition + 4;
    p[0] = static_cast<char>(u & 0xFF);
    p[1] = static_cast<char>((u >> 8) & 0xFF);
    p[2] = static_cast<char>((u >> 16) & 0xFF);
    p[3] = static_cast<char>((u >> 24) & 0xFF);
    if (recordPosition == fLastStart)
        fLastTemplatePos = templatePos;
}

void TCompiledTemplate::WriteLiteral(std::int32_t templatePos, std::string text)
{
    const std::int32_t idx = fPool.Add(std::move(text));
    BeginRecord(opLiteral, templatePos, 4);
    Put32(idx);
    EndRecord(opLiteral);
}

void TCompiledTemplate::WriteField(std::int32_t opcode, std::int32_t templatePos, const TRowContent& row)
{
    BeginRecord(opcode, templatePos, kRowBytes);
    PutRow(row);
    EndRecord(opcode);
}

// The row comes first, as in a field record, so PatchField's offset holds here too. The two flags
// and the block add 4 + 4 + 2 = 10 bytes.
void TCompiledTemplate::WriteExpressionStart(std::int32_t templatePos, const TRowContent& row, bool output,
                                             bool condition, std::uint16_t block)
{
    BeginRecord(opExprStart, templatePos, kRowBytes + 10);
    PutRow(row);
    Put32(output ? 1 : 0);
    Put32(condition ? 1 : 0);
    Put16(block);
    EndRecord(opExprStart);
}

void TCompiledTemplate::WriteCall(std::int32_t templatePos, const TCallRecord& call)
{
    BeginRecord(opCall, templatePos, 20);
    Put32(call.FunctionId);
    Put32(call.ArgCount);
    Put32(call.IifSequence);
    Put32(call.ArgPosition);
    Put32(call.ParentId);
    EndRecord(opCall);
}

void TCompiledTemplate::WriteStatement(std::int32_t opcode, std::int32_t templatePos, std::string text,
                                       std::string trailing, std::uint16_t block)
{
    const std::int32_t t1 = fPool.Add(std::move(text));
    const std::int32_t t2 = fPool.Add(std::move(trailing));
    BeginRecord(opcode, templatePos, 10);
    Put32(t1);
    Put32(t2);
    Put16(block);
    EndRecord(opcode);
}

// The else flag follows the block and makes the operands 14 bytes instead of WriteStatement's 10,
// so DecodeRecord has a separate case for opIf.
void TCompiledTemplate::WriteIf(std::int32_t templatePos, std::string text, std::string trailing,
                                std::uint16_t block, std::int32_t elseFlag)
{
    const std::int32_t t1 = fPool.Add(std::move(text));
    const std::int32_t t2 = fPool.Add(std::move(trailing));
    BeginRecord(opIf, templatePos, 14);
    Put32(t1);
    Put32(t2);
    Put16(block);
    Put32(elseFlag);
    EndRecord(opIf);
}

void TCompiledTemplate::WriteNext(std::int32_t templatePos, std::uint16_t block)
{
    BeginRecord(opNext, templatePos, 2);
    Put16(block);
    EndRecord(opNext);
}

// Kept records survive a rewind, so another pass can use them.
void TCompiledTemplate::Rewind()
{
    fPos = 0;
    fLastOpcode = opStart;
    fLastEnd = 0;
    TemplatePos = 1;
    CopyStart = 1;
}

// The position must be the start of a record, or the size for the end. TemplatePos is not moved,
// and the next record decoded takes its CopyStart from it.
void TCompiledTemplate::Seek(std::int64_t position)
{
    if (position < 0 || position > Size())
        throw EIOError("Invalid position in compiled template");
    // A second jump back in a row to the same place is taken as a loop, and only then is decoding
    // everything worthwhile. The first jump is just noted.
    if (!fKeptMade && position < fPos) {
        if (position == fLastSeekBack)
            MakeKept();
        fLastSeekBack = position;
    }
    fPos = position;
    (void)KeptAt(position);  // the cursor onto the kept record there, if any
}

void TCompiledTemplate::ThrowTruncated()
{
    throw EIOError("Unexpected end of compiled template");
}

// Makes no bounds test itself: DecodeRecord and SkipRecord call Need first, for the header and
// then for the length it announces.
std::int32_t TCompiledTemplate::Get32()
{
    const auto* p = reinterpret_cast<const unsigned char*>(fData.data() + fPos);
    fPos += 4;
    return static_cast<std::int32_t>(static_cast<std::uint32_t>(p[0]) | (static_cast<std::uint32_t>(p[1]) << 8) |
                                     (static_cast<std::uint32_t>(p[2]) << 16) |
                                     (static_cast<std::uint32_t>(p[3]) << 24));
}

std::uint16_t TCompiledTemplate::Get16()
{
    const auto* p = reinterpret_cast<const unsigned char*>(fData.data() + fPos);
    fPos += 2;
    return static_cast<std::uint16_t>(p[0] | (p[1] << 8));
}

std::uint8_t TCompiledTemplate::Get8()
{
    const auto v = static_cast<std::uint8_t>(fData[static_cast<std::size_t>(fPos)]);
    fPos += 1;
    return v;
}

void TCompiledTemplate::GetRow(TRowContent& row)
{
    row.TagText = Get32();
    row.Alias = Get32();
    row.Name = Get32();
    row.FormattingText = Get32();
    row.Format.FormatId = Get32();
    row.Format.Width = Get32();
    row.Format.Decimals = Get32();
    row.Kind = Get8();
    row.Number = Get32();
    row.Missing = Get8();
    row.Resolved = Get32();
}

// Tries the cursor first, for reading in sequence, then the last record found by search, for a
// loop returning to its start, and last a binary search. Null means that no kept record starts
// there, and the cursor is then unchanged.
const TRecord* TCompiledTemplate::KeptAt(std::int64_t position)
{
    if (fCursor < fKept.size() && fKept[fCursor].Position == position)
        return &fKept[fCursor];
    if (fKept.empty() || position > fKept.back().Position)
        return nullptr;
    if (fFound < fKept.size() && fKept[fFound].Position == position) {
        fCursor = fFound;
        return &fKept[fFound];
    }
    // A jump back (a loop, a skipped branch): the kept records are in order.
    std::size_t lo = 0, hi = fKept.size();
    // Finds the first record not before the position. With records at 0, 16 and 36, looking for 16
    // narrows to index 1.
    while (lo < hi) {
        const std::size_t mid = lo + (hi - lo) / 2;
        if (fKept[mid].Position < position)
            lo = mid + 1;
        else
            hi = mid;
    }
    if (lo < fKept.size() && fKept[lo].Position == position) {
        fCursor = fFound = lo;
        return &fKept[lo];
    }
    return nullptr;
}

void TCompiledTemplate::MakeKept()
{
    // Set before decoding, so a stream that is cut short is not tried again at each jump.
    fKeptMade = true;
    // DecodeRecord moves all five of these values; they are put back below so that the run in
    // progress does not notice.
    const std::int64_t pos = fPos;
    const std::int32_t templatePos = TemplatePos, copyStart = CopyStart, lastOpcode = fLastOpcode;
    const std::int64_t lastEnd = fLastEnd;
    try {
        fPos = 0;
        while (fPos < Size() && fKept.size() < kMaxKept) {
            TRecord r;
            DecodeRecord(r);
            fKept.push_back(r);
        }
    } catch (const Exception&) {
        // A stream cut short: the records before the cut are kept; reading
        // the cut one raises the error when the run gets there.
    }
    // Taken after the loop because push_back may move the records.
    fKeptData = fKept.data();
    fKeptCount = fKept.size();
    fPos = pos;
    TemplatePos = templatePos;
    CopyStart = copyStart;
    fLastOpcode = lastOpcode;
    fLastEnd = lastEnd;
    fCursor = 0;
}

// The result is either spare or a kept record, so the caller must not assume that spare was
// filled.
const TRecord& TCompiledTemplate::NextRecordOutOfLine(TRecord& spare)
{
    const TRecord* kept = fKeptMade ? KeptAt(fPos) : nullptr;
    if (!kept) {
        DecodeRecord(spare);
        return spare;
    }
    // KeptAt left the cursor on this record; one step on lets the next read in sequence match at
    // once.
    ++fCursor;
    return Take(*kept);
}

// A reused r keeps old values in the operand fields that the new opcode does not have, so read
// just those that belong to r.Opcode.
void TCompiledTemplate::DecodeRecord(TRecord& r)
{
    Need(12);
    // The run pass's notes belong to the record decoded before.
    r.RunLookedUp = false;
    r.RunPlain = 0;
    r.RunDataSet = nullptr;
    r.RunField = nullptr;
    r.Position = fPos;
    r.Opcode = Get32();
    r.TemplatePos = Get32();
    r.OperandLength = Get32();
    // The length includes the 4-byte back-link, so a smaller one cannot be valid.
    if (r.OperandLength < 4)
        throw EIOError("Corrupted record in compiled template");
    Need(r.OperandLength);
    // The old position must be saved before it is replaced: the text between the two is what a
    // copy record covers.
    CopyStart = TemplatePos;
    TemplatePos = r.TemplatePos;
    // For a literal at 16 the header ends at 28 and the length is 8, so the operands end at 32 and
    // the next record starts at 36.
    const std::int64_t operandsEnd = fPos + r.OperandLength - 4;
    switch (r.Opcode) {
    case opExprStart:
        GetRow(r.Row);
        r.OutputFlag = Get32() != 0;
        r.ConditionFlag = Get32() != 0;
        r.Block = Get16();
        break;
    case opCall:
        r.Call.FunctionId = Get32();
        r.Call.ArgCount = Get32();
        r.Call.IifSequence = Get32();
        r.Call.ArgPosition = Get32();
        r.Call.ParentId = Get32();
        break;
    case opLiteral:
        r.Text = Get32();
        break;
    case opIf:
        r.Text = Get32();
        r.Trailing = Get32();
        r.Block = Get16();
        r.ElseFlag = Get32();
        break;
    case opEndIf:
    case opScan:
    case opScanWhile:
    case opScanEntry:
    case opScanFooter:
    case opEndScan:
        r.Text = Get32();
        r.Trailing = Get32();
        r.Block = Get16();
        break;
    case opNext:
        r.Block = Get16();
        break;
    default:
        if (IsFieldOpcode(r.Opcode))
            GetRow(r.Row);
        break;
    }
    // Set from the length, not from what was read, so an opcode with no case above is still passed
    // over whole.
    fPos = operandsEnd + 4;  // past the back-link
    fLastOpcode = r.Opcode;
    fLastEnd = fPos;
}

// Leaves the same positions and last opcode as DecodeRecord would, but reads no operands; the
// length already includes the back-link.
std::int32_t TCompiledTemplate::SkipRecord()
{
    Need(12);
    const std::int32_t opcode = Get32();
    const std::int32_t templatePos = Get32();
    const std::int32_t length = Get32();
    if (length < 4)
        throw EIOError("Corrupted record in compiled template");
    Need(length);
    CopyStart = TemplatePos;
    TemplatePos = templatePos;
    fPos += length;
    fLastOpcode = opcode;
    fLastEnd = fPos;
    return opcode;
}

// Meant for records that begin with a row, that is fields and opExprStart; the opcode is not
// tested.
void TCompiledTemplate::PatchField(std::int64_t recordPosition, std::int32_t number, bool missing, bool resolved)
{
    if (recordPosition < 0 || recordPosition + 12 + kRowBytes > Size())
        throw EIOError("Invalid position in compiled template");
    char* p = fData.data() + recordPosition + 12 + kRowPatchOffset;
    const auto u = static_cast<std::uint32_t>(number);
    p[0] = static_cast<char>(u & 0xFF);
    p[1] = static_cast<char>((u >> 8) & 0xFF);
    p[2] = static_cast<char>((u >> 16) & 0xFF);
    p[3] = static_cast<char>((u >> 24) & 0xFF);
    p[4] = static_cast<char>(missing ? 1 : 0);
    p[5] = static_cast<char>(resolved ? 1 : 0);
    // The upper three bytes of the 32-bit Resolved.
    p[6] = p[7] = p[8] = 0;
    // KeptAt may move the cursor to the patched record; putting it back keeps the reading in
    // sequence where it was.
    const std::size_t cursor = fCursor;
    if (const TRecord* kept = KeptAt(recordPosition)) {
        TRowContent& row = const_cast<TRecord*>(kept)->Row;
        row.Number = number;
        row.Missing = missing ? 1 : 0;
        row.Resolved = resolved ? 1 : 0;
    }
    fCursor = cursor;
}

/*
 * Checks the byte stream a template is compiled into, by writing records, reading them back,
 * skipping and patching them. A record is a header of three 32-bit numbers (opcode, template
 * position, length), then its operands and a back-link. Texts lie in a string pool and records
 * hold their index. Begin writes the opStart record, and reading starts after Rewind or Seek.
 */
#include <gtest/gtest.h>

#include "engine/compiled_template.h"
#include "engine/errors.h"

namespace {

// Puts the number together from its bytes, lowest first, so neither alignment nor the byte order
// of the machine matters. The top byte is shifted as unsigned to keep clear of the sign bit. At
// least four bytes must follow the offset.
std::int32_t Int32At(const std::string& bytes, std::size_t at)
{
    const auto* p = reinterpret_cast<const unsigned char*>(bytes.data() + at);
    return static_cast<std::int32_t>(p[0] | (p[1] << 8) | (p[2] << 16) | (static_cast<std::uint32_t>(p[3]) << 24));
}

} // namespace

TEST(StringPool, OneEntryPerAppendAndEmptyOutside)
{
    TStringPool pool;
    EXPECT_EQ(pool.Add("a"), 0);
    EXPECT_EQ(pool.Add("a"), 1);  // no sharing
    EXPECT_EQ(pool.Get(1), "a");
    EXPECT_EQ(pool.Get(2), "");
    EXPECT_EQ(pool.Get(-1), "");
}

TEST(CompiledTemplate, RecordLayoutHeaderOperandsBackLink)
{
    TCompiledTemplate ct;
    ct.Begin(1);
    ASSERT_EQ(ct.Size(), 16);  // opcode, position, length (4), back-link
    EXPECT_EQ(Int32At(ct.Bytes(), 0), opStart);
    EXPECT_EQ(Int32At(ct.Bytes(), 4), 1);
    EXPECT_EQ(Int32At(ct.Bytes(), 8), 4);
    EXPECT_EQ(Int32At(ct.Bytes(), 12), 0);
    ct.WriteNext(7, 3);
    // The second record starts at 16: header to 28, two operand bytes to 30, back-link to 34,
    // where the next record begins.
    EXPECT_EQ(ct.Size(), 16 + 12 + 2 + 4);
    EXPECT_EQ(Int32At(ct.Bytes(), 16), opNext);
    EXPECT_EQ(Int32At(ct.Bytes(), 24), 6);   // two operand bytes + 4
    EXPECT_EQ(Int32At(ct.Bytes(), 30), 16);  // previous record ended at 16
    TRowContent row;
    ct.WriteField(opVariable, 9, row);
    EXPECT_EQ(Int32At(ct.Bytes(), 34 + 8), 38 + 4);  // field entry is 38 bytes
    ct.WriteExpressionStart(9, row, true, false, 2);
    EXPECT_EQ(ct.LastOpcode(), opExprStart);
}

TEST(CompiledTemplate, ConsecutiveCopiesMergeIntoOneRecord)
{
    TCompiledTemplate ct;
    ct.Begin(1);
    ct.WriteCopy(5);
    ct.WriteCopy(9);
    ct.WriteSimple(opColorTable, 20);
    ct.WriteCopy(25);
    ct.WriteSimple(opEnd, 25);
    ct.Rewind();
    std::vector<std::tuple<std::int32_t, std::int32_t, std::int32_t>> seen;  // opcode, copy start, position
    TRecord r;
    // The loop tests after reading, so the opEnd record is in the list too.
    do {
        ct.ReadRecord(r);
        seen.emplace_back(r.Opcode, ct.CopyStart, ct.TemplatePos);
    } while (r.Opcode != opEnd);
    // Copies up to 5 and 9 become one record from 1 to 9. The color table record at 20 stands
    // between, so the next copy starts a new one, from 20 to 25.
    const std::vector<std::tuple<std::int32_t, std::int32_t, std::int32_t>> expected = {
        {opStart, 1, 1}, {opCopyText, 1, 9}, {opColorTable, 9, 20}, {opCopyText, 20, 25}, {opEnd, 25, 25}};
    EXPECT_EQ(seen, expected);
}

TEST(CompiledTemplate, ReadsBackEveryOperandKind)
{
    TCompiledTemplate ct;
    ct.Begin(1);
    TRowContent row;
    row.TagText = ct.Pool().Add("\\\\X\\\\");
    row.Name = ct.Pool().Add("X");
    row.Format = TFormatSpec{fmtFFIX, 12, 3};
    ct.WriteField(opDataFieldColon, 4, row);
    ct.WriteCall(4, TCallRecord{-18, 2, 1, 0, -62});
    ct.WriteIf(6, "\\b ", "}", 5, 1);
    ct.WriteStatement(opEndIf, 8, "a", "b", 5);
    ct.WriteLiteral(8, "lit");
    ct.WriteSimple(opEnd, 8);
    ct.Rewind();
    TRecord r;
    ct.ReadRecord(r);
    ct.ReadRecord(r);
    EXPECT_EQ(r.Opcode, opDataFieldColon);
    EXPECT_EQ(ct.Str(r.Row.Name), "X");
    EXPECT_EQ(r.Row.Format, (TFormatSpec{fmtFFIX, 12, 3}));
    // A field is written as not yet looked up: number -1 and missing 1, until PatchField stores
    // the result.
    EXPECT_EQ(r.Row.Number, -1);
    EXPECT_EQ(r.Row.Missing, 1);
    ct.ReadRecord(r);
    EXPECT_EQ(r.Call.FunctionId, -18);
    EXPECT_EQ(r.Call.ParentId, -62);
    ct.ReadRecord(r);
    EXPECT_EQ(r.Opcode, opIf);
    EXPECT_EQ(ct.Str(r.Text), "\\b ");
    EXPECT_EQ(ct.Str(r.Trailing), "}");
    EXPECT_EQ(r.Block, 5);
    EXPECT_EQ(r.ElseFlag, 1);
    // Taken before the read, this is the start of the ENDIF record, which Seek needs further down.
    const std::int64_t endifPos = ct.Position();
    ct.ReadRecord(r);
    EXPECT_EQ(r.Opcode, opEndIf);
    EXPECT_EQ(r.Position, endifPos);
    EXPECT_EQ(ct.SkipRecord(), opLiteral);
    ct.Seek(endifPos);  // reread
    ct.ReadRecord(r);
    EXPECT_EQ(ct.Str(r.Trailing), "b");
}

TEST(CompiledTemplate, PatchStoresTheFieldLookup)
{
    TCompiledTemplate ct;
    ct.Begin(1);
    TRowContent row;
    const std::int64_t at = ct.Size();
    ct.WriteField(opDataFieldDot, 3, row);
    ct.WriteSimple(opEnd, 3);
    ct.PatchField(at, 4, false, true);
    ct.Seek(at);
    TRecord r;
    ct.ReadRecord(r);
    EXPECT_EQ(r.Row.Number, 4);
    EXPECT_EQ(r.Row.Missing, 0);
    EXPECT_EQ(r.Row.Resolved, 1);
    // Patching must not change the record's length, or the record after it would not be found
    // here.
    ct.ReadRecord(r);
    EXPECT_EQ(r.Opcode, opEnd);
}

TEST(CompiledTemplate, TruncatedStreamIsAnError)
{
    TCompiledTemplate ct;
    // Only the opStart record exists, so the second read finds no header.
    ct.Begin(1);
    ct.Rewind();
    TRecord r;
    ct.ReadRecord(r);
    EXPECT_THROW(ct.ReadRecord(r), EIOError);
}

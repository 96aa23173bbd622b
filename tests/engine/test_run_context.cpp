/*
 * Checks two pieces of run state: the aliases that lead from the text of a tag to a data set or
 * field number, and the register of blocks with their numbers and depth. The alias tests call
 * Prepare with plain pointers before resolving, so the tables are declared first and outlive the
 * context. The register test is one running sequence, where an expectation depends on the Open,
 * CloseInnermost and MakeCurrent calls before it.
 */
#include <gtest/gtest.h>

#include "engine/memtable.h"
#include "engine/run_context.h"

namespace {

std::unique_ptr<TMemTable> Table(const std::string& name)
{
    auto t = std::make_unique<TMemTable>(name);
    t->AddField("NOME", TFieldType::ftString);
    t->AddField("Importo", TFieldType::ftFloat);
    t->Open();
    return t;
}

} // namespace

TEST(RunContext, AliasesByNameAndLetter)
{
    auto ici = Table("mtICI");
    auto alie = Table("mtALIE");
    TRunContext ctx;
    ctx.Prepare({ici.get(), alie.get()});
    const struct {
        const char* alias;
        TDataSet* expected;
    } rows[] = {
        {"A", ici.get()}, {"B", alie.get()}, {"C", nullptr}, {"mtalie", alie.get()}, {"MTALIE", alie.get()},
        {" mtICI ", ici.get()}, {"", nullptr}, {"a", ici.get()}, {"X1", nullptr},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.alias);
        EXPECT_EQ(ctx.ResolveAlias(row.alias), row.expected);
    }
    // Names are stored in upper case with a zero-based position: mtALIE, given second, becomes
    // MTALIE with 1.
    ASSERT_EQ(ctx.Aliases().size(), 2u);
    EXPECT_EQ(ctx.Aliases()[1].first, "MTALIE");
    EXPECT_EQ(ctx.Aliases()[1].second, 1);
}

TEST(RunContext, OneLetterComponentNameWinsOverPosition)
{
    auto first = Table("mtX");
    auto b = Table("A");  // its name is a letter, at position 1
    TRunContext ctx;
    ctx.Prepare({first.get(), b.get()});
    EXPECT_TRUE(ctx.HasOneLetterName());
    EXPECT_EQ(ctx.ResolveAlias("A"), b.get());
    EXPECT_EQ(ctx.ResolveAlias("B"), b.get());  // another letter: by position
    ctx.Clear();
    EXPECT_EQ(ctx.ResolveAlias("A"), nullptr);
}

TEST(RunContext, FieldLookupByNameOrNumber)
{
    // Field numbers follow the AddField order from 0, so with two fields (1) is Importo and (2) is
    // out of range.
    auto t = Table("mt");
    const struct {
        const char* name;
        int expected;
    } rows[] = {{"nome", 0}, {"IMPORTO", 1}, {"(0)", 0}, {"(1)", 1}, {"(2)", -1}, {"(x)", -1}, {"()", -1},
                {"altro", -1}};
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(TRunContext::FindFieldNumber(t.get(), row.name), row.expected);
    }
    EXPECT_EQ(TRunContext::FindFieldNumber(nullptr, "NOME"), -1);
}

TEST(BlockRegister, NumbersDepthAndCurrent)
{
    TScans scans;
    EXPECT_EQ(scans.InnermostNumber(), 0);
    // The reference is read after a second Open, so adding a block must not move the earlier ones.
    TScanInfo& a = scans.Open(bkIf, 10, 3);
    TScanInfo& b = scans.Open(bkScan, 20, 4);
    EXPECT_EQ(a.Number, 1);
    EXPECT_EQ(b.Number, 2);
    EXPECT_EQ(b.Level, 2);
    EXPECT_EQ(scans.Depth(), 2);
    scans.Open(bkElse, 30, 5);
    EXPECT_EQ(scans.MaxDepth(), 3);
    scans.CloseInnermost();
    EXPECT_EQ(scans.InnermostNumber(), 2);
    scans.MakeCurrent(1);
    EXPECT_EQ(scans.Depth(), 1);
    scans.MakeCurrent(2);  // nested two levels deep
    EXPECT_EQ(scans.Depth(), 2);
    scans.CloseInnermost();
    scans.CloseInnermost();
    EXPECT_EQ(scans.Depth(), 0);
    EXPECT_EQ(scans.MaxDepth(), 0);
    EXPECT_EQ(scans.Count(), 3);  // blocks live until the end of the run
    scans.CountImplicitLevel(1);
    scans.CountImplicitLevel(1);
    // Taking the count also clears it, hence 2 and then 0.
    EXPECT_EQ(scans.TakeImplicitLevels(1), 2);
    EXPECT_EQ(scans.TakeImplicitLevels(1), 0);
}

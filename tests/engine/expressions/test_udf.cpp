// Host functions: TUDF properties and checks, TUDFList lookup, the report's
// UDFList connection. Calling a host function is tested with the evaluator.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "engine/base_report.h"
#include "engine/errors.h"
#include "engine/expressions/udf.h"

namespace {

std::string MessageOf(const std::function<void()>& f) {
    try {
        f();
    } catch (const EIllegalFunctionUse& e) {
        return e.Message();
    }
    return "(no EIllegalFunctionUse)";
}

TEST(TUDF, NameMustBeAnIdentifier) {
    TUDFList list;
    TUDF* f = list.Functions().Add();
    EXPECT_EQ(MessageOf([&] { f->SetName("2X"); }), "Illegal function name 2X");
    EXPECT_EQ(MessageOf([&] { f->SetName("A-B"); }), "Illegal function name A-B");
    EXPECT_EQ(MessageOf([&] { f->SetName("A B"); }), "Illegal function name A B");
    EXPECT_EQ(MessageOf([&] { f->SetName("\xE8X"); }), "Illegal function name \xE8X");
    EXPECT_EQ(f->Name(), "");
    f->SetName("X2");
    EXPECT_EQ(f->Name(), "X2");
    f->SetName("_X");
    EXPECT_EQ(f->Name(), "_X");
    f->SetName("  Somma  ");
    EXPECT_EQ(f->Name(), "Somma");
    f->SetName("");
    EXPECT_EQ(f->Name(), "");
}

TEST(TUDF, DuplicateNamesAreRefusedAlsoForTheItemItself) {
    TUDFList list;
    TUDF* a = list.Functions().Add();
    TUDF* b = list.Functions().Add();
    a->SetName("trim");
    // Renaming to its own name with another case finds the item itself.
    EXPECT_EQ(MessageOf([&] { a->SetName("TRIM"); }),
              "User defined function with name TRIM already exists");
    EXPECT_EQ(MessageOf([&] { b->SetName(" Trim "); }),
              "User defined function with name Trim already exists");
    EXPECT_EQ(a->Name(), "trim");
    EXPECT_EQ(b->Name(), "");
    // The exact current text changes nothing and raises nothing.
    EXPECT_NO_THROW(a->SetName("trim"));
    // A name with blanks around it that trims to its own name is a rename.
    EXPECT_EQ(MessageOf([&] { a->SetName(" trim"); }),
              "User defined function with name trim already exists");
}

TEST(TUDF, ArgumentCountsFollowEachOther) {
    TUDF f;
    f.SetArgMaxCount(3);
    f.SetArgMinCount(1);
    EXPECT_EQ(f.ArgMinCount(), 1);
    EXPECT_EQ(f.ArgMaxCount(), 3);
    f.SetArgMinCount(3);
    f.SetArgMaxCount(1);  // below the minimum: both 1
    EXPECT_EQ(f.ArgMinCount(), 1);
    EXPECT_EQ(f.ArgMaxCount(), 1);
    f.SetArgMaxCount(2);
    f.SetArgMinCount(5);  // above the maximum: both 5
    EXPECT_EQ(f.ArgMinCount(), 5);
    EXPECT_EQ(f.ArgMaxCount(), 5);
}

TEST(TUDF, DefaultsDisplayNameAndAssign) {
    TUDFList list;
    TUDF* f = list.Functions().Add();
    EXPECT_EQ(f->ArgMinCount(), 0);
    EXPECT_EQ(f->ArgMaxCount(), 0);
    EXPECT_EQ(f->ResultType(), udfrTReportVariable);
    EXPECT_FALSE(f->OnCalculate());
    EXPECT_EQ(f->DisplayName(), TUDFCollection::DefaultItemText());
    f->SetName("DOPPIO");
    EXPECT_EQ(f->DisplayName(), "DOPPIO");
    int calls = 0;
    f->SetOnCalculate([&](TBaseReport*, TUDFArgs&, int, TUDFResult&) { ++calls; });
    f->SetArgMaxCount(2);
    f->SetResultType(udfrNil);

    // Copying onto another item takes the name without the checks.
    TUDF* g = list.Functions().Add();
    g->Assign(*f);
    EXPECT_EQ(g->Name(), "DOPPIO");
    EXPECT_EQ(g->ArgMaxCount(), 2);
    EXPECT_EQ(g->ResultType(), udfrNil);
    TUDFArgs args;
    TUDFResult result;
    g->OnCalculate()(nullptr, args, 0, result);
    EXPECT_EQ(calls, 1);
}

TEST(TUDFList, IndexOfFunctionTrimsAndIgnoresCase) {
    TUDFList list;
    list.Functions().Add()->SetName("Primo");
    list.Functions().Add()->SetName("SECONDO");
    EXPECT_EQ(list.FunctionCount(), 2);
    EXPECT_EQ(list.IndexOfFunction("primo"), 0);
    EXPECT_EQ(list.IndexOfFunction("  Secondo "), 1);
    EXPECT_EQ(list.IndexOfFunction("TERZO"), -1);
    EXPECT_EQ(list.Version(), 307);
}

TEST(TUDFList, AssigningFunctionsCopiesTheItems) {
    TUDFList source;
    source.Functions().Add()->SetName("UNO");
    source.Functions().Add()->SetName("DUE");
    TUDFList target;
    target.Functions().Add()->SetName("VECCHIA");
    target.SetFunctions(source.Functions());
    ASSERT_EQ(target.FunctionCount(), 2);
    EXPECT_EQ(target.Functions().Items(1)->Name(), "DUE");
    EXPECT_EQ(target.Functions().Items(1)->Collection(), &target.Functions());
    // The copies are the target's own: a duplicate check sees the target's names.
    EXPECT_EQ(MessageOf([&] { target.Functions().Items(0)->SetName("due"); }),
              "User defined function with name due already exists");
    source.Functions().Clear();
    EXPECT_EQ(target.FunctionCount(), 2);
}

class OldList : public TUDFList {
public:
    int Version() const override { return 306; }
};

TEST(UDFListLink, ChecksVersionAndExecutionAndFollowsDestruction) {
    TUDFListLink link;
    OldList old;
    EXPECT_EQ(MessageOf([&] { link.Set(&old, false); }),
              "TRtfReport version 307 doesn't equal TUDFList version 306");
    EXPECT_EQ(link.List(), nullptr);

    auto list = std::make_unique<TUDFList>();
    EXPECT_EQ(MessageOf([&] { link.Set(list.get(), true); }),
              "Can't set UDFList while executing report");
    link.Set(list.get(), false);
    EXPECT_EQ(link.List(), list.get());
    // Setting the current list again changes nothing, even while executing.
    EXPECT_NO_THROW(link.Set(list.get(), true));
    list.reset();
    EXPECT_EQ(link.List(), nullptr);
}

TEST(UDFListLink, ReportDropsItsReference) {
    TUDFList other;
    {
        TBaseReport report;
        auto list = std::make_unique<TUDFList>();
        report.SetUDFList(list.get());
        EXPECT_EQ(report.UDFList(), list.get());
        report.SetUDFList(&other);
        list.reset();  // no longer connected: nothing to tell
        EXPECT_EQ(report.UDFList(), &other);
        report.SetUDFList(nullptr);
        EXPECT_EQ(report.UDFList(), nullptr);
        report.SetUDFList(&other);
    }
    // The report is gone before the list: the list must not tell it anything.
    SUCCEED();
}

}  // namespace

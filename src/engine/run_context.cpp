/*
 * Numbers the blocks of a run in opening order and resolves data-set aliases and field tags. A
 * block's number is its index plus one and the stack holds the numbers of open blocks, so a closed
 * block can still be found by number until Clear. Prepare has to run before aliases are resolved:
 * it builds the name list and the one-letter flag that ResolveAlias reads. FindDataSetField passes
 * the data set found there on to FindFieldNumber.
 */
#include "engine/run_context.h"

#include "engine/dataset.h"
#include "engine/engine_text.h"

using namespace engine_text;

TScanInfo& TScans::Open(int kind, std::int64_t recordPos, std::int32_t templatePos)
{
    auto block = std::make_unique<TScanInfo>();
    block->Owner = this;
    block->Kind = kind;
    block->Number = static_cast<std::uint16_t>(fBlocks.size() + 1);
    block->StartRecordPos = recordPos;
    block->StartTemplatePos = templatePos;
    block->LoopRecordPos = recordPos;
    block->LoopTemplatePos = templatePos;
    fStack.push_back(block->Number);
    fDepth = static_cast<std::uint16_t>(fStack.size());
    if (fDepth > fMaxDepth)
        fMaxDepth = fDepth;
    block->Level = fDepth;
    fBlocks.push_back(std::move(block));
    return *fBlocks.back();
}

void TScans::CloseInnermost()
{
    if (!fStack.empty())
        fStack.pop_back();
    // Recomputed from the stack because MakeCurrent may have set fDepth to another block's level.
    fDepth = static_cast<std::uint16_t>(fStack.size());
    if (fDepth == 0) {
        fMaxDepth = 0;
        fStack.clear();
    }
}

TScanInfo* TScans::Innermost() { return Block(InnermostNumber()); }


int TScans::TakeImplicitLevels(std::uint16_t construct)
{
    auto it = fImplicit.find(construct);
    if (it == fImplicit.end())
        return 0;
    const int n = it->second;
    fImplicit.erase(it);
    return n;
}

void TScans::Clear()
{
    fBlocks.clear();
    fStack.clear();
    fDepth = fMaxDepth = fCurrent = 0;
    fImplicit.clear();
}

void TRunContext::Prepare(const std::vector<TDataSet*>& dataSets)
{
    Clear();
    fDataSets = dataSets;
    for (std::size_t i = 0; i < fDataSets.size(); ++i) {
        // A null entry keeps its place under an empty name, so index i still matches both
        // fDataSets and the letter position.
        const std::string name = fDataSets[i] ? Upper(fDataSets[i]->Name()) : std::string();
        fAliases.emplace_back(name, static_cast<int>(i));
        if (name.size() == 1)
            fOneLetterName = true;
    }
}

void TRunContext::Clear()
{
    fDataSets.clear();
    fAliases.clear();
    fOneLetterName = false;
    fCondition = false;
    fScans.Clear();
}

TDataSet* TRunContext::ResolveAlias(std::string_view alias) const
{
    const std::string a = Upper(Trim(alias));
    if (a.empty())
        return nullptr;
    auto byName = [&]() -> TDataSet* {
        for (const auto& [name, index] : fAliases)
            if (name == a)
                return fDataSets[static_cast<std::size_t>(index)];
        return nullptr;
    };
    if (a.size() == 1) {
        // A one-letter name wins over the position: with data sets ORDERS and A, alias A gives the
        // second by name, and B, which no name matches, gives the second by position.
        if (fOneLetterName)
            if (TDataSet* ds = byName())
                return ds;
        if (a[0] >= 'A' && a[0] <= 'Z') {
            const std::size_t pos = static_cast<std::size_t>(a[0] - 'A');
            return pos < fDataSets.size() ? fDataSets[pos] : nullptr;
        }
        return nullptr;
    }
    return byName();
}

int TRunContext::FindFieldNumber(const TDataSet* dataSet, std::string_view name)
{
    if (!dataSet)
        return -1;
    const int count = dataSet->FieldCount();
    // The number counts from 0: with 10 fields "(9)" is the last one and "(10)" gives -1. A
    // non-digit between the parentheses also gives -1, without a search by name; "()" is too short
    // and is looked up as a name.
    if (name.size() >= 3 && name.front() == '(' && name.back() == ')') {
        const std::string_view digits = name.substr(1, name.size() - 2);
        long long n = 0;
        for (char c : digits) {
            if (!IsDigit(c))
                return -1;
            n = n * 10 + (c - '0');
            if (n > 1000000000LL)
                return -1;
        }
        return n < count ? static_cast<int>(n) : -1;
    }
    for (int i = 0; i < count; ++i) {
        const TField* f = dataSet->Fields(i);
        if (f && SameText(f->FieldName(), name))
            return i;
    }
    return -1;
}

TField* TRunContext::FindDataSetField(std::string_view alias, std::string_view name, int* number) const
{
    TDataSet* ds = ResolveAlias(alias);
    const int n = FindFieldNumber(ds, name);
    if (number)
        *number = n;
    return n >= 0 ? ds->Fields(n) : nullptr;
}

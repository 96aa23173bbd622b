/*
 * Manages user defined functions: their names and argument limits, the collection that owns them,
 * and the list that finds them by name. A link ties a report to a list it does not own; by
 * registering as an observer it learns of the list's destruction and drops its pointer.
 */
#include "engine/expressions/udf.h"

#include <algorithm>
#include <stdexcept>

#include "engine/errors.h"
#include "text/conversions.h"
#include "text/cp1252.h"

namespace {

bool IsIdentifier(std::string_view name) {
    for (std::size_t i = 0; i < name.size(); ++i) {
        const char c = name[i];
        const bool letter = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_';
        const bool digit = c >= '0' && c <= '9';
        // Digits are allowed after the first character: "F1" passes, "1F" does not. Empty text
        // passes as well, so SetName tests for it separately.
        if (!letter && !(digit && i > 0)) return false;
    }
    return true;
}

}  // namespace

// ---------------------------------------------------------------- TUDF

void TUDF::SetName(const std::string& value) {
    if (value == fName) return;
    const std::string name(text::Trim(value));
    // Uniqueness is checked only when the function belongs to a collection that has an owning
    // list. Both checks come before the assignment, so a rejected name leaves the old one.
    if (fCollection && fCollection->Owner() && fCollection->Owner()->IndexOfFunction(name) >= 0)
        throw EIllegalFunctionUse("User defined function with name " + name + " already exists");
    if (!name.empty() && !IsIdentifier(name))
        throw EIllegalFunctionUse("Illegal function name " + name);
    fName = name;
}

// Keeps minimum <= maximum by moving the other limit: a minimum of 3 with a maximum of 1 raises
// the maximum to 3.
void TUDF::SetArgMinCount(std::uint16_t value) {
    fArgMinCount = value;
    if (fArgMinCount > fArgMaxCount) fArgMaxCount = fArgMinCount;
}

void TUDF::SetArgMaxCount(std::uint16_t value) {
    fArgMaxCount = value;
    if (fArgMaxCount < fArgMinCount) fArgMinCount = fArgMaxCount;
}

std::string TUDF::DisplayName() const {
    return fName.empty() ? TUDFCollection::DefaultItemText() : fName;
}

// Copies the name directly, since SetName could reject it while a collection being replaced still
// holds the same name. The target stays in its own collection.
void TUDF::Assign(const TUDF& source) {
    if (&source == this) return;
    fOnCalculate = source.fOnCalculate;
    fName = source.fName;
    fArgMinCount = source.fArgMinCount;
    fArgMaxCount = source.fArgMaxCount;
    fResultType = source.fResultType;
}

// ---------------------------------------------------------------- TUDFCollection

TUDF* TUDFCollection::Add() {
    // Items are held by pointer, so the returned address survives growth of the vector, until the
    // item is deleted or replaced.
    fItems.push_back(std::make_unique<TUDF>(this));
    return fItems.back().get();
}

void TUDFCollection::Delete(int index) {
    if (index < 0 || index >= Count()) throw std::out_of_range("TUDFCollection index out of range");
    fItems.erase(fItems.begin() + index);
}

void TUDFCollection::Clear() { fItems.clear(); }

void TUDFCollection::Assign(const TUDFCollection& source) {
    if (&source == this) return;
    std::vector<std::unique_ptr<TUDF>> items;
    items.reserve(source.fItems.size());
    for (const auto& item : source.fItems) {
        auto copy = std::make_unique<TUDF>(this);
        copy->Assign(*item);
        items.push_back(std::move(copy));
    }
    fItems = std::move(items);
}

// ---------------------------------------------------------------- TUDFList

TUDFList::~TUDFList() {
    // Observers may remove themselves while being told; work on a copy.
    const auto observers = fObservers;
    // Emptied first, so an observer that deregisters during the call finds nothing left to remove.
    fObservers.clear();
    for (TUDFListObserver* observer : observers) observer->UDFListDestroyed(this);
}

int TUDFList::IndexOfFunction(std::string_view name) const {
    const std::string wanted = text::UpperCaseAscii(text::Trim(name));
    for (int i = 0; i < fFunctions.Count(); ++i)
        if (text::UpperCaseAscii(text::Trim(fFunctions.Items(i)->Name())) == wanted) return i;
    return -1;
}

// Registering twice has no further effect, so each observer is told once. Observers are not owned
// and must deregister before they die.
void TUDFList::FreeNotification(TUDFListObserver* observer) {
    if (std::find(fObservers.begin(), fObservers.end(), observer) == fObservers.end())
        fObservers.push_back(observer);
}

void TUDFList::RemoveFreeNotification(TUDFListObserver* observer) {
    fObservers.erase(std::remove(fObservers.begin(), fObservers.end(), observer), fObservers.end());
}

// ---------------------------------------------------------------- TUDFListLink

TUDFListLink::~TUDFListLink() {
    if (fList) fList->RemoveFreeNotification(this);
}

void TUDFListLink::Set(TUDFList* list, bool executing, int reportVersion) {
    // Setting the current list again is accepted even during a run. The checks below precede any
    // change, so a refused list leaves the existing link intact.
    if (list == fList) return;
    if (executing) throw EIllegalFunctionUse("Can't set UDFList while executing report");
    if (list && list->Version() != reportVersion)
        throw EIllegalFunctionUse("TRtfReport version " + text::IntToStr(reportVersion) +
                                  " doesn't equal TUDFList version " +
                                  text::IntToStr(list->Version()));
    if (fList) fList->RemoveFreeNotification(this);
    fList = list;
    if (fList) fList->FreeNotification(this);
}

// Clearing the pointer keeps the link's destructor from calling into a destroyed list.
void TUDFListLink::UDFListDestroyed(TUDFList* list) {
    if (list == fList) fList = nullptr;
}

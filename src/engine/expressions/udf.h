#pragma once
// Host functions: the program extends the template language with functions
// of its own. A TUDFList component holds a collection of TUDF descriptions
// (name, argument counts, result type, handler); a report refers to at most
// one list through its UDFList property, and the evaluator calls the handler
// with the evaluated arguments and an object that receives the result.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

class TBaseReport;
class TReportVariable;
class TField;
class TUDFList;
class TUDFCollection;

// Kind of result of a function (host functions and built-ins share 0 and 1).
enum TUDFResultType : int {
    udfrNil = 0,              // returns nothing
    udfrTReportVariable = 1,  // a value, in a local TReportVariable
    udfrTPicture = 2,         // a picture
    udfrTMemoryStream = 3,    // bytes written to the output as they are (RTF text)
};

// A picture made by a host function: the bytes of an image file and the kind
// of image they are (file extension without the dot, e.g. "png", "jpg", "emf").
// The picture writers turn it into RTF.
struct TPicture {
    std::string Data;
    std::string Extension;
    bool Empty() const { return Data.empty(); }
};

// A stream of bytes made by a host function, written to the output from its
// first byte.
struct TMemoryStream {
    std::string Bytes;
};

// One argument handed to a handler: a value holder (a TReportVariable bound to
// a variable of the report, or local with its own value) or a data-set field.
// A host function used as an argument of another host function may also hand
// over its picture or stream; exactly one member is set.
struct TUDFArg {
    TReportVariable* Variable = nullptr;
    TField* Field = nullptr;
    TPicture* Picture = nullptr;
    TMemoryStream* Stream = nullptr;
};
using TUDFArgs = std::vector<TUDFArg>;

// The object that receives a handler's result; the member matching the
// function's ResultType is set, all are null for udfrNil.
struct TUDFResult {
    TReportVariable* Variable = nullptr;
    TPicture* Picture = nullptr;
    TMemoryStream* Stream = nullptr;
};

// OnCalculate(Sender, Args, ArgCount, UDFResult).
using TUDFOnCalculate =
    std::function<void(TBaseReport* Sender, TUDFArgs& Args, int ArgCount, TUDFResult& UDFResult)>;

// One function description, an item of a TUDFCollection.
class TUDF {
public:
    explicit TUDF(TUDFCollection* collection = nullptr) : fCollection(collection) {}

    const TUDFOnCalculate& OnCalculate() const { return fOnCalculate; }
    void SetOnCalculate(TUDFOnCalculate handler) { fOnCalculate = std::move(handler); }

    const std::string& Name() const { return fName; }
    // Trims the text, refuses a name the owning list already has (the item
    // itself included) and a name that is not an identifier.
    void SetName(const std::string& value);

    std::uint16_t ArgMinCount() const { return fArgMinCount; }
    std::uint16_t ArgMaxCount() const { return fArgMaxCount; }
    void SetArgMinCount(std::uint16_t value);  // raises ArgMaxCount to it when needed
    void SetArgMaxCount(std::uint16_t value);  // lowers ArgMinCount to it when needed

    TUDFResultType ResultType() const { return fResultType; }
    void SetResultType(TUDFResultType value) { fResultType = value; }

    // Name, or the collection's default item text when the name is empty.
    std::string DisplayName() const;
    // Copies handler, name (without the checks), counts and result type.
    void Assign(const TUDF& source);

    TUDFCollection* Collection() const { return fCollection; }

private:
    friend class TUDFCollection;
    TUDFCollection* fCollection;
    TUDFOnCalculate fOnCalculate;
    std::string fName;
    std::uint16_t fArgMinCount = 0;
    std::uint16_t fArgMaxCount = 0;
    TUDFResultType fResultType = udfrTReportVariable;
};

// The ordered collection of functions of one TUDFList.
class TUDFCollection {
public:
    explicit TUDFCollection(TUDFList* owner = nullptr) : fOwner(owner) {}
    TUDFCollection(const TUDFCollection&) = delete;
    TUDFCollection& operator=(const TUDFCollection&) = delete;

    TUDFList* Owner() const { return fOwner; }
    int Count() const { return static_cast<int>(fItems.size()); }
    TUDF* Items(int index) const { return fItems.at(static_cast<std::size_t>(index)).get(); }
    TUDF* Add();
    void Delete(int index);
    void Clear();
    // Replaces the items by copies of the source's items.
    void Assign(const TUDFCollection& source);
    // The text a collection editor shows for an item without a name.
    static std::string DefaultItemText() { return "TUDF"; }

private:
    TUDFList* fOwner;
    std::vector<std::unique_ptr<TUDF>> fItems;
};

// Told when a TUDFList is destroyed (a report holding a reference to it).
class TUDFListObserver {
public:
    virtual void UDFListDestroyed(TUDFList* list) = 0;

protected:
    ~TUDFListObserver() = default;
};

// The component the host places to extend the template language.
class TUDFList {
public:
    static constexpr int kVersion = 307;

    TUDFList() : fFunctions(this) {}
    virtual ~TUDFList();
    TUDFList(const TUDFList&) = delete;
    TUDFList& operator=(const TUDFList&) = delete;

    TUDFCollection& Functions() { return fFunctions; }
    const TUDFCollection& Functions() const { return fFunctions; }
    // Assigning copies the items of the given collection.
    void SetFunctions(const TUDFCollection& value) { fFunctions.Assign(value); }

    int FunctionCount() const { return fFunctions.Count(); }
    // First item whose name, trimmed and upper-cased, equals the given name
    // trimmed and upper-cased; -1 when none.
    int IndexOfFunction(std::string_view name) const;
    virtual int Version() const { return kVersion; }

    // Destruction notices.
    void FreeNotification(TUDFListObserver* observer);
    void RemoveFreeNotification(TUDFListObserver* observer);

private:
    TUDFCollection fFunctions;
    std::vector<TUDFListObserver*> fObservers;
};

// The report's side of the connection: the property UDFList of a report is
// one of these. It keeps the reference, checks the version and the executing
// state on connection, and drops the reference when the list is destroyed.
class TUDFListLink : public TUDFListObserver {
public:
    static constexpr int kReportVersion = 307;

    TUDFListLink() = default;
    ~TUDFListLink();
    TUDFListLink(const TUDFListLink&) = delete;
    TUDFListLink& operator=(const TUDFListLink&) = delete;

    TUDFList* List() const { return fList; }
    // Connects a list (or drops the reference with null). Raises
    // EIllegalFunctionUse while the report is executing a template or when the
    // list's version differs from the report's.
    void Set(TUDFList* list, bool executing, int reportVersion = kReportVersion);

    void UDFListDestroyed(TUDFList* list) override;

private:
    TUDFList* fList = nullptr;
};

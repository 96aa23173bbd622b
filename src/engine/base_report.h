#pragma once
// TBaseReport: the part of the template engine component that owns the
// template values — the variable list VarList with its operations, the texts
// of true and false, the regional settings every conversion uses, and the
// link to the host's function list (UDFList). The run itself lives in the
// derived classes (TBaseRtfReport, TRtfReport).
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "engine/expressions/report_variable.h"
#include "engine/expressions/udf.h"
#include "text/format_settings.h"

class TBaseReport {
public:
    TBaseReport();
    virtual ~TBaseReport();
    TBaseReport(const TBaseReport&) = delete;
    TBaseReport& operator=(const TBaseReport&) = delete;

    // --- published properties
    TVarList& VarList() { return fVarList; }
    const TVarList& VarList() const { return fVarList; }
    // Copies the other list's lines and kinds into the report's own list.
    void SetVarList(const TVarList& value) { fVarList.Assign(value); }

    const std::string& TrueValue() const { return fTrueValue; }
    void SetTrueValue(std::string value) { fTrueValue = std::move(value); }
    const std::string& FalseValue() const { return fFalseValue; }
    void SetFalseValue(std::string value) { fFalseValue = std::move(value); }

    // The host's function list, or null. Connecting fails with
    // EIllegalFunctionUse while a template is being executed or when the
    // list's version differs from the report's.
    TUDFList* UDFList() const { return fUDFList.List(); }
    void SetUDFList(TUDFList* list) { fUDFList.Set(list, Executing(), Version()); }
    static constexpr int Version() { return 307; }

    // Regional settings of every conversion of this report (Italian by default).
    const text::TFormatSettings& FormatSettings() const { return fFormatSettings; }
    void SetFormatSettings(const text::TFormatSettings& value) { fFormatSettings = value; }

    // --- variables (indexes count from 1, 0 = not found)
    // Clears VarList and unbinds the shared accessor.
    void ClearVariables();
    // EIOError "Can't add report variable <name> - variable already exists"
    // when FindVariable finds the name; else appends "<trimmed name>=<value>".
    void AddStringVariable(std::string_view name, std::string_view value);
    void AddFloatVariable(std::string_view name, double value);
    // 1-based position of the first line whose name equals the given one
    // (ASCII letters upper-cased on both sides, the given name not trimmed); 0 if none.
    int FindVariable(std::string_view name) const;
    // Binds the shared accessor to the name (no existence check) and returns
    // it; valid until the next call.
    TReportVariable& VariableByName(std::string_view name);
    TValueKind VariableKind(int index) const;
    std::string VariableText(int index) const;

    // --- the persisted kinds of VarList ("VarDataTypes"): little-endian
    // int32 count, then one int32 code per line (0 string, 1 number,
    // 2 boolean, 3 date, -1 unknown).
    std::string WriteVarDataTypes() const;
    // Applies the codes to the lines in order (codes beyond the last line are
    // ignored). EIOError "Stream read error" when the data is shorter than
    // the count it announces.
    void ReadVarDataTypes(std::string_view data);

protected:
    // True while the derived report executes a template.
    virtual bool Executing() const { return false; }

private:
    TVarList fVarList;
    std::unique_ptr<TReportVariable> fSharedAccessor;
    std::string fTrueValue = "True";
    std::string fFalseValue = "False";
    text::TFormatSettings fFormatSettings;
    TUDFListLink fUDFList;
};

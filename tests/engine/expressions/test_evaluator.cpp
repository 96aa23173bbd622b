// Expression evaluation: the records an expression field compiles to, and
// running them (value stack, lazy IIF, skip mode, data-set field cache, host
// functions, result writing, conditions).
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine/base_report.h"
#include "engine/compiled_template.h"
#include "engine/errors.h"
#include "engine/expressions/evaluator.h"
#include "engine/expressions/expression.h"
#include "engine/expressions/functions.h"
#include "engine/memtable.h"
#include "engine/run_context.h"

namespace {

// A data set that counts how often its fields are fetched (the field cache).
class CountingDataSet : public TDataSet {
public:
    explicit CountingDataSet(TMemTable& t) : fTable(t) {}
    std::string Name() const override { return fTable.Name(); }
    int FieldCount() const override { return fTable.FieldCount(); }
    // This is the one forwarder that counts. FindField goes straight to the wrapped table, so a
    // lookup made through it does not show in FieldsCalls. The counter is mutable because this
    // method is const.
    TField* Fields(int index) const override {
        ++FieldsCalls;
        return fTable.Fields(index);
    }
    TField* FindField(const std::string& name) const override { return fTable.FindField(name); }
    void First() override { fTable.First(); }
    void Last() override { fTable.Last(); }
    void Next() override { fTable.Next(); }
    void Prior() override { fTable.Prior(); }
    bool Eof() const override { return fTable.Eof(); }
    bool Bof() const override { return fTable.Bof(); }
    bool IsEmpty() const override { return fTable.IsEmpty(); }
    void DisableControls() override { fTable.DisableControls(); }
    void EnableControls() override { fTable.EnableControls(); }
    bool ControlsDisabled() const override { return fTable.ControlsDisabled(); }
    mutable int FieldsCalls = 0;

private:
    // A reference, not a copy: changes made directly to the table are seen through this wrapper,
    // and the table must outlive it.
    TMemTable& fTable;
};

// Compiles single expression fields into a compiled template and runs them
// the way the run pass does.
class Evaluation : public ::testing::Test {
protected:
    // The table gets two columns, NOME at index 0 and IMPORTO at index 1, and one record, Roma
    // with 12.5. The run context is given the counting wrapper instead of the table, so field
    // fetches made during a run go through the counter.
    Evaluation() : table("mtICI"), counted(table) {
        table.AddField("NOME", TFieldType::ftString);
        table.AddField("IMPORTO", TFieldType::ftFloat);
        table.Open();
        table.Append();
        table.FieldByName("NOME")->SetAsString("Roma");
        table.FieldByName("IMPORTO")->SetAsFloat(12.5);
        table.Post();
        table.First();
        context.Prepare({&counted});

        TValueOutputSettings s;
        s.FormatSettings = &report.FormatSettings();
        output = TValueOutput(s);
        // Both callbacks look the value up at the moment they are called, so they see variables
        // and pool strings added after this constructor. They capture this, so they are valid as
        // long as the fixture lives.
        output.SetVariableLookup(
            [this](const std::string& name) { return report.VariableByName(name).GetAsString(); });
        output.SetPoolLookup([this](int index) { return ct.Str(index); });
        ct.Begin(1);
        compiler = std::make_unique<TExpressionCompiler>(report, ct, options);
    }

    // The call form of a field's expression text, as the compile pass makes it.
    std::string CallText(const std::string& expression) {
        // A text that is one whole call, such as TRIM(NOME), is used as it stands. When something
        // is left over, as in VUOTA()+"x", or the operand is no call, as in X*2, CompileExpression
        // turns the text into call form.
        const TOperandToken t = ReadOperand(expression, options.Contains(eoDotAsColon));
        if (t.Code == tc::Call && t.Rest.empty()) return t.Token;
        return CompileExpression(expression, options.Contains(eoDotAsColon));
    }

    // Appends the records of a field and returns the position of its expression start.
    std::int64_t Emit(const std::string& expression, const std::string& formatting = "",
                      TFormatSpec format = {}, std::uint16_t block = 0) {
        // The size is taken before emitting because that is where the start record will be
        // written. Fields are appended one after the other, so positions returned earlier stay
        // usable and the same records can be run again.
        const std::int64_t pos = ct.Size();
        EXPECT_TRUE(compiler->EmitExpressionField(1, CallText(expression), expression, formatting,
                                                  format, block));
        return pos;
    }

    // Runs the expression whose start record is at pos; returns what it wrote.
    std::string RunAt(std::int64_t pos) {
        // The evaluator is made on the first run and then kept for the rest of the test. Until
        // RunAt or SkipAt has been called the pointer is null, so a test that wants to set
        // something on it must run an expression first.
        if (!evaluator)
            evaluator = std::make_unique<TExpressionEvaluator>(report, ct, context, output, options);
        // Reading the start record moves the template on to the first operand, which is where
        // RunExpression takes over. The seek is needed because emitting or an earlier run leaves
        // the position elsewhere.
        ct.Seek(pos);
        TRecord r;
        ct.ReadRecord(r);
        EXPECT_EQ(r.Opcode, opExprStart);
        std::string out;
        evaluator->RunExpression(r, out);
        return out;
    }
    void SkipAt(std::int64_t pos) {
        if (!evaluator)
            evaluator = std::make_unique<TExpressionEvaluator>(report, ct, context, output, options);
        ct.Seek(pos);
        TRecord r;
        ct.ReadRecord(r);
        evaluator->SkipExpression(r);
    }
    std::string Run(const std::string& expression, const std::string& formatting = "",
                    TFormatSpec format = {}) {
        return RunAt(Emit(expression, formatting, format));
    }

    // The message and class of what running the expression raises.
    std::string Failure(const std::string& expression) {
        try {
            Run(expression);
        } catch (const Exception& e) {
            return std::string(e.ClassName()) + ": " + e.Message();
        }
        return "(no exception)";
    }
    // The field is emitted but not run, so a message returned here comes from the compile step.
    // The result of EmitExpressionField is not looked at: a field that is merely reported as
    // missed gives "(no exception)".
    std::string CompileFailure(const std::string& expression, TFormatSpec format = {}) {
        try {
            compiler->EmitExpressionField(1, CallText(expression), expression, "", format, 0);
        } catch (const Exception& e) {
            return std::string(e.ClassName()) + ": " + e.Message();
        }
        return "(no exception)";
    }

    // The order of these members matters. The table must exist before the wrapper that refers to
    // it, and the compiler and evaluator come last so that they are destroyed before the report,
    // template, context and output they were built on.
    TBaseReport report;
    // With eoDotAsColon a data-set operand may be written with a dot: A.IMPORTO compiles to the
    // same kind of record as A:IMPORTO. CallText reads the same option, so both steps agree on the
    // syntax.
    TRtfOptions options{eoGraphicsBinary, eoDotAsColon};
    TMemTable table;
    CountingDataSet counted;
    TRunContext context;
    TCompiledTemplate ct;
    TValueOutput output;
    std::unique_ptr<TExpressionCompiler> compiler;
    std::unique_ptr<TExpressionEvaluator> evaluator;
};

// ---------------------------------------------------------------- emitting

TEST_F(Evaluation, IifRecordsCarrySequenceNumbersAndMarkers) {
    report.AddFloatVariable("A", 5);
    const std::int64_t pos = Emit("IIF(A>0,\"pos\",\"neg\")", "\\b0 ");
    ct.WriteSimple(opEnd, 1);
    ct.Seek(pos);

    struct Expected {
        std::int32_t opcode;
        const char* name;  // operands
        TCallRecord call;  // calls
    };
    // Arguments of an ordinary call are emitted last first: for A>0 the 0 precedes A. The three
    // arguments of IIF keep their written order, each followed by a marker, because the test must
    // be decided before a branch is run or skipped. A marker carries the sequence number of its
    // IIF and the index of its argument, 0 for the test, 1 and 2 for the branches.
    const std::vector<Expected> expected = {
        {opExprStart, "IIF(A>0,\"pos\",\"neg\")", {}},
        {opNumber, "0", {}},
        {opVariable, "A", {}},
        {opCall, nullptr, {fid::SYS_GT, 2, 1, 0, fid::IIF}},
        {opCall, nullptr, {fid::SYS_IIF_TEST, 1, 1, 0, fid::IIF}},
        {opString, "pos", {}},
        {opCall, nullptr, {fid::SYS_IIF_TRUE, 1, 1, 1, fid::IIF}},
        {opString, "neg", {}},
        {opCall, nullptr, {fid::SYS_IIF_FALSE, 1, 1, 2, fid::IIF}},
        {opCall, nullptr, {fid::IIF, 3, 0, 0, 0}},
        {opExprEnd, nullptr, {}},
    };
    for (std::size_t i = 0; i < expected.size(); ++i) {
        SCOPED_TRACE("record " + std::to_string(i + 1));
        TRecord r;
        ct.ReadRecord(r);
        ASSERT_EQ(r.Opcode, expected[i].opcode);
        if (r.Opcode == opExprStart) {
            // The start record keeps the expression as written, which run-time messages quote, and
            // the formatting text that is written after the value. Its number is the id of the
            // outermost function.
            EXPECT_EQ(ct.Str(r.Row.Name), expected[i].name);
            EXPECT_EQ(ct.Str(r.Row.FormattingText), "\\b0 ");
            EXPECT_EQ(r.Row.Number, fid::IIF);
            EXPECT_EQ(r.Row.Kind, 0);
            EXPECT_TRUE(r.OutputFlag);
            EXPECT_FALSE(r.ConditionFlag);
            EXPECT_EQ(r.Block, 0);
        } else if (expected[i].name) {
            EXPECT_EQ(ct.Str(r.Row.Name), expected[i].name);
            // Operands leave the compiler unresolved, with number -1 and marked missing. For a
            // data-set field the first run fills these in, as
            // DataSetFieldsAreResolvedOnceAndCached shows.
            EXPECT_EQ(r.Row.Number, -1);
            EXPECT_EQ(r.Row.Missing, 1);
            EXPECT_EQ(r.Row.Resolved, 0);
        } else if (r.Opcode == opCall) {
            EXPECT_EQ(r.Call.FunctionId, expected[i].call.FunctionId);
            EXPECT_EQ(r.Call.ArgCount, expected[i].call.ArgCount);
            EXPECT_EQ(r.Call.IifSequence, expected[i].call.IifSequence);
            EXPECT_EQ(r.Call.ArgPosition, expected[i].call.ArgPosition);
            EXPECT_EQ(r.Call.ParentId, expected[i].call.ParentId);
        }
    }
    EXPECT_EQ(compiler->IifCounter(), 1);
    // The same records are then run: A is 5, so the test holds and "pos" is written between the
    // \lang0 prefix and the formatting text.
    EXPECT_EQ(RunAt(pos), "\\lang0 pos\\b0 ");
}

TEST_F(Evaluation, NestedIifsDrawTheirOwnSequenceNumbers) {
    Emit("IIF(TRUE,IIF(FALSE,1,2),IIF(TRUE,3,4))");
    // Three IIFs draw three numbers, the outer one first: it takes 1 before its arguments are
    // compiled, the IIF in the true branch takes 2 and the one in the false branch 3.
    EXPECT_EQ(compiler->IifCounter(), 3);
    ct.Seek(0);
    TRecord r;
    std::vector<std::pair<int, int>> markers;  // (id, sequence)
    while (!ct.AtEnd()) {
        ct.ReadRecord(r);
        // The comparison picks out the three kinds of marker. It depends on the numbering of the
        // ids: the test marker must have the highest id of the three, and IIF itself must lie
        // above it.
        if (r.Opcode == opCall && r.Call.FunctionId <= fid::SYS_IIF_TEST)
            markers.emplace_back(r.Call.FunctionId, r.Call.IifSequence);
    }
    // A marker closes its argument, so the outer true marker comes after all the markers of the
    // IIF nested in that branch. The sequence number is what tells the end of the outer branch
    // from the end of an inner one.
    const std::vector<std::pair<int, int>> expected = {
        {fid::SYS_IIF_TEST, 1}, {fid::SYS_IIF_TEST, 2}, {fid::SYS_IIF_TRUE, 2},
        {fid::SYS_IIF_FALSE, 2}, {fid::SYS_IIF_TRUE, 1}, {fid::SYS_IIF_TEST, 3},
        {fid::SYS_IIF_TRUE, 3}, {fid::SYS_IIF_FALSE, 3}, {fid::SYS_IIF_FALSE, 1}};
    EXPECT_EQ(markers, expected);
}

TEST_F(Evaluation, DataSetOperandsKeepAliasAndName) {
    Emit("TRIM(mtici.NOME)");
    Emit("TRIM(a:IMPORTO)");
    Emit("TRIM(A.(1))");
    ct.Seek(0);
    std::vector<std::pair<std::string, std::string>> fields;
    TRecord r;
    while (!ct.AtEnd()) {
        ct.ReadRecord(r);
        if (r.Opcode == opDataFieldColon || r.Opcode == opDataFieldDot)
            fields.emplace_back(ct.Str(r.Row.Alias), ct.Str(r.Row.Name));
    }
    // The alias written before a dot is stored in capitals, while the one before a colon stays as
    // typed. A field given by index keeps its brackets in the name, which is how (1) is told from
    // a field called 1.
    const std::vector<std::pair<std::string, std::string>> expected = {
        {"MTICI", "NOME"}, {"a", "IMPORTO"}, {"A", "(1)"}};
    EXPECT_EQ(fields, expected);
}

// These errors are raised while the field is emitted, before anything runs. An unknown function is
// an error here because it stands inside another expression; as the whole field it is just a
// missed field, as the next test shows.
TEST_F(Evaluation, CompileErrors) {
    report.AddFloatVariable("X", 1);
    const TFormatSpec ffix{fmtFFIX, 18, 2};
    EXPECT_EQ(CompileFailure("SUM(X,TOT)", ffix),
              "EIllegalFunctionUse: Format function FFIX doesn't conform to it's expression: SUM(X,TOT)");
    EXPECT_EQ(CompileFailure("TRIM(FFIX(X))"),
              "EIllegalFunctionUse: Illegal function use: expression FFIX(X) has format function FFIX, "
              "which is not allowed within another expression");
    EXPECT_EQ(CompileFailure("TRIM(FOO(X))"), "EIllegalFunctionUse: Function not found: FOO(X)");
    EXPECT_EQ(CompileFailure("IIF(X,,1)"),
              "EIllegalFunctionUse: Cannot use empty string as argument for another expression");
    EXPECT_EQ(CompileFailure("TRIM(ELSE)"),
              "EIllegalFunctionUse: Cannot use ELSE as argument for another expression");
    EXPECT_EQ(CompileFailure("TRIM(*)"),
              "EIllegalFunctionUse: Cannot use * as argument for another expression");
    EXPECT_EQ(CompileFailure("TRIM(X+FOO(1))"), "EIllegalFunctionUse: Function not found: FOO(1)");
}

TEST_F(Evaluation, AnUnknownCallIsAMissedField) {
    // The compiler is built again after each change of the options, so the outcome does not depend
    // on whether it keeps its own copy of them.
    options = TRtfOptions{eoDotAsColon};
    compiler = std::make_unique<TExpressionCompiler>(report, ct, options);
    // A missed field is reported by a false result, not by an exception, and a record is still
    // written in its place: a copy-text record by default, a literal when eoClearMissedFields is
    // set.
    EXPECT_FALSE(compiler->EmitExpressionField(7, "FOO(1)", "FOO(1)", "\\b ", {}, 0));
    EXPECT_EQ(ct.LastOpcode(), opCopyText);

    options.Include(eoClearMissedFields);
    compiler = std::make_unique<TExpressionCompiler>(report, ct, options);
    EXPECT_FALSE(compiler->EmitExpressionField(9, "FOO(1)", "FOO(1)", "\\b ", {}, 0));
    EXPECT_EQ(ct.LastOpcode(), opLiteral);
}

// ---------------------------------------------------------------- running

TEST_F(Evaluation, ValuesAreWrittenThroughTheFormat) {
    report.AddFloatVariable("X", 3.14159);
    report.AddStringVariable("NOME", " Roma ");
    struct Case {
        const char* expression;
        TFormatSpec format;
        const char* expected;
    };
    // Numbers are written with a decimal comma and dates as day/month/year. Special characters are
    // escaped for RTF: the brace becomes \{ and byte E8 becomes \'E8. SET gives no value, so even
    // the \lang0 prefix is missing and just the formatting text remains. It must come after
    // TRIM(NOME), because it overwrites the variable that case reads.
    const std::vector<Case> cases = {
        {"TRIM(NOME)", {}, "\\lang0 Roma\\b0 "},
        {"X*2", {}, "\\lang0 6,28318\\b0 "},
        {"X*2", {fmtFFIX, 18, 2}, "\\lang0 6,28\\b0 "},
        {"X>3", {}, "\\lang0 True\\b0 "},
        {"\"a{\"+\"\xE8\"", {}, "\\lang0 a\\{\\'E8\\b0 "},
        {"IIF(X>0,{2024-03-05},0)", {}, "\\lang0 05/03/2024\\b0 "},
        {"SET(NOME,\"x\")", {}, "\\b0 "},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.expression);
        EXPECT_EQ(Run(c.expression, "\\b0 ", c.format), c.expected);
    }
    EXPECT_EQ(report.VariableByName("NOME").GetAsString(), "x");
}

TEST_F(Evaluation, IifEvaluatesOnlyTheTakenBranch) {
    report.AddFloatVariable("X", 1);
    // Emitting 1/0 raises nothing; the division happens at run time. With X at 1 the branch is
    // skipped, and with X at -1 the same records fail.
    const std::int64_t pos = Emit("IIF(X>0,\"positivo\",1/0)");
    EXPECT_EQ(RunAt(pos), "\\lang0 positivo");
    report.VariableByName("X").SetAsFloat(-1);
    try {
        RunAt(pos);
        ADD_FAILURE() << "no exception";
    } catch (const Exception& e) {
        EXPECT_STREQ(e.ClassName(), "Exception");
        // The message names the operator that failed but quotes the whole field from the start
        // record, not just the part 1/0.
        EXPECT_EQ(e.Message(),
                  "Division by zero. Operation \"/\", expression IIF(X>0,\"positivo\",1/0)");
    }
}

TEST_F(Evaluation, IifConditionKindsAreChecked) {
    report.AddStringVariable("X", "1");
    // The string "1" is not converted to a number for the comparison. The error names ">", so it
    // comes from the test itself, before either branch is chosen.
    EXPECT_EQ(Failure("IIF(X>0,\"positivo\",1/0)"),
              "Exception: Operator/operand type mismatch. Operation \">\", expression "
              "IIF(X>0,\"positivo\",1/0)");
}

TEST_F(Evaluation, NestedIifRunsOnlyTakenBranches) {
    report.AddFloatVariable("X", 0);
    report.AddFloatVariable("Y", 0);
    const std::int64_t pos = Emit("IIF(X>0,IIF(Y>0,\"a\",\"b\"),IIF(Y>0,\"c\",1/0))");
    struct Case {
        double x, y;
        const char* expected;
    };
    // The pairs reach the branches "a", "b" and "c" in turn. In each of them 1/0 must be passed
    // over, whether it lies in the skipped outer branch, as in the first two, or in the skipped
    // half of the inner IIF, as in the third.
    for (const Case c : {Case{1, 1, "\\lang0 a"}, Case{1, -1, "\\lang0 b"}, Case{-1, 1, "\\lang0 c"}}) {
        SCOPED_TRACE(std::to_string(c.x) + "," + std::to_string(c.y));
        report.VariableByName("X").SetAsFloat(c.x);
        report.VariableByName("Y").SetAsFloat(c.y);
        EXPECT_EQ(RunAt(pos), c.expected);
    }
    report.VariableByName("X").SetAsFloat(-1);
    report.VariableByName("Y").SetAsFloat(-1);
    EXPECT_THROW(RunAt(pos), Exception);
}

TEST_F(Evaluation, SkippedBranchStillRunsVarPreparation) {
    report.AddFloatVariable("X", -1);
    // X is -1, so VAR(A) is skipped and 0 is written, yet the variable A exists afterwards with an
    // empty value. Skip mode therefore is not the same as ignoring the records: a later expression
    // may count on the variable being there.
    EXPECT_EQ(Run("IIF(X>0,VAR(A),0)"), "\\lang0 0");
    EXPECT_GT(report.FindVariable("A"), 0);
    EXPECT_EQ(report.VariableByName("A").GetAsString(), "");
    // The untaken branch of a taken test is an empty value.
    report.VariableByName("X").SetAsFloat(1);
    // With X at 1 the call VAR(B) is the branch that runs. The new variable is empty, so nothing
    // follows the prefix.
    EXPECT_EQ(Run("IIF(X>0,VAR(B),0)"), "\\lang0 ");
    EXPECT_GT(report.FindVariable("B"), 0);
}

TEST_F(Evaluation, MissingVariableFailsWhereItIsRead) {
    // A built-in that reads a missing report variable fails with EIOError. A host function given a
    // missing variable fails with EIllegalFunctionUse instead, before its handler is called.
    EXPECT_EQ(Failure("SUBSTR(NOME,2)"), "EIOError: Get variable: report variable not found: NOME");
}

TEST_F(Evaluation, DataSetFieldsAreResolvedOnceAndCached) {
    const std::int64_t pos = Emit("A.IMPORTO*2");
    // 12.5 * 2 gives 25. IMPORTO is the second column, so a search by index fetches at least two
    // fields, which the counter shows.
    EXPECT_EQ(RunAt(pos), "\\lang0 25");
    const int afterFirst = counted.FieldsCalls;
    EXPECT_GE(afterFirst, 2);  // the lookup went over the fields
    // The record now holds the field number.
    ct.Seek(pos);
    TRecord r;
    ct.ReadRecord(r);  // expression start
    ct.ReadRecord(r);  // 2
    ct.ReadRecord(r);  // A:IMPORTO
    ASSERT_EQ(r.Opcode, opDataFieldColon);
    // The first run wrote its finding back into the record in the template: field number 1, no
    // longer missing. Later runs of the same field start from this number.
    EXPECT_EQ(r.Row.Resolved, 1);
    EXPECT_EQ(r.Row.Missing, 0);
    EXPECT_EQ(r.Row.Number, 1);

    table.Edit();
    table.FieldByName("IMPORTO")->SetAsFloat(4);
    table.Post();
    EXPECT_EQ(RunAt(pos), "\\lang0 8");
    // The cache holds the field's number and not its value: after the edit the result is 4 * 2 =
    // 8, at the cost of a single fetch.
    EXPECT_EQ(counted.FieldsCalls, afterFirst + 1);  // fetched by number, no lookup
}

TEST_F(Evaluation, MisspelledDataSetFieldFails) {
    EXPECT_EQ(Failure("TRIM(A.NOMEX)"),
              "EIllegalFunctionUse: Illegal function use: TRIM(A.NOMEX) - dataset field NOMEX not found");
    // An unknown alias gives the same message as an unknown field: it names the field, while the
    // alias shows up only in the quoted expression.
    EXPECT_EQ(Failure("TRIM(Z.NOME)"),
              "EIllegalFunctionUse: Illegal function use: TRIM(Z.NOME) - dataset field NOME not found");
    // Indexes in brackets start at 0. The table has two fields, so (2) is one past the end and (0)
    // is NOME.
    EXPECT_EQ(Failure("TRIM(A.(2))"),
              "EIllegalFunctionUse: Illegal function use: TRIM(A.(2)) - dataset field (2) not found");
    EXPECT_EQ(Run("TRIM(A.(0))"), "\\lang0 Roma");
}

TEST_F(Evaluation, ConditionsSetTheRegister) {
    report.AddFloatVariable("X", 1);
    TParsedCall call;
    ASSERT_TRUE(ParseCall("IF(X>0)", &report, call));
    const std::int64_t pos = ct.Size();
    compiler->EmitComputedExpression(1, call, "IF(X>0)", true, 0);
    // The register is first set to the opposite of the expected result, so that a run that sets
    // nothing would be noticed. A condition writes no text at all, not even the \lang0 prefix.
    context.SetCondition(false);
    EXPECT_EQ(RunAt(pos), "");
    EXPECT_TRUE(context.Condition());
    report.VariableByName("X").SetAsFloat(-3);
    EXPECT_EQ(RunAt(pos), "");
    EXPECT_FALSE(context.Condition());
    // Skipping sets nothing.
    report.VariableByName("X").SetAsFloat(3);
    // X is 3 and the condition would hold, so a register that is still false proves that the skip
    // did not evaluate it.
    SkipAt(pos);
    EXPECT_FALSE(context.Condition());
}

TEST_F(Evaluation, RunningMakesTheExpressionsBlockCurrent) {
    TScanInfo& outer = context.Scans().Open(bkIf, 0, 0);
    TScanInfo& inner = context.Scans().Open(bkIf, 0, 0);
    context.Scans().CloseInnermost();
    context.Scans().CloseInnermost();
    report.AddFloatVariable("X", 1);
    // The field belongs to the inner block, while the outer one is made current before the run.
    // Afterwards the inner block is current and the depth is 2, so the position in the nesting
    // follows the expression and not the caller.
    const std::int64_t pos = Emit("X+1", "", {}, inner.Number);
    context.Scans().MakeCurrent(outer.Number);
    EXPECT_EQ(RunAt(pos), "\\lang0 2");
    EXPECT_EQ(context.Scans().CurrentNumber(), inner.Number);
    EXPECT_EQ(context.Scans().Depth(), 2);
}

TEST_F(Evaluation, MalformedRecordsAreRefused) {
    // The records are written by hand, since the compiler would not produce a literal between the
    // start and the end of an expression.
    TRowContent row;
    row.Name = ct.Pool().Add("X");
    row.Number = fid::TRIM;
    const std::int64_t pos = ct.Size();
    ct.WriteExpressionStart(1, row, true, false, 0);
    ct.WriteLiteral(1, "oops");
    ct.WriteExpressionEnd(1);
    try {
        RunAt(pos);
        ADD_FAILURE() << "no exception";
    } catch (const EIOError& e) {
        EXPECT_EQ(e.Message(), "Undefined argument in UDF");
    }
    // A walk in skip mode passes over records of other kinds.
    EXPECT_NO_THROW(SkipAt(pos));
    // A call with more arguments than the stack holds.
    const std::int64_t pos2 = ct.Size();
    ct.WriteExpressionStart(1, row, true, false, 0);
    // The call asks for one argument but no operand record precedes it, so the value stack is
    // empty when it runs.
    ct.WriteCall(1, TCallRecord{fid::TRIM, 1, 0, 0, 0});
    ct.WriteExpressionEnd(1);
    EXPECT_THROW(RunAt(pos2), EIOError);
}

// ---------------------------------------------------------------- host functions

class HostFunctions : public Evaluation {
protected:
    // The base constructor has already built the compiler when the list is attached, and the tests
    // add their functions later still. Host functions must therefore be looked up when a field is
    // compiled, not when the compiler is made.
    HostFunctions() { report.SetUDFList(&list); }
    TUDF& Add(const std::string& name, int minArgs, int maxArgs, TUDFResultType type,
              TUDFOnCalculate handler) {
        TUDF* f = list.Functions().Add();
        f->SetName(name);
        f->SetArgMaxCount(static_cast<std::uint16_t>(maxArgs));
        f->SetArgMinCount(static_cast<std::uint16_t>(minArgs));
        f->SetResultType(type);
        f->SetOnCalculate(std::move(handler));
        return *f;
    }
    TUDFList list;
};

TEST_F(HostFunctions, HiddenBuiltinAndArguments) {
    report.AddStringVariable("NOME", "  Roma ");
    std::vector<std::string> seen;
    // The host function has the name of a built-in and takes precedence over it: the built-in TRIM
    // would have written "Roma".
    Add("TRIM", 1, 5, udfrTReportVariable,
        [&](TBaseReport* sender, TUDFArgs& args, int count, TUDFResult& result) {
            EXPECT_EQ(sender, &report);
            EXPECT_EQ(count, static_cast<int>(args.size()));
            std::string joined;
            for (const TUDFArg& a : args) {
                // An argument arrives either as a variable or as a data-set field. A report
                // variable is handed over itself, marked V here, while literals and computed
                // values such as 3>2 come in local variables, marked L. The handler gets the
                // arguments in the order they were written, although their records are stored last
                // first.
                if (a.Variable)
                    joined += (a.Variable->IsLocal() ? "L:" : "V:") + a.Variable->GetAsString();
                else if (a.Field)
                    joined += "F:" + a.Field->FieldName();
                joined += ';';
            }
            seen.push_back(joined);
            result.Variable->SetAsString("host");
        });
    EXPECT_EQ(Run("TRIM(NOME)"), "\\lang0 host");
    EXPECT_EQ(Run("TRIM(\"x\",1,A.NOME,NOME,3>2)"), "\\lang0 host");
    ASSERT_EQ(seen.size(), 2u);
    EXPECT_EQ(seen[0], "V:  Roma ;");
    EXPECT_EQ(seen[1], "L:x;L:1;F:NOME;V:  Roma ;L:True;");
}

TEST_F(HostFunctions, ResultsByType) {
    // The declared result type decides which member of the result is set up for the handler; with
    // udfrNil all three pointers are null, so a handler must not write through them.
    Add("NIENTE", 0, 0, udfrNil, [](TBaseReport*, TUDFArgs&, int, TUDFResult& r) {
        EXPECT_EQ(r.Variable, nullptr);
        EXPECT_EQ(r.Picture, nullptr);
        EXPECT_EQ(r.Stream, nullptr);
    });
    Add("VUOTA", 0, 0, udfrTReportVariable, [](TBaseReport*, TUDFArgs&, int, TUDFResult&) {});
    Add("GRASSETTO", 1, 1, udfrTMemoryStream, [](TBaseReport*, TUDFArgs& a, int, TUDFResult& r) {
        // Stream bytes go to the output as they are, with no \lang0 prefix and no escaping, so the
        // handler can supply RTF code of its own.
        r.Stream->Bytes = "{\\b " + a[0].Variable->GetAsString() + "}";
    });
    Add("SENZA", 0, 0, udfrTReportVariable, nullptr);
    EXPECT_EQ(Run("NIENTE()", "\\par "), "\\par ");
    EXPECT_EQ(Run("VUOTA()", "\\par "), "\\lang0 \\par ");
    // A function without a handler is allowed and behaves like one whose handler leaves the result
    // untouched: an empty value is written.
    EXPECT_EQ(Run("SENZA()", "\\par "), "\\lang0 \\par ");
    EXPECT_EQ(Run("GRASSETTO(\"x\")", "\\par "), "{\\b x}\\par ");
    // An untouched value result has kind vkUnknown.
    EXPECT_EQ(Failure("VUOTA()+\"x\""),
              "Exception: Operand type unknown. Operation \"+\", expression VUOTA()+\"x\"");
    // A stream is no value for a built-in.
    EXPECT_EQ(Failure("TRIM(GRASSETTO(\"x\"))"),
              "Exception: Operand type unknown. Function \"TRIM\", expression TRIM(GRASSETTO(\"x\"))");
}

TEST_F(HostFunctions, PictureResults) {
    Add("LOGO", 0, 0, udfrTPicture, [](TBaseReport*, TUDFArgs&, int, TUDFResult& r) {
        r.Picture->Data = "PNG";
        r.Picture->Extension = "png";
    });
    // The format is checked against the declared result type while compiling: a numeric format is
    // refused for a picture, an image format is accepted.
    EXPECT_EQ(CompileFailure("LOGO()", TFormatSpec{fmtFFIX, 18, 2}),
              "EIllegalFunctionUse: Format function FFIX doesn't conform to it's expression: LOGO()");
    const std::int64_t pos = Emit("LOGO()", "\\par ", TFormatSpec{fmtFIMG, 0, 2});
    // Without a picture writer the run fails. This call also creates the evaluator, which the next
    // statement needs.
    EXPECT_THROW(RunAt(pos), EIllegalFunctionUse);
    evaluator->SetPictureWriter([](std::string& out, const TPicture& p, const TFormatSpec& f) {
        out += "[" + p.Extension + ":" + p.Data + ":" + std::to_string(f.FormatId) + "]";
    });
    EXPECT_EQ(RunAt(pos), "[png:PNG:5]\\par ");
}

TEST_F(HostFunctions, ArgumentsNamingMissingVariablesFailBeforeTheHandler) {
    int calls = 0;
    Add("CONTA", 1, 3, udfrTReportVariable,
        [&](TBaseReport*, TUDFArgs&, int, TUDFResult&) { ++calls; });
    // The first argument is fine and the second names a missing variable. The counter stays at 0,
    // so the arguments are checked before the handler is entered and a handler need not expect a
    // missing variable.
    EXPECT_EQ(Failure("CONTA(\"a\",MANCA)"),
              "EIllegalFunctionUse: Illegal function use: CONTA(\"a\",MANCA) - report variable MANCA "
              "not found");
    EXPECT_EQ(calls, 0);
    EXPECT_EQ(Run("CONTA(\"a\",A.NOME,{2024-01-01})"), "\\lang0 ");
    EXPECT_EQ(calls, 1);
}

TEST_F(HostFunctions, UnsupportedResultTypeAndHandlerExceptions) {
    Add("STRANO", 0, 0, static_cast<TUDFResultType>(7), nullptr);
    // A format check at compile time already refuses it under a wrapper; plain it fails at run time.
    EXPECT_EQ(Failure("STRANO()"),
              "EIllegalFunctionUse: Result type defined in functionSTRANO is not supported");
    // This type does not derive from Exception. A host's own error must pass through the evaluator
    // unchanged, which is why it is caught here directly and not through Failure.
    struct HostError {
        int code;
    };
    Add("ROTTA", 0, 0, udfrTReportVariable,
        [](TBaseReport*, TUDFArgs&, int, TUDFResult&) { throw HostError{42}; });
    try {
        Run("ROTTA()");
        ADD_FAILURE() << "no exception";
    } catch (const HostError& e) {
        EXPECT_EQ(e.code, 42);
    }
}

TEST_F(HostFunctions, SkippedBranchDoesNotCallTheHost) {
    int calls = 0;
    Add("CONTA", 0, 0, udfrTReportVariable,
        [&](TBaseReport*, TUDFArgs&, int, TUDFResult& r) { r.Variable->SetAsInteger(++calls); });
    report.AddFloatVariable("X", -1);
    // A host call in the untaken branch is left out altogether, unlike VAR, which still does its
    // preparation there. This matters because a handler may have side effects, such as the counter
    // here.
    EXPECT_EQ(Run("IIF(X>0,CONTA(),\"no\")"), "\\lang0 no");
    EXPECT_EQ(calls, 0);
    EXPECT_EQ(Run("IIF(X<0,CONTA(),\"no\")"), "\\lang0 1");
    EXPECT_EQ(calls, 1);
    const std::int64_t pos = Emit("CONTA()");
    // Skipping a whole field spares the host call in the same way as skipping a branch of an IIF.
    SkipAt(pos);
    EXPECT_EQ(calls, 1);
}

}  // namespace

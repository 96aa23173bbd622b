// The template check's notes on an author's slips that merge without an
// error: a tag in a field's result, IF/ELSIF/SCAN without parentheses, ";"
// between a function's arguments, a SCAN that cuts a table; their positions
// and the text around the tag; and none for the catalogue's own templates.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>

#include "engine/rtf_report.h"
#include "engine/template_notes.h"
#include "merge_fixture.h"

namespace {

// '|' stands for the tag delimiter.
std::string T(std::string_view text)
{
    // Some rows below write the doubled backslashes out and do not call this, because they split a
    // tag or use the \'5c form.
    std::string s;
    for (char c : text) {
        if (c == '|')
            s += "\\\\";
        else
            s += c;
    }
    return s;
}

// templateText is written as it stands, so callers apply T themselves. Each call writes over the
// same file and uses a new report. errors, when given, receives what the check returned, apart
// from the notes.
std::vector<TTemplateNote> Notes(const std::string& templateText, std::vector<std::string>* errors = nullptr)
{
    const auto in = mergetest::TempDir() / "notes.rtf";
    mergetest::WriteFile(in, templateText);
    TRtfReport r;
    r.SetInFile(in.string());
    std::vector<TTemplateNote> notes;
    const std::vector<std::string> e = r.CheckTemplate(&notes);
    if (errors)
        *errors = e;
    return notes;
}

// A note as "<kind> <tag>" (and the word of a statement).
std::string Brief(const TTemplateNote& n)
{
    // Tag carries one backslash on either side and keeps the case of the template, while Word is
    // in capitals: elsif B=1 becomes "parentheses ELSIF \elsif B=1\". With no default branch, a
    // new kind falls through to the empty string until it gets a case here.
    switch (n.Kind) {
    case TTemplateNoteKind::TagInFieldResult: return "field " + n.Tag;
    case TTemplateNoteKind::StatementWithoutParentheses: return "parentheses " + n.Word + " " + n.Tag;
    case TTemplateNoteKind::SemicolonBetweenArguments: return "semicolon " + n.Tag;
    case TTemplateNoteKind::ScanCutsTable: return "table " + n.Tag;
    }
    return {};
}

std::vector<std::string> Briefs(const std::vector<TTemplateNote>& notes)
{
    std::vector<std::string> r;
    for (const TTemplateNote& n : notes)
        r.push_back(Brief(n));
    return r;
}

// Defines a table row with two cells, so a row needs two \cell before its \row.
const std::string kDef = "\\trowd\\cellx100\\cellx200";

} // namespace

TEST(TemplateNotes, SlipsInTags)
{
    struct Row {
        const char* name;
        std::string templateText;
        std::vector<std::string> expected;
    };
    // The tag is reported as the reader sees it: split over two groups with formatting in between,
    // it still comes out as one \IF ANNO\. A field's instruction may hold doubled backslashes for
    // its switches, the same characters as a tag delimiter, and only the field's result is
    // searched for tags; \'5c there counts as a backslash, being its hexadecimal code.
    const std::vector<Row> rows = {
        {"IF without parentheses", T("{\\rtf1 |IF ANNO>2026|x|ENDIF|}"), {"parentheses IF \\IF ANNO>2026\\"}},
        {"ELSIF and SCAN without parentheses, in any case",
         T("{\\rtf1 |IF(A)|x|elsif B=1|y|ENDIF||Scan IMMOBILI|}"),
         {"parentheses ELSIF \\elsif B=1\\", "parentheses SCAN \\Scan IMMOBILI\\"}},
        {"the word alone", T("{\\rtf1 |IF|}"), {"parentheses IF \\IF\\"}},
        {"a blank before the parenthesis is no slip, nor a longer word",
         T("{\\rtf1 |IF (A>1)|x|ENDIF||IFA| |SCANENTRY| |SCANSIONE| |ELSE| |iif(A,1,2)|}"), {}},
        {"a tag split by formatting", "{\\rtf1 {\\loch\n\\\\I}{\\b\\loch\nF ANNO\\\\}}", {"parentheses IF \\IF ANNO\\"}},
        {"';' between arguments", T("{\\rtf1 |IIF(A>1;\"x\";\"y\")|}"), {"semicolon \\IIF(A>1;\"x\";\"y\")\\"}},
        {"';' in a nested call", T("{\\rtf1 |FNUM(ROUND(X;2),10:2)|}"), {"semicolon \\FNUM(ROUND(X;2),10:2)\\"}},
        {"';' inside quoted texts or outside calls is no slip",
         T("{\\rtf1 |IIF(A>1,\"x;y\",'a;b')| |A;B| |IIF(A,\\'93p;q\\'94,1)|}"), {}},
        {"a tag in a hyperlink's text",
         T("{\\rtf1 {\\field{\\*\\fldinst HYPERLINK \"http://x\" \\\\l \"a\"}{\\fldrslt {\\ul Sito di |COMUNE|}}}}"),
         {"field \\COMUNE\\"}},
        {"two tags in a field's result, in \\'5c form too",
         "{\\rtf1 {\\field{\\*\\fldinst HYPERLINK x}{\\fldrslt \\\\A\\\\ e \\'5cB\\'5c}}}", {"field \\A\\", "field \\B\\"}},
        {"a field's instruction with switches is no slip",
         "{\\rtf1 {\\field{\\*\\fldinst PAGE \\\\* MERGEFORMAT \\\\l x}{\\fldrslt 1}}}", {}},
        {"a tag after a field is merged", T("{\\rtf1 {\\field{\\*\\fldinst PAGE}{\\fldrslt 1}}|A|}"), {}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(Briefs(Notes(row.templateText)), row.expected);
    }
}

TEST(TemplateNotes, ScansThatCutATable)
{
    struct Row {
        const char* name;
        std::string templateText;
        bool cuts;
    };
    const std::string row = kDef + "\\intbl ";
    // A scan may repeat whole rows, stay inside one cell or enclose the whole table. It cuts the
    // table when one end lies outside it, or when the ends lie in different cells without spanning
    // the row from its first cell to its last. ENDSCAN after the last \cell but before \row also
    // counts as a cut.
    const std::vector<Row> rows = {
        {"SCAN in a cell, ENDSCAN after the table", T("{\\rtf1 " + row + "|SCAN(A)|a\\cell b\\cell\\row\\pard |ENDSCAN|}"),
         true},
        {"SCAN before the table, ENDSCAN in a cell", T("{\\rtf1 |SCAN(A)|" + row + "a\\cell |ENDSCAN|b\\cell\\row}"), true},
        {"SCAN and ENDSCAN in two cells, not at the row's edges",
         T("{\\rtf1 " + row + "x|SCAN(A)|a\\cell b|ENDSCAN|\\cell\\row}"), true},
        {"ENDSCAN in the last cell of the next row",
         T("{\\rtf1 " + row + "|SCAN(A)|a\\cell b\\cell\\row" + row + "c\\cell d|ENDSCAN|\\cell\\row}"), true},
        {"ENDSCAN between the last cell and \\row", T("{\\rtf1 " + row + "|SCAN(A)|a\\cell b\\cell |ENDSCAN|\\row}"), true},
        {"a row scan", T("{\\rtf1 " + row + "|SCAN(A)|a\\cell b|ENDSCAN|\\cell\\row}"), false},
        {"a scan within one cell", T("{\\rtf1 " + row + "a\\cell |SCAN(A)|b|ENDSCAN|\\cell\\row}"), false},
        {"a scan around the whole table",
         T("{\\rtf1 \\pard |SCAN(A)|\\par " + row + "a\\cell b\\cell\\row\\pard |ENDSCAN|\\par}"), false},
        {"no table", T("{\\rtf1 |SCAN(A)|a|ENDSCAN|}"), false},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        std::vector<std::string> errors;
        const std::vector<TTemplateNote> notes = Notes(r.templateText, &errors);
        // A cut table is a note and not an error, so the list of errors stays empty even for the
        // rows that expect a note.
        EXPECT_TRUE(errors.empty());
        if (r.cuts) {
            // A fatal assertion, since the lines below read notes[0].
            ASSERT_EQ(Briefs(notes), std::vector<std::string>{"table \\SCAN(A)\\"});
            // Positions count from 1, hence the + 1 on the result of find, and point at the first
            // backslash of the tag. The search text includes the backslashes, so it cannot match
            // the SCAN inside ENDSCAN.
            EXPECT_EQ(notes[0].Position, static_cast<std::int32_t>(r.templateText.find("\\\\SCAN") + 1));
            EXPECT_EQ(notes[0].EndPosition, static_cast<std::int32_t>(r.templateText.find("\\\\ENDSCAN") + 1));
        } else {
            // The message is evaluated only when the check fails, so front() is not called on an
            // empty list.
            EXPECT_TRUE(notes.empty()) << Brief(notes.front());
        }
    }
}

TEST(TemplateNotes, PositionAndTextAroundTheTag)
{
    const std::string text =
        T("{\\rtf1\\ansi{\\fonttbl{\\f0 Arial;}}\\pard Il Comune di Forl\\'ec comunica:\\par Entro il |IF ANNO>2026|"
          "\\b 16 giugno\\b0  si paga\\par}");
    // The text before the tag is cut to exactly thirty characters, from "e di Forl" to the blank
    // after "il", and the dots mark the cut. After it only 17 characters remain, so no dots
    // follow. The \par counts as one blank.
    const std::vector<TTemplateNote> notes = Notes(text);
    ASSERT_EQ(notes.size(), 1u);
    EXPECT_EQ(notes[0].Position, static_cast<std::int32_t>(text.find("\\\\IF") + 1));
    // Thirty characters on either side; the blank after \b is the control
    // word's, so "16" follows the tag directly.
    EXPECT_EQ(notes[0].Context, "...e di Forl\xec comunica: Entro il \\IF ANNO>2026\\16 giugno si paga");
}

TEST(TemplateNotes, VisibleText)
{
    const std::pair<std::string, std::string> rows[] = {
        {"{\\b Ciao}\\par mondo", "Ciao mondo"},
        {"a\\\\b\\{c\\}", "a\\b{c}"},
        {"citt\\'e0 \\u8364\\'80 \\uc2\\u8220\\'81\\'67x", "citt\xe0 \x80 \x93x"},
        {"{\\*\\bkmkstart _GoBack}x{\\*\\fldinst PAGE}y", "xy"},
        {"\\lquote a\\rquote  \\ldblquote b\\rdblquote", "\x91" "a\x92 \x93" "b\x94"},
        {"{\\loch\nAlfa}\\cell Beta\\row", "Alfa Beta "},
    };
    for (const auto& [rtf, expected] : rows) {
        SCOPED_TRACE(rtf);
        EXPECT_EQ(VisibleText(rtf), expected);
    }
}

TEST(TemplateNotes, NoneInTheShippedTemplates)
{
    const char* source = std::getenv("CORIVA_SOURCE_DIR");
    // Without the source tree there are no templates to read, so the test is skipped and does not
    // fail; an empty value counts as not set.
    if (!source || !*source)
        GTEST_SKIP() << "CORIVA_SOURCE_DIR not set";
    const std::filesystem::path dir = std::filesystem::path(source) / "content" / "catalogo" / "modelli";
    ASSERT_TRUE(std::filesystem::is_directory(dir)) << dir;
    int checked = 0;
    for (const auto& entry : std::filesystem::directory_iterator(dir)) {
        // The comparison is exact, so a file ending in .RTF is passed over as well.
        if (entry.path().extension() != ".rtf")
            continue;
        SCOPED_TRACE(entry.path().filename().string());
        TRtfReport r;
        r.SetInFile(entry.path().string());
        std::vector<TTemplateNote> notes;
        EXPECT_TRUE(r.CheckTemplate(&notes).empty());
        // Each note is reported on its own with position and context, so that the tag can be found
        // in the template.
        for (const TTemplateNote& n : notes)
            ADD_FAILURE() << Brief(n) << " at " << n.Position << ": " << n.Context;
        ++checked;
    }
    // Without this a folder holding no template would let the test pass with nothing checked.
    EXPECT_GT(checked, 0);
}

// Templates merged end to end, each with its exact expected output bytes,
// grouped by behaviour.
#include <gtest/gtest.h>

#include "engine/errors.h"
#include "merge_fixture.h"

namespace {

// A template with the bytes it must produce. The name is used only in failure messages, so it may
// be free text. Rows that give no options get the report's defaults, under which the tag of a
// missing field stays in the output.
struct MergeCase {
    const char* name;
    std::string templateText;
    std::string expected;
    TRtfOptions options{eoGraphicsBinary, eoDotAsColon};
};

// The variables every case sees.
void SetUpReport(TRtfReport& r, const MergeCase& c)
{
    r.SetOptions(c.options);
    r.AddStringVariable("NOME", "Roma");
    r.AddFloatVariable("N", 2.5);
    // The value holds what RTF cannot take as it is: braces, a backslash, a tab and a byte above
    // 127. The output must show them as \{, \}, \\, \tab and \'E8.
    r.AddStringVariable("TESTO", "a{b}c\\d\te\xE8");
}

// Each case gets its own report, so options and errors cannot pass from one to the next. Success
// is checked as well, which means that a tag left in the text, such as an unknown variable, does
// not count as an error.
void RunCases(const std::vector<MergeCase>& cases)
{
    for (const MergeCase& c : cases) {
        SCOPED_TRACE(c.name);
        TRtfReport r;
        SetUpReport(r, c);
        std::string out;
        try {
            out = mergetest::Merge(r, c.templateText);
        } catch (const Exception& e) {
            // An exception is noted as the failure of this case and the loop goes on, so one
            // broken template does not hide the results of those after it.
            ADD_FAILURE() << e.ClassName() << ": " << e.Message();
            continue;
        }
        EXPECT_EQ(out, c.expected);
        EXPECT_TRUE(r.Success());
        EXPECT_EQ(r.LastError(), "No errors.");
    }
}

// The default options plus clearing. It serves to tell a missing field, which vanishes, from text
// that is no field tag at all and stays even so.
const TRtfOptions kClear{eoGraphicsBinary, eoDotAsColon, eoClearMissedFields};

} // namespace

// The first font table and the colour table are parsed and written anew, not copied: loose text
// between the font groups disappears and \COLORTBL comes out in lower case. A \fcharset gets the
// report's charset, 1 by default, so 0 and 238 both become 1, but a font without one gains none. A
// second font table is copied as it stands, and the text after a table, such as the z, is kept.
TEST(MergeTemplates, DocumentTables)
{
    RunCases({
        {"no tags: tables regenerated, charset rewritten, information group removed",
         "{\\rtf1\\ansi{\\fonttbl{\\f0\\fswiss\\fcharset0 Arial;}{\\f1\\froman Times;}}\r\n"
         "{\\colortbl;\\red255\\green0\\blue0;}{\\stylesheet{\\s0 Normal;}}{\\info{\\title T}{\\author A}}\r\n"
         "\\pard Testo\\par\r\n}",
         "{\\rtf1\\ansi{\\fonttbl{\\f0\\fswiss\\fcharset1 Arial;}{\\f1\\froman Times;}}\r\n"
         "{\\colortbl;\\red255\\green0\\blue0;}{\\stylesheet{\\s0 Normal;}}\r\n"
         "\\pard Testo\\par\r\n}"},
        {"text between font groups dropped, CR inside a group dropped",
         "{\\rtf1{\\fonttbl x{\\f0\\fcharset238\r Arial;} y}z}", "{\\rtf1{\\fonttbl{\\f0\\fcharset1 Arial;}}z}"},
        {"a second font table is ordinary text",
         "{\\rtf1{\\fonttbl{\\f0 A;}}x{\\fonttbl{\\f1 B;}}}", "{\\rtf1{\\fonttbl{\\f0 A;}}x{\\fonttbl{\\f1 B;}}}"},
        {"colour table without the automatic colour",
         "{\\rtf1{\\colortbl\\red1\\green2\\blue3;\\red4\\green5\\blue6;}}",
         "{\\rtf1{\\colortbl\\red1\\green2\\blue3;\\red4\\green5\\blue6;}}"},
        {"colour table in upper-case keyword", "{\\rtf1{\\COLORTBL;\\red1\\green2\\blue3;}A}",
         "{\\rtf1{\\colortbl;\\red1\\green2\\blue3;}A}"},
        {"no tables at all", "{\\rtf1 plain}", "{\\rtf1 plain}"},
    });
}

TEST(MergeTemplates, Delimiters)
{
    // One length on each side of the limit of 10000 characters. Both cases use kClear, because
    // otherwise both texts would stay and look alike: the short one is an unknown field and is
    // cleared, the long one is plain text and remains.
    const std::string longBody(10005, 'x');
    const std::string shortBody(9990, 'x');
    // A delimiter that meets a paragraph mark before its partner is text, and the search starts
    // again behind it, so NOME in the same template is still found. Inside quotes the mark is
    // allowed: the value becomes a\\bc and \par follows it. After \bin5 the next five bytes are
    // skipped, here a brace and four backslashes, so neither ends the group nor opens a tag; \bin3
    // does the same for a control byte, a brace and a CR.
    RunCases({
        {"\\\\ tag", "{\\rtf1 A\\\\NOME\\\\B}", "{\\rtf1 A\\lang0 RomaB}"},
        {"\\'5c and \\'5C tags", "{\\rtf1 \\'5cNOME\\'5c-\\'5CNOME\\'5C}", "{\\rtf1 \\lang0 Roma-\\lang0 Roma}"},
        {"mixed delimiters", "{\\rtf1 \\\\NOME\\'5c}", "{\\rtf1 \\lang0 Roma}"},
        {"\\\\* opens no tag", "{\\rtf1 a\\\\*b}", "{\\rtf1 a\\\\*b}"},
        {"paragraph mark before the closing delimiter", "{\\rtf1 a\\\\b\\par c\\\\NOME\\\\}",
         "{\\rtf1 a\\\\b\\par c\\lang0 Roma}"},
        {"unclosed delimiter at the end", "{\\rtf1 a\\\\NOME}", "{\\rtf1 a\\\\NOME}"},
        {"verbatim field group is not scanned",
         "{\\rtf1 {\\field{\\*\\fldinst HYPERLINK \"\\\\NOME\\\\\"}{\\fldrslt x}}\\\\NOME\\\\}",
         "{\\rtf1 {\\field{\\*\\fldinst HYPERLINK \"\\\\NOME\\\\\"}{\\fldrslt x}}\\lang0 Roma}"},
        {"binary picture data copied unchanged",
         std::string("{\\rtf1 {\\pict\\bin5 }\\\\\\\\}\\\\NOME\\\\}"),
         std::string("{\\rtf1 {\\pict\\bin5 }\\\\\\\\}\\lang0 Roma}")},
        {"binary with control bytes", "{\\rtf1 {\\pict\\bin3 \x01{\r}x\\\\NOME\\\\}",
         "{\\rtf1 {\\pict\\bin3 \x01{\r}x\\lang0 Roma}"},
        {"tag of 10000 characters or more is text", "{\\rtf1 \\\\" + longBody + "\\\\}",
         "{\\rtf1 \\\\" + longBody + "\\\\}", kClear},
        {"tag below the limit is a tag", "{\\rtf1 \\\\" + shortBody + "\\\\}", "{\\rtf1 }", kClear},
        {"quoted text may hold delimiters and paragraph marks", "{\\rtf1 \\\\\"a\\\\b\\par c\"\\\\}",
         "{\\rtf1 \\lang0 a\\\\bc\\par }"},
        {"typographic quotes", "{\\rtf1 \\\\\\ldblquote Ro\\\\ma\\rdblquote \\\\}", "{\\rtf1 \\lang0 Ro\\\\ma}"},
    });
}

// A value is written as \lang0, from the report's default language, then the escaped text, then
// the formatting text found in the tag, so "\b NOME" gives "\lang0 Roma\b ". Clearing a missing
// field removes the name but keeps that formatting. Empty tags and those starting with ")" or "="
// stay even under kClear. FFIX(N,0) turns 2.5 into 3, so the half is rounded up and not to the
// even 2, and FFIX(N,3) pads to 2,500.
TEST(MergeTemplates, FieldsAndConstants)
{
    RunCases({
        {"string variable escaped", "{\\rtf1 \\\\TESTO\\\\}", "{\\rtf1 \\lang0 a\\{b\\}c\\\\d\\tab e\\'E8}"},
        {"number variable in the locale", "{\\rtf1 \\\\N\\\\}", "{\\rtf1 \\lang0 2,5}"},
        {"formatting text after the value", "{\\rtf1 \\\\\\b NOME\\\\}", "{\\rtf1 \\lang0 Roma\\b }"},
        {"name in any case", "{\\rtf1 \\\\nome\\\\}", "{\\rtf1 \\lang0 Roma}"},
        {"missing variable stays", "{\\rtf1 \\\\\\b XYZ\\\\}", "{\\rtf1 \\\\\\b XYZ\\\\}"},
        {"missing variable cleared", "{\\rtf1 \\\\\\b XYZ\\\\.}", "{\\rtf1 \\b .}", kClear},
        {"empty tag stays", "{\\rtf1 \\\\\\\\ x}", "{\\rtf1 \\\\\\\\ x}", kClear},
        {"tag starting with ) stays", "{\\rtf1 \\\\)x\\\\ \\\\=1\\\\}", "{\\rtf1 \\\\)x\\\\ \\\\=1\\\\}", kClear},
        {"number constant", "{\\rtf1 \\\\12.50\\\\}", "{\\rtf1 \\lang0 12,5}"},
        {"string constant", "{\\rtf1 \\\\\"Ciao\"\\\\}", "{\\rtf1 \\lang0 Ciao}"},
        {"boolean constant through FBOOL", "{\\rtf1 \\\\true\\\\/\\\\FALSE\\\\}", "{\\rtf1 \\lang0 True/\\lang0 False}"},
        {"date constant in the short date form", "{\\rtf1 \\\\\\{2024-03-05\\}\\\\}", "{\\rtf1 \\lang0 05/03/2024}"},
        {"format wrapper", "{\\rtf1 \\\\FFIX(N,0)\\\\|\\\\FFIX(N,3)\\\\}", "{\\rtf1 \\lang0 3|\\lang0 2,500}"},
        {"function call", "{\\rtf1 \\\\UPPER(NOME)\\\\}", "{\\rtf1 \\lang0 ROMA}"},
        {"expression", "{\\rtf1 \\\\N*2\\\\}", "{\\rtf1 \\lang0 5}"},
        {"unknown function stays", "{\\rtf1 \\\\FOO(1)\\\\}", "{\\rtf1 \\\\FOO(1)\\\\}"},
        {"unknown function cleared", "{\\rtf1 \\\\\\i FOO(1)\\\\}", "{\\rtf1 \\i }", kClear},
    });
}

// A statement takes the paragraph mark behind it away only when it is alone in its paragraph:
// between "A\par " and "B\par " nothing remains of the IF line. With "A " before the tag or " x"
// after it, the mark stays, since it ends visible text. \pard begins with the same letters as \par
// but ends no paragraph, so it must be copied.
TEST(MergeTemplates, StatementParagraphs)
{
    RunCases({
        {"statements alone in their paragraphs leave no empty paragraph",
         "{\\rtf1 \\pard A\\par \\\\IF(1=1)\\\\\\par B\\par \\\\ENDIF\\\\\\par C\\par}",
         "{\\rtf1 \\pard A\\par B\\par C\\par}"},
        {"false branch", "{\\rtf1 \\pard A\\par \\\\IF(1=2)\\\\\\par B\\par \\\\ENDIF\\\\\\par C\\par}",
         "{\\rtf1 \\pard A\\par C\\par}"},
        {"text before or after keeps the paragraph mark",
         "{\\rtf1 \\par A \\\\IF(1=1)\\\\\\par B\\par \\\\ENDIF\\\\ x\\par}",
         "{\\rtf1 \\par A \\par B\\par  x\\par}"},
        {"formatting between tag and paragraph mark survives",
         "{\\rtf1 \\pard A\\par \\\\IF(1=1)\\\\\\b\\par B\\par \\\\ENDIF\\\\\\par C\\par}",
         "{\\rtf1 \\pard A\\par \\bB\\par C\\par}"},
        {"\\pard is no paragraph mark", "{\\rtf1 \\par \\\\IF(1=1)\\\\\\pard x\\\\ENDIF\\\\}",
         "{\\rtf1 \\par \\pard x}"},
    });
}

TEST(MergeTemplates, Conditionals)
{
    // The conditions overlap on purpose: for N = 5 all three are true and only "a" may appear, so
    // the first true branch has to shut out the later ones.
    const std::string chain =
        "{\\rtf1 \\\\IF(N>3)\\\\a\\\\ELSIF(N>2)\\\\b\\\\ELSIF(N>1)\\\\c\\\\ELSE\\\\d\\\\ENDIF\\\\.}";
    // The inner IF sits in the middle of a branch. The letter b on both sides shows that its ENDIF
    // returns to the outer branch and does not close it.
    const std::string nested =
        "{\\rtf1 \\\\IF(N>3)\\\\a\\\\ELSIF(N>2)\\\\b\\\\IF(N>2.4)\\\\B\\\\ENDIF\\\\b\\\\ELSE\\\\d\\\\ENDIF\\\\.}";
    // With 2.2 the outer N>2 holds but the inner N>2.4 does not, hence "bb" against "bBb" for 2.5.
    // With 1.5 the chain finds N>1 and gives "c", while the nested template has no such branch and
    // goes to its ELSE.
    const struct {
        double n;
        const char* chain;
        const char* nested;
    } rows[] = {{5, "a", "a"}, {2.5, "b", "bBb"}, {2.2, "b", "bb"}, {1.5, "c", "d"}, {0, "d", "d"}};
    for (const auto& row : rows) {
        SCOPED_TRACE(row.n);
        for (int which = 0; which < 2; ++which) {
            TRtfReport r;
            r.AddFloatVariable("N", row.n);
            const std::string out = mergetest::Merge(r, which == 0 ? chain : nested);
            // The dot stands after the last ENDIF, so it must appear whichever branch was taken.
            EXPECT_EQ(out, std::string("{\\rtf1 ") + (which == 0 ? row.chain : row.nested) + ".}");
        }
    }
    // N is 2.5 here, from SetUpReport. When a skipped branch crosses groups, its unmatched braces
    // must survive or the document would break: skipping "B}{\i C" keeps "}{" and drops the rest,
    // which gives "{\b A}{D}". Groups opened and closed within the branch vanish entirely.
    // Formatting text inside the statement tags is written even if the condition is false, as the
    // \b of IF(N>9) shows.
    RunCases({
        {"keywords in any case", "{\\rtf1 \\\\if(N>1)\\\\y\\\\Else\\\\n\\\\endif\\\\}", "{\\rtf1 y}"},
        {"else branch", "{\\rtf1 \\\\IF(N>9)\\\\y\\\\ELSE\\\\n\\\\ENDIF\\\\}", "{\\rtf1 n}"},
        {"ELSEWHERE is an ELSE", "{\\rtf1 \\\\IF(N>9)\\\\y\\\\ELSEWHERE\\\\n\\\\ENDIF\\\\}", "{\\rtf1 n}"},
        {"formatting text of statements", "{\\rtf1 \\\\IF(N>9)\\b \\\\y\\\\ELSE\\i \\\\n\\\\\\ul ENDIF\\\\}",
         "{\\rtf1 \\b \\i n\\ul }"},
        {"nested IF inside a false branch", "{\\rtf1 \\\\IF(N>9)\\\\\\\\IF(1=1)\\\\x\\\\ENDIF\\\\\\\\ENDIF\\\\z}",
         "{\\rtf1 z}"},
        {"fields inside branches", "{\\rtf1 \\\\IF(N>1)\\\\\\\\NOME\\\\\\\\ENDIF\\\\}", "{\\rtf1 \\lang0 Roma}"},
        {"condition with a function", "{\\rtf1 \\\\IF(UPPER(NOME)=\"ROMA\")\\\\ok\\\\ENDIF\\\\}", "{\\rtf1 ok}"},
        {"skipped branch leaves braces balanced", "{\\rtf1 {\\b A\\\\IF(N>9)\\\\B}{\\i C\\\\ENDIF\\\\D}}",
         "{\\rtf1 {\\b A}{D}}"},
        {"taken branch with the same braces", "{\\rtf1 {\\b A\\\\IF(N>1)\\\\B}{\\i C\\\\ENDIF\\\\D}}",
         "{\\rtf1 {\\b AB}{\\i CD}}"},
        {"balanced groups inside a skipped branch leave no residue",
         "{\\rtf1 A\\\\IF(N>9)\\\\{\\b B}\\\\ENDIF\\\\C}", "{\\rtf1 AC}"},
    });
}

// Templates as word processors write them (LibreOffice starts every text run
// with "{\loch" and a line feed, writes characters outside ASCII as \uN with
// a fallback and autocorrects quotes; Word splits tags into \insrsid runs,
// drops _GoBack bookmarks into them and writes \'5c tags).
TEST(MergeTemplates, TagsWrittenByWordProcessors)
{
    const struct {
        const char* name;
        std::string templateText;
        std::string expected;
    } cases[] = {
        {"a control word ended by a line feed", "{\\rtf1 {\\\\NO}{\\b\\loch\nME\\\\}}",
         "{\\rtf1 {\\lang0 Mario}{\\b\\loch\n}}"},
        {"a tag partly red", "{\\rtf1 {\\\\CITTA}{\\loch\\cf6\\loch\n_RES\\\\}}",
         "{\\rtf1 {\\lang0 Forl\\'EC}{\\loch\\cf6\\loch\n}}"},
        {"text after \\loch and a line feed is visible text before a statement",
         "{\\rtf1 x\\par \\pard{\\loch\nAlfa \\\\IF(X>1)\\\\}\n\\par beta\\\\ENDIF\\\\}",
         "{\\rtf1 x\\par \\pard{\\loch\nAlfa }\n\\par beta}"},
        {"\\par before CR LF is the statement's paragraph mark",
         "{\\rtf1 \\\\IF(X>1)\\\\\\par\r\nB\\par \\\\ENDIF\\\\\\par C}", "{\\rtf1 \r\nB\\par C}"},
        {"\\par before CR LF, false branch", "{\\rtf1 \\\\IF(X<1)\\\\\\par\r\nB\\par \\\\ENDIF\\\\\\par C}",
         "{\\rtf1 C}"},
        {"\\uN quotes with fallbacks",
         "{\\rtf1 \\\\IIF(X>1,\\u8220\\'93uno\\u8221\\'94,\\u8220\\'93altro\\u8221\\'94)\\\\ segue|"
         "\\\\IIF(X<1,\\u8220\\'93uno\\u8221\\'94,\\u8220\\'93altro\\u8221\\'94)\\\\ segue}",
         "{\\rtf1 \\lang0 uno segue|\\lang0 altro segue}"},
        {"\\uc2 with two-byte fallbacks",
         "{\\rtf1 {\\\\IIF(X>1,\\uc2 \\u8220\\'81\\'67uno\\u8221\\'81\\'68,\\u8220\\'81\\'67altro\\u8221\\'81\\'68)\\\\ "
         "segue\\uc1 }}",
         "{\\rtf1 {\\lang0 uno\\uc2  segue\\uc1 }}"},
        {"an accented letter inside a quoted text", "{\\rtf1 \\\\IIF(X>1,\\u8220\\'93Citt\\u224\\'e0\\u8221\\'94,\"\")\\\\}",
         "{\\rtf1 \\lang0 Citt\\'E0}"},
        {"an IF over an empty text in typographic quotes",
         "{\\rtf1 \\\\IF(SUB=\\u8220\\'93\\u8221\\'94)\\\\vuoto\\\\ENDIF\\\\|\\\\IF(NOME=\\u8220\\'93\\u8221\\'94)\\\\"
         "pieno\\\\ENDIF\\\\}",
         "{\\rtf1 vuoto|}"},
        {"autocorrected single quotes", "{\\rtf1 \\\\IIF(X>1,\\'91uno\\'92,\\'91altro\\'92)\\\\|"
                                        "\\\\IIF(X<1,\\u8216\\'91uno\\u8217\\'92,\\u8216\\'91altro\\u8217\\'92)\\\\}",
         "{\\rtf1 \\lang0 uno|\\lang0 altro}"},
        {"an apostrophe inside a single-quoted text", "{\\rtf1 \\\\IIF(X>1,\\'91dell\\'92anno\\'92,'')\\\\}",
         "{\\rtf1 \\lang0 dell\\'92anno}"},
        {"Word's _GoBack bookmark inside a tag",
         "{\\rtf1 \\\\CO{\\*\\bkmkstart _GoBack}{\\*\\bkmkend _GoBack}DICE\\\\}",
         "{\\rtf1 \\lang0 D704{\\*\\bkmkstart _GoBack}{\\*\\bkmkend _GoBack}}"},
        {"Word's \\'5c tag over two \\insrsid runs", "{\\rtf1 {\\insrsid1 \\'5cNO}{\\insrsid2 ME\\'5c}}",
         "{\\rtf1 {\\insrsid1 \\lang0 Mario}{\\insrsid2 }}"},
        {"the number styles fall back to the scientific form with the exponent's sign",
         "{\\rtf1 \\\\FFIX(12345.6,3:2)\\\\|\\\\FEXP(12345.6,3:2)\\\\|\\\\FNUM(-12345.6,4:1)\\\\}",
         "{\\rtf1 \\lang0 1,23E+04|\\lang0 1,23E+04|\\lang0 -1,235E+4}"},
    };
    // The last case asks for fewer digits than the whole part has: 12345.6 with three digits
    // becomes 1,23E+04 and with four 1,235E+4. The number after the colon sets the least count of
    // exponent digits, 04 for 2 and 4 for 1.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TRtfReport r;
        r.AddStringVariable("NOME", "Mario");
        // NO and CITTA are the first parts of the split names NOME and CITTA_RES. If a tag were
        // cut at the group border, XX or Roma would appear instead of Mario or Forlì, so the
        // mistake would be visible.
        r.AddStringVariable("NO", "XX");
        r.AddStringVariable("CITTA_RES", "Forl\xEC");
        r.AddStringVariable("CITTA", "Roma");
        r.AddStringVariable("CODICE", "D704");
        // Defined but empty, so that the comparison with an empty quoted text is true because of
        // the value and not because the variable is missing. NOME in the same template gives the
        // false result.
        r.AddStringVariable("SUB", "");
        // With 2, X>1 is true and X<1 false, so the pairs of IIF calls read both the first and the
        // second quoted text.
        r.AddFloatVariable("X", 2);
        std::string out;
        try {
            out = mergetest::Merge(r, c.templateText);
        } catch (const Exception& e) {
            ADD_FAILURE() << e.ClassName() << ": " << e.Message();
            // Without a result there is nothing to compare; the remaining templates still run.
            continue;
        }
        EXPECT_EQ(out, c.expected);
    }
}

// RTF fragment insertion (FRTF): the document's tables loaded into the
// fragment tables and rebuilt, the fragment's fonts, colours and styles
// mapped when they clash with the document's, its header and document
// settings left out, and its last paragraph mark removed unless kept.
#include <gtest/gtest.h>

#include "engine/errors.h"
#include "engine/memtable.h"
#include "engine/rtf_fragment.h"
#include "merge_fixture.h"

namespace {

// Checks RTF fragment insertion by comparing exact output. Most tests call InsertRtfFragment
// directly: it appends the rewritten body to a string and updates the font, colour and style
// vectors in place, so a second call sees what the first one added. The last two run a whole merge
// instead, with the fragment coming from a string variable or a memo field through an FRTF
// placeholder. The fragment below serves both routes, and its font and colour numbers deliberately
// clash with those of the document tables.
const std::string kFragment =
    "{\\rtf1\\ansi\\ansicpg1252\\deff0{\\fonttbl{\\f0\\fswiss\\fcharset0 Arial;}{\\f1\\froman\\fcharset1 Times New "
    "Roman;}}\r\n{\\colortbl ;\\red0\\green0\\blue255;\\red255\\green0\\blue0;}\r\n{\\stylesheet{\\s0 "
    "Normal;}{\\s1\\f0\\cf1\\sbasedon0\\snext1 Titolo;}}{\\info{\\author X}}{\\*\\generator Word;}\\paperw11906"
    "\\margl1134\\pard\\s1\\f0\\cf1 Ciao\\cf2 !\\f1\\par}";

// Entries are complete table items, braces or semicolon included. A colour has no number of its
// own: its index is its position, so the lone ";" holds place 0 and red is colour 1.
struct Document {
    std::vector<std::string> fonts{"{\\f0\\froman\\fcharset1 Times New Roman;}"};
    std::vector<std::string> colors{";", "\\red255\\green0\\blue0;"};
    std::vector<std::string> styles{"{\\s0 Normal;}"};
};

} // namespace

// The numbers swap here: f0 becomes f1 while f1 becomes f0, and colours 1 and 2 change places.
// Replacing one number after another over the whole text would turn some of them back, so each
// reference must be mapped once.
TEST(Fragment, ClashingFontsColoursAndStylesAreMapped)
{
    Document d;
    // The text already in the string must survive, which shows that the fragment is appended.
    std::string out = "<";
    const TFragmentResult r = InsertRtfFragment(out, kFragment, d.fonts, d.colors, d.styles, true);
    EXPECT_TRUE(r.Inserted);
    // Arial is new (after the highest font number), Times New Roman is the
    // document's f0; blue is added, red is the document's colour 1; style 0
    // is the document's Normal, Titolo a new style 1 with its references mapped.
    EXPECT_EQ(out, "<{\r\n\r\n\\pard\\s1\\f1\\cf2 Ciao\\cf1 !\\f0\\par}");
    EXPECT_EQ(d.fonts, (std::vector<std::string>{"{\\f0\\froman\\fcharset1 Times New Roman;}",
                                                 "{\\f1\\fswiss\\fcharset0 Arial;}"}));
    EXPECT_EQ(d.colors, (std::vector<std::string>{";", "\\red255\\green0\\blue0;", "\\red0\\green0\\blue255;"}));
    EXPECT_EQ(d.styles, (std::vector<std::string>{"{\\s0 Normal;}", "{\\s1\\f1\\cf2\\sbasedon0\\snext1 Titolo;}"}));

    // The same fragment again adds nothing.
    std::string again;
    // Titolo must be recognised although its stored entry now reads \f1\cf2 and the fragment still
    // says \f0\cf1.
    InsertRtfFragment(again, kFragment, d.fonts, d.colors, d.styles, true);
    EXPECT_EQ(again, "{\r\n\r\n\\pard\\s1\\f1\\cf2 Ciao\\cf1 !\\f0\\par}");
    EXPECT_EQ(d.fonts.size(), 2u);
    EXPECT_EQ(d.colors.size(), 3u);
    EXPECT_EQ(d.styles.size(), 2u);
}

TEST(Fragment, LastParagraphMark)
{
    struct Row {
        const char* name;
        std::string fragment;
        bool keep;
        std::string expected;
    };
    // A removed mark is overwritten by as many CRs as it had characters: 4 for \par, 5 when its
    // delimiting blank goes too. In the \bin3 row the three bytes after the blank are data, so
    // only the brace following them closes the group.
    const Row rows[] = {
        {"removed: four CRs over \\par", "{\\rtf1 Ciao\\par}", false, "{Ciao\r\r\r\r}"},
        {"removed with its blank", "{\\rtf1 Ciao\\par }", false, "{Ciao\r\r\r\r\r}"},
        {"removed inside a group, formatting after it stays", "{\\rtf1 {\\b Ciao\\par\r\n}\\pard}", false,
         "{{\\b Ciao\r\r\r\r\r\n}\\pard}"},
        {"only the last one", "{\\rtf1 A\\par B\\par }", false, "{A\\par B\r\r\r\r\r}"},
        {"kept with eoKeepFrtfPar", "{\\rtf1 Ciao\\par }", true, "{Ciao\\par }"},
        {"text after it: nothing removed", "{\\rtf1 A\\par B}", false, "{A\\par B}"},
        {"\\pard is no paragraph mark", "{\\rtf1 A\\pard}", false, "{A\\pard}"},
        {"no RTF document: escaped text", "a{b}\\c\xE8", false, "a\\{b\\}\\\\c\\'E8"},
        {"binary data copied as it is", "{\\rtf1 {\\pict\\bin3 }{\\}\\par}", false, "{{\\pict\\bin3 }{\\}\r\r\r\r}"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        Document d;
        std::string out;
        InsertRtfFragment(out, row.fragment, d.fonts, d.colors, d.styles, row.keep);
        EXPECT_EQ(out, row.expected);
    }
}

TEST(Fragment, DocumentTablesAreLoadedAndRebuilt)
{
    // Entries without a usable number are dropped. The highest number left is 12, so the new font
    // becomes 13 and the gap between 3 and 12 stays unfilled.
    std::vector<std::string> fonts{"{\\f3\\fnil Arial;}", "{\\fx bad}", "{\\f}", "{\\f12\\fswiss Verdana;}"};
    std::vector<std::string> colors{";", "\\red1\\green2\\blue3;", "broken"};
    // Rebuilding normalises the entries: line breaks go, \cs gains \* and \ds loses it, and a
    // style without a number becomes \s0 even beside another \s0. Those with no closing semicolon
    // or no number after \s are dropped. Numbering runs across all kinds, so table style 14 makes
    // the new character style 15.
    std::vector<std::string> styles{"{\\s0\r\n Normal;}",      "{\\*\\cs10 \\additive Default Paragraph Font;}",
                                    "{\\cs11 Enfasi;}",        "{\\ds12 Sezione;}",
                                    "{\\*\\ds13 Sezione2;}",   "{\\ql Normale;}",
                                    "{\\*\\ts14\\tsrowd Normal Table;}", "{\\s5 no end}",
                                    "{\\s}"};
    std::string out;
    InsertRtfFragment(out, "{\\rtf1{\\fonttbl{\\f0 Nuovo;}}{\\stylesheet{\\*\\cs3 Nuovo stile;}}\\f0 x}", fonts, colors,
                      styles, false);
    EXPECT_EQ(out, "{\\f13 x}");
    EXPECT_EQ(fonts, (std::vector<std::string>{"{\\f3\\fnil Arial;}", "{\\f12\\fswiss Verdana;}", "{\\f13 Nuovo;}"}));
    EXPECT_EQ(colors, (std::vector<std::string>{";", "\\red1\\green2\\blue3;"}));
    EXPECT_EQ(styles, (std::vector<std::string>{
                          "{\\s0 Normal;}", "{\\*\\cs10 \\additive Default Paragraph Font;}", "{\\*\\cs11 Enfasi;}",
                          "{\\ds12 Sezione;}", "{\\ds13 Sezione2;}", "{\\s0\\ql Normale;}",
                          "{\\*\\ts14\\tsrowd Normal Table;}", "{\\*\\cs15 Nuovo stile;}"}));
}

TEST(Fragment, ColourTableOfAnEmptyDocumentGetsTheAutomaticColourFirst)
{
    std::vector<std::string> fonts, colors, styles;
    std::string out;
    // The fragment's table has no leading semicolon, so its colour 0 is a real colour. It lands at
    // index 1, and both \cf0 and \highlight0 must follow it.
    InsertRtfFragment(out, "{\\rtf1{\\colortbl\\red9\\green8\\blue7;}\\cf0 a\\highlight0 b}", fonts, colors, styles,
                      false);
    EXPECT_EQ(colors, (std::vector<std::string>{";", "\\red9\\green8\\blue7;"}));
    EXPECT_EQ(out, "{\\cf1 a\\highlight1 b}");
}

TEST(Fragment, ThroughTheEngine)
{
    // The \i inside the placeholder is kept and comes out after the inserted group.
    const std::string tpl = "{\\rtf1{\\fonttbl{\\f0\\froman\\fcharset0 Times New Roman;}}{\\colortbl;\\red255\\green0"
                            "\\blue0;}{\\stylesheet{\\s0 Normal;}}\\pard [\\\\FRTF(TESTO)\\i\\\\]\\par}";
    for (bool keep : {false, true}) {
        SCOPED_TRACE(keep);
        TRtfReport r;
        TRtfOptions o{eoGraphicsBinary, eoDotAsColon};
        if (keep)
            o.Include(eoKeepFrtfPar);
        r.SetOptions(o);
        r.AddStringVariable("TESTO", kFragment);
        const std::string out = mergetest::Merge(r, tpl);
        // The template's font gets the report's character set; the fragment's
        // Times New Roman (charset 1) then matches it.
        EXPECT_EQ(out, "{\\rtf1{\\fonttbl{\\f0\\froman\\fcharset1 Times New Roman;}{\\f1\\fswiss\\fcharset0 Arial;}}"
                       "{\\colortbl;\\red255\\green0\\blue0;\\red0\\green0\\blue255;}"
                       "{\\stylesheet{\\s0 Normal;}{\\s1\\f1\\cf2\\sbasedon0\\snext1 Titolo;}}"
                       "\\pard [{\r\n\r\n\\pard\\s1\\f1\\cf2 Ciao\\cf1 !\\f0" +
                           std::string(keep ? "\\par" : "\r\r\r\r") + "}\\i]\\par}");
    }
}

TEST(Fragment, FromADataSetField)
{
    // Declared before the report, so the data set outlives it; the merge only gets a raw pointer.
    // The template reaches it as A, not by its name mtT.
    auto t = std::make_unique<TMemTable>("mtT");
    t->AddField("TESTO", TFieldType::ftMemo);
    t->Open();
    t->Append();
    static_cast<TMemField*>(t->Fields(0))->SetAsString("{\\rtf1 {\\b Uno}\\par}");
    t->Post();
    t->First();
    TRtfReport r;
    // No options are set here, so the paragraph mark is removed by default.
    EXPECT_EQ(mergetest::Merge(r, "{\\rtf1 \\\\FRTF(A.TESTO)\\\\}", {t.get()}), "{\\rtf1 {{\\b Uno}\r\r\r\r}}");
}

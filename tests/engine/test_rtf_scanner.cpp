// The scanner on its own: records it writes, colour adding and output
// assembly; real RTF files from the shared corpus; an optional check that a
// merged document opens in LibreOffice.
#include <gtest/gtest.h>

#include <cstdlib>

#include "engine/compiled_template.h"
#include "engine/errors.h"
#include "engine/rtf_scanner.h"
#include "merge_fixture.h"

namespace {

// Reads a compiled template back from its start and lists the opcodes, opEnd included. The loop
// stops only at opEnd, so the caller must have written one first.
std::vector<std::int32_t> Opcodes(TCompiledTemplate& ct)
{
    std::vector<std::int32_t> ops;
    ct.Rewind();
    TRecord r;
    do {
        ct.ReadRecord(r);
        ops.push_back(r.Opcode);
    } while (r.Opcode != opEnd);
    return ops;
}

} // namespace

// Checks how tag-free RTF is split: running text becomes copies, a picture is copied as a group,
// and the colour, font, style and information groups each become a marker of their own.
TEST(RtfScanner, TemplateWithoutTagsCompilesToCopiesAndMarkers)
{
    const struct {
        const char* text;
        std::vector<std::int32_t> ops;
    } rows[] = {
        {"{\\rtf1 plain text}", {opStart, opCopyText, opEnd}},
        {"{\\rtf1 a{\\colortbl;\\red1\\green2\\blue3;}b}", {opStart, opCopyText, opColorTable, opCopyText, opEnd}},
        {"{\\rtf1 a{\\pict 00}b}", {opStart, opCopyText, opCopyGroup, opCopyText, opEnd}},
        {"{\\rtf1{\\fonttbl{\\f0 A;}}{\\stylesheet{\\s0 N;}}{\\info{\\title t}}x}",
         {opStart, opCopyText, opFontTable, opStyleSheet, opInfo, opCopyText, opEnd}},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.text);
        TRtfScanner s;
        TCompiledTemplate ct;
        s.SetTemplate(row.text);
        // The order counts: the template is set, the run is reset, and only then does the compiled
        // template begin at the scanner's read position.
        s.ResetRun(1);
        ct.Begin(s.ReadPos);
        std::string body;
        // False means that no tag was found, but the call still has work to do: while looking for
        // one it passes over the whole text and leaves the copies and markers in ct. The closing
        // opEnd is written by the test, and Opcodes needs it to stop.
        EXPECT_FALSE(s.NextTag(ct, body));
        ct.WriteSimple(opEnd, s.ReadPos);
        EXPECT_EQ(Opcodes(ct), row.ops);
    }
}

// The text mixes both spellings of the delimiter, two backslashes and \'5c, and puts one inside a
// quote, where it must not close the tag.
TEST(RtfScanner, TagBodiesAndPositions)
{
    TRtfScanner s;
    TCompiledTemplate ct;
    s.SetTemplate("{\\rtf1\\par x\\\\A\\b B\\\\y\\'5c'q\\'5c'\\'5c z}");
    s.ResetRun(1);
    ct.Begin(s.ReadPos);
    std::string body;
    ASSERT_TRUE(s.NextTag(ct, body));
    EXPECT_EQ(body, "A\\b B");
    // Positions count from 1. The brace and \rtf1 fill 1 to 6, so \par begins at 7. After it come
    // a space at 11 and x at 12, which puts the tag's first delimiter at 13.
    EXPECT_EQ(s.ParagraphStart, 7);
    EXPECT_EQ(s.TagStart, 13);
    ASSERT_TRUE(s.NextTag(ct, body));
    EXPECT_EQ(body, "'q\\'5c'");  // inside a quote the delimiter is kept as text
    EXPECT_FALSE(s.NextTag(ct, body));
}

TEST(RtfScanner, LookAheadSkipsControlBytesAndPadsTheEnd)
{
    TRtfScanner s;
    s.SetTemplate("a\r\n\tp\rAR");
    s.ResetRun(1);
    EXPECT_EQ(s.ReadChar(), 'a');
    // The look-ahead drops CR and LF, keeps the tab, turns letters to upper case and fills up with
    // 0x1A when the text runs out: four characters are left, so two are added. It does not move
    // the read position, as the next read shows.
    EXPECT_EQ(s.LookAhead(6), std::string("\tPAR\x1A\x1A"));
    EXPECT_EQ(s.ReadChar(), '\n');  // LF reaches the scanner, CR does not
    // CR and LF end a control word: they do not join the keyword's letters
    EXPECT_FALSE(s.LookKeyword("\tPAR"));
    // The read position is now at the tab. The CR after p ends the word there, so "\tP" is the
    // whole keyword, although the look-ahead above ran on to "\tPAR".
    EXPECT_TRUE(s.LookKeyword("\tP"));
}

// Tag bodies as word processors write them: the tag reader follows RTF's
// reading of control words, \uN characters, ignorable destinations and
// typographic single quotes.
TEST(RtfScanner, TagBodiesWrittenByWordProcessors)
{
    // Where a paragraph mark cuts a tag, its opening delimiter is dropped and the next delimiter
    // opens a new one, so "A, \par, B" is lost and only C is returned. The raw byte \x91 is
    // written as a separate literal because the letter a after it is a hex digit and would be read
    // as part of the escape.
    const struct {
        const char* name;
        std::string text;
        std::vector<std::string> bodies;
        int unicodeSkip = 1;  // the \\ucN in effect where the last body begins
    } rows[] = {
        {"LF after a control word", "{\\rtf1 {\\\\NO}{\\b\\loch\nME\\\\}}", {"NO}{\\b\\loch\nME"}},
        {"\\par then LF is a paragraph mark", "{\\rtf1 \\\\A\\par\nB\\\\C\\\\}", {"C"}},
        {"\\par then CR LF is a paragraph mark", "{\\rtf1 \\\\A\\par\r\nB\\\\C\\\\}", {"C"}},
        {"\\line then LF is a paragraph mark", "{\\rtf1 \\\\A\\line\nB\\\\C\\\\}", {"C"}},
        {"\\pard then LF is not", "{\\rtf1 \\\\A\\pard\nB\\\\}", {"A\\pard\nB"}},
        {"\\u quote with a delimiter inside",
         "{\\rtf1 \\\\IIF(X,\\u8220\\'93a\\\\b\\u8221\\'94,\"\")\\\\}",
         {"IIF(X,\\u8220\\'93a\\\\b\\u8221\\'94,\"\")"}},
        {"\\uc2 two-byte fallbacks",
         "{\\rtf1 \\\\IIF(X,\\uc2 \\u8220\\'81\\'67a\\\\b\\u8221\\'81\\'68,\"\")\\\\}",
         {"IIF(X,\\uc2 \\u8220\\'81\\'67a\\\\b\\u8221\\'81\\'68,\"\")"}},
        {"\\uc2 set before the tag",
         "{\\rtf1 {\\uc2 x\\\\IIF(X,\\u8220\\'81\\'67a\\\\b\\u8221\\'81\\'68,\"\")\\\\}}",
         {"IIF(X,\\u8220\\'81\\'67a\\\\b\\u8221\\'81\\'68,\"\")"}, 2},
        {"\\uc2 of a closed group no longer counts",
         "{\\rtf1 {\\uc2 x}\\\\A\\u8220\\'93a\\\\b\\'94\\\\}", {"A\\u8220\\'93a\\\\b\\'94"}},
        {"\\ucN read again after a delimiter that opened no tag",
         "{\\rtf1 \\\\A\\u8212 {\\uc3\\par}\\uc2 \\\\B\\u8212\\'81\\'93\\\\}",
         {"B\\u8212\\'81\\'93"}, 2},
        {"\\'91 and \\'92 quote", "{\\rtf1 \\\\IIF(X,\\'91a\\\\b\\'92,'')\\\\}",
         {"IIF(X,\\'91a\\\\b\\'92,'')"}},
        {"\\u8216 and \\u8217 quote", "{\\rtf1 \\\\IIF(X,\\u8216\\'91a\\\\b\\u8217\\'92,'')\\\\}",
         {"IIF(X,\\u8216\\'91a\\\\b\\u8217\\'92,'')"}},
        {"raw 0x91 and 0x92 quote", "{\\rtf1 \\\\IIF(X,\x91" "a\\\\b\x92,'')\\\\}", {"IIF(X,\x91" "a\\\\b\x92,'')"}},
        {"' closed by \\'92", "{\\rtf1 \\\\IIF(X,'a\\\\b\\'92,'')\\\\}", {"IIF(X,'a\\\\b\\'92,'')"}},
        {"an apostrophe between letters does not close",
         "{\\rtf1 \\\\IIF(X,'dell\\'92" "anno\\\\b','')\\\\}", {"IIF(X,'dell\\'92" "anno\\\\b','')"}},
        {"\\rquote between letters neither",
         "{\\rtf1 \\\\IIF(X,\\lquote dell\\rquote anno\\\\b\\rquote ,'')\\\\}",
         {"IIF(X,\\lquote dell\\rquote anno\\\\b\\rquote ,'')"}},
        {"an apostrophe outside quotes opens none",
         "{\\rtf1 \\\\l\\'92" "anno\\\\ e \\\\l\\rquote anno\\\\ e \\\\NOME\\\\}",
         {"l\\'92" "anno", "l\\rquote anno", "NOME"}},
        {"a bookmark inside a tag", "{\\rtf1 \\\\CO{\\*\\bkmkstart _GoBack}{\\*\\bkmkend _GoBack}DICE\\\\}",
         {"CO{\\*\\bkmkstart _GoBack}{\\*\\bkmkend _GoBack}DICE"}},
        {"an ignorable destination opens no quote", "{\\rtf1 \\\\A{\\*\\atnauthor l'x}B\\\\}",
         {"A{\\*\\atnauthor l'x}B"}},
        {"an ignorable destination with a picture still stops the tag",
         "{\\rtf1 \\\\A{\\*\\shppict{\\pict 00}}B\\\\C\\\\}", {"C"}},
        {"Word's \\'5c tags with \\insrsid runs",
         "{\\rtf1 {\\insrsid1 \\'5cNO}{\\insrsid2 ME\\'5c}}", {"NO}{\\insrsid2 ME"}},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        TRtfScanner s;
        TCompiledTemplate ct;
        s.SetTemplate(row.text);
        s.ResetRun(1);
        ct.Begin(s.ReadPos);
        std::vector<std::string> bodies;
        std::string body;
        int unicodeSkip = 1;
        while (s.NextTag(ct, body)) {
            bodies.push_back(body);
            unicodeSkip = s.TagUnicodeSkip;
        }
        EXPECT_EQ(bodies, row.bodies);
        EXPECT_EQ(unicodeSkip, row.unicodeSkip);
    }
}

// Uses the scanner without a template: fonts and segments are set by hand, so that only the colour
// list and the placing of the tables in the output are tested.
TEST(RtfScanner, AddColorAndAssemblyAfterTheFontTable)
{
    TRtfScanner s;
    s.ResetRun(1);
    s.Fonts = {"{\\f0 Arial;}"};
    EXPECT_EQ(s.AddColor("\\red1\\green2\\blue3;"), 1);  // the automatic colour comes first
    // Adding the same colour again gives back its index and no second entry, so the next new
    // colour gets 2.
    EXPECT_EQ(s.AddColor("\\red1\\green2\\blue3;"), 1);
    EXPECT_EQ(s.AddColor("\\red9\\green9\\blue9;"), 2);
    const std::string temp = "{\\rtf1 BODY}";
    // 6 is the length of "{\rtf1", so the tables go in right after the RTF header and before "
    // BODY}". The skEnd segment at the full length marks where the text stops.
    s.RecordSegment(skFontTable, 6);
    s.RecordSegment(skEnd, static_cast<std::int64_t>(temp.size()));
    std::string out;
    s.Assemble(temp, out);
    // The lone semicolon after \colortbl is the automatic colour, entry 0, which is why the added
    // colours count from 1.
    EXPECT_EQ(out, "{\\rtf1{\\fonttbl{\\f0 Arial;}}{\\colortbl;\\red1\\green2\\blue3;\\red9\\green9\\blue9;} BODY}");
    // With a colour table of its own the document gets no second one.
    s.ColorTableLifted = true;
    // Emptied so that the comparison sees the second assembly alone. It uses the segments recorded
    // above, and only the colour table flag has changed.
    out.clear();
    s.Assemble(temp, out);
    EXPECT_EQ(out, "{\\rtf1{\\fonttbl{\\f0 Arial;}} BODY}");
}

// A colour table that is read in and written out again must keep its entries and their order, or
// the colour numbers used in the text would point to other colours.
TEST(RtfScanner, ColourEntriesFromTheTable)
{
    TRtfReport r;
    const std::string out =
        mergetest::Merge(r, "{\\rtf1{\\colortbl ;\\red10\\green20\\blue30;\\red255\\green0\\blue128;}x}");
    EXPECT_EQ(out, "{\\rtf1{\\colortbl ;\\red10\\green20\\blue30;\\red255\\green0\\blue128;}x}");
}

// Real RTF files: the merge never fails on them, merging its own output
// gives the same output again (tables already regenerated, no information
// group left), and picture data comes through unchanged.
TEST(RtfScanner, CorpusFilesMergeStably)
{
    const char* shared = std::getenv("CORIVA_SHARED_DIR");
    // Without the shared corpus the test is skipped and does not fail, so a machine that lacks it
    // can still run the suite.
    if (!shared)
        GTEST_SKIP() << "CORIVA_SHARED_DIR not set";
    const std::filesystem::path dir = std::filesystem::path(shared) / "corpus" / "rtf";
    if (!std::filesystem::is_directory(dir))
        GTEST_SKIP() << "no corpus at " << dir;
    int merged = 0;
    for (const auto& entry : std::filesystem::directory_iterator(dir)) {
        if (entry.path().extension() != ".rtf")
            continue;
        SCOPED_TRACE(entry.path().filename().string());
        const std::string input = mergetest::ReadFile(entry.path());
        // Files that do not begin like RTF are passed over. A file shorter than five bytes is no
        // problem, since compare works on what is there.
        if (input.compare(0, 5, "{\\rtf") != 0)
            continue;
        TRtfReport r;
        std::string first;
        try {
            // No data sets or variables are given, so what changes in the file comes from the
            // engine's own handling of RTF.
            first = mergetest::Merge(r, input);
        } catch (const Exception& e) {
            // Templates may hold text that reads as a broken tag; a clear
            // engine error is acceptable, a crash is not.
            EXPECT_STRNE(e.ClassName(), "Exception") << e.Message();
            continue;
        }
        ++merged;
        EXPECT_EQ(first.compare(0, 5, "{\\rtf"), 0);
        EXPECT_EQ(first.find("{\\info"), std::string::npos);
        TRtfReport again;
        // A new report is used so that nothing kept from the first merge can influence the second.
        EXPECT_EQ(mergetest::Merge(again, first), first);
        const std::size_t pict = input.find("{\\pict");
        if (pict != std::string::npos) {
            // Up to 400 bytes from the start of the first picture are compared, not the whole
            // group, which may be very large.
            const std::string group = input.substr(pict, 400);
            EXPECT_NE(first.find(group), std::string::npos) << "picture data changed";
        }
    }
    // Guards against a pass that proves little, with an almost empty folder or with most files
    // ending in an engine error. At least 11 must have merged.
    EXPECT_GT(merged, 10);
}

// A merged document opens in a real RTF reader (LibreOffice), when present.
TEST(RtfScanner, MergedOutputOpensInLibreOffice)
{
    // The shell is asked whether soffice is on the path, and a status other than 0 skips the test.
    if (std::system("command -v soffice >/dev/null 2>&1") != 0)
        GTEST_SKIP() << "LibreOffice (soffice) is not installed";
    TRtfReport r;
    r.AddStringVariable("CITTA", "Citt\xE0 di Roma");
    r.AddFloatVariable("N", 3);
    // N is 3, so N>2 holds: the text before ELSE must stay and the one after it must go. "Fine"
    // follows the ENDIF and shows that the document goes on after the block.
    const std::string out = mergetest::Merge(
        r, "{\\rtf1\\ansi{\\fonttbl{\\f0\\fswiss\\fcharset0 Arial;}}\\pard\\f0 Comune: \\\\CITTA\\\\\\par "
           "\\\\IF(N>2)\\\\\\par Grande\\par \\\\ELSE\\\\\\par Piccolo\\par \\\\ENDIF\\\\\\par Fine\\par}");
    const auto dir = mergetest::TempDir() / "lo";
    std::filesystem::create_directories(dir);
    mergetest::WriteFile(dir / "merged.rtf", out);
    // The profile is placed in the test's own folder, so the conversion does not depend on the
    // user's settings or on a LibreOffice already running. The command changes into the folder
    // first because the text file is written to the current one. The path stands in single quotes
    // and must not contain one.
    const std::string cmd = "cd '" + dir.string() + "' && soffice --headless '-env:UserInstallation=file://" + dir.string() + "/profile' --convert-to txt:Text merged.rtf >/dev/null 2>&1";
    ASSERT_EQ(std::system(cmd.c_str()), 0);
    const std::string txt = mergetest::ReadFile(dir / "merged.txt");
    // The search stops before the accented letter, whose bytes in the text file depend on the
    // encoding LibreOffice writes.
    EXPECT_NE(txt.find("Comune: Citt"), std::string::npos) << txt;
    EXPECT_NE(txt.find("Grande"), std::string::npos) << txt;
    EXPECT_EQ(txt.find("Piccolo"), std::string::npos) << txt;
    EXPECT_NE(txt.find("Fine"), std::string::npos) << txt;
}

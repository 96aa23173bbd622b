// Settings files that once broke the settings reader (found by fuzzing):
// each must either load, save and load again to the same file, or be
// refused with EXmlError — never crash.
#include <gtest/gtest.h>

#include <string>

#include "app/xml_settings.h"

namespace {

struct FuzzCase {
    const char* name;
    std::string file;
    bool loads;
};

std::string Nested(int depth)
{
    std::string s = "<Configuration>";
    for (int i = 0; i < depth; ++i)
        s += "<a>";
    s += "x";
    for (int i = 0; i < depth; ++i)
        s += "</a>";
    return s + "</Configuration>";
}

} // namespace

TEST(SettingsFuzzRegressions, LoadAndRewriteOrRefuse)
{
    const FuzzCase cases[] = {
        // An element name with a character the writer encodes grew a further
        // "&amp;" at every start and shutdown.
        {"apostrophe in the root name", "<?xml version=\"1.0\"?>\r\n<Confi'u\x11ration/>", true},
        {"encoded name read back", "<C><A&apos;B>v</A&apos;B></C>", true},
        {"accented name", "<C><Citt\xe0>x</Citt\xe0></C>", true},
        // Deep nesting overflowed the stack of the recursive reader.
        {"200000 levels", Nested(200000), false},
        {"the deepest accepted nesting", Nested(254), true},
    };
    for (const FuzzCase& c : cases) {
        SCOPED_TRACE(c.name);
        TXmlSettings s;
        if (!c.loads) {
            EXPECT_THROW(s.LoadFromText(c.file), EXmlError);
            EXPECT_TRUE(s.Root().Children.empty());
            continue;
        }
        ASSERT_NO_THROW(s.LoadFromText(c.file));
        const std::string saved = s.SaveToText();
        TXmlSettings again;
        ASSERT_NO_THROW(again.LoadFromText(saved));
        EXPECT_EQ(again.SaveToText(), saved);
        EXPECT_EQ(again.Root().Name, s.Root().Name);
    }
}

TEST(SettingsFuzzRegressions, EncodedNamesAreReadDecoded)
{
    TXmlSettings s;
    s.LoadFromText("<C><A&apos;B>v</A&apos;B><E><Citt&#xe0;>Roma</Citt&#xe0;></E></C>");
    ASSERT_EQ(s.Root().Children.size(), 2u);
    EXPECT_EQ(s.Root().Children[0]->Name, "A'B");
    EXPECT_EQ(s.Root().Children[0]->Value, "v");
    EXPECT_EQ(s.Root().Children[1]->Children[0]->Name, "Citt\xe0");
    // A closing tag may spell the name another way that decodes the same.
    EXPECT_NO_THROW(s.LoadFromText("<C><A&apos;B>v</A&#39;B></C>"));
    EXPECT_THROW(s.LoadFromText("<C><AB>v</A&apos;B></C>"), EXmlError);
}

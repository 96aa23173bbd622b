// The settings store: the exact shape of CORIVA.XML, the reader's rules and
// its errors.
#include <gtest/gtest.h>

#include "app/xml_settings.h"

namespace {

// Fixes how TXmlSettings turns text into a settings tree and back. ReadCase rows load a text and
// look up one key, a path of element names below the root joined by backslashes. BadCase rows must
// raise EXmlError with an exact message and leave no old values behind. The XmlWrite tests build
// or change a tree with WriteValue and compare the whole output of SaveToText, including blanks
// and line ends.
struct ReadCase {
    const char* name;
    std::string file;
    const char* key;
    std::optional<std::string> value;
};

class XmlRead : public ::testing::TestWithParam<ReadCase> {};

TEST_P(XmlRead, Value)
{
    TXmlSettings s;
    s.LoadFromText(GetParam().file);
    // Optionals are compared, so an absent element (nullopt) differs from an empty one (""), as
    // the TEL rows require.
    EXPECT_EQ(s.ReadValue(GetParam().key), GetParam().value);
}

const std::string kDecl = "<?xml version=\"1.0\" encoding=\"iso-8859-1\"?>\r\n";

// Numeric references become single bytes: &#xe0; gives E0, and &#8364;, the euro sign, gives 80 as
// in Windows-1252. &#0; and unknown or unfinished references stay as written. The literal "\xE8"
// "A" is split because a hex escape would otherwise take the A as another digit.
INSTANTIATE_TEST_SUITE_P(
    Cases, XmlRead,
    ::testing::Values(
        ReadCase{"Plain", kDecl + "<Configuration><ENTE><CITTA>ROMA</CITTA></ENTE></Configuration>", "ENTE\\CITTA",
                 "ROMA"},
        ReadCase{"EmptyElementIsPresent", kDecl + "<Configuration><ENTE><TEL/></ENTE></Configuration>", "ENTE\\TEL",
                 ""},
        ReadCase{"MissingElement", kDecl + "<Configuration><ENTE/></Configuration>", "ENTE\\TEL", std::nullopt},
        ReadCase{"NamedReferences", "<C><E><V>&quot;&amp;&apos;&lt;&gt;</V></E></C>", "E\\V", "\"&'<>"},
        ReadCase{"NamedReferencesIgnoreCase", "<C><E><V>&AMP;&Lt;</V></E></C>", "E\\V", "&<"},
        ReadCase{"NumericReferences", "<C><E><V>Unit&#xe0; &#232;&#X41;</V></E></C>", "E\\V", "Unit\xE0 \xE8" "A"},
        ReadCase{"EuroAboveByteRange", "<C><E><V>&#8364;</V></E></C>", "E\\V", "\x80"},
        ReadCase{"OtherReferencesStay", "<C><E><V>&nbsp; &#0; &amp & ;</V></E></C>", "E\\V", "&nbsp; &#0; &amp & ;"},
        ReadCase{"TextKeptAsWritten", "<C><E><V>  due  spazi </V></E></C>", "E\\V", "  due  spazi "},
        ReadCase{"RawHighBytes", "<C><E><V>caf\xE9</V></E></C>", "E\\V", "caf\xE9"},
        ReadCase{"ByteOrderMarkAndBlanks", "\xEF\xBB\xBF \r\n<C><E><V>x</V></E></C>", "E\\V", "x"},
        ReadCase{"PrologItems",
                 kDecl + "<!-- commento -->\r\n<!DOCTYPE C [<!ELEMENT C ANY>]>\r\n<?xml-stylesheet href=\"a\"?>"
                         "<C><E><!-- c --><V>x</V></E></C>\r\n<!-- fine -->\r\n",
                 "E\\V", "x"},
        ReadCase{"RootNameNotCompared", "<Altro><E><V>x</V></E></Altro>", "E\\V", "x"},
        ReadCase{"AttributesIgnored", "<C a=\"1\"><E b='2'><V c=\"&gt;\">x</V></E></C>", "E\\V", "x"},
        ReadCase{"CData", "<C><E><V><![CDATA[a<b&amp;]]></V></E></C>", "E\\V", "a<b&amp;"},
        ReadCase{"KeyNamesIgnoreCase", "<C><ente><citta>x</citta></ente></C>", "ENTE\\CITTA", "x"}),
    [](const auto& info) { return std::string(info.param.name); });

struct BadCase {
    const char* name;
    std::string file;
    const char* message;
};

class XmlBad : public ::testing::TestWithParam<BadCase> {};

TEST_P(XmlBad, RaisesTheReadersError)
{
    TXmlSettings s;
    // Gives the tree a value before the load, so the last check proves that a failed load drops
    // the old content too.
    s.WriteValue("ENTE\\CITTA", "ROMA");
    try {
        s.LoadFromText(GetParam().file);
        // Reached when the load raises nothing; FAIL also leaves the test here.
        FAIL() << "no error";
    } catch (const EXmlError& e) {
        EXPECT_EQ(e.Message(), GetParam().message);
    }
    EXPECT_EQ(s.ReadValue("ENTE\\CITTA"), std::nullopt);  // the tree is empty
}

INSTANTIATE_TEST_SUITE_P(
    Cases, XmlBad,
    ::testing::Values(
        BadCase{"Empty", "", "line 1: the document has no root element"},
        BadCase{"TextBeforeRoot", "ciao<C/>", "line 1: invalid character before the first tag"},
        BadCase{"TextAfterDeclaration", kDecl + "x<C/>", "line 2: text before the root element"},
        BadCase{"Mismatched", "<C>\r\n<E>\r\n<V>x</E></C>", "line 3: closing tag </E> does not match <V>"},
        BadCase{"Unclosed", "<C>\r\n<E><V>x</V>\r\n", "line 3: element <E> is not closed"},
        BadCase{"SecondRoot", "<C/><D/>", "line 1: content after the root element"},
        BadCase{"UnterminatedComment", "<!-- <C/>", "line 1: unterminated comment"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(XmlWrite, ShapeOfANewFile)
{
    TXmlSettings s;
    // The first write creates ENTE and the next one reuses it. In the output quotes are encoded
    // even in element text, an empty value becomes <TEL/>, and byte E8 becomes &#xe8;.
    s.WriteValue("ENTE\\DENOMINAZIONE", "COMUNE DI \"X\" & <Y>");
    s.WriteValue("ENTE\\TEL", "");
    s.WriteValue("SETUP\\LASTGRAFICA", "C:\\Immagini\\caff\xE8.bmp");
    EXPECT_EQ(s.SaveToText(),
              "<?xml version=\"1.0\" encoding=\"iso-8859-1\"?>\r\n"
              "<Configuration>\r\n"
              "  <ENTE>\r\n"
              "    <DENOMINAZIONE>COMUNE DI &quot;X&quot; &amp; &lt;Y&gt;</DENOMINAZIONE>\r\n"
              "    <TEL/>\r\n"
              "  </ENTE>\r\n"
              "  <SETUP>\r\n"
              "    <LASTGRAFICA>C:\\Immagini\\caff&#xe8;.bmp</LASTGRAFICA>\r\n"
              "  </SETUP>\r\n"
              "</Configuration>\r\n");
}

TEST(XmlWrite, ExistingElementsKeepTheirPlaceNewOnesGoLast)
{
    TXmlSettings s;
    s.LoadFromText("<Configuration><ALTRO><X>1</X></ALTRO><ENTE><CITTA>A</CITTA><UFFICIALE>Mario</UFFICIALE>"
                   "<DENOMINAZIONE>D</DENOMINAZIONE></ENTE></Configuration>");
    // DENOMINAZIONE is replaced where it stands, after UFFICIALE. SITOWEB is new and goes to the
    // end of ENTE, and SETUP to the end of the root; ALTRO and UFFICIALE, which are not written
    // here, must survive.
    s.WriteValue("ENTE\\DENOMINAZIONE", "NUOVA");
    s.WriteValue("ENTE\\SITOWEB", "www");
    s.WriteValue("SETUP\\LASTGRAFICA", "");
    EXPECT_EQ(s.SaveToText(),
              "<?xml version=\"1.0\" encoding=\"iso-8859-1\"?>\r\n"
              "<Configuration>\r\n"
              "  <ALTRO>\r\n"
              "    <X>1</X>\r\n"
              "  </ALTRO>\r\n"
              "  <ENTE>\r\n"
              "    <CITTA>A</CITTA>\r\n"
              "    <UFFICIALE>Mario</UFFICIALE>\r\n"
              "    <DENOMINAZIONE>NUOVA</DENOMINAZIONE>\r\n"
              "    <SITOWEB>www</SITOWEB>\r\n"
              "  </ENTE>\r\n"
              "  <SETUP>\r\n"
              "    <LASTGRAFICA/>\r\n"
              "  </SETUP>\r\n"
              "</Configuration>\r\n");
}

TEST(XmlWrite, EveryByteSurvivesAWriteAndARead)
{
    std::string all;
    // Starts at 1 because a zero byte cannot make the round trip: the reader leaves &#0; as text.
    for (int c = 1; c < 256; ++c)
        all += static_cast<char>(c);
    TXmlSettings s;
    s.WriteValue("ENTE\\V", all);
    const std::string file = s.SaveToText();
    // The unsigned type matters: where char is signed, a high byte would be negative and pass the
    // comparison.
    for (unsigned char c : file)
        EXPECT_LT(c, 128) << "the file holds 7-bit characters only";
    // A second object, so the value can come from the saved text and not from the first tree.
    TXmlSettings t;
    t.LoadFromText(file);
    EXPECT_EQ(t.ReadValue("ENTE\\V"), all);
}

TEST(XmlWrite, ElementNames)
{
    EXPECT_EQ(TXmlSettings::ElementName("A-b.c:d_9"), "A-b.c:d_9");
    // The blank, the slash and the byte E0 each turn into one underscore, hence two at the end.
    EXPECT_EQ(TXmlSettings::ElementName("DUE PAROLE/\xE0"), "DUE_PAROLE__");
}

} // namespace

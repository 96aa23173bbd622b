// Value output: WriteValue, WriteFieldValue, the \lang prefix, FBOOL, FLNK,
// FDTM pictures and RTF escaping.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "engine/errors.h"
#include "engine/expressions/language_ids.h"
#include "engine/expressions/value_output.h"
#include "engine/memtable.h"
#include "text/conversions.h"

namespace {

// Compares the RTF text made from values and table fields with exact expected strings, under
// Italian format settings. The value tests share a fixture whose output object finds date pictures
// and report variables through callbacks into the fixture's own containers. A test therefore fills
// those containers first and writes afterwards. The field tests build on that fixture and add an
// in-memory table holding one record, so the same settings and callbacks serve both ways of
// writing. Each test gets a fresh fixture, so pictures, variables and writers set in one test are
// not there in the next.
const text::TFormatSettings kIt = text::TFormatSettings::Italian();

TEST(EscapeRtf, SpecialCharacters) {
    // Control words such as \tab end with a blank, which keeps the following letter out of the
    // word. Bytes from 0x80 up become \' and two uppercase hex digits, while a line feed, 0x7F and
    // a zero byte pass unchanged. Literals like "a\x0B" "b" are split because the hex escape would
    // otherwise take in the b, and the text with a zero byte needs its explicit length.
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"Roma", "Roma"},
        {"{a}", "\\{a\\}"},
        {"c:\\dati", "c:\\\\dati"},
        {"a\tb", "a\\tab b"},
        {"a\x0B" "b", "a\\line b"},
        {"a\x0C" "b", "a\\page b"},
        {"a\rb", "a\\par b"},
        {"a\nb", "a\nb"},
        {"citt\xE0", "citt\\'E0"},
        {"\x80 5", "\\'80 5"},
        {"\xFF\x80\x9F", "\\'FF\\'80\\'9F"},
        {"\x7F", "\x7F"},
        {std::string("a\0b", 3), std::string("a\0b", 3)},
        {"", ""},
    };
    for (const auto& [in, out] : cases) {
        SCOPED_TRACE(in);
        EXPECT_EQ(EscapeRtf(in), out);
    }
}

TEST(EscapeRtf, EveryCharacterAtEveryPlaceOfTextsOfEveryLength) {
    // Texts are looked at in blocks of 16 or 8 bytes, the last block
    // overlapping the one before: each byte value, at each place of plain
    // texts of 1 to 40 bytes, comes out as escaping it alone gives.
    for (int c = 0; c < 256; ++c) {
        // The reference comes from EscapeRtf itself, so this loop proves that place and length
        // don't matter; what each kind of byte turns into is fixed by the table test above.
        const std::string alone = EscapeRtf(std::string(1, static_cast<char>(c)));
        for (std::size_t length = 1; length <= 40; ++length)
            for (std::size_t at = 0; at < length; ++at) {
                std::string in(length, 'x');
                in[at] = static_cast<char>(c);
                // For a tab at place 1 of 3 this is "x", then "\tab ", then one "x", since 3 - 1 -
                // 1 = 1.
                const std::string want = std::string(at, 'x') + alone + std::string(length - 1 - at, 'x');
                // ASSERT ends the test at the first mismatch; otherwise one wrong byte value could
                // report up to 820 failures, one for each length and place.
                ASSERT_EQ(EscapeRtf(in), want) << "byte " << c << " at " << at << " of " << length;
            }
    }
}

TEST(LanguageIds, NamesAndValues) {
    TWdLanguageID id = wdLanguageNone;
    ASSERT_TRUE(WdLanguageFromName("wdItalian", id));
    EXPECT_EQ(id, 1040);
    ASSERT_TRUE(WdLanguageFromName("wdNoProofing", id));
    EXPECT_EQ(id, 1024);
    EXPECT_EQ(kWdLanguageNames.front().Name, "wdLanguageNone");
    EXPECT_EQ(wdAfrikaans, 1078);
    EXPECT_EQ(wdZulu, 1077);
    // For an unknown name only the false result is checked, not what is left in id.
    EXPECT_FALSE(WdLanguageFromName("wdKlingon", id));
    // Compares each pair of names once. A repeated name would make the lookup by name ambiguous;
    // values are not compared here.
    for (std::size_t i = 0; i < kWdLanguageNames.size(); ++i)
        for (std::size_t k = i + 1; k < kWdLanguageNames.size(); ++k)
            EXPECT_NE(kWdLanguageNames[i].Name, kWdLanguageNames[k].Name);
}

class ValueOutputTest : public ::testing::Test {
protected:
    ValueOutputTest() {
        TValueOutputSettings s;
        // The settings take a pointer, so the format settings must outlive w; kIt does, being at
        // namespace scope.
        s.FormatSettings = &kIt;
        s.LangText = "1040";
        // 0xEC is the accented i of the Windows Latin code page, so the expected outputs show this
        // text as S\'EC.
        s.TrueValue = "S\xEC";
        s.FalseValue = "No";
        // This replaces the whole object, so the lookups are installed after it. They capture this
        // and read pool and vars at the time of the call, which lets a test fill both later.
        w = TValueOutput(s);
        w.SetPoolLookup([this](int index) {
            // An index outside the pool gives an empty picture instead of reading past the vector.
            return index >= 0 && index < static_cast<int>(pool.size()) ? pool[index] : std::string();
        });
        w.SetVariableLookup([this](const std::string& name) {
            // An unknown name raises an error rather than giving an empty text; DateErrors relies
            // on this exact message.
            auto it = vars.find(name);
            if (it == vars.end())
                throw EIOError("Get variable: report variable not found: " + name);
            return it->second;
        });
    }

    // The output starts with "<" to show that WriteValue appends and leaves earlier text alone.
    std::string Write(const std::string& value, TFormatSpec f, const std::string& formatting = "") {
        std::string out = "<";
        w.WriteValue(out, value, f, formatting);
        return out;
    }
    // For FDTM the second member of the format, elsewhere the width, carries the index of the
    // picture in the pool. The first picture stored gives size 1 and so index 0.
    TFormatSpec Dtm(const std::string& picture) {
        pool.push_back(picture);
        return TFormatSpec{fmtFDTM, static_cast<int>(pool.size()) - 1, 2};
    }

    TValueOutput w;
    std::vector<std::string> pool;
    std::map<std::string, std::string> vars;
};

TEST_F(ValueOutputTest, CommonTextOutput) {
    struct Case {
        const char* value;
        TFormatSpec format;
        const char* formatting;
        const char* expected;
    };
    // The value is escaped but the formatting is copied as it is: "}" in the value becomes "\}",
    // as formatting it stays "}". Without a number style "3.14159" keeps its point, and text that
    // is no number passes through a number style unchanged. FFIXR writes "-" before the decimals
    // and "=" when there are none. FBOOL accepts "true" in either case shown, but the configured
    // true text only with its exact case; the other values here, the empty one included, give the
    // false text.
    const std::vector<Case> cases = {
        {"Roma", {}, "", "<\\lang1040 Roma"},
        {"Roma", {}, "\\b0 ", "<\\lang1040 Roma\\b0 "},
        {"{x}\\\t\xE8", {}, "}", "<\\lang1040 \\{x\\}\\\\\\tab \\'E8}"},
        {"3.14159", {}, "", "<\\lang1040 3.14159"},
        {"3.14159", {fmtFFIX, 18, 2}, "", "<\\lang1040 3,14"},
        {"3,14159", {fmtFFIX, 18, 0}, "\\par ", "<\\lang1040 3\\par "},
        {"1234567.891", {fmtFNUM, 18, 2}, "", "<\\lang1040 1.234.567,89"},
        {"1500", {fmtFFIXR, 18, 2}, "", "<\\lang1040 1500="},
        {"1500.5", {fmtFFIXR, 18, 2}, "", "<\\lang1040 1500-50"},
        {"-7", {fmtFCUR, 18, 2}, "", "<\\lang1040 -7,00 \\'80"},
        {"Roma", {fmtFFIX, 18, 2}, "", "<\\lang1040 Roma"},
        {"true", {fmtFBOOL, 18, 2}, "", "<\\lang1040 S\\'EC"},
        {"TRUE", {fmtFBOOL, 18, 2}, "", "<\\lang1040 S\\'EC"},
        {"S\xEC", {fmtFBOOL, 18, 2}, "", "<\\lang1040 S\\'EC"},
        {"s\xEC", {fmtFBOOL, 18, 2}, "", "<\\lang1040 No"},
        {"", {fmtFBOOL, 18, 2}, "x", "<\\lang1040 Nox"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.value) + " " + FormatName(c.format.FormatId));
        EXPECT_EQ(Write(c.value, c.format, c.formatting), c.expected);
    }
}

TEST_F(ValueOutputTest, ClearZeroLeavesTheValueEmpty) {
    w.SetNumericFormatClearZero(true);
    // Clearing removes just the number; the language prefix and the formatting are still written.
    EXPECT_EQ(Write("0", {fmtFFIX, 18, 2}, "\\b0 "), "<\\lang1040 \\b0 ");
    // Zero is judged after rounding to the style's decimals: 0.004 becomes 0,00 and is cleared,
    // while 0.005 on the next line becomes 0,01 and stays.
    EXPECT_EQ(Write("0.004", {fmtFNUMR, 18, 2}, ""), "<\\lang1040 ");
    EXPECT_EQ(Write("0.005", {fmtFFIX, 18, 2}, ""), "<\\lang1040 0,01");
    // Only number styles are affected.
    EXPECT_EQ(Write("0", {}, ""), "<\\lang1040 0");
    w.SetNumericFormatClearZero(false);
    EXPECT_EQ(Write("0", {fmtFFIX, 18, 2}, ""), "<\\lang1040 0,00");
}

TEST_F(ValueOutputTest, Hyperlinks) {
    const TFormatSpec lnk{fmtFLNK, 18, 2};
    // The first "|" separates address from shown text, so "a|b|c" shows "b|c". Without a shown
    // text the address takes its place. The language prefix stands inside both groups of the field
    // instead of in front, and the formatting follows the closing brace.
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"albo.htm|Albo",
         "<{\\field{\\*\\fldinst {\\lang1040 HYPERLINK \"albo.htm\" }}{\\fldrslt \\lang1040 Albo}}\\b0 "},
        {"albo.htm",
         "<{\\field{\\*\\fldinst {\\lang1040 HYPERLINK \"albo.htm\" }}{\\fldrslt \\lang1040 albo.htm}}\\b0 "},
        {"albo.htm|",
         "<{\\field{\\*\\fldinst {\\lang1040 HYPERLINK \"albo.htm\" }}{\\fldrslt \\lang1040 albo.htm}}\\b0 "},
        {"|Albo", "<{\\field{\\*\\fldinst {\\lang1040 HYPERLINK \"\" }}{\\fldrslt \\lang1040 }}\\b0 "},
        {"a|b|c", "<{\\field{\\*\\fldinst {\\lang1040 HYPERLINK \"a\" }}{\\fldrslt \\lang1040 b|c}}\\b0 "},
        {"x{y}|citt\xE0",
         "<{\\field{\\*\\fldinst {\\lang1040 HYPERLINK \"x\\{y\\}\" }}{\\fldrslt \\lang1040 citt\\'E0}}\\b0 "},
    };
    for (const auto& [value, expected] : cases) {
        SCOPED_TRACE(value);
        EXPECT_EQ(Write(value, lnk, "\\b0 "), expected);
    }
}

TEST_F(ValueOutputTest, DatePictures) {
    vars["PAT"] = "mmmm yyyy";
    struct Case {
        const char* value;
        const char* picture;
        const char* expected;
    };
    // A picture in straight, single or typographic quotes is used literally, and blanks around the
    // quotes are ignored. Without quotes, PAT is the name of a variable holding the picture. With
    // an empty picture the time appears only if the value has one.
    const std::vector<Case> cases = {
        {"15/03/2024", "\"yyyy\"", "<\\lang1040 2024"},
        {"15/03/2024", " 'dd-mm' ", "<\\lang1040 15-03"},
        {"15/03/2024", "\x93" "d/m/yy\x94", "<\\lang1040 15/3/24"},
        {"15/03/2024", "PAT", "<\\lang1040 marzo 2024"},
        {"15/03/2024", "", "<\\lang1040 15/03/2024"},
        {"15/03/2024 14:07:09", "", "<\\lang1040 15/03/2024 14:07:09"},
        {"15/03/2024 14:07:09", "\"hh:nn\"", "<\\lang1040 14:07"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.value) + " / " + c.picture);
        EXPECT_EQ(Write(c.value, Dtm(c.picture)), c.expected);
    }
}

TEST_F(ValueOutputTest, DatePictureReferences) {
    // The keys contain the quote characters themselves, because a text that doesn't count as a
    // literal is looked up whole, quotes included.
    vars["\"\""] = "from a variable";
    vars["\"a\"b\""] = "also a variable";
    EXPECT_EQ(w.DatePictureOf("\"dd\""), "dd");
    EXPECT_EQ(w.DatePictureOf("`dd`"), "dd");
    EXPECT_EQ(w.DatePictureOf("~dd~"), "dd");
    EXPECT_EQ(w.DatePictureOf("\xAB" "dd\xBB"), "dd");
    // The opening and closing marks need not be a matching pair: a closing guillemet is accepted
    // at both ends.
    EXPECT_EQ(w.DatePictureOf("\xBB" "dd\xBB"), "dd");
    // A blank reference gives an empty picture without asking for a variable; vars has no such
    // name, so a lookup would throw.
    EXPECT_EQ(w.DatePictureOf("   "), "");
    // Two characters are no literal, and a closing quote inside ends none.
    EXPECT_EQ(w.DatePictureOf("\"\""), "from a variable");
    EXPECT_EQ(w.DatePictureOf("\"a\"b\""), "also a variable");
}

TEST_F(ValueOutputTest, DateErrors) {
    EXPECT_THROW(Write("Roma", Dtm("\"yyyy\"")), EConvertError);
    try {
        // The date is valid and vars is empty in this test, so the error comes from the picture
        // lookup and reaches the caller with its message unchanged.
        Write("15/03/2024", Dtm("PAT"));
        ADD_FAILURE() << "no exception";
    } catch (const EIOError& e) {
        EXPECT_EQ(e.Message(), "Get variable: report variable not found: PAT");
    }
}

TEST_F(ValueOutputTest, PicturesAndFragmentsGoToTheirWriters) {
    try {
        // No writers are set yet, and such a format then raises an error instead of putting the
        // file name or raw RTF into the text.
        Write("logo.png", {fmtFIMG, 0, 2});
        ADD_FAILURE() << "no exception";
    } catch (const EIllegalFunctionUse& e) {
        EXPECT_NE(e.Message().find("FIMG"), std::string::npos);
    }
    EXPECT_THROW(Write("{\\b x}", {fmtFRTF, 18, 2}), EIllegalFunctionUse);
    // The first writer receives a file name, for plain values; the second receives the field
    // itself, for WriteFieldValue.
    w.SetPictureWriters(
        [](std::string& out, const std::string& file, const TFormatSpec& f) {
            out += "[pict " + file + " " + std::to_string(f.Width) + "]";
        },
        [](std::string& out, TField& field, const TFormatSpec&) {
            out += "[field " + field.FieldName() + "]";
        });
    w.SetRtfFragmentWriter([](std::string& out, const std::string& rtf) { out += "[rtf " + rtf + "]"; });
    // The writer's output stands without a language prefix, but the formatting still follows it.
    // The 3 shows that the format reaches the writer.
    EXPECT_EQ(Write("logo.png", {fmtFIMG, 3, 2}, "\\par "), "<[pict logo.png 3]\\par ");
    EXPECT_EQ(Write("{\\b x}", {fmtFRTF, 18, 2}, "\\par "), "<[rtf {\\b x}]\\par ");
}

class FieldOutputTest : public ValueOutputTest {
protected:
    // The fields are defined before Open, and the record stays current after Post, so WriteField
    // can read it without moving. FOTO gets no value: its tests depend on the field's type, not
    // its content.
    FieldOutputTest() : table("mtICI") {
        table.AddField("NOME", TFieldType::ftString);
        table.AddField("IMPORTO", TFieldType::ftFloat);
        table.AddField("NUM", TFieldType::ftInteger);
        table.AddField("FLAG", TFieldType::ftBoolean);
        table.AddField("GIORNO", TFieldType::ftDate);
        table.AddField("MOMENTO", TFieldType::ftDateTime);
        table.AddField("FOTO", TFieldType::ftGraphic);
        table.Open();
        table.Append();
        // The two trailing blanks are deliberate test data: plain output drops them, a hyperlink
        // keeps them.
        table.FieldByName("NOME")->SetAsString("Roma  ");
        table.FieldByName("IMPORTO")->SetAsFloat(1234.5);
        table.FieldByName("NUM")->SetAsInteger(1500);
        table.FieldByName("FLAG")->SetAsBoolean(true);
        table.FieldByName("GIORNO")->SetAsDateTime(text::EncodeDate(2024, 3, 15));
        // A date-time is a number of days with the time as its fraction, so adding the two parts
        // gives the moment.
        table.FieldByName("MOMENTO")->SetAsDateTime(text::EncodeDate(2024, 3, 15) +
                                                    text::EncodeTime(14, 7, 9, 0));
        table.Post();
    }
    std::string WriteField(const char* name, TFormatSpec f, const std::string& formatting = "") {
        std::string out = "<";
        w.WriteFieldValue(out, *table.FieldByName(name), f, formatting);
        return out;
    }
    TMemTable table;
};

TEST_F(FieldOutputTest, FieldsThroughFormats) {
    struct Case {
        const char* field;
        TFormatSpec format;
        const char* expected;
    };
    const TFormatSpec none{};
    // A Boolean field gives the configured text even under a number style. MOMENTO shows only its
    // date here, also under a number style, whereas the same date-time passed as text to
    // WriteValue with an empty FDTM picture keeps its time.
    const std::vector<Case> cases = {
        {"NOME", none, "<\\lang1040 Roma\\b0 "},
        {"NOME", {fmtFFIX, 18, 2}, "<\\lang1040 Roma\\b0 "},
        {"IMPORTO", {fmtFNUM, 18, 2}, "<\\lang1040 1.234,50\\b0 "},
        {"IMPORTO", {fmtFFIXR, 18, 2}, "<\\lang1040 1234-50\\b0 "},
        {"NUM", {fmtFNUMR, 18, 2}, "<\\lang1040 1.500=\\b0 "},
        {"NUM", none, "<\\lang1040 1500\\b0 "},
        {"FLAG", none, "<\\lang1040 S\\'EC\\b0 "},
        {"FLAG", {fmtFFIX, 18, 2}, "<\\lang1040 S\\'EC\\b0 "},
        {"GIORNO", none, "<\\lang1040 15/03/2024\\b0 "},
        {"MOMENTO", none, "<\\lang1040 15/03/2024\\b0 "},
        {"MOMENTO", {fmtFFIX, 18, 2}, "<\\lang1040 15/03/2024\\b0 "},
        {"NOME", {fmtFLNK, 18, 2},
         "<{\\field{\\*\\fldinst {\\lang1040 HYPERLINK \"Roma  \" }}{\\fldrslt \\lang1040 Roma  }}\\b0 "},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.field) + " " + FormatName(c.format.FormatId));
        EXPECT_EQ(WriteField(c.field, c.format, "\\b0 "), c.expected);
    }
}

TEST_F(FieldOutputTest, DateFieldsWithPictures) {
    EXPECT_EQ(WriteField("MOMENTO", Dtm("\"hh:nn\"")), "<\\lang1040 14:07");
    // Day and month names come from the Italian settings, and the finished text is escaped
    // afterwards, hence \'EC at the end of the day name.
    EXPECT_EQ(WriteField("GIORNO", Dtm("\"dddd d mmmm\"")), "<\\lang1040 venerd\\'EC 15 marzo");
    // A text field is read as a date-time.
    table.Edit();
    // A posted record must be put into edit mode before a field changes. The trailing blank checks
    // that it doesn't disturb reading the date.
    table.FieldByName("NOME")->SetAsString("01/02/2023 ");
    table.Post();
    EXPECT_EQ(WriteField("NOME", Dtm("\"yyyy\"")), "<\\lang1040 2023");
    EXPECT_EQ(WriteField("NOME", {fmtFBOOL, 18, 2}), "<\\lang1040 No");
}

TEST_F(FieldOutputTest, GraphicFieldsAreWrittenAsPictures) {
    // The format asks for no picture; the graphic type alone sends the field to the picture
    // writer, which is not set yet.
    EXPECT_THROW(WriteField("FOTO", {}), EIllegalFunctionUse);
    // The file writer may be left null, since fields go to the second writer only.
    w.SetPictureWriters(nullptr, [](std::string& out, TField& field, const TFormatSpec&) {
        out += "[field " + field.FieldName() + "]";
    });
    EXPECT_EQ(WriteField("FOTO", {}, "\\par "), "<[field FOTO]\\par ");
    // FIMG sends a text field to the field writer too, and its text is not treated as a file name
    // here.
    EXPECT_EQ(WriteField("NOME", {fmtFIMG, 0, 2}, "\\par "), "<[field NOME]\\par ");
}

}  // namespace

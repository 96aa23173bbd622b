// Format wrappers (ParseFormat, FormatConforms) and the number styles.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/errors.h"
#include "engine/expressions/formats.h"
#include "text/format_settings.h"

namespace {

// The two locales swap the roles of comma and point, so a mistake in choosing the decimal or
// thousands separator shows in at least one of them.
const text::TFormatSettings kIt = text::TFormatSettings::Italian();
const text::TFormatSettings kEn = text::TFormatSettings::EnglishUS();

// The expected result of one wrapper. When the wrapper gives no numbers, width and decimals still
// hold values, normally 18 and 2, so a reader of the spec need not ask whether they were set.
struct ParseCase {
    const char* input;
    const char* field;
    int formatId;
    int width;
    int decimals;
    const char* picture;
};

// A single number means decimals, as in FFIX(X,0), and a pair means width:decimals, where a width
// of 0 falls back to 18. FIMG differs: its single number is the width, and in a pair the first
// non-zero number wins, so 2:5 gives 2 and 0:5 gives 5. Commas inside nested calls or quotes do
// not split: FFIX(SUM(A,B)) has one argument. Unlike ParseCall, no blank is allowed between the
// name and its bracket.
TEST(ParseFormat, RecognisesWrappers) {
    const std::vector<ParseCase> cases = {
        {"X", "X", fmtNOFORMAT, 18, 2, ""},
        {"FFIX(X)", "X", fmtFFIX, 18, 2, ""},
        {"ffix(X,0)", "X", fmtFFIX, 18, 0, ""},
        {"FFIX(TOTALE,12:3)", "TOTALE", fmtFFIX, 12, 3, ""},
        {"FFIX(X,0:3)", "X", fmtFFIX, 18, 3, ""},
        {"FEXP(X,3)", "X", fmtFEXP, 18, 3, ""},
        {"FNUM(1234567.891,2)", "1234567.891", fmtFNUM, 18, 2, ""},
        {"FCUR(X)", "X", fmtFCUR, 18, 2, ""},
        {"FCUR(X,0)", "X", fmtFCUR, 18, 0, ""},
        {"FFIXR(X,2)", "X", fmtFFIXR, 18, 2, ""},
        {"FNUMR(X,10:1)", "X", fmtFNUMR, 10, 1, ""},
        {"FIMG(P)", "P", fmtFIMG, 0, 2, ""},
        {"FIMG(P,3)", "P", fmtFIMG, 3, 2, ""},
        {"FIMG(P,2:5)", "P", fmtFIMG, 2, 2, ""},
        {"FIMG(P,0:5)", "P", fmtFIMG, 5, 2, ""},
        {"FLNK(SITO)", "SITO", fmtFLNK, 18, 2, ""},
        {"FDTM(OGGI,\"dd/mm/yyyy\")", "OGGI", fmtFDTM, 18, 2, "\"dd/mm/yyyy\""},
        {"FDTM(OGGI,\"d, mmmm\")", "OGGI", fmtFDTM, 18, 2, "\"d, mmmm\""},
        {"FDTM(OGGI,PAT)", "OGGI", fmtFDTM, 18, 2, "PAT"},
        {"FBOOL(FLAG)", "FLAG", fmtFBOOL, 18, 2, ""},
        {"FRTF(TESTO)", "TESTO", fmtFRTF, 18, 2, ""},
        {"FFIX(SUM(A,B))", "SUM(A,B)", fmtFFIX, 18, 2, ""},
        {"FFIX(IIF(A>0,\"x,y\",B),1)", "IIF(A>0,\"x,y\",B)", fmtFFIX, 18, 1, ""},
        // not wrappers: the text comes back unchanged
        {"NOFORMAT(X)", "NOFORMAT(X)", fmtNOFORMAT, 18, 2, ""},
        {"SUM(A,B)", "SUM(A,B)", fmtNOFORMAT, 18, 2, ""},
        {"FFIX", "FFIX", fmtNOFORMAT, 18, 2, ""},
        {"FFIX(", "FFIX(", fmtNOFORMAT, 18, 2, ""},
        {"FFIX(A)+1", "FFIX(A)+1", fmtNOFORMAT, 18, 2, ""},
        {"FFIX (A)", "FFIX (A)", fmtNOFORMAT, 18, 2, ""},
        {"FFIX2(A)", "FFIX2(A)", fmtNOFORMAT, 18, 2, ""},
        {"(A)", "(A)", fmtNOFORMAT, 18, 2, ""},
        {"", "", fmtNOFORMAT, 18, 2, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.input);
        const TParsedFormat p = ParseFormat(c.input, kIt);
        EXPECT_EQ(p.Field, c.field);
        EXPECT_EQ(p.Format.FormatId, c.formatId);
        EXPECT_EQ(p.Format.Width, c.width);
        EXPECT_EQ(p.Format.Decimals, c.decimals);
        EXPECT_EQ(p.Picture, c.picture);
    }
}

TEST(ParseFormat, CurrencyDecimalsComeFromTheLocale) {
    // A copy, since the shared constant must keep its values for the other tests. Only FCUR takes
    // its default decimals from the locale; a number in the wrapper overrides them, and FNUM stays
    // at 2.
    text::TFormatSettings fs = kIt;
    fs.CurrencyDecimals = 3;
    EXPECT_EQ(ParseFormat("FCUR(X)", fs).Format.Decimals, 3);
    EXPECT_EQ(ParseFormat("FCUR(X,1)", fs).Format.Decimals, 1);
    EXPECT_EQ(ParseFormat("FNUM(X)", fs).Format.Decimals, 2);
}

struct ErrorCase {
    const char* input;
    const char* message;
};

// Three kinds of refusal, each quoting the whole wrapper: characters that cannot form a size, a
// wrong number of arguments, and brackets or quotes that do not balance. FFIX(A)+FFIX(B) belongs
// to the last kind: it starts and ends like one wrapper, but the first bracket closes halfway.
TEST(ParseFormat, RefusesBadWrappers) {
    const std::vector<ErrorCase> cases = {
        {"FFIX(X,a)", "Illegal use of format function FFIX(X,a) - cannot understand argument a"},
        {"FFIX(X,-1)", "Illegal use of format function FFIX(X,-1) - cannot understand argument -1"},
        {"FFIX(X,:2)", "Illegal use of format function FFIX(X,:2) - cannot understand argument :2"},
        {"FFIX(X,2:)", "Illegal use of format function FFIX(X,2:) - cannot understand argument 2:"},
        {"FIMG(P,x)", "Illegal use of format function FIMG(P,x) - cannot understand argument x"},
        {"FFIX(X,1,2)",
         "Illegal format function use: FFIX(X,1,2) - number of arguments is more than maximum allowed"},
        {"FLNK(A,B)",
         "Illegal format function use: FLNK(A,B) - number of arguments is more than maximum allowed"},
        {"FDTM(X)",
         "Illegal format function use: FDTM(X) - number of arguments is less than minimum required"},
        {"FFIX()",
         "Illegal format function use: FFIX() - number of arguments is less than minimum required"},
        {"FFIX(A)+FFIX(B)", "Brackets balance violation in format function FFIX(A)+FFIX(B)"},
        {"FFIX((A)", "Brackets balance violation in format function FFIX((A)"},
        {"FDTM(D,\"dd)", "Brackets balance violation in format function FDTM(D,\"dd)"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.input);
        try {
            ParseFormat(c.input, kIt);
            // Reached only if ParseFormat returned. Without it a wrapper accepted by mistake would
            // pass unnoticed, since the message is compared only in the handler.
            ADD_FAILURE() << "no exception";
        } catch (const EIllegalFunctionUse& e) {
            EXPECT_EQ(e.Message(), c.message);
        }
    }
}

// So ParseFormat can fail in two ways, and code that calls it has to expect EConvertError as well
// as EIllegalFunctionUse.
TEST(ParseFormat, ArgumentThatIsNoIntegerRaisesTheConversionError) {
    // They pass the character check but do not read as integers.
    for (const char* input : {"FFIX(X,)", "FFIX(X,1:2:3)", "FFIX(X,1 2)", "FFIX(X,12 :3)"}) {
        SCOPED_TRACE(input);
        EXPECT_THROW(ParseFormat(input, kIt), EConvertError);
    }
}

// No format goes with every result type. A function without a value (0) accepts no wrapper, a
// plain value (1) accepts the ones listed here, and type 2 accepts the image wrapper but neither
// FFIX nor FDTM. Types 3 and 4 are refused for the wrappers tried.
TEST(FormatConforms, ByResultType) {
    struct Case {
        int formatId;
        int resultType;
        bool conforms;
    };
    const std::vector<Case> cases = {
        {fmtNOFORMAT, 0, true}, {fmtNOFORMAT, 1, true}, {fmtNOFORMAT, 2, true}, {fmtNOFORMAT, 3, true},
        {fmtFFIX, 0, false},    {fmtFFIX, 1, true},     {fmtFFIX, 2, false},    {fmtFFIX, 3, false},
        {fmtFIMG, 0, false},    {fmtFIMG, 1, true},     {fmtFIMG, 2, true},     {fmtFIMG, 3, false},
        {fmtFDTM, 1, true},     {fmtFDTM, 2, false},    {fmtFLNK, 0, false},    {fmtFRTF, 1, true},
        {fmtFBOOL, 3, false},   {fmtFCUR, 4, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(FormatName(c.formatId) + " / " + std::to_string(c.resultType));
        TFormatSpec f;
        f.FormatId = c.formatId;
        EXPECT_EQ(FormatConforms(c.resultType, f), c.conforms);
    }
}

TEST(FormatConforms, MessageNamesFormatAndCall) {
    TFormatSpec f;
    f.FormatId = fmtFFIX;
    try {
        CheckFormatConforms(0, f, "SUM(A,B)");
        ADD_FAILURE() << "no exception";
    } catch (const EIllegalFunctionUse& e) {
        EXPECT_EQ(e.Message(), "Format function FFIX doesn't conform to it's expression: SUM(A,B)");
    }
    EXPECT_NO_THROW(CheckFormatConforms(1, f, "TRIM(A)"));
    // By function id: SUM has no result, TRIM a value.
    EXPECT_FALSE(FormatConforms(-1, f, nullptr));
    EXPECT_TRUE(FormatConforms(-25, f, nullptr));
    // A default-built spec carries no format, so even SUM, which was refused with FFIX above,
    // conforms.
    EXPECT_TRUE(FormatConforms(-1, TFormatSpec{}, nullptr));
}

// One value with its result under both locales. The same input may be a number in one and mere
// text in the other, so the two columns can differ in more than their separators.
struct NumberCase {
    const char* value;
    int formatId;
    int width;
    int decimals;
    bool clearZero;
    const char* italian;
    const char* english;
};

TEST(FormatNumber, NumberStyles) {
    // The width limits the integer digits, counted after rounding: 999.996 with 3:2 becomes
    // 1000.00, four digits, and turns into 1,00E+03, while 999.4 with 3:0 stays 999. In scientific
    // form the width gives the significant digits and the decimals the digits of the exponent.
    // Halves round away from zero. clearZero also looks at the rounded value: at two decimals
    // 0.001 gives an empty text and 0.01 stays.
    const std::vector<NumberCase> cases = {
        {"3.14159", fmtFFIX, 18, 2, false, "3,14", "3.14"},
        {"3,14159", fmtFFIX, 18, 2, false, "3,14", "3,14159"},  // English: ',' does not read
        {"3.14159", fmtFFIX, 18, 0, false, "3", "3"},
        {"2.5", fmtFFIX, 18, 0, false, "3", "3"},
        {"-2.5", fmtFFIX, 18, 0, false, "-3", "-3"},
        {"1234567.891", fmtFNUM, 18, 2, false, "1.234.567,89", "1,234,567.89"},
        {"-1234567.891", fmtFNUM, 18, 1, false, "-1.234.567,9", "-1,234,567.9"},
        {"1234.5", fmtFCUR, 18, 2, false, "1.234,50 \x80", "$1,234.50"},
        {"-1234.5", fmtFCUR, 18, 2, false, "-1.234,50 \x80", "-$1,234.50"},
        {"1234.5", fmtFEXP, 3, 2, false, "1,23E+03", "1.23E+03"},
        {"0.000123", fmtFEXP, 4, 3, false, "1,230E-004", "1.230E-004"},
        // more integer digits than the width: the scientific form, as FEXP writes it
        {"12345.6", fmtFFIX, 3, 2, false, "1,23E+04", "1.23E+04"},
        {"12345.6", fmtFEXP, 3, 2, false, "1,23E+04", "1.23E+04"},
        {"12000", fmtFFIX, 3, 2, false, "1,20E+04", "1.20E+04"},
        {"-12345.6", fmtFNUM, 4, 1, false, "-1,235E+4", "-1.235E+4"},
        {"999.996", fmtFFIX, 3, 2, false, "1,00E+03", "1.00E+03"},
        {"999.4", fmtFFIX, 3, 0, false, "999", "999"},
        {"12345.6", fmtFCUR, 3, 2, false, "1,23E+04", "1.23E+04"},
        {"1500", fmtFFIXR, 18, 2, false, "1500=", "1500="},
        {"1500.5", fmtFFIXR, 18, 2, false, "1500-50", "1500-50"},
        {"1234.56", fmtFFIXR, 18, 2, false, "1234-56", "1234-56"},
        {"1234.004", fmtFFIXR, 18, 2, false, "1234=", "1234="},
        {"1234.56", fmtFFIXR, 18, 0, false, "1235=", "1235="},
        {"1234.56", fmtFNUMR, 18, 2, false, "1.234-56", "1,234-56"},
        {"1234", fmtFNUMR, 18, 2, false, "1.234=", "1,234="},
        {"0", fmtFFIX, 18, 2, false, "0,00", "0.00"},
        {"0", fmtFFIX, 18, 2, true, "", ""},
        {"0.001", fmtFFIX, 18, 2, true, "", ""},
        {"0.001", fmtFCUR, 18, 2, true, "", ""},
        {"0", fmtFFIXR, 18, 2, false, "0=", "0="},
        {"0", fmtFFIXR, 18, 2, true, "", ""},
        {"0.01", fmtFFIX, 18, 2, true, "0,01", "0.01"},
        {"10", fmtFFIX, 18, 0, true, "10", "10"},
        // numbers typed with the thousands separator of the locale
        {"1.250,00", fmtFCUR, 18, 2, false, "1.250,00 \x80", "1.250,00"},
        {"12.345.678,9", fmtFNUM, 18, 2, false, "12.345.678,90", "12.345.678,9"},
        {"1.250.000", fmtFCUR, 18, 2, false, "1.250.000,00 \x80", "1.250.000"},
        {"1,250.50", fmtFCUR, 18, 2, false, "1,250,50", "$1,250.50"},
        // a lone group reads as the point, as it always did
        {"185.000", fmtFCUR, 18, 2, false, "185,00 \x80", "$185.00"},
        {"1.25,00", fmtFFIX, 18, 2, false, "1,25,00", "1.25,00"},
        // text that is no number comes back (first '.' already turned)
        {"Roma", fmtFFIX, 18, 2, false, "Roma", "Roma"},
        {"1.2.3", fmtFFIX, 18, 2, false, "1,2.3", "1.2.3"},
        {"", fmtFFIX, 18, 2, true, "", ""},
        {"   ", fmtFNUM, 18, 2, false, "   ", "   "},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.value) + " " + FormatName(c.formatId) + " " +
                     std::to_string(c.width) + ":" + std::to_string(c.decimals));
        const TFormatSpec f{c.formatId, c.width, c.decimals};
        // Text that does not read as a number comes back without an error, but its first point may
        // already be the locale's decimal separator: 1.2.3 returns as 1,2.3 in Italian.
        EXPECT_EQ(FormatNumber(c.value, f, c.clearZero, kIt), c.italian);
        EXPECT_EQ(FormatNumber(c.value, f, c.clearZero, kEn), c.english);
    }
}

TEST(FormatNumber, MoreIntegerDigitsThanWidthFallBackToScientific) {
    const std::string s = FormatNumber("123456", TFormatSpec{fmtFFIX, 3, 2}, false, kIt);
    // Searching backwards from position 0 can match only at the start, so this checks a prefix.
    // 123456 has six integer digits against a width of 3.
    EXPECT_EQ(s.rfind("1,23", 0), 0u) << s;
    EXPECT_NE(s.find('E'), std::string::npos) << s;
}

// Works on text that is already formatted. Decimals that are all zero, or absent, become a single
// equals sign, and otherwise the separator turns into a dash. Only the separator passed in is
// replaced: 1.234,05 keeps its thousands point and becomes 1.234-05.
TEST(ApplyRRule, SeparatorBecomesDashOrEquals) {
    const std::vector<std::pair<const char*, const char*>> cases = {
        {"1234,56", "1234-56"}, {"1234,00", "1234="}, {"1234,0", "1234="},
        {"1234", "1234="},      {"1.234,05", "1.234-05"}, {"0,50", "0-50"},
    };
    for (const auto& [in, out] : cases) {
        SCOPED_TRACE(in);
        EXPECT_EQ(ApplyRRule(in, ','), out);
    }
}

}  // namespace

// The single-byte code pages of RTF text, decoded by the reader's own tables:
// the same as Qt's codecs (with ICU) for every upper byte, and the same text
// through the reader where Qt has no codec for them (a Qt without ICU).
#include <gtest/gtest.h>

#include <QStringDecoder>

#include "production/rtf_code_pages.h"
#include "test_rtf_support.h"

using namespace production;
using namespace rtftest;

namespace {

struct CodePage {
    int number;
    const char* codec;
};

const CodePage kCodePages[] = {
    {437, "IBM437"},        {850, "IBM850"},        {874, "windows-874"},   {1250, "windows-1250"},
    {1251, "windows-1251"}, {1253, "windows-1253"}, {1254, "windows-1254"}, {1255, "windows-1255"},
    {1256, "windows-1256"}, {1257, "windows-1257"}, {1258, "windows-1258"},
};

// The bytes above 0x9F that the published mappings leave unassigned but
// ICU's tables give a character (private-use ones for 874; U+00AA for 1253):
// the reader's tables make them U+FFFD, as every other unassigned byte above
// the C1 range.
bool unassignedAboveC1(int codePage, int b)
{
    if (codePage == 874)
        return (b >= 0xDB && b <= 0xDE) || b >= 0xFC;
    if (codePage == 1253)
        return b == 0xAA;
    return false;
}

QString bodyText(const QByteArray& rtf)
{
    QString text = load(rtf)->toRawText();
    text.replace(QChar::ParagraphSeparator, QLatin1Char('\n'));
    return text;
}

} // namespace

// Every byte 0x80-0xFF of every table against Qt's codec of that code page,
// where Qt has one (on a Qt built with ICU): a wrong value in a table shows
// here with its code page and byte.
TEST(RtfCodePages, TablesAgreeWithQtCodecs)
{
    int compared = 0;
    for (const CodePage& cp : kCodePages) {
        SCOPED_TRACE(cp.number);
        const char16_t* high = singleByteCodePageHigh(cp.number);
        ASSERT_NE(high, nullptr);
        QStringDecoder dec(cp.codec, QStringDecoder::Flag::Stateless);
        if (!dec.isValid())
            continue;
        for (int b = 0x80; b <= 0xFF; ++b) {
            if (unassignedAboveC1(cp.number, b)) {
                EXPECT_EQ(decodeSingleByte(QByteArray(1, char(b)), high), QString(QChar(0xFFFD)))
                    << cp.codec << " byte 0x" << std::hex << b;
                continue;
            }
            const QString qt = dec.decode(QByteArray(1, char(b)));
            dec.resetState();
            const QString ours = decodeSingleByte(QByteArray(1, char(b)), high);
            EXPECT_EQ(ours, qt) << cp.codec << " byte 0x" << std::hex << b << ": table U+"
                                << int(ours.isEmpty() ? 0 : ours.at(0).unicode()) << ", Qt U+"
                                << int(qt.isEmpty() ? 0 : qt.at(0).unicode());
        }
        ++compared;
    }
    if (compared == 0)
        GTEST_SKIP() << "this Qt has no codec for any of these code pages (no ICU)";
}

TEST(RtfCodePages, ReaderDecodesEachCodePageWithoutQtCodecs)
{
    struct Case {
        const char* name;
        QByteArray rtf;
        QString text;
    };
    const Case cases[] = {
        {"1250 Polish and Czech by ansicpg", "{\\rtf1\\ansi\\ansicpg1250 \\'a3\\'f3d\\'9f \\'8a\\'e8\\'f8\\'ec}",
         QString::fromUtf8("Łódź Ščřě")},
        {"1250 by fcharset238, raw bytes", "{\\rtf1\\ansi{\\fonttbl{\\f0\\fcharset238 Arial CE;}}\\f0 \xb9\x9c\xbf}",
         QString::fromUtf8("ąśż")},
        {"1251 by fcharset204", "{\\rtf1\\ansi{\\fonttbl{\\f0\\fcharset204 Arial;}}\\f0 \\'cc\\'ee\\'f1\\'ea\\'e2\\'e0 \\'a8\\'b8}",
         QString::fromUtf8("Москва Ёё")},
        {"1253 Greek", "{\\rtf1\\ansi{\\fonttbl{\\f0\\fcharset161 Arial;}}\\f0 \\'c1\\'e8\\'de\\'ed\\'e1 \\'a2}",
         QString::fromUtf8("Αθήνα Ά")},
        {"1254 Turkish", "{\\rtf1\\ansi{\\fonttbl{\\f0\\fcharset162 Arial;}}\\f0 \\'dd\\'fe\\'f0\\'fd\\'d0\\'de}",
         QString::fromUtf8("İşğıĞŞ")},
        {"1255 Hebrew", "{\\rtf1\\ansi{\\fonttbl{\\f0\\fcharset177 Arial;}}\\f0 \\'f9\\'ec\\'e5\\'ed \\'a4}",
         QString::fromUtf8("שלום ₪")},
        {"1256 Arabic", "{\\rtf1\\ansi{\\fonttbl{\\f0\\fcharset178 Arial;}}\\f0 \\'d3\\'e1\\'c7\\'e3 \\'81}",
         QString::fromUtf8("سلام پ")},
        {"1257 Baltic", "{\\rtf1\\ansi{\\fonttbl{\\f0\\fcharset186 Arial;}}\\f0 \\'c0\\'e0\\'d0\\'f0\\'fe}",
         QString::fromUtf8("ĄąŠšž")},
        {"1258 Vietnamese", "{\\rtf1\\ansi{\\fonttbl{\\f0\\fcharset163 Arial;}}\\f0 \\'d5\\'f5\\'dd\\'fd\\'fe}",
         QString::fromUtf8("ƠơƯư₫")},
        {"874 Thai", "{\\rtf1\\ansi{\\fonttbl{\\f0\\fcharset222 Tahoma;}}\\f0 \\'c0\\'d2\\'c9\\'d2\\'e4\\'b7\\'c2}",
         QString::fromUtf8("ภาษาไทย")},
        {"437 by fcharset254", "{\\rtf1\\ansi{\\fonttbl{\\f0\\fcharset254 Terminal;}}\\f0 \\'82\\'c4\\'e1\\'9c}",
         QString::fromUtf8("é─ß£")},
        {"850 by fcharset255", "{\\rtf1\\ansi{\\fonttbl{\\f0\\fcharset255 Terminal;}}\\f0 \\'85\\'b7\\'d4\\'e5}",
         QString::fromUtf8("àÀÈÕ")},
        {"cpg over the charset", "{\\rtf1\\ansi{\\fonttbl{\\f0\\fcharset0\\cpg1251 Arial;}}\\f0 \\'c4}",
         QString::fromUtf8("Д")},
        {"code pages side by side",
         "{\\rtf1\\ansi{\\fonttbl{\\f0 Arial;}{\\f1\\fcharset238 Arial CE;}{\\f2\\fcharset204 Arial Cyr;}}"
         "\\f0 \\'e8{\\f1 \\'e8}{\\f2 \\'e8}\\'e8}",
         QString::fromUtf8("èčиè")},
        {"unassigned byte", "{\\rtf1\\ansi\\ansicpg1253 a\\'aab\\'81c}", QString::fromUtf8("a\uFFFDb\u0081c")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(bodyText(c.rtf), c.text);
    }
}

// The code pages the tables do not hold: Windows-1252 has its own decoder,
// and the multi-byte ones are Qt's.
TEST(RtfCodePages, TablesHoldOnlySingleByteCodePages)
{
    for (int cp : {0, 42, 932, 936, 949, 950, 1252, 10000, 65001})
        EXPECT_EQ(singleByteCodePageHigh(cp), nullptr) << cp;
}

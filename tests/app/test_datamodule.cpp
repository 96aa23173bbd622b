// The data module on a temporary program folder: first start, settings file,
// memory tables, store, schema upgrade, catalogue update, shutdown.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include "app/app_fixture.h"
#include "app/datamodule.h"
#include "app/safe_file.h"
#include "app/store.h"

using apptest::ProgramFolder;

namespace {

// Settings text compared byte for byte in two tests: CRLF line ends, two-space indents, empty
// values as self-closing elements, the apostrophe as &apos; and byte E0 as &#xe0;. The first-start
// test builds its own expectation from this text by searching for the filled values, so a value
// changed here must be changed there too.
const char* const kWorkedExample =
    "<?xml version=\"1.0\" encoding=\"iso-8859-1\"?>\r\n"
    "<Configuration>\r\n"
    "  <ENTE>\r\n"
    "    <DENOMINAZIONE>COMUNE DI VALLEVERDE</DENOMINAZIONE>\r\n"
    "    <CITTA>VALLEVERDE</CITTA>\r\n"
    "    <PROVINCIA>ROMA</PROVINCIA>\r\n"
    "    <PRSIGLA>RM</PRSIGLA>\r\n"
    "    <CAP>00100</CAP>\r\n"
    "    <INDIRIZZO>Piazza dell&apos;Unit&#xe0;</INDIRIZZO>\r\n"
    "    <CIVICO>1</CIVICO>\r\n"
    "    <TEL/>\r\n"
    "    <FAX/>\r\n"
    "    <EMAIL/>\r\n"
    "    <BELFIORE/>\r\n"
    "    <CODFISCALE/>\r\n"
    "    <LASTUPDATE>14/12/2026</LASTUPDATE>\r\n"
    "    <ULTIMAPRATICA>3</ULTIMAPRATICA>\r\n"
    "    <SINDACO/>\r\n"
    "    <UFFICIALE/>\r\n"
    "    <LOGO/>\r\n"
    "    <SITOWEB/>\r\n"
    "  </ENTE>\r\n"
    "  <SETUP>\r\n"
    "    <LASTGRAFICA/>\r\n"
    "  </SETUP>\r\n"
    "</Configuration>\r\n";

// Wraps the given lines in the header and an ENTE element. The caller supplies indentation and
// CRLF in each line; an empty body gives an ENTE with no keys. There is no SETUP element, so the
// result is an incomplete settings file by design.
std::string settingsFile(const std::string& enteBody)
{
    return "<?xml version=\"1.0\" encoding=\"iso-8859-1\"?>\r\n<Configuration>\r\n  <ENTE>\r\n" + enteBody
         + "  </ENTE>\r\n</Configuration>\r\n";
}

// Collects CODICE in the table's current order and range, then returns to the bookmarked record.
// Callers rely on that: they read ID_MANIF or RecNo right after a call and expect the record they
// were on before it.
std::vector<int> codesOf(TStoreTable& t)
{
    std::vector<int> codes;
    const auto mark = t.GetBookmark();
    for (t.First(); !t.Eof(); t.Next())
        codes.push_back(t.AsInteger("CODICE"));
    if (mark)
        t.GotoBookmark(mark);
    return codes;
}

// Installs a hook asked before each rename and removes it on scope exit, also when a failed ASSERT
// leaves the test early. The hook is global, so one left behind would act on later tests and could
// use captured locals that no longer exist.
class RenameHookGuard {
public:
    explicit RenameHookGuard(std::function<bool(const QString&)> hook) { app::SetBeforeRenameHook(std::move(hook)); }
    ~RenameHookGuard() { app::SetBeforeRenameHook({}); }
};

} // namespace

// ---------------------------------------------------------------- first start

TEST(DataModule, FirstStartInAnEmptyFolder)
{
    ProgramFolder pf;
    {
        Tdm d(pf.path);
        // The constructor publishes the module through the global dm and the destructor clears it,
        // which is checked after the block.
        EXPECT_EQ(dm, &d);
        d.Start();
        EXPECT_TRUE(d.Messages().empty());
        // Ente is a global, not a member of the module, so values from an earlier test in the same
        // process would show up here if Start did not reset them.
        EXPECT_EQ(Ente, TEnte{});
        EXPECT_EQ(d.LastUpdate, text::EncodeDate(2000, 1, 1));
        // With no settings file the remembered product is 0, yet the file written at the end holds
        // 1: the shutdown stores the ID of the current product, not the number that was read.
        EXPECT_EQ(d.UltimaPratica, 0);
        EXPECT_FALSE(SkipCloseConfirm);
        // The store was created from the shipped catalogue.
        EXPECT_TRUE(QFileInfo::exists(pf.file("dati/coriva.db")));
        EXPECT_EQ(d.ttPRATICHE.RecordCount(), 3);
        EXPECT_EQ(d.ttPRATICHE.AsInteger("ID_PRATICA"), 1);  // the first product is current
        EXPECT_EQ(d.ttPRATICHE.AsString("NOME"), "IMU - Imposta municipale propria");
        EXPECT_EQ(codesOf(d.ttMANIF), (std::vector<int>{1, 2, 3}));
        EXPECT_EQ(d.ttMODELLI.RecordCount(), 2);
        EXPECT_TRUE(d.ttARCHIVIO.IsEmpty());
        EXPECT_TRUE(d.ttSTORED.IsEmpty());
        EXPECT_TRUE(d.mtICI.Active());
        EXPECT_TRUE(d.mtICI.IsEmpty());
        EXPECT_TRUE(d.mtALIE.IsEmpty());
        EXPECT_TRUE(d.Shutdown().empty());
    }
    EXPECT_EQ(dm, nullptr);
    // An empty table still writes its header line, with the columns in the table's own order.
    EXPECT_EQ(pf.readStd("ici.txt"), "ZONA\tDEST\tVALMQ\r\n");
    EXPECT_EQ(pf.readStd("alie.txt"), "FG\tPART\tSUB\tDESCR\tCONS\tRENDITA\r\n");
    std::string expected = kWorkedExample;
    // Empties each filled element of the worked example. The search includes the surrounding > and
    // <, so VALLEVERDE does not match inside COMUNE DI VALLEVERDE, nor 1 inside a date.
    for (const char* filled : {"COMUNE DI VALLEVERDE", "VALLEVERDE", "ROMA", "RM", "00100",
                               "Piazza dell&apos;Unit&#xe0;", "1"}) {
        // For ROMA, at is the > before the value, open the < of the opening tag and name becomes
        // PROVINCIA. The replaced length stops one short of the line feed, which keeps the
        // carriage return, and the line becomes <PROVINCIA/>.
        const std::size_t at = expected.find(std::string(">") + filled + "<");
        const std::size_t open = expected.rfind('<', at);
        const std::size_t close = expected.find('\n', at);
        const std::string name = expected.substr(open + 1, at - open - 1);
        expected.replace(open, close - open - 1, "<" + name + "/>");
    }
    // These two elements are not empty after a first start: the date is written as its default, 1
    // January 2000, and the product as the first one of the catalogue.
    expected.replace(expected.find("14/12/2026"), 10, "01/01/2000");
    expected.replace(expected.find("<ULTIMAPRATICA>3<"), 17, "<ULTIMAPRATICA>1<");
    EXPECT_EQ(pf.readStd("CORIVA.XML"), expected);
}

TEST(DataModule, WorkedExampleFileComesOutIdentical)
{
    ProgramFolder pf;
    {
        Tdm d(pf.path);
        d.Start();
        Ente.Denominazione = "COMUNE DI VALLEVERDE";
        Ente.Citta = "VALLEVERDE";
        Ente.Provincia = "ROMA";
        Ente.PrSigla = "RM";
        Ente.Cap = "00100";
        Ente.Indirizzo = "Piazza dell'Unit\xE0";
        Ente.Civico = "1";
        d.LastUpdate = text::EncodeDate(2026, 12, 14);
        // Moving the cursor is enough to have 3 written as ULTIMAPRATICA; UltimaPratica itself is
        // not set here.
        ASSERT_TRUE(d.ttPRATICHE.Locate("ID_PRATICA", 3));
    }  // destroying the data module runs the shutdown
    EXPECT_EQ(pf.readStd("CORIVA.XML"), kWorkedExample);

    // Second half of the round trip: what was written is read back, and a session without changes
    // must write the same bytes again.
    Tdm again(pf.path);
    again.Start();
    EXPECT_EQ(again.UltimaPratica, 3);
    EXPECT_EQ(again.ttPRATICHE.AsInteger("ID_PRATICA"), 3);  // positioned on the remembered product
    EXPECT_EQ(again.LastUpdate, text::EncodeDate(2026, 12, 14));
    EXPECT_EQ(Ente.Indirizzo, "Piazza dell'Unit\xE0");
    // Called explicitly because the file is compared while this module is still alive.
    again.Shutdown();
    EXPECT_EQ(pf.readStd("CORIVA.XML"), kWorkedExample);
}

TEST(DataModule, EntitiesAndAccentsRoundTrip)
{
    ProgramFolder pf;
    TEnte written;
    {
        Tdm d(pf.path);
        d.Start();
        int i = 0;
        // Gives each field the five XML special characters, accented letters and byte 80, with the
        // field's name and a running number, so that two fields swapped on writing or reading
        // would be noticed.
        for (const TEnteField& f : EnteFields())
            Ente.*f.Member = std::string(f.Name) + " & <\"x\"> 'y' \xE0\xE8\xE9\xEC\xF2\xF9 \x80 " + std::to_string(i++);
        // A copy is needed because the next Start reads into the same global Ente.
        written = Ente;
    }
    Tdm d(pf.path);
    d.Start();
    EXPECT_EQ(Ente, written);
    // Everything above 127 must leave as a character reference, so the bytes on disk are plain
    // ASCII whatever encoding a reader assumes.
    for (unsigned char c : pf.read("CORIVA.XML").toStdString())
        ASSERT_LT(c, 128);
}

TEST(DataModule, OlderFileMissingKeysGetsThemAppendedAtTheEndOfTheirParent)
{
    ProgramFolder pf;
    // Keys out of their usual order, one the program does not know (NOTA), and most of them
    // absent.
    pf.write("CORIVA.XML", QByteArray::fromStdString(settingsFile(
        "    <CITTA>ROMA</CITTA>\r\n"
        "    <UFFICIALE>Mario Rossi</UFFICIALE>\r\n"
        "    <NOTA>non letta dal programma</NOTA>\r\n"
        "    <DENOMINAZIONE>COMUNE DI ROMA</DENOMINAZIONE>\r\n")));
    {
        Tdm d(pf.path);
        d.Start();
        EXPECT_EQ(Ente.Denominazione, "COMUNE DI ROMA");
        EXPECT_EQ(Ente.Ufficiale, "Mario Rossi");
        EXPECT_EQ(Ente.SitoWeb, "");
        EXPECT_EQ(d.UltimaPratica, 0);
        EXPECT_EQ(d.LastUpdate, text::EncodeDate(2000, 1, 1));
        Ente.SitoWeb = "www.comune.roma.it";
    }
    // Keys already present keep their place and NOTA survives. The absent ones follow in the usual
    // order: SINDACO is followed directly by LOGO because UFFICIALE already stands further up. The
    // absent SETUP is added after ENTE.
    EXPECT_EQ(pf.readStd("CORIVA.XML"),
              "<?xml version=\"1.0\" encoding=\"iso-8859-1\"?>\r\n"
              "<Configuration>\r\n"
              "  <ENTE>\r\n"
              "    <CITTA>ROMA</CITTA>\r\n"
              "    <UFFICIALE>Mario Rossi</UFFICIALE>\r\n"
              "    <NOTA>non letta dal programma</NOTA>\r\n"
              "    <DENOMINAZIONE>COMUNE DI ROMA</DENOMINAZIONE>\r\n"
              "    <PROVINCIA/>\r\n"
              "    <PRSIGLA/>\r\n"
              "    <CAP/>\r\n"
              "    <INDIRIZZO/>\r\n"
              "    <CIVICO/>\r\n"
              "    <TEL/>\r\n"
              "    <FAX/>\r\n"
              "    <EMAIL/>\r\n"
              "    <BELFIORE/>\r\n"
              "    <CODFISCALE/>\r\n"
              "    <LASTUPDATE>01/01/2000</LASTUPDATE>\r\n"
              "    <ULTIMAPRATICA>1</ULTIMAPRATICA>\r\n"
              "    <SINDACO/>\r\n"
              "    <LOGO/>\r\n"
              "    <SITOWEB>www.comune.roma.it</SITOWEB>\r\n"
              "  </ENTE>\r\n"
              "  <SETUP>\r\n"
              "    <LASTGRAFICA/>\r\n"
              "  </SETUP>\r\n"
              "</Configuration>\r\n");
}

// ------------------------------------------------- ULTIMAPRATICA, LASTUPDATE

struct UltimaCase {
    // Becomes the suffix of the test's name, so it must be unique among the cases and hold only
    // letters, digits or underscores.
    const char* name;
    std::string element;  // empty: no element
    // Expected value of UltimaPratica as read, before any comparison with the products in the
    // store.
    int ultima;
    // ID_PRATICA expected on the current record once Start has returned.
    int currentProduct;
};

// Each case runs a full Start on a settings file holding just the one element under test, or none.
class UltimaPraticaRead : public ::testing::TestWithParam<UltimaCase> {};

TEST_P(UltimaPraticaRead, Value)
{
    ProgramFolder pf;
    pf.write("CORIVA.XML", QByteArray::fromStdString(settingsFile(GetParam().element)));
    Tdm d(pf.path);
    d.Start();
    EXPECT_EQ(d.UltimaPratica, GetParam().ultima);
    EXPECT_EQ(d.ttPRATICHE.AsInteger("ID_PRATICA"), GetParam().currentProduct);
}

// An absent element gives 0, while one that is present but holds no number gives -1. A number is
// kept as read even if no product has it: 99 and -5 stay in UltimaPratica while the table remains
// on product 1.
INSTANTIATE_TEST_SUITE_P(
    Cases, UltimaPraticaRead,
    ::testing::Values(UltimaCase{"Missing", "", 0, 1},
                      UltimaCase{"Empty", "    <ULTIMAPRATICA/>\r\n", -1, 1},
                      UltimaCase{"NotANumber", "    <ULTIMAPRATICA>tre</ULTIMAPRATICA>\r\n", -1, 1},
                      UltimaCase{"Remembered", "    <ULTIMAPRATICA>2</ULTIMAPRATICA>\r\n", 2, 2},
                      UltimaCase{"NoSuchProductKeepsTheFirst", "    <ULTIMAPRATICA>99</ULTIMAPRATICA>\r\n", 99, 1},
                      UltimaCase{"Negative", "    <ULTIMAPRATICA>-5</ULTIMAPRATICA>\r\n", -5, 1}),
    [](const auto& info) { return std::string(info.param.name); });

namespace {

// The settings store's binary form of a date: an 80-bit floating value,
// lowest byte first, as twenty hexadecimal digits.
std::string binaryDateText(double value)
{
    // The value must be greater than zero: the sign bit is left clear and zero is not handled. For
    // 1.0, m is 0.5 and exp is 1, so the mantissa is 2^63 and signExp 16383 (3FFF), which gives
    // 0000000000000080FF3F.
    int exp = 0;
    const double m = std::frexp(value, &exp);  // value = m * 2^exp, 0.5 <= m < 1
    // As m is below 1 and a double carries 53 significant bits, the product is exact and fits in
    // 64 bits. Its top bit is set, as this format stores the leading 1 explicitly.
    const auto mantissa = static_cast<std::uint64_t>(std::ldexp(m, 64));
    // The format counts its exponent for a mantissa between 1 and 2, while frexp returns one
    // between 0.5 and 1, hence the minus one before the bias of 16383 is added.
    const int signExp = exp - 1 + 16383;
    unsigned char bytes[10];
    for (int i = 0; i < 8; ++i)
        bytes[i] = static_cast<unsigned char>(mantissa >> (8 * i));
    bytes[8] = static_cast<unsigned char>(signExp & 0xFF);
    bytes[9] = static_cast<unsigned char>(signExp >> 8);
    std::string out;
    // Two digits and the terminating zero.
    char buf[3];
    for (unsigned char b : bytes) {
        std::snprintf(buf, sizeof buf, "%02X", b);
        out += buf;
    }
    return out;
}

} // namespace

struct LastUpdateCase {
    const char* name;
    std::string element;
    // The date LastUpdate must hold after Start; cases without a usable value expect the default
    // of 1 January 2000.
    text::TDateTime expected;
    // True when Start must report exactly one message; otherwise it must report none.
    bool message;
};

class LastUpdateRead : public ::testing::TestWithParam<LastUpdateCase> {};

// Checks both the date and whether the person is told, since several inputs lead to the same
// default date and differ only in the message.
TEST_P(LastUpdateRead, Value)
{
    ProgramFolder pf;
    pf.write("CORIVA.XML", QByteArray::fromStdString(settingsFile(GetParam().element)));
    Tdm d(pf.path);
    d.Start();
    EXPECT_EQ(d.LastUpdate, GetParam().expected);
    EXPECT_EQ(d.Messages().size(), GetParam().message ? 1u : 0u);
    if (GetParam().message) {
        EXPECT_NE(d.Messages()[0].Text.find("non \xE8 leggibile"), std::string::npos) << d.Messages()[0].Text;
    }
}

// Length separates the two unreadable texts. 2026-12-14 has ten characters, too few for the binary
// form, and gives the default silently. The ZZ text has the full twenty, so it counts as a binary
// date that cannot be decoded and is reported.
INSTANTIATE_TEST_SUITE_P(
    Cases, LastUpdateRead,
    ::testing::Values(
        LastUpdateCase{"Missing", "", text::EncodeDate(2000, 1, 1), false},
        LastUpdateCase{"Empty", "    <LASTUPDATE/>\r\n", text::EncodeDate(2000, 1, 1), false},
        LastUpdateCase{"ShortDate", "    <LASTUPDATE>14/12/2026</LASTUPDATE>\r\n", text::EncodeDate(2026, 12, 14), false},
        LastUpdateCase{"FewerThanTwentyDigits", "    <LASTUPDATE>2026-12-14</LASTUPDATE>\r\n",
                       text::EncodeDate(2000, 1, 1), false},
        LastUpdateCase{"BinaryForm",
                       "    <LASTUPDATE>" + binaryDateText(text::EncodeDate(2025, 3, 7)) + "</LASTUPDATE>\r\n",
                       text::EncodeDate(2025, 3, 7), false},
        // Not hexadecimal: unreadable; the program goes on with the default
        // and says so (instead of failing to start).
        LastUpdateCase{"NotHexadecimal", "    <LASTUPDATE>ZZ000000000000000000</LASTUPDATE>\r\n",
                       text::EncodeDate(2000, 1, 1), true}),
    [](const auto& info) { return std::string(info.param.name); });

// ------------------------------------------------- broken and read-only files

TEST(DataModule, MalformedSettingsFileIsSetAsideAndDefaultsAreUsed)
{
    ProgramFolder pf;
    // CITTA is closed by the tag of ENTE on the fourth line, which is the position and the pair of
    // names the message must quote.
    const QByteArray bad = "<?xml version=\"1.0\"?>\r\n<Configuration>\r\n  <ENTE>\r\n    <CITTA>ROMA</ENTE>\r\n"
                           "</Configuration>\r\n";
    pf.write("CORIVA.XML", bad);
    {
        Tdm d(pf.path);
        d.Start();
        // Stops the test if the count is wrong, because the next lines read the first message.
        ASSERT_EQ(d.Messages().size(), 1u);
        EXPECT_EQ(d.Messages()[0].Caption, "Impostazioni");
        const std::string& msg = d.Messages()[0].Text;
        EXPECT_NE(msg.find("CORIVA.XML non \xE8 valido: line 4: closing tag </ENTE> does not match <CITTA>"),
                  std::string::npos) << msg;
        EXPECT_EQ(Ente.Citta, "");
        ASSERT_FALSE(d.SettingsSetAsidePath().isEmpty());
        EXPECT_NE(msg.find(QFileInfo(d.SettingsSetAsidePath()).fileName().toStdString()), std::string::npos);
        EXPECT_EQ(apptest::readAll(d.SettingsSetAsidePath()), bad);
        // The broken file was moved, not copied, which frees its name for the new file written at
        // shutdown.
        EXPECT_FALSE(QFileInfo::exists(pf.file("CORIVA.XML")));
        Ente.Citta = "MILANO";
        // Run inside the block because the set-aside path is asked of the module afterwards; the
        // new settings go to CORIVA.XML while the moved file must stay as it was.
        d.Shutdown();
        EXPECT_EQ(apptest::readAll(d.SettingsSetAsidePath()), bad);  // the bad file is never overwritten
    }
    EXPECT_NE(pf.readStd("CORIVA.XML").find("<CITTA>MILANO</CITTA>"), std::string::npos);
}

TEST(DataModule, ReadOnlySettingsFileIsReadAndNotWritten)
{
    ProgramFolder pf;
    const QByteArray file = QByteArray::fromStdString(settingsFile("    <CITTA>ROMA</CITTA>\r\n"));
    pf.write("CORIVA.XML", file);
    // Set after the content is written, since the file then refuses writing by its owner too.
    QFile::setPermissions(pf.file("CORIVA.XML"), QFileDevice::ReadOwner | QFileDevice::ReadGroup);
    {
        Tdm d(pf.path);
        d.Start();
        EXPECT_TRUE(d.Messages().empty());
        EXPECT_EQ(Ente.Citta, "ROMA");
        EXPECT_FALSE(d.SettingsWritable());
        Ente.Citta = "MILANO";
        // A settings file that may not be written is skipped, so the edit to Ente is dropped
        // without counting as an error.
        EXPECT_TRUE(d.Shutdown().empty());  // silently
    }
    EXPECT_EQ(pf.read("CORIVA.XML"), file);
    // Gives write permission back so that the temporary folder can be cleaned up on systems where
    // a read-only file cannot be deleted.
    QFile::setPermissions(pf.file("CORIVA.XML"), QFileDevice::ReadOwner | QFileDevice::WriteOwner);
}

// ---------------------------------------------------------------- memory tables

TEST(DataModule, MemoryTablesCarryOverFromOneRunToTheNext)
{
    ProgramFolder pf;
    // Columns are matched by the header's names, not by position: this file has them in another
    // order, lacks DEST, and leaves VALMQ empty in the second row.
    pf.write("ici.txt", "VALMQ\tZONA\r\n120,00\tA1\r\n\tB2\r\n");
    {
        Tdm d(pf.path);
        d.Start();
        ASSERT_EQ(d.mtICI.RecordCount(), 2);
        EXPECT_EQ(d.mtICI.FieldByName("ZONA")->AsString(), "A1");
        EXPECT_EQ(d.mtICI.FieldByName("VALMQ")->AsString(), "120,00");
        d.mtALIE.Append();
        d.mtALIE.FieldByName("FG")->SetAsString("12");
        d.mtALIE.FieldByName("DESCR")->SetAsString("Terreno agricolo in localit\xE0 Colle");
        d.mtALIE.FieldByName("RENDITA")->SetAsString("1.234,56 \x80");
        d.mtALIE.Post();
    }
    // Written back in the table's own layout. The first row, 120,00 then A1, becomes A1, an empty
    // DEST and 120,00; the second keeps only B2.
    EXPECT_EQ(pf.readStd("ici.txt"), "ZONA\tDEST\tVALMQ\r\nA1\t\t120,00\r\nB2\t\t\r\n");
    // Accented letters and byte 80 are stored as the same single bytes, without conversion or
    // escaping, unlike in the settings file.
    EXPECT_EQ(pf.readStd("alie.txt"), "FG\tPART\tSUB\tDESCR\tCONS\tRENDITA\r\n"
                                      "12\t\t\tTerreno agricolo in localit\xE0 Colle\t\t1.234,56 \x80\r\n");
    Tdm d(pf.path);
    d.Start();
    EXPECT_EQ(d.mtALIE.FieldByName("DESCR")->AsString(), "Terreno agricolo in localit\xE0 Colle");
}

TEST(DataModule, AKillDuringShutdownLeavesTheOldFilesIntact)
{
    ProgramFolder pf;
    {
        Tdm d(pf.path);
        d.Start();
        Ente.Citta = "ROMA";
        d.mtICI.Append();
        d.mtICI.FieldByName("ZONA")->SetAsString("A1");
        d.mtICI.Post();
    }
    // Contents left by a normal shutdown, the state the interrupted one must preserve.
    const QByteArray xml = pf.read("CORIVA.XML"), ici = pf.read("ici.txt"), alie = pf.read("alie.txt");
    {
        Tdm d(pf.path);
        d.Start();
        Ente.Citta = "MILANO";
        d.mtICI.EmptyTable();
        d.mtALIE.Append();
        d.mtALIE.FieldByName("FG")->SetAsString("9");
        d.mtALIE.Post();
        QStringList refused;
        // Refuses each replacement at the last moment, when the new content has been prepared but
        // the old file is still in place. Declared after refused and d, the guard goes first, so
        // the hook does not outlive the list it writes to.
        RenameHookGuard guard([&](const QString& target) {
            refused << QFileInfo(target).fileName();
            return false;
        });
        const std::vector<std::string> errors = d.Shutdown();
        // Shows the fixed order of the writes, and that a refused one does not keep the later
        // files from being tried.
        EXPECT_EQ(refused, (QStringList{"ici.txt", "alie.txt", "CORIVA.XML"}));
        EXPECT_EQ(errors.size(), 3u);
    }
    // By now the module's destructor has run with the hook already removed. Unchanged files
    // therefore also mean that it did not write again after the explicit Shutdown.
    EXPECT_EQ(pf.read("CORIVA.XML"), xml);
    EXPECT_EQ(pf.read("ici.txt"), ici);
    EXPECT_EQ(pf.read("alie.txt"), alie);
    // No temporary file is left behind.
    QStringList left = QDir(pf.path).entryList(QDir::Files | QDir::Hidden);
    // Puts capitals before small letters, so the comparison does not depend on how the folder
    // listing is sorted.
    left.sort();
    EXPECT_EQ(left, (QStringList{"CORIVA.XML", "alie.txt", "ici.txt"}));
}

TEST(DataModule, UnreadableMemoryTableFileIsReportedAndNotOverwritten)
{
    ProgramFolder pf;
    QDir().mkpath(pf.file("ici.txt"));  // a folder where the file should be: cannot be read
    Tdm d(pf.path);
    d.Start();
    ASSERT_EQ(d.Messages().size(), 1u);
    EXPECT_NE(d.Messages()[0].Text.find("ici.txt"), std::string::npos);
    // The table that could not be read is left out of the writing, so its empty content neither
    // replaces what is on disk nor causes a second report.
    EXPECT_TRUE(d.Shutdown().empty());
    EXPECT_TRUE(QFileInfo(pf.file("ici.txt")).isDir());
}

// ---------------------------------------------------------------- store

TEST(DataModule, MasterDetailFollowsTheCurrentProductInIdxMdOrder)
{
    ProgramFolder pf;
    Tdm d(pf.path);
    d.Start();
    EXPECT_EQ(codesOf(d.ttMANIF), (std::vector<int>{1, 2, 3}));
    ASSERT_TRUE(d.ttPRATICHE.Locate("ID_PRATICA", 2));
    EXPECT_EQ(codesOf(d.ttMANIF), (std::vector<int>{1, 2}));
    // The first template of product 2, numbered after the three of product 1. Changing the product
    // put the detail table on its first record.
    EXPECT_EQ(d.ttMANIF.AsInteger("ID_MANIF"), 4);
    // A new template of the current product takes its ID_PRATICA and sorts by CODICE.
    d.ttMANIF.Append();
    // Sorts before the existing codes 1 and 2, so the new record becomes number 1 and the cursor
    // stays on it after Post.
    d.ttMANIF.SetAsInteger("CODICE", 0);
    d.ttMANIF.SetAsString("NOME", "Nuovo");
    d.ttMANIF.Post();
    EXPECT_EQ(d.ttMANIF.AsInteger("ID_PRATICA"), 2);
    EXPECT_EQ(d.ttMANIF.RecNo(), 1);
    EXPECT_EQ(codesOf(d.ttMANIF), (std::vector<int>{0, 1, 2}));
    EXPECT_FALSE(d.ttPRATICHE.Locate("ID_PRATICA", 42));  // not found: the current record stays
    EXPECT_EQ(d.ttPRATICHE.AsInteger("ID_PRATICA"), 2);
    // A pending change of a template is posted when the product changes.
    d.ttMANIF.Edit();
    d.ttMANIF.SetAsString("NOME", "Nuovo nome");
    // Moves to product 3 with the edit still open and no Post call; the change must be saved
    // before the detail table shows other records.
    d.ttPRATICHE.Last();
    EXPECT_EQ(codesOf(d.ttMANIF), (std::vector<int>{1}));
    EXPECT_FALSE(d.ttMANIF.Editing());
    EXPECT_EQ(d.ttMANIF.AsString("NOME"), "Vendita di immobili di propriet\xE0 comunale");
    EXPECT_EQ(d.ttMANIF.AsInteger("OPT"), 2);
    ASSERT_TRUE(d.ttPRATICHE.Locate("ID_PRATICA", 2));
    // Back on product 2, the record with CODICE 0 comes first again and carries the name saved by
    // the move.
    EXPECT_EQ(d.ttMANIF.AsString("NOME"), "Nuovo nome");
}

TEST(DataModule, StoredAnswersAreFoundWhateverTheCase)
{
    ProgramFolder pf;
    Tdm d(pf.path);
    d.Start();
    for (const char* href : {"DATA", "CITT\xC0", "ORA"}) {
        d.ttSTORED.Append();
        d.ttSTORED.SetAsString("HREF", href);
        d.ttSTORED.SetAsString("HVAL", std::string("valore di ") + href);
        d.ttSTORED.Post();
    }
    struct Case { const char* name; bool found; const char* hval; };
    // The order of the cases matters: ORARIO is not found and leaves the cursor on the record of
    // the case before it, hence the value of ORA. It also shows that a stored ORA does not match a
    // longer text. The C0 and E0 pair checks that case is ignored for accented letters too.
    for (const Case& c : {Case{"data", true, "valore di DATA"}, Case{"citt\xE0", true, "valore di CITT\xC0"},
                          Case{"Ora", true, "valore di ORA"}, Case{"ORARIO", false, "valore di ORA"}}) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(d.ttSTORED.LocateText("HREF", c.name, true), c.found);
        EXPECT_EQ(d.ttSTORED.AsString("HVAL"), c.hval);
    }
    // Without the flag the case must match. The failed search leaves ORA current, so the edit that
    // follows changes that record.
    EXPECT_FALSE(d.ttSTORED.LocateText("HREF", "data", false));
    d.ttSTORED.Edit();
    d.ttSTORED.SetAsString("HVAL", "nuovo");
    d.ttSTORED.Post();
    EXPECT_EQ(d.ttSTORED.RecordCount(), 3);
    ASSERT_TRUE(d.ttSTORED.LocateText("HREF", "ora", true));
    EXPECT_EQ(d.ttSTORED.AsString("HVAL"), "nuovo");
}

TEST(DataModule, BlobsArchiveAndModelli)
{
    ProgramFolder pf;
    Tdm d(pf.path);
    d.Start();
    const QByteArray rtf = pf.read("catalogo/modelli/imu_acconto.rtf");
    EXPECT_EQ(d.ttMANIF.BlobSize("RTF"), rtf.size());
    // The exported file serves again below as the text loaded into the archive, so the same bytes
    // pass out of one table and into another.
    ASSERT_TRUE(d.ttMANIF.SaveBlobToFile("RTF", pf.file("_foreg.mod")));
    EXPECT_EQ(pf.read("_foreg.mod"), rtf);
    ASSERT_TRUE(d.ttPRATICHE.Locate("ID_PRATICA", 2));
    d.ttMANIF.Last();
    EXPECT_EQ(d.ttMANIF.BlobSize("RTF"), 0);  // a template in preparation

    ASSERT_TRUE(d.ttMODELLI.LocateText("NOME", "AZZURRO"));
    EXPECT_EQ(d.ttMODELLI.AsBlob("PDF"), pf.read("catalogo/temi/azzurro.pdf"));
    EXPECT_EQ(d.ttMODELLI.AsBlob("THUMB"), pf.read("catalogo/temi/azzurro.png"));
    ASSERT_TRUE(d.ttMODELLI.LocateText("NOME", "NESSUNO"));
    EXPECT_EQ(d.ttMODELLI.BlobSize("PDF"), 0);
    EXPECT_FALSE(d.ttMODELLI.LocateText("NOME", "nessuno"));  // exact, case-sensitive

    d.ttARCHIVIO.Append();
    d.ttARCHIVIO.SetAsString("NOME", "Versamento dell'acconto IMU");
    d.ttARCHIVIO.SetAsDate("DATA", text::EncodeDate(2026, 6, 1));
    d.ttARCHIVIO.LoadBlobFromFile("RTF", pf.file("_foreg.mod"));
    d.ttARCHIVIO.Post();
    // The same field reads as day/month/year text or as a date value.
    EXPECT_EQ(d.ttARCHIVIO.AsString("DATA"), "01/06/2026");
    EXPECT_EQ(d.ttARCHIVIO.AsDate("DATA"), text::EncodeDate(2026, 6, 1));
    EXPECT_EQ(d.ttARCHIVIO.AsBlob("RTF"), rtf);
    // A file that is absent and a field that does not exist raise an error instead of yielding an
    // empty value.
    EXPECT_THROW(d.ttARCHIVIO.LoadBlobFromFile("RTF", pf.file("manca.rtf")), EDataError);
    EXPECT_THROW(d.ttARCHIVIO.AsString("NESSUNO"), EDataError);
}

TEST(DataModule, NoShippedCatalogueGivesAnEmptyStoreAndAMessage)
{
    // The argument leaves the shipped catalogue out of the folder. Start then goes on with empty
    // tables and a message, whereas a catalogue that is present but unreadable stops a first
    // start.
    ProgramFolder pf(false);
    Tdm d(pf.path);
    d.Start();
    EXPECT_TRUE(d.ttPRATICHE.IsEmpty());
    EXPECT_TRUE(d.ttMANIF.IsEmpty());
    ASSERT_EQ(d.Messages().size(), 1u);
    EXPECT_EQ(d.Messages()[0].Caption, "Catalogo");
}

// ------------------------------------------------------- schema upgrade

namespace {

// Opens the store of a program folder beside the data module.
struct StoreConnection {
    // One fixed name for all uses, so only one of these may exist at a time; the tests keep each
    // in its own short scope.
    QString name = "test-store";
    explicit StoreConnection(const ProgramFolder& pf) { store::OpenConnection(name, pf.file("dati/coriva.db")); }
    ~StoreConnection() { store::CloseConnection(name); }
};

// Makes the store look like one with an earlier layout: the OPT column is removed and the given
// version stamped on the table. Called between two sessions, when no data module has the store
// open.
void makeOldManif(const ProgramFolder& pf, store::TUserVersion version)
{
    StoreConnection c(pf);
    store::ExecSQL(c.name, "ALTER TABLE \"_MANIF\" DROP COLUMN OPT");
    store::SetUserVersion(c.name, "_MANIF", version);
}

// Reads the version through a connection of its own, closed on return, so the next Start finds the
// store free.
store::TUserVersion manifVersion(const ProgramFolder& pf)
{
    StoreConnection c(pf);
    return store::UserVersion(c.name, "_MANIF");
}

} // namespace

TEST(DataModule, ManifAtVersion10IsUpgradedOnce)
{
    ProgramFolder pf;
    { Tdm d(pf.path); d.Start(); }
    makeOldManif(pf, {1, 0});
    {
        Tdm d(pf.path);
        d.Start();
        EXPECT_TRUE(d.ttMANIF.HasField("OPT"));
        EXPECT_EQ(d.ttMANIF.RecordCount(), 3);
        for (d.ttMANIF.First(); !d.ttMANIF.Eof(); d.ttMANIF.Next())
            EXPECT_TRUE(d.ttMANIF.IsNull("OPT"));  // empty in every existing row
        // After the loop the cursor rests on the last record, the one the later session reads with
        // Last. The value 1 stored here would be lost if the column were added afresh at the next
        // start.
        d.ttMANIF.Edit();
        d.ttMANIF.SetAsInteger("OPT", 1);
        d.ttMANIF.Post();
    }
    EXPECT_EQ(manifVersion(pf), (store::TUserVersion{1, 1}));
    {
        Tdm d(pf.path);
        d.Start();  // a second start changes nothing
        d.ttMANIF.Last();
        EXPECT_EQ(d.ttMANIF.AsInteger("OPT"), 1);
    }
    EXPECT_EQ(manifVersion(pf), (store::TUserVersion{1, 1}));
}

// Only version 1.0 is upgraded. At 2.0 and 1.2 the missing column is not added, the version is not
// changed, and the start still succeeds.
TEST(DataModule, ManifAtAnotherVersionIsLeftAlone)
{
    for (const store::TUserVersion v : {store::TUserVersion{2, 0}, store::TUserVersion{1, 2}}) {
        // Names the failing case as two digits: 20 for version 2.0 and 12 for 1.2.
        SCOPED_TRACE(v.Major * 10 + v.Minor);
        ProgramFolder pf;
        { Tdm d(pf.path); d.Start(); }
        makeOldManif(pf, v);
        {
            Tdm d(pf.path);
            d.Start();
            EXPECT_FALSE(d.ttMANIF.HasField("OPT"));
        }
        EXPECT_EQ(manifVersion(pf), v);
    }
}

// ------------------------------------------------------- catalogue update

TEST(DataModule, NewerCatalogueReplacesTheCatalogueAndKeepsArchiveAndAnswers)
{
    ProgramFolder pf;
    const QByteArray archived = "{\\rtf1 testo archiviato \\'e0}";
    {
        Tdm d(pf.path);
        d.Start();
        for (int i = 0; i < 2; ++i) {
            d.ttARCHIVIO.Append();
            d.ttARCHIVIO.SetAsString("NOME", "Testo " + std::to_string(i));
            d.ttARCHIVIO.SetAsDate("DATA", text::EncodeDate(2026, 5, 10 + i));
            d.ttARCHIVIO.SetAsBlob("RTF", archived);
            d.ttARCHIVIO.Post();
        }
        d.ttSTORED.Append();
        d.ttSTORED.SetAsString("HREF", "ORA");
        d.ttSTORED.SetAsString("HVAL", "11:00");
        d.ttSTORED.Post();
    }
    // Same version, changed text: the store keeps its catalogue.
    pf.editManifest("NOME = IMU - Imposta municipale propria", "NOME = IMU - Nome nuovo");
    {
        Tdm d(pf.path);
        d.Start();
        EXPECT_EQ(d.ttPRATICHE.AsString("NOME"), "IMU - Imposta municipale propria");
    }
    // The version number alone decides on the update. It also brings in the name edited earlier,
    // which was ignored while the version stayed at 1.
    pf.editManifest("VERSIONE = 1", "VERSIONE = 2");
    // Inserts a fourth product ahead of the first theme, so the update can be seen in the number
    // of records and not just in changed text.
    pf.editManifest("[MODELLO]\nNOME = NESSUNO", "[PRATICA]\nID_PRATICA = 4\nNOME = ANAGRAFE\n\n"
                                                 "[MODELLO]\nNOME = NESSUNO");
    {
        Tdm d(pf.path);
        d.Start();
        EXPECT_TRUE(d.Messages().empty());
        EXPECT_EQ(d.ttPRATICHE.AsString("NOME"), "IMU - Nome nuovo");
        EXPECT_EQ(d.ttPRATICHE.RecordCount(), 4);
        EXPECT_TRUE(d.ttMANIF.HasField("OPT"));
        ASSERT_EQ(d.ttARCHIVIO.RecordCount(), 2);
        for (int i = 0; i < 2; ++i) {
            // Record numbers start at 1, so row i is record i + 1; rows, dates and texts must come
            // back in the order they were added.
            d.ttARCHIVIO.SetRecNo(i + 1);
            EXPECT_EQ(d.ttARCHIVIO.AsString("NOME"), "Testo " + std::to_string(i));
            EXPECT_EQ(d.ttARCHIVIO.AsDate("DATA"), text::EncodeDate(2026, 5, 10 + i));
            EXPECT_EQ(d.ttARCHIVIO.AsBlob("RTF"), archived);
        }
        ASSERT_TRUE(d.ttSTORED.LocateText("HREF", "ora", true));
        EXPECT_EQ(d.ttSTORED.AsString("HVAL"), "11:00");
        EXPECT_EQ(d.ttSTORED.RecordCount(), 1);
    }
    {
        // The block closes this connection before the last session opens the store.
        StoreConnection c(pf);
        EXPECT_EQ(store::CatalogueVersion(c.name), 2);
        // The table of the new catalogue is stamped with the current layout, so the next start has
        // nothing to upgrade.
        EXPECT_EQ(store::UserVersion(c.name, "_MANIF"), (store::TUserVersion{1, 1}));
    }
    // A newer catalogue that cannot be read: the program goes on with the old one.
    pf.editManifest("VERSIONE = 2", "VERSIONE = 3\n[SBAGLIATA]");
    Tdm d(pf.path);
    d.Start();
    ASSERT_EQ(d.Messages().size(), 1u);
    EXPECT_EQ(d.Messages()[0].Caption, "Catalogo");
    EXPECT_NE(d.Messages()[0].Text.find("sezione sconosciuta [SBAGLIATA]"), std::string::npos)
        << d.Messages()[0].Text;
    // The failed update left the four products of version 2 in place: the catalogue is not partly
    // replaced, and the archive is untouched.
    EXPECT_EQ(d.ttPRATICHE.RecordCount(), 4);
    EXPECT_EQ(d.ttARCHIVIO.RecordCount(), 2);
}

TEST(DataModule, UnreadableCatalogueAtFirstStartStopsTheStart)
{
    // Unlike a failed update, a first start has no earlier catalogue to fall back on, so the error
    // leaves Start as an exception.
    ProgramFolder pf;
    // The list itself stays readable; only a document it names is absent. The error must give both
    // names, so that the person knows which entry to look at.
    pf.editManifest("RTF = modelli/imu_saldo.rtf", "RTF = modelli/manca.rtf");
    Tdm d(pf.path);
    try {
        d.Start();
        FAIL() << "no error";
    } catch (const EDataError& e) {
        EXPECT_NE(e.Message().find("catalogo.txt"), std::string::npos) << e.Message();
        EXPECT_NE(e.Message().find("modelli/manca.rtf"), std::string::npos) << e.Message();
    }
    // Checked while d is still alive, so this is about Start itself and not about what the
    // destructor does later.
    EXPECT_FALSE(d.Started());
    EXPECT_FALSE(QFileInfo::exists(pf.file("CORIVA.XML")));  // nothing written by a failed start
}

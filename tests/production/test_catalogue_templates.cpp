// Every template of the shipped catalogue (content/catalogo), made into a
// poster headless: its questions answered (the initial answers, a sensible
// value where one is empty), sample rows in mtICI / mtALIE for OPT 1 / 2, the
// merge, the editor's reading of the result, the PDF export and the
// composition. Each template runs twice: with the answers as shipped and
// with every choice question set to another choice, so both sides of its IF
// statements are laid out. A template left empty shows the "in fase di
// preparazione" error instead.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <map>
#include <set>
#include <string>
#include <vector>

#include <QDirIterator>
#include <QRegularExpression>
#include <QTextDocument>
#include <QTextFrame>
#include <QTextTable>

#include <qpdf/QPDF.hh>
#include <qpdf/QPDFPageDocumentHelper.hh>

#include "app/catalogue_source.h"
#include "production/answer_rules.h"
#include "production/rtf_reader.h"
#include "test_poster_support.h"
#include "text/cp1252.h"

using namespace postertest;
using production::TQuestionKind;

namespace {

QString SourceDir()
{
    const char* env = std::getenv("CORIVA_SOURCE_DIR");
    return QString::fromLocal8Bit(env && *env ? env : CORIVA_TEST_SOURCE_DIR);
}

QString ShippedCatalogue() { return SourceDir() + "/content/catalogo"; }

struct TemplateCase {
    int IdManif = 0;
    std::string Label;  // for the test name
    bool Empty = false;
    bool Alternate = false;  // other choices, more table rows
};

// "Asta pubblica per l'alienazione" -> "AstaPubblicaPerLAlienazione" (ASCII only).
std::string Slug(const std::string& cp1252Name)
{
    std::string out;
    bool upper = true;
    for (unsigned char c : cp1252Name) {
        if (std::isalnum(c) && c < 0x80) {
            out += upper ? static_cast<char>(std::toupper(c)) : static_cast<char>(c);
            upper = false;
        } else {
            upper = true;
        }
        if (out.size() >= 48)
            break;
    }
    return out;
}

// One case per template (withVariants false), or per template and variant.
std::vector<TemplateCase> ShippedCases(bool withVariants)
{
    std::vector<TemplateCase> cases;
    try {
        const TCatalogueSource source = ReadCatalogueSource(ShippedCatalogue());
        for (const TCatalogueManif& m : source.Manif) {
            const std::string label = "M" + std::to_string(m.IdManif) + "_" + Slug(m.Nome);
            if (!withVariants) {
                cases.push_back({m.IdManif, label, m.Rtf.isEmpty(), false});
            } else if (m.Rtf.isEmpty()) {
                cases.push_back({m.IdManif, label + "_InPreparazione", true, false});
            } else {
                cases.push_back({m.IdManif, label + "_Iniziali", false, false});
                cases.push_back({m.IdManif, label + "_AltreScelte", false, true});
            }
        }
    } catch (...) {
        // Reported by ShippedCatalogue.ReadsWithEveryKindOfTemplate.
    }
    return cases;
}

void PrintTo(const TemplateCase& c, std::ostream* os) { *os << c.Label; }

std::string CaseName(const ::testing::TestParamInfo<TemplateCase>& info) { return info.param.Label; }

// Copies a folder tree.
void CopyTree(const QString& from, const QString& to)
{
    QDir().mkpath(to);
    QDirIterator it(from, QDir::Files | QDir::NoDotAndDotDot, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString file = it.next();
        const QString target = to + '/' + QDir(from).relativeFilePath(file);
        QDir().mkpath(QFileInfo(target).absolutePath());
        ASSERT_TRUE(QFile::copy(file, target)) << target.toStdString();
    }
}

// The body: a city and a province with accents, so the heading shows that
// accented capitals come out right.
TEnte SampleEnte()
{
    TEnte e;
    e.Denominazione = "COMUNE DI FORL\xCC";
    e.Citta = "Forl\xEC";
    e.Provincia = "Forl\xEC-Cesena";
    e.Sindaco = "Maria Teresa Lucchesi";
    e.Ufficiale = "Nicol\xF2 Bianchi";
    e.SitoWeb = "www.comune.forli.fc.it";
    e.PrSigla = "FC";
    e.Cap = "47121";
    e.Indirizzo = "Piazza Saffi";
    e.Civico = "8";
    e.Tel = "0543 712111";
    e.Email = "protocollo@comune.forli.fc.it";
    e.Belfiore = "D704";
    e.CodFiscale = "00606620409";
    return e;
}

QString U(const std::string& cp1252) { return QString::fromStdString(text::Cp1252ToUtf8(cp1252)); }

// A program folder with a copy of the shipped catalogue and a started data module.
class TShippedFolder {
public:
    TShippedFolder()
    {
        EXPECT_TRUE(m_dir.isValid());
        CopyTree(ShippedCatalogue(), Path() + "catalogo");
        text::SetClock([] { return text::EncodeDate(2026, 3, 15) + 0.5; });
        dm = std::make_unique<Tdm>(Path());
        dm->Start();
        Ente = SampleEnte();
    }
    ~TShippedFolder()
    {
        dm.reset();
        text::SetClock({});
    }
    QString Path() const { return m_dir.path() + '/'; }
    QString File(const char* name) const { return Path() + name; }
    bool SelectTemplate(int id)
    {
        for (dm->ttPRATICHE.First(); !dm->ttPRATICHE.Eof(); dm->ttPRATICHE.Next())
            if (dm->ttMANIF.Locate("ID_MANIF", id))
                return true;
        return false;
    }

    std::unique_ptr<Tdm> dm;

private:
    QTemporaryDir m_dir;
};

// A sensible answer for a question whose answer is empty.
std::string SampleAnswer(const production::TOptDocText& text, int i)
{
    const production::TQuestion& q = text.Question(i);
    switch (q.Kind) {
    case TQuestionKind::Date:
        return "15/06/2026";
    case TQuestionKind::Time:
        return "10:30:00";
    case TQuestionKind::Spin:
        return "3";
    case TQuestionKind::List:
    case TQuestionKind::Menu:
    case TQuestionKind::Toggle: {
        const auto choices = text.Choices(i);
        return choices.empty() ? std::string("scelta") : choices.front();
    }
    default:
        return "testo di prova";
    }
}

// The questions as the person would leave them: the initial answers, a
// sample where one is empty; with alternate, each choice question set to
// another of its choices (TOGGLE toggled, LIST and MENU their last choice).
class TSampleUi : public TScriptedUi {
public:
    bool Alternate = false;

    bool EditOptions(production::TOptDocText& text) override
    {
        ++OptionsCalls;
        for (int i = 0; i < text.QuestionCount(); ++i) {
            const production::TQuestion& q = text.Question(i);
            FillIfEmpty(text, i);
            if (Alternate) {
                if (q.Kind == TQuestionKind::Toggle)
                    text.SetAnswer(i, text.ToggledAnswer(i));
                else if ((q.Kind == TQuestionKind::List || q.Kind == TQuestionKind::Menu) && !text.Choices(i).empty())
                    text.SetAnswer(i, text.Choices(i).back());
            }
        }
        EXPECT_EQ(text.FirstInvalidDate(text::TFormatSettings()), -1);
        return OptionsOk;
    }

protected:
    // A sample answer where question i has none.
    static void FillIfEmpty(production::TOptDocText& text, int i)
    {
        const std::string answer = text.Answer(i);
        if (answer.empty() || answer == production::EmptyParam)
            text.SetAnswer(i, SampleAnswer(text, i));
    }
};

struct IciRow {
    const char* Zona;
    const char* Dest;
    const char* Valmq;
    const char* Shown;  // FCUR of the value
};

const IciRow kIciRows[] = {
    {"A", "Centro storico - residenziale", "180,00", "180,00 \xE2\x82\xAC"},
    {"B1", "Residenziale di completamento", "135,50", "135,50 \xE2\x82\xAC"},
    {"B2", "Residenziale di completamento estensiva", "110,00", "110,00 \xE2\x82\xAC"},
    {"C", "Residenziale di espansione", "95,00", "95,00 \xE2\x82\xAC"},
    {"D1", "Artigianale e industriale di completamento", "70,00", "70,00 \xE2\x82\xAC"},
    {"D2", "Artigianale e industriale di espansione", "55,00", "55,00 \xE2\x82\xAC"},
    {"F", "Servizi e attrezzature di interesse generale", "40,00", "40,00 \xE2\x82\xAC"},
    {"T", "Turistico-ricettiva", "1250,00", "1.250,00 \xE2\x82\xAC"},
};

struct AlieRow {
    const char* Fg;
    const char* Part;
    const char* Sub;
    const char* Descr;
    const char* Cons;
    const char* Rendita;  // as the question text says: no thousands dots
};

const AlieRow kAlieRows[] = {
    {"12", "345", "2", "Fabbricato ad uso magazzino, via Roma 10", "120 mq", "1250,50"},
    {"12", "346", "", "Terreno agricolo, localit\xE0 Le Prata", "8.450 mq", "42,30"},
    {"7", "88", "5", "Appartamento al primo piano, piazza Garibaldi 3", "5,5 vani", "610,20"},
    {"15", "1021", "", "Area edificabile, via dei Mille", "1.200 mq", "0,00"},
    {"3", "19", "1", "Locale commerciale, corso Mazzini 21", "64 mq", "1820,00"},
};

int IciRowCount(bool alternate) { return alternate ? 8 : 4; }
int AlieRowCount(bool alternate) { return alternate ? 5 : 3; }

void FillTable(int opt, TMemTable& t, bool alternate)
{
    t.EmptyTable();
    if (opt == 1) {
        for (int i = 0; i < IciRowCount(alternate); ++i)
            AddIciRow(t, kIciRows[i].Zona, kIciRows[i].Dest, kIciRows[i].Valmq);
        return;
    }
    for (int i = 0; i < AlieRowCount(alternate); ++i) {
        const AlieRow& r = kAlieRows[i];
        t.Append();
        t.FieldByName("FG")->SetAsString(r.Fg);
        t.FieldByName("PART")->SetAsString(r.Part);
        if (*r.Sub)
            t.FieldByName("SUB")->SetAsString(r.Sub);
        t.FieldByName("DESCR")->SetAsString(r.Descr);
        t.FieldByName("CONS")->SetAsString(r.Cons);
        t.FieldByName("RENDITA")->SetAsString(r.Rendita);
        t.Post();
    }
}

// Where the merged RTF still holds a tag delimiter (\\ not followed by *,
// or \'5c), or npos.
std::size_t LeftoverDelimiter(const std::string& rtf)
{
    for (std::size_t i = 0; i + 1 < rtf.size(); ++i) {
        if (rtf[i] != '\\')
            continue;
        if (rtf[i + 1] == '\\') {
            if (i + 2 >= rtf.size() || rtf[i + 2] != '*')
                return i;
            ++i;
            continue;
        }
        if (rtf[i + 1] == '\'' && i + 3 < rtf.size() && rtf[i + 2] == '5' && (rtf[i + 3] == 'c' || rtf[i + 3] == 'C'))
            return i;
    }
    return std::string::npos;
}

// Net depth of the RTF groups, ignoring escaped \{ \} and \\; -1 as soon as
// a group closes that was never opened.
int GroupDepth(const std::string& rtf)
{
    int depth = 0;
    for (std::size_t i = 0; i < rtf.size(); ++i) {
        const char c = rtf[i];
        if (c == '\\') {
            ++i;  // the escaped character, or the first letter of a control word
            continue;
        }
        if (c == '{')
            ++depth;
        else if (c == '}' && --depth < 0)
            return -1;
    }
    return depth;
}

int PdfPages(const QString& path)
{
    QPDF pdf;
    pdf.processFile(QFile::encodeName(path).constData());
    return static_cast<int>(QPDFPageDocumentHelper(pdf).getAllPages().size());
}

std::vector<QTextTable*> Tables(QTextDocument& doc)
{
    std::vector<QTextTable*> tables;
    for (QTextFrame* f : doc.rootFrame()->childFrames())
        if (auto* t = qobject_cast<QTextTable*>(f))
            tables.push_back(t);
    return tables;
}

// ---- the catalogue as a whole ----------------------------------------------

TEST(ShippedCatalogue, ReadsWithEveryKindOfTemplate)
{
    const TCatalogueSource source = ReadCatalogueSource(ShippedCatalogue());
    bool empty = false, opt1 = false, opt2 = false;
    for (const TCatalogueManif& m : source.Manif) {
        empty = empty || m.Rtf.isEmpty();
        opt1 = opt1 || (m.Opt == 1 && !m.Rtf.isEmpty());
        opt2 = opt2 || (m.Opt == 2 && !m.Rtf.isEmpty());
    }
    EXPECT_TRUE(empty) << "no template is left in preparation";
    EXPECT_TRUE(opt1) << "no template over mtICI";
    EXPECT_TRUE(opt2) << "no template over mtALIE";
}

// ---- the questions of one template ------------------------------------------

class CatalogueQuestions : public ::testing::TestWithParam<TemplateCase> {};

// The questions of INPUT are sound: each has a known kind, a name no other
// question or body variable has, and an initial answer its editor accepts.
TEST_P(CatalogueQuestions, AreWellFormed)
{
    const TemplateCase& c = GetParam();
    const TCatalogueSource source = ReadCatalogueSource(ShippedCatalogue());
    const TCatalogueManif* manif = nullptr;
    for (const TCatalogueManif& m : source.Manif)
        if (m.IdManif == c.IdManif)
            manif = &m;
    ASSERT_NE(manif, nullptr);
    const production::TOptDocText text(manif->Input);
    ASSERT_EQ(text.QuestionCount(), text.Count()) << "an href without its name";
    // No question takes a body variable's name: the seven would end the run,
    // the further ones would hide the body's own data.
    const std::vector<std::string> body = production::BodyVariableNames();
    std::set<std::string> names(body.begin(), body.end());
    for (const production::TBodyVariable& v : production::FurtherBodyVariables())
        names.insert(v.Name);
    const text::TFormatSettings fs;
    // The initial answers as the options step shows them in 2026.
    const production::TOptDocText filled(production::FillYearMarks(manif->Input, 2026));
    ASSERT_EQ(filled.QuestionCount(), text.QuestionCount());
    for (int i = 0; i < text.QuestionCount(); ++i) {
        const production::TQuestion& q = text.Question(i);
        const std::string answer = filled.Answer(i);
        // The settings hold the body's own data: no question asks it again.
        static const QRegularExpression bodyData("CATASTAL|BELFIORE|CODICE_ENTE|CODICE_COMUNE");
        EXPECT_FALSE(bodyData.match(QString::fromStdString(q.Name)).hasMatch()) << "asks what the settings hold";
        // Dates and years follow the year being made: no fixed year.
        static const QRegularExpression fixedYear("\\b(19|20)\\d\\d\\b");
        EXPECT_FALSE(fixedYear.match(QString::fromStdString(text.Answer(i))).hasMatch())
            << "fixed year in the initial answer " << text.Answer(i);
        SCOPED_TRACE(q.Name + " = " + answer);
        EXPECT_TRUE(names.insert(q.Name).second) << "name already taken";
        EXPECT_NE(q.Kind, TQuestionKind::Unknown) << q.Class;
        EXPECT_NE(q.Kind, TQuestionKind::None) << "no editor";
        const auto choices = text.Choices(i);
        text::TDateTime when = 0;
        std::int64_t n = 0;
        switch (q.Kind) {
        case TQuestionKind::Date:
            EXPECT_TRUE(text::TryStrToDate(answer, when, fs));
            break;
        case TQuestionKind::Time:
            EXPECT_TRUE(text::TryStrToTime(answer, when, fs));
            break;
        case TQuestionKind::Spin:
            EXPECT_TRUE(text::TryStrToInt64(answer, n));
            break;
        case TQuestionKind::Toggle:
            EXPECT_GE(choices.size(), 2u);
            [[fallthrough]];
        case TQuestionKind::List:
        case TQuestionKind::Menu:
            EXPECT_THAT(choices, ::testing::Contains(answer)) << "not one of the choices";
            break;
        case TQuestionKind::Mask: {
            EXPECT_FALSE(q.Props.empty()) << "a mask without its mask";
            // A mask of required places only: none that can be left half-filled.
            const std::string mask = q.Props.substr(0, q.Props.find(';'));
            EXPECT_EQ(mask.find_first_of("9#lac"), std::string::npos) << "optional places in " << mask;
            EXPECT_TRUE(production::AnswerAcceptable(q, answer, fs));
            break;
        }
        case TQuestionKind::Amount:
        case TQuestionKind::Number:
            EXPECT_TRUE(production::AnswerAcceptable(q, answer, fs));
            EXPECT_EQ(production::ReadAnswer(q, answer, fs).Text, answer) << "not written as it prints";
            break;
        default:
            break;
        }
    }
}

// Answers are remembered by name across templates: a poster's own facts
// (its dates, times, amounts, rates, counts and deliberation numbers) carry
// names no other template asks, so one poster never proposes another's.
TEST(ShippedCatalogue, NoTwoTemplatesShareANameForTheirOwnFacts)
{
    const TCatalogueSource source = ReadCatalogueSource(ShippedCatalogue());
    std::map<std::string, std::string> owner;  // name -> template
    int facts = 0;
    for (const TCatalogueManif& m : source.Manif) {
        const production::TOptDocText text(m.Input);
        const std::string name = m.Rtf.toStdString();
        std::set<std::string> own;
        for (const production::TQuestion& q : text.Questions()) {
            switch (q.Kind) {
            case TQuestionKind::Date:
            case TQuestionKind::Time:
            case TQuestionKind::Amount:
            case TQuestionKind::Number:
            case TQuestionKind::Spin:
            case TQuestionKind::Mask: break;
            default:
                if (q.Name.rfind("NUM_", 0) != 0 && q.Name.find("DELIBERA") == std::string::npos)
                    continue;
            }
            if (!own.insert(q.Name).second)
                continue;
            ++facts;
            const auto [at, fresh] = owner.emplace(q.Name, name);
            EXPECT_TRUE(fresh) << q.Name << " is asked by " << at->second << " and by " << name;
        }
    }
    EXPECT_GT(facts, 20);
}

// The heading is the body's own name, whatever it is; the notices that send
// people to an office give its address, telephone and e-mail.
TEST(ShippedCatalogue, HeadingsAreTheDenominazioneAndNoticesGiveTheContacts)
{
    struct {
        int id;          // ID_MANIF
        bool contacts;   // sends people to an office
    } cases[] = {{1, true}, {3, false}, {9, false}, {10, true}, {12, true}, {13, true}};
    const TCatalogueSource source = ReadCatalogueSource(ShippedCatalogue());
    for (const auto& c : cases) {
        const TCatalogueManif* manif = nullptr;
        for (const TCatalogueManif& m : source.Manif)
            if (m.IdManif == c.id)
                manif = &m;
        ASSERT_NE(manif, nullptr) << c.id;
        if (manif->Rtf.isEmpty())
            continue;
        SCOPED_TRACE(manif->Rtf.toStdString());
        TShippedFolder folder;
        ASSERT_TRUE(folder.SelectTemplate(c.id));
        Ente.Denominazione = "Citt\xE0 di Forl\xEC";
        TSampleUi ui;
        ui.OnTable = [&](int o, TMemTable& t) { FillTable(o, t, false); };
        ASSERT_TRUE(production::CreaManifesto(*folder.dm, ui, true));
        QTextDocument doc;
        ASSERT_TRUE(production::ReadRtfFile(folder.File("foreg.rtf"), doc).loaded);
        const QString shown = doc.toPlainText();
        SCOPED_TRACE(shown.toStdString());
        EXPECT_TRUE(shown.startsWith(QString::fromUtf8("CITTÀ DI FORLÌ\n"))) << "heading";
        EXPECT_FALSE(shown.contains("COMUNE DI"));
        if (c.contacts) {
            EXPECT_TRUE(shown.contains("Recapiti: ufficio ")) << "no contacts";
            EXPECT_TRUE(shown.contains("Piazza Saffi 8, 47121 " + U(Ente.Citta)));
            EXPECT_TRUE(shown.contains("telefono 0543 712111"));
            EXPECT_TRUE(shown.contains("e-mail protocollo@comune.forli.fc.it"));
        }
    }
    // Without a denominazione (settings never made) the heading falls back
    // to the city.
    TShippedFolder folder;
    ASSERT_TRUE(folder.SelectTemplate(9));
    Ente.Denominazione.clear();
    Ente.Tel.clear();
    TSampleUi ui;
    ASSERT_TRUE(production::CreaManifesto(*folder.dm, ui, true));
    QTextDocument doc;
    ASSERT_TRUE(production::ReadRtfFile(folder.File("foreg.rtf"), doc).loaded);
    const QString shown = doc.toPlainText();
    EXPECT_TRUE(shown.startsWith("COMUNE DI " + U("FORL\xCC"))) << shown.toStdString();
    EXPECT_FALSE(shown.contains("telefono")) << "an empty telephone is left out";
    // Without an address the contacts are left out whole.
    TShippedFolder bare;
    ASSERT_TRUE(bare.SelectTemplate(13));
    Ente = TEnte();
    Ente.Citta = "Forl\xEC";
    TSampleUi bareUi;
    ASSERT_TRUE(production::CreaManifesto(*bare.dm, bareUi, true));
    QTextDocument bareDoc;
    ASSERT_TRUE(production::ReadRtfFile(bare.File("foreg.rtf"), bareDoc).loaded);
    EXPECT_FALSE(bareDoc.toPlainText().contains("Recapiti")) << bareDoc.toPlainText().toStdString();
}

// ---- one template ----------------------------------------------------------

class CatalogueTemplate : public ::testing::TestWithParam<TemplateCase> {};

TEST_P(CatalogueTemplate, MakesACleanOnePagePoster)
{
    const TemplateCase& c = GetParam();
    TShippedFolder folder;
    ASSERT_TRUE(folder.SelectTemplate(c.IdManif));
    Tdm& dm = *folder.dm;
    const int opt = dm.ttMANIF.AsInteger("OPT");
    TSampleUi ui;
    ui.Alternate = c.Alternate;
    ui.OnTable = [&](int o, TMemTable& t) { FillTable(o, t, c.Alternate); };

    if (c.Empty) {
        WriteFile(folder.File("manifesto.pdf"), "old");
        EXPECT_FALSE(production::CreaManifesto(dm, ui, true));
        ASSERT_EQ(ui.Shown.size(), 1u);
        EXPECT_EQ(ui.Shown[0].Caption, "Errore");
        EXPECT_EQ(ui.Shown[0].Text, production::MsgInPreparazione);
        EXPECT_EQ(ui.Shown[0].Icon, production::TPosterIcon::Error);
        EXPECT_EQ(ui.OptionsCalls, 0);
        EXPECT_EQ(ui.ReviewCalls, 0);
        EXPECT_EQ(ReadFile(folder.File("manifesto.pdf")), QByteArray("old"));  // nothing touched
        return;
    }

    ASSERT_TRUE(production::CreaManifesto(dm, ui, true));
    EXPECT_TRUE(ui.Shown.empty());
    EXPECT_EQ(ui.OptionsCalls, 1) << "every shipped template asks its questions";
    if (opt == 1 || opt == 2) {
        EXPECT_EQ(ui.TablesShown, std::vector<int>{opt});
    }

    // The merged text: no tag left, groups balanced.
    const std::string rtf = ReadFile(folder.File("foreg.rtf")).toStdString();
    ASSERT_EQ(rtf.rfind("{\\rtf", 0), 0u);
    const std::size_t left = LeftoverDelimiter(rtf);
    EXPECT_EQ(left, std::string::npos) << "tag left at: " << rtf.substr(left == std::string::npos ? 0 : left, 80);
    EXPECT_EQ(GroupDepth(rtf), 0);

    // The editor reads it back whole, on an A4 page.
    QTextDocument doc;
    const production::RtfReadResult read = production::ReadRtfFile(folder.File("foreg.rtf"), doc);
    EXPECT_TRUE(read.loaded);
    EXPECT_FALSE(read.damaged) << read.problems.join("; ").toStdString();
    EXPECT_EQ(read.pageAttributes[production::PagePaperWidth], 11906);
    EXPECT_EQ(read.pageAttributes[production::PagePaperHeight], 16838);
    for (int m = production::PageMarginLeft; m <= production::PageMarginBottom; ++m)
        EXPECT_GE(read.pageAttributes[m], 1134) << "margin " << m;

    // What it says: the heading with the city and province, the date of
    // today, a signature, Italian names of days and months, no markup.
    const QString shown = doc.toPlainText();
    SCOPED_TRACE(shown.toStdString());
    EXPECT_TRUE(shown.contains("COMUNE DI " + U("FORL\xCC")));
    EXPECT_TRUE(shown.contains("Provincia di " + U(Ente.Provincia)));
    EXPECT_TRUE(shown.contains("15/03/2026"));
    EXPECT_TRUE(shown.contains(U(Ente.Sindaco)) || shown.contains(U(Ente.Ufficiale))) << "no signature";
    for (const QChar bad : {QChar('\\'), QChar('{'), QChar('}'), QChar(0xFFFD), QChar(0x00C3)})
        EXPECT_FALSE(shown.contains(bad)) << "stray " << QString(bad).toStdString();
    static const QRegularExpression english(
        "\\b(Monday|Tuesday|Wednesday|Thursday|Friday|Saturday|Sunday|January|February|March|April|May|June|July|"
        "August|September|October|November|December)\\b");
    EXPECT_FALSE(english.match(shown).hasMatch()) << english.match(shown).captured().toStdString();
    EXPECT_FALSE(shown.contains(production::EmptyParam));

    // The table posters: one table row per data row, between heading and footer.
    if (opt == 1) {
        const auto tables = Tables(doc);
        ASSERT_EQ(tables.size(), 1u);
        EXPECT_EQ(tables[0]->rows(), 1 + IciRowCount(c.Alternate));
        EXPECT_EQ(tables[0]->columns(), 3);
        for (int i = 0; i < IciRowCount(c.Alternate); ++i) {
            EXPECT_TRUE(shown.contains(U(kIciRows[i].Dest))) << kIciRows[i].Dest;
            EXPECT_TRUE(shown.contains(QString::fromUtf8(kIciRows[i].Shown))) << kIciRows[i].Shown;
        }
    } else if (opt == 2) {
        const auto tables = Tables(doc);
        ASSERT_EQ(tables.size(), 1u);
        const int n = AlieRowCount(c.Alternate);
        EXPECT_EQ(tables[0]->rows(), 1 + n + 1);
        EXPECT_EQ(tables[0]->columns(), 6);
        double total = 0;
        for (int i = 0; i < n; ++i) {
            EXPECT_TRUE(shown.contains(U(kAlieRows[i].Descr))) << kAlieRows[i].Descr;
            total += text::StrToFloat(kAlieRows[i].Rendita, text::TFormatSettings());
        }
        const std::string totalText =
            text::FloatToStrF(total, text::TFloatFormat::ffCurrency, 18, 2, text::TFormatSettings());
        EXPECT_TRUE(shown.contains(U(totalText))) << "total " << totalText;
        EXPECT_TRUE(shown.contains(QString(": %1 ").arg(n))) << "count of properties";
    }

    // The exported text is one page; the poster is a sound one-page PDF.
    ASSERT_TRUE(QFileInfo::exists(folder.File("foreg.pdf")));
    EXPECT_EQ(PdfPages(folder.File("foreg.pdf")), 1) << "the text runs over the page";
    ASSERT_TRUE(QFileInfo::exists(folder.File("manifesto.pdf")));
    EXPECT_EQ(PdfPages(folder.File("manifesto.pdf")), 1);
    if (HaveTool("qpdf")) {
        QString out;
        EXPECT_TRUE(QpdfCheck(folder.File("manifesto.pdf"), &out)) << out.toStdString();
    }
}

// The table posters hold an ordinary office's list, 25 rows, on their A4
// page without shrinking, with the date and the signature after the table.
TEST(ShippedCatalogue, TablePostersHoldTwentyFiveRowsOnTheirPage)
{
    constexpr int kRows = 25;
    const TCatalogueSource source = ReadCatalogueSource(ShippedCatalogue());
    int checked = 0;
    for (const TCatalogueManif& m : source.Manif) {
        if ((m.Opt != 1 && m.Opt != 2) || m.Rtf.isEmpty())
            continue;
        SCOPED_TRACE(m.IdManif);
        ++checked;
        TShippedFolder folder;
        ASSERT_TRUE(folder.SelectTemplate(m.IdManif));
        TSampleUi ui;
        ui.OnTable = [&](int opt, TMemTable& t) {
            t.EmptyTable();
            for (int i = 0; i < kRows; ++i) {
                const std::string n = std::to_string(i + 1);
                if (opt == 1) {
                    AddIciRow(t, ("B" + n).c_str(), kIciRows[i % 8].Dest, kIciRows[i % 8].Valmq);
                    continue;
                }
                const AlieRow& r = kAlieRows[i % 5];
                t.Append();
                t.FieldByName("FG")->SetAsString(r.Fg);
                t.FieldByName("PART")->SetAsString(std::to_string(100 + i));
                t.FieldByName("DESCR")->SetAsString(r.Descr);
                t.FieldByName("CONS")->SetAsString(r.Cons);
                t.FieldByName("RENDITA")->SetAsString(r.Rendita);
                t.Post();
            }
        };
        ASSERT_TRUE(production::CreaManifesto(*folder.dm, ui, true));
        EXPECT_EQ(PdfPages(folder.File("foreg.pdf")), 1) << "25 rows run past the page";
        QTextDocument doc;
        ASSERT_TRUE(production::ReadRtfFile(folder.File("foreg.rtf"), doc).loaded);
        const auto tables = Tables(doc);
        ASSERT_EQ(tables.size(), 1u);
        EXPECT_GE(tables[0]->rows(), kRows + 1);
        const QString shown = doc.toPlainText();
        EXPECT_TRUE(shown.contains("15/03/2026")) << "no date";
        EXPECT_TRUE(shown.contains(U(Ente.Sindaco)) || shown.contains(U(Ente.Ufficiale))) << "no signature";
    }
    EXPECT_GE(checked, 2);
}

// ---- every choice of every question ----------------------------------------

// Each choice question set to its choice k (its last when it has fewer).
class TChoiceUi : public TSampleUi {
public:
    std::size_t Choice = 0;
    std::size_t MostChoices = 0;  // seen in the text

    bool EditOptions(production::TOptDocText& text) override
    {
        ++OptionsCalls;
        for (int i = 0; i < text.QuestionCount(); ++i) {
            const production::TQuestion& q = text.Question(i);
            FillIfEmpty(text, i);
            if (q.Kind == TQuestionKind::Toggle || q.Kind == TQuestionKind::List || q.Kind == TQuestionKind::Menu) {
                const auto choices = text.Choices(i);
                MostChoices = std::max(MostChoices, choices.size());
                if (!choices.empty())
                    text.SetAnswer(i, choices[std::min(Choice, choices.size() - 1)]);
            }
        }
        return true;
    }
};

// Words that do not agree: an article or preposition of one gender before a
// noun of the other, a word twice, a blank before a full stop or a comma.
const char* const kBadItalian[] = {
    "\\b(della|alla|dalla|nella|sulla|la) (Consiglio|Sindaco|Segretario|Comune|ufficio|sistema|modello)\\b",
    "\\b(del|al|dal|nel|sul|il) (Giunta|Sala|segreteria|sala)\\b",
    "\\b(presso|della|del|il|la|di|dal|al) \\1\\b",
    "\\b(il|la|lo|l') (il|la|lo|l')",
    " [.,;:](\\s|$)",
};

class CatalogueChoices : public ::testing::TestWithParam<TemplateCase> {};

// Every template made with each choice of each of its questions reads as
// Italian: no broken agreement, the body's own codice catastale (never
// Rome's H501 unless it is the body's), the body's data in the text.
TEST_P(CatalogueChoices, ReadWithEveryChoice)
{
    const TemplateCase& c = GetParam();
    if (c.Empty)
        GTEST_SKIP() << "in preparation";
    TShippedFolder folder;
    ASSERT_TRUE(folder.SelectTemplate(c.IdManif));
    Tdm& dm = *folder.dm;
    for (std::size_t k = 0;; ++k) {
        SCOPED_TRACE("choice " + std::to_string(k));
        TChoiceUi ui;
        ui.Choice = k;
        ui.OnTable = [&](int o, TMemTable& t) { FillTable(o, t, false); };
        ASSERT_TRUE(production::CreaManifesto(dm, ui, true));
        QTextDocument doc;
        ASSERT_TRUE(production::ReadRtfFile(folder.File("foreg.rtf"), doc).loaded);
        const QString shown = doc.toPlainText();
        SCOPED_TRACE(shown.toStdString());
        for (const char* bad : kBadItalian) {
            const QRegularExpression re(QString::fromUtf8(bad), QRegularExpression::CaseInsensitiveOption);
            const QRegularExpressionMatch m = re.match(shown);
            EXPECT_FALSE(m.hasMatch()) << "\"" << m.captured().toStdString() << "\"";
        }
        EXPECT_FALSE(shown.contains("H501"));
        if (shown.contains("codice catastale")) {
            EXPECT_TRUE(shown.contains("codice catastale del Comune D704")) << "the body's code";
        }
        if (k + 1 >= ui.MostChoices)
            break;
    }
}

// Without a code in the settings the sentence still ends cleanly.
TEST(CatalogueChoicesBody, ImuWithoutCodiceCatastale)
{
    const TCatalogueSource source = ReadCatalogueSource(ShippedCatalogue());
    int imu = 0;
    for (const TCatalogueManif& m : source.Manif)
        if (m.Input.find("IMU - acconto") != std::string::npos)
            imu = m.IdManif;
    ASSERT_NE(imu, 0);
    TShippedFolder folder;
    Ente.Belfiore.clear();
    ASSERT_TRUE(folder.SelectTemplate(imu));
    TChoiceUi ui;
    ASSERT_TRUE(production::CreaManifesto(*folder.dm, ui, true));
    QTextDocument doc;
    ASSERT_TRUE(production::ReadRtfFile(folder.File("foreg.rtf"), doc).loaded);
    EXPECT_TRUE(doc.toPlainText().contains("codice catastale del Comune.")) << doc.toPlainText().toStdString();
}

INSTANTIATE_TEST_SUITE_P(Shipped, CatalogueQuestions, ::testing::ValuesIn(ShippedCases(false)), CaseName);
INSTANTIATE_TEST_SUITE_P(Shipped, CatalogueTemplate, ::testing::ValuesIn(ShippedCases(true)), CaseName);
INSTANTIATE_TEST_SUITE_P(Shipped, CatalogueChoices, ::testing::ValuesIn(ShippedCases(false)), CaseName);

} // namespace

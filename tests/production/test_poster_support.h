#pragma once
// The poster workflow headless: a temporary program folder with a small
// catalogue of its own (questions, OPT 1 and 2, an empty and a broken
// template, two themes), a data module started on it, a fixed "today", and
// an IPosterUi answered from a script that records what it was asked.
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QPainter>
#include <QPdfWriter>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include "app/datamodule.h"
#include "engine/memtable.h"
#include "production/crea_manifesto.h"
#include "production/poster_ui.h"
#include "production/questions.h"
#include "text/clock.h"
#include "text/conversions.h"

namespace postertest {

// Plain RTF page (A4, 2 cm margins) around a body.
inline std::string RtfPage(const std::string& body)
{
    // Sizes are in twips, 567 to the centimetre: 11906 is 21 cm and 1134 is 2 cm. The body goes
    // inside the outer group that the last brace closes, so its own braces must balance.
    return "{\\rtf1\\ansi\\ansicpg1252\\deff0{\\fonttbl{\\f0\\fswiss Arial;}}\n"
           "\\paperw11906\\paperh16838\\margl1134\\margr1134\\margt1134\\margb1134\n" +
           body + "}";
}

inline const std::string kQuestionsRtf = RtfPage(
    "\\pard\\fs28 COMUNE DI \\\\CITTA\\\\ (\\\\PROV\\\\)\\par\n"
    "\\pard Appuntamento il \\\\APPUNTAMENTO\\\\ alle ore \\\\ORA\\\\\\par\n"
    "\\pard Nota: \\\\NOTA\\\\\\par\n"
    "\\pard Il sindaco \\\\SINDACO\\\\, \\\\DATA\\\\, anno \\\\ANNORIF\\\\\\par\n");

inline const std::string kQuestionsInput =
    "Giorno: <A href=\"Appuntamento\" class=\"DATE\">01/04/2026</A><BR>"
    "Ora: <a HREF=\"ORA\" class=\"edit\">Orario</a><BR>"
    "Nota: <A href=\"nota\" class=\"EDIT\">prima &amp; dopo</A>";

// The fields used between SCAN and ENDSCAN are the ones AddIciRow fills, so a renamed field has to
// change in both places.
inline const std::string kIciRtf = RtfPage(
    "\\pard AREE DI \\\\CITTA\\\\\\par\n"
    "\\pard \\\\SCAN(mtICI), noeof\\\\\\par\n"
    "\\pard Zona \\\\mtICI.ZONA\\\\ - \\\\mtICI.DEST\\\\: \\\\mtICI.VALMQ\\\\\\par\n"
    "\\pard \\\\ENDSCAN\\\\\\par\n");

// The SCAN mark has no option after its bracket, while kIciRtf adds noeof, so the two templates
// cover both forms.
inline const std::string kAlieRtf = RtfPage(
    "\\pard ALIENAZIONI\\par\n"
    "\\pard \\\\SCAN(mtALIE)\\\\\\par\n"
    "\\pard Fg \\\\mtALIE.FG\\\\ Pt \\\\mtALIE.PART\\\\ \\\\mtALIE.DESCR\\\\ rendita \\\\mtALIE.RENDITA\\\\\\par\n"
    "\\pard \\\\ENDSCAN\\\\\\par\n");

// An ENDIF with no IF before it is what makes this template broken.
inline const std::string kBrokenRtf = RtfPage("\\pard Testo \\\\ENDIF\\\\\\par\n");

// The only mark has the same name as the question that template 6 asks, once that name is
// upper-cased.
inline const std::string kCittaQuestionRtf = RtfPage("\\pard \\\\CITTA\\\\\\par\n");

// The catalogue: product 1 with templates 1 (questions), 2 (OPT 1),
// 3 (OPT 2), 4 (empty RTF), 5 (broken), 6 (a question named Citta);
// themes NESSUNO (no PDF) and AZZURRO (a PDF with the word SFONDOAZZURRO).
inline const char* const kCatalogue =
    "VERSIONE = 1\n"
    "[PRATICA]\nID_PRATICA = 1\nNOME = Prove\n"
    "[MANIF]\nID_MANIF = 1\nID_PRATICA = 1\nCODICE = 1\nNOME = Appuntamento in comune\nMESE = 0\nGIORNO = 0\n"
    "OPT = 0\nRTF = m/domande.rtf\nINPUT_FILE = m/domande.txt\n"
    "[MANIF]\nID_MANIF = 2\nID_PRATICA = 1\nCODICE = 2\nNOME = Aree fabbricabili\nMESE = 0\nGIORNO = 0\n"
    "OPT = 1\nRTF = m/ici.rtf\n"
    "[MANIF]\nID_MANIF = 3\nID_PRATICA = 1\nCODICE = 3\nNOME = Alienazioni\nMESE = 0\nGIORNO = 0\n"
    "OPT = 2\nRTF = m/alie.rtf\n"
    "[MANIF]\nID_MANIF = 4\nID_PRATICA = 1\nCODICE = 4\nNOME = In preparazione\nMESE = 0\nGIORNO = 0\n"
    "OPT = 0\n"
    "[MANIF]\nID_MANIF = 5\nID_PRATICA = 1\nCODICE = 5\nNOME = Guasto\nMESE = 0\nGIORNO = 0\n"
    "OPT = 0\nRTF = m/rotto.rtf\n"
    "[MANIF]\nID_MANIF = 6\nID_PRATICA = 1\nCODICE = 6\nNOME = Domanda CITTA\nMESE = 0\nGIORNO = 0\n"
    "OPT = 0\nRTF = m/citta.rtf\nINPUT = Citt\xc3\xa0: <A href=\"Citta\" class=\"EDIT\">ROMA</A>\n"
    "[MODELLO]\nNOME = NESSUNO\nDESCR = Nessuno sfondo\n"
    "[MODELLO]\nNOME = AZZURRO\nDESCR = Cornice azzurra\nPDF = t/azzurro.pdf\n";

// A one-page A4 PDF with a word on it (a theme's background).
inline QByteArray PdfWithWord(const QString& word)
{
    QTemporaryDir dir;
    const QString path = dir.path() + "/p.pdf";
    {
        // The inner block matters: the painter is destroyed first and ends the drawing, then the
        // writer completes the file. Reading before both are gone could give an unfinished PDF.
        QPdfWriter writer(path);
        writer.setPageSize(QPageSize(QPageSize::A4));
        // At 72 dots per inch one drawing unit is one point, so A4 is about 595 by 842 units and
        // the frame and the word fit on it. Page size and resolution are set before the painter
        // starts the first page.
        writer.setResolution(72);
        QPainter p(&writer);
        p.setPen(Qt::blue);
        p.drawRect(20, 20, 555, 800);
        p.drawText(QPointF(250, 820), word);
    }
    QFile f(path);
    f.open(QIODevice::ReadOnly);
    return f.readAll();
}

inline bool HaveTool(const char* name) { return !QStandardPaths::findExecutable(name).isEmpty(); }

// pdftotext of a file (empty when the tool is missing or fails).
inline QString PdfText(const QString& pdf)
{
    QProcess p;
    p.start("pdftotext", {"-layout", pdf, "-"});
    // A tool that can't be started also makes waitForFinished return false. An empty result
    // therefore means either a failure or a PDF without text.
    if (!p.waitForFinished(20000) || p.exitCode() != 0)
        return {};
    return QString::fromUtf8(p.readAllStandardOutput());
}

// qpdf --check: true when the file is a sound PDF (exit 0; 3 = warnings only).
inline bool QpdfCheck(const QString& pdf, QString* output = nullptr)
{
    QProcess p;
    p.start("qpdf", {"--check", pdf});
    if (!p.waitForFinished(20000))
        return false;
    // Filled only when the tool finished in time, standard output first and then the error stream;
    // otherwise the caller's string stays as it was.
    if (output)
        *output = QString::fromUtf8(p.readAllStandardOutput() + p.readAllStandardError());
    // The exit code means something only after a normal exit, so a crash is ruled out first.
    return p.exitStatus() == QProcess::NormalExit && (p.exitCode() == 0 || p.exitCode() == 3);
}

// A file that can't be opened and an empty file both give an empty array.
inline QByteArray ReadFile(const QString& path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    return f.readAll();
}

// ASSERT_TRUE needs a function returning void, and on failure it leaves only this function: the
// caller carries on with the test marked as failed.
inline void WriteFile(const QString& path, const QByteArray& bytes)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate)) << path.toStdString();
    f.write(bytes);
}

// A program folder with the catalogue above and a started data module.
class TPosterFolder {
public:
    TPosterFolder()
    {
        // EXPECT and not ASSERT, because the ASSERT macros contain a return that a constructor
        // doesn't allow.
        EXPECT_TRUE(m_dir.isValid());
        const QString cat = Path() + "catalogo/";
        WriteFile(cat + "catalogo.txt", QByteArray(kCatalogue));
        WriteFile(cat + "m/domande.rtf", QByteArray::fromStdString(kQuestionsRtf));
        WriteFile(cat + "m/domande.txt", QByteArray::fromStdString(kQuestionsInput));
        WriteFile(cat + "m/ici.rtf", QByteArray::fromStdString(kIciRtf));
        WriteFile(cat + "m/alie.rtf", QByteArray::fromStdString(kAlieRtf));
        WriteFile(cat + "m/rotto.rtf", QByteArray::fromStdString(kBrokenRtf));
        WriteFile(cat + "m/citta.rtf", QByteArray::fromStdString(kCittaQuestionRtf));
        WriteFile(cat + "t/azzurro.pdf", PdfWithWord("SFONDOAZZURRO"));
        // The fraction is the time of day, so 0.5 is noon on 15 March 2026. The clock is set
        // before the module exists, so that Start already sees the fixed day.
        text::SetClock([] { return text::EncodeDate(2026, 3, 15) + 0.5; });
        dm = std::make_unique<Tdm>(Path());
        dm->Start();
        // Ente lives outside this class and outlasts it. Assigning a fresh TEnte first clears
        // whatever an earlier test left in fields not set below.
        Ente = TEnte();
        Ente.Denominazione = "COMUNE DI VALLEVERDE";
        Ente.Citta = "VALLEVERDE";
        Ente.Provincia = "ROMA";
        Ente.Sindaco = "Mario Rossi";
        Ente.Ufficiale = "Anna Bianchi";
        Ente.SitoWeb = "www.valleverde.it";
        // Puts the product table on the record that all six templates name as their ID_PRATICA.
        dm->ttPRATICHE.Locate("ID_PRATICA", 1);
    }
    ~TPosterFolder()
    {
        // The explicit reset is needed: m_dir is declared after dm and would be destroyed first,
        // removing the folder under a live module.
        dm.reset();
        text::SetClock({});
    }
    // Ends with a slash, which File and the constructor rely on when they append a relative name.
    QString Path() const { return m_dir.path() + '/'; }
    QString File(const char* name) const { return Path() + name; }
    bool Exists(const char* name) const { return QFileInfo::exists(File(name)); }
    // A missing template marks the test as failed, but the test body goes on after this call
    // unless it checks for that.
    void SelectTemplate(int idManif) { ASSERT_TRUE(dm->ttMANIF.Locate("ID_MANIF", idManif)) << idManif; }

    std::unique_ptr<Tdm> dm;

private:
    QTemporaryDir m_dir;
};

// An IPosterUi answered from a script; it records every call.
class TScriptedUi : public production::IPosterUi {
public:
    // options
    bool OptionsOk = true;
    bool TableOk = true;  // EditTable: Ok (false: cancelled)
    std::map<std::string, std::string> Answers;  // name -> plain answer typed
    int OptionsCalls = 0;
    std::string OptionsTextSeen;  // the INPUT text with the remembered answers, as shown
    // tables
    std::vector<int> TablesShown;
    std::function<void(int, TMemTable&)> OnTable;
    // review
    production::TReviewResult Review{true, false, false};
    int ReviewCalls = 0;
    QByteArray RtfSeen;        // foreg.rtf when the review opened
    std::string NomeSeen;
    // questions
    std::deque<bool> AskAnswers;  // answered in order; none left: No
    std::vector<production::TPosterMessage> Asked;
    // theme
    production::TThemeResult Theme;
    std::function<production::TThemeResult(const production::TThemeRequest&)> OnTheme;
    int ThemeCalls = 0;
    // messages and steps
    std::vector<production::TPosterMessage> Shown;
    std::vector<std::string> Steps;

    bool EditOptions(production::TOptDocText& text) override
    {
        ++OptionsCalls;
        OptionsTextSeen = text.Text();
        for (const auto& [name, value] : Answers) {
            const int i = text.IndexOf(name);
            EXPECT_GE(i, 0) << name;
            if (i >= 0)
                text.SetAnswer(i, value);
        }
        return OptionsOk;
    }
    bool EditTable(int opt, TMemTable& table) override
    {
        TablesShown.push_back(opt);
        if (OnTable)
            OnTable(opt, table);
        return TableOk;
    }
    production::TReviewResult ReviewText(const production::TReviewRequest& request) override
    {
        ++ReviewCalls;
        RtfSeen = ReadFile(request.FileTesto);
        NomeSeen = request.NomeTesto;
        return Review;
    }
    bool Ask(const production::TPosterMessage& question) override
    {
        Asked.push_back(question);
        if (AskAnswers.empty())
            return false;
        const bool a = AskAnswers.front();
        AskAnswers.pop_front();
        return a;
    }
    production::TThemeResult ChooseTheme(const production::TThemeRequest& request) override
    {
        ++ThemeCalls;
        return OnTheme ? OnTheme(request) : Theme;
    }
    void ShowMessage(const production::TPosterMessage& message) override { Shown.push_back(message); }
    void Step(const std::string& what) override { Steps.push_back(what); }
};

// Adds one complete row, from Append to Post; the table must already have the three fields.
inline void AddIciRow(TMemTable& t, const char* zona, const char* dest, const char* valmq)
{
    t.Append();
    t.FieldByName("ZONA")->SetAsString(zona);
    t.FieldByName("DEST")->SetAsString(dest);
    t.FieldByName("VALMQ")->SetAsString(valmq);
    t.Post();
}

} // namespace postertest

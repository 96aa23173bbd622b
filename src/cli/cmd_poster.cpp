// coriva-cli poster: the poster workflow (CreaManifesto) without windows.
// The person's answers come from the arguments: the questions from --answer,
// the table rows from --rows, "Salva testo" from --archive-text, the
// decoration from --theme / --background / --coat-of-arms / --no-decoration.
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QSaveFile>
#include <QStringDecoder>
#include <QTextDocument>

#include <map>
#include <memory>
#include <optional>
#include <ostream>
#include <vector>

#include "app/datamodule.h"
#include "cli/data_session.h"
#include "cli/gui_application.h"
#include "cli/poster_rows.h"
#include "engine/memtable.h"
#include "production/composition.h"
#include "production/crea_manifesto.h"
#include "production/answer_rules.h"
#include "production/poster_ui.h"
#include "production/questions.h"
#include "production/review.h"
#include "text/cp1252.h"

namespace cli {

namespace {

// Runs the poster workflow from the command line: the arguments are parsed and checked first, then
// the program's data is opened, a template or an archived text is made current, and CreaManifesto
// does the work. Whatever it would ask a person goes to TCliPosterUi, which replies from the
// parsed request and prints what it chose. A refused value or message ends up on the error stream
// and, when the run stops, in the exit code. The chosen rows travel as table cursor positions, so
// the current product is saved before the search and put back however the run ends.
struct PosterRequest {
    std::optional<int> templateId;
    std::optional<int> archiveRow;
    std::vector<std::pair<std::string, std::string>> answers;  // Windows-1252
    std::string rowsFile;
    std::string theme;       // Windows-1252
    std::string background;  // file name as given
    bool noDecoration = false;
    bool coatOfArms = false;
    bool archiveText = false;
    std::string output;
};

// Reads into 64 bits first and then checks the int range, so that 2147483648 is a usage error and
// does not wrap to a negative number in the cast.
int wholeNumber(const std::string& option, const std::string& value)
{
    std::int64_t n = 0;
    if (!text::TryStrToInt64(value, n) || n < INT32_MIN || n > INT32_MAX)
        throw UsageError(option + " needs a whole number, not '" + value + "'");
    return static_cast<int>(n);
}

// The rows of --rows: one row a line, values separated by TAB in the
// table's field order; a first line naming the table's fields is a header
// and gives the order instead.
TRows ReadRows(const std::string& file)
{
    QFile f(QString::fromStdString(file));
    if (!f.open(QIODevice::ReadOnly))
        throw UsageError("--rows: cannot read " + file);
    // No more than the table files themselves may hold.
    const QByteArray bytes = f.read(MaxTableFileBytes + 1);
    // The read asks for one byte more than the limit: a file of exactly MaxTableFileBytes passes,
    // and a longer one shows itself by that extra byte without being read whole.
    if (bytes.size() > MaxTableFileBytes)
        throw UsageError("--rows: " + file + " is larger than " + std::to_string(MaxTableFileBytes / (1024 * 1024))
                         + " MB");
    return ParseRows(bytes);
}

// A value of --answer or --rows refused by its reading rule: the Italian
// message goes to the person, the run stops and no file is written.
struct RefusedValue {
    std::string Message;  // Windows-1252
};

// Holds references to the request, the data and both streams, so all of them must outlive it;
// CommandPoster keeps it inside the data session for a single CreaManifesto call.
class TCliPosterUi : public production::IPosterUi {
public:
    TCliPosterUi(const PosterRequest& request, Tdm& data, std::ostream& out, std::ostream& err)
        : m_req(request), m_dm(data), m_out(out), m_err(err)
    {
    }

    // True once a reason has been printed to the error stream, so that CommandPoster does not add
    // its general "stopped" line.
    bool Failed() const { return m_failed; }

    bool EditOptions(production::TOptDocText& t) override
    {
        // Answers are set in the order given, so a repeated name ends with its last value. The
        // first unknown name or refused value stops the run.
        for (const auto& [name, value] : m_req.answers) {
            const int i = t.IndexOf(name);
            if (i < 0) {
                m_err << "coriva-cli poster: the template asks no question " << Out(name) << "\n";
                m_failed = true;
                return false;
            }
            // The same reading as the options dialog's editors.
            const production::TAnswerReading r = production::ReadAnswer(t.Question(i), value, m_fs);
            if (!r.Ok) {
                m_err << production::MsgControlloCaption << ": " << r.Message << " (" << Out(name) << " = "
                      << Out(value) << ")\n";
                m_failed = true;
                return false;
            }
            // Stores the text ReadAnswer returned, not the raw argument.
            t.SetAnswer(i, r.Text);
        }
        for (int i = 0; i < t.QuestionCount(); ++i)
            m_out << "  " << Out(t.Question(i).Name) << " = " << Out(t.Answer(i)) << "\n";
        std::string message;
        // Checks the whole set, because questions without an --answer keep the value they came
        // with and have not passed through ReadAnswer above. A negative index means that no answer
        // is invalid.
        const int bad = t.FirstInvalidAnswer(m_fs, &message);
        if (bad >= 0) {
            m_err << production::MsgControlloCaption << ": " << Out(message) << " (" << Out(t.Question(bad).Name)
                  << " = " << Out(t.Answer(bad)) << ")\n";
            m_failed = true;
            return false;
        }
        return true;
    }

    bool EditTable(int opt, TMemTable& table) override
    {
        if (!m_req.rowsFile.empty()) {
            // Without --rows the table stays as it was handed over. A refused row leaves by
            // exception through CreaManifesto to the handler in CommandPoster, which prints the
            // message itself; m_failed is therefore not set here.
            std::optional<std::string> refused = FillTableFromRows(table, ReadRows(m_req.rowsFile));
            if (refused)
                throw RefusedValue{std::move(*refused)};
        }
        m_out << "  " << (opt == 1 ? "mtICI" : "mtALIE") << ": " << table.RecordCount() << " rows\n";
        return true;
    }

    production::TReviewResult ReviewText(const production::TReviewRequest& request) override
    {
        m_out << "  " << QFileInfo(request.FileTesto).fileName().toStdString() << " ("
              << QFileInfo(request.FileTesto).size() << " bytes), \"" << Out(request.NomeTesto) << "\""
              << (m_req.archiveText ? ", archived" : "") << "\n";
        return {true, m_req.archiveText, false};
    }

    bool Ask(const production::TPosterMessage& question) override
    {
        // The reply depends on the options alone, not on which question is asked. For example,
        // --coat-of-arms by itself gives Si, and no decoration option at all gives No.
        const bool yes = !m_req.noDecoration &&
                         (!m_req.theme.empty() || !m_req.background.empty() || m_req.coatOfArms);
        m_out << "  " << Out(question.Text) << " " << (yes ? "Si" : "No") << "\n";
        return yes;
    }

    production::TThemeResult ChooseTheme(const production::TThemeRequest& request) override
    {
        production::TThemeResult r;
        r.Ok = true;
        r.insstemma = m_req.coatOfArms;
        // A theme is handed back through the current row of Modelli, not in the result. A picture
        // goes into FileSfondo as an absolute path and leaves that row where it is. With
        // --coat-of-arms alone the last branch selects NessunoTheme.
        if (!m_req.background.empty()) {
            r.FileSfondo = QFileInfo(QString::fromStdString(m_req.background)).absoluteFilePath();
            request.Ente->LastGrafica = text::Utf8ToCp1252Lossy(r.FileSfondo.toUtf8().toStdString());
        } else if (!m_req.theme.empty()) {
            request.Modelli->LocateText("NOME", m_req.theme, false);  // checked before the run
        } else {
            request.Modelli->LocateText("NOME", production::NessunoTheme, false);
        }
        m_out << "  theme " << Out(request.Modelli->AsString("NOME"))
              << (r.FileSfondo.isEmpty() ? "" : ", picture " + r.FileSfondo.toStdString())
              << (r.insstemma ? ", coat of arms" : "") << "\n";
        return r;
    }

    void ShowMessage(const production::TPosterMessage& message) override
    {
        // Any message counts as a failure here, but CommandPoster looks at the flag only when
        // CreaManifesto returns false: a run that shows a message and still completes exits with
        // ExitOk.
        m_err << Out(message.Caption) << ": " << Out(message.Text) << "\n";
        m_failed = true;
    }

    void Step(const std::string& what) override { m_out << what << "\n"; }

private:
    const PosterRequest& m_req;
    Tdm& m_dm;
    std::ostream& m_out;
    std::ostream& m_err;
    bool m_failed = false;
    // Shared by ReadAnswer and FirstInvalidAnswer, so that a value is read and checked again under
    // the same formats.
    const text::TFormatSettings m_fs;
};

// Makes the template with that ID_MANIF current (its product first).
bool SelectTemplate(Tdm& d, int id)
{
    // On success both cursors stay on the match, which is how the choice reaches CreaManifesto. On
    // failure ttPRATICHE is left past its last row, so the caller has to restore the product.
    for (d.ttPRATICHE.First(); !d.ttPRATICHE.Eof(); d.ttPRATICHE.Next())
        if (d.ttMANIF.Locate("ID_MANIF", id))
            return true;
    return false;
}

bool CopyWhole(const QString& from, const QString& to)
{
    QFile in(from);
    if (!in.open(QIODevice::ReadOnly))
        return false;
    QSaveFile out(to);
    if (!out.open(QIODevice::WriteOnly))
        return false;
    // The result of write needs no check: QSaveFile remembers a write error, and commit then
    // returns false and leaves an existing target file untouched.
    out.write(in.readAll());
    return out.commit();
}

} // namespace

int CommandPoster(const Args& argv, std::ostream& out, std::ostream& err)
{
    Args args = argv;
    const std::string appDir = TakeAppDir(args);
    PosterRequest req;
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& a = args[i];
        if (a == "--template") {
            req.templateId = wholeNumber(a, TakeValue(args, i));
        } else if (a == "--archive") {
            req.archiveRow = wholeNumber(a, TakeValue(args, i));
            // Only the lower bound can be checked here; the upper one waits until the archive
            // table is open.
            if (*req.archiveRow < 1)
                throw UsageError("--archive counts rows from 1");
        } else if (a == "--answer") {
            const std::string v = TakeValue(args, i);
            // Splits at the first "=", so NOTE=a=b gives the value "a=b" and NOTE= gives an empty
            // one, while =x is refused for lack of a name.
            const std::size_t eq = v.find('=');
            if (eq == std::string::npos || eq == 0)
                throw UsageError("--answer needs NAME=VALUE, not '" + v + "'");
            req.answers.emplace_back(text::Utf8ToCp1252Lossy(v.substr(0, eq)),
                                     text::Utf8ToCp1252Lossy(v.substr(eq + 1)));
        } else if (a == "--rows") {
            req.rowsFile = TakeValue(args, i);
        } else if (a == "--theme") {
            req.theme = text::Utf8ToCp1252Lossy(TakeValue(args, i));
        } else if (a == "--background") {
            req.background = TakeValue(args, i);
        } else if (a == "--no-decoration") {
            req.noDecoration = true;
        } else if (a == "--coat-of-arms") {
            req.coatOfArms = true;
        } else if (a == "--archive-text") {
            req.archiveText = true;
        } else if (a == "-o") {
            req.output = TakeValue(args, i);
        } else {
            throw UsageError("unknown option " + a);
        }
    }
    // Equal flags mean both options or neither, and both cases are refused; later code can take a
    // missing templateId to mean that archiveRow is set.
    if (req.templateId.has_value() == req.archiveRow.has_value())
        throw UsageError("give either --template ID_MANIF or --archive ROW");
    // Adds the three conditions as 0 or 1. --coat-of-arms is left out of the sum because it may
    // accompany a theme or a picture.
    if (!req.theme.empty() + !req.background.empty() + req.noDecoration > 1)
        throw UsageError("give only one of --theme, --background and --no-decoration");
    if (req.noDecoration && req.coatOfArms)
        throw UsageError("--coat-of-arms and --no-decoration exclude each other");
    if (!req.background.empty() && !QFileInfo(QString::fromStdString(req.background)).isFile())
        throw UsageError("--background: file not found: " + req.background);
    if (!req.rowsFile.empty() && !QFileInfo(QString::fromStdString(req.rowsFile)).isFile())
        throw UsageError("--rows: file not found: " + req.rowsFile);

    // Declared outside the data session so that the application outlives everything done in it,
    // including the text documents.
    std::unique_ptr<QGuiApplication> app;
    if (!EnsureGuiApplication("poster", err, app))
        return ExitFailure;

    return RunWithData("poster", appDir, err, [&](Tdm& d) {
        const auto product = d.ttPRATICHE.GetBookmark();
        auto restoreProduct = [&] {
            // The bookmark is tested first because the run may have changed the table since it was
            // taken.
            if (d.ttPRATICHE.BookmarkValid(product))
                d.ttPRATICHE.GotoBookmark(product);
        };
        // Looked up before CreaManifesto starts, so a mistyped theme ends the run early and
        // ChooseTheme can rely on the name being found.
        if (!req.theme.empty() && !d.ttMODELLI.LocateText("NOME", req.theme, false)) {
            err << "coriva-cli poster: il tema " << Out(req.theme) << " non esiste\n";
            return int(ExitFailure);
        }
        if (req.templateId) {
            if (!SelectTemplate(d, *req.templateId)) {
                restoreProduct();
                err << "coriva-cli poster: il modello " << *req.templateId << " non esiste\n";
                return int(ExitFailure);
            }
            out << "template " << *req.templateId << ": " << Out(d.ttMANIF.AsString("NOME")) << "\n";
        } else {
            // With an empty archive every row number is refused here, since the parser lets
            // through nothing below 1.
            if (*req.archiveRow > d.ttARCHIVIO.RecordCount()) {
                err << "coriva-cli poster: l'archivio ha " << d.ttARCHIVIO.RecordCount() << " testi\n";
                return int(ExitFailure);
            }
            d.ttARCHIVIO.SetRecNo(*req.archiveRow);
            out << "archive " << *req.archiveRow << ": " << Out(d.ttARCHIVIO.AsString("NOME")) << "\n";
        }

        TCliPosterUi ui(req, d, out, err);
        bool done = false;
        try {
            done = production::CreaManifesto(d, ui, req.templateId.has_value());
        } catch (const RefusedValue& refused) {
            restoreProduct();
            err << production::MsgControlloCaption << ": " << Out(refused.Message) << "\n";
            return int(ExitFailure);
        } catch (...) {
            // Also passes on the UsageError that ReadRows throws from inside EditTable.
            restoreProduct();
            throw;  // printed by RunWithData with the engine's message
        }
        restoreProduct();
        if (!done) {
            if (!ui.Failed())
                err << "coriva-cli poster: stopped\n";
            return int(ExitFailure);
        }
        const QString manifesto = d.AppFile(QStringLiteral("manifesto.pdf"));
        // Only the text's first page is on the poster.
        const int pages = production::PdfPageCount(d.AppFile(QStringLiteral("foreg.pdf")));
        // A text that is too long only brings a warning: the poster is still delivered and the
        // exit code does not change. The text is loaded again to find where the first page ends.
        if (pages > 1) {
            QTextDocument shown;
            production::LoadTesto(d.AppFile(QStringLiteral("foreg.rtf")), shown);
            out << "Attenzione: " << production::MsgTestoLungo(pages, production::CutAfterFirstPage(shown)).toStdString()
                << "\n";
        }
        out << "manifesto.pdf: " << QFileInfo(manifesto).size() << " bytes\n";
        if (!req.output.empty()) {
            // The output file is a copy, and manifesto.pdf stays in the program folder even when
            // the copy fails and the command reports failure.
            if (!CopyWhole(manifesto, QString::fromStdString(req.output))) {
                err << "coriva-cli poster: cannot write " << req.output << "\n";
                return int(ExitFailure);
            }
            out << "written " << req.output << "\n";
        }
        return int(ExitOk);
    });
}

} // namespace cli

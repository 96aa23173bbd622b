// coriva-cli check TEMPLATE: runs the compile pass over a template and
// reports every error it raises (statement structure, expressions, formats),
// or "ok"; before that, one line beginning "Attenzione:" for each slip of the
// author that merges without an error but not as meant (a tag in a
// hyperlink's text, IF, ELSIF or SCAN without parentheses, ";" between a
// function's arguments, a SCAN that cuts a table), with the text around it.
// The notes alone do not make the check fail.
#include <ostream>
#include <string>

#include "cli/cli.h"
#include "engine/rtf_report.h"
#include "text/cp1252.h"

namespace cli {

namespace {

// The Italian line of a note.
std::string NoteLine(const TTemplateNote& note)
{
    const std::string tag = text::Cp1252ToUtf8(note.Tag);
    const std::string where = " (posizione " + std::to_string(note.Position) + ")";
    std::string line = "Attenzione: ";
    switch (note.Kind) {
    case TTemplateNoteKind::TagInFieldResult:
        line += "il campo " + tag + where +
                " sta nel testo di un collegamento o di un campo del documento e non verrà compilato; "
                "scriverlo fuori dal collegamento";
        break;
    case TTemplateNoteKind::StatementWithoutParentheses:
        line += note.Word + " senza parentesi in " + tag + where + "; si scrive " + note.Word +
                (note.Word == "SCAN" ? "(ARCHIVIO)" : "(condizione)");
        break;
    case TTemplateNoteKind::SemicolonBetweenArguments:
        line += "\";\" tra gli argomenti di una funzione in " + tag + where +
                "; gli argomenti si separano con la virgola";
        break;
    case TTemplateNoteKind::ScanCutsTable:
        line += tag + where + " e il suo ENDSCAN (posizione " + std::to_string(note.EndPosition) +
                ") tagliano una tabella; per ripetere una riga, SCAN va all'inizio della prima cella ed "
                "ENDSCAN alla fine dell'ultima cella della stessa riga";
        break;
    }
    return line + ": «" + text::Cp1252ToUtf8(note.Context) + "»";
}

} // namespace

int CommandCheck(const Args& args, std::ostream& out, std::ostream& /*err*/)
{
    std::string templateFile;
    for (const std::string& a : args) {
        if (!a.empty() && a[0] == '-')
            throw UsageError("unknown option " + a);
        if (!templateFile.empty())
            throw UsageError("unexpected argument '" + a + "'");
        templateFile = a;
    }
    if (templateFile.empty())
        throw UsageError("missing TEMPLATE");
    TRtfReport report;
    report.SetInFile(templateFile);
    std::vector<TTemplateNote> notes;
    const std::vector<std::string> messages = report.CheckTemplate(&notes);
    for (const TTemplateNote& note : notes)
        out << NoteLine(note) << "\n";
    if (messages.empty()) {
        out << "ok\n";
        return ExitOk;
    }
    for (const std::string& m : messages)
        out << text::Cp1252ToUtf8(m) << "\n";
    return ExitFailure;
}

} // namespace cli

/*
 * Builds the notice text of a month by walking a template table, and turns stored month and
 * deadline values into list texts. BuildNotices moves the table's cursor, so it holds the signals
 * back and restores the position before releasing them, also when an exception passes through.
 */
#include "app/notices.h"

#include "app/datamodule.h"
#include "app/store.h"
#include "text/conversions.h"
#include "text/cp1252.h"

TNotices BuildNotices(TStoreTable& manif, int month)
{
    TNotices result;
    if (month < 1 || month > 12)
        return result;
    std::string body;
    const TStoreTable::TBookmark mark = manif.GetBookmark();
    manif.DisableControls();
    try {
        for (manif.First(); !manif.Eof(); manif.Next()) {
            if (manif.AsInteger("MESE") != month)
                continue;
            body += manif.AsString("NOME");
            const int giorno = manif.AsInteger("GIORNO");
            if (giorno > 0) {
                // Day 32 stands for the end of the month. Day 15 gives "(Entro il giorno 15 del
                // mese)", and a null day reads as 0 and adds no deadline.
                if (giorno == 32)
                    body += " <B>(Entro il mese)</B>";
                else
                    body += " <B>(Entro il giorno " + text::IntToStr(giorno) + " del mese)</B>";
            }
            body += "<BR><HL>";
        }
    } catch (...) {
        // GotoBookmark throws for a row that is not loaded, and an empty table gives bookmark 0,
        // hence the check.
        if (manif.BookmarkValid(mark))
            manif.GotoBookmark(mark);
        manif.EnableControls();
        throw;
    }
    if (manif.BookmarkValid(mark))
        manif.GotoBookmark(mark);
    manif.EnableControls();
    if (body.empty())
        return result;
    result.Found = true;
    result.Title = std::string("Avvisi del mese di ") + MonthNames[static_cast<std::size_t>(month)];
    result.Text = "<BR>" + body;
    return result;
}

int NextMonth(int month)
{
    return month >= 12 ? 1 : month + 1;
}

std::string MonthColumnText(std::string_view mese)
{
    const std::string_view t = text::Trim(mese);
    std::int64_t n = 0;
    // Text that is no number is shown trimmed; "3" gives "Marzo", while "13" comes back as "13".
    if (t.empty() || !text::TryStrToInt64(t, n))
        return std::string(t);
    if (n == 0)
        return {};
    if (n >= 1 && n <= 12)
        return MonthNames[static_cast<std::size_t>(n)];
    return std::string(t);
}

std::string DeadlineColumnText(std::string_view giorno)
{
    const std::string_view t = text::Trim(giorno);
    if (t.empty() || t == "0")
        return {};
    if (t == "32")
        return "entro fine mese";
    return "entro il " + std::string(t);
}

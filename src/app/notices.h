#pragma once
// The monthly notices: for the product current in _PRATICHE, every template
// of _MANIF due in a month, with its deadline, as a small HTML text (<B>,
// </B>, <BR>, <HL>). The notices dialog shows it; this is its logic. Also the
// month and deadline columns of the main window's template list.
#include <string>
#include <string_view>

class TStoreTable;

struct TNotices {
    bool Found = false;  // false: no template is due in the month
    std::string Title;   // "Avvisi del mese di " + month name
    std::string Text;    // "<BR>" + one piece per template (Windows-1252)
};

inline constexpr const char* NoNoticesCaption = "Avvisi";
inline constexpr const char* NoNoticesText = "Non sono stati trovati avvisi per il periodo indicato";

// Walks the detail rows of manif (the templates of the current product) from
// the first to the last and returns to the template that was current; the
// table's controls are not refreshed meanwhile. month: 1 to 12.
TNotices BuildNotices(TStoreTable& manif, int month);
// The month after month (January after December).
int NextMonth(int month);

// The template list's "Mese" column for a MESE field text: "0" (or empty)
// shows nothing, 1 to 12 the month's name; other values show as they are.
std::string MonthColumnText(std::string_view mese);
// The "Scadenza" column for a GIORNO field text (trimmed): "0" or empty
// nothing, "32" "entro fine mese", anything else "entro il " + the text.
std::string DeadlineColumnText(std::string_view giorno);

#pragma once
// How a typed answer is read, one rule for the windows and the command line:
// amounts as an Italian office writes them, dates with or without
// separators, times as hours and minutes. A reading gives the text the
// answer becomes (what the poster prints) or the Italian message that
// refuses it.
//
// Amounts: "1.250,00", "1250,00", "1250", "1.250", "185.000", optionally
// with the euro sign: the point groups thousands (groups of three digits),
// the comma separates at most two decimals. They become "1.250,00".
// Dates: day, month and year separated by "/", "-", "." or a blank
// ("15/01/2027", "15/1/2027", "15-01-2027", "15.01.2027", "15/01/27"), or
// the digits alone ("15012027", "150127"); two-digit years by the window of
// the regional settings. They become the short date ("15/01/2027"); an
// impossible date is refused, never moved to another day.
// Times: "10.30", "10:30", "1030", "930", "10" (seconds are accepted and
// dropped). They become hours and minutes with a point, "10.30", as the
// posters print them.
#include <string>
#include <string_view>

#include "production/questions.h"
#include "text/format_settings.h"

namespace production {

inline constexpr const char* MsgOraNonValida = "Ora inserita non valida";
inline constexpr const char* MsgImportoNonValido =
    "Importo non valido: scrivere le cifre con il punto per le migliaia e la virgola per i decimali (es. 1.250,00)";

struct TAnswerReading {
    bool Ok = false;
    std::string Text;            // the answer as it is kept and printed
    const char* Message = "";    // the refusal (Italian), when not Ok
};

// An empty text is an empty amount (kept empty).
TAnswerReading ReadAmount(std::string_view typed);
TAnswerReading ReadDate(std::string_view typed, const text::TFormatSettings& fs);
TAnswerReading ReadTime(std::string_view typed, const text::TFormatSettings& fs);

// The rule of a question's kind: AMOUNT, DATE and TIME as above; every
// other kind takes the text as it is.
TAnswerReading ReadAnswer(TQuestionKind kind, std::string_view typed, const text::TFormatSettings& fs);

// Whether an answer already in the text passes its kind's rule (the "Ok"
// check): a DATE must read as a date, a TIME as a time, an AMOUNT as an
// amount or be the placeholder of an empty answer.
bool AnswerAcceptable(TQuestionKind kind, std::string_view answer, const text::TFormatSettings& fs);

// The fields of the two memory tables that hold amounts (mtICI.VALMQ,
// mtALIE.RENDITA): their cells take ReadAmount.
bool IsAmountField(std::string_view fieldName);

} // namespace production

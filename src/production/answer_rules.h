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
inline constexpr const char* MsgNumeroNonValido =
    "Numero non valido: scrivere le cifre con il punto per le migliaia e la virgola per i decimali (es. 10,60)";
inline constexpr const char* MsgInteroNonValido = "Numero non valido: scrivere un numero intero (es. 12)";
inline constexpr const char* MsgTroppiDecimali = "Numero non valido: troppe cifre dopo la virgola";
inline constexpr const char* MsgNegativoNonAmmesso = "Valore non valido: qui non sono ammessi numeri negativi";
inline constexpr const char* MsgMascheraIncompleta = "Valore incompleto: riempire tutte le posizioni richieste";

struct TAnswerReading {
    bool Ok = false;
    std::string Text;            // the answer as it is kept and printed
    const char* Message = "";    // the refusal (Italian), when not Ok
};

// Numbers (class "NUMERO") read like amounts, with their count of decimals
// written out: props "2" reads "6" as "6,00" and "8,6" as "8,60"; props
// "0" takes whole numbers only ("1.250"). More decimals than the count are
// refused, never rounded. A negative value is refused unless the props end
// in ";-" ("2;-"); an amount (class "IMPORTO") takes one with props "-".
struct TNumberRule {
    int Decimals = 2;
    bool Negative = false;
};
TNumberRule NumberRuleOf(TQuestionKind kind, std::string_view props);

// An empty text is an empty amount (kept empty). Negative amounts are
// refused unless allowed.
TAnswerReading ReadAmount(std::string_view typed, bool allowNegative = false);
TAnswerReading ReadNumber(std::string_view typed, const TNumberRule& rule);
TAnswerReading ReadDate(std::string_view typed, const text::TFormatSettings& fs);
TAnswerReading ReadTime(std::string_view typed, const text::TFormatSettings& fs);

// A MASK answer (props: the mask, ";", whether literals are kept, ";", the
// blank character) must fill every place the mask requires ("0", "L", "A",
// "C"); optional places may stay blank.
bool MaskFilled(std::string_view mask, std::string_view answer);

// The rule of a question: AMOUNT, NUMBER, DATE and TIME as above, a MASK
// must be filled; every other kind takes the text as it is.
TAnswerReading ReadAnswer(const TQuestion& question, std::string_view typed, const text::TFormatSettings& fs);
// The same for a question of that kind without props.
TAnswerReading ReadAnswer(TQuestionKind kind, std::string_view typed, const text::TFormatSettings& fs);

// Whether an answer already in the text passes its kind's rule (the "Ok"
// check): a DATE must read as a date, a TIME as a time, an AMOUNT as an
// amount or be the placeholder of an empty answer.
bool AnswerAcceptable(const TQuestion& question, std::string_view answer, const text::TFormatSettings& fs);
bool AnswerAcceptable(TQuestionKind kind, std::string_view answer, const text::TFormatSettings& fs);

// The fields of the two memory tables that hold amounts (mtICI.VALMQ,
// mtALIE.RENDITA): their cells take ReadAmount.
bool IsAmountField(std::string_view fieldName);

} // namespace production

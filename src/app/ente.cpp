/*
 * Describes the body's settings as one table of rows, so code that handles them can loop instead
 * of naming members. FindEnteField looks a row up by name and EnteDialogInput applies its case and
 * length rules to typed text. EnteDialogComplete works on a filled record and does not consult the
 * table.
 */
#include "app/ente.h"

#include "text/cp1252.h"

const std::array<TEnteField, 17>& EnteFields()
{
    static const std::array<TEnteField, 17> fields = {{
        {"Denominazione", &TEnte::Denominazione, "ENTE\\DENOMINAZIONE", true, true, false, 0},
        {"Citta", &TEnte::Citta, "ENTE\\CITTA", true, true, true, 0},
        {"Provincia", &TEnte::Provincia, "ENTE\\PROVINCIA", true, true, true, 0},
        {"PrSigla", &TEnte::PrSigla, "ENTE\\PRSIGLA", true, true, true, 2},
        {"Cap", &TEnte::Cap, "ENTE\\CAP", true, true, false, 5},
        {"Indirizzo", &TEnte::Indirizzo, "ENTE\\INDIRIZZO", true, true, false, 0},
        {"Civico", &TEnte::Civico, "ENTE\\CIVICO", true, false, false, 0},
        {"Tel", &TEnte::Tel, "ENTE\\TEL", true, false, false, 0},
        {"Fax", &TEnte::Fax, "ENTE\\FAX", true, false, false, 0},
        {"Email", &TEnte::Email, "ENTE\\EMAIL", true, false, false, 0},
        {"Belfiore", &TEnte::Belfiore, "ENTE\\BELFIORE", true, false, false, 0},
        {"CodFiscale", &TEnte::CodFiscale, "ENTE\\CODFISCALE", true, false, false, 0},
        {"Sindaco", &TEnte::Sindaco, "ENTE\\SINDACO", true, false, false, 0},
        {"Ufficiale", &TEnte::Ufficiale, "ENTE\\UFFICIALE", false, false, false, 0},
        {"Logo", &TEnte::Logo, "ENTE\\LOGO", true, false, false, 0},
        {"LastGrafica", &TEnte::LastGrafica, "SETUP\\LASTGRAFICA", false, false, false, 0},
        {"SitoWeb", &TEnte::SitoWeb, "ENTE\\SITOWEB", true, false, false, 0},
    }};
    return fields;
}

const TEnteField* FindEnteField(std::string_view name)
{
    // The returned pointer leads into the static table, so it stays valid until the program ends.
    for (const TEnteField& f : EnteFields())
        if (text::SameTextAscii(f.Name, name))
            return &f;
    return nullptr;
}

std::string EnteDialogInput(const TEnteField& field, std::string_view value)
{
    // Upper case comes first, then the cut: "rma" typed into PrSigla becomes "RMA" and is stored
    // as "RM". Windows-1252 has one byte per character, so size() counts characters.
    std::string result = field.UpperCase ? text::AnsiUpperCase(value) : std::string(value);
    if (field.MaxLength > 0 && result.size() > static_cast<std::size_t>(field.MaxLength))
        result.resize(static_cast<std::size_t>(field.MaxLength));
    return result;
}

bool EnteDialogComplete(const TEnte& ente)
{
    // These six members repeat the rows flagged Required in EnteFields, so a change there must be
    // made here too.
    for (const std::string* s : {&ente.Denominazione, &ente.Indirizzo, &ente.Cap, &ente.Citta, &ente.Provincia,
                                 &ente.PrSigla})
        if (text::Trim(*s).empty())
            return false;
    return true;
}

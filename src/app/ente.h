#pragma once
// TEnte: the body's (Ente's) seventeen settings, Windows-1252 text, with the
// settings key of each and the input rules of the settings dialog.
#include <array>
#include <string>
#include <string_view>

struct TEnte {
    std::string Denominazione;
    std::string Citta;
    std::string Provincia;
    std::string PrSigla;
    std::string Cap;
    std::string Indirizzo;
    std::string Civico;
    std::string Tel;
    std::string Fax;
    std::string Email;
    std::string Belfiore;
    std::string CodFiscale;
    std::string Sindaco;
    std::string Ufficiale;
    std::string Logo;
    std::string LastGrafica;
    std::string SitoWeb;

    bool operator==(const TEnte&) const = default;
};

struct TEnteField {
    const char* Name;              // the field's name, e.g. "Citta"
    std::string TEnte::*Member;
    const char* Key;               // its settings key, e.g. "ENTE\\CITTA"
    bool InDialog;                 // edited by the settings dialog
    bool Required;                 // must not be blank when the dialog is confirmed
    bool UpperCase;                // letters turned to upper case as typed
    int MaxLength;                 // 0 = no limit
};

// The seventeen fields in the record's order.
const std::array<TEnteField, 17>& EnteFields();
// A field by name (case-insensitive), or null.
const TEnteField* FindEnteField(std::string_view name);

// The settings dialog: the text a field takes when value is typed into it
// (upper case, at most MaxLength characters).
std::string EnteDialogInput(const TEnteField& field, std::string_view value);
// The dialog's check on "Ok": name, address, postal code, city, province and
// code each non-blank.
bool EnteDialogComplete(const TEnte& ente);
inline constexpr const char* MsgDatiIncompleti = "I dati inseriti non sono completi";

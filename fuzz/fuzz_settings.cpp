// Fuzz target: the settings-file reader (TXmlSettings, CORIVA.XML). A
// document that is not well formed raises EXmlError and leaves the tree
// empty; one that loads must save, and the saved file must load again to the
// same text (the shutdown write never makes a file the next start rejects).
#include <cctype>
#include <cstdint>
#include <string>
#include <string_view>

#include "app/xml_settings.h"
#include "fuzz_support.h"
#include "text/errors.h"

namespace {

// The first child with that name, letter case ignored, as keys are looked up.
const TXmlSettings::Element* FirstChild(const TXmlSettings::Element& parent, std::string_view name)
{
    for (const auto& child : parent.Children) {
        const std::string& n = child->Name;
        bool same = n.size() == name.size();
        for (std::size_t i = 0; same && i < n.size(); ++i)
            same = std::toupper(static_cast<unsigned char>(n[i])) == std::toupper(static_cast<unsigned char>(name[i]));
        if (same)
            return child.get();
    }
    return nullptr;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string text(reinterpret_cast<const char*>(data), size);

    TXmlSettings settings;
    try {
        settings.LoadFromText(text);
    } catch (const EXmlError&) {
        if (!settings.Root().Children.empty())
            fuzz::Fail("a rejected document leaves a tree behind");
        return 0;
    }
    // The keys the program reads, and a write that appends below the root.
    for (const char* key : {"ENTE\\CITTA", "ENTE\\PROV", "LastProduct", "ENTE", "A\\B\\C"})
        (void)settings.ReadValue(key);
    const std::string saved = settings.SaveToText();

    TXmlSettings again;
    try {
        again.LoadFromText(saved);
    } catch (const EXmlError& e) {
        fuzz::Fail("a saved settings file does not load again", e.Message() + "\n" + saved);
    }
    if (again.SaveToText() != saved)
        fuzz::Fail("reloading a saved settings file changes it", saved + "\n----\n" + again.SaveToText());

    // An element with child elements has no value of its own in the file
    // (mixed content is not kept), so only a leaf's value must come back.
    const TXmlSettings::Element* city = FirstChild(settings.Root(), "ENTE");
    city = city ? FirstChild(*city, "CITTA") : nullptr;
    const bool hadChildren = city && !city->Children.empty();
    settings.WriteValue("ENTE\\CITTA", "Citt\xe0 & <prova> \"x\"\t");
    const std::string written = settings.SaveToText();
    TXmlSettings third;
    try {
        third.LoadFromText(written);
    } catch (const EXmlError& e) {
        fuzz::Fail("a settings file with a written value does not load again", e.Message() + "\n" + written);
    }
    if (!hadChildren && third.ReadValue("ENTE\\CITTA") != settings.ReadValue("ENTE\\CITTA"))
        fuzz::Fail("a written value does not come back from the file", written);
    return 0;
}

#pragma once
// The settings store (JvXML): the settings file CORIVA.XML held in memory as
// a tree of elements below the root "Configuration". A key such as
// ENTE\CITTA names the element CITTA inside ENTE inside the root. Values are
// single-byte text (Windows-1252); the file itself holds only 7-bit
// characters, everything else written as character references.
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "text/errors.h"

// The file is not well formed; the message is the reader's, with its line.
class EXmlError : public Exception {
public:
    using Exception::Exception;
    const char* ClassName() const override { return "EXmlError"; }
};

class TXmlSettings {
public:
    struct Element {
        std::string Name;
        std::string Value;  // text of an element without children, decoded
        std::vector<std::unique_ptr<Element>> Children;
    };

    TXmlSettings();

    // Replaces the tree by the document in data. Throws EXmlError when the
    // document is not well formed; the tree is then empty.
    void LoadFromText(std::string_view data);
    // The whole file, byte for byte.
    std::string SaveToText() const;
    void Clear();

    // The value of the key's element, or nothing when the element does not
    // exist. Reading never creates an element.
    std::optional<std::string> ReadValue(std::string_view key) const;
    // Sets the key's element to value; missing elements (and parents) are
    // appended as the last child of their parent.
    void WriteValue(std::string_view key, std::string_view value);

    const Element& Root() const { return *m_root; }

    // Element-name form of a key part: letters, digits, "-", ".", ":" and "_"
    // stay, any other character becomes "_".
    static std::string ElementName(std::string_view keyPart);
    static std::string Encode(std::string_view value);
    static std::string Decode(std::string_view raw);

private:
    const Element* Find(std::string_view key) const;
    std::unique_ptr<Element> m_root;
};

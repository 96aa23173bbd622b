#pragma once
// TBaseRtfReport: the RTF side of the template engine component — the
// template and result file names, the options, the character set and
// language written into the output, the RTF scanner with its document
// tables, and unique file names.
#include <cstdint>
#include <string>

#include "engine/base_report.h"
#include "engine/compiled_template.h"
#include "engine/options.h"
#include "engine/rtf_scanner.h"

class TBaseRtfReport : public TBaseReport {
public:
    TBaseRtfReport();
    ~TBaseRtfReport() override;

    // --- published properties
    const std::string& InFile() const { return fInFile; }
    void SetInFile(std::string value) { fInFile = std::move(value); }
    const std::string& OutFile() const { return fOutFile; }
    void SetOutFile(std::string value) { fOutFile = std::move(value); }
    TRtfOptions Options() const { return fOptions; }
    void SetOptions(TRtfOptions value) { fOptions = value; }
    std::uint8_t Charset() const { return fCharset; }
    void SetCharset(std::uint8_t value) { fCharset = value; }
    std::uint16_t Lang() const { return fLang; }
    void SetLang(std::uint16_t value) { fLang = value; }

    // directory (+ separator when it is not empty and does not end in one) +
    // prefix + tick count in hex + four hex digits of a random number +
    // ".doc" (or the given extension, a dot put in front when it has none).
    // EIOError "CreateFileName: directory <dir> does not exist".
    virtual std::string CreateFileName(const std::string& directory, const std::string& prefix);
    virtual std::string CreateFileName(const std::string& directory, const std::string& prefix,
                                       const std::string& extension);

    // Adds a colour to the document's colour table of the current run and
    // returns its number (picture borders).
    int AddColor(const std::string& entry) { return fScanner.AddColor(entry); }

    // The scanner and compiled template of the current run (empty between runs).
    TRtfScanner& Scanner() { return fScanner; }
    TCompiledTemplate& Compiled() { return fCompiled; }

protected:
    TRtfScanner fScanner;
    TCompiledTemplate fCompiled;

private:
    std::string fInFile;
    std::string fOutFile = "outfile.doc";
    TRtfOptions fOptions{eoGraphicsBinary, eoDotAsColon};
    std::uint8_t fCharset = 1;
    std::uint16_t fLang = 0;
};

// The poster road's own limits: a merged text beyond what the review window
// and the PDF can lay out is refused in Italian before it is laid out, and a
// text that comes out as a blank page is never reported as a poster made.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "cli_test_support.h"
#include "production/crea_manifesto.h"

namespace fs = std::filesystem;
using clitest::RunCli;

namespace {

fs::path SourceDir()
{
    const char* env = std::getenv("CORIVA_SOURCE_DIR");
    return fs::path(env && *env ? env : CORIVA_TEST_SOURCE_DIR);
}

// A program folder whose template 1 is the given RTF (its questions stay).
fs::path FolderWithTemplate(const std::string& name, const std::string& rtf)
{
    const fs::path dir = clitest::Dir() / ("road_" + name);
    fs::remove_all(dir);
    fs::create_directories(dir);
    fs::copy(SourceDir() / "content" / "catalogo", dir / "catalogo", fs::copy_options::recursive);
    std::ofstream(dir / "catalogo" / "modelli" / "liste_elettorali_gennaio.rtf", std::ios::binary) << rtf;
    return dir;
}

// A loop that writes `times` copies of `piece` (SEDE_DEPOSITO, a question of
// template 1, is its counter).
std::string Loop(int times, const std::string& piece)
{
    return "{\\rtf1 \\\\SEDE_DEPOSITO:=0\\\\\\\\SCAN(),while(SEDE_DEPOSITO<" + std::to_string(times)
         + ")\\\\\\\\SEDE_DEPOSITO:=SEDE_DEPOSITO+1\\\\" + piece + "\\\\ENDSCAN\\\\}";
}

TEST(PosterRoad, TooMuchTextOrABlankPageIsRefusedNotPassedOff)
{
    struct Row {
        const char* name;
        std::string rtf;
        std::string message;  // UTF-8
    };
    const Row rows[] = {
        {"9 MB written by a loop", Loop(900000, "xxxxxxxxxx"),
         "Errore: Il testo prodotto dal modello è troppo grande per un manifesto (9 MB; al massimo 8 MB): "
         "il manifesto non è stato creato."},
        {"1.1 MB of words", Loop(110000, "xxxxxxxxx "),
         "Errore: Il testo prodotto dal modello è troppo lungo per un manifesto (1075 KB di testo; al massimo "
         "1024 KB): il manifesto non è stato creato."},
        {"nothing to print", "{\\rtf1 }",
         "Errore: La prima pagina del testo del manifesto è vuota: il manifesto non è stato creato."},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const fs::path dir = FolderWithTemplate(std::to_string(&row - rows), row.rtf);
        std::string out, err;
        EXPECT_EQ(RunCli({"poster", "--app-dir", dir.string(), "--template", "1", "--no-decoration", "-o",
                          (dir / "copia.pdf").string()},
                         out, err),
                  1);
        EXPECT_NE(err.find(row.message), std::string::npos) << err;
        EXPECT_FALSE(fs::exists(dir / "manifesto.pdf"));
        EXPECT_FALSE(fs::exists(dir / "copia.pdf"));
        EXPECT_EQ(out.find("manifesto.pdf:"), std::string::npos) << out;
    }
}

// Picture data is not text to lay out: a template with a big picture group
// counts only its words.
TEST(PosterRoad, PictureGroupsDoNotCountAsText)
{
    const std::string hex(3 * 1024 * 1024, 'a');
    const std::string rtf = "{\\rtf1 Avviso {\\pict\\pngblip " + hex + "} \\{fine\\}}";
    EXPECT_EQ(production::RtfTextBytesOutsidePictures(QByteArray::fromStdString(rtf)),
              static_cast<qint64>(std::string("{\\rtf1 Avviso  \\{fine\\}}").size()));
    EXPECT_EQ(production::RtfTextBytesOutsidePictures("{\\rtf1 {\\pictprop x}}"), 21);
}

} // namespace

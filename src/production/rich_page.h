#pragma once
// Page size and margins of a rich-text document (the editor's pages and the
// PDF's). The document keeps them itself: QTextDocument::pageSize() is the
// paper and the root frame's margins are the page margins, both in the
// document's layout units. This header converts between those and twips.
#include <array>

class QTextDocument;

namespace production {

// Lengths in twips (1/1440 inch), the unit of RTF.
struct PageSetup {
    int paperWidth = 11906;  // A4, 210 mm
    int paperHeight = 16838; // A4, 297 mm
    int marginLeft = 1134;   // 2 cm
    int marginTop = 1134;
    int marginRight = 1134;
    int marginBottom = 1134;

    bool operator==(const PageSetup&) const = default;
};

// The page attributes a document file gave, in the order the editor reads
// them: 0 paper width, 1 paper height, 2 left, 3 top, 4 right, 5 bottom
// margin, in twips; 0 where the file gave none.
using PageAttributes = std::array<int, 6>;

enum PageAttributeIndex {
    PagePaperWidth = 0,
    PagePaperHeight = 1,
    PageMarginLeft = 2,
    PageMarginTop = 3,
    PageMarginRight = 4,
    PageMarginBottom = 5,
};

// A4 with 2 cm margins: the page of a document that names none.
PageSetup DefaultPageSetup();

// The page an RTF file stands for where it names none, as word processors
// read it (LibreOffice among them): Letter, 8.5 x 11 inches, with 1-inch
// margins. For converting a file on its own; the editor keeps its A4.
PageSetup RtfDefaultPageSetup();

// The default page with each attribute greater than 0 put in its place.
PageSetup PageSetupFrom(const PageAttributes& given);
// The same over another page.
PageSetup PageSetupFrom(const PageAttributes& given, const PageSetup& base);

// Dots per inch of the document's layout: its paint device's, else the
// screen's (Qt lays text out at that resolution when nothing else is set).
double LayoutDpi(const QTextDocument& doc);

// Twips to layout units and back, at LayoutDpi(doc).
double TwipsToLayout(const QTextDocument& doc, double twips);
int LayoutToTwips(const QTextDocument& doc, double units);

// Gives the document the page: pageSize = paper, root frame margins = margins.
void ApplyPageSetup(QTextDocument& doc, const PageSetup& page);

// The page the document carries (DefaultPageSetup() values where it has no
// valid page size).
PageSetup DocumentPageSetup(const QTextDocument& doc);

// The number of pages the document's layout takes, at least 1; 0 when the
// document is too long for the layout to measure (past
// kMaxLayoutHeight units, where Qt's layout arithmetic would overflow and
// give a false or negative count).
constexpr double kMaxLayoutHeight = 30000000.0;
int LaidOutPages(const QTextDocument& doc);

} // namespace production

// Whole pages: headers, footers and footnotes as the reader keeps them, the
// writer gives them back, and the PDF places them, judged against
// LibreOffice's PDF of the same files (pdftotext's word boxes).
#include <gtest/gtest.h>

#include <QAbstractTextDocumentLayout>
#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <map>

#include "production/page_parts.h"
#include "production/pdf_export.h"
#include "production/rich_page.h"
#include "test_rtf_support.h"

using namespace production;
using namespace rtftest;

namespace {

QString partText(const QTextDocument* part)
{
    return part ? part->toPlainText() : QStringLiteral("<none>");
}

QString corpusPath(const QString& name)
{
    const QString shared = qEnvironmentVariable("CORIVA_SHARED_DIR");
    if (shared.isEmpty())
        return {};
    const QString path = shared + "/corpus/rtf/" + name;
    return QFileInfo::exists(path) ? path : QString();
}

QByteArray readAll(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Every header, footer and note of a document, described for comparison.
QStringList describeParts(const QTextDocument& doc)
{
    QStringList out;
    const PageParts* parts = PartsOf(doc);
    if (!parts)
        return out;
    out << QStringLiteral("title %1 facing %2 rule %5 y %3/%4")
               .arg(parts->titlePage)
               .arg(parts->facingPages)
               .arg(parts->headerY)
               .arg(parts->footerY)
               .arg(parts->noteRule);
    auto add = [&](const QString& name, const QTextDocument* part) {
        if (!part)
            return;
        out << name;
        for (const QString& line : describe(*part))
            out << QStringLiteral("  ") + line;
    };
    for (int i = 0; i < SlotCount; ++i) {
        add(QStringLiteral("header %1").arg(i), parts->header[i]);
        add(QStringLiteral("footer %1").arg(i), parts->footer[i]);
    }
    for (size_t i = 0; i < parts->notes.size(); ++i)
        add(QStringLiteral("note %1").arg(i), parts->notes[i]);
    for (const FootnoteMark& m : FootnoteMarks(doc))
        out << QStringLiteral("mark at %1 -> note %2").arg(m.position).arg(m.note);
    return out;
}

// Which fields a part holds, in order: "PAGE", "NUMPAGES", "NOTE".
QStringList fieldsOf(const QTextDocument* part)
{
    QStringList out;
    if (!part)
        return out;
    for (QTextBlock b = part->begin(); b.isValid(); b = b.next())
        for (auto it = b.begin(); !it.atEnd(); ++it)
            switch (it.fragment().charFormat().intProperty(kPageField)) {
            case FieldPage: out << "PAGE"; break;
            case FieldNumPages: out << "NUMPAGES"; break;
            case FieldNoteNumber: out << "NOTE"; break;
            default: break;
            }
    return out;
}

// --- PDF words with their boxes

struct Word {
    QString text;
    int page = 0;
    double x = 0, y = 0;
    double pageHeight = 0;
};

bool havePoppler()
{
    return !QStandardPaths::findExecutable("pdftotext").isEmpty();
}

std::vector<Word> pdfWords(const QString& pdf)
{
    QProcess p;
    p.start("pdftotext", {"-bbox", pdf, "-"});
    p.waitForFinished(60000);
    const QString html = QString::fromUtf8(p.readAllStandardOutput());
    std::vector<Word> out;
    int page = 0;
    double height = 0;
    static const QRegularExpression pageRe("<page width=\"([\\d.]+)\" height=\"([\\d.]+)\"");
    static const QRegularExpression wordRe("xMin=\"([\\d.]+)\" yMin=\"([\\d.]+)\"[^>]*>([^<]*)</word>");
    for (const QString& line : html.split('\n')) {
        const auto pm = pageRe.match(line);
        if (pm.hasMatch()) {
            ++page;
            height = pm.captured(2).toDouble();
            continue;
        }
        const auto wm = wordRe.match(line);
        if (!wm.hasMatch())
            continue;
        QString text = wm.captured(3);
        text.replace("&amp;", "&").replace("&apos;", "'").replace("&quot;", "\"").replace("&lt;", "<").replace("&gt;", ">");
        out.push_back(Word{text, page, wm.captured(1).toDouble(), wm.captured(2).toDouble(), height});
    }
    return out;
}

// The first word of that text on that page (from 1), or null.
const Word* find(const std::vector<Word>& words, const QString& text, int page, int nth = 0)
{
    for (const Word& w : words)
        if (w.text == text && w.page == page && nth-- == 0)
            return &w;
    return nullptr;
}

QString pageText(const std::vector<Word>& words, int page)
{
    QStringList out;
    for (const Word& w : words)
        if (w.page == page)
            out << w.text;
    return out.join(' ');
}

// Converts files to PDF with LibreOffice in one run; the PDFs land in dir.
bool libreOfficePdfs(const QStringList& files, const QTemporaryDir& dir)
{
    const QString soffice = QStandardPaths::findExecutable("soffice");
    if (soffice.isEmpty())
        return false;
    QStringList args = {"--headless", "-env:UserInstallation=file://" + dir.filePath("profile"), "--convert-to", "pdf",
                        "--outdir", dir.filePath("lo")};
    args << files;
    QProcess p;
    p.start(soffice, args);
    return p.waitForFinished(300000);
}

} // namespace

// ---------------------------------------------------------------- reading

TEST(RtfPages, ReaderPutsEachPartInItsSlot)
{
    struct Case {
        const char* name;
        const char* rtf;
        // the header and footer text of pages 1, 2 and 3
        const char* headers[3];
        const char* footers[3];
        const char* body;
    };
    const Case cases[] = {
        {"default ones", "{\\rtf1{\\header H}{\\footer F}body}", {"H", "H", "H"}, {"F", "F", "F"}, "body"},
        {"right ones without facing pages are the default",
         "{\\rtf1{\\headerr R}{\\footerr S}body}", {"R", "R", "R"}, {"S", "S", "S"}, "body"},
        {"header and headerr both give the default one, in their order",
         "{\\rtf1{\\header X}{\\headerr R}body}", {"X\nR", "X\nR", "X\nR"}, {"<none>", "<none>", "<none>"},
         "body"},
        {"first page with titlepg", "{\\rtf1\\sectd\\titlepg{\\header H}{\\headerf F1}{\\footerf G1}body}",
         {"F1", "H", "H"}, {"G1", "<none>", "<none>"}, "body"},
        {"titlepg without a first-page header leaves page 1 without",
         "{\\rtf1\\sectd\\titlepg{\\header H}body}", {"<none>", "H", "H"}, {"<none>", "<none>", "<none>"}, "body"},
        {"first-page header without titlepg is not used", "{\\rtf1{\\header H}{\\headerf F1}body}",
         {"H", "H", "H"}, {"<none>", "<none>", "<none>"}, "body"},
        {"left and right with facingp", "{\\rtf1\\facingp{\\headerl L}{\\headerr R}{\\footerl FL}{\\footerr FR}body}",
         {"R", "L", "R"}, {"FR", "FL", "FR"}, "body"},
        {"facingp without a left header leaves the even pages without",
         "{\\rtf1\\facingp{\\header H}body}", {"H", "<none>", "H"}, {"<none>", "<none>", "<none>"}, "body"},
        {"left without facingp is not used", "{\\rtf1{\\headerl L}{\\header H}body}", {"H", "H", "H"},
         {"<none>", "<none>", "<none>"}, "body"},
        {"a later section's header does not reach the first section's pages",
         "{\\rtf1{\\header H}first\\sect\\sectd{\\header H2}second}", {"H", "H", "H"},
         {"<none>", "<none>", "<none>"}, "first\nsecond"},
        {"a paragraph in progress is kept around a part", "{\\rtf1 be{\\header H\\par}fore\\par}", {"H", "H", "H"},
         {"<none>", "<none>", "<none>"}, "before"},
        {"truncated inside a header", "{\\rtf1 body\\par{\\header H", {"H", "H", "H"},
         {"<none>", "<none>", "<none>"}, "body"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto doc = load(c.rtf);
        EXPECT_EQ(doc->toPlainText(), QString::fromUtf8(c.body));
        const PageParts* parts = PartsOf(*doc);
        ASSERT_NE(parts, nullptr);
        for (int page = 0; page < 3; ++page) {
            EXPECT_EQ(partText(parts->HeaderOf(page)), QString::fromUtf8(c.headers[page])) << "page " << page + 1;
            EXPECT_EQ(partText(parts->FooterOf(page)), QString::fromUtf8(c.footers[page])) << "page " << page + 1;
        }
    }
    // No parts: no parts object, and a document read again loses the old ones.
    auto doc = load("{\\rtf1{\\header H}x}");
    ReadRtf("{\\rtf1 plain}", *doc);
    EXPECT_EQ(PartsOf(*doc), nullptr);
}

// Parts in odd places never take the body with them, and what is read can
// be written, read again and drawn.
TEST(RtfPages, OddPartsKeepTheBody)
{
    struct Case {
        const char* name;
        const char* rtf;
        const char* body;
    };
    const Case cases[] = {
        {"note inside a note", "{\\rtf1 a\\chftn{\\footnote x\\chftn{\\footnote y} z}b}", "a\uFFFCb"},
        {"header inside a note", "{\\rtf1 a{\\footnote x{\\header H} z}b}", "a\uFFFCb"},
        {"note inside a header", "{\\rtf1{\\header H{\\footnote N}}body}", "body"},
        {"table in a header left open", "{\\rtf1{\\header\\trowd\\cellx2000\\intbl Logo\\cell Ente}body}", "body"},
        {"note in a table cell", "{\\rtf1\\trowd\\cellx2000\\intbl a\\chftn{\\footnote N}\\cell\\row}",
         "\na\uFFFC\n"},
        {"mark without a note", "{\\rtf1 a\\chftn b}", "ab"},
        {"page field in the body", "{\\rtf1 p. \\chpgn}", "p. 1"},
        {"header in a picture", "{\\rtf1 a{\\pict{\\header H}00}b}", "ab"},
        {"note truncated", "{\\rtf1 a\\chftn{\\footnote N", "a\uFFFC"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto doc = load(c.rtf);
        EXPECT_EQ(doc->toPlainText(), QString::fromUtf8(c.body));
        auto back = load(WriteRtf(*doc));
        EXPECT_EQ(back->toPlainText(), doc->toPlainText());
        EXPECT_EQ(describeParts(*back), describeParts(*doc));
        QBuffer out;
        out.open(QIODevice::WriteOnly);
        EXPECT_TRUE(WritePdf(*doc, out));
        EXPECT_TRUE(out.data().startsWith("%PDF"));
    }
}

TEST(RtfPages, ReaderKeepsDistancesFieldsAndFootnotes)
{
    auto doc = load("{\\rtf1\\paperw11906\\paperh16838\\margt1701\\margb1701\\sectd\\headery709\\footery850"
                    "{\\header Pag. \\chpgn}"
                    "{\\footer {\\field{\\*\\fldinst PAGE}{\\fldrslt 3}} / {\\field{\\*\\fldinst { NUMPAGES }}{\\fldrslt }}}"
                    "One{\\super\\chftn}{\\footnote\\pard\\plain{\\super\\chftn} First note.} two"
                    "{\\footnote\\pard\\plain Second.}\\par}");
    const PageParts* parts = PartsOf(*doc);
    ASSERT_NE(parts, nullptr);
    EXPECT_EQ(parts->headerY, 709);
    EXPECT_EQ(parts->footerY, 850);
    EXPECT_EQ(fieldsOf(parts->header[SlotDefault]), QStringList{"PAGE"});
    // a field with an empty result still shows its number
    EXPECT_EQ(fieldsOf(parts->footer[SlotDefault]), (QStringList{"PAGE", "NUMPAGES"}));
    // the body: each note's place is one mark; a note without \chftn gets one
    EXPECT_EQ(doc->toPlainText(), QString::fromUtf8("One\uFFFC two\uFFFC"));
    const std::vector<FootnoteMark> marks = FootnoteMarks(*doc);
    ASSERT_EQ(marks.size(), 2u);
    EXPECT_EQ(marks[0].position, 3);
    EXPECT_EQ(marks[0].note, 0);
    EXPECT_EQ(marks[1].note, 1);
    EXPECT_EQ(FootnoteNumberAt(*doc, marks[1].position), 2);
    ASSERT_EQ(parts->notes.size(), 2u);
    EXPECT_EQ(partText(parts->notes[0]), "1 First note.");
    EXPECT_EQ(fieldsOf(parts->notes[0]), QStringList{"NOTE"});
    EXPECT_EQ(partText(parts->notes[1]), "Second.");
    // the page keeps its margins: the header fits in it
    EXPECT_EQ(DocumentPageSetup(*doc).marginTop, 1701);
    // no rule above the notes unless the document asks for one (\ftnsep)
    EXPECT_FALSE(parts->noteRule);
    for (const char* rtf : {"{\\rtf1{\\*\\ftnsep \\chftnsep}a\\chftn{\\footnote N}}", "{\\rtf1{\\ftnsep \\chftnsep\\par}a\\chftn{\\footnote N}}"}) {
        auto ruled = load(rtf);
        ASSERT_NE(PartsOf(*ruled), nullptr);
        EXPECT_TRUE(PartsOf(*ruled)->noteRule) << rtf;
        EXPECT_EQ(ruled->toPlainText(), QString::fromUtf8("a\uFFFC"));
    }
}

TEST(RtfPages, TallHeaderPushesTheBodyButThePageKeepsItsMargins)
{
    auto doc = load(fixture("pages-tall-header.rtf"));
    const PageParts* parts = PartsOf(*doc);
    ASSERT_NE(parts, nullptr);
    const double top = doc->rootFrame()->frameFormat().topMargin();
    const double header = parts->header[SlotDefault]->documentLayout()->documentSize().height();
    EXPECT_NEAR(top, TwipsToLayout(*doc, 567) + header, 1.0);
    EXPECT_GT(top, TwipsToLayout(*doc, 1134) + 1);
    const PageSetup page = DocumentPageSetup(*doc);
    EXPECT_EQ(page.marginTop, 1134);
    EXPECT_EQ(page.marginBottom, 1134);
    // written back with the page's own margins
    const QByteArray rtf = WriteRtf(*doc);
    EXPECT_TRUE(rtf.contains("\\margt1134")) << rtf.left(600).toStdString();
    EXPECT_TRUE(rtf.contains("\\margb1134"));
}

// ---------------------------------------------------------------- writing

TEST(RtfPages, WriterGivesBackHeadersFootersAndNotes)
{
    QStringList files = {fixturePath("pages-header-footer-note.rtf"), fixturePath("pages-tall-header.rtf")};
    for (const char* name : {"wordmac-headers-footers-cr.rtf", "spec-footnote-example.rtf",
                             "wordmac-footnotes-fields-cr.rtf", "word2003-footnote-table-list.rtf",
                             "itext-info-list-header.rtf", "phprtflite-sections-headers.rtf",
                             "businessobjects-report-jpeg.rtf", "word2010-table-menu-de.rtf"})
        if (const QString path = corpusPath(name); !path.isEmpty())
            files << path;
    for (const QString& file : files) {
        SCOPED_TRACE(QFileInfo(file).fileName().toStdString());
        auto doc = load(readAll(file));
        const QStringList parts = describeParts(*doc);
        ASSERT_FALSE(parts.isEmpty());
        const QByteArray rtf = WriteRtf(*doc);
        auto back = load(rtf);
        EXPECT_EQ(back->toPlainText(), doc->toPlainText());
        EXPECT_EQ(describeParts(*back), parts);
        // and once more: what we write, we read the same
        EXPECT_EQ(WriteRtf(*back), rtf);
    }
}

TEST(RtfPages, WriterWritesTheDestinationsWordProcessorsRead)
{
    auto doc = load("{\\rtf1\\facingp\\sectd\\titlepg\\headery500\\footery600{\\headerl L}{\\headerr R}{\\headerf F}"
                    "{\\footer {\\field{\\*\\fldinst PAGE}{\\fldrslt 1}}}a\\chftn{\\footnote {\\super\\chftn} N}b}");
    const QByteArray rtf = WriteRtf(*doc);
    for (const char* piece : {"\\facingp", "\\titlepg", "\\headery500", "\\footery600", "{\\headerr", "{\\headerl",
                              "{\\headerf", "{\\footerr", "{\\field{\\*\\fldinst PAGE}", "\\chftn}{\\footnote"})
        EXPECT_TRUE(rtf.contains(piece)) << piece << "\n" << rtf.toStdString();
    // the parts come before the body's text
    EXPECT_LT(rtf.indexOf("{\\headerr"), rtf.indexOf("a}"));
}

// ---------------------------------------------------------------- the PDF

TEST(RtfPages, PdfNumbersThePagesInHeadersAndFooters)
{
    if (!havePoppler())
        GTEST_SKIP() << "poppler-utils not installed";
    QTemporaryDir dir;
    auto doc = load(fixture("pages-header-footer-note.rtf"));
    ASSERT_EQ(doc->pageCount(), 2);
    const QString pdf = dir.filePath("out.pdf");
    ExportPdf(*doc, pdf);
    const std::vector<Word> words = pdfWords(pdf);
    for (int page = 1; page <= 2; ++page) {
        SCOPED_TRACE(page);
        const QString text = pageText(words, page);
        EXPECT_TRUE(text.contains(QStringLiteral("COMUNE DI ROCCAVERDE Ufficio Tributi"))) << text.toStdString();
        EXPECT_TRUE(text.contains(QStringLiteral("Pagina %1 di 2").arg(page))) << text.toStdString();
    }
    // the note is on the page of its mark only
    EXPECT_TRUE(pageText(words, 1).contains(QStringLiteral("Delibera del Consiglio comunale n. 12.")));
    EXPECT_FALSE(pageText(words, 2).contains(QStringLiteral("Delibera")));
}

// Our PDF and LibreOffice's of the same files: the words of headers, footers
// and notes are on the same page at the same height (from the top for a
// header, from the bottom for a footer or a note, since a file that names no
// paper gets our default page and LibreOffice's another one); in the files
// that name their page, at the same place.
TEST(RtfPages, PdfPlacesPartsWhereLibreOfficeDoes)
{
    if (!havePoppler())
        GTEST_SKIP() << "poppler-utils not installed";
    struct Case {
        QString file;
        bool ownPage;              // the file names its paper and margins
        std::vector<const char*> words; // words of headers, footers and notes, by page: "page:word"
    };
    std::vector<Case> cases = {
        {fixturePath("pages-header-footer-note.rtf"), true,
         {"1:ROCCAVERDE", "1:Tributi", "1:Pagina", "1:Delibera", "1:12.", "1:AVVISO", "2:ROCCAVERDE", "2:Pagina",
          "2:Seconda"}},
        {fixturePath("pages-tall-header.rtf"), true,
         {"1:Prima", "1:Quarta", "1:Piede", "1:quattro", "1:Testo", "1:spinto"}},
    };
    const std::pair<const char*, std::vector<const char*>> corpus[] = {
        {"wordmac-headers-footers-cr.rtf",
         {"1:First", "1:Header", "1:Footer", "2:Even", "2:header", "2:Footer", "3:Odd", "3:Header", "3:Footer"}},
        {"spec-footnote-example.rtf", {"1:Sahlins,@", "1:Geertz@", "1:chapter.@"}},
        {"wordmac-footnotes-fields-cr.rtf", {}},
        {"itext-info-list-header.rtf", {}},
    };
    for (const auto& [name, words] : corpus)
        if (const QString path = corpusPath(name); !path.isEmpty())
            cases.push_back(Case{path, false, words});

    QTemporaryDir dir;
    QStringList files;
    for (const Case& c : cases)
        files << c.file;
    if (!libreOfficePdfs(files, dir))
        GTEST_SKIP() << "LibreOffice (soffice) is not installed";

    for (const Case& c : cases) {
        const QString base = QFileInfo(c.file).completeBaseName();
        SCOPED_TRACE(base.toStdString());
        const std::vector<Word> theirs = pdfWords(dir.filePath("lo/" + base + ".pdf"));
        ASSERT_FALSE(theirs.empty());
        auto doc = load(readAll(c.file));
        const QString ourPdf = dir.filePath(base + ".pdf");
        ExportPdf(*doc, ourPdf);
        const std::vector<Word> ours = pdfWords(ourPdf);
        // every word LibreOffice shows on a page, ours shows there too
        std::map<std::pair<int, QString>, int> count;
        for (const Word& w : ours)
            ++count[{w.page, w.text}];
        for (const Word& w : theirs) {
            const std::pair<int, QString> key{w.page, w.text};
            EXPECT_GT(count[key]--, 0) << "page " << w.page << ": " << w.text.toStdString();
        }
        // Where the parts' words stand. A word marked "@" is a note's in a
        // file whose bottom margin is each program's default: it is placed
        // from the foot of the notes (their last line ends at the margin).
        auto notesFoot = [&](const std::vector<Word>& words, int page) {
            double foot = 0;
            for (const char* marked : c.words) {
                const QString s = QString::fromUtf8(marked);
                if (s.endsWith('@') && s.section(':', 0, 0).toInt() == page)
                    if (const Word* w = find(words, s.section(':', 1).chopped(1), page))
                        foot = std::max(foot, w->y);
            }
            return foot;
        };
        for (const char* marked : c.words) {
            const QString s = QString::fromUtf8(marked);
            const int page = s.section(':', 0, 0).toInt();
            const bool inNotes = s.endsWith('@');
            const QString text = inNotes ? s.section(':', 1).chopped(1) : s.section(':', 1);
            SCOPED_TRACE(s.toStdString());
            const Word* a = find(theirs, text, page);
            const Word* b = find(ours, text, page);
            ASSERT_TRUE(a && b);
            const bool fromBottom = a->y > a->pageHeight / 2;
            double ya = fromBottom ? a->pageHeight - a->y : a->y;
            double yb = fromBottom ? b->pageHeight - b->y : b->y;
            if (inNotes) {
                ya = notesFoot(theirs, page) - a->y;
                yb = notesFoot(ours, page) - b->y;
            }
            EXPECT_NEAR(yb, ya, 6.0);
            // (a note's own number is set smaller here than LibreOffice sets it)
            if (c.ownPage) {
                EXPECT_NEAR(b->x, a->x, 8.0);
            }
        }
    }
}

// A page full of text keeps room for its notes: the text ends above them
// and goes on on the next page, as in word processors.
TEST(RtfPages, FullPageMakesRoomForItsNotes)
{
    if (!havePoppler())
        GTEST_SKIP() << "poppler-utils not installed";
    QByteArray rtf = "{\\rtf1\\ansi{\\fonttbl{\\f0\\froman Liberation Serif;}}\\f0\\fs24"
                     "\\paperw11906\\paperh16838\\margt1134\\margb1134 Inizio{\\super\\chftn}"
                     "{\\footnote\\pard\\plain\\f0\\fs20{\\super\\chftn} Prima riga della nota\\par Seconda riga della nota\\par"
                     " Terza riga della nota.}\\par ";
    for (int i = 0; i < 80; ++i)
        rtf += "Riga " + QByteArray::number(i) + "\\par ";
    rtf += "}";
    auto doc = load(rtf);
    const PageParts* parts = PartsOf(*doc);
    ASSERT_NE(parts, nullptr);
    EXPECT_GT(parts->notesRoom, 0);
    // the page keeps its margin
    EXPECT_EQ(DocumentPageSetup(*doc).marginBottom, 1134);
    QTemporaryDir dir;
    const QString pdf = dir.filePath("full.pdf");
    ExportPdf(*doc, pdf);
    const std::vector<Word> words = pdfWords(pdf);
    const Word* note = find(words, "Prima", 1);
    ASSERT_NE(note, nullptr);
    double lowest = 0;
    for (const Word& w : words)
        if (w.page == 1 && w.text == "Riga")
            lowest = std::max(lowest, w.y);
    EXPECT_LT(lowest + 12, note->y) << "the text runs into the notes";
    EXPECT_TRUE(pageText(words, 2).contains("Riga"));
    // the notes end at the bottom margin (56.7 pt above the edge)
    const Word* last = find(words, "nota.", 1);
    ASSERT_NE(last, nullptr);
    EXPECT_NEAR(last->pageHeight - last->y, 56.7 + 12, 4.0);
    // an edit that takes the mark away gives the room back in the PDF
    auto linesOnPage1 = [](const std::vector<Word>& all) {
        return std::count_if(all.begin(), all.end(), [](const Word& w) { return w.page == 1 && w.text == "Riga"; });
    };
    const auto before = linesOnPage1(words);
    QTextCursor cursor(doc.get());
    cursor.setPosition(FootnoteMarks(*doc).front().position);
    cursor.deleteChar();
    ExportPdf(*doc, pdf);
    const std::vector<Word> after = pdfWords(pdf);
    EXPECT_EQ(find(after, "Prima", 1), nullptr);
    EXPECT_GT(linesOnPage1(after), before);
}

// The text page of the poster is page 1 with its header and footer.
TEST(RtfPages, PosterPageCarriesHeaderFooterAndNote)
{
    if (!havePoppler())
        GTEST_SKIP() << "poppler-utils not installed";
    QTemporaryDir dir;
    auto doc = load(fixture("pages-header-footer-note.rtf"));
    // an edited copy (a refused link makes the export print from a copy)
    QTextCursor cursor(doc.get());
    cursor.movePosition(QTextCursor::End);
    QTextCharFormat link;
    link.setAnchor(true);
    link.setAnchorHref("javascript:x");
    cursor.insertText(" collegamento", link);
    const QString pdf = dir.filePath("foreg.pdf");
    ExportPdf(*doc, pdf);
    const QString text = pageText(pdfWords(pdf), 1);
    for (const char* words : {"COMUNE DI ROCCAVERDE", "Pagina 1 di 2", "AVVISO alla cittadinanza",
                              "Delibera del Consiglio comunale n. 12."})
        EXPECT_TRUE(text.contains(QString::fromUtf8(words))) << words << "\n" << text.toStdString();
}

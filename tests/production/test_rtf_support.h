/*
 * Reduces rich-text documents to lists of strings that compare line by line, and builds by hand
 * the pictures that a reader must understand. Bytes go through load into a new document; describe
 * then writes its blocks with blockSignature and its text runs with charSignature, describeTables
 * writes its tables cell by cell, and images collects its pictures with their shown sizes. On the
 * picture side, dibOf makes the bitmap that emfOf and wmfOf wrap in metafile records, and hex
 * turns such bytes into text. The functions share no state, but the table pointers from tables
 * belong to the document and die with it.
 */
#pragma once
// Helpers shared by the rich-text tests: fixtures, and short descriptions of
// a document's formats that two documents can be compared by.
#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QStringList>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextFrame>
#include <QTextList>
#include <QTextTable>

#include <QUrl>

#include <cmath>
#include <functional>
#include <cstdint>
#include <memory>
#include <ostream>

#include "production/rtf_reader.h"
#include "production/rtf_writer.h"

// Readable failure messages for Qt strings.
inline void PrintTo(const QString& s, std::ostream* os)
{
    *os << '"' << s.toStdString() << '"';
}

// GoogleTest finds PrintTo by argument-dependent lookup, so both overloads stay in the global
// namespace with the Qt types; inside rtftest they would not be found.
inline void PrintTo(const QStringList& l, std::ostream* os)
{
    *os << l.join(QStringLiteral("\n")).toStdString();
}

namespace rtftest {

inline QString fixturePath(const QString& name)
{
    // CORIVA_TEST_FIXTURES must expand to a string literal, because QStringLiteral accepts nothing
    // else.
    return QStringLiteral(CORIVA_TEST_FIXTURES) + QStringLiteral("/production/fixtures/rtf/") + name;
}

inline QByteArray fixture(const QString& name)
{
    QFile f(fixturePath(name));
    // An unreadable file gives the same empty array as an empty one, so a test that depends on the
    // content must check for it.
    if (!f.open(QIODevice::ReadOnly))
        return {};
    return f.readAll();
}

inline QStringList fixtureNames()
{
    // Gives bare file names that fixture accepts as they are, sorted so that the order does not
    // depend on the file system.
    return QDir(QStringLiteral(CORIVA_TEST_FIXTURES) + QStringLiteral("/production/fixtures/rtf"))
        .entryList({QStringLiteral("*.rtf")}, QDir::Files, QDir::Name);
}

inline std::unique_ptr<QTextDocument> load(const QByteArray& rtf, production::RtfReadResult* result = nullptr)
{
    auto doc = std::make_unique<QTextDocument>();
    // The document is returned whatever the outcome of the read; a caller that cares about the
    // outcome has to pass result.
    const production::RtfReadResult r = production::ReadRtf(rtf, *doc);
    if (result)
        *result = r;
    return doc;
}

inline QString colourName(const QBrush& b)
{
    // A brush without a style still has a colour, black, so the style is tested first; otherwise
    // no background and a black one would read the same.
    return b.style() == Qt::NoBrush ? QStringLiteral("-") : b.color().name();
}

inline QString num(double v)
{
    // Rounds to tenths so that small unit-conversion differences do not count: 12.04 gives 12 and
    // 12.06 gives 12.1. Since lround returns an integer, -0.04 gives 0 and not -0.
    return QString::number(std::lround(v * 10) / 10.0);
}

inline QString charSignature(const QTextCharFormat& f)
{
    QStringList p;
    QStringList families = f.fontFamilies().toStringList();
    p << (families.isEmpty() ? QStringLiteral("?") : families.first());
    p << num(f.fontPointSize());
    // Weights from DemiBold up count as bold, so two different heavy weights compare equal.
    p << (f.fontWeight() >= QFont::DemiBold ? QStringLiteral("b") : QStringLiteral("-"));
    p << (f.fontItalic() ? QStringLiteral("i") : QStringLiteral("-"));
    p << QString::number(int(f.underlineStyle()));
    p << (f.fontStrikeOut() ? QStringLiteral("s") : QStringLiteral("-"));
    p << QString::number(int(f.verticalAlignment()));
    p << QString::number(int(f.fontCapitalization()));
    p << colourName(f.foreground()) << colourName(f.background());
    p << (f.isAnchor() ? f.anchorHref() : QStringLiteral("-"));
    // The image's name is left out, so the same picture stored under different names in two
    // documents still compares equal.
    if (f.isImageFormat()) {
        const QTextImageFormat img = f.toImageFormat();
        p << QStringLiteral("img %1x%2").arg(num(img.width()), num(img.height()));
    }
    return p.join(QLatin1Char('|'));
}

inline QString blockSignature(const QTextBlock& b)
{
    const QTextBlockFormat f = b.blockFormat();
    QStringList p;
    // The mask drops the vertical flags, which would make equal paragraphs look different.
    p << QString::number(int(f.alignment() & Qt::AlignHorizontal_Mask));
    p << num(f.leftMargin()) << num(f.rightMargin()) << num(f.textIndent());
    p << num(f.topMargin()) << num(f.bottomMargin());
    p << QString::number(f.lineHeightType()) << num(f.lineHeight());
    QStringList tabs;
    for (const QTextOption::Tab& t : f.tabPositions())
        tabs << QStringLiteral("%1@%2").arg(int(t.type)).arg(num(t.position));
    p << tabs.join(QLatin1Char(','));
    p << (f.nonBreakableLines() ? QStringLiteral("keep") : QStringLiteral("-"));
    p << QString::number(int(f.pageBreakPolicy()));
    p << colourName(f.background());
    // itemText brings in the computed marker, so a list that restarts or skips a number shows here
    // even when its format is the same.
    if (QTextList* list = b.textList())
        p << QStringLiteral("list %1/%2 %3").arg(int(list->format().style())).arg(list->format().indent()).arg(list->itemText(b));
    // The block's own character format is the only trace of the font in an empty paragraph, which
    // has no fragments.
    p << QStringLiteral("mark ") + charSignature(b.charFormat());
    return p.join(QLatin1Char('|'));
}

// Every block with its text in runs of equal formats, in document order.
inline QStringList describe(const QTextDocument& doc)
{
    QStringList lines;
    for (QTextBlock b = doc.begin(); b.isValid(); b = b.next()) {
        QString line = QStringLiteral("[") + blockSignature(b) + QStringLiteral("]");
        QString runText;
        QString runSig;
        // Closes the current run. With no text gathered it adds nothing, so an empty block is just
        // its bracketed signature.
        auto flush = [&] {
            if (!runText.isEmpty())
                line += QStringLiteral(" {") + runSig + QStringLiteral("}") + runText;
            runText.clear();
        };
        for (auto it = b.begin(); !it.atEnd(); ++it) {
            const QString sig = charSignature(it.fragment().charFormat());
            // Neighbouring fragments with equal signatures are joined, so the way Qt splits the
            // text does not matter. The flush has to come before runSig changes, because it labels
            // the old text with the old signature.
            if (sig != runSig)
                flush();
            runSig = sig;
            runText += it.fragment().text();
        }
        // The last run has no following fragment to close it.
        flush();
        lines << line;
    }
    return lines;
}

inline std::vector<QTextTable*> tables(const QTextDocument& doc)
{
    std::vector<QTextTable*> out;
    // The lambda calls itself, which needs a named std::function. A table is added before its
    // children are walked, so an outer table precedes the ones nested in it.
    std::function<void(QTextFrame*)> walk = [&](QTextFrame* f) {
        for (QTextFrame* child : f->childFrames()) {
            if (auto* t = qobject_cast<QTextTable*>(child))
                out.push_back(t);
            walk(child);
        }
    };
    walk(doc.rootFrame());
    return out;
}

inline QStringList describeTables(const QTextDocument& doc)
{
    QStringList out;
    for (QTextTable* t : tables(doc)) {
        QString s = QStringLiteral("table %1x%2:").arg(t->rows()).arg(t->columns());
        const QList<QTextLength> widths = t->format().columnWidthConstraints();
        for (const QTextLength& w : widths)
            s += QStringLiteral(" w") + num(w.rawValue());
        for (int r = 0; r < t->rows(); ++r)
            for (int c = 0; c < t->columns(); ++c) {
                const QTextTableCell cell = t->cellAt(r, c);
                // cellAt returns the merged cell for any position it covers. With a cell at 0,0
                // spanning two columns, position 0,1 reports column 0 and is skipped, so the cell
                // is written once.
                if (cell.row() != r || cell.column() != c)
                    continue;
                const QTextTableCellFormat cf = cell.format().toTableCellFormat();
                QString text;
                // The + 1 keeps a block that starts exactly at the cell's last position, as an
                // empty final paragraph does.
                for (QTextBlock b = cell.firstCursorPosition().block(); b.isValid() && b.position() < cell.lastPosition() + 1;
                     b = b.next())
                    text += b.text() + QLatin1Char('/');
                // The cell text is filled in last: a percent sign and digit inside it would
                // otherwise be taken as a marker by the next arg.
                s += QStringLiteral(" (%1,%2 %3x%4 bg%5 b%6,%7,%8,%9 pad%10 %11)")
                         .arg(r).arg(c).arg(cell.rowSpan()).arg(cell.columnSpan())
                         .arg(colourName(cf.background()))
                         .arg(num(cf.topBorder())).arg(num(cf.leftBorder())).arg(num(cf.bottomBorder()))
                         .arg(num(cf.rightBorder())).arg(num(cf.leftPadding())).arg(text);
            }
        out << s;
    }
    return out;
}

// --- pictures as the engine and other writers store them

inline void put16(QByteArray& b, uint16_t v)
{
    // Low byte first, whatever the machine's own order: 0x0F43 is written as 43 0F.
    b.append(char(v & 0xFF));
    b.append(char(v >> 8));
}

inline void put32(QByteArray& b, uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        b.append(char((v >> (8 * i)) & 0xFF));
}

// A 24-bit bottom-up device-independent bitmap of the image.
inline QByteArray dibOf(const QImage& source)
{
    // The conversion drops alpha, leaving three bytes a pixel. The fields written next add up to
    // the 40 bytes that the first one states and that emfOf relies on as headerSize.
    const QImage img = source.convertToFormat(QImage::Format_RGB888);
    QByteArray dib;
    put32(dib, 40);
    put32(dib, uint32_t(img.width()));
    put32(dib, uint32_t(img.height()));
    put16(dib, 1);
    put16(dib, 24);
    put32(dib, 0);
    put32(dib, 0);
    put32(dib, 2835);
    put32(dib, 2835);
    put32(dib, 0);
    put32(dib, 0);
    // Rows are padded to a multiple of four bytes: 5 pixels take 15 bytes and give a stride of 16,
    // while 40 pixels take 120 and need no padding.
    const int stride = (img.width() * 3 + 3) & ~3;
    // A positive height in the header means that the bottom row is stored first.
    for (int y = img.height() - 1; y >= 0; --y) {
        QByteArray row;
        for (int x = 0; x < img.width(); ++x) {
            const QRgb c = img.pixel(x, y);
            row.append(char(qBlue(c)));
            row.append(char(qGreen(c)));
            row.append(char(qRed(c)));
        }
        row.append(QByteArray(stride - row.size(), '\0'));
        dib.append(row);
    }
    return dib;
}

// An enhanced metafile holding one EMR_STRETCHDIBITS of the image; its frame
// is given in 0.01 mm.
inline QByteArray emfOf(const QImage& img, int frameWidth, int frameHeight)
{
    const QByteArray dib = dibOf(img);
    const uint32_t headerSize = 40;
    const uint32_t bitsSize = uint32_t(dib.size()) - headerSize;
    QByteArray rec;
    put32(rec, 81);
    // The fixed part of the record is 80 bytes, so the bitmap header starts at offset 80 and the
    // pixels at 120, both counted from the start of the record. A field added here shifts all of
    // these.
    put32(rec, 80 + uint32_t(dib.size()));
    // Bounds include their last pixel, so a width of 40 runs from 0 to 39.
    for (int v : {0, 0, img.width() - 1, img.height() - 1})
        put32(rec, uint32_t(v));
    for (int v : {0, 0, 0, 0, img.width(), img.height()})
        put32(rec, uint32_t(v));
    put32(rec, 80);
    put32(rec, headerSize);
    put32(rec, 80 + headerSize);
    put32(rec, bitsSize);
    put32(rec, 0);
    put32(rec, 0x00CC0020);
    put32(rec, uint32_t(img.width()));
    put32(rec, uint32_t(img.height()));
    rec.append(dib);
    QByteArray eof;
    for (uint32_t v : {14u, 20u, 0u, 16u, 20u})
        put32(eof, v);
    QByteArray emf;
    put32(emf, 1);
    put32(emf, 88);
    for (int v : {0, 0, img.width() - 1, img.height() - 1})
        put32(emf, uint32_t(v));
    for (int v : {0, 0, frameWidth, frameHeight})
        put32(emf, uint32_t(v));
    put32(emf, 0x464D4520);
    put32(emf, 0x10000);
    // The header states the whole length, its own 88 bytes included, and on the next line the
    // record count: header, picture and end. Another record would change both.
    put32(emf, 88 + uint32_t(rec.size() + eof.size()));
    put32(emf, 3);
    put16(emf, 1);
    put16(emf, 0);
    put32(emf, 0);
    put32(emf, 0);
    put32(emf, 0);
    for (int v : {1024, 768, 320, 240})
        put32(emf, uint32_t(v));
    return emf + rec + eof;
}

// A Windows metafile (no placeable header) with one META_STRETCHDIB.
inline QByteArray wmfOf(const QImage& img)
{
    QByteArray dib = dibOf(img);
    if (dib.size() % 2)
        dib.append('\0');
    QByteArray rec;
    // Metafile lengths are counted in 16-bit words, hence the even size above. For the default
    // test image the bitmap has 2440 bytes, so the record is (28 + 2440) / 2 = 1234 words.
    const uint32_t recWords = uint32_t(28 + dib.size()) / 2;
    put32(rec, recWords);
    put16(rec, 0x0F43);
    put32(rec, 0x00CC0020);
    put16(rec, 0);
    for (int v : {img.height(), img.width(), 0, 0, img.height(), img.width(), 0, 0})
        put16(rec, uint16_t(v));
    rec.append(dib);
    QByteArray eof;
    put32(eof, 3);
    put16(eof, 0);
    QByteArray wmf;
    put16(wmf, 1);
    put16(wmf, 9);
    put16(wmf, 0x0300);
    // Total length in words with the 18-byte header. The longest record is given further down;
    // that is the picture, as the end record has only 3 words.
    put32(wmf, uint32_t(18 + rec.size() + eof.size()) / 2);
    put16(wmf, 0);
    put32(wmf, recWords);
    put16(wmf, 0);
    return wmf + rec + eof;
}

inline QByteArray hex(const QByteArray& data)
{
    return data.toHex();
}

// A test picture: top 4 rows green, then red on the left and blue on the right.
inline QImage testImage(int w = 40, int h = 20)
{
    QImage img(w, h, QImage::Format_RGB32);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            img.setPixel(x, y, y < 4 ? qRgb(0, 200, 0) : (x < w / 2 ? qRgb(220, 0, 0) : qRgb(0, 0, 220)));
    return img;
}

// The images a document shows, in order.
inline std::vector<std::pair<QImage, QSizeF>> images(const QTextDocument& doc)
{
    std::vector<std::pair<QImage, QSizeF>> out;
    for (QTextBlock b = doc.begin(); b.isValid(); b = b.next())
        for (auto it = b.begin(); !it.atEnd(); ++it) {
            const QTextCharFormat f = it.fragment().charFormat();
            if (!f.isImageFormat())
                continue;
            const QTextImageFormat img = f.toImageFormat();
            // A name without a stored image gives a null QImage, but the entry stays, so count and
            // order still match the document.
            const QVariant v = doc.resource(QTextDocument::ImageResource, QUrl(img.name()));
            out.emplace_back(v.value<QImage>(), QSizeF(img.width(), img.height()));
        }
    return out;
}

} // namespace rtftest

#pragma once
// Helpers for the composition tests: small PDFs and pictures made on the spot, and the
// placements read back from written PDFs with qpdf (the matrix every image or form
// XObject is painted with, forms followed into their own content).
#include <qpdf/QPDF.hh>
#include <qpdf/QPDFObjectHandle.hh>
#include <qpdf/QPDFPageDocumentHelper.hh>
#include <qpdf/QPDFPageObjectHelper.hh>
#include <qpdf/QPDFWriter.hh>
#include <qpdf/Buffer.hh>

#include <QColor>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>
#include <QProcess>
#include <QStandardPaths>
#include <QString>
#include <QStringList>

#include <array>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace compositiontest {

// ---- Making inputs -------------------------------------------------------------------

// A text page as the editor writes it: QPdfWriter, no margins, one line of text and a
// coloured band per page (so a rendering tells the pages apart).
inline void WriteTextPdf(const QString& path, int pages, const QPageSize& size,
                         const QStringList& lines = {})
{
    QPdfWriter writer(path);
    writer.setPageSize(size);
    writer.setPageMargins(QMarginsF(0, 0, 0, 0));
    writer.setResolution(72);
    QPainter painter(&writer);
    static const std::array<QColor, 3> bands = {QColor(0, 160, 0), QColor(0, 0, 200),
                                                QColor(200, 200, 0)};
    for (int i = 0; i < pages; ++i) {
        if (i > 0)
            writer.newPage();
        painter.setFont(QFont(QStringLiteral("Liberation Serif"), 20));
        const QString line = i < lines.size() ? lines[i] : QStringLiteral("Pagina %1").arg(i + 1);
        painter.drawText(QPointF(150, 300), line);
        // A band in the lower part of the page, clear of the top-left corner.
        painter.fillRect(QRectF(150, 400, 200, 40), bands[static_cast<size_t>(i) % bands.size()]);
    }
}

// A picture of one colour (with the given alpha) saved in `format` ("png", "jpg", ...).
inline void WriteBytes(const QString& path, const QByteArray& bytes);
inline QByteArray GreyGif(int width, int height, unsigned char level);

inline void WritePicture(const QString& path, int width, int height, QColor color,
                         const char* format = "png")
{
    if (std::string_view(format) == "gif") {
        WriteBytes(path, GreyGif(width, height, static_cast<unsigned char>(color.red())));
        return;
    }
    QImage image(width, height,
                 color.alpha() < 255 ? QImage::Format_ARGB32 : QImage::Format_RGB32);
    image.fill(color);
    if (color.red() == color.green() && color.green() == color.blue() && color.alpha() == 255)
        image = image.convertToFormat(QImage::Format_Grayscale8);  // a one-component JPEG
    if (!image.save(path, format))
        throw std::runtime_error("cannot save test picture " + path.toStdString());
}

// A grey picture as GIF, which Qt reads but does not write: a 256-entry grey palette and
// LZW data that restarts its table before codes would grow beyond 9 bits.
inline QByteArray GreyGif(int width, int height, unsigned char level)
{
    QByteArray g("GIF89a");
    auto word = [&g](int v) {
        g.append(static_cast<char>(v & 0xFF));
        g.append(static_cast<char>((v >> 8) & 0xFF));
    };
    word(width);
    word(height);
    g.append(static_cast<char>(0xF7));  // global colour table of 256 entries
    g.append('\0');
    g.append('\0');
    for (int i = 0; i < 256; ++i)
        g.append(3, static_cast<char>(i));
    g.append(',');
    word(0);
    word(0);
    word(width);
    word(height);
    g.append('\0');
    g.append(static_cast<char>(8));  // minimum code size
    QByteArray packed;
    unsigned bits = 0, nbits = 0;
    auto put = [&](unsigned code) {
        bits |= code << nbits;
        nbits += 9;
        while (nbits >= 8) {
            packed.append(static_cast<char>(bits & 0xFF));
            bits >>= 8;
            nbits -= 8;
        }
    };
    const int pixels = width * height;
    for (int i = 0; i < pixels; ++i) {
        if (i % 200 == 0)
            put(256);  // clear
        put(level);
    }
    put(257);  // end of information
    if (nbits > 0)
        packed.append(static_cast<char>(bits & 0xFF));
    for (qsizetype at = 0; at < packed.size(); at += 255) {
        const QByteArray block = packed.mid(at, 255);
        g.append(static_cast<char>(block.size()));
        g.append(block);
    }
    g.append('\0');
    g.append(';');
    return g;
}

inline void WriteBytes(const QString& path, const QByteArray& bytes)
{
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly) || f.write(bytes) != bytes.size())
        throw std::runtime_error("cannot write " + path.toStdString());
}

inline QByteArray ReadBytes(const QString& path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    return f.readAll();
}

// ---- Reading back --------------------------------------------------------------------

struct Matrix {
    double a = 1, b = 0, c = 0, d = 1, e = 0, f = 0;
    // this applied first, then `outer`
    Matrix then(const Matrix& outer) const
    {
        return {a * outer.a + b * outer.c,           a * outer.b + b * outer.d,
                c * outer.a + d * outer.c,           c * outer.b + d * outer.d,
                e * outer.a + f * outer.c + outer.e, e * outer.b + f * outer.d + outer.f};
    }
};

struct Placement {
    std::string subtype;  // "/Image" or "/Form"
    std::string name;     // resource name
    int depth = 0;        // 0: painted by the page, 1: inside a form painted by the page...
    Matrix ctm;           // the full transformation when it is painted
    mutable QPDFObjectHandle object;  // qpdf's accessors are not const
};

class PlacementCollector : public QPDFObjectHandle::ParserCallbacks {
public:
    PlacementCollector(QPDFObjectHandle resources, Matrix base, int depth,
                       std::vector<Placement>& out)
        : m_resources(resources), m_depth(depth), m_out(out)
    {
        m_stack.push_back(base);
    }

    void handleObject(QPDFObjectHandle obj) override
    {
        if (!obj.isOperator()) {
            m_operands.push_back(obj);
            return;
        }
        const std::string op = obj.getOperatorValue();
        if (op == "q") {
            m_stack.push_back(m_stack.back());
        } else if (op == "Q") {
            if (m_stack.size() > 1)
                m_stack.pop_back();
        } else if (op == "cm" && m_operands.size() == 6) {
            Matrix m{m_operands[0].getNumericValue(), m_operands[1].getNumericValue(),
                     m_operands[2].getNumericValue(), m_operands[3].getNumericValue(),
                     m_operands[4].getNumericValue(), m_operands[5].getNumericValue()};
            m_stack.back() = m.then(m_stack.back());
        } else if (op == "Do" && m_operands.size() == 1) {
            const std::string name = m_operands[0].getName();
            QPDFObjectHandle xobj = m_resources.getKey("/XObject").getKey(name);
            Placement p;
            p.name = name;
            p.depth = m_depth;
            p.ctm = m_stack.back();
            p.object = xobj;
            if (xobj.isStream())
                p.subtype = xobj.getDict().getKey("/Subtype").getName();
            m_out.push_back(p);
            if (p.subtype == "/Form") {
                Matrix inner = p.ctm;
                QPDFObjectHandle fm = xobj.getDict().getKey("/Matrix");
                if (fm.isMatrix()) {
                    const auto mm = fm.getArrayAsMatrix();
                    inner = Matrix{mm.a, mm.b, mm.c, mm.d, mm.e, mm.f}.then(p.ctm);
                }
                PlacementCollector nested(xobj.getDict().getKey("/Resources"), inner,
                                          m_depth + 1, m_out);
                QPDFObjectHandle::parseContentStream(xobj, &nested);
            }
        }
        m_operands.clear();
    }
    void handleEOF() override {}

private:
    QPDFObjectHandle m_resources;
    int m_depth;
    std::vector<Placement>& m_out;
    std::vector<Matrix> m_stack;
    std::vector<QPDFObjectHandle> m_operands;
};

// An open PDF with its pages; keeps the QPDF alive while handles are used.
struct PdfFile {
    std::shared_ptr<QPDF> pdf = std::make_shared<QPDF>();
    std::vector<QPDFPageObjectHelper> pages;

    explicit PdfFile(const QString& path)
    {
        pdf->processFile(QFile::encodeName(path).constData());
        pages = QPDFPageDocumentHelper(*pdf).getAllPages();
    }

    QPDFObjectHandle::Rectangle mediaBox(size_t page) const
    {
        return const_cast<QPDFPageObjectHelper&>(pages.at(page)).getMediaBox().getArrayAsRectangle();
    }

    std::vector<Placement> placements(size_t page) const
    {
        std::vector<Placement> out;
        QPDFPageObjectHelper p = pages.at(page);
        PlacementCollector collector(p.getAttribute("/Resources", false), Matrix{}, 0, out);
        p.parseContents(&collector);
        return out;
    }
};

inline std::vector<Placement> OfType(const std::vector<Placement>& all, const std::string& subtype)
{
    std::vector<Placement> out;
    for (const Placement& p : all)
        if (p.subtype == subtype)
            out.push_back(p);
    return out;
}

// ---- Outside tools -------------------------------------------------------------------

struct ToolRun {
    bool available = false;
    int exitCode = -1;
    QString output;
};

inline ToolRun RunTool(const QString& tool, const QStringList& args)
{
    ToolRun run;
    const QString exe = QStandardPaths::findExecutable(tool);
    if (exe.isEmpty())
        return run;
    run.available = true;
    QProcess p;
    p.setProcessChannelMode(QProcess::MergedChannels);
    p.start(exe, args);
    if (!p.waitForFinished(60000))
        return run;
    run.exitCode = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
    run.output = QString::fromLocal8Bit(p.readAll());
    return run;
}

// `qpdf --check`; exit code 0 means no errors and no warnings.
inline ToolRun QpdfCheck(const QString& path)
{
    return RunTool(QStringLiteral("qpdf"), {QStringLiteral("--check"), path});
}

}  // namespace compositiontest

#pragma once
// Helpers for the poster windows' tests: a catalogue with themes and
// templates, small RTF texts, and readers of the PDFs the windows write.
#include <string>

#include <QByteArray>
#include <QBuffer>
#include <QColor>
#include <QFile>
#include <QImage>
#include <QProcess>
#include <QStandardPaths>
#include <QString>

#include <qpdf/QPDF.hh>
#include <qpdf/QPDFPageDocumentHelper.hh>

#include "catalogue/gui_test_support.h"

namespace wintest {

// A merged text: A5-like paper 8391 x 11906 twips, margins 1000/800/1200/900,
// a bold title, an indented paragraph with a tab stop, a table.
inline const char* const kTesto =
    "{\\rtf1\\ansi\\ansicpg1252\\deff0{\\fonttbl{\\f0\\froman Times New Roman;}{\\f1\\fswiss Arial;}}"
    "{\\colortbl;\\red255\\green0\\blue0;}"
    "\\paperw8391\\paperh11906\\margl1000\\margr1200\\margt800\\margb900"
    "\\pard\\qc\\b\\f1\\fs32 COMUNE DI PROVA\\b0\\par"
    "\\pard\\li567\\fi-283\\ri1134\\tx2268\\f0\\fs24 Si avvisa la cittadinanza\\tab che il versamento "
    "scade il 16/06/2024.\\par"
    "\\pard\\cf1 Citt\\'e0 di prova\\cf0\\par"
    "\\trowd\\cellx2000\\cellx4000\\pard\\intbl Zona\\cell Valore\\cell\\row"
    "\\pard Fine.\\par}";

// The size of the first page of a PDF, in points (empty when unreadable).
inline QSizeF PdfPageSize(const QString& path)
{
    try {
        QPDF pdf;
        pdf.processFile(path.toStdString().c_str());
        auto pages = QPDFPageDocumentHelper(pdf).getAllPages();
        if (pages.empty())
            return {};
        const QPDFObjectHandle::Rectangle box = pages.front().getMediaBox().getArrayAsRectangle();
        return QSizeF(box.urx - box.llx, box.ury - box.lly);
    } catch (const std::exception&) {
        return {};
    }
}

inline int PdfPageCount(const QString& path)
{
    try {
        QPDF pdf;
        pdf.processFile(path.toStdString().c_str());
        return int(QPDFPageDocumentHelper(pdf).getAllPages().size());
    } catch (const std::exception&) {
        return -1;
    }
}

// The text of a PDF through pdftotext; empty QString() (null) when the tool is missing.
inline QString PdfText(const QString& path)
{
    const QString tool = QStandardPaths::findExecutable(QStringLiteral("pdftotext"));
    if (tool.isEmpty())
        return QString();
    QProcess p;
    p.start(tool, {QStringLiteral("-layout"), path, QStringLiteral("-")});
    p.waitForFinished(20000);
    return QString::fromUtf8(p.readAllStandardOutput());
}

inline QByteArray ReadAll(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// A small picture as PNG bytes.
inline QByteArray PngBytes(int width, int height, QColor color)
{
    QImage image(width, height, QImage::Format_RGB32);
    image.fill(color);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

} // namespace wintest

#pragma once
// What the next start reads from a program folder, and the check that a
// folder left by a killed or failed run holds, for every stored file, either
// its content from before the run or its content from after it: never a part
// of a file, never a missing one, never a torn table row.
#include <map>
#include <string>
#include <vector>

#include <qpdf/QPDF.hh>
#include <qpdf/QPDFPageDocumentHelper.hh>

#include <QByteArray>
#include <QFileInfo>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QString>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include "app/crash_support.h"
#include "app/datamodule.h"

namespace crashtest {

// The files the program keeps from one run to the next.
inline const char* const kKeptFiles[] = {"ici.txt", "alie.txt", "CORIVA.XML"};

struct TKept {
    std::map<QString, QByteArray> files;                       // kKeptFiles present in the folder
    std::vector<std::string> messages;                         // what the start had to say
    std::string integrity;                                     // the store's integrity check
    TEnte ente;
    std::int32_t ultimaPratica = 0;
    std::string ici, alie;                                     // the memory tables as loaded
    std::vector<std::pair<std::string, QByteArray>> archivio;  // NOME, RTF
    std::map<std::string, std::string> stored;                 // HREF -> HVAL
    int pratiche = 0, manif = 0, modelli = 0;                  // catalogue rows
};

// Starts a data module on `folder` as the next start of the program would and
// reads back everything it keeps. The data module is ended without its
// shutdown writes mattering (the folder is a copy).
inline TKept StartAndRead(const QString& folder)
{
    TKept k;
    for (const char* name : kKeptFiles) {
        QFile f(folder + '/' + name);
        if (f.open(QIODevice::ReadOnly))
            k.files[name] = f.readAll();
    }
    Tdm d(folder);
    try {
        d.Start();
    } catch (const Exception& e) {
        k.messages.push_back("start failed: " + e.Message());
        return k;
    }
    for (const TDataMessage& m : d.Messages())
        k.messages.push_back(m.Caption + ": " + m.Text);
    {
        QSqlQuery q(QSqlDatabase::database(d.ConnectionName(), false));
        if (q.exec("PRAGMA integrity_check") && q.next())
            k.integrity = q.value(0).toString().toStdString();
    }
    k.ente = Ente;
    k.ultimaPratica = d.UltimaPratica;
    k.ici = d.mtICI.SaveToText();
    k.alie = d.mtALIE.SaveToText();
    for (d.ttARCHIVIO.First(); !d.ttARCHIVIO.Eof(); d.ttARCHIVIO.Next())
        k.archivio.emplace_back(d.ttARCHIVIO.AsString("NOME"), d.ttARCHIVIO.AsBlob("RTF"));
    for (d.ttSTORED.First(); !d.ttSTORED.Eof(); d.ttSTORED.Next())
        k.stored[d.ttSTORED.AsString("HREF")] = d.ttSTORED.AsString("HVAL");
    k.pratiche = d.ttPRATICHE.RecordCount();
    k.modelli = d.ttMODELLI.RecordCount();
    // Every template, not only the current product's.
    QSqlQuery q(QSqlDatabase::database(d.ConnectionName(), false));
    if (q.exec("SELECT count(*) FROM \"_MANIF\"") && q.next())
        k.manif = q.value(0).toInt();
    return k;
}

// StartAndRead on a copy of `folder`, which stays as it is.
inline TKept ReadCopy(const QString& folder)
{
    QTemporaryDir copy;
    CopyFolder(folder, copy.path());
    return StartAndRead(copy.path());
}

// `left` (read from a folder that a run left when it was killed or failed)
// against the same folder before the run and after a whole run.
inline void ExpectOldOrNew(const TKept& left, const TKept& before, const TKept& after)
{
    EXPECT_TRUE(left.messages.empty()) << left.messages.front();
    EXPECT_EQ(left.integrity, "ok");
    for (const char* name : kKeptFiles) {
        SCOPED_TRACE(name);
        const auto l = left.files.find(name);
        const auto b = before.files.find(name);
        const auto a = after.files.find(name);
        if (l == left.files.end()) {
            EXPECT_TRUE(b == before.files.end()) << "the file is gone";
            continue;
        }
        const bool old = b != before.files.end() && l->second == b->second;
        const bool neu = a != after.files.end() && l->second == a->second;
        EXPECT_TRUE(old || neu) << "neither the old nor the new content (" << l->second.size() << " bytes):\n"
                                << l->second.left(400).toStdString();
    }
    // What the start read is what the files hold.
    if (left.files.count("ici.txt")) {
        EXPECT_EQ(left.ici, left.files.at("ici.txt").toStdString());
    }
    if (left.files.count("alie.txt")) {
        EXPECT_EQ(left.alie, left.files.at("alie.txt").toStdString());
    }
    EXPECT_TRUE(left.ente == before.ente || left.ente == after.ente) << "settings read: " << left.ente.Sindaco;
    EXPECT_TRUE(left.ultimaPratica == before.ultimaPratica || left.ultimaPratica == after.ultimaPratica);
    // The catalogue is whole; the archive is the old one or the new one.
    EXPECT_EQ(left.pratiche, after.pratiche);
    EXPECT_EQ(left.manif, after.manif);
    EXPECT_EQ(left.modelli, after.modelli);
    EXPECT_TRUE(left.archivio == before.archivio || left.archivio == after.archivio)
        << left.archivio.size() << " archived texts (before " << before.archivio.size() << ", after "
        << after.archivio.size() << ")";
    // Remembered answers: none lost, each the old or the new value.
    for (const auto& [href, hval] : before.stored)
        EXPECT_TRUE(left.stored.count(href)) << "answer lost: " << href;
    for (const auto& [href, hval] : left.stored) {
        const bool old = before.stored.count(href) && before.stored.at(href) == hval;
        const bool neu = after.stored.count(href) && after.stored.at(href) == hval;
        EXPECT_TRUE(old || neu) << href << " = " << hval;
    }
}

// A whole PDF: it parses, has a page and ends with its end marker.
inline bool WholePdf(const QByteArray& bytes)
{
    try {
        QPDF pdf;
        pdf.setSuppressWarnings(true);
        pdf.processMemoryFile("pdf", bytes.constData(), static_cast<size_t>(bytes.size()));
        return !QPDFPageDocumentHelper(pdf).getAllPages().empty() && bytes.trimmed().endsWith("%%EOF");
    } catch (const std::exception&) {
        return false;
    }
}

inline bool WholeRtf(const QByteArray& bytes)
{
    return bytes.startsWith("{\\rtf") && bytes.trimmed().endsWith('}');
}

// The poster's working files in `folder` (with a trailing separator), where
// present, are whole.
inline void ExpectWholeWorkingFiles(const QString& folder)
{
    auto read = [&](const char* name) {
        QFile f(folder + name);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    };
    for (const char* name : {"foreg.pdf", "backg.pdf", "manifesto.pdf"}) {
        if (QFileInfo::exists(folder + name)) {
            EXPECT_TRUE(WholePdf(read(name))) << name << " is not a whole PDF (" << read(name).size() << " bytes)";
        }
    }
    for (const char* name : {"foreg.rtf", "_foreg.mod"}) {
        if (QFileInfo::exists(folder + name)) {
            EXPECT_TRUE(WholeRtf(read(name))) << name << " is not a whole RTF";
        }
    }
}

} // namespace crashtest

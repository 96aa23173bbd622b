// Real RTF files from many word processors (the shared corpus): each one
// loads without crashing, gives its text, and survives our writer.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>

#include "test_rtf_support.h"

using namespace production;
using namespace rtftest;

namespace {

// An empty string stands for both an unset variable and a folder that does not exist, so one
// isEmpty() check is enough for a test to decide to skip.
QString corpusDir()
{
    const QString shared = qEnvironmentVariable("CORIVA_SHARED_DIR");
    if (shared.isEmpty())
        return {};
    const QString dir = shared + "/corpus/rtf";
    return QDir(dir).exists() ? dir : QString();
}

QByteArray corpusFile(const QString& name)
{
    // A file that cannot be opened gives empty bytes, which go to the reader like other input.
    QFile f(corpusDir() + "/" + name);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

} // namespace

TEST(RtfCorpus, EveryFileLoadsAndSurvivesTheWriter)
{
    const QString dir = corpusDir();
    if (dir.isEmpty())
        GTEST_SKIP() << "CORIVA_SHARED_DIR/corpus/rtf not available";
    const QStringList names = QDir(dir).entryList({"*.rtf"}, QDir::Files, QDir::Name);
    // A folder that exists but holds no .rtf file fails here; otherwise the loop would run zero
    // times and the test would pass without reading anything.
    ASSERT_FALSE(names.isEmpty());
    for (const QString& name : names) {
        SCOPED_TRACE(name.toStdString());
        RtfReadResult r;
        auto doc = load(corpusFile(name), &r);
        EXPECT_TRUE(r.loaded);
        // The file name carries the expectation: a name starting with "damaged-" must be reported
        // as damaged, and the other names must not.
        EXPECT_EQ(r.damaged, name.startsWith("damaged-"));
        // The second load reads what the writer made of the first. Text and describe() must match
        // in full, tables and pictures only in number.
        auto back = load(WriteRtf(*doc));
        EXPECT_EQ(back->toPlainText(), doc->toPlainText());
        EXPECT_EQ(describe(*back), describe(*doc));
        EXPECT_EQ(describeTables(*back).size(), describeTables(*doc).size());
        EXPECT_EQ(images(*back).size(), images(*doc).size());
    }
}

TEST(RtfCorpus, TextOfKnownFiles)
{
    if (corpusDir().isEmpty())
        GTEST_SKIP() << "CORIVA_SHARED_DIR/corpus/rtf not available";
    struct Case {
        const char* file;
        std::vector<const char*> contains;
        // In tables and pictures -1 means no check for that file; other values are a lower bound,
        // not an exact count.
        int tables;
        int pictures;
    };
    // The escaped entries are UTF-8 bytes, decoded by fromUtf8() below. The four-byte one lies
    // outside the 16-bit range, so it takes two units in a QString and in RTF.
    const Case cases[] = {
        {"wordpad-czech-cp1250.rtf", {"ř", "ž"}, -1, -1},
        {"damaged-word-polish-cp1250.rtf", {"ł"}, -1, -1},
        {"textedit-french-accents.rtf", {"é", "à"}, 0, 0},
        {"richedit-surrogate-pair.rtf", {"\xF0\x9F\x92\xA9"}, -1, -1},
        {"lo6-unicode-cjk.rtf", {"\xE9\x81\x93"}, -1, -1},
        {"pict-png-bin.rtf", {}, -1, 1},
        {"phprtflite-images-png-jpeg-wmf.rtf", {}, -1, 2},
        {"lo6-nested-tables.rtf", {}, 2, -1},
        {"word-nested-tables.rtf", {}, -1, -1},
        {"wordpad-hyperlink-negative-u.rtf", {}, -1, -1},
        {"ted-hello-world-rtf0.rtf", {"hello world"}, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        auto doc = load(corpusFile(c.file));
        const QString text = doc->toPlainText();
        for (const char* w : c.contains)
            EXPECT_TRUE(text.contains(QString::fromUtf8(w))) << w;
        if (c.tables >= 0) {
            EXPECT_GE(int(tables(*doc).size()), c.tables);
        }
        if (c.pictures >= 0) {
            EXPECT_GE(int(images(*doc).size()), c.pictures);
        }
    }
}

TEST(RtfCorpus, DamagedFilesKeepTheTextAfterTheStrayBrace)
{
    if (corpusDir().isEmpty())
        GTEST_SKIP() << "CORIVA_SHARED_DIR/corpus/rtf not available";
    // The root group of this file closes early; about 11 KB of body follow.
    const QByteArray data = corpusFile("damaged-lo6-sample-images-stripped.rtf");
    RtfReadResult r;
    auto doc = load(data, &r);
    EXPECT_TRUE(r.loaded);
    EXPECT_TRUE(r.damaged);
    // The limit is a lower bound that shows reading went on after the early close.
    EXPECT_GT(doc->toPlainText().size(), 3000);
}

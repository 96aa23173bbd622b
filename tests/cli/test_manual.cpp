// The user manual that the build makes into the program folder (bin/manuale.pdf)
// and its generator coriva-make-manual: the PDF is sound, has the pages of a
// short manual, carries every chapter of its source (in the index and in the
// text), the program's captions and its accented letters; the generator
// writes its output whole or not at all.
#include <gtest/gtest.h>

#include <qpdf/QPDF.hh>
#include <qpdf/QPDFPageDocumentHelper.hh>

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QProcessEnvironment>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include <string>

namespace {

QString envDir(const char* name)
{
    const QByteArray dir = qgetenv(name);
    return dir.isEmpty() ? QString() : QString::fromLocal8Bit(dir) + "/";
}

QString binDir()
{
    return envDir("CORIVA_BIN_DIR");
}

QString sourceDir()
{
    const QString fromEnv = envDir("CORIVA_SOURCE_DIR");
    return fromEnv.isEmpty() ? QStringLiteral(CORIVA_TEST_SOURCE_DIR "/") : fromEnv;
}

QByteArray readAll(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Whitespace runs become one blank, so words broken over lines still match.
QString squeezed(QString text)
{
    return text.replace(QRegularExpression(QStringLiteral("\\s+")), QStringLiteral(" "));
}

struct TRun {
    int exitCode = -1;
    QString err;
};

TRun run(const QString& program, const QStringList& args)
{
    QProcess p;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    p.setProcessEnvironment(env);
    p.start(program, args);
    if (!p.waitForFinished(120000) || p.exitStatus() != QProcess::NormalExit)
        return {};
    return {p.exitCode(), QString::fromLocal8Bit(p.readAllStandardError())};
}

// The text of a PDF as pdftotext gives it (UTF-8), squeezed.
QString pdfText(const QString& pdf)
{
    QProcess p;
    p.start(QStringLiteral("pdftotext"), {QStringLiteral("-enc"), QStringLiteral("UTF-8"), pdf, QStringLiteral("-")});
    if (!p.waitForFinished(60000) || p.exitCode() != 0)
        return {};
    return squeezed(QString::fromUtf8(p.readAllStandardOutput()));
}

// Pages of a PDF read with qpdf; -1 when it does not open cleanly.
int pdfPages(const QString& pdf)
{
    try {
        QPDF q;
        q.setSuppressWarnings(true);
        q.processFile(pdf.toLocal8Bit().constData());
        const int pages = static_cast<int>(QPDFPageDocumentHelper(q).getAllPages().size());
        return q.anyWarnings() ? -1 : pages;
    } catch (const std::exception&) {
        return -1;
    }
}

// The chapter titles ("## " lines) of the manual's source.
QStringList chapterTitles()
{
    QStringList titles;
    const QString source = QString::fromUtf8(readAll(sourceDir() + "content/manuale/manuale.md"));
    for (const QString& line : source.split('\n'))
        if (line.startsWith(QLatin1String("## ")))
            titles << line.mid(3).trimmed();
    return titles;
}

class ManualPdf : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (binDir().isEmpty())
            GTEST_SKIP() << "CORIVA_BIN_DIR is not set";
        pdf = binDir() + "manuale.pdf";
    }
    QString pdf;
};

TEST_F(ManualPdf, IsASoundA4PdfOfAShortManual)
{
    ASSERT_TRUE(QFileInfo(pdf).isFile()) << "the build made no " << pdf.toStdString();
    EXPECT_TRUE(readAll(pdf).startsWith("%PDF-"));
    const int pages = pdfPages(pdf);
    ASSERT_GT(pages, 0) << "qpdf cannot read it cleanly";
    // A title page, then the chapters: about 5 to 10 A4 pages of text.
    EXPECT_GE(pages, 5);
    EXPECT_LE(pages, 14);
    QPDF q;
    q.processFile(pdf.toLocal8Bit().constData());
    for (QPDFPageObjectHelper& page : QPDFPageDocumentHelper(q).getAllPages()) {
        QPDFObjectHandle box = page.getAttribute("/MediaBox", false);
        ASSERT_TRUE(box.isRectangle());
        const QPDFObjectHandle::Rectangle r = box.getArrayAsRectangle();
        EXPECT_NEAR(r.urx - r.llx, 595.3, 1.0);
        EXPECT_NEAR(r.ury - r.lly, 841.9, 1.0);
    }
}

TEST_F(ManualPdf, CarriesEveryChapterTheCaptionsAndTheAccents)
{
    if (QStandardPaths::findExecutable(QStringLiteral("pdftotext")).isEmpty())
        GTEST_SKIP() << "pdftotext (poppler-utils) is not installed";
    ASSERT_TRUE(QFileInfo(pdf).isFile());
    const QString text = pdfText(pdf);
    ASSERT_FALSE(text.isEmpty());

    const QStringList chapters = chapterTitles();
    ASSERT_GE(chapters.size(), 6) << "the source lost its chapters";
    for (const QString& title : chapters) {
        SCOPED_TRACE(title.toStdString());
        // Once in the index, once as the chapter's heading.
        EXPECT_GE(text.count(squeezed(title)), 2);
    }

    // Captions as the program shows them, messages with their accents, and
    // the page footer.
    const char* const expected[] = {
        "Manuale d'uso",
        "Indice",
        "Impostazione dati dell'Ente",
        "Impostazioni Ente",
        "Crea manifesto",
        "Crea da archivio",
        "Opzioni documento",
        "Anteprima / Modifica del testo",
        "Scelta del modello",
        "Testi dei manifesti archiviati",
        "Avvisi mese successivo",
        "Aggiornamento automatico",
        "manifesto.pdf",
        "Città",
        "Il manifesto selezionato è in fase di preparazione e sarà disponibile a breve",
        "Si vuole verificare se esistono versioni più aggiornate del software ?",
        "Pagina 2 di",
    };
    for (const char* caption : expected) {
        SCOPED_TRACE(caption);
        EXPECT_TRUE(text.contains(QString::fromUtf8(caption)));
    }
}

class ManualGenerator : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (binDir().isEmpty())
            GTEST_SKIP() << "CORIVA_BIN_DIR is not set";
        tool = binDir() + "coriva-make-manual";
        if (!QFileInfo(tool).isExecutable())
            GTEST_SKIP() << "coriva-make-manual is not built";
        ASSERT_TRUE(temp.isValid());
        dir = temp.path() + "/";
    }
    void write(const QString& path, const QByteArray& bytes)
    {
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
    }
    QTemporaryDir temp;
    QString tool, dir;
};

const QByteArray SmallSource = "# Prova\n\nFrontespizio\n\n## 1. Primo capitolo\n\nTesto con à è é ì ò ù.\n\n"
                               "## 2. Secondo capitolo\n\n| A | B |\n|---|---|\n| uno | due |\n";

TEST_F(ManualGenerator, MakesTitlePageIndexAndChaptersFromASmallSource)
{
    write(dir + "m.md", SmallSource);
    const TRun r = run(tool, {dir + "m.md", dir + "m.pdf"});
    ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
    EXPECT_EQ(pdfPages(dir + "m.pdf"), 2);  // title page + one page of chapters
    // Only the PDF is left in the folder: no temporary file stays behind.
    EXPECT_EQ(QDir(dir).entryList(QDir::Files), QStringList({"m.md", "m.pdf"}));
    if (QStandardPaths::findExecutable(QStringLiteral("pdftotext")).isEmpty())
        GTEST_SKIP() << "pdftotext (poppler-utils) is not installed";
    const QString text = pdfText(dir + "m.pdf");
    EXPECT_TRUE(text.contains(QString::fromUtf8("Testo con à è é ì ò ù.")));
    EXPECT_EQ(text.count(QStringLiteral("2. Secondo capitolo")), 2);
    EXPECT_TRUE(text.contains(QStringLiteral("uno")));
}

// A failing run leaves an existing manual as it was, and no stray file.
TEST_F(ManualGenerator, FailureLeavesTheOldOutputUntouched)
{
    write(dir + "old.pdf", "old manual");
    write(dir + "notitle.md", "## 1. Solo capitoli\n\nTesto.\n");
    write(dir + "nochapter.md", "# Solo frontespizio\n\nTesto.\n");
    write(dir + "good.md", SmallSource);
    struct TCase {
        const char* name;
        QStringList args;
        int exitCode;
    };
    const TCase cases[] = {
        {"missing source", {dir + "absent.md", dir + "old.pdf"}, 1},
        {"no title page", {dir + "notitle.md", dir + "old.pdf"}, 1},
        {"no chapter", {dir + "nochapter.md", dir + "old.pdf"}, 1},
        {"output folder missing", {dir + "good.md", dir + "absent/m.pdf"}, 1},
        {"wrong arguments", {dir + "old.pdf"}, 2},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.name);
        const TRun r = run(tool, c.args);
        EXPECT_EQ(r.exitCode, c.exitCode);
        EXPECT_EQ(readAll(dir + "old.pdf"), QByteArray("old manual"));
    }
    EXPECT_EQ(QDir(dir).entryList(QDir::Files), QStringList({"good.md", "nochapter.md", "notitle.md", "old.pdf"}));
}

} // namespace

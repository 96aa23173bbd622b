#pragma once
// A temporary program folder with a copy of the small test catalogue
// (tests/app/fixtures/catalogo, a frozen copy of the first shipped one), for tests
// of the data module. Never build/bin itself.
#include <QByteArray>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QString>
#include <QTemporaryDir>

#include <string>

namespace apptest {

inline QString sourceCatalogue()
{
    return QString(CORIVA_TEST_FIXTURES) + "/app/fixtures/catalogo";
}

inline void copyTree(const QString& from, const QString& to)
{
    QDir().mkpath(to);
    QDirIterator it(from, QDir::Files | QDir::Dirs | QDir::NoDotAndDotDot, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        const QString rel = QDir(from).relativeFilePath(path);
        if (it.fileInfo().isDir())
            QDir().mkpath(to + "/" + rel);
        else
            QFile::copy(path, to + "/" + rel);
    }
}

inline QByteArray readAll(const QString& path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    return f.readAll();
}

inline void writeAll(const QString& path, const QByteArray& data)
{
    QFile f(path);
    if (f.open(QIODevice::WriteOnly | QIODevice::Truncate))
        f.write(data);
}

struct ProgramFolder {
    QTemporaryDir dir;
    QString path;
    explicit ProgramFolder(bool withCatalogue = true)
    {
        path = dir.path() + "/";
        if (withCatalogue)
            copyTree(sourceCatalogue(), path + "catalogo");
    }
    QString file(const QString& name) const { return path + name; }
    QByteArray read(const QString& name) const { return readAll(file(name)); }
    void write(const QString& name, const QByteArray& data) const { writeAll(file(name), data); }
    std::string readStd(const QString& name) const { return read(name).toStdString(); }
    // Changes the shipped catalogue's manifest (version line and text).
    void editManifest(const QString& from, const QString& to) const
    {
        QByteArray m = read("catalogo/catalogo.txt");
        m.replace(from.toUtf8(), to.toUtf8());
        write("catalogo/catalogo.txt", m);
    }
};

} // namespace apptest

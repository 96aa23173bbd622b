#pragma once
// A program folder with an installed version and a release folder with a
// newer one, made by the same release code as `coriva-cli release`, served
// on 127.0.0.1: the ground for the update tests of the component and of the
// dialog.
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include "maintenance/signature.h"
#include "maintenance/update_apply.h"
#include "maintenance/update_release.h"
#include "maintenance/update_test_server.h"

namespace update_test {

inline const TKeyPair& MakerKeys()
{
    static const TKeyPair keys = signature::GenerateKeyPair();
    return keys;
}

inline void WriteFile(const QString& path, const QByteArray& data)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate)) << path.toStdString();
    f.write(data);
}

inline QByteArray ReadFile(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
}

// The installed program: "coriva" (old build), "catalogo/modelli.txt" (old)
// and "leggimi.txt" (unchanged by the update).
inline const QByteArray OldProgram = "old program build 4.10\n";
inline const QByteArray NewProgram = "new program build 4.11\n";
inline const QByteArray OldCatalogue = "old catalogue\n";
inline const QByteArray NewCatalogue = "new catalogue with more templates\n";
inline const QByteArray Readme = "read me\n";

struct TUpdateWorld {
    QTemporaryDir appTemp, sourceTemp, releaseTemp;
    QString AppDir, ReleaseDir;
    std::unique_ptr<TTestHttpServer> Server;

    // Makes the installed program and a release of version with the new files.
    explicit TUpdateWorld(const QString& version = "4.11")
    {
        AppDir = appTemp.path() + "/";
        ReleaseDir = releaseTemp.path() + "/";
        WriteFile(AppDir + "coriva", OldProgram);
        WriteFile(AppDir + "catalogo/modelli.txt", OldCatalogue);
        WriteFile(AppDir + "leggimi.txt", Readme);
        Publish(version);
        Server = std::make_unique<TTestHttpServer>(ReleaseDir);
    }

    void Publish(const QString& version, const QByteArray& privatePem = MakerKeys().PrivatePem)
    {
        const QString src = sourceTemp.path() + "/";
        WriteFile(src + "coriva", NewProgram);
        QFile::setPermissions(src + "coriva", QFile::permissions(src + "coriva") | QFileDevice::ExeOwner);
        WriteFile(src + "modelli.txt", NewCatalogue);
        WriteFile(src + "leggimi.txt", Readme);
        TReleaseRequest r;
        r.PrivatePem = privatePem;
        r.Version = version;
        r.OutDir = ReleaseDir;
        r.Files = {{src + "coriva", "coriva"}, {src + "modelli.txt", "catalogo/modelli.txt"},
                   {src + "leggimi.txt", "leggimi.txt"}};
        WriteRelease(r);
    }

    QString ControlUrl() const { return Server->Url("update.inf"); }

    // The installed program is exactly the old one and nothing is staged.
    void ExpectIntact() const
    {
        EXPECT_EQ(ReadFile(AppDir + "coriva"), OldProgram);
        EXPECT_EQ(ReadFile(AppDir + "catalogo/modelli.txt"), OldCatalogue);
        EXPECT_EQ(ReadFile(AppDir + "leggimi.txt"), Readme);
        EXPECT_FALSE(QFileInfo::exists(update_apply::StagingDir(AppDir)));
    }
};

} // namespace update_test

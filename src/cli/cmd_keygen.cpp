// coriva-cli keygen --private FILE [--public FILE]: makes the maker's Ed25519
// key pair for signing updates. The private key goes to FILE (readable by
// its owner only; an existing file is never overwritten); the public key is
// printed, and written to the --public file when given, in the form the
// program takes on the command line (--key) and builds in as its trust anchor.
#include <ostream>

#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

#include "cli/cli.h"
#include "maintenance/signature.h"

namespace cli {

int CommandKeygen(const Args& args, std::ostream& out, std::ostream& err)
{
    std::string privatePath, publicPath;
    for (std::size_t i = 0; i < args.size(); ++i) {
        if (args[i] == "--private")
            privatePath = TakeValue(args, i);
        else if (args[i] == "--public")
            publicPath = TakeValue(args, i);
        else
            throw UsageError("unexpected argument '" + args[i] + "'");
    }
    if (privatePath.empty())
        throw UsageError("missing --private FILE");
    const QString privateFile = QString::fromStdString(privatePath);
    if (QFileInfo::exists(privateFile)) {
        err << "coriva-cli keygen: " << privatePath << " exists; it is not overwritten\n";
        return ExitFailure;
    }
    const TKeyPair pair = signature::GenerateKeyPair();

    // Written whole with owner-only permissions from the first byte.
    const QString temp = privateFile + ".tmp";
    QFile f(temp);
    if (!f.open(QIODevice::WriteOnly | QIODevice::NewOnly, QFileDevice::ReadOwner | QFileDevice::WriteOwner)
        || f.write(pair.PrivatePem) != pair.PrivatePem.size() || !f.flush()) {
        f.close();
        QFile::remove(temp);
        err << "coriva-cli keygen: cannot write " << privatePath << "\n";
        return ExitFailure;
    }
    f.close();
    if (!QFile::rename(temp, privateFile)) {
        QFile::remove(temp);
        err << "coriva-cli keygen: cannot write " << privatePath << "\n";
        return ExitFailure;
    }
    if (!publicPath.empty()) {
        QSaveFile pub(QString::fromStdString(publicPath));
        const QByteArray line = pair.PublicKey + "\n";
        if (!pub.open(QIODevice::WriteOnly) || pub.write(line) != line.size() || !pub.commit()) {
            err << "coriva-cli keygen: cannot write " << publicPath << "\n";
            return ExitFailure;
        }
    }
    out << "private key: " << privatePath << " (keep it secret, off the update server)\n"
        << "public key: " << pair.PublicKey.toStdString() << "\n";
    return ExitOk;
}

} // namespace cli

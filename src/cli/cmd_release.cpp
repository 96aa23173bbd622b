// coriva-cli release --key PRIVATE_KEY --version MAJOR.MINOR [--valid-days N] --out DIR FILE...
// publishes an update: writes into DIR the files, update.inf (names, sizes,
// SHA-256 digests, dates, the version for the program's check and the last
// day the file is valid, N days from today, 30 by default) and its
// signature update.inf.sig. Each FILE goes to the program folder under its
// own name, or under NAME when given as FILE=NAME (NAME may hold folders,
// "/" separated).
#include <ostream>

#include <QFile>
#include <QFileInfo>

#include "cli/cli.h"
#include "maintenance/signature.h"
#include "maintenance/update_release.h"

namespace cli {

int CommandRelease(const Args& args, std::ostream& out, std::ostream& err)
{
    std::string keyPath, version, outDir, validDays;
    std::vector<std::string> files;
    for (std::size_t i = 0; i < args.size(); ++i) {
        if (args[i] == "--key")
            keyPath = TakeValue(args, i);
        else if (args[i] == "--version")
            version = TakeValue(args, i);
        else if (args[i] == "--valid-days")
            validDays = TakeValue(args, i);
        else if (args[i] == "--out")
            outDir = TakeValue(args, i);
        else if (!args[i].empty() && args[i][0] == '-')
            throw UsageError("unknown option " + args[i]);
        else
            files.push_back(args[i]);
    }
    if (keyPath.empty())
        throw UsageError("missing --key PRIVATE_KEY");
    if (version.empty())
        throw UsageError("missing --version MAJOR.MINOR");
    if (outDir.empty())
        throw UsageError("missing --out DIR");
    if (files.empty())
        throw UsageError("missing FILE");

    TReleaseRequest request;
    QFile key(QString::fromStdString(keyPath));
    if (!key.open(QIODevice::ReadOnly)) {
        err << "coriva-cli release: cannot read " << keyPath << "\n";
        return ExitFailure;
    }
    request.PrivatePem = key.readAll();
    request.Version = QString::fromStdString(version);
    if (!validDays.empty()) {
        bool ok = false;
        request.ValidDays = QString::fromStdString(validDays).toInt(&ok);
        if (!ok || request.ValidDays < 0)
            throw UsageError("--valid-days needs a number of days");
    }
    request.OutDir = QString::fromStdString(outDir);
    for (const std::string& a : files) {
        TReleaseFile f;
        f.Source = QString::fromStdString(a);
        const std::size_t eq = a.rfind('=');
        if (eq != std::string::npos && !QFileInfo::exists(f.Source)) {
            f.Source = QString::fromStdString(a.substr(0, eq));
            f.Name = QString::fromStdString(a.substr(eq + 1));
        } else {
            f.Name = QFileInfo(f.Source).fileName();
        }
        request.Files.push_back(f);
    }
    try {
        const TUpdateControlFile control = WriteRelease(request);
        for (const TUpdateFile& f : control.Files)
            out << f.Name.toStdString() << "  " << f.Size << " bytes  sha256 " << f.Sha256.toStdString() << "\n";
        out << "version " << version << ": update.inf and update.inf.sig written to " << outDir << "\n";
        return ExitOk;
    } catch (const Exception& e) {
        err << "coriva-cli release: " << e.ClassName() << ": " << e.Message() << "\n";
        return ExitFailure;
    }
}

} // namespace cli

#pragma once
// The maker's side of an update: a release folder with update.inf (names,
// sizes, SHA-256 digests, dates of the files), its signature update.inf.sig
// and the files themselves, ready to be put on the update server as they are.
#include <vector>

#include <QByteArray>
#include <QString>

#include "maintenance/update_control_file.h"

struct TReleaseFile {
    QString Source;  // file to publish
    QString Name;    // its path inside the program folder ("/" separated)
};

struct TReleaseRequest {
    QByteArray PrivatePem;            // the maker's private key
    QString Version;                  // MAJOR.MINOR (parts up to 65535), also [custom] validateparam
    int ValidDays = 30;               // the control file expires this many days after today
    QString OutDir;                   // created when missing
    std::vector<TReleaseFile> Files;
};

// Writes the release folder (each file whole: temporary file, then rename)
// and returns the control file written. Throws EUpdateError on a bad
// version, name or file, ESignatureError on a bad key.
TUpdateControlFile WriteRelease(const TReleaseRequest& request);

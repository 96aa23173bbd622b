#pragma once
// The update component TWebUpdate: fetches the signed control file update.inf
// from the update address, asks the program (custom validation event) whether
// the offered version is wanted, downloads the files that differ from the
// installed ones into the staging folder, verifies each against the size and
// SHA-256 digest the control file lists, and on an accepted restart hands
// over to the updater program (AppDir + "coriva-updater"), which replaces the
// files once the program has ended and starts it again.
//
// Nothing is trusted before it is verified: the control file's Ed25519
// signature (update.inf.sig) is checked with the maker's public key before
// the file is read; a file whose size or digest differs is refused and the
// whole staging folder is removed. Addresses must be HTTPS; plain HTTP is
// accepted only for a loopback host.
//
// The transfers wait in a local event loop, so window messages keep being
// processed while the check runs. Every run is recorded in AppDir + "WUPDATE.LOG".
#include "maintenance/update_key.h"
#include <functional>
#include <memory>

#include <QByteArray>
#include <QIODevice>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QUrl>

#include "app/version.h"
#include "maintenance/update_control_file.h"

class QNetworkAccessManager;
class QNetworkReply;
class TXmlSettings;

// The update address may be set in CORIVA.XML; its built-in default.
inline constexpr const char* UpdateUrlKey = "SETUP\\UPDATEURL";
inline constexpr const char* DefaultUpdateUrl = "https://aggiornamenti.coriva.it/coriva/update.inf";
// An older key of CORIVA.XML that once named the public key. The key that
// verifies what the program runs is built in: this setting is never read
// (it is left in the file as it stands).
inline constexpr const char* UpdateKeyKey = "SETUP\\UPDATEKEY";

struct TUpdateSettings {
    QString Url = QString::fromLatin1(DefaultUpdateUrl);               // address of update.inf
    QByteArray PublicKey = QByteArray(DefaultUpdatePublicKey);         // base64, always the built-in key
};

// SETUP\UPDATEURL from the settings store (missing or empty: the default);
// the public key is always the built-in one, whatever the file says.
TUpdateSettings UpdateSettingsFrom(const TXmlSettings& settings);

// HTTPS with a host, or HTTP to a loopback host (127.0.0.0/8, ::1, localhost).
bool IsAllowedUpdateAddress(const QUrl& url);

// Status codes of the status event.
enum TUpdateStatusCode : int {
    usConnecting = 1,
    usFileNotFound = 2,      // a file (control file or listed file) not found on the server
    usDownloading = 3,
    usNoNewVersion = 4,      // nothing newer than what is installed
    usStaged = 5,            // all files downloaded and verified
    usConnectionError = 6,   // no connection, timeout, HTTP error
    usRefused = 7,           // missing or bad signature, invalid control file, file that differs
    usNotApplied = 8,        // the program did not want the update, or declined the restart
    usAddressNotAllowed = 9,
    usRestarting = 10,
    usLocalError = 11,       // staging folder or updater program unusable
    usAvailable = 12,        // check only: a newer version is there, nothing downloaded
    usCancelled = 13,        // the person stopped the check
};

enum class TUpdateOutcome {
    Failed,         // nothing staged; the status event told why
    NotAllowed,     // the custom validation said no
    NoNewVersion,   // every listed file equals the installed one
    Available,      // check only: files to download, none downloaded
    Staged,         // verified files staged, restart not accepted (or not possible)
    Restarting,     // the updater is started and the program asked to end
};

class TWebUpdate : public QObject {
    Q_OBJECT
public:
    explicit TWebUpdate(QObject* parent = nullptr);
    ~TWebUpdate() override;

    // ---- settings given by the program
    QString URL;                          // address of update.inf
    QString UserName, Password;           // empty: no authentication
    QString Agent = "TWebUpdate";         // identification sent to the server (User-Agent)
    QString LogFileName = "WUPDATE.LOG";  // in the program folder
    // The control file's dates are always dd/mm/yyyy and its times hh:nn;
    // downloads always go to the staging folder under AppDir, never to the
    // system's temporary folder.
    QByteArray PublicKey;                 // the maker's key (base64)
    QString AppDir;                       // program folder, with or without a trailing "/"
    QString UpdaterProgram;               // default AppDir + "coriva-updater"
    QString RestartProgram;               // default: this program's executable
    int TransferTimeoutMs = 30000;        // per transfer without progress
    int TransferDeadlineMs = 300000;      // per transfer in all, however slowly the bytes come
    // The program's own version; the release recorded in the program folder
    // (update_apply::ReadInstalledRelease) counts when it is higher. Only a
    // control file offering a strictly newer version is taken.
    QString InstalledVersion = QString::fromLatin1(ProgramVersion);
    bool CheckOnly = false;               // stop after the decision: download nothing

    // ---- events
    std::function<void(const QString& text, int status, int error)> OnStatus;
    std::function<void(const QString& file, qint64 done, qint64 size)> OnFileProgress;
    std::function<void(const QString& msg, const QString& param, bool& allow)> OnCustomValidate;
    std::function<void(bool& allow)> OnAppRestart;
    // How the updater is started and the program ended (tests record instead).
    std::function<bool(const QString& program, const QStringList& args, const QString& workingDir)> StartProgram;
    std::function<void()> Terminate;

    // Runs one update check. Returns when it has finished. An exception
    // raised by an event handler ends the run (staging removed) and is
    // passed on to the caller.
    TUpdateOutcome DoUpdate();

    // Stops a running check (from an event handler or a window message
    // processed while it waits): the transfer under way is aborted, nothing
    // stays staged, and DoUpdate returns Failed with the status "Verifica
    // annullata.". Without a running check: nothing.
    void Cancel();
    bool Cancelled() const { return m_cancel; }

    // After DoUpdate: the verified control file (empty when none) and the
    // names of the files staged or, with CheckOnly, to be downloaded.
    const TUpdateControlFile& ControlFile() const { return m_control; }
    const QStringList& Files() const { return m_files; }

    // The program folder with a trailing "/".
    QString ProgramDir() const;

private:
    struct Transfer;
    bool get(const QUrl& url, QIODevice& sink, qint64 limit, const QString& progressName, Transfer& result);
    void status(const QString& text, int code, int error = 0);
    void log(const QString& line);
    TUpdateOutcome fail(const QString& text, int code, int error = 0);
    TUpdateOutcome run();

    std::unique_ptr<QNetworkAccessManager> m_net;
    QNetworkReply* m_reply = nullptr;  // the transfer under way
    bool m_cancel = false;
    bool m_running = false;
    TUpdateControlFile m_control;
    QByteArray m_controlText;    // update.inf as verified, staged beside the files
    QByteArray m_signatureText;  // its signature
    QStringList m_files;
};

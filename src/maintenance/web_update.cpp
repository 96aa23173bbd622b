/*
 * Fetches a signed control file, decides whether its release should be installed, and stages the
 * files that differ so a separate updater program can replace them. DoUpdate sets up the state of
 * one check and hands over to run, which goes through the stages in order: address and key,
 * control file and signature, version, downloads, plan, restart. Every download goes through get,
 * which waits in a local event loop, so handlers and Cancel can run in the middle of a check;
 * Cancel reaches it through m_cancel and m_reply. Leaving through fail deletes the staging folder,
 * so a half-finished download is never taken for a complete one.
 */
#include "maintenance/web_update.h"

#include <QAuthenticator>
#include <QBuffer>
#include <QCoreApplication>
#include <QDate>
#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QHostAddress>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QProcess>
#include <QSaveFile>
#include <QTimer>

#include "app/xml_settings.h"
#include "maintenance/signature.h"
#include "maintenance/update_apply.h"
#include "maintenance/version_rule.h"
#include "text/cp1252.h"
#include "platform/platform.h"

namespace {

// The settings hold Windows-1252 bytes, so they are converted to UTF-8 before Qt reads them. A
// missing value and one made only of blanks both come back empty, and the caller treats them
// alike.
QString fromCp(const std::optional<std::string>& value)
{
    return value ? QString::fromStdString(text::Cp1252ToUtf8(*value)).trimmed() : QString();
}

// Each part of a relative name percent-encoded, so that "#", "?" or blanks
// in a file name cannot change the address.
QString encodedPath(const QString& name)
{
    // The name is split first because toPercentEncoding would encode the "/" too. For example
    // "doc/a#1.txt" becomes "doc/a%231.txt", with the folder separator intact.
    QStringList parts;
    for (const QString& p : name.split('/'))
        parts << QString::fromLatin1(QUrl::toPercentEncoding(p));
    return parts.join('/');
}

} // namespace

// An absent or blank address leaves the default of TUpdateSettings in place, so clearing the
// setting does not switch the address off.
TUpdateSettings UpdateSettingsFrom(const TXmlSettings& settings)
{
    TUpdateSettings s;
    const QString url = fromCp(settings.ReadValue(UpdateUrlKey));
    if (!url.isEmpty())
        s.Url = url;
    // SETUP\UPDATEKEY is deliberately not read: a line in a file the person
    // can write must not decide which signatures the program trusts.
    return s;
}

// HTTPS is accepted for any host, plain HTTP only for this machine. Both the control file address
// and every redirect target go through this rule.
bool IsAllowedUpdateAddress(const QUrl& url)
{
    if (!url.isValid() || url.host().isEmpty())
        return false;
    const QString scheme = url.scheme().toLower();
    if (scheme == "https")
        return true;
    if (scheme != "http")
        return false;
    const QString host = url.host().toLower();
    if (host == "localhost")
        return true;
    QHostAddress address;
    return address.setAddress(host) && address.isLoopback();
}

// What one call of get reports. While the transfer runs, errorText also serves as a flag: a text
// already set marks a failure with a known cause, which the later checks must not relabel as a
// timeout.
struct TWebUpdate::Transfer {
    bool ok = false;
    bool cancelled = false;
    bool notFound = false;
    bool tooLarge = false;
    // Stays 0 when no HTTP status arrived, for instance when the connection failed; callers then
    // report networkError instead.
    int httpStatus = 0;
    int networkError = 0;
    QString errorText;
};

TWebUpdate::TWebUpdate(QObject* parent) : QObject(parent) {}
TWebUpdate::~TWebUpdate() = default;

// The result uses "/" and ends with one, because callers append file names to it directly and the
// update_apply path functions require it.
QString TWebUpdate::ProgramDir() const
{
    QString dir = AppDir.isEmpty() ? QCoreApplication::applicationDirPath() : AppDir;
    dir = QDir::fromNativeSeparators(dir);
    if (!dir.endsWith('/'))
        dir += '/';
    return dir;
}

void TWebUpdate::log(const QString& line) { update_apply::AppendLog(ProgramDir(), line, LogFileName); }

// The line is logged before the handler runs, so the log keeps it even when the handler throws and
// so ends the check.
void TWebUpdate::status(const QString& text, int code, int error)
{
    log(QString("status %1: %2").arg(code).arg(text));
    if (OnStatus)
        OnStatus(text, code, error);
}

// Common exit for a failed or cancelled check. It removes the whole staging folder, plan and
// verified files included, so the next check downloads everything again. Where the staged files
// must survive, run calls status and returns by itself.
TUpdateOutcome TWebUpdate::fail(const QString& text, int code, int error)
{
    QDir(update_apply::StagingDir(ProgramDir())).removeRecursively();
    m_files.clear();
    status(text, code, error);
    return TUpdateOutcome::Failed;
}

// Downloads url into sink and returns only when the transfer has ended. At most limit bytes are
// ever written to sink. On failure sink may hold a partial body, so callers use its content only
// when the result is true.
bool TWebUpdate::get(const QUrl& url, QIODevice& sink, qint64 limit, const QString& progressName, Transfer& result)
{
    result = Transfer();
    QNetworkRequest request(url);
    request.setHeader(QNetworkRequest::UserAgentHeader, Agent);
    request.setRawHeader("Accept-Language", "it");
    // With this policy Qt holds each redirect until redirectAllowed is emitted, which gives the
    // handler below the chance to refuse it.
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::UserVerifiedRedirectPolicy);
    request.setMaximumRedirectsAllowed(5);
    request.setTransferTimeout(TransferTimeoutMs);
    request.setAttribute(QNetworkRequest::CacheLoadControlAttribute, QNetworkRequest::AlwaysNetwork);

    // A Cancel made between two transfers finds no reply to abort; this test keeps the next
    // request from starting.
    if (m_cancel) {
        result.cancelled = true;
        result.errorText = QStringLiteral("cancelled");
        return false;
    }
    QNetworkReply* reply = m_net->get(request);
    m_reply = reply;
    QEventLoop loop;
    qint64 received = 0;
    // The transfer timeout above restarts with every byte; this one does not.
    bool deadlinePassed = false;
    // Refusing a redirect aborts the reply, which Qt reports with the same error code as a
    // timeout. This flag tells the two apart afterwards.
    bool redirectRefused = false;
    QTimer deadline;
    deadline.setSingleShot(true);
    connect(&deadline, &QTimer::timeout, reply, [&, reply] {
        deadlinePassed = true;
        reply->abort();
    });
    deadline.start(TransferDeadlineMs);
    // The target is compared with the address first asked for, not with the previous hop. From
    // HTTPS even a redirect to HTTP on localhost is refused, while HTTP on localhost may move up
    // to HTTPS.
    connect(reply, &QNetworkReply::redirected, reply, [&, reply](const QUrl& target) {
        // A redirect must obey the same address rule and never step down to HTTP.
        if (IsAllowedUpdateAddress(target) && !(url.scheme() == "https" && target.scheme() != "https")) {
            emit reply->redirectAllowed();
        } else {
            redirectRefused = true;
            reply->abort();
        }
    });
    // The size is tested before writing: with limit 100 and 90 bytes received, a chunk of 20 makes
    // 110, so the transfer is aborted and none of that chunk reaches sink.
    connect(reply, &QNetworkReply::readyRead, &loop, [&, reply] {
        const QByteArray chunk = reply->readAll();
        received += chunk.size();
        if (received > limit) {
            result.tooLarge = true;
            reply->abort();
            return;
        }
        if (sink.write(chunk) != chunk.size()) {
            // The text is stored before the abort, so the checks after the loop keep this cause,
            // such as a full disk, instead of reporting a timeout.
            result.errorText = sink.errorString();
            reply->abort();
        }
    });
    // Handlers get limit as the total, which for a file is the size in the signed control file,
    // not the length the server announces. Transfers without a progress name, the control file and
    // its signature, report nothing.
    connect(reply, &QNetworkReply::downloadProgress, &loop, [&](qint64 done, qint64) {
        if (!progressName.isEmpty() && OnFileProgress)
            OnFileProgress(progressName, done, limit);
    });
    connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
    // If the reply has already finished, its signal will not come again and the loop would wait
    // forever.
    if (!reply->isFinished())
        loop.exec();
    deadline.stop();
    m_reply = nullptr;
    // Cancel is tested first because its abort looks just like a timeout in the reply's error
    // code.
    if (m_cancel) {
        result.cancelled = true;
        result.errorText = QStringLiteral("cancelled");
    } else if (deadlinePassed
               || (reply->error() == QNetworkReply::OperationCanceledError && !redirectRefused
                   && !result.tooLarge && result.errorText.isEmpty())) {
        // The reply was aborted by one of the two timeouts (Qt calls the
        // transfer timeout "operation cancelled").
        result.errorText = QString::fromUtf8("il server non ha risposto in tempo");
    }

    // Whatever was left unread when the transfer ended.
    if (!result.tooLarge && result.errorText.isEmpty() && reply->bytesAvailable() > 0) {
        // These bytes count towards the same limit, so a body that ends in this last read cannot
        // exceed it either.
        const QByteArray chunk = reply->readAll();
        received += chunk.size();
        if (received > limit)
            result.tooLarge = true;
        else if (sink.write(chunk) != chunk.size())
            result.errorText = sink.errorString();
    }
    result.httpStatus = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    result.networkError = static_cast<int>(reply->error());
    // Set apart from other failures so that callers can name the missing file; for the signature
    // it means the control file is unsigned.
    result.notFound = result.httpStatus == 404 || result.httpStatus == 410
                      || reply->error() == QNetworkReply::ContentNotFoundError;
    if (result.errorText.isEmpty() && reply->error() != QNetworkReply::NoError)
        result.errorText = reply->errorString();
    // A status of 0 is accepted when Qt reports no error; otherwise only 200 to 299 counts as
    // success.
    result.ok = !result.tooLarge && result.errorText.isEmpty() && reply->error() == QNetworkReply::NoError
                && (result.httpStatus == 0 || (result.httpStatus >= 200 && result.httpStatus < 300));
    // Reached only when no earlier step left a text, for instance for a status outside 200 to 299
    // that Qt did not report as an error.
    if (!result.ok && result.errorText.isEmpty())
        result.errorText = result.tooLarge ? QString("more data than expected") : QString("HTTP %1").arg(result.httpStatus);
    reply->deleteLater();
    return result.ok;
}

// Does nothing outside a check. The flag covers the moments without a transfer, and the abort ends
// one in progress at once instead of waiting for its timeout. run then turns the flag into the
// outcome.
void TWebUpdate::Cancel()
{
    if (!m_running)
        return;
    m_cancel = true;
    if (m_reply)
        m_reply->abort();
}

TUpdateOutcome TWebUpdate::DoUpdate()
{
    // Clears a cancel left from an earlier check, which would otherwise stop this one at its first
    // transfer.
    m_cancel = false;
    m_running = true;
    // The destructor clears m_running on every way out, including an exception from a handler.
    struct TRunningFlag {
        bool& flag;
        ~TRunningFlag() { flag = false; }
    } runningFlag{m_running};
    m_control = TUpdateControlFile();
    m_files.clear();
    m_net = std::make_unique<QNetworkAccessManager>();
    // Credentials only when the program gives some (it gives none); they travel
    // only to the allowed addresses, so over HTTPS or on this machine.
    connect(m_net.get(), &QNetworkAccessManager::authenticationRequired, this,
            [this](QNetworkReply*, QAuthenticator* auth) {
                // Leaving auth untouched makes Qt give up the request with an authentication
                // error, which ends as a normal connection failure.
                if (UserName.isEmpty())
                    return;
                auth->setUser(UserName);
                auth->setPassword(Password);
            });
    log("update check started: " + URL);
    try {
        const TUpdateOutcome outcome = run();
        m_net.reset();
        return outcome;
    } catch (...) {
        // An event handler stopped the check: nothing of this run stays staged.
        m_net.reset();
        // With a journal present the staging folder also holds backup/, the replaced files needed
        // for the rollback, so it is kept.
        if (!QFileInfo::exists(update_apply::JournalPath(ProgramDir())))
            QDir(update_apply::StagingDir(ProgramDir())).removeRecursively();
        m_files.clear();
        log("update check stopped by an error");
        throw;
    }
}

TUpdateOutcome TWebUpdate::run()
{
    const QString appDir = ProgramDir();
    // In strict mode a malformed address becomes invalid instead of being repaired, and the next
    // test refuses it.
    const QUrl controlUrl(URL, QUrl::StrictMode);
    if (!IsAllowedUpdateAddress(controlUrl))
        return fail("Indirizzo di aggiornamento non ammesso: serve un indirizzo HTTPS.", usAddressNotAllowed);
    try {
        // Called only for its exception: an unusable key is reported as such before anything is
        // downloaded, not later as a bad signature.
        signature::DecodePublicKey(PublicKey);
    } catch (const ESignatureError& e) {
        log(QString::fromStdString(e.Message()));
        return fail("Aggiornamento rifiutato: la chiave pubblica del produttore non è valida.", usRefused);
    }
    // Returns without fail, which would delete the backups that the rollback at the next program
    // start needs.
    if (QFileInfo::exists(update_apply::JournalPath(appDir))) {
        status("Un aggiornamento precedente non è stato completato: riavviare il programma.", usLocalError);
        return TUpdateOutcome::Failed;
    }
    // An update staged earlier but never applied is dropped here too. From now on a plan in this
    // folder can only come from this check.
    QDir(update_apply::StagingDir(appDir)).removeRecursively();

    status("Connessione al server degli aggiornamenti in corso...", usConnecting);
    Transfer t;
    QBuffer controlText;
    controlText.open(QIODevice::WriteOnly);
    if (!get(controlUrl, controlText, TUpdateControlFile::MaxControlFileSize, QString(), t)) {
        if (t.cancelled)
            return fail("Verifica annullata.", usCancelled);
        if (t.notFound)
            return fail("File non trovato sul server: update.inf", usFileNotFound, t.httpStatus);
        log("update.inf: " + t.errorText);
        // The handler gets the HTTP status when there is one, such as 503, and Qt's network error
        // number otherwise.
        return fail("Impossibile contattare il server degli aggiornamenti (" + t.errorText + ").", usConnectionError,
                    t.httpStatus ? t.httpStatus : t.networkError);
    }
    QBuffer sigText;
    sigText.open(QIODevice::WriteOnly);
    QUrl sigUrl = controlUrl;
    // Only the path changes, so "/rel/update.inf" becomes "/rel/update.inf.sig" on the same host,
    // with any query kept.
    sigUrl.setPath(controlUrl.path() + ".sig");
    if (!get(sigUrl, sigText, 4096, QString(), t)) {
        if (t.cancelled)
            return fail("Verifica annullata.", usCancelled);
        if (t.notFound)
            return fail("Aggiornamento rifiutato: il file di controllo non è firmato.", usRefused, t.httpStatus);
        return fail("Impossibile contattare il server degli aggiornamenti (" + t.errorText + ").", usConnectionError,
                    t.httpStatus ? t.httpStatus : t.networkError);
    }
    // The bytes are kept exactly as received: the updater verifies the signature again, and text
    // written anew from the parsed object could differ from what was signed.
    m_controlText = controlText.data();
    m_signatureText = sigText.data();
    // This comes before Parse, so the parser only ever sees text signed with the maker's key.
    if (!signature::Verify(PublicKey, controlText.data(), sigText.data()))
        return fail("Aggiornamento rifiutato: la firma del file di controllo non è valida.", usRefused);
    try {
        m_control = TUpdateControlFile::Parse(controlText.data());
    } catch (const EUpdateError& e) {
        log(QString::fromStdString(e.Message()));
        return fail("Aggiornamento rifiutato: il file di controllo non è valido.", usRefused);
    }
    log("control file verified: version " + m_control.Version + ", valid until " + m_control.Expires);
    // A signed file stays signed forever: past its date it is not taken, so
    // an old release cannot be served again.
    const QDate expires = QDate::fromString(m_control.Expires, "dd/MM/yyyy");
    // The expiry day itself still counts: a file expiring today is accepted, one that expired
    // yesterday is refused. The day is taken from this computer's clock.
    if (!expires.isValid() || expires < QDate::currentDate()) {
        log("control file expired on " + m_control.Expires);
        return fail("Aggiornamento rifiutato: il file di controllo è scaduto.", usRefused);
    }

    // The program's decision on the offered version.
    bool allow = true;
    // The handler can only forbid: allow starts true, and the version rule below applies even if
    // it stays so.
    if (m_control.HasCustom && OnCustomValidate)
        OnCustomValidate(m_control.ValidateMsg, m_control.ValidateParam, allow);
    if (m_cancel)
        return fail("Verifica annullata.", usCancelled);
    if (!allow) {
        status("Aggiornamento non eseguito.", usNotApplied);
        return TUpdateOutcome::NotAllowed;
    }

    // The component's own rule, whatever the program decided: only a release
    // newer than the installed one (never an older one offered again).
    TVersionNumber offered, installed;
    ParseReleaseVersion(m_control.Version.toStdString(), offered);  // checked by Parse
    ParseReleaseVersion(InstalledVersion.toStdString(), installed);
    TVersionNumber recorded;
    // The higher of the two versions counts. With InstalledVersion 4.10 and 4.11 recorded, an
    // offered 4.11 is not newer and is not installed again; a missing or malformed record is
    // ignored.
    if (ParseReleaseVersion(update_apply::ReadInstalledRelease(appDir).toStdString(), recorded)
        && VersionLess(installed, recorded))
        installed = recorded;
    if (!VersionLess(installed, offered)) {
        log(QString("release %1 is not newer than the installed %2.%3")
                .arg(m_control.Version).arg(installed.Major).arg(installed.Minor));
        status("Nessuna nuova versione disponibile.", usNoNewVersion);
        return TUpdateOutcome::NoNewVersion;
    }

    // The component's own decision: the files that differ from the installed ones.
    std::vector<const TUpdateFile*> wanted;
    // The cheap tests come first, so a file is hashed only when its size already matches. wanted
    // points into m_control.Files, which must therefore stay unchanged until the downloads are
    // done.
    for (const TUpdateFile& f : m_control.Files) {
        const QString installed = appDir + f.Name;
        const QFileInfo info(installed);
        if (!info.isFile() || info.size() != f.Size || update_apply::FileSha256(installed) != f.Sha256)
            wanted.push_back(&f);
    }
    for (const TUpdateFile* f : wanted)
        m_files << f->Name;
    // A higher version number whose files are all identical to the installed ones ends here, with
    // nothing staged.
    if (wanted.empty()) {
        status("Nessuna nuova versione disponibile.", usNoNewVersion);
        return TUpdateOutcome::NoNewVersion;
    }
    // Up to this point the control file and signature are held only in memory, so a check-only run
    // leaves no staged files behind.
    if (CheckOnly) {
        status(QString("È disponibile un aggiornamento: %1 file da scaricare.").arg(wanted.size()), usAvailable);
        return TUpdateOutcome::Available;
    }

    // Download into the staging folder; each file is verified before it is kept.
    const QString filesDir = update_apply::StagedFilesDir(appDir);
    if (!QDir().mkpath(filesDir))
        return fail("Impossibile preparare la cartella dell'aggiornamento.", usLocalError);
    // The partial file lies outside files/ but inside the same staging folder, so an unverified
    // download never appears among the staged files and can be moved there by a rename.
    const QString partPath = update_apply::StagingDir(appDir) + "download.part";
    std::vector<TPlanEntry> plan;
    for (const TUpdateFile* f : wanted) {
        status("Scaricamento di " + f->Name + " in corso...", usDownloading);
        QFile part(partPath);
        if (!part.open(QIODevice::WriteOnly | QIODevice::Truncate))
            return fail("Impossibile preparare la cartella dell'aggiornamento.", usLocalError);
        // The name is resolved against the control file's own folder: with "/rel/update.inf", the
        // name "doc/a b.txt" gives "/rel/doc/a%20b.txt".
        QUrl fileUrl = controlUrl.resolved(QUrl(encodedPath(f->Name), QUrl::TolerantMode));
        // The signed size is the limit, so a longer body is cut off during the transfer; a shorter
        // one is caught by the size test below.
        const bool ok = get(fileUrl, part, f->Size, f->Name, t);
        // Closing flushes the data before size and hash are read from disk, and lets the file be
        // renamed or deleted on Windows.
        part.close();
        if (!ok) {
            if (t.cancelled)
                return fail("Verifica annullata.", usCancelled);
            if (t.notFound)
                return fail("File non trovato sul server: " + f->Name, usFileNotFound, t.httpStatus);
            if (t.tooLarge)
                return fail("Aggiornamento rifiutato: il file " + f->Name + " non corrisponde al file di controllo.",
                            usRefused);
            return fail("Impossibile scaricare " + f->Name + " (" + t.errorText + ").", usConnectionError,
                        t.httpStatus ? t.httpStatus : t.networkError);
        }
        if (QFileInfo(partPath).size() != f->Size || update_apply::FileSha256(partPath) != f->Sha256) {
            log("refused " + f->Name + ": size or SHA-256 differs");
            return fail("Aggiornamento rifiutato: il file " + f->Name + " non corrisponde al file di controllo.",
                        usRefused);
        }
        const QString staged = filesDir + f->Name;
        // The name may contain folders, which must exist before the rename. QFile::rename does not
        // overwrite, so a name listed twice fails here.
        if (!QDir().mkpath(QFileInfo(staged).absolutePath()) || !QFile::rename(partPath, staged))
            return fail("Impossibile preparare la cartella dell'aggiornamento.", usLocalError);
        log("verified " + f->Name);
        plan.push_back({f->Name, f->Size, f->Sha256, f->Executable});
    }
    // The release's version, then the plan, written whole and last: the plan
    // is what makes the staged update complete.
    // The signed control file goes with them: the updater applies the plan
    // only once it has verified that file again with its own built-in key.
    QSaveFile controlFile(update_apply::StagedControlPath(appDir));
    QSaveFile signatureFile(update_apply::StagedSignaturePath(appDir));
    QSaveFile releaseFile(update_apply::StagedReleasePath(appDir));
    QSaveFile planFile(update_apply::PlanPath(appDir));
    // The chain stops at the first failure, so the plan is committed only after the other three
    // files are in place. commit also reports earlier write errors.
    if (!controlFile.open(QIODevice::WriteOnly) || controlFile.write(m_controlText) < 0 || !controlFile.commit()
        || !signatureFile.open(QIODevice::WriteOnly) || signatureFile.write(m_signatureText) < 0
        || !signatureFile.commit()
        || !releaseFile.open(QIODevice::WriteOnly) || releaseFile.write(m_control.Version.toLatin1() + "\n") < 0
        || !releaseFile.commit() || !planFile.open(QIODevice::WriteOnly)
        || planFile.write(update_apply::PlanToText(plan)) < 0 || !planFile.commit())
        return fail("Impossibile preparare la cartella dell'aggiornamento.", usLocalError);
    // Catches a cancel that came too late to abort the last transfer; fail then removes the
    // finished plan as well.
    if (m_cancel)
        return fail("Verifica annullata.", usCancelled);
    status("Aggiornamento scaricato e verificato.", usStaged);

    // Without a handler the answer stays no: the files remain staged and the outcome is Staged.
    bool restart = false;
    if (OnAppRestart)
        OnAppRestart(restart);
    if (!restart) {
        status("Il programma non è stato riavviato: l'aggiornamento non è stato applicato.", usNotApplied);
        return TUpdateOutcome::Staged;
    }
    const QString updater = UpdaterProgram.isEmpty()
        ? appDir + "coriva-updater" + QString::fromLatin1(platform::ExecutableSuffix()) : UpdaterProgram;
    const QString program = RestartProgram.isEmpty() ? QCoreApplication::applicationFilePath() : RestartProgram;
    // The updater gets this process's id so that it can wait for the program to end, since files
    // in use may not be replaceable, and the path of the program to start afterwards.
    const QStringList args = {"--app-dir", appDir, "--wait-pid", QString::number(QCoreApplication::applicationPid()),
                              "--restart", program};
    bool started = false;
    if (QFileInfo(updater).isExecutable())
        started = StartProgram ? StartProgram(updater, args, appDir) : QProcess::startDetached(updater, args, appDir);
    if (!started) {
        log("cannot start " + updater);
        // Reported through status, not fail, so the verified files and the plan stay in place
        // although the updater did not start.
        status("Impossibile avviare il programma di aggiornamento: l'aggiornamento non è stato applicato.",
               usLocalError);
        return TUpdateOutcome::Staged;
    }
    status("Riavvio del programma per completare l'aggiornamento...", usRestarting);
    // When set, this callback replaces the normal quit entirely, and ending the program is then up
    // to it.
    if (Terminate) {
        Terminate();
    } else if (QCoreApplication* app = QCoreApplication::instance()) {
        // The program ends normally (its shutdown saves tables and settings).
        // A quit asked before the main loop runs is ignored (the check may
        // run from the main window's first showing), so ask again until the
        // main loop takes it.
        auto* again = new QTimer(app);
        again->setInterval(100);
        connect(again, &QTimer::timeout, app, [] { QCoreApplication::quit(); });
        connect(app, &QCoreApplication::aboutToQuit, again, &QObject::deleteLater);
        again->start();
        // Queued, so that run can return its outcome before the quit takes effect; it also spares
        // the first 100 ms wait of the timer when the main loop is already running.
        QMetaObject::invokeMethod(app, [] { QCoreApplication::quit(); }, Qt::QueuedConnection);
    }
    return TUpdateOutcome::Restarting;
}

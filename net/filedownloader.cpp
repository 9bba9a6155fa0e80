#include "net/filedownloader.h"

#include "net/guardedrequest.h"
#include "net/proxysettings.h"
#include "net/redirectpolicy.h"
#include "net/resumeplan.h"
#include "net/resumerecord.h"
#include "net/threadnetworkmanager.h"

#include "platform/storage.h"
#include "support/safefile.h"
#include "support/usertext.h"

#include <orlumo/buildconfig.h>

#include <QDateTime>
#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLoggingCategory>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QRandomGenerator>
#include <QTimer>
#include <QUrl>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <initializer_list>
#include <memory>
#include <optional>

namespace {

// Phase changes, for whoever debugs a download (QT_LOGGING_RULES="orlumo.download.debug=true").
// Off by default: the install log gets exactly the lines it always got.
Q_LOGGING_CATEGORY(lcDownload, "orlumo.download", QtWarningMsg)

bool isOneOf(QNetworkReply::NetworkError code,
             std::initializer_list<QNetworkReply::NetworkError> codes)
{
    return std::find(codes.begin(), codes.end(), code) != codes.end();
}

// The failures that end an attempt the next one may mend: the connection, the network, a
// proxy that is away, the server's own trouble. A proxy that wants credentials is not among
// them: it asks again on every retry, so the user hears of it at once.
bool isRetriedFailure(QNetworkReply::NetworkError code)
{
    using E = QNetworkReply;
    return isOneOf(code, {E::ConnectionRefusedError,
                          E::RemoteHostClosedError,
                          E::HostNotFoundError,
                          E::TimeoutError,
                          E::OperationCanceledError,
                          E::SslHandshakeFailedError,
                          E::TemporaryNetworkFailureError,
                          E::NetworkSessionFailedError,
                          E::BackgroundRequestNotAllowedError,
                          E::TooManyRedirectsError,
                          E::InsecureRedirectError,
                          E::UnknownNetworkError,
                          E::ProxyConnectionRefusedError,
                          E::ProxyConnectionClosedError,
                          E::ProxyNotFoundError,
                          E::ProxyTimeoutError,
                          E::UnknownProxyError,
                          E::InternalServerError,
                          E::ServiceUnavailableError,
                          E::UnknownServerError});
}

std::optional<qint64> contentLength(const QNetworkReply &reply)
{
    const QVariant length = reply.header(QNetworkRequest::ContentLengthHeader);
    if (!length.isValid())
        return std::nullopt;
    return length.toLongLong();
}

// The size of the regular file at path, not following a link there; 0 for anything else.
qint64 regularFileSize(const QString &path)
{
    return std::max<qint64>(0, SafeFile::regularFileSize(path));
}

QUrl parsedUrl(const QString &url)
{
    return QUrl(url.trimmed(), QUrl::TolerantMode);
}

} // namespace

FileDownloader::FileDownloader(QObject *parent)
    : QObject(parent), uncachedWrite(platform::writeUncached)
{
}

FileDownloader::~FileDownloader()
{
    releaseReply();
    // What was hashed is in the file, for a later run to continue, however this one ends.
    if (file && file->isOpen())
        (void)writeHeldBytes();
}

const char *FileDownloader::phaseName(Phase phase)
{
    switch (phase) {
    case Phase::Idle:
        return "idle";
    case Phase::Judging:
        return "judging the address";
    case Phase::Requesting:
        return "requesting";
    case Phase::Receiving:
        return "receiving";
    case Phase::RetryPause:
        return "pausing before a retry";
    case Phase::Finished:
        return "finished";
    case Phase::Failed:
        return "failed";
    case Phase::Cancelled:
        return "cancelled";
    }
    return "?";
}

void FileDownloader::setPhase(Phase next)
{
    if (next == phase)
        return;
    qCDebug(lcDownload).nospace() << phaseName(phase) << " -> " << phaseName(next) << ", " << url
                                  << " (attempt " << retryCount + 1 << ", from byte "
                                  << resumeOffset << ")";
    phase = next;
}

void FileDownloader::fail(const QString &message, bool retry)
{
    setPhase(Phase::Failed);
    Q_EMIT errorOccurred(this, message, retry);
}

bool FileDownloader::downloadToFile(const QString &url, const QString &targetFolder, QString &error,
                                    const QString &sha256)
{
    localFailure = false;
    failedStatus = 0;
    if (url.isEmpty()) {
        error = userText(QT_TRANSLATE_NOOP("Messages", "Unexpected error. The URL is empty"));
        return false;
    }
    if (!acceptsUrl(url, true, sha256, error) || !acceptsNamedAddress(url, error))
        return false;
    releaseTransfer();
    setPhase(Phase::Idle);
    targetPath = targetFolder + "/" + targetFileName(url);
    retryCount = 0;
    validator.clear();
    resumeOffset = 0;
    resourceSize = 0;
    receivedDigest.clear();
    receivedBytes = -1;
    expectedSha256 = sha256.trimmed();
    continueEarlierRun(url);
    // A link planted where the download goes is removed as a link: the folder is the
    // launcher's own, and nothing is ever written through a link.
    SafeFile::removeLink(targetPath);
    addressJudged = false;
    return startRequest(url, error);
}

QString FileDownloader::targetFileName(const QString &url)
{
    return parsedUrl(url).fileName(QUrl::FullyDecoded);
}

bool FileDownloader::acceptsMemoryUrl(const QString &url, QString &error)
{
    if (url.isEmpty()) {
        error = userText(QT_TRANSLATE_NOOP("Messages", "Unexpected error. The URL is empty"));
        return false;
    }
    return acceptsUrl(url, false, QString(), error);
}

bool FileDownloader::downloadToMemory(const QString &url, QByteArray *target, QString &error)
{
    if (!acceptsMemoryUrl(url, error) || !acceptsNamedAddress(url, error))
        return false;
    releaseTransfer();
    setPhase(Phase::Idle);
    memory.emplace(target);
    retryCount = 0;
    validator.clear();
    resumeOffset = 0;
    resourceSize = 0;
    targetPath.clear();
    addressJudged = false;
    return startRequest(url, error);
}

// Only the web's own schemes are fetched, and a file over plain HTTP only when its digest can
// prove it (a file:// or ftp:// package, or an unencrypted one without a digest, never runs).
bool FileDownloader::acceptsUrl(const QString &url, bool fileMode, const QString &sha256,
                                QString &error)
{
    const QString scheme = parsedUrl(url).scheme().toLower();
    if (scheme == QLatin1String("https") ||
        (scheme == QLatin1String("http") && (!fileMode || RedirectPolicy::isSha256Hex(sha256))))
        return true;
    error =
        userText(QT_TRANSLATE_NOOP("Messages", "Unexpected error. %1 is neither HTTPS nor plain "
                                               "HTTP with a SHA-256 checksum."),
                 {url});
    qDebug() << "Refusing to download" << url;
    return false;
}

void FileDownloader::cancel()
{
    releaseTransfer();
    removeTarget();
    setPhase(Phase::Cancelled);
}

void FileDownloader::suspend()
{
    const bool keepsAFile = phase != Phase::Cancelled && !targetPath.isEmpty();
    releaseTransfer();
    setPhase(Phase::Cancelled);
    if (!keepsAFile)
        return;
    const QString &path = targetPath;
    const QString recordPath = ResumeRecord::pathFor(path);
    if (SafeFile::statusAt(recordPath).kind == SafeFile::Kind::Regular) {
        qDebug() << "Keeping" << path << "and its resume record for the next run";
        return;
    }
    // Without a record no later run can continue it.
    QFile::remove(path);
}

// What the URL alone tells of the address the referring document named: a URL on the local
// machine from a document that came from elsewhere is never sent.
bool FileDownloader::acceptsNamedAddress(const QString &requestUrl, QString &error) const
{
    QString reason;
    if (RedirectPolicy::allowsNamedAddress(referringUrl, parsedUrl(requestUrl), reason))
        return true;
    refuseNamedAddress(requestUrl, reason, error);
    return false;
}

void FileDownloader::refuseNamedAddress(const QString &requestUrl, const QString &reason,
                                        QString &error)
{
    qDebug() << "Refusing to download" << requestUrl << "--" << qUtf8Printable(reason);
    error = userText(QT_TRANSLATE_NOOP("Messages", "Unexpected error. %1 points to this computer, "
                                                   "so it was not downloaded."),
                     {requestUrl});
}

// The first request of a download, and each retry's, goes out once its address is judged;
// when only a name look-up can tell, the request waits for it (the target file is opened
// first, so that a local failure is still reported at once).
bool FileDownloader::startRequest(const QString &requestUrl, QString &error)
{
    // Retries and log lines take it from here, also while the first request waits.
    url = requestUrl;
    if (addressJudged)
        return sendRequest(requestUrl, error);
    const quint64 attempt = ++judgement;
    // Set while decideNamedAddress runs: a decision that comes at once is taken here.
    auto atOnce = std::make_shared<std::optional<RedirectPolicy::Decision>>();
    auto inCall = std::make_shared<bool>(true);
    RedirectPolicy::decideNamedAddress(
        referringUrl, parsedUrl(requestUrl), hostResolver, this,
        [this, attempt, requestUrl, atOnce, inCall](RedirectPolicy::Decision decision,
                                                    const QString &reason) {
            if (*inCall) {
                *atOnce = decision;
                return;
            }
            if (attempt == judgement)
                namedAddressDecided(requestUrl, decision, reason);
        });
    *inCall = false;
    if (atOnce->has_value()) {
        // Only a decision without a look-up comes at once, and the URL was accepted before.
        addressJudged = **atOnce == RedirectPolicy::Decision::Allowed;
        if (addressJudged)
            return sendRequest(requestUrl, error);
        refuseNamedAddress(requestUrl, QStringLiteral("refused"), error);
        return false;
    }
    if (!memoryMode() && !openTargetFile(error)) {
        ++judgement;
        return false;
    }
    setPhase(Phase::Judging);
    return true;
}

void FileDownloader::namedAddressDecided(const QString &requestUrl,
                                         RedirectPolicy::Decision decision, const QString &reason)
{
    QString error;
    switch (decision) {
    case RedirectPolicy::Decision::Allowed:
        addressJudged = true;
        if (!sendRequest(requestUrl, error))
            fail(error, retryCount > 0);
        return;
    case RedirectPolicy::Decision::Refused:
        refuseNamedAddress(requestUrl, reason, error);
        releaseTransfer();
        fail(error, false);
        return;
    case RedirectPolicy::Decision::LookupTimedOut:
        // Like a look-up that failed: the name may resolve on the next attempt.
        qDebug() << "Not downloading" << requestUrl << "yet --" << qUtf8Printable(reason);
        scheduleRetry(userText(QT_TRANSLATE_NOOP("Messages", "No internet connection.")));
        return;
    }
}

// Picks up a partial file that an earlier run left with its record. Anything that does not
// prove the bytes on disk are the start of this URL's resource starts the file from byte 0.
void FileDownloader::continueEarlierRun(const QString &requestUrl)
{
    const QString recordPath = ResumeRecord::pathFor(targetPath);
    const SafeFile::Status info = SafeFile::statusAt(targetPath);
    if (info.kind == SafeFile::Kind::Missing) {
        ResumeRecord::remove(recordPath);
        return;
    }
    ResumeRecord record;
    QString recordReason;
    const bool haveRecord = ResumeRecord::read(recordPath, record, recordReason);
    ResumePlan::Partial partial;
    partial.kind = info.kind == SafeFile::Kind::Regular ? ResumePlan::Partial::Kind::Regular
                   : info.kind == SafeFile::Kind::Link  ? ResumePlan::Partial::Kind::Link
                                                        : ResumePlan::Partial::Kind::Other;
    partial.size = info.size;
    partial.ageSeconds = QDateTime::currentSecsSinceEpoch() - info.modifiedSecs;
    QString reason;
    if (!ResumePlan::canContinue(partial, RedirectPolicy::isSha256Hex(expectedSha256),
                                 haveRecord ? &record : nullptr, recordReason, requestUrl,
                                 maxResumeAgeSeconds, reason)) {
        qDebug() << "Not resuming" << targetPath << "--" << qUtf8Printable(reason);
        ResumeRecord::remove(recordPath);
        return;
    }
    resumeOffset = info.size;
    validator = record.validator;
    learnResourceSize(record.length);
    qDebug() << "Resuming" << requestUrl << "from byte" << resumeOffset << "of" << record.length
             << "left by an earlier run";
}

// A whole body is on its way: a later run may continue it only with the validator of this
// answer, which the record keeps. Without one, or without a digest to check what a later run
// would take from disk, there is nothing to continue safely.
void FileDownloader::recordWholeBody()
{
    const QString recordPath = ResumeRecord::pathFor(targetPath);
    if (validator.isEmpty() || !RedirectPolicy::isSha256Hex(expectedSha256)) {
        ResumeRecord::remove(recordPath);
        return;
    }
    ResumeRecord record;
    record.url = url;
    record.validator = validator;
    record.length =
        std::max<qint64>(reply->header(QNetworkRequest::ContentLengthHeader).toLongLong(), 0);
    QString error;
    if (!record.write(recordPath, error))
        qDebug() << "No resume record," << error;
}

void FileDownloader::releaseReply()
{
    if (rateTimer)
        rateTimer->stop();
    if (stallTimer)
        stallTimer->stop();
    if (heldBytesTimer)
        heldBytesTimer->stop();
    if (!reply)
        return;
    reply->disconnect(this);
    reply->deleteLater();
    reply = nullptr;
}

void FileDownloader::releaseTransfer()
{
    // A name look-up still under way decides nothing any more.
    ++judgement;
    if (retryTimer)
        retryTimer->stop();
    networkManager = nullptr;
    releaseReply();
    memory.reset();
    // A suspended file holds every byte the download took; one cancelled goes anyway.
    if (file && file->isOpen())
        (void)writeHeldBytes();
    resetArrivalHash();
    if (file) {
        file->close();
        file->deleteLater();
        file = nullptr;
    }
}

bool FileDownloader::sendRequest(const QString &requestUrl, QString &error)
{
    failedStatus = 0;
    if (!memoryMode() && !openTargetFile(error))
        return false;

    networkManager = threadNetworkManager();
    // A file download goes without Qt's transfer time-out: it restarts a timer through the
    // event queue for every piece the TLS layer hands on (4 KiB each), a third of the wake-ups
    // of a fast download. The stall watch keeps the same rule at a clock read per readyRead,
    // which the bounded read buffer makes come at least once per buffer's worth. A memory
    // download has no such bound (Qt folds readyRead signals while more data is queued, for as
    // long as data keeps coming) and is small: it keeps Qt's time-out.
    QNetworkRequest request =
        GuardedRequest::make(parsedUrl(requestUrl), memoryMode() ? transferTimeoutMs : 0);
    // A compressed body would make the resume offsets and the length checks meaningless, and
    // it could inflate far past what was sent.
    request.setRawHeader("Accept-Encoding", "identity");
    if (resuming()) {
        request.setRawHeader("Range", ResumePlan::rangeHeader(resumeOffset));
        if (!validator.isEmpty())
            request.setRawHeader("If-Range", validator.toUtf8());
        else
            qDebug() << "Resuming" << requestUrl << "with no validator (no ETag/Last-Modified)";
    }
    url = requestUrl;
    bytesTotal = 0;
    bytesReceived = resumeOffset;

    currentUrl = request.url();
    setPhase(Phase::Requesting);
    reply = networkManager->get(request);
    if (!memoryMode())
        reply->setReadBufferSize(readChunkSize);
    QNetworkReply *current = reply;
    connect(current, &QNetworkReply::finished, this, [this, current]() { dataReady(current); });
    connect(current, &QNetworkReply::readyRead, this, &FileDownloader::partialDataReady);
    connect(current, &QNetworkReply::downloadProgress, this, &FileDownloader::on_download_progress);
    connect(current, &QNetworkReply::sslErrors, this, &FileDownloader::onSSLErrors);
    GuardedRequest::RedirectHandlers redirects;
    redirects.current = &currentUrl;
    redirects.stopped = [this, current](const QUrl &target, RedirectPolicy::Decision decision,
                                        const QString &reason) {
        redirectStopped(current, target, decision, reason);
    };
    // A reply given up since (a time-out, a retry, a cancel) has nothing left to decide.
    redirects.wanted = [this, current] { return current == reply; };
    GuardedRequest::judgeRedirects(current, request.url(), hostResolver, this, redirects);
    connect(current, &QNetworkReply::errorOccurred, this, [this, current] {
        qDebug() << "Network request failed";
        handleNetworkError(*current);
    });
    startRateWindow();
    startStallWatch();
    return true;
}

void FileDownloader::redirectStopped(QNetworkReply *redirectedReply, const QUrl &target,
                                     RedirectPolicy::Decision decision, const QString &reason)
{
    if (decision == RedirectPolicy::Decision::LookupTimedOut) {
        // Like a look-up that failed: the name may resolve on the next attempt.
        qDebug() << "Redirect of" << url << "to" << target.toString() << "not followed yet,"
                 << reason;
        redirectedReply->disconnect(this);
        redirectedReply->abort();
        scheduleRetry(userText(QT_TRANSLATE_NOOP("Messages", "No internet connection.")));
        return;
    }
    qDebug() << "Redirect of" << url << "to" << target.toString() << "refused," << reason;
    // Asking again would be sent the same way: the download ends here.
    redirectedReply->disconnect(this);
    redirectedReply->abort();
    releaseTransfer();
    fail(userText(QT_TRANSLATE_NOOP("Messages", "Unknown network error occurred (%1)."),
                  {QString::number(int(QNetworkReply::InsecureRedirectError))}),
         false);
}

void FileDownloader::startRateWindow()
{
    requestBytes = 0;
    requestBytesAtWindowStart = 0;
    if (!rateTimer) {
        rateTimer = new QTimer(this);
        connect(rateTimer, &QTimer::timeout, this, &FileDownloader::checkMinimumRate);
    }
    rateTimer->start(minimumRateWindowMs);
}

void FileDownloader::startStallWatch()
{
    if (memoryMode() || transferTimeoutMs <= 0)
        return;
    if (!stallTimer) {
        stallTimer = new QTimer(this);
        stallTimer->setSingleShot(true);
        connect(stallTimer, &QTimer::timeout, this, &FileDownloader::checkStall);
    }
    sinceMovement.start();
    stallTimer->start(transferTimeoutMs);
}

// Fires at the earliest moment the transfer could have been still for transferTimeoutMs: data
// that moved since only moves the next look later, so a busy download costs no timer work.
void FileDownloader::checkStall()
{
    if (!reply || reply->isFinished())
        return;
    const qint64 still = sinceMovement.elapsed();
    if (still < transferTimeoutMs) {
        stallTimer->start(int(transferTimeoutMs - still));
        return;
    }
    qDebug() << "Transfer of" << url << "moved nothing for" << still << "ms, aborting";
    // Reported by the reply as an operation cancelled, which is retried like a lost connection.
    reply->abort();
}

// A trickle keeps the transfer time-out from ever firing; it is treated as the stall it is.
void FileDownloader::checkMinimumRate()
{
    if (!reply || reply->isFinished()) {
        rateTimer->stop();
        return;
    }
    const qint64 moved = requestBytes - requestBytesAtWindowStart;
    requestBytesAtWindowStart = requestBytes;
    const qint64 floor = minimumBytesPerSecond * minimumRateWindowMs / 1000;
    if (moved >= floor)
        return;
    qDebug() << "Transfer of" << url << "moved" << moved << "bytes in" << minimumRateWindowMs
             << "ms, below the floor of" << floor << "bytes, aborting";
    rateTimer->stop();
    // Reported by the reply as an operation cancelled, which is retried like a time-out.
    reply->abort();
}

qint64 FileDownloader::maximumSize() const
{
    if (maximumSizeOverride > 0)
        return maximumSizeOverride;
    return memoryMode() ? MemoryDownload::maxBodySize : qint64(BuildConfig::maxPackageBytes);
}

// False, with the download failed, when the resource is larger than accepted: by what the
// server announced, or by what it has sent so far when it announced nothing.
bool FileDownloader::withinMaximumSize()
{
    const qint64 limit = maximumSize();
    const qint64 sent = memoryMode() ? MemoryDownload::heldBytes(*reply) : bytesReceived;
    if (bytesTotal <= limit && sent <= limit)
        return true;
    const QString message =
        userText(QT_TRANSLATE_NOOP("Messages", "The response of %1 is too large."), {url});
    qDebug() << message;
    if (memoryMode())
        releaseTransfer();
    else
        releaseReply();
    fail(message, false);
    return false;
}

bool FileDownloader::openTargetFile(QString &error)
{
    // Whatever stops the file from opening lies here, not with the source.
    if (cancelToken.isCancelled()) {
        localFailure = true;
        error = userText(QT_TRANSLATE_NOOP("Messages", "Download was cancelled."));
        return false;
    }
    if (file && file->isOpen()) {
        // A retry: it continues after what this download wrote and hashed.
        if (file->size() != resumeOffset)
            file->resize(resumeOffset);
        file->seek(resumeOffset);
        writtenBytes = resumeOffset;
        return true;
    }
    QDir().mkpath(QFileInfo(targetPath).absolutePath());
    // Opened from its descriptor below, the file object knows no name: targetPath names it.
    if (!file)
        file = new QFile(this);
    // Unbuffered: the chunks are large already, and a flush then has nothing left to lose.
    // Opened without following a link and only as a regular file: a link planted at the path
    // since the download started fails the open instead of sending the bytes elsewhere.
    QString reason;
    if (!SafeFile::openForWriting(
            targetPath, resuming() ? SafeFile::WriteMode::Continue : SafeFile::WriteMode::Truncate,
            *file, reason)) {
        localFailure = true;
        error = userText(QT_TRANSLATE_NOOP("Messages", "Failed to create %1 (%2)."),
                         {targetPath, reason});
        return false;
    }
    // Each file finds out anew whether its file system takes uncached writes.
    writesUncached = true;
    // A retry within this run continues after the bytes it hashed; the first request of a
    // resumed download hashes what the earlier run left, through the descriptor it appends to.
    if (hashedBytes != resumeOffset && !hashEarlierBytes()) {
        resumeOffset = 0;
        file->resize(0);
    }
    if (file->size() != resumeOffset)
        file->resize(resumeOffset);
    if (file->pos() != resumeOffset)
        file->seek(resumeOffset);
    writtenBytes = resumeOffset;
    return true;
}

void FileDownloader::resetArrivalHash()
{
    arrivalHash.hexResult(); // discards the running digest
    hashedBytes = 0;
    writtenBytes = 0;
}

// Read once, when the download resumes them: the resume checks (a SHA-256 that will cover the
// whole file, a record for this URL, a recent regular file) have passed. Fewer bytes than
// expected move the resume point back to what was read; a read failure starts from byte 0.
bool FileDownloader::hashEarlierBytes()
{
    resetArrivalHash();
    if (!file->seek(0))
        return false;
    while (hashedBytes < resumeOffset) {
        qint64 room = 0;
        char *into = arrivalHash.space(room);
        const qint64 count = file->read(into, std::min(room, resumeOffset - hashedBytes));
        if (count < 0) {
            qDebug() << "Not resuming" << targetPath << "-- the partial file cannot be read,"
                     << file->errorString();
            resetArrivalHash();
            return false;
        }
        if (count == 0)
            break;
        arrivalHash.commit(count);
        hashedBytes += count;
    }
    resumeOffset = hashedBytes;
    // Read from the file, so in it already.
    writtenBytes = hashedBytes;
    return true;
}

bool FileDownloader::replyIsErrorStatus() const
{
    return reply && reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt() >= 400;
}

bool FileDownloader::inspectResponse()
{
    if (phase != Phase::Requesting || !reply)
        return true;
    setPhase(Phase::Receiving);
    QByteArray answerValidator = reply->rawHeader("ETag");
    if (answerValidator.isEmpty())
        answerValidator = reply->rawHeader("Last-Modified");
    if (validator.isEmpty())
        validator = QString::fromUtf8(answerValidator);
    const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    const QByteArray range = reply->rawHeader("Content-Range");
    qint64 total = 0;
    switch (ResumePlan::judgeAnswer(status, resumeOffset, range, contentLength(*reply), total)) {
    case ResumePlan::Answer::Misfit:
        if (resuming())
            qDebug() << "Partial content" << range << "does not continue" << url << "at"
                     << resumeOffset << "-- discarding and re-downloading";
        else
            qDebug() << "Partial content" << range << "to a request without Range for" << url
                     << "-- discarding and re-downloading";
        discardAndRetry();
        return false;
    case ResumePlan::Answer::Continues:
        bytesTotal = total;
        learnResourceSize(total);
        break;
    case ResumePlan::Answer::NothingLeft:
        rangeNotSatisfiable();
        return false;
    case ResumePlan::Answer::Restart:
        qDebug() << "Resume got 200 (full body), restarting from 0 for" << url;
        file->seek(0);
        file->resize(0);
        resetArrivalHash();
        resumeOffset = 0;
        bytesReceived = 0;
        // The body is the resource as it is now, which is what a later resume must match.
        validator = QString::fromUtf8(answerValidator);
        break;
    case ResumePlan::Answer::AsItComes:
        break;
    }
    if ((status == 200 || status == 206) && !memoryMode() && !roomForResponse())
        return false;
    if (status == 200 && !memoryMode() && !resuming())
        recordWholeBody();
    return true;
}

// Asked once the answer has said how long it is, before its body reaches the file.
bool FileDownloader::roomForResponse()
{
    if (!spaceCheck)
        return true;
    const qint64 whole = resuming() ? bytesTotal : contentLength(*reply).value_or(0);
    if (whole <= 0)
        return true;
    QString message;
    if (spaceCheck(whole, std::max<qint64>(whole - resumeOffset, 0), message))
        return true;
    qDebug() << "Not downloading" << url << "--" << message;
    releaseTransfer();
    // A file this answer would have started holds nothing; one an earlier run left with its
    // record stays for the run after the user has made room.
    if (!resuming())
        removeTarget();
    localFailure = true;
    fail(message, false);
    return false;
}

void FileDownloader::partialDataReady()
{
    if (!reply)
        return;
    sinceMovement.start();
    if (!inspectResponse())
        return;
    // The body of an error answer is not the resource: it must not end up in the file, where
    // a resumed request would continue after it. The error itself follows.
    if (replyIsErrorStatus()) {
        discardErrorBody();
        return;
    }
    if (!resuming()) {
        const qint64 length = contentLength(*reply).value_or(0);
        if (length != 0) {
            bytesTotal = length;
            learnResourceSize(length);
        }
    }
    bytesReceived += reply->bytesAvailable();
    Q_EMIT downloadProgress(this, qulonglong(bytesReceived), qulonglong(bytesTotal));
    if (!withinMaximumSize() || memoryMode())
        return;
    if (!drainToFile()) {
        failWriting();
        return;
    }
}

void FileDownloader::discardErrorBody()
{
    while (reply->bytesAvailable() > 0) {
        if (reply->skip(reply->bytesAvailable()) <= 0)
            break;
    }
}

bool FileDownloader::drainToFile()
{
    while (reply->bytesAvailable() > 0) {
        // Read straight into the hash's block, written from there and then handed to the hash's
        // thread: one copy out of the reply, and the hashing beside the next reads and writes.
        qint64 room = 0;
        char *into = arrivalHash.space(room);
        const qint64 count = reply->read(into, std::min(reply->bytesAvailable(), room));
        if (count <= 0)
            return true;
        // The block's bytes not in the file yet end where this read ended. They go once the
        // block is full, in one write past the cache, before the hash's thread takes the block;
        // through the cache they go at once, as they always did.
        const qint64 unwritten = hashedBytes + count - writtenBytes;
        if ((count == room || !writesUncached) && !writeOut(into + count - unwritten, unwritten))
            return false;
        arrivalHash.commit(count);
        hashedBytes += count;
    }
    if (hashedBytes > writtenBytes && !(heldBytesTimer && heldBytesTimer->isActive())) {
        if (!heldBytesTimer) {
            heldBytesTimer = new QTimer(this);
            heldBytesTimer->setSingleShot(true);
            connect(heldBytesTimer, &QTimer::timeout, this, &FileDownloader::writeHeldBytesInTime);
        }
        heldBytesTimer->start(heldBytesMaxWaitMs);
    }
    return true;
}

void FileDownloader::writeHeldBytesInTime()
{
    if (file && file->isOpen() && attemptInFlight() && !writeHeldBytes())
        failWriting();
}

// The bytes from writtenBytes on, which sit in the hash's current block at an address that is
// the file offset modulo the alignment (blocks start at page boundaries, and at file offsets
// that are multiples of the block size). What lies before the first aligned offset and after
// the last goes through the cache; the aligned run between goes past it.
bool FileDownloader::writeOut(const char *data, qint64 size)
{
    constexpr qint64 alignment = platform::uncachedWriteAlignment;
    static_assert(OverlappedSha256::blockSize % alignment == 0 &&
                  qint64(OverlappedSha256::blockAlignment) % alignment == 0);
    Q_ASSERT(qint64(quintptr(data) % alignment) == writtenBytes % alignment);
    const qint64 head =
        writesUncached ? std::min(size, (alignment - writtenBytes % alignment) % alignment) : size;
    if (!writeCached(data, head))
        return false;
    data += head;
    size -= head;
    const qint64 aligned = size - size % alignment;
    if (aligned > 0) {
        const qint64 written = uncachedWrite(int(file->handle()), data, aligned, writtenBytes);
        if (written < 0 && errno == EINVAL) {
            writesUncached = false;
            qCDebug(lcDownload) << "Writing" << targetPath
                                << "through the page cache: its file system refuses uncached "
                                   "writes";
        }
        // A short or failed write leaves the rest to the cached path, which either writes it or
        // fails with the system's reason in the file's error text.
        if (written > 0) {
            writtenBytes += written;
            data += written;
            size -= written;
        }
    }
    return writeCached(data, size);
}

bool FileDownloader::writeCached(const char *data, qint64 size)
{
    if (size <= 0)
        return true;
    // An uncached write goes to its own offset and leaves the file's position behind.
    if (file->pos() != writtenBytes && !file->seek(writtenBytes))
        return false;
    // A write the disk cut short reports no reason; writing the rest again brings the system's
    // own ("No space left on device") into the file's error text.
    for (qint64 done = 0; done < size;) {
        const qint64 written = file->write(data + done, std::min(size - done, writeChunkSize));
        if (written <= 0)
            return false;
        done += written;
        writtenBytes += written;
    }
    return true;
}

// The bytes held back for a block still filling, written before the file is looked at,
// continued or left for a later run. Nothing is held when the cached path writes at once.
bool FileDownloader::writeHeldBytes()
{
    const qint64 unwritten = hashedBytes - writtenBytes;
    if (unwritten <= 0)
        return true;
    qint64 room = 0;
    char *end = arrivalHash.space(room);
    return writeOut(end - unwritten, unwritten);
}

// Nothing another address could change, and nothing a retry would mend before the user has
// made room: the download ends at once, and its partial file goes to give the room back.
void FileDownloader::failWriting()
{
    const QString message = ioFailureText(targetPath, file->errorString());
    qDebug() << message;
    releaseTransfer();
    removeTarget();
    localFailure = true;
    fail(message, false);
}

void FileDownloader::removeTarget()
{
    // After cancel or suspend the file is no longer this downloader's to delete.
    if (targetPath.isEmpty() || phase == Phase::Cancelled)
        return;
    QFile::remove(targetPath);
    ResumeRecord::remove(ResumeRecord::pathFor(targetPath));
}

void FileDownloader::dataReady(QNetworkReply *finishedReply)
{
    if (!finishedReply)
        return;
    if (rateTimer)
        rateTimer->stop();
    if (finishedReply->error() != QNetworkReply::NoError) {
        qDebug() << "Failed to download data";
        handleNetworkError(*finishedReply);
        return;
    }
    if (!inspectResponse())
        return;
    if (memoryMode()) {
        QByteArray body = MemoryDownload::takeBody(*finishedReply);
        if (!hasAnnouncedLength(body.size()))
            return;
        memory->deliver(std::move(body));
        setPhase(Phase::Finished);
        Q_EMIT finished(this);
        return;
    }
    if (drainToFile() && writeHeldBytes()) {
        if (hasAnnouncedLength(file->size()))
            finalizeFile();
        return;
    }
    failWriting();
}

bool FileDownloader::hasAnnouncedLength(qint64 size)
{
    // The HTTP layer may report a response cut short as complete, or send the request again
    // by itself after a cut and append the second answer to the first. Either way the length
    // tells.
    const qint64 expected =
        ResumePlan::expectedEnd(resumeOffset, contentLength(*reply), bytesTotal);
    if (expected < 0 || size == expected)
        return true;
    qDebug() << "Response of" << url << "ended at" << size << "of" << expected << "bytes";
    if (size > expected && !memoryMode())
        discardAndRetry();
    else
        scheduleRetry(userText(QT_TRANSLATE_NOOP("Messages", "No internet connection.")));
    return false;
}

void FileDownloader::learnResourceSize(qint64 size)
{
    if (size > 0)
        resourceSize = size;
}

// A resumed request found nothing left to send. The file on disk counts as complete unless
// its size contradicts what the server said of the whole: a 416 to a partial file must not
// be reported as finished, so the file is fetched again from the start.
void FileDownloader::rangeNotSatisfiable()
{
    const qint64 total =
        reply ? ResumePlan::totalAfterUnsatisfiable(reply->rawHeader("Content-Range"), resourceSize)
              : resourceSize;
    releaseReply();
    const qint64 size = file ? file->size() : regularFileSize(targetPath);
    if (!ResumePlan::completeAfterUnsatisfiable(size, total)) {
        qDebug() << "Resume got 416 for" << url << "with" << size << "of" << total
                 << "bytes -- discarding and re-downloading";
        discardAndRetry();
        return;
    }
    qDebug() << "Resume got 416 (already complete) for" << url;
    finalizeFile();
}

void FileDownloader::finalizeFile()
{
    if (file) {
        file->flush();
        file->close();
    }
    if (!verifyFile())
        return;
    ResumeRecord::remove(ResumeRecord::pathFor(targetPath));
    setPhase(Phase::Finished);
    Q_EMIT finished(this);
}

bool FileDownloader::verifyFile()
{
    const qint64 count = hashedBytes;
    const QByteArray actual = arrivalHash.hexResult();
    hashedBytes = 0;
    if (expectedSha256.isEmpty() ||
        QString::fromLatin1(actual).compare(expectedSha256, Qt::CaseInsensitive) == 0) {
        receivedDigest = actual;
        receivedBytes = count;
        return true;
    }
    qDebug() << "Checksum mismatch for" << url << "expected" << expectedSha256 << "actual"
             << QString::fromLatin1(actual) << "-- discarding and re-downloading";
    discardAndRetry();
    return false;
}

void FileDownloader::discardAndRetry()
{
    resetArrivalHash();
    if (file) {
        file->close();
        file->deleteLater();
        file = nullptr;
    }
    removeTarget();
    resumeOffset = 0;
    validator.clear();
    resourceSize = 0;
    scheduleRetry(userText(
        QT_TRANSLATE_NOOP("Messages", "The downloaded file is corrupted. Re-downloading.")));
}

void FileDownloader::handleNetworkError(const QNetworkReply &failedReply)
{
    // The reply reports a failure more than once (errorOccurred, then finished); the first
    // ends the attempt.
    if (!attemptInFlight())
        return;
    const GuardedRequest::Classification result = GuardedRequest::classify(failedReply);
    if (resuming() && file && result.httpStatus == 416) {
        rangeNotSatisfiable();
        return;
    }
    failedStatus = result.httpStatus;
    const QNetworkReply::NetworkError code = result.code;
    qDebug() << "HTTP request" << url << "failed" << int(code);

    if (code == QNetworkReply::NoError) {
        releaseTransfer();
        setPhase(Phase::Idle);
    } else if (code == QNetworkReply::ProxyAuthenticationRequiredError) {
        const QString text = ProxySettings::credentialsRequiredText(currentUrl);
        releaseTransfer();
        // The proxy stands in front of every address alike.
        localFailure = true;
        fail(text, false);
    } else if (isRetriedFailure(code)) {
        scheduleRetry(userText(QT_TRANSLATE_NOOP("Messages", "No internet connection.")));
    } else if (code == QNetworkReply::ContentNotFoundError) {
        releaseTransfer();
        fail(userText(QT_TRANSLATE_NOOP("Messages", "%1 is not available, please try again later."),
                      {QString::fromUtf8(BuildConfig::websiteHostName)}),
             false);
    } else {
        qDebug() << "Unknown network error occurred.";
        releaseTransfer();
        fail(userText(QT_TRANSLATE_NOOP("Messages", "Unknown network error occurred (%1)."),
                      {QString::number(int(code))}),
             false);
    }
}

void FileDownloader::scheduleRetry(const QString &message)
{
    releaseReply();
    // The next attempt continues after what was hashed, which must all be in the file.
    if (file && file->isOpen() && !writeHeldBytes()) {
        failWriting();
        return;
    }
    if (retryCount >= maxRetries) {
        fail(message, true);
        return;
    }
    setPhase(Phase::RetryPause);
    const int n = retryCount;
    retryCount = n + 1;
    const qint64 pause = std::min<qint64>(2000LL << n, 30000) +
                         qint64(QRandomGenerator::global()->generate() % 1000);
    const int delay = int(std::llround(double(pause) * retryPauseScale));
    qDebug() << "Download retry" << retryCount << "in" << delay << "ms," << url;
    if (!retryTimer) {
        retryTimer = new QTimer(this);
        retryTimer->setSingleShot(true);
        connect(retryTimer, &QTimer::timeout, this, &FileDownloader::retryStep);
    }
    retryTimer->start(delay);
}

void FileDownloader::retryStep()
{
    // What this download wrote and hashed, whatever the file on disk says now.
    resumeOffset = file ? hashedBytes : 0;
    QString error;
    if (!startRequest(url, error))
        fail(error, true);
}

void FileDownloader::on_download_progress(qlonglong received, qlonglong total)
{
    requestBytes = std::max<qint64>(received, 0);
    if (total > 0 && !resuming())
        bytesTotal = total;
    Q_EMIT transferProgress(this, qulonglong(resumeOffset + std::max<qlonglong>(received, 0)),
                            qulonglong(bytesTotal));
}

void FileDownloader::onSSLErrors(const QList<QSslError> &errors)
{
    for (const QSslError &error : errors)
        qDebug() << "SSL error," << error.errorString();
}

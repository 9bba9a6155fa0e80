#include "net/filedownloader.h"

#include "net/guardedrequest.h"
#include "net/proxysettings.h"
#include "net/redirectpolicy.h"
#include "net/resumerecord.h"
#include "net/threadnetworkmanager.h"

#include "support/safefile.h"
#include "support/usertext.h"

#include <orlumo/buildconfig.h>

#include <QDateTime>
#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QRandomGenerator>
#include <QTimer>
#include <QUrl>

#include <algorithm>
#include <cmath>
#include <memory>
#include <optional>

namespace {

// The size of the regular file at path, not following a link there; 0 for anything else.
qint64 regularFileSize(const QString &path)
{
    return std::max<qint64>(0, SafeFile::regularFileSize(path));
}

QUrl parsedUrl(const QString &url)
{
    return QUrl(url.trimmed(), QUrl::TolerantMode);
}

// The total after the last "/" of the reply's Content-Range, 0 when that is no number (such as
// "*" for an unknown length). False, total untouched, when the header holds no "/".
bool contentRangeTotal(const QNetworkReply &reply, qint64 &total)
{
    const QByteArray range = reply.rawHeader("Content-Range");
    const int slash = range.lastIndexOf('/');
    if (slash < 0)
        return false;
    bool ok = false;
    const qulonglong value = range.mid(slash + 1).trimmed().toULongLong(&ok);
    total = ok ? qint64(value) : 0;
    return true;
}

// "bytes first-last/total" of a 206; total is 0 for "*". False for anything else.
bool parseContentRange(const QByteArray &header, qint64 &first, qint64 &last, qint64 &total)
{
    const QByteArray value = header.trimmed();
    if (!value.startsWith("bytes "))
        return false;
    const QByteArray range = value.mid(6).trimmed();
    const int dash = range.indexOf('-');
    const int slash = range.indexOf('/');
    if (dash <= 0 || slash <= dash + 1)
        return false;
    bool firstOk = false;
    bool lastOk = false;
    first = range.left(dash).toLongLong(&firstOk);
    last = range.mid(dash + 1, slash - dash - 1).toLongLong(&lastOk);
    const QByteArray totalText = range.mid(slash + 1);
    bool totalOk = totalText == "*";
    total = totalOk ? 0 : totalText.toLongLong(&totalOk);
    return firstOk && lastOk && totalOk && first >= 0 && last >= first &&
           (total == 0 || last < total);
}

} // namespace

FileDownloader::FileDownloader(QObject *parent) : QObject(parent) {}

FileDownloader::~FileDownloader()
{
    releaseReply();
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
    memoryTarget = target;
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
    targetPath.clear();
}

void FileDownloader::suspend()
{
    const QString path = targetPath;
    targetPath.clear();
    releaseTransfer();
    if (path.isEmpty())
        return;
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
    if (!memoryTarget && !openTargetFile(error)) {
        ++judgement;
        return false;
    }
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
            Q_EMIT errorOccurred(this, error, retryCount > 0);
        return;
    case RedirectPolicy::Decision::Refused:
        refuseNamedAddress(requestUrl, reason, error);
        releaseTransfer();
        Q_EMIT errorOccurred(this, error, false);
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
    QString reason;
    const bool haveRecord = ResumeRecord::read(recordPath, record, reason);
    const qint64 age = QDateTime::currentSecsSinceEpoch() - info.modifiedSecs;
    if (info.kind == SafeFile::Kind::Link)
        reason = QStringLiteral("the partial file is a link");
    else if (info.kind != SafeFile::Kind::Regular)
        reason = QStringLiteral("the partial file is not a regular file");
    // Bytes an earlier run left are only as good as the digest that will cover them: without
    // one, any program of the user could have put them there, and TLS vouches only for what
    // this run fetches.
    else if (!RedirectPolicy::isSha256Hex(expectedSha256))
        reason = QStringLiteral("there is no SHA-256 to check the bytes on disk against");
    else if (!haveRecord)
        ; // the record's own reason
    else if (record.url != requestUrl)
        reason = QStringLiteral("the resume record is for another URL");
    else if (age > maxResumeAgeSeconds)
        reason = QStringLiteral("the partial file is older than a week");
    else if (record.length > 0 && info.size > record.length)
        reason = QStringLiteral("the partial file is longer than the resource");
    else if (info.size == 0)
        reason = QStringLiteral("the partial file is empty");
    if (!reason.isEmpty()) {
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
    memoryTarget = nullptr;
    resetArrivalHash();
    if (file) {
        file->close();
        file->deleteLater();
        file = nullptr;
    }
}

bool FileDownloader::sendRequest(const QString &requestUrl, QString &error)
{
    errorHandled = false;
    headersSeen = false;
    failedStatus = 0;
    if (!memoryTarget && !openTargetFile(error))
        return false;

    networkManager = threadNetworkManager();
    QNetworkRequest request = GuardedRequest::make(parsedUrl(requestUrl), transferTimeoutMs);
    // A compressed body would make the resume offsets and the length checks meaningless, and
    // it could inflate far past what was sent.
    request.setRawHeader("Accept-Encoding", "identity");
    if (resumeOffset != 0) {
        request.setRawHeader("Range",
                             QByteArray("bytes=") + QByteArray::number(resumeOffset) + "-");
        if (!validator.isEmpty())
            request.setRawHeader("If-Range", validator.toUtf8());
        else
            qDebug() << "Resuming" << requestUrl << "with no validator (no ETag/Last-Modified)";
    }
    url = requestUrl;
    bytesTotal = 0;
    bytesReceived = resumeOffset;

    currentUrl = request.url();
    reply = networkManager->get(request);
    if (!memoryTarget)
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
    connect(current, &QNetworkReply::errorOccurred, this, [this](QNetworkReply::NetworkError code) {
        qDebug() << "Network request failed";
        handleNetworkError(int(code));
    });
    startRateWindow();
    return true;
}

void FileDownloader::redirectStopped(QNetworkReply *redirectedReply, const QUrl &target,
                                     RedirectPolicy::Decision decision, const QString &reason)
{
    if (decision == RedirectPolicy::Decision::LookupTimedOut) {
        // Like a look-up that failed: the name may resolve on the next attempt.
        qDebug() << "Redirect of" << url << "to" << target.toString() << "not followed yet,"
                 << reason;
        errorHandled = true;
        redirectedReply->disconnect(this);
        redirectedReply->abort();
        scheduleRetry(userText(QT_TRANSLATE_NOOP("Messages", "No internet connection.")));
        return;
    }
    qDebug() << "Redirect of" << url << "to" << target.toString() << "refused," << reason;
    // Asking again would be sent the same way: the download ends here.
    errorHandled = true;
    redirectedReply->disconnect(this);
    redirectedReply->abort();
    releaseTransfer();
    Q_EMIT errorOccurred(
        this,
        userText(QT_TRANSLATE_NOOP("Messages", "Unknown network error occurred (%1)."),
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
    return memoryTarget ? maxMemoryBodySize : qint64(BuildConfig::maxPackageBytes);
}

// False, with the download failed, when the resource is larger than accepted: by what the
// server announced, or by what it has sent so far when it announced nothing.
bool FileDownloader::withinMaximumSize()
{
    const qint64 limit = maximumSize();
    const qint64 sent = memoryTarget ? reply->bytesAvailable() : bytesReceived;
    if (bytesTotal <= limit && sent <= limit)
        return true;
    const QString message =
        userText(QT_TRANSLATE_NOOP("Messages", "The response of %1 is too large."), {url});
    qDebug() << message;
    if (memoryTarget)
        releaseTransfer();
    else
        releaseReply();
    Q_EMIT errorOccurred(this, message, false);
    return false;
}

bool FileDownloader::openTargetFile(QString &error)
{
    // Whatever stops the file from opening lies here, not with the source.
    if (targetPath.isEmpty()) {
        localFailure = true;
        error = userText(QT_TRANSLATE_NOOP("Messages", "Download was cancelled."));
        return false;
    }
    if (file && file->isOpen()) {
        // A retry: it continues after what this download wrote and hashed.
        if (file->size() != resumeOffset)
            file->resize(resumeOffset);
        file->seek(resumeOffset);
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
    if (!SafeFile::openForWriting(targetPath,
                                  resumeOffset != 0 ? SafeFile::WriteMode::Continue
                                                    : SafeFile::WriteMode::Truncate,
                                  *file, reason)) {
        localFailure = true;
        error = userText(QT_TRANSLATE_NOOP("Messages", "Failed to create %1 (%2)."),
                         {targetPath, reason});
        return false;
    }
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
    return true;
}

void FileDownloader::resetArrivalHash()
{
    arrivalHash.hexResult(); // discards the running digest
    hashedBytes = 0;
}

// Read once, when the download resumes them: the resume checks (a SHA-256 that will cover the
// whole file, a record for this URL, a recent regular file) have passed. Fewer bytes than
// expected move the resume point back to what was read; a read failure starts from byte 0.
bool FileDownloader::hashEarlierBytes()
{
    resetArrivalHash();
    if (!file->seek(0))
        return false;
    if (chunk.size() != writeChunkSize)
        chunk.resize(writeChunkSize);
    while (hashedBytes < resumeOffset) {
        const qint64 count =
            file->read(chunk.data(), std::min(writeChunkSize, resumeOffset - hashedBytes));
        if (count < 0) {
            qDebug() << "Not resuming" << targetPath << "-- the partial file cannot be read,"
                     << file->errorString();
            resetArrivalHash();
            return false;
        }
        if (count == 0)
            break;
        arrivalHash.addData(chunk.constData(), count);
        hashedBytes += count;
    }
    resumeOffset = hashedBytes;
    return true;
}

bool FileDownloader::replyIsErrorStatus() const
{
    return reply && reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt() >= 400;
}

bool FileDownloader::inspectResponse()
{
    if (headersSeen || !reply)
        return true;
    headersSeen = true;
    QByteArray answerValidator = reply->rawHeader("ETag");
    if (answerValidator.isEmpty())
        answerValidator = reply->rawHeader("Last-Modified");
    if (validator.isEmpty())
        validator = QString::fromUtf8(answerValidator);
    const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    if (status == 206 && !partialContentFits()) {
        discardAndRetry();
        return false;
    }
    if (resumeOffset != 0 && file) {
        if (status == 416) {
            rangeNotSatisfiable();
            return false;
        }
        if (status == 200) {
            qDebug() << "Resume got 200 (full body), restarting from 0 for" << url;
            file->seek(0);
            file->resize(0);
            resetArrivalHash();
            resumeOffset = 0;
            bytesReceived = 0;
            // The body is the resource as it is now, which is what a later resume must match.
            validator = QString::fromUtf8(answerValidator);
        }
    }
    if ((status == 200 || status == 206) && file && !roomForResponse())
        return false;
    if (status == 200 && file && resumeOffset == 0)
        recordWholeBody();
    return true;
}

// Asked once the answer has said how long it is, before its body reaches the file.
bool FileDownloader::roomForResponse()
{
    if (!spaceCheck)
        return true;
    const qint64 whole = resumeOffset != 0
                             ? bytesTotal
                             : reply->header(QNetworkRequest::ContentLengthHeader).toLongLong();
    if (whole <= 0)
        return true;
    QString message;
    if (spaceCheck(whole, std::max<qint64>(whole - resumeOffset, 0), message))
        return true;
    qDebug() << "Not downloading" << url << "--" << message;
    releaseTransfer();
    // A file this answer would have started holds nothing; one an earlier run left with its
    // record stays for the run after the user has made room.
    if (resumeOffset == 0)
        removeTarget();
    localFailure = true;
    Q_EMIT errorOccurred(this, message, false);
    return false;
}

// A 206 continues the file only when it answers the Range this request sent: its
// Content-Range starts at the offset asked for, its length matches, and its end is the end of
// the whole it names. Anything else would splice foreign bytes into the file.
bool FileDownloader::partialContentFits()
{
    const QByteArray range = reply->rawHeader("Content-Range");
    if (resumeOffset == 0 || !file) {
        qDebug() << "Partial content" << range << "to a request without Range for" << url
                 << "-- discarding and re-downloading";
        return false;
    }
    qint64 first = 0;
    qint64 last = 0;
    qint64 total = 0;
    const QVariant length = reply->header(QNetworkRequest::ContentLengthHeader);
    if (!parseContentRange(range, first, last, total) || first != resumeOffset ||
        (total > 0 && last + 1 != total) ||
        (length.isValid() && length.toLongLong() != last - first + 1)) {
        qDebug() << "Partial content" << range << "does not continue" << url << "at" << resumeOffset
                 << "-- discarding and re-downloading";
        return false;
    }
    bytesTotal = total;
    learnResourceSize(total);
    return true;
}

void FileDownloader::partialDataReady()
{
    if (!reply || !inspectResponse())
        return;
    // The body of an error answer is not the resource: it must not end up in the file, where
    // a resumed request would continue after it. The error itself follows.
    if (replyIsErrorStatus()) {
        discardErrorBody();
        return;
    }
    if (resumeOffset == 0) {
        const qint64 length = reply->header(QNetworkRequest::ContentLengthHeader).toLongLong();
        if (length != 0) {
            bytesTotal = length;
            learnResourceSize(length);
        }
    }
    bytesReceived += reply->bytesAvailable();
    Q_EMIT downloadProgress(this, qulonglong(bytesReceived), qulonglong(bytesTotal));
    if (!withinMaximumSize() || memoryTarget)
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
    if (chunk.size() != writeChunkSize)
        chunk.resize(writeChunkSize);
    while (reply->bytesAvailable() > 0) {
        const qint64 count =
            reply->read(chunk.data(), std::min(reply->bytesAvailable(), writeChunkSize));
        if (count <= 0)
            return true;
        // A write the disk cut short reports no reason; writing the rest again brings the
        // system's own ("No space left on device") into the file's error text.
        for (qint64 done = 0; done < count;) {
            const qint64 written = file->write(chunk.constData() + done, count - done);
            if (written <= 0)
                return false;
            done += written;
        }
        // Hashed from the buffer that was written, while it is still in the processor's cache.
        arrivalHash.addData(chunk.constData(), count);
        hashedBytes += count;
    }
    return true;
}

// Nothing another address could change, and nothing a retry would mend before the user has
// made room: the download ends at once, and its partial file goes to give the room back.
void FileDownloader::failWriting()
{
    const QString message = userText(QT_TRANSLATE_NOOP("Messages", "I/O failure, %1 (%2)"),
                                     {targetPath, file->errorString()});
    qDebug() << message;
    releaseTransfer();
    removeTarget();
    localFailure = true;
    Q_EMIT errorOccurred(this, message, false);
}

void FileDownloader::removeTarget()
{
    if (targetPath.isEmpty())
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
        handleNetworkError(int(finishedReply->error()));
        return;
    }
    if (!inspectResponse())
        return;
    if (memoryTarget) {
        const QByteArray body = finishedReply->readAll();
        if (!hasAnnouncedLength(body.size()))
            return;
        *memoryTarget = body;
        Q_EMIT finished(this);
        return;
    }
    if (drainToFile()) {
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
    const QVariant lengthHeader = reply->header(QNetworkRequest::ContentLengthHeader);
    qint64 expected = -1;
    if (lengthHeader.isValid())
        expected = resumeOffset + lengthHeader.toLongLong();
    else if (bytesTotal > 0)
        expected = bytesTotal;
    if (expected < 0 || size == expected)
        return true;
    qDebug() << "Response of" << url << "ended at" << size << "of" << expected << "bytes";
    if (size > expected && !memoryTarget)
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
    qint64 total = resourceSize;
    if (reply) {
        qint64 announced = 0;
        if (contentRangeTotal(*reply, announced) && announced > 0)
            total = announced;
    }
    releaseReply();
    const qint64 size = file ? file->size() : regularFileSize(targetPath);
    if (total > 0 && size != total) {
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

void FileDownloader::handleNetworkError(int code)
{
    if (errorHandled)
        return;
    if (resumeOffset != 0 && file && reply &&
        reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt() == 416) {
        errorHandled = true;
        rangeNotSatisfiable();
        return;
    }
    errorHandled = true;
    if (reply)
        failedStatus = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    qDebug() << "HTTP request" << url << "failed" << code;

    // A proxy that wants credentials asks again on every retry: the user hears of it at once.
    const bool retryable = (code >= 1 && code <= 11) || code == 99 ||
                           (code >= 101 && code <= 104) || code == 199 || code == 401 ||
                           code == 403 || code == 499;
    if (code == 0) {
        releaseTransfer();
    } else if (code == QNetworkReply::ProxyAuthenticationRequiredError) {
        const QString text = ProxySettings::credentialsRequiredText(currentUrl);
        releaseTransfer();
        // The proxy stands in front of every address alike.
        localFailure = true;
        Q_EMIT errorOccurred(this, text, false);
    } else if (retryable) {
        scheduleRetry(userText(QT_TRANSLATE_NOOP("Messages", "No internet connection.")));
    } else if (code == 203) {
        releaseTransfer();
        Q_EMIT errorOccurred(
            this,
            userText(QT_TRANSLATE_NOOP("Messages", "%1 is not available, please try again later."),
                     {QString::fromUtf8(BuildConfig::websiteHostName)}),
            false);
    } else {
        qDebug() << "Unknown network error occurred.";
        releaseTransfer();
        Q_EMIT errorOccurred(
            this,
            userText(QT_TRANSLATE_NOOP("Messages", "Unknown network error occurred (%1)."),
                     {QString::number(code)}),
            false);
    }
}

void FileDownloader::scheduleRetry(const QString &message)
{
    releaseReply();
    if (file)
        file->flush();
    if (retryCount >= maxRetries) {
        Q_EMIT errorOccurred(this, message, true);
        return;
    }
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
    errorHandled = false;
    QString error;
    if (!startRequest(url, error))
        Q_EMIT errorOccurred(this, error, true);
}

void FileDownloader::on_download_progress(qlonglong received, qlonglong total)
{
    requestBytes = std::max<qint64>(received, 0);
    if (total > 0 && resumeOffset == 0)
        bytesTotal = total;
    Q_EMIT transferProgress(this, qulonglong(resumeOffset + std::max<qlonglong>(received, 0)),
                            qulonglong(bytesTotal));
}

void FileDownloader::onSSLErrors(const QList<QSslError> &errors)
{
    for (const QSslError &error : errors)
        qDebug() << "SSL error," << error.errorString();
}

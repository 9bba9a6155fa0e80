// Fetches one HTTP(S) resource into a file or into the caller's byte array. In file mode the
// data goes to disk as it arrives, an interrupted transfer resumes with Range/If-Range from the
// bytes on disk, failures are retried four times with growing pauses, and the finished file is
// checked against an expected SHA-256 digest (and fetched again when it does not match). A
// record beside the file (ResumeRecord) lets a later run, in a new downloader, continue a file
// that an earlier one did not finish. The digest is taken of the bytes as they are written,
// never read back from the file, so a program that replaces or rewrites the file meanwhile
// cannot change what the digest vouches for; only the bytes an earlier run left are read, once,
// when a download resumes them.
//
// The package is written past the page cache in whole blocks (platform::writeUncached), so that
// the gigabyte just downloaded leaves no dirty pages for root's copy and the installer to wait
// on while they are written back; the bytes of a block wait in the hash's block until it is
// full, and go to the file before anything looks at it (a retry, the end, a suspend). A file
// system that refuses such writes gets the same bytes through the cache.
//
// A downloader works from the event loop of the thread that created it and reports through
// finished, errorOccurred and the progress signals. Where it stands is one Phase, changed only
// through setPhase, which traces every change under the logging category "orlumo.download"
// (off unless QT_LOGGING_RULES turns its debug messages on, so the install log is not touched).
// The resume rules are ResumePlan's; memory mode's own part is MemoryDownload.
#pragma once

#include "net/memorydownload.h"
#include "net/redirectpolicy.h"
#include "support/canceltoken.h"
#include "support/overlappedsha256.h"

#include <QByteArray>
#include <QElapsedTimer>
#include <QList>
#include <QNetworkReply>
#include <QObject>
#include <QSslError>
#include <QString>
#include <QUrl>

#include <functional>
#include <optional>

class QFile;
class QNetworkAccessManager;
class QTimer;

class FileDownloader : public QObject
{
    Q_OBJECT
public:
    // Retries of one download after its first request.
    static constexpr int maxRetries = 4;
    // The reply's read buffer in file mode. Qt's network thread reads ahead and hands on up to
    // this much beyond what the reply holds, so a few times it is in memory whenever the disk or
    // the processor lags behind the network: 2 MiB downloads as fast as 8 MiB on loopback (on 2
    // cores and on 15) with a fifth less peak memory; 1 MiB takes more system time.
    static constexpr qint64 readChunkSize = 2 * 1024 * 1024;
    // What one write to the file through the page cache takes. Larger writes make the kernel
    // use large page-cache folios, which on virtual machines that hand free memory back to the
    // host are several times slower to fill now and then; 64 KiB writes stay at full speed.
    // Writes past the cache take a whole hash block (1 MiB) at a time.
    static constexpr qint64 writeChunkSize = 64 * 1024;
    // The longest the bytes of a block still filling wait before they go to the file anyway
    // (through the cache), so that a slow or stalled transfer keeps its file as current as a
    // cached write would, and a killed run loses no more than this much of what arrived.
    static constexpr int heldBytesMaxWaitMs = 200;
    // A transfer with no data moving for this long is aborted and retried.
    static constexpr int defaultTransferTimeoutMs = 30000;
    // A transfer whose average rate over one window falls below this floor is aborted and
    // retried like one that stalled, so a trickle ends with the retry budget instead of
    // holding the download for months. 32 KiB/s over 3 minutes (5.6 MiB a window) is 40 times
    // below the slowest line users have (10 Mbit/s) and long enough to ride out a few bad
    // minutes; a package then takes at most 9 hours a gigabyte, however it is sent.
    static constexpr qint64 defaultMinimumBytesPerSecond = 32 * 1024;
    static constexpr int defaultMinimumRateWindowMs = 180000;
    // A partial file left by an earlier run is continued only when it was written this recently.
    static constexpr qint64 maxResumeAgeSeconds = 7 * 24 * 3600;

    // Where a download stands. Each start leaves Idle, Finished, Failed or Cancelled; each
    // attempt goes Judging (only while a name look-up decides whether the address may be
    // asked) or straight to Requesting, then Receiving once its answer's status and headers
    // are taken, and ends in RetryPause, Finished or Failed.
    enum class Phase {
        Idle,       // nothing started, or a failure that needs no signal (no error at all)
        Judging,    // the URL's address waits on a look-up; nothing is sent yet
        Requesting, // a request is out; its answer's status and headers are not taken yet
        Receiving,  // the answer is taken; its body arrives
        RetryPause, // the next attempt waits for its pause to pass
        Finished,   // finished was emitted
        Failed,     // errorOccurred was emitted
        Cancelled,  // cancel or suspend; only a new start leaves it
    };
    static const char *phaseName(Phase phase);

    explicit FileDownloader(QObject *parent = nullptr);
    ~FileDownloader() override;

    // Starts a download into targetFolder + "/" + the file name of the URL. A file of that name
    // is continued from its end (Range with If-Range) when sha256 is given, its resume record
    // names this URL and a validator, it is a regular file written within maxResumeAgeSeconds and
    // no longer than the record's length; otherwise it is truncated, the record deleted, and one
    // line "Not resuming" with the reason logged. Every whole-body answer with an entity tag or a
    // modification date writes the record when sha256 is given; finishing deletes it. sha256
    // (hexadecimal, any case; empty: no check) is what the finished file must hash to. False, with
    // error set and no signal, when nothing was sent: the URL must be HTTPS, or plain HTTP with a
    // 64-digit sha256. Redirects are followed only as RedirectPolicy allows; a refused one fails
    // the download at once.
    [[nodiscard]] bool downloadToFile(const QString &url, const QString &targetFolder,
                                      QString &error, const QString &sha256 = QString());
    // The name of the file downloadToFile makes for url in its target folder.
    static QString targetFileName(const QString &url);
    // Starts a download into target, which must outlive the download. HTTPS or HTTP only.
    [[nodiscard]] bool downloadToMemory(const QString &url, QByteArray *target, QString &error);
    // Whether downloadToMemory takes url; false, with error set and the refusal logged, for an
    // empty URL or one that is neither HTTPS nor HTTP. Nothing is sent.
    [[nodiscard]] static bool acceptsMemoryUrl(const QString &url, QString &error);
    // Stops everything and deletes the target file and its resume record; no signal follows.
    // Calling it again, or after suspend, deletes nothing more.
    void cancel();
    // Stops everything like cancel, but leaves a partial file that has a resume record on disk
    // for a later run to continue; one without a record is deleted.
    void suspend();

    // The target file's path; empty in memory mode and after cancel or suspend.
    QString targetFilePath() const { return phase == Phase::Cancelled ? QString() : targetPath; }
    Phase currentPhase() const { return phase; }
    // The run this download works for: once token is cancelled, no further request of this
    // downloader opens its file (its start or its next retry fails with "Download was
    // cancelled."). Without one the downloader has a token of its own, which nothing cancels.
    // The owner still calls cancel or suspend to stop what is under way.
    void setCancelToken(const CancelToken &token) { cancelToken = token; }
    // After finished in file mode: the lower-case hexadecimal SHA-256 of the file's bytes as
    // this download received them (for a resumed file, with the earlier run's bytes as they were
    // when it resumed), and their count. What is on disk now may differ; these do not. Empty and
    // -1 before.
    QByteArray receivedSha256() const { return receivedDigest; }
    qint64 receivedSize() const { return receivedBytes; }
    // Whether the last failure (errorOccurred, or false from downloadToFile) lay on this
    // machine's side: the target file could not be created, written or read back, the space
    // check refused it, or the proxy asked for credentials. Another address for the same file would
    // fail alike; every other failure is the source's.
    bool failedLocally() const { return localFailure; }
    // The HTTP status of the answer the last failed request got; 0 when it got none (the
    // connection failed) or has not failed.
    int lastHttpStatus() const { return failedStatus; }

    // Test seams: the transfer time-out and a factor on the retry pauses (1 in production).
    void setTransferTimeout(int milliseconds) { transferTimeoutMs = milliseconds; }
    void setRetryPauseScale(double scale) { retryPauseScale = scale; }
    // The largest resource accepted, announced or not; past it the download fails with "The
    // response of <url> is too large." and no retry. 0 (the default) means the build setting
    // maxPackageBytes in file mode and MemoryDownload::maxBodySize in memory mode.
    void setMaximumSize(qint64 bytes) { maximumSizeOverride = bytes; }
    // The slowest transfer tolerated: on average at least bytesPerSecond in every window of
    // windowMs (defaultMinimumBytesPerSecond and defaultMinimumRateWindowMs unless changed).
    void setMinimumRate(qint64 bytesPerSecond, int windowMs)
    {
        minimumBytesPerSecond = bytesPerSecond;
        minimumRateWindowMs = windowMs;
    }
    // How a run of whole aligned blocks goes to the file past the page cache: as
    // platform::writeUncached (the default), returning the bytes written or -1 with errno set.
    // Once it fails with EINVAL the download writes the rest of that file through the cache;
    // any other shortfall is written again through the cache, which reports the reason.
    using UncachedWrite =
        std::function<qint64(int fd, const char *data, qint64 size, qint64 offset)>;
    void setUncachedWrite(UncachedWrite write) { uncachedWrite = std::move(write); }
    // Asked in file mode once an answer tells the resource's length (whole bytes, of which
    // toFetch are still to come), before any of its body is written: false, with error the
    // user's text, fails the download at once as a failure on this machine.
    using SpaceCheck = std::function<bool(qint64 wholeBytes, qint64 toFetch, QString &error)>;
    void setSpaceCheck(SpaceCheck check) { spaceCheck = std::move(check); }
    // How the names of redirect targets and named addresses are looked up (the system's
    // resolver unless changed).
    void setHostResolver(const RedirectPolicy::HostResolver &resolver) { hostResolver = resolver; }
    // The address of the document that named the URLs this downloader is given (the
    // catalogue); nothing is sent to it. When it is not on the local machine, a URL on the local
    // machine (an address, a local name, or a name that resolves there) is refused before any
    // request: false from the start operation when the URL alone shows it, otherwise
    // errorOccurred with retry false once the name is looked up. "Unexpected error. <url>
    // points to this computer, so it was not downloaded." either way. A look-up that takes
    // longer than the resolver's bound is retried like a failed connection. Empty (the
    // default): no such check.
    void setReferringUrl(const QUrl &document) { referringUrl = document; }

Q_SIGNALS:
    void finished(FileDownloader *obj);
    void errorOccurred(FileDownloader *obj, const QString &error, bool retry);
    // Counts include the bytes already on disk; bytesTotal is 0 while unknown.
    void downloadProgress(FileDownloader *obj, qulonglong bytesReceived, qulonglong bytesTotal);
    // The HTTP layer's progress of the current request, shifted by the bytes already on disk.
    void transferProgress(FileDownloader *obj, qulonglong bytesReceived, qulonglong bytesTotal);

private Q_SLOTS:
    void dataReady(QNetworkReply *reply);
    void partialDataReady();
    void on_download_progress(qlonglong bytesReceived, qlonglong bytesTotal);
    void onSSLErrors(const QList<QSslError> &errors);

private:
    [[nodiscard]] static bool acceptsUrl(const QString &url, bool fileMode, const QString &sha256,
                                         QString &error);
    [[nodiscard]] bool acceptsNamedAddress(const QString &requestUrl, QString &error) const;
    static void refuseNamedAddress(const QString &requestUrl, const QString &reason,
                                   QString &error);
    [[nodiscard]] bool startRequest(const QString &requestUrl, QString &error);
    void namedAddressDecided(const QString &requestUrl, RedirectPolicy::Decision decision,
                             const QString &reason);
    void redirectStopped(QNetworkReply *redirectedReply, const QUrl &target,
                         RedirectPolicy::Decision decision, const QString &reason);
    void releaseTransfer();
    void continueEarlierRun(const QString &requestUrl);
    void recordWholeBody();
    void releaseReply();
    [[nodiscard]] bool sendRequest(const QString &requestUrl, QString &error);
    [[nodiscard]] bool openTargetFile(QString &error);
    [[nodiscard]] bool inspectResponse();
    [[nodiscard]] bool withinMaximumSize();
    qint64 maximumSize() const;
    void startRateWindow();
    void checkMinimumRate();
    void startStallWatch();
    void checkStall();
    [[nodiscard]] bool drainToFile();
    [[nodiscard]] bool writeOut(const char *data, qint64 size);
    [[nodiscard]] bool writeCached(const char *data, qint64 size);
    [[nodiscard]] bool writeHeldBytes();
    void writeHeldBytesInTime();
    [[nodiscard]] bool roomForResponse();
    void failWriting();
    void removeTarget();
    void discardErrorBody();
    [[nodiscard]] bool hasAnnouncedLength(qint64 size);
    void finalizeFile();
    void rangeNotSatisfiable();
    void learnResourceSize(qint64 size);
    [[nodiscard]] bool verifyFile();
    void resetArrivalHash();
    [[nodiscard]] bool hashEarlierBytes();
    void discardAndRetry();
    // The failure the reply reports, read through GuardedRequest::classify and judged by the
    // downloader's own table of retried codes.
    void handleNetworkError(const QNetworkReply &failedReply);
    void setPhase(Phase next);
    // Phase Failed, then errorOccurred: a receiver may start the downloader again at once.
    void fail(const QString &message, bool retry);
    bool memoryMode() const { return memory.has_value(); }
    // A request of this download continues bytes already in the file (sends a Range).
    bool resuming() const { return resumeOffset != 0; }
    // A reply of the current attempt is out and no failure of it has been dealt with.
    bool attemptInFlight() const { return phase == Phase::Requesting || phase == Phase::Receiving; }
    void scheduleRetry(const QString &message);
    void retryStep();
    bool replyIsErrorStatus() const;

    QString url;
    // Where the request in flight is, after the redirects it followed.
    QUrl currentUrl;
    // Set in memory mode only.
    std::optional<MemoryDownload> memory;
    QFile *file = nullptr;
    QNetworkAccessManager *networkManager = nullptr;
    QNetworkReply *reply = nullptr;
    qint64 bytesTotal = 0;
    qint64 bytesReceived = 0;
    bool localFailure = false;
    int failedStatus = 0;
    qint64 resumeOffset = 0;
    int retryCount = 0;
    QString validator;
    QTimer *retryTimer = nullptr;
    // Empty in memory mode.
    QString targetPath;
    Phase phase = Phase::Idle;
    CancelToken cancelToken;
    QString expectedSha256;
    // Size of the whole resource as the answers of this download gave it, 0 while unknown.
    // Unlike bytesTotal it survives the retries, so that a 416 can be checked against it.
    qint64 resourceSize = 0;

    // The digest of the bytes written to the target file, in order, and how many they are: what
    // a retry continues from, never the file's size on disk, which another program may change.
    OverlappedSha256 arrivalHash;
    qint64 hashedBytes = 0;
    // How many of the hashed bytes are in the file; the rest (less than a block) wait at the end
    // of the hash's current block for it to fill.
    qint64 writtenBytes = 0;
    // Whether whole blocks of the current file still go past the page cache; cleared for the
    // file once its file system refuses.
    bool writesUncached = true;
    UncachedWrite uncachedWrite;
    // Runs while bytes are held, for heldBytesMaxWaitMs from the first; child object, created on
    // first use.
    QTimer *heldBytesTimer = nullptr;
    QByteArray receivedDigest;
    qint64 receivedBytes = -1;
    int transferTimeoutMs = defaultTransferTimeoutMs;
    double retryPauseScale = 1.0;
    qint64 maximumSizeOverride = 0;
    qint64 minimumBytesPerSecond = defaultMinimumBytesPerSecond;
    int minimumRateWindowMs = defaultMinimumRateWindowMs;
    RedirectPolicy::HostResolver hostResolver;
    SpaceCheck spaceCheck;
    QUrl referringUrl;
    // The download's URL passed the referring document's check; cleared by each start.
    bool addressJudged = false;
    // Counts the address decisions asked for; one that answers after a newer one was asked
    // for, or after the transfer was released, is ignored.
    quint64 judgement = 0;
    // Checks the current request's rate once per window; child object, created on first use.
    QTimer *rateTimer = nullptr;
    // In file mode, aborts the current request once no data has moved for transferTimeoutMs
    // (none when 0);
    // child object, created on first use. sinceMovement restarts with each arrival.
    QTimer *stallTimer = nullptr;
    QElapsedTimer sinceMovement;
    // Bytes the current request has moved (its own count), and that count when the window began.
    qint64 requestBytes = 0;
    qint64 requestBytesAtWindowStart = 0;
};

// The resumable downloader against the scriptable server: whole transfers, resumption with its
// three answers, verification, errors, cancel and servers that misbehave.
#include "downloadrun.h"
#include "messagecapture.h"
#include "standinresolver.h"
#include "support/sha256.h"
#include "testhttpserver.h"
#include "testmain.h"
#include "testutil.h"

#include <orlumo/buildconfig.h>

#include <QDir>
#include <QFile>
#include <QLoggingCategory>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <csignal>
#include <sys/resource.h>
#include <sys/stat.h>

using Answer = TestHttpServer::Answer;
using Resource = TestHttpServer::Resource;

namespace {

// The entity tag is passed with its own quotes, as in "\"v1\"", because they are part of the
// header value. Without one the resource is served with no tag to resume against.
Resource makeResource(const QByteArray &body, const QByteArray &etag = QByteArray())
{
    return Resource::of(body, etag);
}

// Closes the connection after that many body bytes. As the HTTP layer may then resend by itself,
// tests using this cannot expect an exact number of requests; cutAfter is for those that do.
Answer dropAfter(qint64 bytes)
{
    return Answer::droppingAfter(bytes);
}

// Sends that many body bytes and then nothing: the transfer time-out ends the request. Unlike a
// closed connection, which the HTTP layer may answer by sending the request again on its own,
// this gives exactly one request per attempt.
Answer cutAfter(qint64 bytes)
{
    return Answer::stallingAfter(bytes);
}

// Gives the hex text that downloadToFile takes as its digest argument.
QString hexDigest(const QByteArray &data)
{
    return QString::fromLatin1(Sha256::hexHash(data));
}

} // namespace

class FileDownloaderTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void init();

    void wholeFileIsVerified_data();
    void wholeFileIsVerified();
    void memoryModeFillsTheCallersArray();
    void resumesAfterInterruptedTransfer_data();
    void resumesAfterInterruptedTransfer();
    void resumeAnsweredWith200RestartsFromZero();
    void resumeAnsweredWith416VerifiesTheFileOnDisk_data();
    void resumeAnsweredWith416VerifiesTheFileOnDisk();
    void partialFileAnswered416IsNotReportedFinished_data();
    void partialFileAnswered416IsNotReportedFinished();
    void contentRangeGivesTheTotal_data();
    void contentRangeGivesTheTotal();
    void partialContentThatDoesNotFitIsFetchedAgain_data();
    void partialContentThatDoesNotFitIsFetchedAgain();
    void checksumMismatchDownloadsAgain();
    void persistentMismatchEndsWithCorruptedMessage();
    void notFoundFailsAtOnce();
    void serverErrorsAreRetriedWithoutTheirBodyInTheFile_data();
    void serverErrorsAreRetriedWithoutTheirBodyInTheFile();
    void cutConnectionStillGivesTheWholeFile();
    void cancelDuringRetryPauseDeletesThePartialFile();
    void writeFailureEndsTheDownload();
    void misbehavingServerNeverYieldsAWrongFile_data();
    void misbehavingServerNeverYieldsAWrongFile();
    void fileLargerThanTheMaximumFails_data();
    void fileLargerThanTheMaximumFails();
    void trickleIsAbortedAndRetriedLikeAStall_data();
    void trickleIsAbortedAndRetriedLikeAStall();
    void endlessBodyInMemoryModeIsCut();
    void redirectsAreFollowedOnlyWhereAllowed_data();
    void redirectsAreFollowedOnlyWhereAllowed();
    void redirectToANameForTheLocalMachineIsRefused_data();
    void redirectToANameForTheLocalMachineIsRefused();
    void namedAddressOnTheLocalMachineIsNotRequested_data();
    void namedAddressOnTheLocalMachineIsNotRequested();
    void newStartTruncatesAnEarlierFile();
    void linkAtTheDownloadPathIsNotFollowed_data();
    void linkAtTheDownloadPathIsNotFollowed();
    void digestIsOfTheBytesAsTheyArrived_data();
    void digestIsOfTheBytesAsTheyArrived();
    void phasesAreTracedOnlyWhenAskedFor();

private:
    void serveEndlessly(const QByteArray &path);

    // Replaced by init() for every data row, so requests() and requestCount() start from nothing
    // each time.
    std::unique_ptr<TestHttpServer> server;
    // The directory is deleted with its contents when the object goes, which happens as init()
    // assigns the next one.
    std::unique_ptr<QTemporaryDir> folder;
    // One capture lasts for the whole class. Tests count messages exactly, so init() has to clear
    // it before each row.
    std::unique_ptr<MessageCapture> log;
};

void FileDownloaderTest::initTestCase()
{
    log = std::make_unique<MessageCapture>();
}

// Runs before every data row, not just once per test function.
void FileDownloaderTest::init()
{
    // HTTPS: a file without a digest is fetched over nothing else.
    server = std::make_unique<TestHttpServer>(TestHttpServer::Scheme::Https);
    QString error;
    QVERIFY2(server->start(error), qPrintable(error));
    folder = std::make_unique<QTemporaryDir>();
    log->clear();
}

void FileDownloaderTest::wholeFileIsVerified_data()
{
    QTest::addColumn<QString>("digestForm");
    QTest::newRow("no digest") << QString();
    QTest::newRow("lower-case digest") << QStringLiteral("lower");
    // The padding is a leading space and a trailing newline, as a digest read from a text file may
    // have.
    QTest::newRow("upper-case digest, padded") << QStringLiteral("upper");
}

// Covers the plain case: one request without Range, one finished signal, and a file equal to the
// body however the digest is written.
void FileDownloaderTest::wholeFileIsVerified()
{
    QFETCH(QString, digestForm);
    const QByteArray body = randomBytes(300000);
    // The path is percent-encoded here, but the file on disk gets the decoded name, "Orlumo
    // Depot.zip".
    server->setResource("/files/Orlumo%20Depot.zip", makeResource(body, "\"v1\""));
    // Stays null for the row without a digest, which is accepted because the server speaks HTTPS.
    QString digest;
    if (digestForm == "lower")
        digest = hexDigest(body);
    else if (digestForm == "upper")
        digest = " " + hexDigest(body).toUpper() + "\n";

    DownloadRun run;
    QString error;
    QVERIFY(run.downloader->downloadToFile(server->url("/files/Orlumo%20Depot.zip"), folder->path(),
                                           error, digest));
    QVERIFY(run.waitForEnd());
    QCOMPARE(run.error(), QString());
    QCOMPARE(run.finished.count(), 1);
    QCOMPARE(run.finished.first().at(0).value<FileDownloader *>(), run.downloader.get());
    QCOMPARE(run.downloader->targetFilePath(), folder->path() + "/Orlumo Depot.zip");
    QCOMPARE(TestUtil::readFile(run.downloader->targetFilePath()), body);
    // The last report has to reach the end with a known total: 300000 of 300000.
    QCOMPARE(run.lastProgress(), qMakePair(qulonglong(body.size()), qulonglong(body.size())));
    QCOMPARE(server->requestCount("/files/Orlumo%20Depot.zip"), 1);
    QVERIFY(!server->requests().first().hasHeader("Range"));
}

void FileDownloaderTest::memoryModeFillsTheCallersArray()
{
    const QByteArray body = randomBytes(5000);
    server->setResource("/image.png", makeResource(body));
    DownloadRun run;
    // The old contents must be replaced, not appended to; the comparison with the body below would
    // show them in front.
    QByteArray target = "old contents";
    QString error;
    QVERIFY(run.downloader->downloadToMemory(server->url("/image.png"), &target, error));
    QVERIFY(run.waitForEnd());
    QCOMPARE(run.finished.count(), 1);
    QCOMPARE(target, body);
    // Memory mode has no target path and leaves nothing in the folder, not even a temporary file.
    QCOMPARE(run.downloader->targetFilePath(), QString());
    QCOMPARE(QDir(folder->path()).entryList(QDir::NoDotAndDotDot | QDir::AllEntries), {});
}

// The rows show which validator goes into If-Range: the entity tag wins when both are there, the
// date serves alone, and with neither the header is left out.
void FileDownloaderTest::resumesAfterInterruptedTransfer_data()
{
    QTest::addColumn<QByteArray>("etag");
    QTest::addColumn<QByteArray>("lastModified");
    QTest::addColumn<QByteArray>("expectedIfRange");
    const QByteArray date = "Wed, 21 Oct 2026 07:28:00 GMT";
    QTest::newRow("entity tag") << QByteArray("\"abc-1\"") << date << QByteArray("\"abc-1\"");
    QTest::newRow("last-modified only") << QByteArray() << date << date;
    QTest::newRow("no validator") << QByteArray() << QByteArray() << QByteArray();
}

// Two stalls force two resumptions, and each must ask for exactly the bytes still missing, with
// the right validator.
void FileDownloaderTest::resumesAfterInterruptedTransfer()
{
    QFETCH(QByteArray, etag);
    QFETCH(QByteArray, lastModified);
    QFETCH(QByteArray, expectedIfRange);
    const QByteArray body = randomBytes(200000);
    server->setResource("/p.zip", Resource::of(body, etag, lastModified));
    // Each count is for that answer alone. The first leaves 70000 bytes on disk, the second adds
    // 80000, so the last request starts at 150000 and fetches the remaining 50000.
    server->queueAnswers("/p.zip", {cutAfter(70000), cutAfter(80000)});

    DownloadRun run;
    QString error;
    const QString url = server->url("/p.zip");
    QVERIFY(run.downloader->downloadToFile(url, folder->path(), error, hexDigest(body)));
    QVERIFY(run.waitForEnd());
    QCOMPARE(run.error(), QString());
    QCOMPARE(TestUtil::readFile(folder->path() + "/p.zip"), body);

    const QList<TestHttpServer::Request> requests = server->requests();
    QCOMPARE(requests.size(), 3);
    QCOMPARE(requests.at(1).header("Range"), QByteArray("bytes=70000-"));
    QCOMPARE(requests.at(2).header("Range"), QByteArray("bytes=150000-"));
    // Only the two resumed requests carry If-Range. hasHeader is checked as well as the value,
    // since an empty header would otherwise look like a missing one.
    for (int i : {1, 2}) {
        QCOMPARE(requests.at(i).hasHeader("If-Range"), !expectedIfRange.isEmpty());
        QCOMPARE(requests.at(i).header("If-Range"), expectedIfRange);
    }
    // Offsets count the bytes as stored, so every request asks for them uncompressed.
    for (const TestHttpServer::Request &request : requests)
        QCOMPARE(request.header("Accept-Encoding"), QByteArray("identity"));
    const QString noValidator =
        QStringLiteral("Resuming \"%1\" with no validator (no ETag/Last-Modified)").arg(url);
    // One message for each of the two resumed requests, and none as soon as there is a validator.
    QCOMPARE(log->count(noValidator), expectedIfRange.isEmpty() ? 2 : 0);
    QCOMPARE(log->messagesStartingWith("Download retry").size(), 2);
    QCOMPARE(log->count(QStringLiteral("HTTP request \"%1\" failed 5").arg(url)), 2);
}

void FileDownloaderTest::resumeAnsweredWith200RestartsFromZero()
{
    const QByteArray body = randomBytes(100000);
    Resource resource = makeResource(body, "\"v1\"");
    // The server ignores Range and sends the whole body with status 200. Appending that to the
    // 60000 bytes on disk would give 160000 instead of 100000.
    resource.rangeMode = TestHttpServer::RangeMode::Ignore;
    server->setResource("/p.zip", resource);
    server->queueAnswer("/p.zip", cutAfter(60000));

    DownloadRun run;
    QString error;
    const QString url = server->url("/p.zip");
    QVERIFY(run.downloader->downloadToFile(url, folder->path(), error, hexDigest(body)));
    QVERIFY(run.waitForEnd());
    QCOMPARE(run.error(), QString());
    QCOMPARE(TestUtil::readFile(folder->path() + "/p.zip"), body);
    // The downloader did ask to continue from byte 60000; starting over is its reaction to the
    // 200, not its plan.
    QCOMPARE(server->requests().at(1).header("Range"), QByteArray("bytes=60000-"));
    QCOMPARE(
        log->count(
            QStringLiteral("Resume got 200 (full body), restarting from 0 for \"%1\"").arg(url)),
        1);
    // Progress starts again from 0 with the second response: no report counts the 60000 bytes
    // of the first one on top of it.
    for (const QList<QVariant> &report : std::as_const(run.progress))
        QVERIFY(report.at(1).toULongLong() <= qulonglong(body.size()));
    QCOMPARE(run.lastProgress(), qMakePair(qulonglong(body.size()), qulonglong(body.size())));
}

void FileDownloaderTest::resumeAnsweredWith416VerifiesTheFileOnDisk_data()
{
    QTest::addColumn<bool>("fileComplete");
    QTest::newRow("complete file, digest matches") << true;
    QTest::newRow("partial file, digest differs") << false;
}

// A 416 to a resumed request can mean that nothing is left to fetch or that the request went
// wrong. Both rows must end with the right file, by different routes.
void FileDownloaderTest::resumeAnsweredWith416VerifiesTheFileOnDisk()
{
    QFETCH(bool, fileComplete);
    const QByteArray body = randomBytes(50000);
    server->setResource("/p.zip", makeResource(body, "\"v1\""));
    if (fileComplete) {
        // The whole body arrives, but the connection closes short of the announced length.
        Answer answer = cutAfter(body.size());
        // With 50100 bytes announced and 50000 sent, the transfer times out although the file is
        // complete. The resumed request asks from byte 50000, which is past the end, so the server
        // answers 416 by itself.
        answer.announcedLength = body.size() + 100;
        server->queueAnswer("/p.zip", answer);
    } else {
        // Here the 416 is forced: byte 20000 lies well inside the resource, and the server would
        // otherwise have continued from there.
        server->queueAnswers("/p.zip", {cutAfter(20000), Answer::withStatus(416)});
    }
    DownloadRun run;
    QString error;
    const QString url = server->url("/p.zip");
    const QString digest = hexDigest(body);
    QVERIFY(run.downloader->downloadToFile(url, folder->path(), error, digest));
    QVERIFY(run.waitForEnd());
    QCOMPARE(run.error(), QString());
    QCOMPARE(run.finished.count(), 1);
    QCOMPARE(TestUtil::readFile(folder->path() + "/p.zip"), body);
    // This message belongs to the complete file only; the partial one is reported by a different
    // message, checked below.
    QCOMPARE(log->count(QStringLiteral("Resume got 416 (already complete) for \"%1\"").arg(url)),
             fileComplete ? 1 : 0);

    const QList<TestHttpServer::Request> requests = server->requests();
    if (fileComplete) {
        QCOMPARE(requests.size(), 2);
        QCOMPARE(requests.at(1).header("Range"), QByteArray("bytes=50000-"));
    } else {
        // The 416 says the whole is 50000 bytes: the partial file is discarded unverified,
        // and the third request starts from byte 0 again.
        QCOMPARE(requests.size(), 3);
        QCOMPARE(requests.at(1).header("Range"), QByteArray("bytes=20000-"));
        QVERIFY(!requests.at(2).hasHeader("Range"));
        QVERIFY(!requests.at(2).hasHeader("If-Range"));
        QCOMPARE(log->count(QStringLiteral("Resume got 416 for \"%1\" with 20000 of 50000 bytes "
                                           "-- discarding and re-downloading")
                                .arg(url)),
                 1);
        // The size alone settles it: 20000 is not 50000, so no digest is compared and no mismatch
        // logged.
        QCOMPARE(log->messagesStartingWith("Checksum mismatch for").size(), 0);
    }
}

void FileDownloaderTest::partialFileAnswered416IsNotReportedFinished_data()
{
    QTest::addColumn<QByteArray>("contentRange"); // of the 416; empty: the server's own
    QTest::newRow("416 gives the total") << QByteArray();
    // With "*" in place of the size, the downloader has to remember the 50000 it learned from the
    // first answer.
    QTest::newRow("416 without the total") << QByteArray("bytes */*");
    QTest::newRow("416 without Content-Range") << QByteArray("none");
}

// Regression: a resumed request answered 416 made the downloader take whatever was on disk as
// complete, so a download without a digest finished with a partial file. The size the server
// gave for the whole, in the 416 or in an earlier answer of the same download, now tells.
void FileDownloaderTest::partialFileAnswered416IsNotReportedFinished()
{
    QFETCH(QByteArray, contentRange);
    const QByteArray body = randomBytes(50000);
    server->setResource("/p.zip", makeResource(body, "\"v1\""));
    Answer rangeNotSatisfiable = Answer::withStatus(416);
    // "none" is a marker of this test and never sent as such: it stands for a null header value.
    // An empty cell adds nothing and leaves the server's own Content-Range in the answer.
    if (contentRange == "none")
        rangeNotSatisfiable.headers.append({QByteArray("Content-Range"), QByteArray()});
    else if (!contentRange.isEmpty())
        rangeNotSatisfiable.headers.append({QByteArray("Content-Range"), contentRange});
    server->queueAnswers("/p.zip", {cutAfter(20000), rangeNotSatisfiable});

    DownloadRun run;
    QString error;
    const QString url = server->url("/p.zip");
    // No digest is passed, so the size check is all that stands between the 20000 bytes on disk
    // and a finished signal.
    QVERIFY(run.downloader->downloadToFile(url, folder->path(), error));
    QVERIFY(run.waitForEnd());
    QCOMPARE(run.error(), QString());
    QCOMPARE(run.finished.count(), 1);
    QCOMPARE(TestUtil::readFile(folder->path() + "/p.zip"), body);
    // The message names 50000 in every row, even where the 416 itself does not give the size.
    QCOMPARE(log->count(QStringLiteral("Resume got 416 for \"%1\" with 20000 of 50000 bytes -- "
                                       "discarding and re-downloading")
                            .arg(url)),
             1);
    const QList<TestHttpServer::Request> requests = server->requests();
    // The stalled one, the one answered 416 and a fresh one for the whole file.
    QCOMPARE(requests.size(), 3);
    QVERIFY(!requests.at(2).hasHeader("Range"));
}

// An empty cell leaves the server's own Content-Range, which names 2000. The other row hides the
// total behind "*", and progress then reports it as 0.
void FileDownloaderTest::contentRangeGivesTheTotal_data()
{
    QTest::addColumn<QByteArray>("contentRange");
    QTest::addColumn<qulonglong>("expectedTotal");
    QTest::newRow("known total") << QByteArray() << qulonglong(2000);
    QTest::newRow("unknown total") << QByteArray("bytes 1000-1999/*") << qulonglong(0);
}

void FileDownloaderTest::contentRangeGivesTheTotal()
{
    QFETCH(QByteArray, contentRange);
    QFETCH(qulonglong, expectedTotal);
    const QByteArray body = randomBytes(2000);
    server->setResource("/p.zip", makeResource(body, "\"v1\""));
    // A resumed request learns the total from Content-Range alone.
    Answer first = cutAfter(1000);
    Answer second;
    if (!contentRange.isEmpty())
        second.headers.append({QByteArray("Content-Range"), contentRange});
    server->queueAnswers("/p.zip", {first, second});

    DownloadRun run;
    QString error;
    QVERIFY(run.downloader->downloadToFile(server->url("/p.zip"), folder->path(), error));
    QVERIFY(run.waitForEnd());
    QCOMPARE(run.error(), QString());
    QCOMPARE(TestUtil::readFile(folder->path() + "/p.zip"), body);
    // The received count includes the 1000 bytes of the first answer, so it ends at 2000 and not
    // at the 1000 that the second answer carried.
    QCOMPARE(run.lastProgress(), qMakePair(qulonglong(2000), expectedTotal));
    // The HTTP layer's own count of the resumed request, shifted by the bytes on disk.
    QCOMPARE(DownloadRun::last(run.transfer), qMakePair(qulonglong(2000), expectedTotal));
    // Every report of the resumed request counts from the 1000 bytes on disk.
    bool resumed = false;
    // The first answer stops at 1000 bytes, so a report above that can only come from the resumed
    // request.
    for (const QList<QVariant> &report : std::as_const(run.progress)) {
        if (report.at(2).toULongLong() == expectedTotal && report.at(1).toULongLong() > 1000)
            resumed = true;
    }
    QVERIFY(resumed);
}

// In each row the last answer is the one that does not fit; the ones before it only bring the file
// to 1000 bytes so that a Range is sent.
void FileDownloaderTest::partialContentThatDoesNotFitIsFetchedAgain_data()
{
    QTest::addColumn<QList<Answer>>("answers");

    QTest::newRow("206 to a request without Range") << QList<Answer>{Answer::partialFromByte(1000)};
    // Continuing at 1500 would leave out bytes 1000 to 1499.
    QTest::newRow("206 from after the offset asked")
        << QList<Answer>{cutAfter(1000), Answer::partialFromByte(1500)};
    // Starting at 200 again would store bytes 200 to 999 twice.
    QTest::newRow("206 from before the offset asked")
        << QList<Answer>{cutAfter(1000), Answer::partialFromByte(200)};
    // Replaces only the Content-Range header; the body is still the 1000 bytes the server sends
    // from offset 1000. Header and content therefore contradict each other in a controlled way.
    const auto withRange = [](const QByteArray &range) {
        Answer answer;
        answer.headers.append({QByteArray("Content-Range"), range});
        return answer;
    };
    // The range ends at byte 1999, yet a total of 5000 would need it to end at 4999.
    QTest::newRow("206 whose total is not where it ends")
        << QList<Answer>{cutAfter(1000), withRange("bytes 1000-1999/5000")};
    // The range covers 500 bytes while the answer carries 1000.
    QTest::newRow("206 whose length is not its range")
        << QList<Answer>{cutAfter(1000), withRange("bytes 1000-1499/2000")};
    QTest::newRow("206 with a malformed total")
        << QList<Answer>{cutAfter(1000), withRange("bytes 1000-1999/20x0")};
    QTest::newRow("206 with no total")
        << QList<Answer>{cutAfter(1000), withRange("bytes 1000-1999")};
    QTest::newRow("206 with an empty Content-Range")
        << QList<Answer>{cutAfter(1000), withRange("")};
}

// A 206 that does not continue the file where it stopped is never spliced in: the part on disk
// is discarded and the file fetched again from byte 0. No digest, so nothing else would notice.
void FileDownloaderTest::partialContentThatDoesNotFitIsFetchedAgain()
{
    QFETCH(QList<Answer>, answers);
    const QByteArray body = randomBytes(2000);
    server->setResource("/p.zip", makeResource(body, "\"v1\""));
    server->queueAnswers("/p.zip", answers);

    DownloadRun run;
    QString error;
    QVERIFY(run.downloader->downloadToFile(server->url("/p.zip"), folder->path(), error));
    QVERIFY(run.waitForEnd());
    QCOMPARE(run.error(), QString());
    QCOMPARE(TestUtil::readFile(folder->path() + "/p.zip"), body);
    QCOMPARE(log->messagesStartingWith("Partial content").size(), 1);
    const QList<TestHttpServer::Request> requests = server->requests();
    // One request more than there are scripted answers: the misfit is noticed once and the next,
    // ordinary answer completes the file.
    QCOMPARE(requests.size(), answers.size() + 1);
    QVERIFY(!requests.last().hasHeader("Range"));
}

void FileDownloaderTest::checksumMismatchDownloadsAgain()
{
    const QByteArray body = randomBytes(40000);
    server->setResource("/p.zip", makeResource(body, "\"v1\""));
    Answer corrupted;
    corrupted.replaceBody = true;
    // The wrong body has the same length as the right one and differs only by its seed, so nothing
    // but the digest can tell them apart.
    corrupted.otherBody = randomBytes(40000, 99);
    server->queueAnswer("/p.zip", corrupted);

    DownloadRun run;
    QString error;
    QVERIFY(run.downloader->downloadToFile(server->url("/p.zip"), folder->path(), error,
                                           hexDigest(body)));
    QVERIFY(run.waitForEnd());
    QCOMPARE(run.error(), QString());
    QCOMPARE(TestUtil::readFile(folder->path() + "/p.zip"), body);
    QCOMPARE(server->requests().size(), 2);
    // After a mismatch no byte on disk can be relied on, so the second request asks for the whole
    // file instead of resuming.
    QVERIFY(!server->requests().at(1).hasHeader("Range"));
    QCOMPARE(log->messagesStartingWith("Checksum mismatch for").size(), 1);
}

// The digest of 64 times "a" does not fit the body, so every attempt ends in a mismatch until the
// retries are used up.
void FileDownloaderTest::persistentMismatchEndsWithCorruptedMessage()
{
    server->setResource("/p.zip", makeResource(randomBytes(1000), "\"v1\""));
    DownloadRun run;
    QString error;
    QVERIFY(run.downloader->downloadToFile(server->url("/p.zip"), folder->path(), error,
                                           QString(64, 'a')));
    QVERIFY(run.waitForEnd());
    QCOMPARE(run.error(), QStringLiteral("The downloaded file is corrupted. Re-downloading."));
    // The flag is the third argument of errorOccurred. It is set here because another try might
    // succeed; notFoundFailsAtOnce expects it unset.
    QVERIFY(run.retryFlag());
    // The first attempt and four retries, each of them with its own mismatch in the log.
    QCOMPARE(server->requests().size(), 5);
    QCOMPARE(log->messagesStartingWith("Checksum mismatch for").size(), 5);
    QCOMPARE(run.finished.count(), 0);
}

// No resource is set for this path, so the server has nothing to serve. Such an answer is final:
// one request, one error, no retry.
void FileDownloaderTest::notFoundFailsAtOnce()
{
    DownloadRun run;
    QString error;
    const QString url = server->url("/missing.zip");
    QVERIFY(run.downloader->downloadToFile(url, folder->path(), error));
    QVERIFY(run.waitForEnd());
    QCOMPARE(run.error(), QString::fromUtf8(BuildConfig::websiteHostName) +
                              " is not available, please try again later.");
    QVERIFY(!run.retryFlag());
    QCOMPARE(run.errors.count(), 1);
    // Time enough for a retry to show up: at the scale of 0.001 the first pause lasts only 2 to 3
    // ms.
    QTest::qWait(50);
    QCOMPARE(server->requests().size(), 1);
    QVERIFY(log->messages().contains(QStringLiteral("HTTP request \"%1\" failed 203").arg(url)));
    QVERIFY(log->messagesStartingWith("Download retry").isEmpty());
}

// The code is the number the downloader logs for the failure, which is not the HTTP status itself.
void FileDownloaderTest::serverErrorsAreRetriedWithoutTheirBodyInTheFile_data()
{
    QTest::addColumn<int>("status");
    QTest::addColumn<int>("code");
    QTest::newRow("500") << 500 << 401;
    QTest::newRow("503") << 503 << 403;
}

// Regression: the body of an error page was written into the file, and the resumed request
// then continued after it, so a download without a digest finished with a corrupted file.
void FileDownloaderTest::serverErrorsAreRetriedWithoutTheirBodyInTheFile()
{
    QFETCH(int, status);
    QFETCH(int, code);
    const QByteArray body = randomBytes(30000);
    server->setResource("/p.zip", makeResource(body, "\"v1\""));
    Answer error = TestHttpServer::Answer();
    error.status = status;
    error.replaceBody = true;
    // A body of its own character and length, so that any of it in the file would show both in the
    // contents and in the next Range.
    error.otherBody = QByteArray(3000, '!');
    server->queueAnswers("/p.zip", {cutAfter(10000), error});

    DownloadRun run;
    QString startError;
    const QString url = server->url("/p.zip");
    QVERIFY(run.downloader->downloadToFile(url, folder->path(), startError));
    QVERIFY(run.waitForEnd());
    QCOMPARE(run.error(), QString());
    QCOMPARE(TestUtil::readFile(folder->path() + "/p.zip"), body);
    const QList<TestHttpServer::Request> requests = server->requests();
    QCOMPARE(requests.size(), 3);
    // Still the offset from before the error page; had its 3000 bytes been stored, this would read
    // bytes=13000-.
    QCOMPARE(requests.at(2).header("Range"), QByteArray("bytes=10000-"));
    QVERIFY(log->messages().contains(
        QStringLiteral("HTTP request \"%1\" failed %2").arg(url).arg(code)));
}

// Regression: the HTTP layer reported a response whose connection was cut part-way as complete
// (or sent the request again by itself and appended the second answer), so a download without
// a digest finished with a short or doubled file.
void FileDownloaderTest::cutConnectionStillGivesTheWholeFile()
{
    const QByteArray body = randomBytes(200000);
    server->setResource("/p.zip", makeResource(body, "\"v1\""));
    // Real disconnections this time, not stalls, and so exposed to whatever the HTTP layer does by
    // itself. The file has to come out whole all the same.
    server->queueAnswers("/p.zip", {dropAfter(70000), dropAfter(50000)});
    DownloadRun run;
    QString error;
    // Without a digest, a short or doubled file would go unnoticed by the downloader's
    // verification, so its own byte count has to catch it.
    QVERIFY(run.downloader->downloadToFile(server->url("/p.zip"), folder->path(), error));
    QVERIFY(run.waitForEnd());
    QCOMPARE(run.error(), QString());
    QCOMPARE(TestUtil::readFile(folder->path() + "/p.zip"), body);
    QVERIFY(server->requests().size() >= 2);
    QVERIFY(server->requests().size() <= 5 * 3); // the HTTP layer's own resends included
}

void FileDownloaderTest::cancelDuringRetryPauseDeletesThePartialFile()
{
    server->setResource("/p.zip", makeResource(randomBytes(50000), "\"v1\""));
    server->queueAnswer("/p.zip", cutAfter(20000));
    DownloadRun run(0.25); // a pause of 500 to 750 ms
    QString error;
    QVERIFY(run.downloader->downloadToFile(server->url("/p.zip"), folder->path(), error));
    // The message appears when the retry is scheduled, so from here on the test is inside the
    // pause with no request running.
    QTRY_COMPARE(log->messagesStartingWith("Download retry 1 in").size(), 1);
    const QString path = folder->path() + "/p.zip";
    QCOMPARE(QFileInfo(path).size(), 20000);

    run.downloader->cancel();
    // Checked without returning to the event loop: cancel() itself has to remove the file, not
    // some later event.
    QVERIFY(!QFile::exists(path));
    QCOMPARE(run.downloader->targetFilePath(), QString());
    QTest::qWait(1000); // longer than the pause
    // The retry that was already scheduled must not fire after the cancel, or there would be a
    // second request and a new file.
    QCOMPARE(server->requests().size(), 1);
    // A cancelled download ends silently, with neither finished nor errorOccurred; callers must
    // not wait for either.
    QCOMPARE(run.finished.count() + run.errors.count(), 0);
    QVERIFY(!QFile::exists(path));
}

void FileDownloaderTest::writeFailureEndsTheDownload()
{
    server->setResource("/full", makeResource(randomBytes(1024 * 1024)));
    // This process may write files of 64 KiB at most: every write past that fails.
    struct sigaction ignore = {};
    // The default action of SIGXFSZ ends the process. With the signal ignored, a write past the
    // limit just fails with an error that the downloader can report.
    ignore.sa_handler = SIG_IGN;
    struct sigaction saved = {};
    sigaction(SIGXFSZ, &ignore, &saved);
    rlimit limit = {};
    getrlimit(RLIMIT_FSIZE, &limit);
    const rlimit savedLimit = limit;
    // Only the soft limit is lowered. The hard limit stays, so the process may raise the soft one
    // again afterwards without special rights.
    limit.rlim_cur = 64 * 1024;
    setrlimit(RLIMIT_FSIZE, &limit);
    DownloadRun run;
    QString error;
    QVERIFY(run.downloader->downloadToFile(server->url("/full"), folder->path(), error));
    // The result is kept and verified later, because a failing QVERIFY returns at once and would
    // skip the restoring of limit and signal action below.
    const bool ended = run.waitForEnd();
    setrlimit(RLIMIT_FSIZE, &savedLimit);
    sigaction(SIGXFSZ, &saved, nullptr);
    QVERIFY(ended);
    const QString path = folder->path() + "/full";
    // Qt reports the limit as "File too large", or as "Unknown error" when it falls inside one
    // write (a short count without an errno): seen under the sanitizer build's load.
    QStringList expected = {QStringLiteral("I/O failure, %1 (File too large)").arg(path),
                            QStringLiteral("I/O failure, %1 (Unknown error)").arg(path),
                            QStringLiteral("File too large")};
    QVERIFY2(expected.contains(run.error()), qPrintable(run.error()));
    // Trying again would not help when the disk refuses the data, so the failure is final: no
    // flag, one error, one request.
    QVERIFY(!run.retryFlag());
    QCOMPARE(run.errors.count(), 1);
    QCOMPARE(server->requests().size(), 1);
}

// Rows hold five answers where every attempt is meant to misbehave, as many as
// persistentMismatchEndsWithCorruptedMessage counts requests before the downloader gives up.
void FileDownloaderTest::misbehavingServerNeverYieldsAWrongFile_data()
{
    QTest::addColumn<QList<Answer>>("answers");
    QTest::addColumn<QString>("expectedError"); // empty: the download finishes

    Answer shortLength;
    // The client takes 10000 of the 30000 bytes for the whole response. The transfer looks
    // complete, so only the digest shows that it is not.
    shortLength.announcedLength = 10000;
    QTest::newRow("announces less than it has")
        << QList<Answer>(5, shortLength)
        << QStringLiteral("The downloaded file is corrupted. Re-downloading.");

    // The whole body arrives each time; the resumed request then finds nothing left (416).
    Answer longLength;
    longLength.announcedLength = 40000;
    QTest::newRow("announces more than it sends") << QList<Answer>(5, longLength) << QString();

    Answer badRange;
    // The first answer drops after 5000 bytes so that a resumed request meets the malformed
    // header. The file is expected to come out right nevertheless.
    badRange.headers.append({QByteArray("Content-Range"), QByteArray("bytes x-y/zz")});
    QTest::newRow("malformed Content-Range after a drop")
        << QList<Answer>{dropAfter(5000), badRange} << QString();

    // The HTTP layer sends a request again by itself when a connection closes before any
    // answer, so these may take more than five requests and still finish.
    Answer midHeader;
    midHeader.closeInHeader = true;
    QTest::newRow("closes in the header") << QList<Answer>(5, midHeader) << QString();

    Answer other;
    other.replaceBody = true;
    // Exactly as long as the real body, so a check of the size alone would accept it.
    other.otherBody = QByteArray(30000, 'z');
    QTest::newRow("other body of the same length")
        << QList<Answer>(5, other)
        << QStringLiteral("The downloaded file is corrupted. Re-downloading.");

    Answer dropped = dropAfter(0);
    QTest::newRow("drops every connection")
        << QList<Answer>(5, dropped) << QStringLiteral("No internet connection.");
}

// Whatever the server does, a download with a digest ends with exactly the right file or with
// an error, never with finished for something else.
void FileDownloaderTest::misbehavingServerNeverYieldsAWrongFile()
{
    QFETCH(QList<Answer>, answers);
    QFETCH(QString, expectedError);
    const QByteArray body = randomBytes(30000);
    server->setResource("/p.zip", makeResource(body, "\"v1\""));
    server->queueAnswers("/p.zip", answers);

    DownloadRun run;
    QString error;
    QVERIFY(run.downloader->downloadToFile(server->url("/p.zip"), folder->path(), error,
                                           hexDigest(body)));
    QVERIFY(run.waitForEnd());
    QCOMPARE(run.error(), expectedError);
    // Just two endings are allowed: finished with exactly the body, or an error that offers a
    // retry and no finished at all.
    if (expectedError.isEmpty()) {
        QCOMPARE(run.finished.count(), 1);
        QCOMPARE(TestUtil::readFile(folder->path() + "/p.zip"), body);
    } else {
        QCOMPARE(run.finished.count(), 0);
        QVERIFY(run.retryFlag());
    }
}

// Only the first request for the path gets the endless body, since the answer is queued once. A
// second one would get the short "start", so a test can tell a retry from the first attempt.
void FileDownloaderTest::serveEndlessly(const QByteArray &path)
{
    server->setResource(path, makeResource("start"));
    Answer endless;
    endless.endless = true;
    server->queueAnswer(path, endless);
}

// The rows differ in how the downloader can learn the size: from the announced length, by counting
// what arrives, or from the Content-Range of a resumed request.
void FileDownloaderTest::fileLargerThanTheMaximumFails_data()
{
    QTest::addColumn<Answer>("first");
    QTest::addColumn<QList<Answer>>("then");
    // The downloader's own requests; Qt may send one again by itself on a connection that
    // closed early, which the server would count too.
    QTest::addColumn<int>("attempts");

    QTest::newRow("announced length past the maximum") << Answer() << QList<Answer>() << 1;
    Answer noLength;
    // With no length announced the limit can only be noticed by counting, after part of the body
    // has already arrived.
    noLength.omitLength = true;
    QTest::newRow("no length") << noLength << QList<Answer>() << 1;
    Answer endless;
    endless.endless = true;
    QTest::newRow("endless body") << endless << QList<Answer>() << 1;
    // The first answer hides the size; the resumed one names it in Content-Range.
    Answer hidden = noLength;
    // Stalls after 1000 bytes, well below the maximum, so the first attempt ends in an ordinary
    // retry. That makes two attempts, and the second learns the full size.
    hidden.stallAfter = 1000;
    QTest::newRow("Content-Range total past the maximum") << hidden << QList<Answer>{Answer()} << 2;
}

// Whether or not the server says how long the resource is, no more than the maximum reaches the
// disk, and the download fails for good.
void FileDownloaderTest::fileLargerThanTheMaximumFails()
{
    QFETCH(Answer, first);
    QFETCH(QList<Answer>, then);
    QFETCH(int, attempts);
    constexpr qint64 maximum = 64 * 1024;
    // Three times the maximum, 196608 bytes against 65536, so the body cannot pass by a small
    // margin.
    server->setResource("/p.zip", makeResource(randomBytes(3 * maximum), "\"v1\""));
    server->queueAnswers("/p.zip", QList<Answer>{first} + then);

    DownloadRun run;
    run.downloader->setMaximumSize(maximum);
    QString error;
    const QString url = server->url("/p.zip");
    QVERIFY(run.downloader->downloadToFile(url, folder->path(), error));
    QVERIFY(run.waitForEnd());
    QCOMPARE(run.error(), QStringLiteral("The response of %1 is too large.").arg(url));
    QVERIFY(!run.retryFlag());
    // QFileInfo gives size 0 for a missing file, so this bounds what was written without requiring
    // that a partial file remains.
    QVERIFY(QFileInfo(folder->path() + "/p.zip").size() <= maximum);
    // A retry would be logged as it is scheduled, and its request sent within the wait.
    QTest::qWait(DownloadRun::transferTimeoutMs);
    // Only the row that hides the size may log a retry, the one after its stall. Exceeding the
    // maximum must not add another.
    QCOMPARE(log->messagesStartingWith(QStringLiteral("Download retry")).size(), attempts - 1);
    QVERIFY(server->requests().size() >= attempts);
    QCOMPARE(run.errors.count(), 1);
    // Cancelling after the error is still allowed, and no file may be left at the path afterwards.
    run.downloader->cancel();
    QVERIFY(!QFile::exists(folder->path() + "/p.zip"));
}

void FileDownloaderTest::trickleIsAbortedAndRetriedLikeAStall_data()
{
    QTest::addColumn<int>("intervalMs"); // the trickle: one byte every intervalMs
    QTest::addColumn<int>("size");
    QTest::addColumn<int>("trickles");
    QTest::addColumn<QString>("expectedError");
    // Against a floor of 100 bytes a second over 500 ms: 20 bytes a second is a fifth of it,
    // 500 bytes a second well above it even on a loaded machine.
    QTest::newRow("below the floor once, then a whole answer") << 50 << 4000 << 1 << QString();
    QTest::newRow("below the floor on every attempt")
        << 50 << 4000 << 1 + FileDownloader::maxRetries
        << QStringLiteral("No internet connection.");
    QTest::newRow("slow but above the floor") << 2 << 600 << 1 << QString();
}

// A trickle keeps the transfer time-out from firing; the floor on the average rate ends it and
// the download goes on as after a stall, resuming from the bytes on disk, until the retry
// budget is spent. A transfer that is slow but above the floor is left to finish.
void FileDownloaderTest::trickleIsAbortedAndRetriedLikeAStall()
{
    QFETCH(int, intervalMs);
    QFETCH(int, size);
    QFETCH(int, trickles);
    QFETCH(QString, expectedError);
    const bool belowFloor = intervalMs > 10;
    const QByteArray body = randomBytes(size);
    server->setResource("/p.zip", makeResource(body, "\"v1\""));
    server->queueAnswers("/p.zip", QList<Answer>(trickles, Answer::trickling(intervalMs)));

    DownloadRun run;
    run.downloader->setMinimumRate(100, 500);
    QString error;
    const QString url = server->url("/p.zip");
    QVERIFY(run.downloader->downloadToFile(url, folder->path(), error, hexDigest(body)));
    QVERIFY(run.waitForEnd());
    QCOMPARE(run.error(), expectedError);
    const int aborts = belowFloor ? trickles : 0;
    QCOMPARE(log->messagesStartingWith(QStringLiteral("Transfer of \"%1\" moved").arg(url)).size(),
             aborts);
    QCOMPARE(log->count(QStringLiteral("HTTP request \"%1\" failed 5").arg(url)), aborts);
    if (expectedError.isEmpty()) {
        QCOMPARE(TestUtil::readFile(folder->path() + "/p.zip"), body);
        QCOMPARE(server->requests().size(), aborts + 1);
        QCOMPARE(server->requests().last().hasHeader("Range"), belowFloor);
    } else {
        QVERIFY(run.retryFlag());
        QCOMPARE(server->requests().size(), trickles);
    }
}

// No maximum is set here, so the downloader's own limit for responses held in memory has to end
// the transfer.
void FileDownloaderTest::endlessBodyInMemoryModeIsCut()
{
    serveEndlessly("/endless");
    DownloadRun run;
    QByteArray target;
    QString error;
    const QString url = server->url("/endless");
    QVERIFY(run.downloader->downloadToMemory(url, &target, error));
    // Waits longer than usual, because the body has to grow up to that limit first.
    QVERIFY(run.waitForEnd(60000));
    QCOMPARE(run.error(), QStringLiteral("The response of %1 is too large.").arg(url));
    QVERIFY(!run.retryFlag());
    // The caller's array gets no part of the cut body.
    QVERIFY(target.isEmpty());
    // The second request would have been answered with the short body and succeeded, so this also
    // shows that no retry took place.
    QCOMPARE(server->requests().size(), 1);
}

void FileDownloaderTest::newStartTruncatesAnEarlierFile()
{
    const QByteArray body = randomBytes(1000);
    server->setResource("/p.zip", makeResource(body, "\"v1\""));
    // Longer than the new body on purpose: if the file were overwritten without being truncated,
    // 4000 old bytes would remain behind the new 1000.
    QVERIFY(TestUtil::writeFile(folder->path() + "/p.zip", randomBytes(5000, 3)));
    DownloadRun run;
    QString error;
    QVERIFY(run.downloader->downloadToFile(server->url("/p.zip"), folder->path(), error));
    QVERIFY(run.waitForEnd());
    QCOMPARE(TestUtil::readFile(folder->path() + "/p.zip"), body);
    // A file that was there before the start is not taken for a partial download, so nothing is
    // resumed from it.
    QVERIFY(!server->requests().first().hasHeader("Range"));
}

void FileDownloaderTest::redirectsAreFollowedOnlyWhereAllowed_data()
{
    QTest::addColumn<bool>("startsPlain");
    QTest::addColumn<QString>("target"); // "https", "same" (plain, same port), "other" (plain)
    QTest::addColumn<bool>("toFile");
    QTest::addColumn<bool>("follows");
    QTest::newRow("https to https") << false << "https" << true << true;
    QTest::newRow("https to plain http") << false << "other" << true << false;
    QTest::newRow("http to https") << true << "https" << true << true;
    QTest::newRow("http to http on the same port") << true << "same" << true << true;
    // Plain HTTP is a checksummed package or an image: its bytes are checked wherever they
    // come from (the local machine is refused only to a request from elsewhere, below).
    QTest::newRow("http to http on another port") << true << "other" << true << true;
    QTest::newRow("http image to http on another port") << true << "other" << false << true;
}

void FileDownloaderTest::redirectsAreFollowedOnlyWhereAllowed()
{
    QFETCH(bool, startsPlain);
    QFETCH(QString, target);
    QFETCH(bool, toFile);
    QFETCH(bool, follows);
    // Two plain servers on ports of their own stand beside the HTTPS one: plain is where the http
    // rows start, local is the "other" target.
    TestHttpServer plain;
    TestHttpServer local;
    QString error;
    QVERIFY2(plain.start(error), qPrintable(error));
    QVERIFY2(local.start(error), qPrintable(error));
    const QByteArray body = randomBytes(3000);
    // All three servers offer the target, so a redirect followed against the rule would succeed
    // and be counted instead of failing for lack of a file.
    for (TestHttpServer *each : {server.get(), &plain, &local})
        each->setResource("/target.zip", makeResource(body));
    TestHttpServer &start = startsPlain ? plain : *server;
    TestHttpServer &end = target == "https" ? *server : target == "same" ? plain : local;
    start.queueAnswer("/start.zip", Answer::redirecting(302, end.url("/target.zip").toUtf8()));

    DownloadRun run;
    QByteArray memory;
    const QString url = start.url("/start.zip");
    // The digest is needed in the rows that start on plain http, since a file without one is
    // fetched over HTTPS only. It leaves the redirect as the one thing that can be refused.
    QVERIFY(toFile ? run.downloader->downloadToFile(url, folder->path(), error, hexDigest(body))
                   : run.downloader->downloadToMemory(url, &memory, error));
    QVERIFY(run.waitForEnd());
    // Leaves time for a forbidden request to arrive late, so that a count of 0 below means
    // something.
    QTest::qWait(100);
    QVERIFY2(end.requestCount("/target.zip") == (follows ? 1 : 0),
             qPrintable(log->messages().join('\n')));
    if (follows) {
        QCOMPARE(run.error(), QString());
        // The file is named after the URL that was asked for, start.zip, not after the target of
        // the redirect.
        QCOMPARE(toFile ? TestUtil::readFile(folder->path() + "/start.zip") : memory, body);
        return;
    }
    // A refused redirect is final: one error without the retry flag, one request to the start and
    // one line in the log.
    QCOMPARE(run.error(), QStringLiteral("Unknown network error occurred (11)."));
    QVERIFY(!run.retryFlag());
    QCOMPARE(start.requestCount("/start.zip"), 1);
    QCOMPARE(log->messagesStartingWith(QStringLiteral("Redirect of \"%1\" to").arg(url)).size(), 1);
}

namespace {

// A resolver that says depot.example is 127.0.0.1 or, when answers is false, never answers.
RedirectPolicy::HostResolver depotExampleResolver(bool answers, QStringList &looked)
{
    QHash<QString, QList<QHostAddress>> names;
    if (answers)
        names.insert("depot.example", {QHostAddress("127.0.0.1")});
    return standInResolver(names, looked, 300);
}

} // namespace

// An image on a server elsewhere sent to a service on the local machine, by address or by a
// name. The starting server listens on this machine's outside address, so that the request
// does not start on the local machine; the name is resolved by a stand-in resolver. A name
// that does not resolve in time is retried like a failed look-up, within the retry budget.
void FileDownloaderTest::redirectToANameForTheLocalMachineIsRefused_data()
{
    QTest::addColumn<QString>("target"); // %1: the local server's port
    QTest::addColumn<bool>("answers");   // false: the lookup never answers
    QTest::addColumn<QString>("reason");
    QTest::newRow("a name for 127.0.0.1")
        << "https://depot.example:%1/uninstall" << true
        << "to depot.example, which resolves to the local machine (127.0.0.1), from a request "
           "that started elsewhere";
    QTest::newRow("plain http to the loopback address")
        << "http://127.0.0.1:%1/uninstall" << true
        << "to the local machine from a request that started elsewhere";
    QTest::newRow("a name that does not resolve in time")
        << "https://depot.example:%1/uninstall" << false
        << "the name depot.example did not resolve within 300 ms";
}

void FileDownloaderTest::redirectToANameForTheLocalMachineIsRefused()
{
    QFETCH(QString, target);
    QFETCH(bool, answers);
    QFETCH(QString, reason);
    const QHostAddress outside = TestHttpServer::outsideAddress();
    if (outside.isNull())
        QSKIP("this machine has no IPv4 address besides the loopback");
    TestHttpServer elsewhere;
    TestHttpServer localPlain;
    QString error;
    QVERIFY2(elsewhere.start(error, 0, outside), qPrintable(error));
    QVERIFY2(localPlain.start(error), qPrintable(error));
    TestHttpServer &local = target.startsWith("https") ? *server : localPlain;
    local.setResource("/uninstall", makeResource("removed"));
    target = target.arg(local.port());
    const int attempts = answers ? 1 : 1 + FileDownloader::maxRetries;
    elsewhere.queueAnswers("/icon.png",
                           QList<Answer>(attempts, Answer::redirecting(302, target.toUtf8())));

    QStringList looked;
    DownloadRun run;
    run.downloader->setHostResolver(depotExampleResolver(answers, looked));
    QByteArray memory;
    const QString url = elsewhere.url("/icon.png");
    QVERIFY(run.downloader->downloadToMemory(url, &memory, error));
    QVERIFY(run.waitForEnd());
    QCOMPARE(local.requestCount("/uninstall"), 0);
    QCOMPARE(elsewhere.requestCount("/icon.png"), attempts);
    QCOMPARE(looked, QStringList(target.contains("depot.example") ? attempts : 0, "depot.example"));
    if (answers) {
        QCOMPARE(run.error(), QStringLiteral("Unknown network error occurred (11)."));
        QVERIFY(!run.retryFlag());
    } else {
        QCOMPARE(run.error(), QStringLiteral("No internet connection."));
        QVERIFY(run.retryFlag());
    }
    const QString line = answers ? QStringLiteral("Redirect of \"%1\" to \"%2\" refused, \"%3\"")
                                 : QStringLiteral("Redirect of \"%1\" to \"%2\" not followed yet, "
                                                  "\"%3\"");
    QCOMPARE(log->messagesStartingWith(line.arg(url, target, reason)).size(), attempts);
}

// A package address that a catalogue from elsewhere names, given by a name: it is looked up
// before the first request, refused when it resolves to the local machine, and retried like a
// failed look-up when the name does not resolve in time. By address it is refused at the start
// (the test through the proxy shows that path).
void FileDownloaderTest::namedAddressOnTheLocalMachineIsNotRequested_data()
{
    QTest::addColumn<bool>("answers"); // false: the lookup never answers
    QTest::newRow("a name for 127.0.0.1") << true;
    QTest::newRow("a name that does not resolve in time") << false;
}

void FileDownloaderTest::namedAddressOnTheLocalMachineIsNotRequested()
{
    QFETCH(bool, answers);
    const QByteArray body = randomBytes(1000);
    server->setResource("/p.zip", makeResource(body));
    QStringList looked;
    DownloadRun run;
    run.downloader->setHostResolver(depotExampleResolver(answers, looked));
    run.downloader->setReferringUrl(QUrl("https://catalogue.example/api/1/downloads"));
    const QString url = QStringLiteral("https://depot.example:%1/p.zip").arg(server->port());
    QString error;
    QVERIFY2(run.downloader->downloadToFile(url, folder->path(), error, hexDigest(body)),
             qPrintable(error));
    QVERIFY(run.waitForEnd());
    QCOMPARE(server->requests().size(), 0);
    const int attempts = answers ? 1 : 1 + FileDownloader::maxRetries;
    QCOMPARE(looked, QStringList(attempts, "depot.example"));
    if (answers) {
        QCOMPARE(run.error(), QStringLiteral("Unexpected error. %1 points to this computer, so it "
                                             "was not downloaded.")
                                  .arg(url));
        QVERIFY(!run.retryFlag());
    } else {
        QCOMPARE(run.error(), QStringLiteral("No internet connection."));
        QVERIFY(run.retryFlag());
        QCOMPARE(
            log->messagesStartingWith(QStringLiteral("Not downloading \"%1\" yet").arg(url)).size(),
            attempts);
    }
    QCOMPARE(run.errors.count(), 1);
}

// What is planted at the download path is never written through: a link there is replaced by
// the download and the file it points to stays as it was; a named pipe fails the download at
// once instead of holding it.
void FileDownloaderTest::linkAtTheDownloadPathIsNotFollowed_data()
{
    QTest::addColumn<QString>("planted");
    QTest::newRow("link to the user's file") << "link";
    QTest::newRow("named pipe") << "fifo";
}

void FileDownloaderTest::linkAtTheDownloadPathIsNotFollowed()
{
    QFETCH(QString, planted);
    const QByteArray body = randomBytes(1000);
    server->setResource("/p.zip", makeResource(body, "\"v1\""));
    // A directory of its own, so that the planted link leads out of the download folder.
    QTemporaryDir elsewhere;
    const QString victim = elsewhere.filePath("Documents.txt");
    QVERIFY(TestUtil::writeFile(victim, "the user's own file"));
    const QString path = folder->path() + "/p.zip";
    // A pipe is worth a row of its own because opening one for writing normally blocks until
    // somebody reads from it, which would hold up the whole event loop.
    if (planted == "link")
        QVERIFY(QFile::link(victim, path));
    else
        QCOMPARE(mkfifo(QFile::encodeName(path).constData(), 0600), 0);
    DownloadRun run;
    QString error;
    // The pipe may be turned down by the call itself or by a later errorOccurred; either is
    // accepted, so the result is kept instead of verified here.
    const bool started =
        run.downloader->downloadToFile(server->url("/p.zip"), folder->path(), error);
    // Waits only if the download did start, as otherwise no signal would come and the wait would
    // run into its time-out.
    QVERIFY(!started || run.waitForEnd());
    QCOMPARE(TestUtil::readFile(victim), QByteArray("the user's own file"));
    if (planted == "fifo") {
        // Takes the text from wherever the failure was reported: the error argument of the call or
        // the signal.
        const QString message = started ? run.error() : error;
        QVERIFY2(message.startsWith(QString("Failed to create %1 (").arg(path)),
                 qPrintable(message));
        QFile::remove(path);
    } else {
        QVERIFY2(started, qPrintable(error));
        QCOMPARE(run.finished.count(), 1);
        // The link itself must be gone and a regular file in its place. Reading through a
        // surviving link could show the right contents as well.
        QVERIFY(!QFileInfo(path).isSymLink());
        QCOMPARE(TestUtil::readFile(path), body);
    }
}

// Another program of the user changes the partial file while the transfer stalls: renames its
// own file over it, or appends to it. The digest handed on is that of the bytes the server
// sent, with and without a checksum to compare it to, and a retry continues after the bytes
// this download wrote, not after the file's size on disk.
void FileDownloaderTest::digestIsOfTheBytesAsTheyArrived_data()
{
    QTest::addColumn<bool>("checked");
    QTest::addColumn<bool>("renamedOver");
    QTest::newRow("checksum, renamed over") << true << true;
    QTest::newRow("no checksum, renamed over") << false << true;
    QTest::newRow("checksum, appended to") << true << false;
    QTest::newRow("no checksum, appended to") << false << false;
}

void FileDownloaderTest::digestIsOfTheBytesAsTheyArrived()
{
    QFETCH(bool, checked);
    QFETCH(bool, renamedOver);
    const QByteArray body = randomBytes(300000);
    server->setResource("/p.zip", makeResource(body, "\"v1\""));
    server->queueAnswer("/p.zip", cutAfter(100000));
    const QString path = folder->path() + "/p.zip";
    DownloadRun run;
    QString error;
    QVERIFY(run.downloader->downloadToFile(server->url("/p.zip"), folder->path(), error,
                                           checked ? hexDigest(body) : QString()));
    QTRY_COMPARE(QFileInfo(path).size(), qint64(100000));
    const QByteArray attackers = randomBytes(300000, 99);
    if (renamedOver) {
        QVERIFY(TestUtil::writeFile(path + ".evil", attackers));
        QCOMPARE(::rename(QFile::encodeName(path + ".evil").constData(),
                          QFile::encodeName(path).constData()),
                 0);
    } else {
        QFile file(path);
        QVERIFY(file.open(QIODevice::Append));
        QCOMPARE(file.write(attackers.left(5000)), qint64(5000));
    }
    QVERIFY(run.waitForEnd());
    QCOMPARE(run.error(), QString());
    QCOMPARE(run.downloader->receivedSha256(), Sha256::hexHash(body));
    QCOMPARE(run.downloader->receivedSize(), qint64(body.size()));
    QCOMPARE(server->requests().value(1).header("Range"), QByteArray("bytes=100000-"));
    if (renamedOver)
        QCOMPARE(TestUtil::readFile(path), attackers);
    else
        QCOMPARE(TestUtil::readFile(path), body);
}

// The phase trace is for whoever debugs a download: by default nothing of it reaches the
// message handler (the install log), and when asked for, each change names the phase it left,
// which is the one the change before it entered.
void FileDownloaderTest::phasesAreTracedOnlyWhenAskedFor()
{
    const QByteArray body = randomBytes(20000);
    server->setResource("/p.zip", makeResource(body, "\"v1\""));
    const QRegularExpression change(QStringLiteral("^([a-z ]+) -> ([a-z ]+), \"[^\"]+\" "));
    const auto downloadOnceRetried = [&](QStringList &trace) {
        server->queueAnswer("/p.zip", TestHttpServer::Answer::withStatus(503));
        log->clear();
        DownloadRun run;
        QString error;
        QVERIFY(run.downloader->downloadToFile(server->url("/p.zip"), folder->path(), error));
        QVERIFY(run.waitForEnd());
        QCOMPARE(run.finished.count(), 1);
        run.downloader->cancel();
        QCOMPARE(run.downloader->currentPhase(), FileDownloader::Phase::Cancelled);
        for (const QString &message : log->messages())
            if (change.match(message).hasMatch())
                trace << message;
    };

    QStringList quiet;
    downloadOnceRetried(quiet);
    QCOMPARE(quiet, QStringList());

    QLoggingCategory::setFilterRules(QStringLiteral("orlumo.download.debug=true"));
    QStringList trace;
    downloadOnceRetried(trace);
    QLoggingCategory::setFilterRules(QString());
    QStringList entered;
    QString previous = QStringLiteral("idle");
    for (const QString &line : trace) {
        const QRegularExpressionMatch match = change.match(line);
        QCOMPARE(match.captured(1), previous);
        previous = match.captured(2);
        entered << previous;
    }
    QVERIFY2(entered.size() >= 5, qPrintable(trace.join('\n')));
    QCOMPARE(entered.first(), QStringLiteral("requesting"));
    QVERIFY2(entered.contains(QStringLiteral("pausing before a retry")),
             qPrintable(trace.join('\n')));
    QCOMPARE(entered.mid(entered.size() - 3),
             QStringList({QStringLiteral("receiving"), QStringLiteral("finished"),
                          QStringLiteral("cancelled")}));
}

ORLUMO_TEST_CLASS(FileDownloaderTest)

#include "tst_filedownloader.moc"

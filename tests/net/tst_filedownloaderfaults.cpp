// The downloader's fault matrix: every fault a server or the network can produce, with and
// without an expected digest. Whatever happens, a download ends with exactly one signal, a file
// reported finished is whole (and has the digest), and cancel leaves nothing on disk.
#include "downloadrun.h"
#include "support/sha256.h"
#include "testhttpserver.h"
#include "testmain.h"
#include "testutil.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

using Answer = TestHttpServer::Answer;
using Resource = TestHttpServer::Resource;
using RangeMode = TestHttpServer::RangeMode;

namespace {

constexpr qint64 bodySize = 60000;
constexpr qint64 middle = bodySize / 2;
// Short enough for a quick matrix, long enough for a loaded machine.
constexpr int transferTimeoutMs = 300;
// How long a second signal is waited for: longer than any shortened retry pause and than the
// time-out of a transfer still in flight.
constexpr int quietPeriodMs = transferTimeoutMs + 100;

QByteArray resourceBody()
{
    return randomBytes(bodySize, 11);
}

Answer withStatus(int status)
{
    return Answer::withStatus(status);
}

Answer withBody(const QByteArray &body)
{
    Answer answer;
    answer.replaceBody = true;
    answer.otherBody = body;
    return answer;
}

QStringList folderEntries(const QString &path)
{
    return QDir(path).entryList(QDir::NoDotAndDotDot | QDir::AllEntries | QDir::Hidden |
                                QDir::System);
}

struct Fault
{
    const char *name;
    QList<Answer> answers;
    RangeMode rangeMode = RangeMode::Honour;
    QString error = QString();         // empty: the download finishes
    bool retry = false;                // the retry flag of that error
    QByteArray bodyWithoutDigest = {}; // what finishes without a digest, when not the resource
};

QList<Fault> faults()
{
    const QByteArray body = resourceBody();
    const QByteArray other = randomBytes(bodySize, 12);

    // The first attempt delivers half of an older version of the file under another entity
    // tag; the resumed request's If-Range then no longer matches, and the server answers 200
    // with the whole current version.
    Answer olderVersion = withBody(randomBytes(bodySize, 13));
    olderVersion.stallAfter = middle;
    olderVersion.headers.append({QByteArray("ETag"), QByteArray("\"v0\"")});

    Answer longerThanAnnounced = withBody(body + QByteArray(5000, 'x'));
    longerThanAnnounced.announcedLength = bodySize;

    // Asked for the bytes as they are, so a compressed answer is stored as sent (a wrong file
    // that the digest catches), never inflated past its length.
    const QByteArray bomb = TestUtil::gzip(QByteArray(64 * 1024 * 1024, '\0'));
    Answer gzipBomb = withBody(bomb);
    gzipBomb.headers.append({QByteArray("Content-Encoding"), QByteArray("gzip")});

    Answer totalPastItsEnd;
    totalPastItsEnd.headers.append(
        {QByteArray("Content-Range"), "bytes " + QByteArray::number(middle) + "-" +
                                          QByteArray::number(bodySize - 1) + "/" +
                                          QByteArray::number(bodySize + 1000)});

    return {
        {"dropped at byte 0", {Answer::droppingAfter(0)}},
        {"dropped at byte 1", {Answer::droppingAfter(1)}},
        {"dropped in the middle", {Answer::droppingAfter(middle)}},
        {"dropped at the last byte", {Answer::droppingAfter(bodySize - 1)}},
        {"stalled past the transfer time-out", {Answer::stallingAfter(middle)}},
        {"500", {withStatus(500)}},
        {"503", {withStatus(503)}},
        {"416 to the first request",
         {withStatus(416)},
         RangeMode::Honour,
         QStringLiteral("Unknown network error occurred (299).")},
        {"416 to a resumed request of a partial file",
         {Answer::stallingAfter(middle), withStatus(416)}},
        {"200 to a ranged request", {Answer::stallingAfter(middle)}, RangeMode::Ignore},
        {"wrong body", {withBody(other)}, RangeMode::Honour, QString(), false, other},
        {"entity tag changed between attempts", {olderVersion}},
        {"body longer than announced", {longerThanAnnounced}},
        {"gzip body inflating past its length",
         {gzipBomb},
         RangeMode::Honour,
         QString(),
         false,
         bomb},
        {"206 to a request without Range", {Answer::partialFromByte(middle)}},
        {"206 from after the offset asked",
         {Answer::stallingAfter(middle), Answer::partialFromByte(middle + 100)}},
        {"206 from before the offset asked",
         {Answer::stallingAfter(middle), Answer::partialFromByte(100)}},
        {"206 whose total is past its end", {Answer::stallingAfter(middle), totalPastItsEnd}},
        {"unavailable on every attempt", QList<Answer>(5, withStatus(503)), RangeMode::Honour,
         QStringLiteral("No internet connection."), true},
    };
}

} // namespace

class FileDownloaderFaultMatrixTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void everyFaultEndsOnceWithAWholeFileOrAnError_data();
    void everyFaultEndsOnceWithAWholeFileOrAnError();
};

void FileDownloaderFaultMatrixTest::everyFaultEndsOnceWithAWholeFileOrAnError_data()
{
    QTest::addColumn<QList<Answer>>("answers");
    QTest::addColumn<int>("rangeMode");
    QTest::addColumn<QString>("digest");
    QTest::addColumn<QByteArray>("expectedBody");
    QTest::addColumn<QString>("expectedError");
    QTest::addColumn<bool>("expectedRetry");

    const QByteArray body = resourceBody();
    const QString digest = QString::fromLatin1(Sha256::hexHash(body));
    for (const Fault &fault : faults()) {
        for (const bool withDigest : {false, true}) {
            const QByteArray expected =
                withDigest || fault.bodyWithoutDigest.isEmpty() ? body : fault.bodyWithoutDigest;
            QTest::addRow("%s, %s", fault.name, withDigest ? "with digest" : "no digest")
                << fault.answers << int(fault.rangeMode) << (withDigest ? digest : QString())
                << expected << fault.error << fault.retry;
        }
    }
}

void FileDownloaderFaultMatrixTest::everyFaultEndsOnceWithAWholeFileOrAnError()
{
    QFETCH(QList<Answer>, answers);
    QFETCH(int, rangeMode);
    QFETCH(QString, digest);
    QFETCH(QByteArray, expectedBody);
    QFETCH(QString, expectedError);
    QFETCH(bool, expectedRetry);

    TestHttpServer server(TestHttpServer::Scheme::Https);
    QString error;
    QVERIFY2(server.start(error), qPrintable(error));
    Resource resource = Resource::of(resourceBody(), "\"v1\"");
    resource.rangeMode = RangeMode(rangeMode);
    server.setResource("/Orlumo%20Depot.zip", resource);
    server.queueAnswers("/Orlumo%20Depot.zip", answers);
    const QString url = server.url("/Orlumo%20Depot.zip");
    QTemporaryDir scratch;
    const QString folder = scratch.path() + "/Depot";

    DownloadRun run;
    run.downloader->setTransferTimeout(transferTimeoutMs);
    QVERIFY2(run.downloader->downloadToFile(url, folder, error, digest), qPrintable(error));
    QVERIFY(run.waitForEnd());
    QTest::qWait(quietPeriodMs);
    QCOMPARE(run.finished.count() + run.errors.count(), 1);

    const QString path = folder + "/Orlumo Depot.zip";
    QCOMPARE(run.downloader->targetFilePath(), path);
    QCOMPARE(run.error(), expectedError);
    if (expectedError.isEmpty()) {
        const QByteArray onDisk = TestUtil::readFile(path);
        QCOMPARE(onDisk.size(), expectedBody.size());
        QVERIFY(onDisk == expectedBody);
        if (!digest.isEmpty())
            QCOMPARE(QString::fromLatin1(Sha256::hexHash(onDisk)), digest);
    } else {
        QCOMPARE(run.retryFlag(), expectedRetry);
    }
    run.downloader->cancel();
    QCOMPARE(folderEntries(folder), QStringList());

    // The same fault once more, cancelled as soon as the server has the request (the download
    // may be anywhere by then, even over): no signal follows and nothing stays.
    // (Another path, so that no answer left over from above is taken.)
    server.setResource("/again/Orlumo%20Depot.zip", resource);
    server.queueAnswers("/again/Orlumo%20Depot.zip", answers);
    QVERIFY2(run.downloader->downloadToFile(server.url("/again/Orlumo%20Depot.zip"), folder, error,
                                            digest),
             qPrintable(error));
    QTRY_VERIFY(server.requestCount("/again/Orlumo%20Depot.zip") > 0);
    const int signalsBeforeCancel = run.finished.count() + run.errors.count();
    run.downloader->cancel();
    QCOMPARE(folderEntries(folder), QStringList());
    QTest::qWait(quietPeriodMs);
    QCOMPARE(run.finished.count() + run.errors.count(), signalsBeforeCancel);
    QCOMPARE(folderEntries(folder), QStringList());
}

ORLUMO_TEST_CLASS(FileDownloaderFaultMatrixTest)

#include "tst_filedownloaderfaults.moc"

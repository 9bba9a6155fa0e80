// The downloader on the disk: a full volume ends the download at once with the system's own
// reason and gives the room back, the space check refuses an answer whose length does not fit
// before any of its body is written, and the file written past the page cache in aligned blocks
// holds exactly what was hashed, whatever its size, wherever it resumed, and on a file system
// that takes no such writes.
#include "downloadrun.h"
#include "net/resumerecord.h"
#include "platform/storage.h"
#include "support/overlappedsha256.h"
#include "support/sha256.h"
#include "testhttpserver.h"
#include "testmain.h"
#include "testutil.h"

#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include <cerrno>
#include <unistd.h>

using Answer = TestHttpServer::Answer;
using Resource = TestHttpServer::Resource;

namespace {

const QByteArray resourcePath = "/d/Orlumo-Depot-2.1.0.zip";
constexpr qsizetype bodySize = 3 * 1024 * 1024;

QStringList entries(const QString &folder)
{
    return QDir(folder).entryList(QDir::NoDotAndDotDot | QDir::AllEntries | QDir::Hidden |
                                  QDir::System);
}

constexpr qint64 block = OverlappedSha256::blockSize;

// The uncached writes a download made, each checked against the alignment such writes need
// before it goes to the real one; only the bytes that went count.
struct UncachedWrites
{
    qint64 calls = 0;
    qint64 bytes = 0;
    QStringList misaligned;

    FileDownloader::UncachedWrite recorder()
    {
        return [this](int fd, const char *data, qint64 size, qint64 offset) {
            ++calls;
            constexpr qint64 alignment = platform::uncachedWriteAlignment;
            if (quintptr(data) % alignment != 0 || offset % alignment != 0 ||
                size % alignment != 0 || size <= 0)
                misaligned << QStringLiteral("%1 bytes at %2").arg(size).arg(offset);
            const qint64 written = platform::writeUncached(fd, data, size, offset);
            bytes += std::max<qint64>(written, 0);
            return written;
        };
    }
};

} // namespace

class FileDownloaderDiskTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void init()
    {
        server = std::make_unique<TestHttpServer>(TestHttpServer::Scheme::Https);
        QString error;
        QVERIFY2(server->start(error), qPrintable(error));
        server->setResource(resourcePath, Resource::of(body, "\"v1\""));
    }

    // A volume of 1 MiB for a file of 3 MiB: the write fails with the system's reason, which
    // no retry over the network mends, and the partial and its record go.
    void fullDiskEndsAtOnceWithTheSystemsReason()
    {
        QTemporaryDir folder;
        QVERIFY(folder.isValid());
        if (QProcess::execute("mount", {"-t", "tmpfs", "-o", "size=1m", "tmpfs", folder.path()}) !=
            0)
            QSKIP("mounting a small volume is not permitted here");
        const auto unmount = qScopeGuard([&] { QProcess::execute("umount", {folder.path()}); });
        DownloadRun run;
        QString error;
        QVERIFY(run.downloader->downloadToFile(url(), folder.path(), error, digest()));
        QVERIFY(run.waitForEnd());
        const QString target = folder.path() + "/Orlumo-Depot-2.1.0.zip";
        QCOMPARE(run.error(),
                 QStringLiteral("I/O failure, %1 (No space left on device)").arg(target));
        QVERIFY(!run.retryFlag());
        QVERIFY(run.downloader->failedLocally());
        QCOMPARE(server->requests().size(), 1);
        QCOMPARE(entries(folder.path()), QStringList());
    }

    // The check sees the whole length and what is still to come, for a fresh download and for
    // one that continues an earlier run's partial file; a refusal writes nothing more.
    void spaceCheckComesBeforeTheBody_data()
    {
        QTest::addColumn<qint64>("onDisk");
        QTest::newRow("fresh") << qint64(0);
        QTest::newRow("continued") << qint64(1000000);
    }

    void spaceCheckComesBeforeTheBody()
    {
        QFETCH(qint64, onDisk);
        QTemporaryDir folder;
        const QString target = folder.path() + "/Orlumo-Depot-2.1.0.zip";
        if (onDisk > 0)
            QVERIFY(leavePartial(target, body, onDisk, "\"v1\""));
        DownloadRun run;
        qint64 whole = -1;
        qint64 toFetch = -1;
        run.downloader->setSpaceCheck([&](qint64 w, qint64 f, QString &error) {
            whole = w;
            toFetch = f;
            error = "no room";
            return false;
        });
        QString error;
        QVERIFY(run.downloader->downloadToFile(url(), folder.path(), error, digest()));
        QVERIFY(run.waitForEnd());
        QCOMPARE(run.error(), QStringLiteral("no room"));
        QVERIFY(!run.retryFlag());
        QVERIFY(run.downloader->failedLocally());
        QCOMPARE(whole, qint64(bodySize));
        QCOMPARE(toFetch, bodySize - onDisk);
        QCOMPARE(QFileInfo(target).size(), onDisk);
        QCOMPARE(server->requests().size(), 1);
    }

    // Sizes around the block and the alignment, fresh, continued from an earlier run's partial
    // file at an odd offset, and cut within a run at an odd offset (the retry continues from
    // the bytes held back for the unfinished block).
    void fileAndDigestAreExactAroundBlockEdges_data()
    {
        QTest::addColumn<qint64>("size");
        QTest::addColumn<qint64>("leftByEarlierRun");
        QTest::addColumn<qint64>("cutAt");
        for (qint64 size : {qint64(0), qint64(1), qint64(4095), qint64(4096), block - 1, block,
                            block + 1, 3 * block + 17})
            QTest::addRow("%lld bytes", size) << size << qint64(0) << qint64(0);
        QTest::newRow("continued from an odd offset")
            << 3 * block + 17 << block + 4097 << qint64(0);
        QTest::newRow("continued one byte short of a block") << 2 * block << block - 1 << qint64(0);
        QTest::newRow("cut within the run at an odd offset")
            << 3 * block + 17 << qint64(0) << block + block / 2 + 3;
    }

    void fileAndDigestAreExactAroundBlockEdges()
    {
        QFETCH(qint64, size);
        QFETCH(qint64, leftByEarlierRun);
        QFETCH(qint64, cutAt);
        const QByteArray content = randomBytes(size, 5);
        server->setResource(resourcePath, Resource::of(content, "\"v2\""));
        // A dropped connection is retried at once, before the held bytes' wait would write them.
        if (cutAt > 0)
            server->queueAnswer(resourcePath, Answer::droppingAfter(cutAt));
        QTemporaryDir folder;
        const QString target = folder.path() + "/Orlumo-Depot-2.1.0.zip";
        if (leftByEarlierRun > 0)
            QVERIFY(leavePartial(target, content, leftByEarlierRun, "\"v2\""));
        DownloadRun run;
        UncachedWrites writes;
        run.downloader->setUncachedWrite(writes.recorder());
        QString error;
        QVERIFY(run.downloader->downloadToFile(url(), folder.path(), error,
                                               QString::fromLatin1(Sha256::hexHash(content))));
        QVERIFY(run.waitForEnd());
        QCOMPARE(run.error(), QString());
        QCOMPARE(TestUtil::readFile(target), content);
        QCOMPARE(run.downloader->receivedSha256(), Sha256::hexHash(content));
        QCOMPARE(run.downloader->receivedSize(), size);
        QCOMPARE(writes.misaligned, QStringList());
        // Whole blocks fetched here went past the cache (not every block: the run may have
        // been slow enough to write what it held through the cache before the block filled).
        if (size - leftByEarlierRun >= 2 * block)
            QVERIFY(writes.bytes > 0);
        if (cutAt > 0)
            QVERIFY(server->requests().size() >= 2);
        else
            QCOMPARE(server->requests().size(), 1);
        if (leftByEarlierRun > 0)
            QCOMPARE(server->requests().first().header("Range"),
                     QByteArray("bytes=" + QByteArray::number(leftByEarlierRun) + "-"));
    }

    // A file system that refuses uncached writes (EINVAL) is asked once and then written through
    // the cache; a short write or another failure has the rest written through the cache and
    // later blocks tried past it again.
    void uncachedWriteTroubleStillWritesEveryByte_data()
    {
        QTest::addColumn<QString>("trouble");
        QTest::addColumn<bool>("askedOnce");
        QTest::newRow("refused") << "refused" << true;
        QTest::newRow("short write") << "short" << false;
        QTest::newRow("other failure") << "failure" << false;
    }

    void uncachedWriteTroubleStillWritesEveryByte()
    {
        QFETCH(QString, trouble);
        QFETCH(bool, askedOnce);
        const QByteArray content = randomBytes(4 * block + 17, 9);
        server->setResource(resourcePath, Resource::of(content, "\"v3\""));
        QTemporaryDir folder;
        DownloadRun run;
        int calls = 0;
        run.downloader->setUncachedWrite(
            [&](int fd, const char *data, qint64 size, qint64 offset) -> qint64 {
                ++calls;
                if (trouble == "refused") {
                    errno = EINVAL;
                    return -1;
                }
                if (trouble == "failure") {
                    errno = EIO;
                    return -1;
                }
                // Half a block and one odd byte more: the rest starts unaligned.
                return ::pwrite(fd, data, size_t(std::min<qint64>(size, block / 2 + 1)), offset);
            });
        QString error;
        QVERIFY(run.downloader->downloadToFile(url(), folder.path(), error,
                                               QString::fromLatin1(Sha256::hexHash(content))));
        QVERIFY(run.waitForEnd());
        QCOMPARE(run.error(), QString());
        QCOMPARE(TestUtil::readFile(folder.path() + "/Orlumo-Depot-2.1.0.zip"), content);
        QCOMPARE(run.downloader->receivedSha256(), Sha256::hexHash(content));
        if (askedOnce)
            QCOMPARE(calls, 1);
        else
            QVERIFY(calls > 1);
    }

private:
    // What an earlier run leaves of content: its first bytes and the record to continue them.
    bool leavePartial(const QString &target, const QByteArray &content, qint64 bytes,
                      const QString &validator) const
    {
        ResumeRecord record;
        record.url = url();
        record.validator = validator;
        record.length = content.size();
        QString error;
        return TestUtil::writeFile(target, content.left(bytes)) &&
               record.write(ResumeRecord::pathFor(target), error);
    }
    QString url() const { return server->url(QString::fromLatin1(resourcePath)); }
    QString digest() const { return QString::fromLatin1(Sha256::hexHash(body)); }

    const QByteArray body = randomBytes(bodySize, 21);
    std::unique_ptr<TestHttpServer> server;
};

ORLUMO_TEST_CLASS(FileDownloaderDiskTest)
#include "tst_filedownloaderdisk.moc"

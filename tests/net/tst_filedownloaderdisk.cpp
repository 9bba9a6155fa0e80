// The downloader on a disk that cannot take the file: a full volume ends the download at once
// with the system's own reason and gives the room back, and the space check refuses an answer
// whose length does not fit before any of its body is written.
#include "downloadrun.h"
#include "net/resumerecord.h"
#include "support/sha256.h"
#include "testhttpserver.h"
#include "testmain.h"
#include "testutil.h"

#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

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
        if (onDisk > 0) {
            QVERIFY(TestUtil::writeFile(target, body.left(onDisk)));
            ResumeRecord record;
            record.url = url();
            record.validator = "\"v1\"";
            record.length = bodySize;
            QString error;
            QVERIFY(record.write(ResumeRecord::pathFor(target), error));
        }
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

private:
    QString url() const { return server->url(QString::fromLatin1(resourcePath)); }
    QString digest() const { return QString::fromLatin1(Sha256::hexHash(body)); }

    const QByteArray body = randomBytes(bodySize, 21);
    std::unique_ptr<TestHttpServer> server;
};

ORLUMO_TEST_CLASS(FileDownloaderDiskTest)
#include "tst_filedownloaderdisk.moc"

// The real-server check: a transfer from Debian's nginx that is cut off part-way resumes with
// Range and If-Range and ends with the right file, or starts over when the file changed.
// Linux only: Debian's nginx and its layout.
#include "downloadrun.h"
#include "messagecapture.h"
#include "nginxserver.h"
#include "support/sha256.h"
#include "testmain.h"
#include "testutil.h"

#include <QDateTime>
#include <QFile>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

namespace {

bool writeServedFile(const QString &path, const QByteArray &data, const QDateTime &modified)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) &&
           file.write(data) == data.size() &&
           file.setFileTime(modified, QFileDevice::FileModificationTime);
}

} // namespace

class NginxResumeTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void cutTransferResumes_data();
    void cutTransferResumes();
};

void NginxResumeTest::initTestCase()
{
    if (!NginxServer::isAvailable())
        QSKIP("no /usr/sbin/nginx (Debian package nginx-light)");
}

void NginxResumeTest::cutTransferResumes_data()
{
    QTest::addColumn<bool>("changedOnServer");
    QTest::newRow("unchanged file: 206") << false;
    QTest::newRow("file changed meanwhile: 200") << true;
}

void NginxResumeTest::cutTransferResumes()
{
    QFETCH(bool, changedOnServer);
    constexpr qsizetype size = 4 * 1024 * 1024;
    const QByteArray original = randomBytes(size, 1);
    const QByteArray changed = randomBytes(size, 2);
    const QByteArray expected = changedOnServer ? changed : original;

    NginxServer nginx;
    // Slow enough that the cut comes part-way.
    nginx.setExtraServerConfig(QStringLiteral("limit_rate 4m;"));
    const QString served = nginx.documentRoot() + "/Orlumo Depot.pkg";
    const QDateTime modified = QDateTime::currentDateTimeUtc().addDays(-1);
    QVERIFY(writeServedFile(served, original, modified));
    QString error;
    QVERIFY2(nginx.start(error), qPrintable(error));

    MessageCapture log;
    DownloadRun run(0.1);
    run.downloader->setTransferTimeout(FileDownloader::defaultTransferTimeoutMs);
    QTemporaryDir folder;
    bool cut = false;
    connect(run.downloader.get(), &FileDownloader::downloadProgress, this,
            [&](FileDownloader *, qulonglong received, qulonglong) {
                if (cut || received < 512 * 1024)
                    return;
                cut = true;
                nginx.stop();
                if (changedOnServer)
                    QVERIFY(writeServedFile(served, changed, modified.addSecs(60)));
            });
    const QString url = nginx.url("/Orlumo%20Depot.pkg");
    QVERIFY(run.downloader->downloadToFile(url, folder.path(), error,
                                           QString::fromLatin1(Sha256::hexHash(expected))));
    // Back on the same port while the downloader waits to retry.
    QTRY_VERIFY_WITH_TIMEOUT(!log.messagesStartingWith("Download retry 1 in").isEmpty(), 20000);
    QVERIFY2(nginx.start(error, nginx.port()), qPrintable(error));

    QVERIFY(run.waitForEnd(30000));
    QCOMPARE(run.error(), QString());
    QCOMPARE(run.finished.count(), 1);
    QCOMPARE(TestUtil::readFile(folder.path() + "/Orlumo Depot.pkg"), expected);

    // The access log: "<status> <bytes> "<Range>" "<If-Range>" <request line>". The cut
    // request is not in it: nginx logs a request when it ends, and it was stopped.
    const QStringList lines = nginx.accessLog();
    const QRegularExpression resumed(QStringLiteral(
        "^(\\d{3}) \\d+ \"bytes=(\\d+)-\" \"(\"[0-9a-f]+-[0-9a-f]+\")\" GET /Orlumo%20Depot.pkg"));
    QRegularExpressionMatch match;
    for (const QString &line : lines) {
        match = resumed.match(line);
        if (match.hasMatch())
            break;
    }
    QVERIFY2(match.hasMatch(), qPrintable(lines.join('\n')));
    QCOMPARE(match.captured(1), changedOnServer ? QStringLiteral("200") : QStringLiteral("206"));
    QVERIFY(match.captured(2).toLongLong() >= 512 * 1024);
    // nginx's entity tag: modification time and size in hexadecimal.
    const QString originalTag =
        QStringLiteral("\"%1-%2\"").arg(modified.toSecsSinceEpoch(), 0, 16).arg(size, 0, 16);
    QCOMPARE(match.captured(3), originalTag);
    QCOMPARE(
        log.count(
            QStringLiteral("Resume got 200 (full body), restarting from 0 for \"%1\"").arg(url)),
        changedOnServer ? 1 : 0);
}

ORLUMO_TEST_CLASS(NginxResumeTest)

#include "tst_nginxresume.moc"

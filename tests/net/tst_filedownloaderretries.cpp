// The real retry pauses: the one test that waits for all four of them.
#include "downloadrun.h"
#include "messagecapture.h"
#include "testhttpserver.h"
#include "testmain.h"

#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

class FileDownloaderRetriesTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void fiveFailuresEndWithNoInternetConnection();
};

void FileDownloaderRetriesTest::fiveFailuresEndWithNoInternetConnection()
{
    MessageCapture log;
    TestHttpServer server(TestHttpServer::Scheme::Https);
    QString error;
    QVERIFY2(server.start(error), qPrintable(error));
    TestHttpServer::Resource resource;
    resource.body = "the package";
    server.setResource("/p.zip", resource);
    // Every connection goes silent after the headers, and the transfer time-out ends it: a lost
    // connection, once per attempt (a closed one may be sent again by the HTTP layer itself).
    server.queueAnswers("/p.zip",
                        QList<TestHttpServer::Answer>(6, TestHttpServer::Answer::stallingAfter(0)));
    QTemporaryDir folder;

    DownloadRun run(1.0);
    const QString url = server.url("/p.zip");
    QVERIFY(run.downloader->downloadToFile(url, folder.path(), error));
    QVERIFY(run.waitForEnd(40000));
    QCOMPARE(run.error(), QStringLiteral("No internet connection."));
    QVERIFY(run.retryFlag());
    QCOMPARE(run.errors.count(), 1);

    const QList<TestHttpServer::Request> requests = server.requests();
    QCOMPARE(requests.size(), 5);
    const QStringList retries = log.messagesStartingWith("Download retry");
    QCOMPARE(retries.size(), 4);
    const QRegularExpression line(QStringLiteral("^Download retry (\\d) in (\\d+) ms, \"%1\"$")
                                      .arg(QRegularExpression::escape(url)));
    for (int i = 0; i < 4; ++i) {
        const QRegularExpressionMatch match = line.match(retries.at(i));
        QVERIFY2(match.hasMatch(), qPrintable(retries.at(i)));
        QCOMPARE(match.captured(1).toInt(), i + 1);
        const int base = 2000 << i;
        const int delay = match.captured(2).toInt();
        QVERIFY2(delay >= base && delay < base + 1000, qPrintable(retries.at(i)));
        // The pause as the server saw it: the time-out, then the logged delay, give or take the
        // coarse timer (5 %) early, and up to 1.5 s late: what a loaded machine adds to the
        // time-out, the timer and the server's own stamp (0.5 s was seen exceeded at a load of 12).
        const qint64 seen = requests.at(i + 1).receivedAt - requests.at(i).receivedAt -
                            DownloadRun::transferTimeoutMs;
        QVERIFY2(seen >= delay * 0.94 && seen < delay + 1500,
                 qPrintable(QStringLiteral("pause %1: %2 ms after the time-out for a %3 ms delay")
                                .arg(i + 1)
                                .arg(seen)
                                .arg(delay)));
    }
    QCOMPARE(log.count(QStringLiteral("HTTP request \"%1\" failed 5").arg(url)), 5);

    // No sixth request follows, and the partial file stays for the owner to cancel.
    QTest::qWait(2500);
    QCOMPARE(server.requests().size(), 5);
    QCOMPARE(run.errors.count(), 1);
}

ORLUMO_TEST_CLASS(FileDownloaderRetriesTest)

#include "tst_filedownloaderretries.moc"

// HTTPS trust: the build's extra CA is trusted beside the system's roots, and a certificate
// nobody vouches for is refused every time, never ignored.
#include "downloadrun.h"
#include "messagecapture.h"
#include "net/tlstrust.h"
#include "testhttpserver.h"
#include "testmain.h"

#include <orlumo/buildconfig.h>

#include <QSslCertificate>
#include <QSslSocket>
#include <QTemporaryDir>
#include <QTest>

// Checks which certificates the launcher's HTTPS accepts, first by reading the SSL configuration
// it builds and then by downloading from a local HTTPS server. The configuration tests compare CA
// lists and log messages without any connection. The download tests each start a server of their
// own, begin a transfer through DownloadRun and wait for its end before looking at the result.
// initTestCase decides beforehand whether the build's CA lets the tests run at all.
class TlsTrustTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void trustsTheExtraCaBesideTheSystemRoots();
    void withoutExtraCertificatesTheRootsLoadOnDemand_data();
    void withoutExtraCertificatesTheRootsLoadOnDemand();
    void downloadsFromAServerOfTheExtraCa();
    void refusesAnUntrustedCertificate();
};

void TlsTrustTest::initTestCase()
{
    // Which TLS library Qt loaded decides how the roots are read; the release checks name it.
    qInfo("TLS backend: %s", qPrintable(QSslSocket::activeBackend()));
    // A QSKIP in initTestCase skips the whole class, so the tests below may count on the demo
    // depot's CA being the one built in.
    if (QString::fromUtf8(BuildConfig::extraCaFile) !=
        TestHttpServer::demoDepotFolder() + "/ca.pem")
        QSKIP("the build trusts another CA than the demo depot's");
}

void TlsTrustTest::trustsTheExtraCaBesideTheSystemRoots()
{
    const QList<QSslCertificate> trusted = TlsTrust::launcherSslConfiguration().caCertificates();
    const QList<QSslCertificate> demo =
        QSslCertificate::fromPath(QString::fromUtf8(BuildConfig::extraCaFile));
    // fromPath gives an empty list for a missing file, so the size is settled before first() is
    // called on it.
    QCOMPARE(demo.size(), 1);
    QVERIFY(trusted.contains(demo.first()));
    // Checked in one direction only: the trusted list may hold more than the system's roots, but
    // none of them may be lost by adding the extra CA.
    for (const QSslCertificate &root : QSslConfiguration::systemCaCertificates())
        QVERIFY(trusted.contains(root));
    QVERIFY(TlsTrust::launcherSslConfiguration().peerVerifyMode() != QSslSocket::VerifyNone);
}

void TlsTrustTest::withoutExtraCertificatesTheRootsLoadOnDemand_data()
{
    QTest::addColumn<QString>("extraFile");
    QTest::addColumn<QStringList>("log");
    // An empty name means that no extra CA was asked for and has to stay silent; the unreadable
    // file leaves the same configuration but logs one line.
    QTest::newRow("no extra file") << QString() << QStringList();
    const QString missing = QStringLiteral("/nonexistent/ca.pem");
    QTest::newRow("unreadable extra file")
        << missing
        << QStringList{QStringLiteral("No certificate could be read from \"%1\"").arg(missing)};
}

void TlsTrustTest::withoutExtraCertificatesTheRootsLoadOnDemand()
{
    QFETCH(QString, extraFile);
    QFETCH(QStringList, log);
    MessageCapture messages;
    // Qt's default configuration as it is: its comparison also covers the on-demand loading of
    // the system roots, which any CA list set or added would switch off.
    QCOMPARE(TlsTrust::configurationWith(extraFile), QSslConfiguration::defaultConfiguration());
    QCOMPARE(messages.messages(), log);
}

void TlsTrustTest::downloadsFromAServerOfTheExtraCa()
{
    TestHttpServer server(TestHttpServer::Scheme::Https);
    QString error;
    QVERIFY2(server.start(error), qPrintable(error));
    TestHttpServer::Resource resource;
    resource.body = QByteArray(100000, 'p');
    server.setResource("/icon.png", resource);
    DownloadRun run;
    QByteArray target;
    QVERIFY(run.downloader->downloadToMemory(server.url("/icon.png"), &target, error));
    QVERIFY(run.waitForEnd());
    QCOMPARE(run.error(), QString());
    QCOMPARE(target, resource.body);
}

void TlsTrustTest::refusesAnUntrustedCertificate()
{
    QTemporaryDir folder;
    QString certificate;
    QString key;
    QString error;
    QVERIFY2(TestHttpServer::makeUntrustedCertificate(folder.path(), certificate, key, error),
             qPrintable(error));
    TestHttpServer server(TestHttpServer::Scheme::Https);
    // Set before start(), so that the server already presents this pair at the first handshake.
    server.setCertificateFiles(certificate, key);
    QVERIFY2(server.start(error), qPrintable(error));
    TestHttpServer::Resource resource;
    resource.body = "secret";
    server.setResource("/p.zip", resource);

    MessageCapture log;
    DownloadRun run;
    const QString url = server.url("/p.zip");
    QVERIFY(run.downloader->downloadToFile(url, folder.path() + "/downloads", error));
    QVERIFY(run.waitForEnd());
    QCOMPARE(run.error(), QStringLiteral("No internet connection."));
    QVERIFY(run.retryFlag());
    // The handshake fails before any HTTP is sent, so the server never sees a request for the
    // file.
    QCOMPARE(server.requests().size(), 0);
    // Five failures for one download: the certificate is refused again at each attempt, not
    // accepted on a later one.
    QCOMPARE(log.count(QStringLiteral("HTTP request \"%1\" failed 6").arg(url)), 5);
    const QStringList sslErrors = log.messagesStartingWith("SSL error, ");
    // A lower bound, because one failed handshake can report several SSL errors.
    QVERIFY(sslErrors.size() >= 5);
    QVERIFY2(sslErrors.contains(
                 QStringLiteral("SSL error, \"The certificate is self-signed, and untrusted\"")),
             qPrintable(sslErrors.join('\n')));
}

ORLUMO_TEST_CLASS(TlsTrustTest)

#include "tst_tlstrust.moc"

// The redirect rules on their own, for the hosts the test servers cannot be: a request that
// starts on a remote host and is sent to the local machine.
#include "net/redirectpolicy.h"
#include "testmain.h"

#include <QTest>

class RedirectPolicyTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void allowsRedirect_data();
    void allowsRedirect();
};

void RedirectPolicyTest::allowsRedirect_data()
{
    QTest::addColumn<QString>("origin");
    QTest::addColumn<QString>("target");
    QTest::addColumn<bool>("allowed");
    const QString remote = QStringLiteral("https://depot.example/p.zip");
    const QString plain = QStringLiteral("http://cdn.example/p.zip");
    QTest::newRow("https to https elsewhere") << remote << "https://cdn.example/p.zip" << true;
    QTest::newRow("https to http") << remote << "http://cdn.example/p.zip" << false;
    QTest::newRow("https to file") << remote << "file:///etc/passwd" << false;
    QTest::newRow("https to the loopback")
        << remote << "https://127.0.0.1:18082/uninstall" << false;
    QTest::newRow("https to another loopback address") << remote << "https://127.1.2.3/" << false;
    QTest::newRow("https to localhost") << remote << "https://localhost/" << false;
    QTest::newRow("https to a name under localhost") << remote << "https://a.localhost/" << false;
    QTest::newRow("https to LOCALHOST") << remote << "https://LOCALHOST/" << false;
    QTest::newRow("https to the IPv6 loopback") << remote << "https://[::1]/" << false;
    QTest::newRow("https to a mapped IPv4 loopback")
        << remote << "https://[::ffff:127.0.0.1]/" << false;
    QTest::newRow("https to link-local") << remote << "https://169.254.169.254/" << false;
    QTest::newRow("https to IPv6 link-local") << remote << "https://[fe80::1]/" << false;
    QTest::newRow("https to the unspecified address") << remote << "https://0.0.0.0/" << false;
    QTest::newRow("https to a private address") << remote << "https://10.0.0.1/" << true;
    QTest::newRow("https on the loopback to the loopback")
        << "https://127.0.0.1:18443/p.zip"
        << "https://127.0.0.1:18444/p.zip" << true;
    QTest::newRow("http to https elsewhere") << plain << "https://depot.example/p.zip" << true;
    QTest::newRow("http to https on the loopback") << plain << "https://127.0.0.1/p.zip" << false;
    QTest::newRow("http to http on the same host and port")
        << plain << "http://cdn.example:80/other.zip" << true;
    QTest::newRow("http to http on another port")
        << plain << "http://cdn.example:8080/p.zip" << false;
    QTest::newRow("http to http on another host")
        << plain << "http://mirror.example/p.zip" << false;
    QTest::newRow("http to the helper daemon") << "http://127.0.0.1:8080/icon.png"
                                               << "http://127.0.0.1:18082/uninstall?p=x" << false;
    QTest::newRow("http to ftp") << plain << "ftp://cdn.example/p.zip" << false;
}

void RedirectPolicyTest::allowsRedirect()
{
    QFETCH(QString, origin);
    QFETCH(QString, target);
    QFETCH(bool, allowed);
    QString reason;
    QCOMPARE(RedirectPolicy::allowsRedirect(QUrl(origin), QUrl(origin), QUrl(target), reason),
             allowed);
    QCOMPARE(reason.isEmpty(), allowed);
}

ORLUMO_TEST_CLASS(RedirectPolicyTest)

#include "tst_redirectpolicy.moc"

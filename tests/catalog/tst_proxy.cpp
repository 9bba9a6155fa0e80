// The launcher's requests through a proxy, set the way users set it: the catalogue and the
// package reach a host name this machine cannot resolve, which only the test proxy knows; the
// catalogue request names its proxy in the log; a proxy that asks for credentials ends with a
// text that says so, at once.
// Linux only: the proxy is set in the environment, which Qt reads off macOS; on macOS Qt reads the network preferences (CFNetworkCopySystemProxySettings) instead.
#include "testmain.h"
#include "testutil.h"

#include "faketools/faketools.h"
#include "messagecapture/messagecapture.h"
#include "servers/testhttpserver.h"
#include "servers/testproxyserver.h"
#include "standinresolver.h"

#include "catalog/productsmanager.h"
#include "install/productinstaller.h"
#include "net/filedownloader.h"
#include "net/proxysettings.h"

#include <QCryptographicHash>
#include <QEventLoop>
#include <QRandomGenerator>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

namespace {

const QString depotHost = QStringLiteral("depot.orlumo.invalid");
const QByteArray packagePath = "/OrlumoDepot.pkg";
// What the test proxy asks for when a test makes it ask.
const QByteArray proxyCredentials = "depot-user:s3cret";

const QByteArray catalogue =
    "[{\"depot_tags\": [\"orl-suite\"], \"os\": \"MacOS\", \"platform\": \"Mac 64-Bit\", "
    "\"title\": \"Depot\", \"product_id\": \"Depot\", \"product_name\": \"Orlumo Depot\", "
    "\"product_url\": \"https://depot.orlumo.invalid/\", \"version\": \"3.1.0\", "
    "\"upgrade_topic\": \"com.orlumo.depot\", "
    "\"download_url_set\": [\"https://depot.orlumo.invalid/OrlumoDepot.pkg\"], "
    "\"online_installer_url\": \"https://depot.orlumo.invalid/online\", "
    "\"installation_time\": \"60\"}]";

// The process's proxy settings, as a user's shell gives them, for the life of the object.
class ProxyEnvironment
{
public:
    explicit ProxyEnvironment(const QByteArray &proxy, const QByteArray &noProxy = QByteArray())
    {
        set("https_proxy", proxy);
        set("http_proxy", proxy);
        set("no_proxy", noProxy);
    }
    ~ProxyEnvironment()
    {
        for (const char *name : {"https_proxy", "http_proxy", "no_proxy"})
            qunsetenv(name);
    }
    ProxyEnvironment(const ProxyEnvironment &) = delete;
    ProxyEnvironment &operator=(const ProxyEnvironment &) = delete;

private:
    static void set(const char *name, const QByteArray &value)
    {
        if (value.isEmpty())
            qunsetenv(name);
        else
            qputenv(name, value);
    }
};

} // namespace

class ProxyTest : public QObject
{
    Q_OBJECT
private:
    QTemporaryDir folder;
    TestHttpServer https{TestHttpServer::Scheme::Https};
    TestHttpServer http{TestHttpServer::Scheme::Http};
    TestProxyServer proxy;
    FakeTools tools;
    QByteArray package;

    QString depotAt(const TestHttpServer &server) const
    {
        return depotHost + QLatin1Char(':') + QString::number(server.port());
    }

    // The manager's one answer: "finished" or "error: <text> retry: <flag>".
    QString fetchCatalogue()
    {
        ProductsManager manager;
        manager.setSystemEnvironment(tools.environment());
        manager.setWebsiteHost(depotAt(https));
        QString answer;
        QEventLoop loop;
        connect(&manager, &ProductsManager::errorOccurred, &loop,
                [&](const QString &error, bool retry) {
                    answer =
                        QStringLiteral("error: %1 retry: %2").arg(error, retry ? "true" : "false");
                    loop.quit();
                });
        connect(&manager, &ProductsManager::finished, &loop, [&] {
            if (answer.isEmpty())
                answer = QStringLiteral("finished");
            loop.quit();
        });
        QTimer::singleShot(20000, &loop, &QEventLoop::quit);
        manager.getProductsFromTheServer();
        loop.exec();
        return answer;
    }

    // The downloader's one answer: "finished" or "error: <text> retry: <flag>". setUp sees the
    // downloader before it starts.
    QString downloadPackage(const QString &url,
                            const std::function<void(FileDownloader &)> &setUp = {})
    {
        FileDownloader downloader;
        downloader.setRetryPauseScale(0.001);
        if (setUp)
            setUp(downloader);
        QSignalSpy finished(&downloader, &FileDownloader::finished);
        QSignalSpy errors(&downloader, &FileDownloader::errorOccurred);
        QString error;
        const QString digest = QString::fromLatin1(
            QCryptographicHash::hash(package, QCryptographicHash::Sha256).toHex());
        if (!downloader.downloadToFile(url, folder.path(), error, digest))
            return QStringLiteral("not started: ") + error;
        if (!QTest::qWaitFor([&] { return finished.count() + errors.count() > 0; }, 60000))
            return QStringLiteral("no answer");
        if (!errors.isEmpty()) {
            return QStringLiteral("error: %1 retry: %2")
                .arg(errors.first().at(1).toString(),
                     errors.first().at(2).toBool() ? "true" : "false");
        }
        return TestUtil::readFile(downloader.targetFilePath()) == package
                   ? QStringLiteral("finished")
                   : QStringLiteral("finished with other bytes");
    }

    // The proxy setting as a user writes it, with a user name and password when given.
    QByteArray setting(const QByteArray &userAndPassword = QByteArray()) const
    {
        QByteArray url = proxy.url().toLatin1();
        if (!userAndPassword.isEmpty())
            url.replace("http://", "http://" + userAndPassword + '@');
        return url;
    }

    QString credentialsText() const
    {
        return QStringLiteral("The proxy server %1 asks for a user name and password, which the "
                              "launcher cannot give. Please ask your network administrator to "
                              "let the launcher through, or use a network without this proxy.")
            .arg(proxy.url());
    }

private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY(folder.isValid());
        QVERIFY(tools.isValid());
        QString error;
        QString certificate;
        QString key;
        QVERIFY2(
            TestHttpServer::makeCertificateFor(depotHost, folder.path(), certificate, key, error),
            qPrintable(error));
        https.setCertificateFiles(certificate, key);
        QVERIFY2(https.start(error), qPrintable(error));
        QVERIFY2(http.start(error), qPrintable(error));
        QVERIFY2(proxy.start(error), qPrintable(error));
        proxy.addRoute(depotAt(https).toLatin1(), https.port());
        proxy.addRoute(depotAt(http).toLatin1(), http.port());

        TestHttpServer::Resource resource = TestHttpServer::Resource::of(catalogue);
        resource.contentType = "application/json";
        https.setResource("/api/1/downloads", resource);
        QRandomGenerator generator(17);
        package.resize(3 * 1024 * 1024);
        for (char &byte : package)
            byte = char(generator.bounded(256));
        https.setResource(packagePath, TestHttpServer::Resource::of(package));
        http.setResource(packagePath, TestHttpServer::Resource::of(package));
        // What the launcher does at start.
        ProxySettings::useSystemSettings();
    }

    void init()
    {
        proxy.clearRequests();
        proxy.setCredentials(QByteArray());
        https.clearRequests();
        http.clearRequests();
    }

    // Through the proxy, and with the user name and password of the setting when it asks:
    // first without, then with them.
    void catalogueThroughProxy_data()
    {
        QTest::addColumn<QByteArray>("credentials");
        QTest::addColumn<int>("proxyRequests");
        QTest::newRow("proxy asks for nothing") << QByteArray() << 1;
        QTest::newRow("setting with the proxy's user name and password") << proxyCredentials << 2;
    }

    void catalogueThroughProxy()
    {
        QFETCH(QByteArray, credentials);
        QFETCH(int, proxyRequests);
        proxy.setCredentials(credentials);
        const ProxyEnvironment environment(setting(credentials));
        MessageCapture log;
        QCOMPARE(fetchCatalogue(), "finished");
        const QByteArray connect = "CONNECT " + depotAt(https).toLatin1() + " HTTP/1.1";
        QCOMPARE(proxy.requestLines(), QList<QByteArray>(proxyRequests, connect));
        const QList<TestHttpServer::Request> requests = https.requests();
        QCOMPARE(requests.size(), 1);
        QCOMPARE(requests[0].path, "/api/1/downloads");
        QCOMPARE(requests[0].header("Host"), depotAt(https).toLatin1());
        QCOMPARE(log.messagesStartingWith("Catalogue request"),
                 QStringList{"Catalogue request goes through the proxy \"" + proxy.url() + "\""});
        QVERIFY(!log.messages().join('\n').contains("s3cret"));
    }

    // Without the proxy the name does not resolve: the request goes direct and fails, which
    // shows that the runs through the proxy could not have reached the server another way.
    void catalogueDirect_data()
    {
        QTest::addColumn<QByteArray>("noProxy");
        QTest::addColumn<bool>("proxySet");
        QTest::newRow("no proxy setting") << QByteArray() << false;
        QTest::newRow("no_proxy names the host") << depotHost.toLatin1() << true;
    }

    void catalogueDirect()
    {
        QFETCH(QByteArray, noProxy);
        QFETCH(bool, proxySet);
        const ProxyEnvironment environment(proxySet ? proxy.url().toLatin1() : QByteArray(),
                                           noProxy);
        MessageCapture log;
        QCOMPARE(fetchCatalogue(), "error: Network error.\nPlease try again later. retry: true");
        QCOMPARE(proxy.requestLines(), QList<QByteArray>());
        QCOMPARE(log.messagesStartingWith("Catalogue request"),
                 QStringList{"Catalogue request goes direct, without a proxy"});
        QCOMPARE(log.count("Network error while loading information about products occurred.  "
                           "QNetworkReply::HostNotFoundError"),
                 1);
    }

    void packageThroughProxy_data()
    {
        QTest::addColumn<bool>("secure");
        QTest::addColumn<QByteArray>("credentials");
        QTest::newRow("https") << true << QByteArray();
        QTest::newRow("http") << false << QByteArray();
        QTest::newRow("https, setting with the proxy's credentials") << true << proxyCredentials;
        QTest::newRow("http, setting with the proxy's credentials") << false << proxyCredentials;
    }

    void packageThroughProxy()
    {
        QFETCH(bool, secure);
        QFETCH(QByteArray, credentials);
        proxy.setCredentials(credentials);
        const ProxyEnvironment environment(setting(credentials));
        const TestHttpServer &server = secure ? https : http;
        const QString url =
            QStringLiteral("%1://%2%3")
                .arg(secure ? "https" : "http", depotAt(server), QString::fromLatin1(packagePath));
        QCOMPARE(downloadPackage(url), "finished");
        const QByteArray line = secure ? "CONNECT " + depotAt(server).toLatin1() + " HTTP/1.1"
                                       : "GET " + url.toLatin1() + " HTTP/1.1";
        QCOMPARE(proxy.requestLines(), QList<QByteArray>(credentials.isEmpty() ? 1 : 2, line));
        QCOMPARE(server.requestCount(packagePath), 1);
    }

    void proxyAsksForCredentials_data()
    {
        QTest::addColumn<QString>("what");
        QTest::addColumn<QByteArray>("credentials");
        for (const char *what : {"catalogue", "package https", "package http"}) {
            QTest::addRow("%s", what) << what << QByteArray();
            QTest::addRow("%s, setting with wrong credentials", what)
                << what << QByteArray("someone:wr0ng");
        }
    }

    // The proxy asks on every request: no retry, no generic text, no password in the log.
    void proxyAsksForCredentials()
    {
        QFETCH(QString, what);
        QFETCH(QByteArray, credentials);
        proxy.setCredentials(proxyCredentials);
        const ProxyEnvironment environment(setting(credentials));
        MessageCapture log;
        const QString expected = "error: " + credentialsText() + " retry: false";
        if (what == "catalogue") {
            QCOMPARE(fetchCatalogue(), expected);
        } else {
            const bool secure = what == "package https";
            QCOMPARE(
                downloadPackage(QStringLiteral("%1://%2%3")
                                    .arg(secure ? "https" : "http", depotAt(secure ? https : http),
                                         QString::fromLatin1(packagePath))),
                expected);
        }
        // Credentials of the setting are tried once the proxy has asked; then it is given up.
        QCOMPARE(proxy.requestLines().size(), credentials.isEmpty() ? 1 : 2);
        QCOMPARE(https.requests().size() + http.requests().size(), 0);
        QCOMPARE(log.count("The proxy server \"" + proxy.url() +
                           "\" asks for a user name and password for the realm \"Orlumo test "
                           "proxy\" - none is given"),
                 1);
        QVERIFY(!log.messages().join('\n').contains("wr0ng"));
    }

    // The proxy stands in front of every address of the package: its question ends the
    // download at the first one, with its text, and no other address is tried through it.
    void proxyAsksForCredentialsBeforeTheFirstOfTwoSources()
    {
        proxy.setCredentials(proxyCredentials);
        const ProxyEnvironment environment(setting());
        MessageCapture log;
        const QString digest = QString::fromLatin1(
            QCryptographicHash::hash(package, QCryptographicHash::Sha256).toHex());
        const QString first = "https://" + depotAt(https) + QString::fromLatin1(packagePath);
        const QString second = "http://" + depotAt(http) + QString::fromLatin1(packagePath);
        ProductInstaller installer({{first, digest}, {second, digest}}, folder.path());
        installer.setRetryPauseScale(0.001);
        QSignalSpy errors(&installer, &ProductInstaller::errorOccurred);
        QString error;
        QVERIFY2(installer.startDownload(error), qPrintable(error));
        QVERIFY(errors.wait(20000));
        QCOMPARE(errors.first().at(1).toString(), credentialsText());
        QCOMPARE(errors.first().at(2).toBool(), false);
        // Only the first address went to the proxy (twice when the thread's connection cache
        // still offers credentials that an earlier function's setting gave).
        const QList<QByteArray> lines = proxy.requestLines();
        QVERIFY(!lines.isEmpty());
        for (const QByteArray &line : lines)
            QCOMPARE(line, "CONNECT " + depotAt(https).toLatin1() + " HTTP/1.1");
        QCOMPARE(http.requests().size(), 0);
        QCOMPARE(log.messagesStartingWith("Download source "), QStringList());
    }

    // A catalogue from elsewhere (a name only the proxy resolves) that names services on the
    // local machine, such as the helper daemon: no image it names is requested there, and a
    // package source there is skipped like one that cannot start, for the next source. The
    // proxy would carry such requests to the stand-in as well, so that neither way round the
    // check reaches it.
    void catalogueNamingTheLocalMachine()
    {
        TestHttpServer daemon{TestHttpServer::Scheme::Http};
        QString error;
        QVERIFY2(daemon.start(error), qPrintable(error));
        daemon.setResource("/uninstall", TestHttpServer::Resource::of(package));
        const QByteArray port = QByteArray::number(daemon.port());
        proxy.addRoute("127.0.0.1:" + port, daemon.port());
        proxy.addRoute("localhost:" + port, daemon.port());
        const QString at = QStringLiteral("127.0.0.1:") + QString::fromLatin1(port);
        const QStringList images{
            "http://" + at + "/uninstall?productid=icon",
            "http://localhost:" + QString::fromLatin1(port) + "/uninstall?productid=dark",
            "http://" + at + "/uninstall?productid=banner",
            "https://" + at + "/uninstall?productid=splash",
        };
        QByteArray named = catalogue;
        // The banner is read from the Depot app's own entry.
        named.replace("\"title\": \"Depot\"", "\"title\": \"Orlumo Depot for macOS\"");
        named.replace("\"version\"",
                      QStringLiteral("\"icon\": {\"4k\": \"%1\", \"4k-dark\": \"%2\"}, "
                                     "\"banner_url\": {\"4k\": \"%3\"}, "
                                     "\"depot_splash_image\": {\"4k\": \"%4\"}, \"version\"")
                          .arg(images[0], images[1], images[2], images[3])
                          .toUtf8());
        TestHttpServer::Answer answer;
        answer.replaceBody = true;
        answer.otherBody = named;
        https.queueAnswer("/api/1/downloads", answer);
        const ProxyEnvironment environment(setting());
        MessageCapture log;

        ProductsManager manager;
        manager.setSystemEnvironment(tools.environment());
        manager.setWebsiteHost(depotAt(https));
        QSignalSpy finished(&manager, &ProductsManager::finished);
        manager.getProductsFromTheServer();
        QVERIFY(finished.wait(20000));
        // The images start from the event loop.
        QTest::qWait(500);
        for (const QString &image : images)
            QCOMPARE(log.messagesStartingWith("Refusing to download \"" + image + "\"").size(), 1);

        const QString digest = QString::fromLatin1(
            QCryptographicHash::hash(package, QCryptographicHash::Sha256).toHex());
        const QString local = "http://" + at + "/uninstall?productid=package";
        const QString remote = "https://" + depotAt(https) + QString::fromLatin1(packagePath);
        ProductInstaller installer({{local, digest}, {remote, digest}}, folder.path());
        installer.setReferringUrl(QUrl(manager.catalogueUrl()));
        installer.setRetryPauseScale(0.001);
        QSignalSpy downloaded(&installer, &ProductInstaller::installerDownloaded);
        QSignalSpy errors(&installer, &ProductInstaller::errorOccurred);
        QVERIFY2(installer.startDownload(error), qPrintable(error));
        QVERIFY(QTest::qWaitFor([&] { return downloaded.count() + errors.count() > 0; }, 20000));
        QCOMPARE(errors.count(), 0);
        QCOMPARE(installer.downloadUrl(), remote);
        QCOMPARE(log.messagesStartingWith("Download source 1 of 2 failed, \"Unexpected error. " +
                                          local +
                                          " points to this computer, so it was not downloaded.\""),
                 QStringList{"Download source 1 of 2 failed, \"Unexpected error. " + local +
                             " points to this computer, so it was not downloaded.\" -- \"" + local +
                             "\" -- trying the next one"});
        QCOMPARE(daemon.requests().size(), 0);
        QCOMPARE(https.requestCount(packagePath), 1);
        installer.cancel();
    }

    // Behind a proxy the proxy resolves the names, and the machine often has no DNS of its
    // own: a package the catalogue names by a name is not looked up here first, so a
    // resolver that never answers does not hold the download.
    void namesThroughTheProxyAreNotLookedUp()
    {
        const ProxyEnvironment environment(setting());
        QStringList looked;
        const auto setUp = [&](FileDownloader &downloader) {
            downloader.setHostResolver(standInResolver({}, looked, 200));
            downloader.setReferringUrl(QUrl("https://" + depotAt(https) + "/api/1/downloads"));
        };
        QCOMPARE(
            downloadPackage("https://" + depotAt(https) + QString::fromLatin1(packagePath), setUp),
            "finished");
        QCOMPARE(looked, QStringList());
        QCOMPARE(https.requestCount(packagePath), 1);
    }
};

ORLUMO_TEST_CLASS(ProxyTest)

#include "tst_proxy.moc"

#include "testmain.h"
#include "testutil.h"

#include "faketools/faketools.h"
#include "opensslsigner.h"
#include "servers/testhttpserver.h"
#include "standinresolver.h"

#include "catalog/localmetadata.h"
#include "catalog/productsmanager.h"
#include "products/receiptlistcache.h"
#include "support/installlog.h"
#include "support/supportlink.h"

#include <QDir>
#include <QEventLoop>
#include <QNetworkAccessManager>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>
#include <QTimer>

namespace {

// Used both as the server's key for resources, answers and counts and as the path in expected
// addresses, so it has to equal the path the manager requests.
const QByteArray cataloguePath = "/api/1/downloads";

// One catalogue entry of the Depot app for macOS at version.
QByteArray depotCatalogue(const QByteArray &version)
{
    // The version is pasted in without JSON escaping, so it must not contain quotes or
    // backslashes. The single entry yields one product with one version, which the size checks
    // below rely on. Names under .invalid are reserved and do not resolve.
    return "[{\"depot_tags\": [\"orl-suite\"], \"os\": \"MacOS\", \"platform\": \"Mac 64-Bit\", "
           "\"title\": \"Orlumo Depot for macOS\", "
           "\"product_id\": \"Orlumo Depot for macOS Orlumo Depot\", "
           "\"product_name\": \"Orlumo Depot\", "
           "\"product_url\": \"https://example.invalid/depot\", \"version\": \"" +
           version +
           "\", \"upgrade_topic\": \"com.orlumo.depot\", "
           "\"download_url_set\": [\"https://example.invalid/depot.zip\"], "
           "\"online_installer_url\": \"https://example.invalid/online\", "
           "\"installation_time\": \"60\"}]";
}

// The key the parse builds for that entry; the launcher looks it up as depotProductKey.
const QString depotKeyAsBuilt = QStringLiteral("Orlumo Depot for macOS Orlumo Depot for MacOS");

TestHttpServer::Resource resource(const QByteArray &body)
{
    TestHttpServer::Resource resource;
    resource.body = body;
    resource.contentType = "application/json";
    return resource;
}

// Expected when the request itself fails in a way that does not count as a connectivity problem,
// such as an HTTP error, a refused connection or a bad certificate. The text has to match what
// newManager's error handler puts together: "error: ", the message, " retry: " and the flag.
QString unexpectedError()
{
    return "error: Unexpected error. " + supportLink() + " retry: false";
}

// Expected when an answer did arrive but its content is refused: it is not JSON, is not an array
// with products, or is larger than the limit.
QString unexpectedResponse()
{
    return "error: Unexpected server response.<br>" + supportLink() + " retry: false";
}

// The one error here that offers a retry. It stands for connectivity failures and for a request
// that runs past its deadline.
const QString networkError = "error: Network error.\nPlease try again later. retry: true";

} // namespace

class TestProductsManager : public QObject
{
    Q_OBJECT
private:
    // Its port is known only once initTestCase has started it, so addresses are put together when
    // a test runs and not in constants.
    TestHttpServer server{TestHttpServer::Scheme::Https};
    OpenSslSigner signer;
    // Installed-copy detection during the parse finds nothing unless a test says otherwise.
    FakeTools tools;

    // The manager's signals in the order they came.
    QStringList events;

    // An empty host means the shared server. The host carries no scheme, as the manager puts https
    // in front of it. The caller owns the result; the worker thread tests release it and leave the
    // deletion to the thread.
    std::unique_ptr<ProductsManager> newManager(const QString &host = QString())
    {
        auto manager = std::make_unique<ProductsManager>(false, nullptr);
        manager->setSystemEnvironment(tools.environment());
        manager->setWebsiteHost(host.isEmpty() ? QStringLiteral("127.0.0.1:%1").arg(server.port())
                                               : host);
        manager->setCatalogPublicKey(signer.publicKeyPemString());
        // With this as the context object the handler runs on the test's thread even when the
        // manager emits from a worker, so events is touched by one thread only.
        connect(manager.get(), &ProductsManager::errorOccurred, this,
                [this](const QString &error, bool retry) {
                    events << QStringLiteral("error: %1 retry: %2")
                                  .arg(error, retry ? "true" : "false");
                });
        connect(manager.get(), &ProductsManager::finished, this,
                [this] { events << QStringLiteral("finished"); });
        return manager;
    }

    // Requests the catalogue and waits until the manager has answered; the error and the
    // finished signal of one reply come from one call, so both are in by then.
    QStringList fetch(ProductsManager &manager)
    {
        // Drops what earlier requests recorded, so the returned list belongs to this call alone.
        events.clear();
        QEventLoop loop;
        // Quitting through a zero timer lets the emitting call finish first, so a second signal
        // from the same call is still recorded. It also covers a signal that comes before exec has
        // started, when a direct quit would have no effect and the loop would run on to the time
        // limit.
        const auto quitOnSignal = [&loop] { QTimer::singleShot(0, &loop, &QEventLoop::quit); };
        const auto errors = connect(&manager, &ProductsManager::errorOccurred, &loop, quitOnSignal);
        const auto finishes = connect(&manager, &ProductsManager::finished, &loop, quitOnSignal);
        // Ends the wait for a manager that never answers. The list is then empty and the caller's
        // comparison fails instead of the test hanging.
        QTimer::singleShot(20000, &loop, &QEventLoop::quit);
        manager.getProductsFromTheServer();
        loop.exec();
        disconnect(errors);
        disconnect(finishes);
        return events;
    }

    // The log lines from mark on, leaving out those of the catalogue parse.
    static QStringList logSince(qsizetype mark)
    {
        // Keeps lines by how they start. Lines that begin with "Redirect of" or "The catalogue"
        // are not among them, so the tests for redirects and bounded answers read
        // TestUtil::logMessages directly. A new kind of manager message has to be added here
        // before a test can see it through this function.
        QStringList lines;
        const QStringList all = TestUtil::logMessages().mid(mark);
        for (const QString &line : all) {
            if (line.startsWith("Requesting") || line.startsWith("Network") ||
                line.startsWith("Failed to download") || line.startsWith("Received") ||
                line.startsWith("Local metadata") || line.startsWith("ProductsManager::"))
                lines << line;
        }
        return lines;
    }

    // The digest is passed separately so that a test can pair a catalogue with the digest of
    // another one. A failed QVERIFY returns only from this helper: the test is marked as failed,
    // but the caller goes on.
    void writeLocalCopy(const QByteArray &catalogue, const QByteArray &digest)
    {
        const QDir folder(localMetadataFolder());
        QVERIFY(QDir().mkpath(folder.path()));
        QVERIFY(TestUtil::writeFile(folder.filePath("downloads.json"), catalogue));
        QVERIFY(TestUtil::writeFile(folder.filePath("downloads.digest"), digest));
    }

    // Qt's own wording for an HTTP error, with the port filled in at run time. The argument is the
    // reason phrase, such as "Not Found", and not the status number.
    QString catalogueErrorString(const QByteArray &status) const
    {
        return QStringLiteral("Error transferring https://127.0.0.1:%1/api/1/downloads - server "
                              "replied: %2")
            .arg(server.port())
            .arg(QString::fromLatin1(status));
    }

private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY(signer.isValid());
        QVERIFY(tools.isValid());
        QString error;
        QVERIFY2(server.start(error), qPrintable(error));
        initLogFile("Orlumo Depot Installer", "install_log.txt");
    }

    void init()
    {
        // The server lives as long as the class, so without this the request counts would include
        // those of earlier tests, and a bad resource set by one test would be served to the next.
        server.clearRequests();
        server.setResource(cataloguePath, resource(depotCatalogue("2.0.0")));
    }

    // A valid copy left behind would win over the server's catalogue in the following tests.
    void cleanup() { QDir(localMetadataFolder()).removeRecursively(); }

    void catalogueUrl()
    {
        // A manager with no host set uses the one from the build configuration. A host that is set
        // is taken with its port.
        QCOMPARE(ProductsManager().catalogueUrl(),
                 QStringLiteral("https://%1/api/1/downloads").arg(BuildConfig::websiteHostName));
        QCOMPARE(newManager("depot.example:8443")->catalogueUrl(),
                 "https://depot.example:8443/api/1/downloads");
    }

    void isNetworkFailure_data()
    {
        QTest::addColumn<int>("code");
        QTest::addColumn<bool>("connectivity");
        // Values of QNetworkReply::NetworkError. 2 is RemoteHostClosedError and 3 is
        // HostNotFoundError, the two that connectivityFailure provokes.
        for (int code : {2, 3, 4, 5, 7, 8, 10, 99})
            QTest::addRow("%d", code) << code << true;
        // 1 is ConnectionRefusedError and 6 is SslHandshakeFailedError. Neither counts as a
        // connectivity failure, which is why refusedConnection and untrustedCertificate expect an
        // error without a retry.
        for (int code :
             {0, 1, 6, 9, 11, 12, 13, 101, 201, 203, 204, 299, 301, 399, 401, 402, 403, 404, 499})
            QTest::addRow("%d", code) << code << false;
    }

    void isNetworkFailure()
    {
        QFETCH(int, code);
        QFETCH(bool, connectivity);
        QCOMPARE(ProductsManager::isNetworkFailure(QNetworkReply::NetworkError(code)),
                 connectivity);
    }

    // The request the server saw: a plain GET of the catalogue, the first one logged.
    void request()
    {
        auto manager = newManager();
        // The order of the tests matters here. The "Requesting" line is logged once per process
        // and Qt Test runs the slots as declared, so this has to be the first test that fetches.
        // The exact log lists of the later tests do not contain that line.
        const qsizetype mark = TestUtil::logMessages().size();
        QCOMPARE(fetch(*manager), QStringList{"finished"});
        const QList<TestHttpServer::Request> requests = server.requests();
        QCOMPARE(requests.size(), 1);
        QCOMPARE(requests[0].method, "GET");
        QCOMPARE(requests[0].path, cataloguePath);
        QVERIFY(requests[0].body.isEmpty());

        QCOMPARE(fetch(*manager), QStringList{"finished"});
        // Once per process, whichever manager sends it.
        QCOMPARE(fetch(*newManager()), QStringList{"finished"});
        // Two requests from the first manager and one from the second, but a single log line for
        // all three.
        QCOMPARE(server.requestCount(cataloguePath), 3);
        QCOMPARE(logSince(mark), QStringList{"Requesting information about products."});
    }

    void replyErrors_data()
    {
        // Zero means a normal answer with the row's body. Any other value is sent as an HTTP error
        // and the body column is ignored.
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QStringList>("expected");
        QTest::addColumn<QStringList>("log");

        QTest::newRow("404") << 404 << QByteArray() << QStringList{unexpectedError()}
                             << QStringList{"Failed to download information about products,  \"" +
                                            catalogueErrorString("Not Found") + "\""};
        QTest::newRow("500") << 500 << QByteArray() << QStringList{unexpectedError()}
                             << QStringList{"Failed to download information about products,  \"" +
                                            catalogueErrorString("Internal Server Error") + "\""};
        QTest::newRow("not json") << 0 << QByteArray("<html>maintenance</html>")
                                  << QStringList{unexpectedResponse()}
                                  << QStringList{"Received unsupported data,  \"illegal value\""};
        // An empty body is not valid JSON either, and the parser reports it with the same text as
        // the HTML page.
        QTest::newRow("empty body") << 0 << QByteArray() << QStringList{unexpectedResponse()}
                                    << QStringList{"Received unsupported data,  \"illegal value\""};
        // The parse reports it, and nothing follows: no second box for a missing product.
        QTest::newRow("json object")
            << 0 << QByteArray("{\"products\": []}") << QStringList{unexpectedResponse()}
            << QStringList{"ProductsManager::parseORL failed,  "
                           "QJsonDocument({\"products\":[]})"};
        QTest::newRow("empty object")
            << 0 << QByteArray("{}") << QStringList{unexpectedResponse()}
            << QStringList{"ProductsManager::parseORL failed,  QJsonDocument({})"};
        // The right type but without a product. It is refused and not published as an empty
        // catalogue.
        QTest::newRow("empty array")
            << 0 << QByteArray("[]") << QStringList{unexpectedResponse()}
            << QStringList{"ProductsManager::parseORL failed,  QJsonDocument([])"};
    }

    void replyErrors()
    {
        QFETCH(int, status);
        QFETCH(QByteArray, body);
        QFETCH(QStringList, expected);
        QFETCH(QStringList, log);

        if (status) {
            // Queued for one request only, whereas a bad body replaces the resource and stays
            // until it is set again below.
            TestHttpServer::Answer answer;
            answer.status = status;
            server.queueAnswer(cataloguePath, answer);
        } else {
            server.setResource(cataloguePath, resource(body));
        }
        auto manager = newManager();
        const qsizetype mark = TestUtil::logMessages().size();
        QCOMPARE(fetch(*manager), expected);
        QCOMPARE(logSince(mark), log);
        // Not busy any more: the next request goes out and succeeds.
        server.setResource(cataloguePath, resource(depotCatalogue("2.0.0")));
        QCOMPARE(fetch(*manager), QStringList{"finished"});
    }

    void refusedConnection()
    {
        // Listening gives a free port, and closing it leaves a port where nothing answers, so the
        // connection is refused at once.
        QTcpServer closed;
        QVERIFY(closed.listen(QHostAddress::LocalHost));
        const quint16 port = closed.serverPort();
        closed.close();

        auto manager = newManager(QStringLiteral("127.0.0.1:%1").arg(port));
        const qsizetype mark = TestUtil::logMessages().size();
        // Nothing listening on the port is treated as an unexpected error, without the offer to
        // retry that a dropped connection gets.
        QCOMPARE(fetch(*manager), QStringList{unexpectedError()});
        QCOMPARE(logSince(mark),
                 QStringList{"Failed to download information about products,  \"Connection "
                             "refused\""});
    }

    // Certificate checks are never switched off: a certificate from no trusted authority
    // is an error of its own, not a connectivity problem.
    void untrustedCertificate()
    {
        QTemporaryDir dir;
        QString certificate;
        QString key;
        QString error;
        QVERIFY2(TestHttpServer::makeUntrustedCertificate(dir.path(), certificate, key, error),
                 qPrintable(error));
        TestHttpServer untrusted(TestHttpServer::Scheme::Https);
        untrusted.setCertificateFiles(certificate, key);
        // The catalogue behind the bad certificate is a good one, so the certificate is the only
        // thing that can make the fetch fail.
        untrusted.setResource(cataloguePath, resource(depotCatalogue("2.0.0")));
        QVERIFY2(untrusted.start(error), qPrintable(error));

        auto manager = newManager(QStringLiteral("127.0.0.1:%1").arg(untrusted.port()));
        const qsizetype mark = TestUtil::logMessages().size();
        QCOMPARE(fetch(*manager), QStringList{unexpectedError()});
        QCOMPARE(logSince(mark),
                 QStringList{"Failed to download information about products,  \"SSL handshake "
                             "failed: The certificate is self-signed, and untrusted\""});
        // The catalogue must not get through along with the error.
        QCOMPARE(manager->allProducts().size(), 0);
    }

    void connectivityFailure_data()
    {
        QTest::addColumn<bool>("unknownHost");
        QTest::addColumn<QString>("enumerator");
        QTest::newRow("connection closed") << false << "QNetworkReply::RemoteHostClosedError";
        QTest::newRow("unknown host") << true << "QNetworkReply::HostNotFoundError";
    }

    // Before the first catalogue the user hears of it; afterwards the catalogue at hand is
    // kept and nothing is said.
    void connectivityFailure()
    {
        QFETCH(bool, unknownHost);
        QFETCH(QString, enumerator);

        // Qt sends a request again once when the connection closes before the answer.
        TestHttpServer cutting(TestHttpServer::Scheme::Https);
        TestHttpServer::Answer cut;
        cut.closeInHeader = true;
        // Two failing fetches, each sent at most twice, use up to four of these. Eight leave room,
        // so the server does not run out of cut connections.
        cutting.queueAnswers(cataloguePath, QList<TestHttpServer::Answer>(8, cut));
        QString error;
        QVERIFY2(cutting.start(error), qPrintable(error));
        const QString failingHost = unknownHost
                                        ? QStringLiteral("no-such-host.invalid")
                                        : QStringLiteral("127.0.0.1:%1").arg(cutting.port());
        const QString logLine =
            "Network error while loading information about products occurred.  " + enumerator;

        // This manager has no catalogue yet, so the failure is reported and a retry is offered.
        auto manager = newManager(failingHost);
        qsizetype mark = TestUtil::logMessages().size();
        QCOMPARE(fetch(*manager), QStringList{networkError});
        QCOMPARE(logSince(mark), QStringList{logLine});

        // The same manager goes on with a working host, because what is tested next depends on the
        // catalogue it already holds.
        manager->setWebsiteHost(QStringLiteral("127.0.0.1:%1").arg(server.port()));
        QCOMPARE(fetch(*manager), QStringList{"finished"});
        const CatalogMap published = manager->allProducts();
        QVERIFY(!published.isEmpty());

        manager->setWebsiteHost(failingHost);
        mark = TestUtil::logMessages().size();
        // fetch would not do here: it waits for a signal, and none is expected, so it would sit
        // out its 20 seconds. The log line tells when the failure has been handled, and the short
        // wait after it gives a wrong signal time to show up.
        events.clear();
        manager->getProductsFromTheServer();
        QTRY_COMPARE(logSince(mark), QStringList{logLine});
        QTest::qWait(50);
        QCOMPARE(events, QStringList());
        // The failure must neither empty the published catalogue nor add to it.
        QCOMPARE(manager->allProducts().keys(), published.keys());
        QCOMPARE(manager->getProduct(depotProductKey).versions.size(), 1);
    }

    // A failed request never falls back on the local copy, however good it is.
    void failedRequestIgnoresLocalCopy()
    {
        const QByteArray local = depotCatalogue("3.0.0");
        // The copy is signed correctly and has a newer version, so the failed request is the only
        // reason for it not to be used.
        writeLocalCopy(local, signer.digestFor(local));
        TestHttpServer::Answer notFound;
        notFound.status = 404;
        server.queueAnswer(cataloguePath, notFound);

        auto manager = newManager();
        const qsizetype mark = TestUtil::logMessages().size();
        QCOMPARE(fetch(*manager), QStringList{unexpectedError()});
        // The list has no "Local metadata" line, so the loader has reported nothing, not even that
        // a copy exists.
        QCOMPARE(logSince(mark), QStringList{"Failed to download information about products,  \"" +
                                             catalogueErrorString("Not Found") + "\""});
        QVERIFY(manager->allProducts().isEmpty());
    }

    // A verified copy replaces the server's answer unless its Depot app is older than the
    // answer's: an old signed copy put back in the folder takes no one back, nor hides a
    // newer version.
    void localCopy_data()
    {
        QTest::addColumn<QByteArray>("serverBody");
        QTest::addColumn<QByteArray>("localBody");
        QTest::addColumn<bool>("validCopy");
        QTest::addColumn<QString>("version");
        QTest::addColumn<QString>("logLine");
        const QString using_ = "Local metadata: using the catalog from <folder>";
        QTest::newRow("newer copy wins over another catalogue")
            << depotCatalogue("2.0.0") << depotCatalogue("3.0.0") << true << "3.0.0" << using_;
        QTest::newRow("valid copy wins over a server object")
            << QByteArray("{\"maintenance\": true}") << depotCatalogue("3.0.0") << true << "3.0.0"
            << using_;
        QTest::newRow("equal copy wins")
            << depotCatalogue("3.0.0") << depotCatalogue("3.0.0") << true << "3.0.0" << using_;
        QTest::newRow("older copy loses")
            << depotCatalogue("3.1.0") << depotCatalogue("3.0.0") << true << "3.1.0"
            << "Local metadata: its Orlumo Depot version 3.0.0 is older than the server's 3.1.0 "
               "- ignoring it, <folder>";
        QTest::newRow("older by the fourth part loses")
            << depotCatalogue("3.0.0.1") << depotCatalogue("3.0.0") << true << "3.0.0.1"
            << "Local metadata: its Orlumo Depot version 3.0.0 is older than the server's "
               "3.0.0.1 - ignoring it, <folder>";
        QTest::newRow("copy without the Depot app loses")
            << depotCatalogue("2.0.0")
            << QByteArray(depotCatalogue("3.0.0"))
                   .replace("Orlumo Depot for macOS Orlumo Depot", "Orlumo Other")
            << true << "2.0.0"
            << "Local metadata: it names no Orlumo Depot version, the server's is 2.0.0 - "
               "ignoring it, <folder>";
        QTest::newRow("tampered copy loses")
            << depotCatalogue("2.0.0") << depotCatalogue("3.0.0") << false << "2.0.0"
            << "Local metadata: \"downloads.json does not match its digest\" - ignoring it, "
               "<folder>";
    }

    void localCopy()
    {
        QFETCH(QByteArray, serverBody);
        QFETCH(QByteArray, localBody);
        QFETCH(bool, validCopy);
        QFETCH(QString, version);
        QFETCH(QString, logLine);

        server.setResource(cataloguePath, resource(serverBody));
        QByteArray digest = signer.digestFor(localBody);
        if (!validCopy)
            digest = signer.digestFor(QByteArray(localBody).replace("3.0.0", "3.0.1"));
        writeLocalCopy(localBody, digest);

        auto manager = newManager();
        const qsizetype mark = TestUtil::logMessages().size();
        QCOMPARE(fetch(*manager), QStringList{"finished"});
        QCOMPARE(logSince(mark),
                 QStringList{logLine.replace("<folder>", '"' + localMetadataFolder() + '"')});
        const Product depot = manager->getProduct(depotProductKey);
        QCOMPARE(depot.versions.size(), 1);
        QCOMPARE(depot.versions.first().version, version);
    }

    // A request while one is under way sends nothing.
    void secondRequestWhileBusy()
    {
        auto manager = newManager();
        // No event loop runs between this call and the one inside fetch, so the first request is
        // certain to be unanswered when the second is made. The finished signal that fetch waits
        // for is therefore that of the first request.
        manager->getProductsFromTheServer();
        QCOMPARE(fetch(*manager), QStringList{"finished"});
        // Gives a second answer time to arrive. Without the wait a duplicate signal could come
        // after the check and be missed.
        QTest::qWait(100);
        QCOMPARE(events, QStringList{"finished"});
        QCOMPARE(server.requestCount(cataloguePath), 1);
    }

    void stopBeforeTheReply_data()
    {
        QTest::addColumn<bool>("byTheRun");
        QTest::newRow("stop") << false;
        // The run the manager was handed is cancelled (the window closed): the same stop.
        QTest::newRow("the run cancelled") << true;
    }

    // A stop before the reply: the reply still arrives and is handled, publishes nothing and
    // says nothing, and the manager stays busy so that no later request starts.
    void stopBeforeTheReply()
    {
        QFETCH(bool, byTheRun);
        auto manager = newManager();
        const CancelToken run;
        manager->setCancelToken(run);
        events.clear();
        manager->getProductsFromTheServer();
        if (byTheRun)
            run.cancel();
        else
            manager->stop();
        // The request's own client is released once its reply has been handled.
        QTRY_VERIFY_WITH_TIMEOUT(manager->findChildren<QNetworkAccessManager *>().isEmpty(), 20000);
        QCOMPARE(server.requestCount(cataloguePath), 1);
        QCOMPARE(events, QStringList());
        QVERIFY(manager->allProducts().isEmpty());
        manager->getProductsFromTheServer();
        QTest::qWait(200);
        QCOMPARE(server.requestCount(cataloguePath), 1);
    }

    void boundedAnswers_data()
    {
        QTest::addColumn<TestHttpServer::Answer>("answer");
        QTest::addColumn<qint64>("limit"); // 0: the local copy's limit
        QTest::addColumn<int>("deadline"); // 0: the manager's own
        QTest::addColumn<QString>("expected");
        QTest::addColumn<QString>("logLine");

        // The limit shortened and the deadline not, so that the limit decides however slowly
        // a loaded machine moves the bytes.
        TestHttpServer::Answer endless;
        endless.endless = true;
        // 4 * 1024 * 1024 is the 4194304 in the log line. Too much data counts as a bad response,
        // without a retry, while the slow answer below counts as a network error, with one.
        QTest::newRow("endless answer")
            << endless << qint64(4 * 1024 * 1024) << 0 << unexpectedResponse()
            << "The catalogue answer is larger than 4194304 bytes, aborting";
        // One byte every 100 ms never lets the transfer time-out fire.
        QTest::newRow("trickle past the deadline")
            << TestHttpServer::Answer::trickling(100) << qint64(0) << 1500 << networkError
            << "The catalogue request did not end within 1500 ms, aborting";
    }

    // No answer holds the manager for ever or fills its memory.
    void boundedAnswers()
    {
        QFETCH(TestHttpServer::Answer, answer);
        QFETCH(qint64, limit);
        QFETCH(int, deadline);
        QFETCH(QString, expected);
        QFETCH(QString, logLine);
        server.queueAnswer(cataloguePath, answer);
        auto manager = newManager();
        if (limit > 0)
            manager->setAnswerLimit(limit);
        if (deadline > 0)
            manager->setRequestDeadline(deadline);
        const qsizetype mark = TestUtil::logMessages().size();
        QCOMPARE(fetch(*manager), QStringList{expected});
        // Searched for among all new lines, since logSince does not pass lines that start with
        // "The catalogue".
        QVERIFY2(TestUtil::logMessages().mid(mark).contains(logLine),
                 qPrintable(TestUtil::logMessages().mid(mark).join('\n')));
        // The queued answer is used up, so this request gets the normal catalogue. It succeeds
        // only if the abort has left the manager ready for new work.
        QCOMPARE(fetch(*manager), QStringList{"finished"});
    }

    void compressedAnswers_data()
    {
        QTest::addColumn<QByteArray>("decoded"); // empty: the bomb below
        QTest::addColumn<QStringList>("expected");
        QTest::addColumn<QString>("logLine");
        // A large catalogue as a CDN sends it: 20 MB that gzip shrinks about 49 times, which
        // Qt's own ratio check (past 10 MiB, more than 40 times) would take for a bomb. The
        // bulk is one long text field, so that the parse stays quick.
        QByteArray notes;
        QRandomGenerator random(7);
        while (notes.size() < 20 * 1000 * 1000) {
            QByteArray line = "Release notes line " +
                              QByteArray::number(random.generate(), 16).rightJustified(8, '0');
            notes += line.leftJustified(456, 'x');
        }
        QByteArray large = depotCatalogue("2.0.0");
        large.insert(large.indexOf("\"version\""), "\"notes\": \"" + notes + "\", ");
        QTest::newRow("20 MB catalogue at 49:1") << large << QStringList{"finished"} << QString();
        // 2 GiB of zeros in 2 MiB of gzip: the decoded bytes reach the cap long before.
        QTest::newRow("2 GiB gzip bomb")
            << QByteArray() << QStringList{unexpectedResponse()}
            << QStringLiteral("The catalogue answer is larger than %1 bytes, aborting")
                   .arg(CatalogLimits::maxCatalogueSize);
    }

    // A gzip answer is judged by what it decodes to: a large catalogue parses whatever its
    // ratio, and one that inflates without bound ends at the decoded-size cap.
    void compressedAnswers()
    {
        QFETCH(QByteArray, decoded);
        QFETCH(QStringList, expected);
        QFETCH(QString, logLine);
        TestHttpServer::Answer answer;
        answer.replaceBody = true;
        answer.otherBody = decoded.isEmpty()
                               ? TestUtil::gzipRepeated(QByteArray(1024 * 1024, '\0'), 2048)
                               : TestUtil::gzip(decoded);
        QVERIFY(!answer.otherBody.isEmpty());
        if (!decoded.isEmpty())
            QVERIFY2(decoded.size() / answer.otherBody.size() > 40,
                     qPrintable(QString::number(decoded.size() / answer.otherBody.size())));
        answer.headers.append({QByteArray("Content-Encoding"), QByteArray("gzip")});
        server.queueAnswer(cataloguePath, answer);
        auto manager = newManager();
        const qsizetype mark = TestUtil::logMessages().size();
        QCOMPARE(fetch(*manager), expected);
        if (!logLine.isEmpty())
            QVERIFY2(TestUtil::logMessages().mid(mark).contains(logLine),
                     qPrintable(TestUtil::logMessages().mid(mark).join('\n')));
        else
            QCOMPARE(manager->getProduct(depotProductKey).versions.size(), 1);
    }

    void redirects_data()
    {
        QTest::addColumn<bool>("toHttps");
        QTest::addColumn<QStringList>("expected");
        QTest::newRow("to another HTTPS server") << true << QStringList{"finished"};
        QTest::newRow("to plain HTTP") << false << QStringList{unexpectedError()};
    }

    void redirects()
    {
        QFETCH(bool, toHttps);
        QFETCH(QStringList, expected);
        TestHttpServer other(toHttps ? TestHttpServer::Scheme::Https
                                     : TestHttpServer::Scheme::Http);
        QString error;
        // The server has to run before its address is used below, as the port is chosen at the
        // start.
        QVERIFY2(other.start(error), qPrintable(error));
        // Both kinds of server offer the same good catalogue, so only the scheme of the target
        // decides the outcome.
        other.setResource(cataloguePath, resource(depotCatalogue("2.0.0")));
        server.queueAnswer(cataloguePath, TestHttpServer::Answer::redirecting(
                                              302, other.url(cataloguePath).toUtf8()));
        auto manager = newManager();
        const qsizetype mark = TestUtil::logMessages().size();
        QCOMPARE(fetch(*manager), expected);
        // A refused redirect must not reach the target at all, so it is not enough that its answer
        // is dropped.
        QCOMPARE(other.requestCount(cataloguePath), toHttps ? 1 : 0);
        if (!toHttps)
            QCOMPARE(TestUtil::logMessages()
                         .mid(mark)
                         .filter(QRegularExpression("^Redirect of "))
                         .size(),
                     1);
    }

    void redirectToANameForTheLocalMachineIsRefused_data()
    {
        QTest::addColumn<bool>("answers"); // false: the look-up never answers
        QTest::addColumn<QString>("expected");
        QTest::addColumn<QString>("logLine"); // %1, %2: the catalogue's address and the target
        QTest::newRow("a name for 127.0.0.1")
            << true << unexpectedError()
            << "Redirect of \"%1\" to \"%2\" refused, \"to depot.example, which resolves to "
               "the local machine (127.0.0.1), from a request that started elsewhere\"";
        // Like a look-up that failed: a connectivity problem, which asking again may cure.
        QTest::newRow("a name that does not resolve in time")
            << false << networkError
            << "Redirect of \"%1\" to \"%2\" not followed, \"the name depot.example did not "
               "resolve within 300 ms\"";
    }

    // The catalogue's web site, elsewhere, sends the request by a name to the local machine.
    // The site listens on this machine's outside address with a certificate the launcher
    // trusts in tests, so that the request does not start on the local machine; a stand-in
    // resolver says what the name resolves to.
    void redirectToANameForTheLocalMachineIsRefused()
    {
        QFETCH(bool, answers);
        QFETCH(QString, expected);
        QFETCH(QString, logLine);
        const QHostAddress outside = TestHttpServer::outsideAddress();
        if (outside.isNull())
            QSKIP("this machine has no IPv4 address besides the loopback");
        QTemporaryDir folder;
        QString certificate;
        QString key;
        QString error;
        QVERIFY2(TestHttpServer::makeCertificateFor(outside.toString(), folder.path(), certificate,
                                                    key, error),
                 qPrintable(error));
        TestHttpServer elsewhere(TestHttpServer::Scheme::Https);
        elsewhere.setCertificateFiles(certificate, key);
        QVERIFY2(elsewhere.start(error, 0, outside), qPrintable(error));
        const QString target =
            QStringLiteral("https://depot.example:%1%2").arg(server.port()).arg(cataloguePath);
        elsewhere.queueAnswer(cataloguePath,
                              TestHttpServer::Answer::redirecting(302, target.toUtf8()));
        server.setResource(cataloguePath, resource(depotCatalogue("2.0.0")));
        auto manager =
            newManager(QStringLiteral("%1:%2").arg(outside.toString()).arg(elsewhere.port()));
        QStringList looked;
        QHash<QString, QList<QHostAddress>> names;
        if (answers)
            names.insert("depot.example", {QHostAddress("127.0.0.1")});
        manager->setHostResolver(standInResolver(names, looked, answers ? 5000 : 300));
        const qsizetype mark = TestUtil::logMessages().size();
        QCOMPARE(fetch(*manager), QStringList{expected});
        QCOMPARE(looked, QStringList{"depot.example"});
        QCOMPARE(elsewhere.requestCount(cataloguePath), 1);
        QCOMPARE(server.requestCount(cataloguePath), 0);
        QCOMPARE(TestUtil::logMessages().mid(mark).filter(QRegularExpression("^Redirect of ")),
                 QStringList{logLine.arg(manager->catalogueUrl(), target)});
    }

    // A stop while the parse runs: nothing is published, no signal, and the manager stays busy
    // so that no later request starts. The parse is held in installed-copy detection.
    void stopDuringTheParse()
    {
        // The pointer is released because the object has to be deleted on the worker thread, which
        // the deleteLater connection below takes care of.
        auto *manager = newManager().release();
        // Publishes 2.0.0 first, so that the end of the test can tell an untouched catalogue from
        // one replaced by the stopped parse with 2.5.0.
        QCOMPARE(fetch(*manager), QStringList{"finished"});

        FakeTools heldTools;
        FakeTools::Answer held;
        // The script creates "parsing" to report that it has started, then loops until "go"
        // exists. The two files let the test stop the manager at a known point in the parse
        // without guessing at times.
        held.action = "touch \"$FAKETOOL_ROOT/parsing\"\n"
                      "while [ ! -e \"$FAKETOOL_ROOT/go\" ]; do sleep 0.02; done";
        // Both tools are held, so the parse waits at whichever of them it runs first.
        heldTools.answerOtherwise("/usr/sbin/pkgutil", held);
        heldTools.answerOtherwise("/usr/bin/mdfind", held);
        manager->setSystemEnvironment(heldTools.environment());
        manager->setWebsiteHost(QStringLiteral("127.0.0.1:%1").arg(server.port()));
        server.setResource(cataloguePath, resource(depotCatalogue("2.5.0")));
        // The first fetch's receipt list is kept; dropped, the parse runs the held pkgutil.
        receiptListCache().age(true);

        QThread worker;
        connect(&worker, &QThread::finished, manager, &QObject::deleteLater);
        // Everything is set up before the move, while the manager still belongs to this thread and
        // no request can be running.
        manager->moveToThread(&worker);
        worker.start();
        events.clear();
        QMetaObject::invokeMethod(manager, &ProductsManager::getProductsFromTheServer,
                                  Qt::QueuedConnection);
        QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(heldTools.root() + "/parsing"), 20000);
        // Called directly from this thread. A queued call would wait behind the parse, which
        // blocks the worker, and would come too late to stop it.
        manager->stop();
        QVERIFY(TestUtil::writeFile(heldTools.root() + "/go", {}));
        // Queued behind the reply's handling, so it runs once the parse has returned.
        QMetaObject::invokeMethod(manager, &ProductsManager::getProductsFromTheServer,
                                  Qt::QueuedConnection);
        // Does nothing itself: it returns when the worker has worked through the calls queued
        // before it, so both the parse and the extra request are over by then.
        QMetaObject::invokeMethod(
            manager, [] {}, Qt::BlockingQueuedConnection);
        QTest::qWait(100);
        QCOMPARE(events, QStringList());
        // The first fetch and the held request. The one queued after the stop has sent nothing.
        QCOMPARE(server.requestCount(cataloguePath), 2);
        QCOMPARE(manager->getProduct(depotProductKey).versions.first().version, "2.0.0");
        worker.quit();
        QVERIFY(worker.wait(20000));
    }

    void getProductIgnoresCase()
    {
        auto manager = newManager();
        QCOMPARE(fetch(*manager), QStringList{"finished"});
        // The key reads as the entry's product_id, then " for " and its os value. It differs from
        // depotProductKey only in case, so even this plain lookup depends on ignoring case.
        QCOMPARE(manager->getProduct(depotProductKey).productKey, depotKeyAsBuilt);
        QCOMPARE(manager->getProduct(depotProductKey.toUpper()).productKey, depotKeyAsBuilt);
        QCOMPARE(manager->getProduct(depotProductKey.toLower()).productKey, depotKeyAsBuilt);

        const qsizetype mark = TestUtil::logMessages().size();
        // An unknown key yields an empty Product and a log line, not an error signal, so callers
        // have to check productKey.
        const Product none = manager->getProduct("Orlumo Nothing for macOS");
        QVERIFY(none.productKey.isEmpty());
        QVERIFY(none.versions.isEmpty());
        QCOMPARE(logSince(mark), QStringList{"ProductsManager::getProduct: product not found: "
                                             "\"Orlumo Nothing for macOS\""});
    }

    // As the window uses it: on a worker thread of its own, asked by a queued signal, read
    // from this thread.
    void onWorkerThread()
    {
        auto *manager = newManager().release();
        QThread worker;
        connect(&worker, &QThread::finished, manager, &QObject::deleteLater);
        manager->moveToThread(&worker);
        worker.start();
        // Created before the request is queued, since a spy sees only the signals that are emitted
        // after it.
        QSignalSpy finished(manager, &ProductsManager::finished);
        QMetaObject::invokeMethod(manager, &ProductsManager::getProductsFromTheServer,
                                  Qt::QueuedConnection);
        QVERIFY(finished.wait(20000));
        // Read directly from this thread, after finished has arrived, so the catalogue is already
        // published.
        QCOMPARE(manager->getProduct(depotProductKey).lineName, "Orlumo Depot");
        QCOMPARE(manager->allProducts().size(), 1);
        manager->stop();
        worker.quit();
        // The thread must have ended before worker goes out of scope, because destroying a running
        // QThread ends the program. The manager is deleted as the thread finishes.
        QVERIFY(worker.wait(20000));
    }
};

ORLUMO_TEST_CLASS(TestProductsManager)
#include "tst_productsmanager.moc"

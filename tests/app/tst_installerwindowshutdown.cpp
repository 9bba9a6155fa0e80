// The window closed while the catalogue manager is still at work on its thread: the
// destruction stops the manager and ends the thread without hanging, and nothing the stopped
// work would have reported arrives.
// Linux only: the simulated Mac and web site of tools/.
#include "app/installerwindow.h"
#include "catalog/productsmanager.h"
#include "products/receiptlistcache.h"

#include "faketools/faketools.h"
#include "servers/testhttpserver.h"
#include "testmain.h"

#include <QElapsedTimer>
#include <QFile>
#include <QPointer>
#include <QSignalSpy>
#include <QTest>

#include <chrono>

namespace {

const QByteArray cataloguePath = "/api/1/downloads";

QByteArray depotCatalogue()
{
    return "[{\"depot_tags\": [\"orl-suite\"], \"os\": \"MacOS\", \"platform\": \"Mac 64-Bit\", "
           "\"title\": \"Orlumo Depot for macOS\", \"product_name\": \"Orlumo Depot\", "
           "\"product_url\": \"https://example.invalid/depot\", \"version\": \"3.0.0\", "
           "\"upgrade_topic\": \"com.orlumo.depot\", "
           "\"download_url_set\": [\"https://example.invalid/depot.zip\"], "
           "\"online_installer_url\": \"https://example.invalid/online\", "
           "\"installation_time\": \"60\"}]";
}

// Much shorter than the production limit: the tool below never ends by itself.
constexpr std::chrono::milliseconds toolLimit{1000};

} // namespace

class InstallerWindowShutdownTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void destructionDuringCatalogueWorkDoesNotHang_data();
    void destructionDuringCatalogueWorkDoesNotHang();
};

void InstallerWindowShutdownTest::destructionDuringCatalogueWorkDoesNotHang_data()
{
    QTest::addColumn<bool>("inParse");
    QTest::newRow("while the catalogue arrives") << false;
    QTest::newRow("while the parse looks for installed copies") << true;
}

void InstallerWindowShutdownTest::destructionDuringCatalogueWorkDoesNotHang()
{
    QFETCH(bool, inParse);
    // The receipt list is read beside the catalogue request and kept for the process: a list
    // an earlier row read would spare this row's parse its own hung tool.
    receiptListCache().age(true);
    FakeTools tools;
    QVERIFY(tools.isValid());
    FakeTools::Answer hung;
    hung.action = QStringLiteral("touch \"$FAKETOOL_ROOT/parsing\"");
    hung.hang = true;
    tools.answerOtherwise(QStringLiteral("/usr/sbin/pkgutil"), hung);
    tools.answerOtherwise(QStringLiteral("/usr/bin/mdfind"), hung);
    SystemEnvironment environment = tools.environment();
    environment.detectionTools.timeLimit = toolLimit;

    TestHttpServer server(TestHttpServer::Scheme::Https);
    QString error;
    QVERIFY2(server.start(error), qPrintable(error));
    environment.websiteHost = QStringLiteral("127.0.0.1:%1").arg(server.port());
    TestHttpServer::Resource catalogue = TestHttpServer::Resource::of(depotCatalogue());
    catalogue.contentType = "application/json";
    server.setResource(cataloguePath, catalogue);
    if (!inParse)
        server.queueAnswer(cataloguePath, TestHttpServer::Answer::stallingAfter(10));

    auto *window = new InstallerWindow(environment);
    QPointer<ProductsManager> manager = productsManager;
    QVERIFY(manager);
    QSignalSpy finished(manager.data(), &ProductsManager::finished);
    QSignalSpy errors(manager.data(), &ProductsManager::errorOccurred);
    if (inParse)
        QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(tools.root() + "/parsing"), 20000);
    else
        QTRY_COMPARE(server.requestCount(cataloguePath), 1);

    QElapsedTimer clock;
    clock.start();
    delete window;
    // A hung tool holds the parse only until the tool's time limit stops it; the stop then
    // ends the parse before the next product.
    QVERIFY2(clock.elapsed() < 10 * toolLimit.count(),
             qPrintable(QString::number(clock.elapsed())));
    QCOMPARE(productsManager, nullptr);
    QTRY_VERIFY(manager.isNull());
    QTest::qWait(100);
    QCOMPARE(finished.count(), 0);
    QCOMPARE(errors.count(), 0);
    QCOMPARE(server.requestCount(cataloguePath), 1);
}

ORLUMO_TEST_CLASS(InstallerWindowShutdownTest)

#include "tst_installerwindowshutdown.moc"

/*
 * Runs the installer window against a local HTTPS server in place of the web site and checks the
 * bar's progress, a run that ends on a catalogue error, and a cancel before the catalogue comes.
 * The progress tests call the window's slot by name with a null installer, so they need no
 * download. The run tests get a started server from webSite, point the window at it through
 * machineFor, and then read the message boxes, the exit status and the server's request count.
 */
#include "app/installerwindow.h"

#include "install/productinstaller.h"
#include "support/installlog.h"

#include "messageboxanswerer.h"
#include "servers/testhttpserver.h"
#include "testmain.h"
#include "testutil.h"

#include <QAccessible>
#include <QProgressBar>
#include <QPushButton>
#include <QTest>

#include <memory>

class InstallerFlowTest : public QObject
{
    Q_OBJECT

    static constexpr char cataloguePath[] = "/api/1/downloads";

    // A web site whose catalogue request gets answer each time it is asked.
    static std::unique_ptr<TestHttpServer> webSite(const TestHttpServer::Answer &answer)
    {
        auto server = std::make_unique<TestHttpServer>(TestHttpServer::Scheme::Https);
        QString error;
        // QVERIFY returns nothing and cannot be used in a function with a result, so a failed
        // start is passed on as null and the caller's QVERIFY(server) ends the test.
        if (!server->start(error)) {
            qWarning() << error;
            return nullptr;
        }
        // With ten copies queued, a window that asked again would get the same answer, so a repeat
        // shows up in the request count.
        for (int i = 0; i < 10; ++i)
            server->queueAnswer(cataloguePath, answer);
        return server;
    }

    // Reads the port from the server, which must therefore have been started before.
    static SystemEnvironment machineFor(const TestHttpServer &server)
    {
        SystemEnvironment environment;
        environment.websiteHost = QStringLiteral("127.0.0.1:%1").arg(server.port());
        return environment;
    }

private Q_SLOTS:
    // Runs once before the other tests; cancelBeforeTheCatalogueArrives reads this log back.
    void initTestCase() { initLogFile("Orlumo Depot Installer", "install_log.txt"); }

    // The bar's look in thousandths, and what it says to a screen reader in words.
    void progressRule_data()
    {
        QTest::addColumn<quint64>("received");
        QTest::addColumn<quint64>("total");
        QTest::addColumn<int>("shown");
        QTest::addColumn<QString>("spoken");
        // With a total of 0 there is no ratio to show: the bar keeps its starting 30 and the
        // spoken text leaves out the "of" part.
        QTest::newRow("0 of 0") << quint64(0) << quint64(0) << 30 << "0 bytes downloaded";
        QTest::newRow("5 of 0") << quint64(5) << quint64(0) << 30 << "5 bytes downloaded";
        // 3 of 1000 would be 3 thousandths, but the bar does not fall below 30, while the spoken
        // text gives the true count.
        QTest::newRow("3 of 1000")
            << quint64(3) << quint64(1000) << 30 << "3 bytes of 1.0 kB downloaded";
        QTest::newRow("30 of 1000")
            << quint64(30) << quint64(1000) << 30 << "30 bytes of 1.0 kB downloaded";
        // The first value above the floor of 30, and so the first that moves the bar.
        QTest::newRow("31 of 1000")
            << quint64(31) << quint64(1000) << 31 << "31 bytes of 1.0 kB downloaded";
        QTest::newRow("500 of 1000")
            << quint64(500) << quint64(1000) << 500 << "500 bytes of 1.0 kB downloaded";
        // 2 * 1000 / 3 is 666.67, cut to 666 and not rounded up to 667.
        QTest::newRow("2 of 3 truncated")
            << quint64(2) << quint64(3) << 666 << "2 bytes of 3 bytes downloaded";
        QTest::newRow("12 of 50 MB")
            << quint64(12'000'000) << quint64(50'000'000) << 240 << "12.0 MB of 50.0 MB downloaded";
        // Both counts are too large for 32 bits.
        QTest::newRow("all of a large file") << quint64(5'000'000'000) << quint64(5'000'000'000)
                                             << 1000 << "5.0 GB of 5.0 GB downloaded";
    }

    void progressRule()
    {
        QFETCH(quint64, received);
        QFETCH(quint64, total);
        QFETCH(int, shown);
        QFETCH(QString, spoken);
        InstallerWindow window;
        auto *bar = window.findChild<QProgressBar *>("progressBar");
        QCOMPARE(QAccessible::queryAccessibleInterface(bar)->text(QAccessible::Value),
                 QStringLiteral("Starting the download"));
        // Calling by name compiles even if the slot is renamed or its arguments change;
        // invokeMethod then returns false, which QVERIFY catches. On the same thread the call is
        // direct, so the bar can be read at once.
        QVERIFY(QMetaObject::invokeMethod(&window, "on_progress",
                                          Q_ARG(ProductInstaller *, nullptr),
                                          Q_ARG(quint64, received), Q_ARG(quint64, total)));
        QCOMPARE(bar->value(), shown);
        QCOMPARE(QAccessible::queryAccessibleInterface(bar)->text(QAccessible::Value), spoken);
        QVERIFY(!bar->isTextVisible());
    }

    void progressAboveTheRangeLeavesTheBar()
    {
        InstallerWindow window;
        auto *bar = window.findChild<QProgressBar *>("progressBar");
        // The first pair puts the bar at 400. 1500 of 1000 lies beyond the bar's end at 1000, and
        // quint64(-1) is the largest 64-bit count, so that times 1000 would wrap around. Neither
        // may move the bar.
        for (const auto &[received, total] :
             {std::pair<quint64, quint64>{400, 1000}, {1500, 1000}, {quint64(-1), 1}}) {
            QVERIFY(QMetaObject::invokeMethod(&window, "on_progress",
                                              Q_ARG(ProductInstaller *, nullptr),
                                              Q_ARG(quint64, received), Q_ARG(quint64, total)));
        }
        QCOMPARE(bar->value(), 400);
    }

    // A lost connection is a catalogue error the manager marks as worth retrying; the run ends
    // on its box all the same, failed, without asking again.
    void catalogueErrorWithTheRetryFlagEndsTheRun()
    {
        const auto server = webSite(TestHttpServer::Answer::droppingAfter(0));
        QVERIFY(server);
        InstallerWindow window(machineFor(*server));
        MessageBoxAnswerer answerer;
        // Queued before the window is shown, because the box comes up while the waits below run
        // the event loop.
        answerer.click(QMessageBox::Close);
        window.show();
        QTRY_VERIFY_WITH_TIMEOUT(!answerer.shown.isEmpty(), 20000);
        QTRY_VERIFY(!window.isVisible());
        QCOMPARE(answerer.shown.size(), 1);
        QCOMPARE(answerer.shown.first().text, QString("Network error.\nPlease try again later."));
        QCOMPARE(window.exitStatus(), 1);
        // Compared with the count reached so far and not with 1, so that what fails here is a
        // request made after the box was closed.
        const int asked = server->requestCount(cataloguePath);
        QTest::qWait(300);
        QCOMPARE(server->requestCount(cataloguePath), asked);
        QCOMPARE(window.findChild<ProductInstaller *>(), nullptr);
    }

    // CANCEL while the catalogue is on its way closes the window; a catalogue that arrives
    // after that starts nothing and shows nothing.
    void cancelBeforeTheCatalogueArrives()
    {
        const auto server = webSite(TestHttpServer::Answer::stallingAfter(0));
        QVERIFY(server);
        InstallerWindow window(machineFor(*server));
        MessageBoxAnswerer answerer;
        window.show();
        // Cancelling only once the server has the request makes sure that the click falls while
        // the catalogue is awaited.
        QTRY_VERIFY_WITH_TIMEOUT(server->requestCount(cataloguePath) == 1, 20000);
        auto *cancel = window.findChild<QPushButton *>("buttonCancel");
        QVERIFY(cancel);
        QTest::mouseClick(cancel, Qt::LeftButton);
        QVERIFY(!window.isVisible());
        // The stalled server never completes its answer, so the late arrival is played by calling
        // the slot directly.
        QVERIFY(QMetaObject::invokeMethod(&window, "on_productInfoDownloaded"));
        QTest::qWait(100);
        QCOMPARE(answerer.shown.size(), 0);
        // A cancelled run counts as a success, unlike the catalogue error above, which ends with
        // 1.
        QCOMPARE(window.exitStatus(), 0);
        QCOMPARE(window.findChild<ProductInstaller *>(), nullptr);
        const QStringList log = TestUtil::logMessages();
        QVERIFY(log.filter("Started downloading of").isEmpty());
        QVERIFY(log.filter("Orlumo Depot not found").isEmpty());
    }
};

ORLUMO_TEST_CLASS(InstallerFlowTest)
#include "tst_installerflow.moc"

/*
 * Drives the installer window's progress slot directly with byte counts and reads the result from
 * its progress bar. Each case builds a fresh window, so the bar starts from its initial value. No
 * download takes place, and the installer pointer passed along is null.
 */
#include "app/installerwindow.h"

#include "support/installlog.h"

#include "testmain.h"

#include <QProgressBar>
#include <QTest>

class ProductInstaller;

class InstallerFlowTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void initTestCase() { initLogFile("Orlumo Depot Installer", "install_log.txt"); }

    void progressRule_data()
    {
        QTest::addColumn<quint64>("received");
        QTest::addColumn<quint64>("total");
        QTest::addColumn<int>("shown");
        // A total of zero gives no ratio to compute, so the bar keeps its starting 30.
        QTest::newRow("0 of 0") << quint64(0) << quint64(0) << 30;
        QTest::newRow("5 of 0") << quint64(5) << quint64(0) << 30;
        QTest::newRow("3 of 1000") << quint64(3) << quint64(1000) << 30;
        QTest::newRow("30 of 1000") << quint64(30) << quint64(1000) << 30;
        // 31 * 1000 / 1000 = 31 is the first value in this series to pass the floor of 30.
        QTest::newRow("31 of 1000") << quint64(31) << quint64(1000) << 31;
        QTest::newRow("500 of 1000") << quint64(500) << quint64(1000) << 500;
        QTest::newRow("2 of 3 truncated") << quint64(2) << quint64(3) << 666;
        // These counts do not fit in 32 bits.
        QTest::newRow("all of a large file")
            << quint64(5'000'000'000) << quint64(5'000'000'000) << 1000;
    }

    void progressRule()
    {
        QFETCH(quint64, received);
        QFETCH(quint64, total);
        QFETCH(int, shown);
        InstallerWindow window;
        auto *bar = window.findChild<QProgressBar *>("progressBar");
        // The slot is found by name and by argument types as spelled, so a forward declaration of
        // the installer is enough; a mismatch makes invokeMethod return false.
        QVERIFY(QMetaObject::invokeMethod(&window, "on_progress",
                                          Q_ARG(ProductInstaller *, nullptr),
                                          Q_ARG(quint64, received), Q_ARG(quint64, total)));
        QCOMPARE(bar->value(), shown);
    }

    void progressAboveTheRangeLeavesTheBar()
    {
        InstallerWindow window;
        auto *bar = window.findChild<QProgressBar *>("progressBar");
        // The first pair sets 400. The second would give 1500, above the maximum of 1000, and the
        // third is the largest 64-bit count against a total of 1; neither may move the bar.
        for (const auto &[received, total] :
             {std::pair<quint64, quint64>{400, 1000}, {1500, 1000}, {quint64(-1), 1}}) {
            QVERIFY(QMetaObject::invokeMethod(&window, "on_progress",
                                              Q_ARG(ProductInstaller *, nullptr),
                                              Q_ARG(quint64, received), Q_ARG(quint64, total)));
        }
        QCOMPARE(bar->value(), 400);
    }
};

ORLUMO_TEST_CLASS(InstallerFlowTest)
#include "tst_installerflow.moc"

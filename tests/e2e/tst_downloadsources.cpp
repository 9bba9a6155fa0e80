#include "e2efixture.h"
#include "testmain.h"

// A catalogue that offers the Depot package at two addresses, the first of them dead: the
// launcher says so in its log, fetches the package from the second, installs it and starts
// the app, without a box.
class E2eDownloadSources : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void initTestCase() { QVERIFY(!x.display().isEmpty()); }

    void deadFirstSourceHandsOverToTheNext()
    {
        E2e::FreshHome home;
        const QString dead = "https://127.0.0.1:18443/downloads/gone/Orlumo-Depot-2.1.0.zip";
        const QString live = "https://127.0.0.1:18443/downloads/Orlumo-Depot-2.1.0.zip";
        E2e::DemoDepot depot({"--source-before", dead});
        QVERIFY(depot.isStarted());
        E2e::Machine machine;
        E2e::Launcher launcher(x);
        QVERIFY(launcher.waitForExit());
        QCOMPARE(launcher.exitCode(), 0);

        const QStringList log = E2e::Launcher::log();
        const QString missing = E2e::missingInOrder(
            log, {"Started downloading of \"" + dead + "\"",
                  "Download source 1 of 2 failed, \"HTTP 404\" -- \"" + dead +
                      "\" -- trying the next one",
                  "Started downloading of \"" + live + "\"",
                  "Downloaded \"" + home.downloadFolder() + "/Orlumo-Depot-2.1.0.zip\"",
                  "script succeeded", "Starting  \"/Applications/Orlumo Depot.app\"   QList()"});
        QVERIFY2(missing.isEmpty(), qPrintable(missing + "\n" + log.join('\n')));
        QCOMPARE(log.filter("Download source ").size(), 1);
        QVERIFY(log.filter("Message displayed").isEmpty());

        // One request to the dead address, then the package from the live one.
        const QStringList downloads = depot.accessLog().filter("GET /downloads/");
        QCOMPARE(downloads.size(), 2);
        QVERIFY2(downloads[0].startsWith("GET /downloads/gone/Orlumo-Depot-2.1.0.zip ") &&
                     downloads[0].contains(" 404 "),
                 qPrintable(downloads[0]));
        QVERIFY2(downloads[1].startsWith("GET /downloads/Orlumo-Depot-2.1.0.zip ") &&
                     downloads[1].contains(" 200 "),
                 qPrintable(downloads[1]));

        QCOMPARE(machine.calls("installer").size(), 1);
        QTRY_COMPARE(machine.calls("open").size(), 1);
        QVERIFY(machine.waitForDepotApp());
        QVERIFY(machine.receipt("com.orlumo.pkg.depot").contains("\"version\": \"2.1.0\""));
        QCOMPARE(home.downloadedFiles(), QStringList());
    }

private:
    E2e::XServer x;
};

ORLUMO_TEST_CLASS_WITH_LOCK(E2eDownloadSources, "demo-depot")
#include "tst_downloadsources.moc"

#include "e2efixture.h"
#include "testmain.h"

#include "app/legacymigration.h"

// The migration edition, a launcher whose bundle is named with "MigrateWren": after installing
// the Depot app it removes the nine legacy packages through the helper daemon and starts the
// Depot app with "-force".
class E2eMigrationRun : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void initTestCase() { QVERIFY(!x.display().isEmpty()); }

    void daemonUnreachable()
    {
        E2e::FreshHome home;
        E2e::DemoDepot depot({"--no-daemon"});
        QVERIFY(depot.isStarted());
        E2e::Machine machine;
        QVERIFY(machine.seedLegacyPackages());
        const QString program =
            E2e::launcherInBundle(home.path(), "Orlumo Depot Launcher MigrateWren.app");
        QVERIFY(!program.isEmpty());

        E2e::Launcher launcher(x, {}, program);
        QVERIFY(launcher.waitForExit());

        const QStringList log = E2e::Launcher::log();
        QStringList expected{"script succeeded"};
        for (const QString &id : legacyPackageIds())
            expected << "Uninstalling  \"" + id + "\""
                     << "uninstall request failed  \"Nothing listens on the helper daemon's port\""
                     << "Failed to uninstall Wrenfold,  \"Unexpected error.<br>*";
        expected << "Starting  \"/Applications/Orlumo Depot.app\"   QList(\"-force\")";
        const QString missing = E2e::missingInOrder(log, expected);
        QVERIFY2(missing.isEmpty(), qPrintable(missing + "\n" + log.join('\n')));
        QCOMPARE(log.filter(QRegularExpression("^Failed to uninstall Wrenfold, ")).size(), 9);

        QTRY_COMPARE(machine.calls("open").size(), 1);
        QCOMPARE(machine.calls("open").value(0),
                 (QStringList{"open", "-a", "/Applications/Orlumo Depot.app", "--args", "-force"}));
        QVERIFY(machine.waitForDepotApp());
        QVERIFY(
            machine.depotAppLog().value(0).startsWith("started version 2.1.0 arguments [-force] "));
        for (const QString &id : legacyPackageIds())
            QVERIFY(machine.hasReceipt(id));
    }

    void daemonRemovesThePackages()
    {
        E2e::FreshHome home;
        E2e::DemoDepot depot;
        QVERIFY(depot.isStarted());
        E2e::Machine machine;
        QVERIFY(machine.seedLegacyPackages());
        // The name is in lower case here, so the edition has to be recognised in either spelling.
        const QString program =
            E2e::launcherInBundle(home.path(), "orlumo depot launcher migratewren.app");
        QVERIFY(!program.isEmpty());

        E2e::Launcher launcher(x, {}, program);
        // Nine removals come before the end, hence the longer limit.
        QVERIFY(launcher.waitForExit(90000));

        const QStringList log = E2e::Launcher::log();
        QVERIFY(log.filter("Failed to uninstall").isEmpty());
        QCOMPARE(log.filter(QRegularExpression("^task finished  \"Wrenfold\"$")).size(), 9);

        QStringList removed;
        // The tail that each uninstall request must carry after its product id, with the fresh
        // home as the home folder.
        const QString query = "&username=" + qEnvironmentVariable("USER") +
                              "&homefolder=" + home.path() +
                              "&sessionid=0&installertype=&keypathcode=&productinfopath=";
        for (const QJsonObject &request : depot.daemonRequests()) {
            if (request["path"].toString() != "/uninstall")
                continue;
            const QString text = request["query"].toString();
            QVERIFY2(text.endsWith(query), qPrintable(text));
            // "productid=X&username=..." is cut at the first "&" and then loses its first 10
            // characters, which leaves "X".
            removed << text.section('&', 0, 0).mid(QString("productid=").size());
        }
        // Comparing whole lists also proves the order and that no package was asked for twice.
        QCOMPARE(removed, legacyPackageIds());
        for (const QString &id : legacyPackageIds())
            QVERIFY2(!machine.hasReceipt(id), qPrintable(id));
        QVERIFY(machine.hasReceipt("com.orlumo.pkg.depot"));
        QTRY_COMPARE(machine.calls("open").size(), 1);
        // mid(3) skips "open", "-a" and the app's path.
        QCOMPARE(machine.calls("open").value(0).mid(3), (QStringList{"--args", "-force"}));
    }

private:
    E2e::XServer x;
};

ORLUMO_TEST_CLASS_WITH_LOCK(E2eMigrationRun, "demo-depot")
#include "tst_migrationrun.moc"

#include "scripteddaemon.h"
#include "testmain.h"
#include "testutil.h"

#include "app/legacymigration.h"
#include "support/installlog.h"
#include "support/supportlink.h"

#include <QRegularExpression>
#include <QSettings>
#include <QTest>

#include <algorithm>

class LegacyMigrationTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void initTestCase() { initLogFile("Orlumo Depot Installer", "install_log.txt"); }

    void editionByBundleName_data()
    {
        QTest::addColumn<QString>("bundlePath");
        QTest::addColumn<bool>("migration");
        QTest::newRow("marker") << "/Applications/Orlumo Depot Launcher MigrateWren.app" << true;
        QTest::newRow("all lower case") << "/Users/m/Downloads/launcher migratewren.app" << true;
        QTest::newRow("plain edition") << "/Applications/Orlumo Depot Launcher.app" << false;
        // The folder is no part of the name that is searched, so a volume called MigrateWren
        // leaves the edition plain.
        QTest::newRow("marker only in the folder")
            << "/Volumes/MigrateWren/Orlumo Depot Launcher.app" << false;
        // Without its extension this name is just "Launcher", which lacks the marker.
        QTest::newRow("marker only in the extension")
            << "/Applications/Launcher.MigrateWren" << false;
        QTest::newRow("no bundle, executable path") << "/opt/orlumo/MigrateWren-launcher" << true;
    }

    void editionByBundleName()
    {
        QFETCH(QString, bundlePath);
        QFETCH(bool, migration);
        QCOMPARE(isMigrationEditionBundle(bundlePath), migration);
    }

    void settingsEntriesAreRemovedWithWhatIsBelowThem()
    {
        {
            // The block destroys this object before the removal starts, and QSettings writes
            // pending changes in its destructor.
            QSettings legacy(QSettings::UserScope, "wrenfold", "wrenfold");
            legacy.setValue("resolution/width", 1920);
            legacy.setValue("settings/theme/name", "dark");
            // "settings" is now both a value and the parent of "settings/theme/name"; both have to
            // go, while "licence" must survive.
            legacy.setValue("settings", "flat");
            legacy.setValue("licence", "kept");
        }
        removeLegacySettings();
        QSettings legacy(QSettings::UserScope, "wrenfold", "wrenfold");
        QCOMPARE(legacy.allKeys(), QStringList{"licence"});
    }

    void daemonUnreachable()
    {
        QStringList queue;
        int done = 0;
        const int before = TestUtil::logMessages().size();
        migrateLegacyPackages(
            queue, [&] { ++done; }, ScriptedDaemon::closedBaseUrl());
        QTRY_COMPARE_WITH_TIMEOUT(done, 1, 10000);

        QStringList expected;
        for (const QString &id : legacyPackageIds()) {
            expected << "Uninstalling  \"" + id + "\""
                     << "uninstall request failed  \"Nothing listens on the helper daemon's port\""
                     << "launchUninstallerProxy, Most likely daemon helper is not running, trying "
                        "to restart"
                     << "Failed to uninstall Wrenfold,  \"Unexpected error.<br>" + supportLink() +
                            "\"";
        }
        QCOMPARE(TestUtil::logMessages().mid(before), expected);
        QVERIFY(queue.isEmpty());
    }

    void daemonRemovesEveryPackageInOrder()
    {
        ScriptedDaemon daemon("t1", {"Running", "Success"});
        QStringList queue;
        int done = 0;
        {
            QSettings legacy(QSettings::UserScope, "wrenfold", "wrenfold");
            legacy.setValue("resolution", 2);
        }
        const int before = TestUtil::logMessages().size();
        migrateLegacyPackages(
            queue, [&] { ++done; }, daemon.baseUrl());
        // The settings are gone before the first request is answered.
        QVERIFY(!QSettings(QSettings::UserScope, "wrenfold", "wrenfold").contains("resolution"));
        QTRY_COMPARE_WITH_TIMEOUT(done, 1, 30000);

        QStringList requested;
        for (const QByteArray &target : daemon.targets) {
            // The prefix is 21 characters long, so for "/uninstall?productid=abc&x" the '&' is at
            // 24 and 24 - 21 = 3 characters, "abc", are taken.
            if (target.startsWith("/uninstall?productid="))
                requested << QString::fromUtf8(target.mid(21, target.indexOf('&') - 21));
        }
        QCOMPARE(requested, legacyPackageIds());
        const QStringList lines = TestUtil::logMessages().mid(before);
        // Only the daemon client's lines: a removal that succeeds adds nothing of its own.
        QCOMPARE(
            lines.filter(QRegularExpression("^Uninstalling  \"com\\.wrenfold\\.pkg\\.")).size(), 9);
        QCOMPARE(lines.filter(QRegularExpression("^task finished  \"Wrenfold\"$")).size(), 9);
        QCOMPARE(lines.filter(QRegularExpression("^task started \"Wrenfold\"$")).size(), 1);
        // 9 requests, 9 completions and 1 start make 19, so one extra line from anywhere fails the
        // test.
        QCOMPARE(lines.size(), 19);
    }

    // A removal the user cancelled ends the migration: no further package is asked for, and
    // the run goes on (to the Depot app) exactly once.
    void cancelledRemovalEndsTheMigration()
    {
        ScriptedDaemon daemon("t2", {"cancelled"});
        QStringList queue;
        int done = 0;
        const int before = TestUtil::logMessages().size();
        migrateLegacyPackages(
            queue, [&] { ++done; }, daemon.baseUrl());
        QTRY_COMPARE(done, 1);
        // The count is already one here; the extra wait gives a further request or a second
        // callback time to show up.
        QTest::qWait(1200);
        QCOMPARE(done, 1);
        QCOMPARE(daemon.statusTimes.size(), 1);
        QCOMPARE(std::count_if(daemon.targets.cbegin(), daemon.targets.cend(),
                               [](const QByteArray &t) { return t.startsWith("/uninstall"); }),
                 1);
        QVERIFY(queue.isEmpty());
        // Nine packages less the one asked for gives 8. The list is searched for a whole line, not
        // a part of one.
        QVERIFY(TestUtil::logMessages().mid(before).contains(
            "The user cancelled removing Wrenfold,  8  packages are left installed"));
    }
};

ORLUMO_TEST_CLASS(LegacyMigrationTest)
#include "tst_legacymigration.moc"

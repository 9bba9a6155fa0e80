/*
 * Checks how a launch path is cut down to its application bundle, and how that bundle becomes the
 * argument list for the macOS open tool. Both helpers are fed plain strings, so no bundle has to
 * exist on disk.
 */
#include "testmain.h"

#include "app/depotstarter.h"

#include <QTest>

class DepotStarterTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void bundleCut_data()
    {
        QTest::addColumn<QString>("launchPath");
        QTest::addColumn<QString>("bundle");
        QTest::newRow("app executable on the start-up volume")
            << "/Applications/Orlumo Depot.app/Contents/MacOS/Orlumo Depot"
            << "/Applications/Orlumo Depot.app";
        QTest::newRow("suffix in capitals")
            << "/Applications/Orlumo Depot.APP/Contents/MacOS/Orlumo Depot"
            << "/Applications/Orlumo Depot.APP";
        // The cut falls after the last ".app" that is followed by a slash, so a helper nested in
        // an outer bundle gives its own bundle.
        QTest::newRow("two bundles: the last one")
            << "/Applications/Orlumo.app/Contents/Helpers/Depot.app/Contents/MacOS/Depot"
            << "/Applications/Orlumo.app/Contents/Helpers/Depot.app";
        // A path with nothing to cut comes back unchanged.
        QTest::newRow("no bundle") << "/usr/local/bin/orlumo-depot"
                                   << "/usr/local/bin/orlumo-depot";
        QTest::newRow(".app without a slash") << "/Applications/Orlumo Depot.app"
                                              << "/Applications/Orlumo Depot.app";
        QTest::newRow("second volume")
            << "/Volumes/Data/Applications/Orlumo Depot.app/Contents/MacOS/Orlumo Depot"
            << "/Volumes/Data/Applications/Orlumo Depot.app";
    }

    void bundleCut()
    {
        QFETCH(QString, launchPath);
        QFETCH(QString, bundle);
        QCOMPARE(depotBundlePath(launchPath), bundle);
    }

    void openArguments()
    {
        const QString bundle = "/Applications/Orlumo Depot.app";
        // With nothing to pass on, "--args" is left out as well; it appears only in front of real
        // arguments.
        QCOMPARE(depotOpenArguments(bundle, {}), (QStringList{"-a", bundle}));
        QCOMPARE(depotOpenArguments(bundle, {"-force"}),
                 (QStringList{"-a", bundle, "--args", "-force"}));
    }
};

ORLUMO_TEST_CLASS(DepotStarterTest)
#include "tst_depotstarter.moc"

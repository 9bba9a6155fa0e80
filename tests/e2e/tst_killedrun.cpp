#include "e2efixture.h"
#include "testmain.h"

#include <QProcess>
#include <QScopeGuard>

// A launcher killed with SIGKILL (no cleanup runs, as after a force quit, a crash or a power
// loss) at a step of its run, then a normal run: it mends what the killed one left, installs
// the maker's package, exits 0 and leaves no file in the download folder and no image attached.
// And a run whose download folder's volume has no room: one box in plain words, exit 1, and
// the run after the user made room installs. The whole matrix, with full disks at each step,
// is tests/soak/run-kill-matrix.sh.
class E2eKilledRun : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void initTestCase() { QVERIFY(!x.display().isEmpty()); }

    void killedAtAStepThenANormalRun_data()
    {
        QTest::addColumn<bool>("diskImage");
        QTest::addColumn<QString>("step");
        QTest::newRow("archive unpacked, waiting for the Depot app to quit") << false << "quit";
        QTest::newRow("image attached, waiting for the Depot app to quit") << true << "quit";
        QTest::newRow("while the administrator command runs") << false << "installer";
    }

    void killedAtAStepThenANormalRun()
    {
        QFETCH(bool, diskImage);
        QFETCH(QString, step);
        E2e::FreshHome home;
        E2e::DemoDepot depot(diskImage ? QStringList{"--disk-image"} : QStringList{});
        QVERIFY(depot.isStarted());
        E2e::Machine machine;
        if (step == "quit") {
            // A Depot app that keeps the request unanswered holds the run at that step.
            QVERIFY(machine.install("2.0.0"));
            QVERIFY(machine.setScenario("depot-answer", "silent"));
            QVERIFY(machine.openDepotApp());
        } else {
            QVERIFY(machine.setScenario("installer-delay", "4"));
        }
        {
            E2e::Launcher first(x);
            if (step == "quit")
                QVERIFY(first.waitForLog(QRegularExpression("^Asking the running Orlumo Depot")));
            else
                QVERIFY(
                    QTest::qWaitFor([&] { return !machine.calls("installer").isEmpty(); }, 60000));
        } // SIGKILL
        if (step == "quit") {
            // The killed run's leftovers are there for the next to mend.
            if (diskImage)
                QCOMPARE(machine.attachedImages().size(), 1);
            else
                QVERIFY(QFileInfo(home.downloadFolder() + "/Orlumo-Depot-2.1.0").isDir());
            QVERIFY(machine.setScenario("depot-answer", "quitting"));
        }
        QVERIFY(!home.downloadedFiles().isEmpty());

        const qsizetype before = E2e::Launcher::log().size();
        E2e::Launcher second(x);
        QVERIFY(second.waitForExit(90000));
        QCOMPARE(second.exitCode(), 0);
        const QStringList log = E2e::Launcher::log().mid(before);
        QVERIFY2(log.filter("Message displayed").isEmpty(), qPrintable(log.join('\n')));
        if (diskImage)
            QVERIFY2(!log.filter(QRegularExpression("^Detaching .* left attached by an earlier "
                                                    "run$"))
                          .isEmpty(),
                     qPrintable(log.join('\n')));
        QVERIFY(machine.receipt("com.orlumo.pkg.depot").contains("\"version\": \"2.1.0\""));
        QTRY_VERIFY(!machine.calls("open").isEmpty());
        QVERIFY(machine.waitForDepotApp());
        QTRY_VERIFY(machine.depotAppLog().last().startsWith("started version 2.1.0 "));
        QCOMPARE(home.downloadedFiles(), QStringList());
        QCOMPARE(machine.attachedImages(), QStringList());
    }

    // The download folder on a volume of 4 MB for a package of about 6 MB: the run says so
    // before it fetches the package, in one box, and exits 1; once the user made room (here:
    // the small volume is gone), the next run installs.
    void fullVolumeThenANormalRun()
    {
        E2e::FreshHome home;
        E2e::DemoDepot depot({"--package-padding", "6000000"});
        QVERIFY(depot.isStarted());
        E2e::Machine machine;
        QVERIFY(QDir().mkpath(home.downloadFolder()));
        if (QProcess::execute(
                "mount", {"-t", "tmpfs", "-o", "size=4m", "tmpfs", home.downloadFolder()}) != 0)
            QSKIP("mounting a small volume is not permitted here");
        auto unmount = qScopeGuard([&] {
            QProcess::execute("umount", {"-l", home.downloadFolder()});
        });
        {
            E2e::Launcher first(x);
            QVERIFY(first.answerBox(1, "Return"));
            QVERIFY(first.waitForExit());
            QCOMPARE(first.exitCode(), 1);
        }
        const QStringList boxes = E2e::Launcher::log().filter("Message displayed");
        QCOMPARE(boxes.size(), 1);
        QVERIFY2(boxes.first().contains(QRegularExpression(
                     "There is not enough free space on .+ to install Orlumo Depot: it needs "
                     "[0-9.]+ MB and [0-9.]+ MB is free\\. Free some space, then run the Orlumo "
                     "Depot Launcher again\\.")),
                 qPrintable(boxes.first()));
        QCOMPARE(machine.calls("installer").size(), 0);
        QCOMPARE(home.downloadedFiles(), QStringList());
        const QString name = "Orlumo-Depot-2.1.0.zip";
        QCOMPARE(depot.accessLog().filter("GET /downloads/" + name).size(), 1);
        unmount.dismiss();
        QCOMPARE(QProcess::execute("umount", {home.downloadFolder()}), 0);

        E2e::Launcher second(x);
        QVERIFY(second.waitForExit(90000));
        QCOMPARE(second.exitCode(), 0);
        QVERIFY(machine.receipt("com.orlumo.pkg.depot").contains("\"version\": \"2.1.0\""));
        QCOMPARE(home.downloadedFiles(), QStringList());
    }

private:
    E2e::XServer x;
};

ORLUMO_TEST_CLASS_WITH_LOCK(E2eKilledRun, "demo-depot")
#include "tst_killedrun.moc"

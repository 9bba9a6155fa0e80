/*
 * Puts the demo depot or the simulated Mac into a chosen state, runs the real launcher against it
 * and judges the run by its exit code, its log, the recorded calls and the download folder. A
 * failure ends with exit code 1 once its box is answered, while the user's own CANCEL ends with 0
 * and shows no box. Where a Depot app is opened first, the calls are cleared after that set-up, so
 * the counts cover the launcher's run alone.
 */
#include "e2efixture.h"
#include "testmain.h"

#include <QFileInfo>

// Runs that end early: a catalogue without the Depot app, a download that keeps failing, and
// CANCEL while the package comes in. Each leaves nothing installed and nothing on disk.
class E2eFailedRun : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void initTestCase() { QVERIFY(!x.display().isEmpty()); }

    void catalogueWithoutTheDepot()
    {
        E2e::FreshHome home;
        E2e::DemoDepot depot({"--without-depot"});
        QVERIFY(depot.isStarted());
        E2e::Machine machine;
        E2e::Launcher launcher(x);
        QVERIFY(launcher.answerBox(1, "Return"));
        QVERIFY(launcher.waitForExit());
        QCOMPARE(launcher.exitCode(), 1);

        const QStringList log = E2e::Launcher::log();
        // The log writes a box's line breaks as a backslash and an n, so the whole message is one
        // log line and the doubled backslash here matches it.
        const QString missing = E2e::missingInOrder(
            log, {"Orlumo Depot not found",
                  "Message displayed, title:  \"Orlumo Depot Launcher\" , text:  \"Unexpected "
                  "server response.\\nPlease contact support@orlumo.invalid.\""});
        QVERIFY2(missing.isEmpty(), qPrintable(missing + "\n" + log.join('\n')));
        QVERIFY(log.filter("Started downloading").isEmpty());
        QVERIFY(machine.calls("installer").isEmpty());
        QVERIFY(machine.calls("open").isEmpty());
    }

    // The retries wait about 2, 4, 8 and 16 seconds: this one test takes half a minute.
    void downloadFailsAfterItsRetries()
    {
        E2e::FreshHome home;
        // Only the package's address moves, to port 18444; the catalogue still comes from the
        // depot, so the run gets as far as the download and fails there.
        E2e::DemoDepot depot({"--download-url", "https://127.0.0.1:18444/downloads/x.zip"});
        QVERIFY(depot.isStarted());
        E2e::Machine machine;
        E2e::Launcher launcher(x);
        // The waits alone add up to 2 + 4 + 8 + 16 = 30 seconds before the box can appear, hence a
        // limit well above that.
        QVERIFY(launcher.answerBox(1, "Return", 90000));
        QVERIFY(launcher.waitForExit());
        QCOMPARE(launcher.exitCode(), 1);

        const QStringList boxes = E2e::Launcher::log().filter("Message displayed");
        QCOMPARE(boxes, QStringList{"Message displayed, title:  \"Orlumo Depot Launcher\" , text:  "
                                    "\"No internet connection.\""});
        QVERIFY(machine.calls("installer").isEmpty());
        QCOMPARE(home.downloadedFiles(), QStringList());
    }

    void cancelDuringTheDownload()
    {
        E2e::FreshHome home;
        // The package is about 4 MB and throttled, and CANCEL comes once more than 100,000 bytes
        // are on disk, about a fortieth of it, so that the click lands while the download is still
        // going on.
        E2e::DemoDepot depot({"--rate", "64k", "--package-padding", "4000000"});
        QVERIFY(depot.isStarted());
        E2e::Machine machine;
        E2e::Launcher launcher(x);
        const QString partial = home.downloadFolder() + "/Orlumo-Depot-2.1.0.zip";
        // A new QFileInfo on each poll, because one object keeps the size it has read; a file not
        // yet there counts as 0 bytes.
        QVERIFY(QTest::qWaitFor([&] { return QFileInfo(partial).size() > 100000; }, 30000));
        QVERIFY(launcher.pressCancel());
        QVERIFY(launcher.waitForExit());
        QCOMPARE(launcher.exitCode(), 0); // the user's own choice

        QVERIFY(!QFileInfo::exists(partial));
        QCOMPARE(home.downloadedFiles(), QStringList());
        QVERIFY(E2e::Launcher::log().filter("Message displayed").isEmpty());
        QVERIFY(machine.calls("installer").isEmpty());
        QVERIFY(machine.calls("open").isEmpty());
    }

    // CANCEL while the Depot app that said "quitting" is on its way out: when it has gone,
    // nothing is installed and no password is asked for.
    void cancelWhileTheDepotQuits()
    {
        E2e::FreshHome home;
        E2e::DemoDepot depot;
        QVERIFY(depot.isStarted());
        E2e::Machine machine;
        QVERIFY(machine.install("2.0.0"));
        // The app answers, then stays for 4 seconds: that is the window in which the click has to
        // fall. Waiting for the log line below keeps it from coming earlier, during the download.
        QVERIFY(machine.setScenario("depot-quit-delay-ms", "4000"));
        QVERIFY(machine.openDepotApp());
        machine.clearCalls();

        E2e::Launcher launcher(x);
        QVERIFY(
            launcher.waitForLog(QRegularExpression("^Asking the running Orlumo Depot to quit")));
        QVERIFY(launcher.pressCancel());
        QVERIFY(launcher.waitForExit());
        QCOMPARE(launcher.exitCode(), 0);

        const QStringList log = E2e::Launcher::log();
        QVERIFY2(log.contains("The Launcher was cancelled while waiting for Orlumo Depot to quit"),
                 qPrintable(log.join('\n')));
        QVERIFY(log.filter("About to launch the script").isEmpty());
        QVERIFY(machine.calls("installer").isEmpty());
        // Unlike after a failed installation, a cancelled run does not open the app again.
        QVERIFY(machine.calls("open").isEmpty());
        QVERIFY(E2e::Launcher::log().filter("Message displayed").isEmpty());
        QCOMPARE(home.downloadedFiles(), QStringList());
    }

    // The Depot app was running and quit for the update, which then fails: once the error box
    // is answered the app is opened again, and the run still counts as failed.
    void failedInstallOpensTheDepotThatQuitAgain()
    {
        E2e::FreshHome home;
        E2e::DemoDepot depot;
        QVERIFY(depot.isStarted());
        E2e::Machine machine;
        QVERIFY(machine.install("2.0.0"));
        QVERIFY(machine.setScenario("installer-error", "The Installer encountered an error."));
        QVERIFY(machine.openDepotApp());
        const qint64 firstPid = machine.depotAppPid();
        machine.clearCalls();

        E2e::Launcher launcher(x);
        QVERIFY(launcher.answerBox(1, "Return"));
        QVERIFY(launcher.waitForExit());
        QCOMPARE(launcher.exitCode(), 1);

        const QStringList log = E2e::Launcher::log();
        const QString missing = E2e::missingInOrder(
            log, {"Asking the running Orlumo Depot to quit, pid  " + QString::number(firstPid),
                  "Orlumo Depot quit after *", "script failed:*",
                  "Message displayed, title:  \"Orlumo Depot Launcher\" , text:  *",
                  "The installation failed after Orlumo Depot quit for it, opening it again",
                  "Starting  \"/Applications/Orlumo Depot.app\"   QList()"});
        QVERIFY2(missing.isEmpty(), qPrintable(missing + "\n" + log.join('\n')));
        QCOMPARE(machine.calls("installer").size(), 1);
        QTRY_COMPARE(machine.calls("open").size(), 1);
        QCOMPARE(machine.calls("open").value(0),
                 (QStringList{"open", "-a", "/Applications/Orlumo Depot.app"}));
        // Both halves are needed: a pid above 0 rules out that no app runs, and a different one
        // rules out the process that quit.
        QTRY_VERIFY(machine.depotAppPid() > 0 && machine.depotAppPid() != firstPid);
        // The failed installer left the old receipt in place, so the version on record is still
        // 2.0.0.
        QVERIFY(machine.receipt("com.orlumo.pkg.depot").contains("\"version\": \"2.0.0\""));
        QCOMPARE(home.downloadedFiles(), QStringList());
    }

private:
    E2e::XServer x;
};

ORLUMO_TEST_CLASS_WITH_LOCK(E2eFailedRun, "demo-depot")
#include "tst_failedrun.moc"

#include "e2efixture.h"
#include "testmain.h"

#include <QCoreApplication>
#include <QLocalServer>

// Whole runs that install the Depot app and start it: on a fresh machine, over a copy on a
// second volume, and with a Depot app running that is asked to quit.
class E2eInstallRun : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    // When this check fails, Qt Test skips the tests of the class, so a missing display is
    // reported once.
    void initTestCase() { QVERIFY(!x.display().isEmpty()); }

    void freshInstall()
    {
        E2e::FreshHome home;
        E2e::DemoDepot depot;
        QVERIFY(depot.isStarted());
        E2e::Machine machine;
        E2e::Launcher launcher(x);
        QVERIFY(launcher.waitForExit());
        QCOMPARE(launcher.exitCode(), 0);

        // The archive is unpacked into a folder named after it without ".zip", inside the download
        // folder.
        const QString package = home.downloadFolder() + "/Orlumo-Depot-2.1.0/Orlumo Depot.pkg";
        const QStringList log = E2e::Launcher::log();
        // An empty result means that the lines were found in this order; "*" stands for a part
        // that varies. Otherwise the result and the full log become the failure message.
        const QString missing = E2e::missingInOrder(
            log,
            {"Started downloading of \"https://127.0.0.1:18443/downloads/Orlumo-Depot-2.1.0.zip\"",
             "Unpacked files to \"" + package + "\"",
             "No Orlumo Depot answers on its command channel, *",
             "launchInstallerLocally called  \"" + package + "\"", "script succeeded",
             "Starting  \"/Applications/Orlumo Depot.app\"   QList()"});
        QVERIFY2(missing.isEmpty(), qPrintable(missing + "\n" + log.join('\n')));
        QVERIFY(log.filter("Message displayed").isEmpty());

        // The launcher's exit does not prove that the open call is recorded yet, so the count is
        // polled.
        QTRY_COMPARE(machine.calls("open").size(), 1);
        // Installed from root's own copy of the verified package.
        QCOMPARE(machine.calls("installer").size(), 1);
        // Word 0 of a recorded call is the tool's name, so index 2 is the package path and mid(3)
        // leaves the target arguments.
        QVERIFY(TestUtil::isPrivateInstallCopy(machine.calls("installer")[0].value(2)));
        QCOMPARE(machine.calls("installer")[0].mid(3), QStringList({"-target", "/"}));
        // The outer parentheses keep the macro from splitting the braced list at its commas.
        QCOMPARE(machine.calls("open").value(0),
                 (QStringList{"open", "-a", "/Applications/Orlumo Depot.app"}));
        QVERIFY(machine.waitForDepotApp());
        // The line ends in a pid that is not known beforehand, so only its start is compared.
        QVERIFY(
            machine.depotAppLog().value(0).startsWith("started version 2.1.0 arguments [] pid "));
        QVERIFY(machine.receipt("com.orlumo.pkg.depot").contains("\"version\": \"2.1.0\""));
        // Everything the run put on disk is gone again.
        QCOMPARE(home.downloadedFiles(), QStringList());
    }

    // While root's installer runs (here for 4 s) the window is live but CANCEL is disabled:
    // a click on it neither stops the run nor keeps the Depot app from being started after.
    void cancelIsDisabledWhileRootInstalls()
    {
        E2e::FreshHome home;
        E2e::DemoDepot depot;
        QVERIFY(depot.isStarted());
        E2e::Machine machine;
        QVERIFY(machine.setScenario("installer-delay", "4"));
        E2e::Launcher launcher(x);
        QVERIFY(launcher.waitForLog(QRegularExpression("^About to launch the script")));
        QTRY_COMPARE_WITH_TIMEOUT(machine.calls("installer").size(), 1, 10000);
        QVERIFY(launcher.pressCancel());
        QVERIFY(launcher.waitForExit());
        QCOMPARE(launcher.exitCode(), 0);

        const QStringList log = E2e::Launcher::log();
        QVERIFY2(log.contains("script succeeded"), qPrintable(log.join('\n')));
        QVERIFY(log.filter("The Launcher closes once the installation has ended").isEmpty());
        QTRY_COMPARE(machine.calls("open").size(), 1);
        QVERIFY(machine.waitForDepotApp());
    }

    // The installed copy's receipt decides the target. It is asked for while the package
    // downloads; a receipt that answers only after the download holds the installation back
    // until it is in.
    void updateOnTheSecondVolume_data()
    {
        QTest::addColumn<QByteArray>("receiptDelay");
        QTest::newRow("receipt at once") << QByteArray();
        QTest::newRow("receipt after the download") << QByteArray("1.5");
    }

    void updateOnTheSecondVolume()
    {
        QFETCH(QByteArray, receiptDelay);
        E2e::FreshHome home;
        E2e::DemoDepot depot;
        QVERIFY(depot.isStarted());
        E2e::Machine machine;
        QVERIFY(machine.install("2.0.0", "/Volumes/Data/"));
        if (!receiptDelay.isEmpty())
            QVERIFY(machine.setScenario("pkg-info-delay", receiptDelay));
        E2e::Launcher launcher(x);
        QVERIFY(launcher.waitForExit());

        QCOMPARE(machine.calls("installer").size(), 1);
        QVERIFY(TestUtil::isPrivateInstallCopy(machine.calls("installer")[0].value(2)));
        QCOMPARE(machine.calls("installer")[0].mid(3), QStringList({"-target", "/Volumes/Data/"}));
        QTRY_COMPARE(machine.calls("open").size(), 1);
        QCOMPARE(machine.calls("open").value(0),
                 (QStringList{"open", "-a", "/Volumes/Data/Applications/Orlumo Depot.app"}));
        QVERIFY(machine.receipt("com.orlumo.pkg.depot").contains("\"volume\": \"/Volumes/Data/\""));
        QVERIFY(machine.receipt("com.orlumo.pkg.depot").contains("\"version\": \"2.1.0\""));
        QVERIFY(machine.waitForDepotApp());
    }

    // The second run of the demo: the same version is installed and running. The user chooses
    // to reinstall; the app quits when asked, is installed over and started again.
    void reinstallOverARunningDepotThatQuits()
    {
        E2e::FreshHome home;
        E2e::DemoDepot depot;
        QVERIFY(depot.isStarted());
        E2e::Machine machine;
        QVERIFY(machine.install("2.1.0"));
        QVERIFY(machine.openDepotApp());
        const qint64 firstPid = machine.depotAppPid();
        // Drops what the preparation recorded, so that the counts below are the launcher's alone.
        machine.clearCalls();

        E2e::Launcher launcher(x);
        // Tab moves from the default button to the other one and space presses it; Return alone
        // would answer NO.
        QVERIFY(launcher.answerBox(1, "Tab space")); // YES, the outlined button
        QVERIFY(launcher.waitForExit());

        const QStringList log = E2e::Launcher::log();
        // The doubled spaces and the escaped line breaks are part of the logged text and have to
        // match exactly.
        const QString missing = E2e::missingInOrder(
            log, {"Message displayed, title:  \"Orlumo Depot Launcher\" , text:  \"This version of "
                  "Orlumo Depot (v2.1.0) is installed already.\\n\\nWould you like to re-install "
                  "it?\"",
                  "Started downloading of *",
                  "Asking the running Orlumo Depot to quit, pid  " + QString::number(firstPid),
                  "Orlumo Depot quit after *", "script succeeded",
                  "Starting  \"/Applications/Orlumo Depot.app\"   QList()"});
        QVERIFY2(missing.isEmpty(), qPrintable(missing + "\n" + log.join('\n')));
        QCOMPARE(machine.calls("installer").size(), 1);
        QTRY_COMPARE(machine.calls("open").size(), 1);
        // Between quitting and restarting there may be no app, so a pid that merely differs from
        // the first is not enough; it must also be above 0.
        QTRY_VERIFY(machine.depotAppPid() > 0 && machine.depotAppPid() != firstPid);
        // Entry 0 is the start made by openDepotApp, so the request, the quit and the second start
        // follow at 1 to 3.
        const QStringList appLog = machine.depotAppLog();
        QCOMPARE(appLog.value(1), "request {\"command\":\"requestQuit\"} answered quitting");
        QCOMPARE(appLog.value(2), "quit");
        QVERIFY(appLog.value(3).startsWith("started version 2.1.0 arguments [] pid "));
    }

    void runningDepotThatDeclines()
    {
        E2e::FreshHome home;
        E2e::DemoDepot depot;
        QVERIFY(depot.isStarted());
        E2e::Machine machine;
        QVERIFY(machine.install("2.0.0"));
        QVERIFY(machine.setScenario("depot-answer", "declined"));
        QVERIFY(machine.openDepotApp());
        const qint64 pid = machine.depotAppPid();
        machine.clearCalls();

        E2e::Launcher launcher(x);
        // Version 2.0.0 is older than 2.1.0 and raises no question, so box 1 is already the
        // closing message.
        QVERIFY(launcher.answerBox(1, "Return"));
        QVERIFY(launcher.waitForExit());
        QCOMPARE(launcher.exitCode(), 0); // keeping the app open is the user's choice

        const QStringList log = E2e::Launcher::log();
        const QString missing = E2e::missingInOrder(
            log,
            {"Asking the running Orlumo Depot to quit, pid  " + QString::number(pid),
             "The user kept Orlumo Depot open, not installing",
             "Message displayed, title:  \"Orlumo Depot Launcher\" , text:  \"Orlumo Depot was "
             "not updated, because it stays open to finish a download.\\n\\nRun the Orlumo "
             "Depot Launcher again when the download is complete.\""});
        QVERIFY2(missing.isEmpty(), qPrintable(missing + "\n" + log.join('\n')));
        QVERIFY(machine.calls("installer").isEmpty());
        QVERIFY(machine.calls("open").isEmpty());
        QCOMPARE(machine.depotAppPid(), pid); // still running, still the old version
        QVERIFY(machine.receipt("com.orlumo.pkg.depot").contains("\"version\": \"2.0.0\""));
        // The reinstall above downloads before it asks the app to quit; a refusal must still leave
        // the folder empty.
        QCOMPARE(home.downloadedFiles(), QStringList());
    }

    // A program of the user's own serving the channel in the Depot app's place (here the very
    // same program, run from the build folder instead of the installed bundle) is not
    // believed: its "declined" does not stop the update.
    void aProgramOutsideTheBundleOnTheChannelIsNotBelieved()
    {
        E2e::FreshHome home;
        E2e::DemoDepot depot;
        QVERIFY(depot.isStarted());
        E2e::Machine machine;
        QVERIFY(machine.install("2.0.0"));
        QVERIFY(machine.setScenario("depot-answer", "declined"));
        // A failing check returns from the test at once; the QProcess destructor then kills the
        // program.
        QProcess impostor;
        impostor.start(E2e::toolsDir() + "/orlumo-demo-depot-app", {});
        QVERIFY(machine.waitForDepotApp());
        machine.clearCalls();

        E2e::Launcher launcher(x);
        QVERIFY(launcher.waitForExit());
        QCOMPARE(launcher.exitCode(), 0);

        // The launcher logs the program's real path, so symbolic links in the build folder are
        // resolved before comparing.
        const QString program =
            QFileInfo(E2e::toolsDir() + "/orlumo-demo-depot-app").canonicalFilePath();
        const QStringList log = E2e::Launcher::log();
        // The last arg call fills %2 and %3 in one pass, so a percent sign in the first path
        // cannot be taken for a placeholder.
        const QString missing = E2e::missingInOrder(
            log, {QString("The command channel is served by pid %1 running \"%2\", outside the "
                          "installed Orlumo Depot \"%3/root/Applications/Orlumo Depot.app\", "
                          "taking it as no Orlumo Depot answering")
                      .arg(impostor.processId())
                      .arg(program, machine.dir()),
                  "script succeeded", "Starting  \"/Applications/Orlumo Depot.app\"   QList()"});
        QVERIFY2(missing.isEmpty(), qPrintable(missing + "\n" + log.join('\n')));
        QVERIFY(log.filter("Asking the running Orlumo Depot to quit").isEmpty());
        QVERIFY(log.filter("Message displayed").isEmpty());
        QCOMPARE(machine.calls("installer").size(), 1);
        QVERIFY(machine.receipt("com.orlumo.pkg.depot").contains("\"version\": \"2.1.0\""));
        // Seen from the other side: the program logs each request it answers, and no such line may
        // exist.
        QVERIFY(!machine.depotAppLog().join('\n').contains("answered"));
        impostor.kill();
        impostor.waitForFinished();
    }

    // A program squatting on the channel while the installed Depot app runs (here this test,
    // which took the channel's name from the app) is not believed, and it does not hide the
    // app: the user is asked to quit the app, and the launcher waits for the app's own
    // process, not the squatter, before it installs.
    void aSquatterOnTheChannelDoesNotHideTheRunningApp()
    {
        E2e::FreshHome home;
        E2e::DemoDepot depot;
        QVERIFY(depot.isStarted());
        E2e::Machine machine;
        QVERIFY(machine.install("2.0.0"));
        QVERIFY(machine.openDepotApp());
        const qint64 appPid = machine.depotAppPid();
        QLocalServer::removeServer("OrlumoDepot_channel");
        QLocalServer squatter;
        QVERIFY(squatter.listen("OrlumoDepot_channel"));
        machine.clearCalls();

        E2e::Launcher launcher(x);
        QVERIFY(launcher.waitForLog(QRegularExpression("^Message displayed"), 60000));
        QVERIFY(machine.calls("installer").isEmpty());
        machine.stopDepotApp();
        QVERIFY(launcher.answerBox(1, "Return")); // TRY AGAIN
        QVERIFY(launcher.waitForExit());
        QCOMPARE(launcher.exitCode(), 0);

        const QStringList log = E2e::Launcher::log();
        const QString missing = E2e::missingInOrder(
            log,
            {QString("The command channel is served by pid %1 running \"%2\", outside the "
                     "installed Orlumo Depot \"%3/root/Applications/Orlumo Depot.app\", taking "
                     "it as no Orlumo Depot answering")
                 .arg(QCoreApplication::applicationPid())
                 .arg(QFileInfo(QCoreApplication::applicationFilePath()).canonicalFilePath(),
                      machine.dir()),
             QString("The installed Orlumo Depot runs, pid  %1 , and cannot be asked to quit on "
                     "its command channel")
                 .arg(appPid),
             "Message displayed, title:  \"Orlumo Depot Launcher\" , text:  \"Orlumo Depot is "
             "running and has to be closed before it can be updated.\\n\\nQuit Orlumo Depot, "
             "then click TRY AGAIN.\"",
             "Orlumo Depot quit after *", "script succeeded"});
        QVERIFY2(missing.isEmpty(), qPrintable(missing + "\n" + log.join('\n')));
        QCOMPARE(machine.calls("installer").size(), 1);
        QVERIFY(machine.receipt("com.orlumo.pkg.depot").contains("\"version\": \"2.1.0\""));
        QVERIFY(!machine.depotAppLog().join('\n').contains("answered"));
    }

private:
    E2e::XServer x;
};

// The depot's port is fixed, 18443 in the log lines above, so the classes that start it name the
// same lock.
ORLUMO_TEST_CLASS_WITH_LOCK(E2eInstallRun, "demo-depot")
#include "tst_installrun.moc"

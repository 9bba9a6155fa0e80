/*
 * Drives one real launcher run per data row, then hands the files it left to the Python summary
 * script and compares the printed lines with the row's expected ones. Each row gives the version
 * installed beforehand, the keys that answer the box and the lines to find in order; an asterisk
 * there stands for text that can differ between runs. The set-up has to be complete before the
 * launcher is created, and the script is called only after the launcher has ended.
 */
#include "e2efixture.h"
#include "testmain.h"

// The demo's account of a run (tools/demo/demo_summary.py), read from what a real run of the
// launcher left behind: the install log, the simulated Mac's calls and the depot's access log.
// The summary matches the launcher's log lines word for word, so a changed line shows here as
// a missing row.
class E2eDemoSummary : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void initTestCase() { QVERIFY(!x.display().isEmpty()); }

    void tellsWhatTheRunDid_data()
    {
        // Both strings may be empty: no installed version means a machine without the app, and no
        // keys means that no box is answered.
        QTest::addColumn<QString>("installed");
        QTest::addColumn<QString>("keys");
        QTest::addColumn<QStringList>("expected");

        const QString package = "~/.local/share/Orlumo/Orlumo Depot Launcher/Depot/"
                                "Orlumo-Depot-2.1.0/Orlumo Depot.pkg";
        // The tail shared by the two rows that install. It is appended to their own lines, and the
        // lines are looked for in order, so these have to stay in the order in which the summary
        // prints them.
        const QStringList install{
            "Download https://127.0.0.1:18443/downloads/Orlumo-Depot-2.1.0.zip: * bytes sent "
            "(HTTP 200), the package is * bytes",
            "SHA-256 *, matched: the launcher logged \"Downloaded\" only after checking it",
            "Unpacking Orlumo-Depot-2.1.0.zip -> " + package,
            // Whole, its redirections included.
            "Administrator *; s=$(/usr/bin/openssl dgst -sha256 < *); h=$?; * >&2; * -> "
            "succeeded",
            "simulated Mac ran: installer -pkg * -target /",
            "Opened /Applications/Orlumo Depot.app (simulated Mac ran: open -a /Applications/"
            "Orlumo Depot.app; it runs, pid *",
            "Ended exit status 0"};

        QTest::newRow("fresh machine")
            << QString() << QString()
            << QStringList{"Catalogue the server's answer (GET /api/1/downloads: HTTP 200, * "
                           "bytes; no local copy)",
                           "Version catalogue 2.1.0, installed before the run: none; nothing "
                           "installed -> install, no question"} +
                   install;
        // Tab space ends in YES and Return, in the next row, in NO: the box opens with NO as the
        // button that Return presses.
        QTest::newRow("same version, reinstalled")
            << "2.1.0"
            << "Tab space"
            << QStringList{"Catalogue the server's answer *",
                           "Version catalogue 2.1.0, installed before the run: 2.1.0; asked (the "
                           "box below) -> went ahead",
                           "Box This version of Orlumo Depot (v2.1.0) is installed already. "
                           "Would you like to re-install it? -> YES"} +
                   install;
        QTest::newRow("same version, kept")
            << "2.1.0"
            << "Return"
            << QStringList{
                   "Version catalogue 2.1.0, installed before the run: 2.1.0; asked (the "
                   "box below) -> did not install",
                   "Box This version of Orlumo Depot (v2.1.0) is installed already. * -> NO",
                   "Ended exit status 0"};
    }

    void tellsWhatTheRunDid()
    {
        QFETCH(QString, installed);
        QFETCH(QString, keys);
        QFETCH(QStringList, expected);

        E2e::FreshHome home;
        E2e::DemoDepot depot;
        QVERIFY(depot.isStarted());
        E2e::Machine machine;
        if (!installed.isEmpty())
            QVERIFY(machine.install(installed));
        // The calls log is an input of the summary, so what the set-up left in it is dropped
        // before the launcher starts.
        machine.clearCalls();
        E2e::Launcher launcher(x);
        if (!keys.isEmpty())
            QVERIFY(launcher.answerBox(1, keys));
        QVERIFY(launcher.waitForExit());
        if (expected.last().startsWith("Opened"))
            QVERIFY(machine.waitForDepotApp());

        const QByteArray output = E2e::runProgram(
            "python3", {QStringLiteral(ORLUMO_SOURCE_DIR) + "/tools/demo/demo_summary.py", "--log",
                        TestUtil::installLogPath(), "--calls", machine.dir() + "/calls.log",
                        "--depot-run", depot.runDir(), "--installed-before", installed,
                        "--pid-file", machine.dir() + "/depot-app.pid"});
        QVERIFY(!output.isNull());
        // Runs of spaces become one and the ends are trimmed, so the expected lines do not depend
        // on the summary's column widths: "Ended   exit status 0" is compared as "Ended exit
        // status 0".
        QStringList lines;
        for (const QString &line : QString::fromUtf8(output).split('\n', Qt::SkipEmptyParts))
            lines << line.simplified();
        const QString missing = E2e::missingInOrder(lines, expected);
        QVERIFY2(missing.isEmpty(), qPrintable("missing: " + missing + "\n" + lines.join('\n')));
    }

private:
    E2e::XServer x;
};

ORLUMO_TEST_CLASS_WITH_LOCK(E2eDemoSummary, "demo-depot")
#include "tst_demosummary.moc"

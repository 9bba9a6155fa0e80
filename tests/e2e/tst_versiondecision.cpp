/*
 * Each data row starts a launcher process against a demo server and compares what it leaves
 * behind: its log, the recorded tool calls, the receipt and the download folder. Both tests set up
 * in the same order, which the checks rely on: a fresh home, a running depot, a machine with some
 * version installed, cleared call records, and then the launcher. The display x is shared by all
 * rows, while everything else is made anew for each row.
 */
#include "e2efixture.h"
#include "testmain.h"

// The version decision of a run against the demo catalogue (Orlumo Depot 2.1.0) with another
// version installed: the questions, the answers a user gives, and what gets installed.
class E2eVersionDecision : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    // Each launcher is started on x, so a failure here ends the class before any row runs.
    void initTestCase() { QVERIFY(!x.display().isEmpty()); }

    void decisions_data()
    {
        QTest::addColumn<QString>("installed");
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<QString>("keys"); // the answer to the question; empty: none asked
        QTest::addColumn<QString>("question");
        QTest::addColumn<QString>("answer"); // the caption of the button the keys chose
        QTest::addColumn<bool>("installs");

        // The doubled backslashes are meant: the expected text holds a backslash and an n, not a
        // line break, because it is compared with the log line and not with the box itself.
        const QString same = "This version of Orlumo Depot (v2.1.0) is installed already.\\n\\n"
                             "Would you like to re-install it?";
        const QString newer =
            "A newer version of Orlumo Depot (v2.2.0) is installed already.\\n\\nPlease uninstall "
            "it first and then launch this installer again.\\n\\nClick \\\"Force\\\" button to "
            "install over the existing version (not safe).";
        QTest::newRow("update over 2.0.0")
            << "2.0.0" << QStringList() << QString() << QString() << QString() << true;
        QTest::newRow("same version with -silent")
            << "2.1.0" << QStringList{"-silent"} << QString() << QString() << QString() << true;
        QTest::newRow("same version, NO")
            << "2.1.0" << QStringList() << "Return" << same << "NO" << false;
        // Return alone picks CLOSE in the rows below, so FORCE takes a Tab to move to it and a
        // space to press it.
        QTest::newRow("newer installed, FORCE")
            << "2.2.0" << QStringList() << "Tab space" << newer << "FORCE" << true;
        QTest::newRow("newer installed, CLOSE")
            << "2.2.0" << QStringList() << "Return" << newer << "CLOSE" << false;
        // Escape is the box's CLOSE, not a box closed without an answer.
        QTest::newRow("newer installed, Escape")
            << "2.2.0" << QStringList() << "Escape" << newer << "CLOSE" << false;
        // The upper-case spelling must count as the same option: 2.1.0 then goes over the newer
        // 2.2.0 without the question that the rows above get.
        QTest::newRow("newer installed with -SILENT")
            << "2.2.0" << QStringList{"-SILENT"} << QString() << QString() << QString() << true;
    }

    void decisions()
    {
        QFETCH(QString, installed);
        QFETCH(QStringList, arguments);
        QFETCH(QString, keys);
        QFETCH(QString, question);
        QFETCH(QString, answer);
        QFETCH(bool, installs);

        E2e::FreshHome home;
        E2e::DemoDepot depot;
        QVERIFY(depot.isStarted());
        E2e::Machine machine;
        QVERIFY(machine.install(installed));
        // From here on only the launcher's run is recorded, so the counts below are not mixed with
        // calls from the preparation.
        machine.clearCalls();

        E2e::Launcher launcher(x, arguments);
        if (!keys.isEmpty())
            QVERIFY(launcher.answerBox(1, keys));
        QVERIFY(launcher.waitForExit());
        QCOMPARE(launcher.exitCode(), 0);

        const QStringList boxes =
            E2e::Launcher::log().filter(QRegularExpression("^Message (displayed|answered)"));
        // The whole list is compared, so a second box, or a box that closed without a logged
        // answer, fails the row as well.
        if (question.isEmpty())
            QCOMPARE(boxes, QStringList());
        else
            QCOMPARE(boxes, (QStringList{"Message displayed, title:  \"Orlumo Depot Launcher\" , "
                                         "text:  \"" +
                                             question + "\"",
                                         "Message answered: \"" + answer + "\""}));

        const bool downloaded = !depot.accessLog().filter("GET /downloads/").isEmpty();
        QCOMPARE(downloaded, installs);
        QCOMPARE(machine.calls("installer").size(), installs ? 1 : 0);
        // With FORCE over 2.2.0 the receipt must say 2.1.0, with CLOSE it must still say 2.2.0. In
        // the rows that start from 2.1.0 it reads the same either way, so there only the installer
        // count tells a re-install from none.
        QCOMPARE(machine.receipt("com.orlumo.pkg.depot")
                     .contains("\"version\": \"" +
                               QString(installs ? "2.1.0" : installed).toUtf8() + "\""),
                 true);
        if (installs) {
            // The count is polled because the call may be recorded after the launcher has exited.
            QTRY_COMPARE(machine.calls("open").size(), 1);
            QVERIFY(machine.waitForDepotApp());
        } else {
            QVERIFY(machine.calls("open").isEmpty());
        }
        QCOMPARE(home.downloadedFiles(), QStringList());
    }

    // A copy of the catalogue the maker once signed (Depot 2.1.0), put back in the local
    // metadata folder after the server moved on to 2.2.0: it neither hides the newer version
    // (without -silent it would ask to re-install 2.1.0) nor takes a newer Mac back (with
    // -silent it would install 2.1.0 over 2.2.0). The server's answer is used.
    void replayedOlderSignedCopy_data()
    {
        QTest::addColumn<QString>("installed");
        QTest::addColumn<QStringList>("arguments");
        QTest::newRow("frozen at 2.1.0, asked") << "2.1.0" << QStringList();
        QTest::newRow("taken back from 2.2.0, -silent") << "2.2.0" << QStringList{"-silent"};
    }

    void replayedOlderSignedCopy()
    {
        QFETCH(QString, installed);
        QFETCH(QStringList, arguments);

        E2e::FreshHome home;
        {
            // The inner block ends the older depot before the newer one starts. Its catalogue
            // stays in the fresh home, which therefore has to exist before this block.
            E2e::DemoDepot old;
            QVERIFY(old.isStarted());
            QVERIFY(!E2e::runProgram(E2e::DemoDepot::ctl(),
                                     {"--dir", old.runDir(), "write-local-catalog"})
                         .isNull());
        }
        E2e::DemoDepot depot({"--version", "2.2.0"});
        QVERIFY(depot.isStarted());
        E2e::Machine machine;
        QVERIFY(machine.install(installed));
        machine.clearCalls();

        E2e::Launcher launcher(x, arguments);
        QVERIFY(launcher.waitForExit());
        QCOMPARE(launcher.exitCode(), 0);

        const QStringList log = E2e::Launcher::log();
        QCOMPARE(log.filter(QRegularExpression("^Local metadata")),
                 QStringList{"Local metadata: its Orlumo Depot version 2.1.0 is older than the "
                             "server's 2.2.0 - ignoring it, \"" +
                             QDir::homePath() +
                             "/.local/share/Orlumo/Orlumo Depot/Cache/local_metadata\""});
        QCOMPARE(log.filter(QRegularExpression("^Message displayed")), QStringList());
        // Both rows end with one install of 2.2.0: the first as a plain update from 2.1.0, the
        // second as a silent re-install of the same version.
        QCOMPARE(machine.calls("installer").size(), 1);
        QVERIFY(machine.receipt("com.orlumo.pkg.depot").contains("\"version\": \"2.2.0\""));
        QTRY_COMPARE(machine.calls("open").size(), 1);
        QVERIFY(machine.waitForDepotApp());
    }

private:
    E2e::XServer x;
};

ORLUMO_TEST_CLASS_WITH_LOCK(E2eVersionDecision, "demo-depot")
#include "tst_versiondecision.moc"

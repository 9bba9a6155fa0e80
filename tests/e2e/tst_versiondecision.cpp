/*
 * A table drives one test: each row names the installed version, the launcher's arguments, the
 * keys pressed, the box expected and whether an install follows. The test prepares the machine,
 * starts the launcher, answers the box if the row has keys, and then checks that the log, the
 * depot's access log, the installer calls and the receipt all tell the same story.
 */
#include "e2efixture.h"
#include "testmain.h"

// The version decision of a run against the demo catalogue (Orlumo Depot 2.1.0) with another
// version installed: the questions, the answers a user gives, and what gets installed.
class E2eVersionDecision : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void initTestCase() { QVERIFY(!x.display().isEmpty()); }

    void decisions_data()
    {
        QTest::addColumn<QString>("installed");
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<QString>("keys"); // the answer to the question; empty: none asked
        QTest::addColumn<QString>("question");
        QTest::addColumn<bool>("installs");

        // Written as the log shows it, with line breaks and inner quotes escaped, hence the
        // doubled backslashes.
        const QString same = "This version of Orlumo Depot (v2.1.0) is installed already.\\n\\n"
                             "Would you like to re-install it?";
        const QString newer =
            "A newer version of Orlumo Depot (v2.2.0) is installed already.\\n\\nPlease uninstall "
            "it first and then launch this installer again.\\n\\nClick \\\"Force\\\" button to "
            "install over the existing version (not safe).";
        QTest::newRow("update over 2.0.0") << "2.0.0" << QStringList() << ""
                                           << "" << true;
        QTest::newRow("same version with -silent") << "2.1.0" << QStringList{"-silent"} << ""
                                                   << "" << true;
        QTest::newRow("same version, NO") << "2.1.0" << QStringList() << "Return" << same << false;
        // Return and Escape both decline in the rows below; installing over a newer version takes
        // the deliberate step to the second button.
        QTest::newRow("newer installed, FORCE")
            << "2.2.0" << QStringList() << "Tab space" << newer << true;
        QTest::newRow("newer installed, CLOSE")
            << "2.2.0" << QStringList() << "Return" << newer << false;
        QTest::newRow("newer installed, Escape")
            << "2.2.0" << QStringList() << "Escape" << newer << false;
        // The switch works in capitals too, and a silent run replaces 2.2.0 with 2.1.0 without
        // asking.
        QTest::newRow("newer installed with -SILENT") << "2.2.0" << QStringList{"-SILENT"} << ""
                                                      << "" << true;
    }

    void decisions()
    {
        QFETCH(QString, installed);
        QFETCH(QStringList, arguments);
        QFETCH(QString, keys);
        QFETCH(QString, question);
        QFETCH(bool, installs);

        E2e::FreshHome home;
        E2e::DemoDepot depot;
        QVERIFY(depot.isStarted());
        E2e::Machine machine;
        QVERIFY(machine.install(installed));
        machine.clearCalls();

        E2e::Launcher launcher(x, arguments);
        // Rows without keys expect no box, so the launcher has to end by itself.
        if (!keys.isEmpty())
            QVERIFY(launcher.answerBox(1, keys));
        QVERIFY(launcher.waitForExit());
        QCOMPARE(launcher.exitCode(), 0);

        const QStringList boxes =
            E2e::Launcher::log().filter(QRegularExpression("^Message displayed"));
        if (question.isEmpty())
            QCOMPARE(boxes, QStringList());
        else
            QCOMPARE(boxes, QStringList{"Message displayed, title:  \"Orlumo Depot Launcher\" , "
                                        "text:  \"" +
                                        question + "\""});

        // A refusal must come before the download: the depot may not have seen a request for the
        // package.
        const bool downloaded = !depot.accessLog().filter("GET /downloads/").isEmpty();
        QCOMPARE(downloaded, installs);
        QCOMPARE(machine.calls("installer").size(), installs ? 1 : 0);
        // After FORCE over 2.2.0 the receipt says 2.1.0; after CLOSE it still says 2.2.0. For the
        // row "same version, NO" both outcomes read 2.1.0, so there the installer count above is
        // what tells them apart.
        QCOMPARE(machine.receipt("com.orlumo.pkg.depot")
                     .contains("\"version\": \"" +
                               QString(installs ? "2.1.0" : installed).toUtf8() + "\""),
                 true);
        if (installs) {
            QTRY_COMPARE(machine.calls("open").size(), 1);
            QVERIFY(machine.waitForDepotApp());
        } else {
            QVERIFY(machine.calls("open").isEmpty());
        }
        // Holds for both outcomes: an install cleans up after itself and a refusal leaves nothing
        // to clean.
        QCOMPARE(home.downloadedFiles(), QStringList());
    }

private:
    E2e::XServer x;
};

ORLUMO_TEST_CLASS_WITH_LOCK(E2eVersionDecision, "demo-depot")
#include "tst_versiondecision.moc"

#include "e2efixture.h"
#include "testmain.h"

#include "support/supportlink.h"

// Runs in which no usable catalogue arrives: every one ends with exactly one error box, with the
// text that says why, which the user closes; nothing is installed or started.
class E2eCatalogueError : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void endsWithOneErrorBox_data()
    {
        QTest::addColumn<QByteArray>("catalogue"); // served by the demo depot; empty: site down
        QTest::addColumn<QString>("text");
        // The box text as the log quotes it.
        const auto quoted = [](const QString &text) {
            QString line;
            QDebug(&line) << text;
            return line.trimmed();
        };
        QTest::newRow("site down") << QByteArray() << quoted("Unexpected error. " + supportLink());
        QTest::newRow("empty array") << QByteArray("[]") << quoted(unexpectedServerResponseText());
        QTest::newRow("empty object") << QByteArray("{}") << quoted(unexpectedServerResponseText());
    }

    void endsWithOneErrorBox()
    {
        QFETCH(QByteArray, catalogue);
        QFETCH(QString, text);
        E2e::XServer x;
        QVERIFY(!x.display().isEmpty());
        E2e::FreshHome home;
        E2e::Machine machine;
        std::unique_ptr<E2e::DemoDepot> depot;
        if (!catalogue.isEmpty()) {
            depot = std::make_unique<E2e::DemoDepot>();
            QVERIFY(depot->isStarted());
            QVERIFY(TestUtil::writeFile(depot->runDir() + "/site/api/1/downloads", catalogue));
        }
        E2e::Launcher launcher(x);
        QVERIFY(launcher.answerBox(1, "Return"));
        QVERIFY(launcher.waitForExit());
        QCOMPARE(launcher.exitCode(), 1); // an error box: the run failed

        const QStringList boxes =
            E2e::Launcher::log().filter(QRegularExpression("^Message displayed, "));
        QCOMPARE(
            boxes,
            QStringList{"Message displayed, title:  \"Orlumo Depot Launcher\" , text:  " + text});
        QVERIFY(machine.calls("installer").isEmpty());
        QVERIFY(machine.calls("open").isEmpty());
    }
};

ORLUMO_TEST_CLASS_WITH_LOCK(E2eCatalogueError, "demo-depot")
#include "tst_catalogueerror.moc"

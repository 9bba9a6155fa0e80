#include "e2efixture.h"
#include "testmain.h"

// Runs in which the catalogue never arrives: every one ends with an error box that the user
// closes, and nothing is installed or started.
class E2eCatalogueError : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void siteDownEndsWithTheErrorBox()
    {
        E2e::XServer x;
        QVERIFY(!x.display().isEmpty());
        E2e::Machine machine;
        E2e::Launcher launcher(x);
        QVERIFY(launcher.answerBox(1, "Return"));
        QVERIFY(launcher.waitForExit());
        QCOMPARE(launcher.exitCode(), 0);

        const QStringList boxes =
            E2e::Launcher::log().filter(QRegularExpression("^Message displayed, "));
        QCOMPARE(boxes.size(), 1);
        QVERIFY2(
            boxes[0].startsWith("Message displayed, title:  \"Orlumo Depot Launcher\" , text: "),
            qPrintable(boxes[0]));
        QVERIFY(machine.calls("installer").isEmpty());
        QVERIFY(machine.calls("open").isEmpty());
    }
};

ORLUMO_TEST_CLASS_WITH_LOCK(E2eCatalogueError, "demo-depot")
#include "tst_catalogueerror.moc"

#include "e2efixture.h"
#include "testmain.h"

#include <QFileInfo>

// A launcher killed half-way through the package (SIGKILL: no cleanup runs, as after a crash or
// a power loss) and the next run, which fetches only the rest from the demo depot's nginx with
// Range and If-Range, and installs.
class E2eResumedRun : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void initTestCase() { QVERIFY(!x.display().isEmpty()); }

    void killedRunIsContinuedByTheNext()
    {
        E2e::FreshHome home;
        // About 6 MB at 1 MB/s: the kill comes half-way with seconds to spare.
        E2e::DemoDepot depot({"--rate", "1m", "--package-padding", "6000000"});
        QVERIFY(depot.isStarted());
        E2e::Machine machine;
        const QString name = "Orlumo-Depot-2.1.0.zip";
        const qint64 size = QFileInfo(depot.runDir() + "/site/downloads/" + name).size();
        QVERIFY(size > 6000000);
        const QString partial = home.downloadFolder() + "/" + name;
        qint64 left = 0;
        {
            E2e::Launcher first(x);
            QVERIFY(QTest::qWaitFor([&] { return QFileInfo(partial).size() >= size / 2; }, 30000));
        } // SIGKILL
        left = QFileInfo(partial).size();
        QVERIFY(left < size);
        QStringList kept = home.downloadedFiles();
        kept.sort();
        // The killed run's lock, which the next run takes over, and its note of what it made.
        QCOMPARE(kept, QStringList({".lock", ".made", name, name + ".resume"}));

        E2e::Launcher second(x);
        QVERIFY(second.waitForExit(90000));
        QCOMPARE(second.exitCode(), 0);
        const QStringList log = E2e::Launcher::log();
        QVERIFY2(log.filter("Message displayed").isEmpty(), qPrintable(log.join('\n')));
        const QString missing = E2e::missingInOrder(
            log, {QStringLiteral("Resuming \"https://127.0.0.1:18443/downloads/%1\" from byte %2 "
                                 "of %3 left by an earlier run")
                      .arg(name)
                      .arg(left)
                      .arg(size),
                  "script succeeded"});
        QVERIFY2(missing.isEmpty(), qPrintable(missing + "\n" + log.join('\n')));
        QVERIFY(machine.receipt("com.orlumo.pkg.depot").contains("\"version\": \"2.1.0\""));
        QCOMPARE(machine.calls("installer").size(), 1);
        QCOMPARE(home.downloadedFiles(), QStringList());

        // nginx's own account: the second run asked for the rest only, under the entity tag
        // the first run recorded, and got exactly that.
        const QStringList downloads = depot.accessLog().filter("GET /downloads/" + name);
        QCOMPARE(downloads.size(), 2);
        const QRegularExpression resumed(
            QStringLiteral("^GET /downloads/%1 HTTP/1.1 \"bytes=%2-\" \"\\\\x22[0-9a-f]+-[0-9a-f]+"
                           "\\\\x22\" 206 (\\d+)$")
                .arg(QRegularExpression::escape(name))
                .arg(left));
        const QRegularExpressionMatch match = resumed.match(downloads.at(1));
        QVERIFY2(match.hasMatch(), qPrintable(downloads.join('\n')));
        const qint64 fetched = match.captured(1).toLongLong();
        QCOMPARE(fetched, size - left);
        qInfo().noquote()
            << QStringLiteral("Second run fetched %1 of %2 bytes").arg(fetched).arg(size);
    }

private:
    E2e::XServer x;
};

ORLUMO_TEST_CLASS_WITH_LOCK(E2eResumedRun, "demo-depot")
#include "tst_resumedrun.moc"

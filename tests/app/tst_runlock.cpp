// The run lock taken on its own thread: a free folder, a live holder, a dead launcher's lock and
// a folder that cannot be made, each read back through wait() as the launcher reads it.
#include "app/runlock.h"
#include "testmain.h"
#include "testutil.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QLockFile>
#include <QProcess>
#include <QStandardPaths>
#include <QSysInfo>
#include <QTemporaryDir>
#include <QTest>

#include <unistd.h>

class RunLockTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void outcome_data();
    void outcome();
};

void RunLockTest::outcome_data()
{
    QTest::addColumn<QString>("folderState");
    QTest::addColumn<int>("expected");
    QTest::newRow("no folder yet") << "missing" << int(RunLock::Outcome::Taken);
    QTest::newRow("held by a live launcher") << "held" << int(RunLock::Outcome::HeldByAnother);
    QTest::newRow("left by a dead launcher") << "dead" << int(RunLock::Outcome::Taken);
    QTest::newRow("folder cannot be made") << "file" << int(RunLock::Outcome::Unavailable);
}

void RunLockTest::outcome()
{
    QFETCH(QString, folderState);
    QFETCH(int, expected);
    QTemporaryDir root;
    const QString folder = root.path() + "/share/Depot";
    const QString lockPath = folder + "/.lock";
    QLockFile holder(lockPath);
    if (folderState == "held") {
        QVERIFY(QDir().mkpath(folder));
        QVERIFY(holder.tryLock(0));
    } else if (folderState == "dead") {
        // A launcher that ended without its tear-down: its lock file names a process that is
        // gone.
        QProcess gone;
        // /bin/true on Linux, /usr/bin/true on macOS.
        gone.start(QStandardPaths::findExecutable("true"), {});
        QVERIFY(gone.waitForStarted());
        const qint64 pid = gone.processId();
        QVERIFY(gone.waitForFinished());
        QVERIFY(QDir().mkpath(folder));
        QVERIFY(TestUtil::writeFile(lockPath, QByteArray::number(pid) + '\n' +
                                                  QCoreApplication::applicationName().toUtf8() +
                                                  '\n' + QSysInfo::machineHostName().toUtf8() +
                                                  '\n'));
    } else if (folderState == "file") {
        QVERIFY(TestUtil::writeFile(root.path() + "/share", "not a folder"));
    }

    {
        RunLock lock(folder);
        QCOMPARE(int(lock.wait()), expected);
        // The same answer again, without a second attempt.
        QCOMPARE(int(lock.wait()), expected);
        if (expected == int(RunLock::Outcome::Taken)) {
            QVERIFY(QFileInfo::exists(lockPath));
            // Another launcher meets it as held, by this process.
            RunLock second(folder);
            QCOMPARE(second.wait(), RunLock::Outcome::HeldByAnother);
            QCOMPARE(second.holderPid(), qint64(getpid()));
        } else if (expected == int(RunLock::Outcome::HeldByAnother)) {
            QCOMPARE(lock.holderPid(), qint64(getpid()));
        }
    }
    // Released with the object; a lock it did not take stays its holder's.
    QCOMPARE(QFileInfo::exists(lockPath), folderState == "held");
}

ORLUMO_TEST_CLASS(RunLockTest)

#include "tst_runlock.moc"

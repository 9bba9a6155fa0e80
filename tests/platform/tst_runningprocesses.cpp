#include "foreignlistener.h"
#include "testmain.h"

#include "platform/runningprocesses.h"

#include <QCoreApplication>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

class TestRunningProcesses : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    // A process is found by the file it runs, named directly or through a link; a copy of
    // that file is another file, and a file that does not exist runs nowhere.
    void findsTheProcessesOfAFile_data()
    {
        QTest::addColumn<QString>("named");
        QTest::addColumn<bool>("found");
        QTest::newRow("the file") << "file" << true;
        QTest::newRow("a link to it") << "link" << true;
        QTest::newRow("a copy of it") << "copy" << false;
        QTest::newRow("no such file") << "missing" << false;
    }

    void findsTheProcessesOfAFile()
    {
        QFETCH(QString, named);
        QFETCH(bool, found);
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        const QString program = dir.filePath("sleeper");
        QVERIFY(QFile::copy("/bin/sleep", program));
        QVERIFY(QFile::link(program, dir.filePath("link")));
        QVERIFY(QFile::copy(program, dir.filePath("copy")));
        QProcess sleeper;
        sleeper.start(program, {"30"});
        QVERIFY(sleeper.waitForStarted());
        const qint64 pid = sleeper.processId();
        const QString path =
            named == "file" ? program : dir.filePath(named == "missing" ? "gone" : named);
        const platform::RunningProcesses running = platform::processesRunning(path);
        sleeper.kill();
        sleeper.waitForFinished();
        QVERIFY(running.listed);
        QCOMPARE(running.processIds, found ? QList<qint64>{pid} : QList<qint64>());
    }

    // Another user's process running the file is found as surely as one of ours.
    void findsAnotherUsersProcess()
    {
        if (const QString reason = ForeignListener::skipReason(); !reason.isEmpty())
            QSKIP(qPrintable(reason));
        QProcess sleeper;
        sleeper.start("setpriv",
                      {"--reuid=nobody", "--regid=nogroup", "--clear-groups", "/bin/sleep", "30"});
        QVERIFY(sleeper.waitForStarted());
        // setpriv becomes the program (the same process) once it has changed user.
        QList<qint64> found;
        QTRY_VERIFY((found = platform::processesRunning("/bin/sleep").processIds)
                        .contains(sleeper.processId()));
        sleeper.kill();
        sleeper.waitForFinished();
    }
};

ORLUMO_TEST_CLASS(TestRunningProcesses)
#include "tst_runningprocesses.moc"

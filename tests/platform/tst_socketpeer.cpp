/*
 * Checks what the platform code tells about the process at the other end of a local socket, and
 * about the executable of a process id. The good case connects a QLocalSocket to a QLocalServer
 * inside the test itself, so the expected process, user and executable are its own. The failure
 * cases use a process that has ended and descriptors that are closed or no socket, and expect the
 * system's error to be passed on.
 */
#include "platform/socketpeer.h"
#include "testmain.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QLocalServer>
#include <QLocalSocket>
#include <QProcess>
#include <QStandardPaths>
#include <QTest>
#include <QUuid>

#include <cerrno>
#include <fcntl.h>
#include <unistd.h>

class TestSocketPeer : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    // The other end of the channel is this very process here; the channel tests meet a
    // separate one.
    void readsThePeersProcessAndUser()
    {
        QLocalServer server;
        // A fresh UUID keeps the name from colliding with another run of the test or with a socket
        // left behind.
        const QString name = "orlumo-socketpeer-" + QUuid::createUuid().toString(QUuid::Id128);
        QVERIFY(server.listen(name));
        QLocalSocket client;
        client.connectToServer(name);
        QVERIFY(client.waitForConnected(2000));
        QVERIFY(server.waitForNewConnection(2000));
        QLocalSocket *accepted = server.nextPendingConnection();
        QVERIFY(accepted);

        // Client and accepted socket are both asked: each one's peer is this process, so the same
        // answers hold for both ends.
        for (qintptr descriptor : {client.socketDescriptor(), accepted->socketDescriptor()}) {
            platform::SocketPeer peer;
            int errorNumber = -1;
            QVERIFY(platform::readSocketPeer(descriptor, peer, errorNumber));
            QCOMPARE(peer.processId, QCoreApplication::applicationPid());
            QCOMPARE(peer.userId, platform::currentUserId());
            // Compared with the canonical path, since the test may have been started through a
            // link.
            QCOMPARE(peer.executable,
                     QFileInfo(QCoreApplication::applicationFilePath()).canonicalFilePath());
            QCOMPARE(peer.executableError, QString());
        }
    }

    // The executable of a process that cannot be told is an error text, never a path.
    void processExecutableFails_data()
    {
        QTest::addColumn<QString>("process");
        QTest::addColumn<QString>("expectedError");
        QTest::newRow("no process id") << "none"
                                       << "The executable of process 0 cannot be told: no "
                                          "process id";
        QTest::newRow("a finished process")
            << "finished"
            << "The executable of process <pid> cannot be read: No such process";
    }

    void processExecutableFails()
    {
        QFETCH(QString, process);
        QFETCH(QString, expectedError);
        qint64 pid = 0;
        if (process == "finished") {
            QProcess done;
            // /bin/true on Linux, /usr/bin/true on macOS.
            done.start(QStandardPaths::findExecutable("true"), {});
            QVERIFY(done.waitForStarted());
            // Read while the process is known to QProcess, which reports 0 once it has finished.
            // waitForFinished then also reaps the child; until that happens its id would still
            // exist.
            pid = done.processId();
            QVERIFY(done.waitForFinished());
        }
        const platform::ProcessExecutable executable = platform::processExecutable(pid);
        QCOMPARE(executable.path, QString());
        // The id is known only at run time, so the row carries a placeholder; the row for process
        // 0 has none and stays as it is.
        QCOMPARE(executable.error, expectedError.replace("<pid>", QString::number(pid)));
    }

    void reportsTheSystemError_data()
    {
        QTest::addColumn<QString>("descriptor");
        QTest::addColumn<int>("expectedError");
        QTest::newRow("closed descriptor") << "closed" << EBADF;
        QTest::newRow("a pipe, not a socket") << "pipe" << ENOTSOCK;
    }

    void reportsTheSystemError()
    {
        QFETCH(QString, descriptor);
        QFETCH(int, expectedError);
        // After the close, fds[0] is just a number that the next opened descriptor could get
        // again. Nothing may be opened between the close and readSocketPeer, or EBADF would not
        // come back.
        int fds[2] = {-1, -1};
        QCOMPARE(pipe(fds), 0);
        if (descriptor == "closed")
            ::close(fds[0]);
        platform::SocketPeer peer;
        int errorNumber = 0;
        QVERIFY(!platform::readSocketPeer(fds[0], peer, errorNumber));
        QCOMPARE(errorNumber, expectedError);
        QCOMPARE(peer.processId, qint64(0));
        if (descriptor != "closed")
            ::close(fds[0]);
        ::close(fds[1]);
    }
};

ORLUMO_TEST_CLASS(TestSocketPeer)
#include "tst_socketpeer.moc"

// Listens on the Depot app's command channel and answers the launcher's quit request as the
// command line says, so tests meet a real process with a real pid.
//
//   fakedepotapp [--answer TEXT] [--close] [--flood] [--exit-after MS] [--leave-connection MS]
//
// Without --answer and --close it never answers and keeps the connection. --flood answers
// with "x" bytes without end, as fast as the launcher takes them. Once listening it
// prints "listening <pid>"; when a request is complete (up to its first "}") it prints
// "request: <bytes>". --exit-after counts from the request. --leave-connection exits at once
// after the request while a forked child keeps the connection open for MS, then closes it:
// the peer process is gone before the launcher sees the connection end.

#include <QCoreApplication>
#include <QHash>
#include <QLocalServer>
#include <QLocalSocket>
#include <QTimer>

#include <cstdio>
#include <ctime>
#include <unistd.h>

namespace {

constexpr char channelName[] = "OrlumoDepot_channel";

struct Behaviour
{
    QByteArray answer;
    bool hasAnswer = false;
    bool close = false;
    bool flood = false;
    int exitAfterMs = -1;
    int leaveConnectionMs = -1;
};

bool parseArguments(const QStringList &arguments, Behaviour &behaviour)
{
    for (int i = 1; i < arguments.size(); ++i) {
        const QString &option = arguments.at(i);
        if (option == "--close") {
            behaviour.close = true;
            continue;
        }
        if (option == "--flood") {
            behaviour.flood = true;
            continue;
        }
        if (i + 1 >= arguments.size())
            return false;
        const QString value = arguments.at(++i);
        bool ok = true;
        if (option == "--answer") {
            behaviour.answer = value.toUtf8();
            behaviour.hasAnswer = true;
        } else if (option == "--exit-after") {
            behaviour.exitAfterMs = value.toInt(&ok);
        } else if (option == "--leave-connection") {
            behaviour.leaveConnectionMs = value.toInt(&ok);
        } else {
            return false;
        }
        if (!ok)
            return false;
    }
    return true;
}

[[noreturn]] void holdThenClose(int milliseconds)
{
    ::close(STDOUT_FILENO);
    timespec pause{milliseconds / 1000, long(milliseconds % 1000) * 1000000L};
    while (nanosleep(&pause, &pause) != 0) {
    }
    _exit(0);
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication application(argc, argv);
    Behaviour behaviour;
    if (!parseArguments(application.arguments(), behaviour)) {
        std::fprintf(stderr, "usage: fakedepotapp [--answer TEXT] [--close] [--flood] "
                             "[--exit-after MS] [--leave-connection MS]\n");
        return 2;
    }

    QLocalServer server;
    QLocalServer::removeServer(channelName);
    if (!server.listen(channelName)) {
        std::fprintf(stderr, "cannot listen: %s\n", qPrintable(server.errorString()));
        return 1;
    }
    // A test run that was killed cannot stop us; its end shows as a new parent.
    const pid_t parent = getppid();
    QTimer parentWatch;
    QObject::connect(&parentWatch, &QTimer::timeout, [parent]() {
        if (getppid() != parent)
            QCoreApplication::exit(3);
    });
    parentWatch.start(250);

    std::printf("listening %lld\n", QCoreApplication::applicationPid());
    std::fflush(stdout);

    // Probes of the launcher connect and send nothing; only the first request is answered.
    QHash<QLocalSocket *, QByteArray> received;
    bool answered = false;
    QObject::connect(&server, &QLocalServer::newConnection, [&]() {
        while (QLocalSocket *client = server.nextPendingConnection()) {
            QObject::connect(client, &QLocalSocket::readyRead, client, [&, client]() {
                QByteArray &request = received[client];
                request += client->readAll();
                if (answered || !request.contains('}'))
                    return;
                answered = true;
                std::printf("request: %s\n", request.constData());
                std::fflush(stdout);
                if (behaviour.hasAnswer) {
                    client->write(behaviour.answer);
                    client->flush();
                }
                if (behaviour.flood) {
                    const QByteArray chunk(65536, 'x');
                    QObject::connect(client, &QLocalSocket::bytesWritten, client, [client, chunk] {
                        if (client->bytesToWrite() < chunk.size())
                            client->write(chunk);
                    });
                    client->write(chunk);
                }
                if (behaviour.leaveConnectionMs >= 0) {
                    if (fork() == 0)
                        holdThenClose(behaviour.leaveConnectionMs);
                    QCoreApplication::exit(0);
                    return;
                }
                if (behaviour.close)
                    client->disconnectFromServer();
                if (behaviour.exitAfterMs >= 0)
                    QTimer::singleShot(behaviour.exitAfterMs, &application,
                                       &QCoreApplication::quit);
            });
        }
    });
    return application.exec();
}

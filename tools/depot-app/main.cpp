// The simulated Orlumo Depot app of the demo machine. It does what the launcher relies on: it
// listens on the command channel, answers {"command":"requestQuit"} and, having said
// "quitting", quits. What it answers comes from the machine's scenario/depot-answer file
// ("quitting" when absent; "declined"; "silent" keeps the connection without answering;
// "close" hangs up; any other text is sent as it is). Everything it does goes to the machine's
// depot-app.log; while it runs, depot-app.pid holds its process id. The simulated package
// installs this very program as the bundle's executable, so it runs from inside the installed
// bundle and takes its version from the bundle's Info.plist ("--version" overrides it).
#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QLocalServer>
#include <QLocalSocket>
#include <QTimer>
#include <QXmlStreamReader>

#include <atomic>
#include <csignal>
#include <memory>

namespace {

const QString channelName = QStringLiteral("OrlumoDepot_channel");
std::atomic<bool> g_terminate{false};

QString machineDir()
{
    const QString explicitDir = qEnvironmentVariable("ORLUMO_DEMO_MACHINE");
    return explicitDir.isEmpty() ? QDir::homePath() + "/.orlumo-demo-machine" : explicitDir;
}

void logLine(const QString &text)
{
    QDir().mkpath(machineDir());
    QFile log(machineDir() + "/depot-app.log");
    if (log.open(QIODevice::Append | QIODevice::Text))
        log.write((text + '\n').toUtf8());
}

QByteArray scenario(const QString &name, const QByteArray &fallback)
{
    QFile file(machineDir() + "/scenario/" + name);
    if (!file.open(QIODevice::ReadOnly))
        return fallback;
    return file.readAll().trimmed();
}

// CFBundleShortVersionString of the Info.plist beside the executable's MacOS folder; empty
// when there is none (the program run from the build folder).
QString bundleVersion()
{
    QFile plist(QCoreApplication::applicationDirPath() + "/../Info.plist");
    if (!plist.open(QIODevice::ReadOnly))
        return {};
    // A key element is followed by its value's element.
    QXmlStreamReader reader(&plist);
    bool versionFollows = false;
    while (!reader.atEnd()) {
        if (reader.readNext() != QXmlStreamReader::StartElement)
            continue;
        if (versionFollows)
            return reader.name() == QLatin1String("string") ? reader.readElementText() : QString();
        if (reader.name() == QLatin1String("key"))
            versionFollows =
                reader.readElementText() == QLatin1String("CFBundleShortVersionString");
    }
    return {};
}

bool anotherInstanceAnswers()
{
    QLocalSocket probe;
    probe.connectToServer(channelName);
    const bool connected = probe.waitForConnected(500);
    probe.abort();
    return connected;
}

void answer(QLocalSocket *socket, const QByteArray &request)
{
    const QByteArray mode = scenario("depot-answer", "quitting");
    logLine("request " + QString::fromUtf8(request) + " answered " + QString::fromUtf8(mode));
    if (mode == "silent")
        return;
    if (mode == "close") {
        socket->disconnectFromServer();
        return;
    }
    if (mode == "quitting" || mode == "declined")
        socket->write("{\"result\":\"" + mode + "\"}");
    else
        socket->write(mode);
    socket->flush();
    if (mode == "quitting") {
        const int delay = scenario("depot-quit-delay-ms", "300").toInt();
        QTimer::singleShot(delay, qApp, [] { QCoreApplication::quit(); });
    }
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication application(argc, argv);
    QStringList arguments = QCoreApplication::arguments().mid(1);
    QString version = bundleVersion();
    if (version.isEmpty())
        version = QStringLiteral("unknown");
    const int versionAt = arguments.indexOf(QStringLiteral("--version"));
    if (versionAt >= 0 && versionAt + 1 < arguments.size()) {
        version = arguments.at(versionAt + 1);
        arguments.remove(versionAt, 2);
    }

    if (anotherInstanceAnswers()) {
        logLine("started again while running, version " + version + ", leaving");
        return 0;
    }
    QLocalServer::removeServer(channelName);
    QLocalServer server;
    if (!server.listen(channelName)) {
        logLine("cannot listen on the command channel: " + server.errorString());
        return 1;
    }
    logLine("started version " + version + " arguments [" + arguments.join(", ") + "] pid " +
            QString::number(QCoreApplication::applicationPid()));
    const QString pidPath = machineDir() + "/depot-app.pid";
    QFile pidFile(pidPath);
    if (pidFile.open(QIODevice::WriteOnly | QIODevice::Truncate))
        pidFile.write(QByteArray::number(QCoreApplication::applicationPid()));
    pidFile.close();

    QObject::connect(&server, &QLocalServer::newConnection, &server, [&server] {
        while (QLocalSocket *socket = server.nextPendingConnection()) {
            auto buffer = std::make_shared<QByteArray>();
            QObject::connect(socket, &QLocalSocket::readyRead, socket, [socket, buffer] {
                if (buffer->contains('}'))
                    return;
                buffer->append(socket->readAll());
                if (buffer->contains('}'))
                    answer(socket, *buffer);
            });
            QObject::connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
        }
    });

    std::signal(SIGTERM, [](int) { g_terminate = true; });
    std::signal(SIGINT, [](int) { g_terminate = true; });
    QTimer terminateCheck;
    QObject::connect(&terminateCheck, &QTimer::timeout, &application, [] {
        if (g_terminate)
            QCoreApplication::quit();
    });
    terminateCheck.start(100);

    const int status = QCoreApplication::exec();
    server.close();
    QFile::remove(pidPath);
    logLine("quit");
    return status;
}

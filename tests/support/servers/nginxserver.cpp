/*
 * Runs a real nginx as a child process from a configuration written afresh for each start attempt.
 * start picks a port, writes the file, launches the process and polls the port until a connection
 * succeeds; stop ends the process. The temporary folder belongs to the object, so the document
 * root and logs outlast a stop and a restart but not the destructor.
 */
#include "nginxserver.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QHostAddress>
#include <QProcess>
#include <QTcpServer>
#include <QTcpSocket>
#include <QThread>

namespace {

constexpr int startTimeoutMs = 10000;

// Binding to port 0 lets the system choose; the probe gives the port up on return so that nginx
// can bind it. Returns 0 if no port could be had.
quint16 freeLoopbackPort()
{
    QTcpServer probe;
    if (!probe.listen(QHostAddress::LocalHost, 0))
        return 0;
    return probe.serverPort();
}

// Blocks for at most 200 ms. The socket is closed on return without sending a request.
bool acceptsConnections(quint16 port)
{
    QTcpSocket socket;
    socket.connectToHost(QHostAddress::LocalHost, port);
    return socket.waitForConnected(200);
}

} // namespace

NginxServer::NginxServer() : m_folder(QDir::tempPath() + QStringLiteral("/orlumo-nginx-XXXXXX"))
{
    QDir(m_folder.path()).mkpath(QStringLiteral("root"));
    QDir(m_folder.path()).mkpath(QStringLiteral("temp"));
}

NginxServer::~NginxServer()
{
    // nginx has to end before the members are destroyed, because m_folder then removes the files
    // it is using.
    stop();
}

bool NginxServer::isAvailable()
{
    return QFileInfo(QString::fromLatin1(binary)).isExecutable();
}

QString NginxServer::documentRoot() const
{
    return m_folder.path() + QStringLiteral("/root");
}

QString NginxServer::url(const QString &path) const
{
    // The path goes in last, so an escape such as %20 in it is not taken for a placeholder.
    return QStringLiteral("http://127.0.0.1:%1%2").arg(m_port).arg(path);
}

// Fills the template with the current m_port and extra directives, so m_port must be set first.
// "daemon off" and "master_process off" keep nginx in the very process that QProcess started;
// otherwise its state and terminate() would not apply to the server itself. The extra directives
// go in with the last arg call, so percent signs in them are left alone.
bool NginxServer::writeConfig(QString &error)
{
    const QString dir = m_folder.path();
    const QString temp = dir + QStringLiteral("/temp");
    // Every path nginx would otherwise take from its compiled-in, root-owned defaults is set.
    const QString config =
        QStringLiteral("daemon off;\n"
                       "master_process off;\n"
                       "worker_processes 1;\n"
                       "pid %1/nginx.pid;\n"
                       "lock_file %1/nginx.lock;\n"
                       "error_log %1/error.log warn;\n"
                       "events { worker_connections 64; }\n"
                       "http {\n"
                       "  default_type application/octet-stream;\n"
                       "  log_format orlumo '$status $body_bytes_sent \"$http_range\" "
                       "\"$http_if_range\" $request';\n"
                       "  access_log %1/access.log orlumo;\n"
                       "  client_body_temp_path %2/body;\n"
                       "  proxy_temp_path %2/proxy;\n"
                       "  fastcgi_temp_path %2/fastcgi;\n"
                       "  uwsgi_temp_path %2/uwsgi;\n"
                       "  scgi_temp_path %2/scgi;\n"
                       "  sendfile on;\n"
                       "  server {\n"
                       "    listen 127.0.0.1:%3;\n"
                       "    root %4;\n"
                       "    %5\n"
                       "  }\n"
                       "}\n")
            .arg(dir, temp)
            .arg(m_port)
            .arg(documentRoot(), m_extraConfig);
    QFile file(dir + QStringLiteral("/nginx.conf"));
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(config.toUtf8()) < 0) {
        error = QStringLiteral("cannot write %1: %2").arg(file.fileName(), file.errorString());
        return false;
    }
    return true;
}

bool NginxServer::start(QString &error, quint16 port)
{
    if (!m_folder.isValid()) {
        error = QStringLiteral("no temporary folder for nginx");
        return false;
    }
    // A second start is a restart: the old process must release its port and log files first.
    stop();
    // A port found free may be taken before nginx binds it; then nginx exits and we try again.
    for (int attempt = 0; attempt < 5; ++attempt) {
        // A port chosen by the caller is kept for the attempt; otherwise each attempt looks for a
        // new free one.
        m_port = port != 0 ? port : freeLoopbackPort();
        if (m_port == 0 || !writeConfig(error))
            return false;
        m_process = std::make_unique<QProcess>();
        // With standard error merged in, what nginx prints about a failed start ends up in the
        // error text below.
        m_process->setProcessChannelMode(QProcess::MergedChannels);
        m_process->start(QString::fromLatin1(binary),
                         {QStringLiteral("-p"), m_folder.path(), QStringLiteral("-c"),
                          m_folder.path() + QStringLiteral("/nginx.conf")});
        if (!m_process->waitForStarted(startTimeoutMs)) {
            error = QStringLiteral("cannot start %1: %2").arg(binary, m_process->errorString());
            m_process.reset();
            return false;
        }
        QElapsedTimer clock;
        clock.start();
        // Checking the process state as well as the clock means that an nginx that exits at once,
        // for example because its port is taken, is noticed within a fraction of a second and not
        // after the full 10 seconds.
        while (clock.elapsed() < startTimeoutMs && m_process->state() == QProcess::Running) {
            if (acceptsConnections(m_port))
                return true;
            QThread::msleep(20);
        }
        // Reached when nginx has exited or never accepted a connection. One that still runs gets
        // one more second, and m_process.reset() then kills it.
        m_process->waitForFinished(1000);
        error = QStringLiteral("nginx did not start: %1")
                    .arg(QString::fromLocal8Bit(m_process->readAll()).trimmed());
        m_process.reset();
        // Another attempt would use the same requested port again, so only freely chosen ports are
        // retried.
        if (port != 0)
            break;
    }
    return false;
}

void NginxServer::stop()
{
    if (!m_process)
        return;
    if (m_process->state() != QProcess::NotRunning) {
        // SIGTERM comes first; SIGKILL follows only if nginx is still there after 5 seconds.
        m_process->terminate();
        if (!m_process->waitForFinished(5000)) {
            m_process->kill();
            m_process->waitForFinished(5000);
        }
    }
    // Dropping the process makes a repeated stop do nothing.
    m_process.reset();
}

bool NginxServer::isRunning() const
{
    return m_process && m_process->state() == QProcess::Running;
}

QStringList NginxServer::accessLog() const
{
    // A missing log gives an empty list. nginx writes a line when a request ends, so one still in
    // progress is not listed.
    QFile file(m_folder.path() + QStringLiteral("/access.log"));
    if (!file.open(QIODevice::ReadOnly))
        return {};
    // nginx writes a double quote inside a value as \x22.
    QStringList lines = QString::fromUtf8(file.readAll())
                            .replace(QStringLiteral("\\x22"), QStringLiteral("\""))
                            .split('\n');
    // The text ends with a newline, so "a\nb\n" splits into "a", "b" and an empty string, which is
    // dropped. An empty file gives one empty string and thus an empty list.
    if (!lines.isEmpty() && lines.last().isEmpty())
        lines.removeLast();
    return lines;
}

/*
 * Acts as an HTTP proxy on the loopback that sends each request to the local port a test has
 * routed its host and port to. The worker lives on its own thread: accept takes connections,
 * readHead gathers and checks one request head, and then either answer refuses it or openTunnel
 * joins the client to the routed port. Routes, credentials and recorded request lines are shared
 * under a mutex, while the sockets stay on the worker's thread. The outer class therefore runs
 * listen and shutDown there through blocking calls, and start must succeed before port and url are
 * of use.
 */
#include "testproxyserver.h"

#include <QHash>
#include <QMetaObject>
#include <QMutex>
#include <QMutexLocker>
#include <QObject>
#include <QPointer>
#include <QTcpServer>
#include <QTcpSocket>
#include <QThread>
#include <QUrl>

#include <atomic>

namespace {
// A request head longer than this is no request of ours: the connection is closed.
constexpr qsizetype maxHeadSize = 64 * 1024;
} // namespace

// The thread-side half: the listening socket, the connections and their tunnels. Members
// without a lock are used on the worker's thread only.
class TestProxyServer::Worker : public QObject
{
public:
    bool listen(QString &error)
    {
        m_server = new QTcpServer(this);
        // Port 0 lets the system choose a free port, which is read back below.
        if (!m_server->listen(QHostAddress::LocalHost, 0)) {
            error = QStringLiteral("The test proxy cannot listen: %1").arg(m_server->errorString());
            return false;
        }
        m_port = m_server->serverPort();
        connect(m_server, &QTcpServer::newConnection, this, [this] { accept(); });
        return true;
    }

    // Must run on the worker's thread, which owns the sockets. It also works when listen was never
    // called, since deleting a null server does nothing.
    void shutDown()
    {
        for (const QPointer<QTcpSocket> &socket : std::as_const(m_open)) {
            if (socket)
                socket->abort();
        }
        // Accepted sockets are children of the server, and each upstream socket is a child of its
        // client, so this deletes those still alive.
        delete m_server;
        m_server = nullptr;
    }

    // Atomic because tests read it from their own thread; 0 until listen has succeeded.
    quint16 port() const { return m_port.load(); }

    void addRoute(const QByteArray &hostAndPort, quint16 loopbackPort)
    {
        const QMutexLocker locker(&m_mutex);
        // Names are stored in lower case because readHead looks them up that way: "Depot.Test:443"
        // is found as "depot.test:443". Adding the same name again replaces its port.
        m_routes.insert(hostAndPort.toLower(), loopbackPort);
    }

    void setCredentials(const QByteArray &userAndPassword)
    {
        const QMutexLocker locker(&m_mutex);
        // An empty value turns the credentials check off.
        m_credentials = userAndPassword;
    }

    QList<QByteArray> requestLines() const
    {
        const QMutexLocker locker(&m_mutex);
        return m_lines;
    }

    void clearRequests()
    {
        const QMutexLocker locker(&m_mutex);
        m_lines.clear();
    }

private:
    void accept()
    {
        while (QTcpSocket *client = m_server->nextPendingConnection()) {
            m_open.append(client);
            connect(client, &QTcpSocket::readyRead, this, [this, client] { readHead(client); });
            // The client deletes itself when it closes and takes its upstream socket, a child,
            // with it.
            connect(client, &QTcpSocket::disconnected, client, &QObject::deleteLater);
        }
    }

    // Collects the request head; once it is in, answers or opens the way to the route.
    void readHead(QTcpSocket *client)
    {
        // Creates an empty entry at the first chunk; later chunks are added to the same one.
        QByteArray &head = m_heads[client];
        head += client->readAll();
        const qsizetype end = head.indexOf("\r\n\r\n");
        if (end < 0) {
            if (head.size() > maxHeadSize) {
                m_heads.remove(client);
                client->abort();
            }
            return;
        }
        const QByteArray rest = head.mid(end + 4);
        const QList<QByteArray> lines = head.left(end).split('\n');
        // head refers into m_heads, so rest and lines had to be copied out before the entry goes.
        m_heads.remove(client);
        // Later bytes belong to the tunnel, which connects a reader of its own, and must not be
        // taken for a second head.
        disconnect(client, &QTcpSocket::readyRead, this, nullptr);

        const QByteArray requestLine = lines.value(0).trimmed();
        const QList<QByteArray> parts = requestLine.split(' ');
        QByteArray credentials;
        {
            const QMutexLocker locker(&m_mutex);
            // Recorded before any check, so requests refused with 400, 407 or 502 are listed too.
            m_lines.append(requestLine);
            credentials = m_credentials;
        }
        if (parts.size() != 3) {
            answer(client, "400 Bad Request");
            return;
        }
        // The header must match exactly, including the capital in "Basic": credentials "u:p"
        // expect "Basic dTpw".
        if (!credentials.isEmpty() &&
            header(lines, "proxy-authorization") != "Basic " + credentials.toBase64()) {
            answer(client, "407 Proxy Authentication Required",
                   "Proxy-Authenticate: Basic realm=\"Orlumo test proxy\"\r\n");
            return;
        }

        const QByteArray &method = parts[0];
        const QByteArray &target = parts[1];
        const QByteArray &version = parts[2];
        if (method == "CONNECT") {
            const int port = route(target.toLower());
            if (port == 0) {
                answer(client, "502 Bad Gateway");
                return;
            }
            // The client hears of success only once the routed port has accepted the connection.
            openTunnel(client, quint16(port), QByteArray(),
                       version + " 200 Connection established\r\n\r\n");
            return;
        }

        // Absolute form: the request goes on in origin form, without the proxy's headers.
        const QUrl url(QString::fromLatin1(target));
        if (url.scheme() != QLatin1String("http") || url.host().isEmpty()) {
            answer(client, "400 Bad Request");
            return;
        }
        const int port =
            route(url.host().toLatin1().toLower() + ':' + QByteArray::number(url.port(80)));
        if (port == 0) {
            answer(client, "502 Bad Gateway");
            return;
        }
        QByteArray forwarded =
            method + ' ' +
            url.toEncoded(QUrl::RemoveScheme | QUrl::RemoveAuthority | QUrl::RemoveFragment) + ' ' +
            version + "\r\n";
        for (qsizetype i = 1; i < lines.size(); ++i) {
            const QByteArray line = lines[i].trimmed();
            // Headers meant for the proxy, such as Proxy-Authorization, stop here; the rest are
            // passed on in order.
            if (!line.toLower().startsWith("proxy-"))
                forwarded += line + "\r\n";
        }
        // The blank line ends the rebuilt head, and rest carries the part of a body that came with
        // it. From here on the connection only carries bytes, so one connection adds one line to
        // m_lines.
        openTunnel(client, quint16(port), forwarded + "\r\n" + rest, QByteArray());
    }

    // Skips the request line and returns the first match, trimmed, or an empty value when there is
    // none. The name must be given in lower case.
    static QByteArray header(const QList<QByteArray> &lines, const QByteArray &lowerCaseName)
    {
        for (qsizetype i = 1; i < lines.size(); ++i) {
            const qsizetype colon = lines[i].indexOf(':');
            if (colon > 0 && lines[i].left(colon).trimmed().toLower() == lowerCaseName)
                return lines[i].mid(colon + 1).trimmed();
        }
        return QByteArray();
    }

    int route(const QByteArray &hostAndPort) const
    {
        const QMutexLocker locker(&m_mutex);
        // 0 stands for "no route", which readHead answers with 502.
        return m_routes.value(hostAndPort, 0);
    }

    // Connects to the loopback port; once connected, says toClient and sends toServer, then
    // carries bytes both ways until either side closes.
    void openTunnel(QTcpSocket *client, quint16 port, const QByteArray &toServer,
                    const QByteArray &toClient)
    {
        // Being a child of client, the upstream socket cannot outlive it.
        auto *server = new QTcpSocket(client);
        m_open.append(server);
        connect(server, &QTcpSocket::connected, client, [client, server, toServer, toClient] {
            client->write(toClient);
            server->write(toServer);
            // Bytes that came with the head, or before the tunnel stood.
            server->write(client->readAll());
        });
        connect(server, &QTcpSocket::readyRead, client,
                [client, server] { client->write(server->readAll()); });
        // Until the upstream is connected, bytes stay in the client's read buffer; the connected
        // handler above sends them on.
        connect(client, &QTcpSocket::readyRead, server, [client, server] {
            if (server->state() == QAbstractSocket::ConnectedState)
                server->write(client->readAll());
        });
        // Passes on what is still unread before closing; disconnectFromHost lets buffered bytes go
        // out first.
        connect(server, &QTcpSocket::disconnected, client, [client, server] {
            client->write(server->readAll());
            client->disconnectFromHost();
        });
        // Turns a failed connection attempt, such as a refused port, into a 502. An error on a
        // standing connection is left to the disconnected handler.
        connect(server, &QTcpSocket::errorOccurred, client, [this, client, server] {
            if (server->state() != QAbstractSocket::ConnectedState && client->bytesToWrite() == 0)
                answer(client, "502 Bad Gateway");
        });
        // A client that leaves closes the upstream side as well.
        connect(client, &QTcpSocket::disconnected, server, &QTcpSocket::disconnectFromHost);
        server->connectToHost(QHostAddress::LocalHost, port);
    }

    // extraHeaders must end each header with "\r\n", as it is placed directly before
    // Content-Length. The reply has no body and the connection closes once it is sent.
    void answer(QTcpSocket *client, const QByteArray &status,
                const QByteArray &extraHeaders = QByteArray())
    {
        client->write("HTTP/1.1 " + status + "\r\n" + extraHeaders +
                      "Content-Length: 0\r\nConnection: close\r\n\r\n");
        client->disconnectFromHost();
    }

    QTcpServer *m_server = nullptr;
    QHash<QTcpSocket *, QByteArray> m_heads;
    // Both ends of each tunnel, for shutDown; an entry turns null when its socket is deleted.
    QList<QPointer<QTcpSocket>> m_open;
    std::atomic<quint16> m_port{0};

    // Guards the routes, the credentials and the lines below.
    mutable QMutex m_mutex;
    QHash<QByteArray, quint16> m_routes;
    QByteArray m_credentials;
    QList<QByteArray> m_lines;
};

TestProxyServer::TestProxyServer() : m_thread(std::make_unique<QThread>()), m_worker(new Worker)
{
    m_thread->setObjectName(QStringLiteral("TestProxyServer"));
    // The worker is made without a parent because Qt cannot move an object that has one to another
    // thread.
    m_worker->moveToThread(m_thread.get());
    // Deletes the worker as its thread ends, after the destructor has had shutDown run.
    QObject::connect(m_thread.get(), &QThread::finished, m_worker, &QObject::deleteLater);
    m_thread->start();
}

TestProxyServer::~TestProxyServer()
{
    // The sockets have to be closed on their own thread while its event loop still runs, so this
    // comes before quit. Waiting is needed too, as a QThread must not be destroyed while running.
    QMetaObject::invokeMethod(
        m_worker, [worker = m_worker] { worker->shutDown(); }, Qt::BlockingQueuedConnection);
    m_thread->quit();
    m_thread->wait();
}

bool TestProxyServer::start(QString &error)
{
    bool ok = false;
    // The call blocks until listen is done, which keeps the captured references valid. Made from
    // the worker's own thread, it would deadlock.
    QMetaObject::invokeMethod(
        m_worker, [&] { ok = m_worker->listen(error); }, Qt::BlockingQueuedConnection);
    return ok;
}

quint16 TestProxyServer::port() const
{
    return m_worker->port();
}

QString TestProxyServer::url() const
{
    return QStringLiteral("http://127.0.0.1:%1").arg(port());
}

void TestProxyServer::addRoute(const QByteArray &hostAndPort, quint16 loopbackPort)
{
    // Works before or after start; a request looks its route up when its head is complete.
    m_worker->addRoute(hostAndPort, loopbackPort);
}

void TestProxyServer::setCredentials(const QByteArray &userAndPassword)
{
    m_worker->setCredentials(userAndPassword);
}

QList<QByteArray> TestProxyServer::requestLines() const
{
    return m_worker->requestLines();
}

void TestProxyServer::clearRequests()
{
    m_worker->clearRequests();
}

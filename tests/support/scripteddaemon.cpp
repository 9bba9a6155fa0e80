/*
 * Plays an HTTP server with answers fixed beforehand, driven by the Qt event loop of its thread,
 * so it answers only while that loop runs. It listens from construction on, and each connection
 * goes to serve(), which treats any target other than /uninstall as a status request. The public
 * switches are read when a request arrives, so a test can change them between requests.
 */
#include "scripteddaemon.h"

#include <QTcpSocket>

#include <memory>

ScriptedDaemon::ScriptedDaemon(QByteArray taskId, QList<QByteArray> statuses)
    : m_taskId(std::move(taskId)), m_statuses(std::move(statuses))
{
    m_clock.start();
    QObject::connect(&m_server, &QTcpServer::newConnection, &m_server, [this] {
        while (QTcpSocket *socket = m_server.nextPendingConnection())
            serve(socket);
    });
    m_server.listen(QHostAddress::LocalHost);
}

QString ScriptedDaemon::baseUrl() const
{
    return QStringLiteral("http://127.0.0.1:%1").arg(m_server.serverPort());
}

// Listening finds a free port, and probe gives it up on return, so connections to it are refused
// unless something else takes it.
QString ScriptedDaemon::closedBaseUrl()
{
    QTcpServer probe;
    probe.listen(QHostAddress::LocalHost);
    return QStringLiteral("http://127.0.0.1:%1").arg(probe.serverPort());
}

void ScriptedDaemon::serve(QTcpSocket *socket)
{
    // Shared with the handler, which outlives this call, because a request can arrive in several
    // pieces.
    auto request = std::make_shared<QByteArray>();
    QObject::connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
    QObject::connect(socket, &QTcpSocket::readyRead, socket, [this, socket, request] {
        request->append(socket->readAll());
        if (!request->contains("\r\n\r\n"))
            return;
        // The second word of the request line: "GET /uninstall?x HTTP/1.1" gives "/uninstall?x".
        const QByteArray target = request->split(' ').value(1);
        request->clear();
        targets.append(target);
        QByteArray body;
        if (target.startsWith("/uninstall") && streamedTaskIdBytes > 0) {
            stream(socket);
            return;
        }
        // Closing the server refuses new connections only; this accepted socket still gets its
        // answer.
        if (target.startsWith("/uninstall")) {
            body = m_taskId;
            if (closeAfterUninstall)
                m_server.close();
        } else {
            statusTimes.append(m_clock.elapsed());
            if (hangUpOnStatus) {
                socket->disconnectFromHost();
                return;
            }
            // The last word is never removed: A, B gives A, B, B and so on. An empty script gives
            // an empty body.
            body = m_statuses.size() > 1 ? m_statuses.takeFirst() : m_statuses.value(0);
        }
        socket->write("HTTP/1.1 200 OK\r\nContent-Type: text/plain\r\nConnection: close\r\n"
                      "Content-Length: " +
                      QByteArray::number(body.size()) + "\r\n\r\n" + body);
        // Qt sends the bytes still waiting before it closes the connection.
        socket->disconnectFromHost();
    });
}

void ScriptedDaemon::stream(QTcpSocket *socket)
{
    // Without a Content-Length, the closing of the connection marks the end of the body.
    QByteArray head = "HTTP/1.1 200 OK\r\nContent-Type: text/plain\r\nConnection: close\r\n";
    if (announceStreamedLength)
        head += "Content-Length: " + QByteArray::number(streamedTaskIdBytes) + "\r\n";
    socket->write(head + "\r\n");
    // The connection holds its own copy of the lambda, so the count is shared between that copy
    // and the direct call.
    auto left = std::make_shared<qint64>(streamedTaskIdBytes);
    // Refills only while under 256 KiB wait to be sent, which bounds memory for any size. 150000
    // bytes go out as 65536, 65536 and 18928.
    const auto more = [socket, left] {
        static const QByteArray chunk(65536, 'a');
        while (*left > 0 && socket->bytesToWrite() < 4 * chunk.size()) {
            const qint64 n = qMin<qint64>(*left, chunk.size());
            socket->write(chunk.constData(), n);
            *left -= n;
        }
        if (*left == 0)
            socket->disconnectFromHost();
    };
    QObject::connect(socket, &QTcpSocket::bytesWritten, socket, more);
    more();
}

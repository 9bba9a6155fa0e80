#include "platform/socketpeer.h"

#include <QByteArrayList>
#include <QFile>

#include <cerrno>
#include <sys/socket.h>
#include <sys/types.h>
#include <unistd.h>

namespace platform {

bool readSocketPeer(qintptr socketDescriptor, SocketPeer &peer, int &errorNumber)
{
    // The kernel records the credentials of the process that called listen() on the server
    // side; they do not change when the descriptor is passed on.
    ucred credentials{};
    socklen_t length = sizeof credentials;
    if (getsockopt(int(socketDescriptor), SOL_SOCKET, SO_PEERCRED, &credentials, &length) != 0) {
        errorNumber = errno;
        return false;
    }
    peer.processId = credentials.pid;
    peer.userId = credentials.uid;
    return true;
}

qint64 currentUserId()
{
    return qint64(geteuid());
}

bool loopbackListenerUserId(quint16 port, qint64 &userId, int &errorNumber)
{
    // One line per IPv4 socket: "sl local_address rem_address st ... uid ...", addresses as
    // hexadecimal host-order words and ports; state 0A is LISTEN.
    QFile table(QStringLiteral("/proc/net/tcp"));
    if (!table.open(QIODevice::ReadOnly)) {
        errorNumber = EACCES;
        return false;
    }
    const QByteArray portText = QByteArray::number(port, 16).toUpper().rightJustified(4, '0');
    const QByteArray loopback = "0100007F:" + portText;
    const QByteArray anyAddress = "00000000:" + portText;
    table.readLine(); // the heading
    while (!table.atEnd()) {
        const QByteArrayList fields = table.readLine().simplified().split(' ');
        if (fields.size() < 8 || fields[3] != "0A")
            continue;
        if (fields[1] != loopback && fields[1] != anyAddress)
            continue;
        bool ok = false;
        userId = fields[7].toLongLong(&ok);
        if (ok)
            return true;
    }
    errorNumber = ENOENT;
    return false;
}

} // namespace platform

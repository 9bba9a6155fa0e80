// Who is at the other end of a connected local (Unix-domain) socket, and who listens on a
// loopback TCP port.
#pragma once

#include <QtGlobal>

namespace platform {

struct SocketPeer
{
    qint64 processId = 0; // 0: unknown
    qint64 userId = -1;   // -1: unknown
};

// Reads the peer's process and user id of the connected local socket descriptor. On failure
// returns false with the system's error number.
[[nodiscard]] bool readSocketPeer(qintptr socketDescriptor, SocketPeer &peer, int &errorNumber);

// The effective user id of this process, to compare with SocketPeer::userId.
qint64 currentUserId();

// The user id of the process listening for TCP connections to 127.0.0.1:port (also one that
// listens on every IPv4 address). False with the system's error number when it cannot be
// told; ENOENT when nothing listens there.
[[nodiscard]] bool loopbackListenerUserId(quint16 port, qint64 &userId, int &errorNumber);

} // namespace platform

// Who is at the other end of a connected local (Unix-domain) socket.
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

} // namespace platform

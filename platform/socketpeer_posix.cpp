#include "platform/socketpeer.h"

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

} // namespace platform

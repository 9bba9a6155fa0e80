// Who is at the other end of a local socket, as the kernel of macOS records it: the process id
// by the LOCAL_PEERPID socket option and the effective user id by getpeereid(), both taken
// when the peer connected (or listened), so a descriptor passed on does not change them.
// Not compiled on the Linux machines (see docs/macos.md).
#include "platform/socketpeer.h"

#include <cerrno>
#include <sys/socket.h>
#include <sys/types.h>
#include <sys/un.h>
#include <unistd.h>

namespace platform {

bool readSocketPeer(qintptr socketDescriptor, SocketPeer &peer, int &errorNumber)
{
    const int descriptor = int(socketDescriptor);
    pid_t processId = 0;
    socklen_t length = sizeof processId;
    if (getsockopt(descriptor, SOL_LOCAL, LOCAL_PEERPID, &processId, &length) != 0) {
        errorNumber = errno;
        return false;
    }
    uid_t userId = 0;
    gid_t groupId = 0;
    if (getpeereid(descriptor, &userId, &groupId) != 0) {
        errorNumber = errno;
        return false;
    }
    peer.processId = processId;
    peer.userId = userId;
    return true;
}

qint64 currentUserId()
{
    return qint64(geteuid());
}

} // namespace platform

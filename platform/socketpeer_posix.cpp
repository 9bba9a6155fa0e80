#include "platform/socketpeer.h"

#include <mutex>

#include <cerrno>
#include <sys/socket.h>
#include <sys/types.h>
#include <unistd.h>

namespace platform {

namespace {
std::mutex g_overrideMutex;
std::optional<SocketPeerOverride> g_override;
} // namespace

bool readSocketPeer(qintptr socketDescriptor, SocketPeer &peer, int &errorNumber)
{
    {
        const std::lock_guard<std::mutex> lock(g_overrideMutex);
        if (g_override) {
            if (!g_override->peer) {
                errorNumber = g_override->errorNumber;
                return false;
            }
            peer = *g_override->peer;
            return true;
        }
    }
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

void setSocketPeerForTesting(const std::optional<SocketPeerOverride> &override)
{
    const std::lock_guard<std::mutex> lock(g_overrideMutex);
    g_override = override;
}

} // namespace platform

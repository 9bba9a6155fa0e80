// Who is at the other end of a local socket on macOS, as Qt values: the BSD calls themselves
// (LOCAL_PEERTOKEN, getpeereid, proc_pidpath_audittoken) are in socketpeer_darwin.c.
// Not compiled on the Linux machines (see docs/macos.md).
#include "platform/socketpeer.h"
#include "platform/socketpeer_darwin.h"

#include <QFile>

#include <arpa/inet.h>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <libproc.h>
#include <netinet/in.h>
#include <sys/proc_info.h>
#include <sys/socket.h>
#include <sys/types.h>
#include <sys/un.h>
#include <unistd.h>

#include <vector>

namespace platform {

namespace {

ProcessExecutable executableOf(qint64 processId, const orlumo_socket_peer &found)
{
    ProcessExecutable result;
    const QString prefix = QStringLiteral("The executable of process %1 ").arg(processId);
    if (found.path_step == orlumo_path_found)
        result.path = QFile::decodeName(found.path);
    else if (found.path_step == orlumo_path_unread)
        result.error =
            prefix + QStringLiteral("cannot be read: ") + qt_error_string(found.path_error);
    else
        result.error = prefix + QStringLiteral("was deleted or cannot be resolved: ") +
                       QFile::decodeName(found.path);
    return result;
}

} // namespace

ProcessExecutable processExecutable(qint64 processId)
{
    if (processId <= 0 || processId > INT_MAX) {
        ProcessExecutable result;
        result.error = QStringLiteral("The executable of process %1 cannot be told: no process id")
                           .arg(processId);
        return result;
    }
    orlumo_socket_peer found{};
    orlumo_process_path(int(processId), &found);
    return executableOf(processId, found);
}

bool readSocketPeer(qintptr socketDescriptor, SocketPeer &peer, int &errorNumber)
{
    orlumo_socket_peer found{};
    const int failure = orlumo_read_socket_peer(int(socketDescriptor), &found);
    if (failure != 0) {
        errorNumber = failure;
        return false;
    }
    peer.processId = found.process_id;
    peer.userId = found.user_id;
    const ProcessExecutable executable = executableOf(peer.processId, found);
    peer.executable = executable.path;
    peer.executableError = executable.error;
    return true;
}

qint64 currentUserId()
{
    return qint64(geteuid());
}

} // namespace platform

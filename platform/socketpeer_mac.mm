// Who is at the other end of a local socket on macOS, as Qt values: the BSD calls themselves
// (LOCAL_PEERTOKEN, getpeereid, proc_pidpath_audittoken) are in socketpeer_darwin.c; here the
// loopback listener's owner by libproc.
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

// True when one of the process's descriptors is a TCP socket listening on the IPv4 port, on
// 127.0.0.1 or on every address.
bool listensOn(pid_t processId, quint16 port)
{
    const int bytes = proc_pidinfo(processId, PROC_PIDLISTFDS, 0, nullptr, 0);
    if (bytes <= 0)
        return false;
    std::vector<proc_fdinfo> descriptors(size_t(bytes) / sizeof(proc_fdinfo) + 16);
    const int filled = proc_pidinfo(processId, PROC_PIDLISTFDS, 0, descriptors.data(),
                                    int(descriptors.size() * sizeof(proc_fdinfo)));
    if (filled <= 0)
        return false;
    descriptors.resize(size_t(filled) / sizeof(proc_fdinfo));
    for (const proc_fdinfo &descriptor : descriptors) {
        if (descriptor.proc_fdtype != PROX_FDTYPE_SOCKET)
            continue;
        socket_fdinfo info{};
        if (proc_pidfdinfo(processId, descriptor.proc_fd, PROC_PIDFDSOCKETINFO, &info,
                           sizeof info) != int(sizeof info))
            continue;
        if (info.psi.soi_kind != SOCKINFO_TCP)
            continue;
        const tcp_sockinfo &tcp = info.psi.soi_proto.pri_tcp;
        if (tcp.tcpsi_state != TSI_S_LISTEN || !(tcp.tcpsi_ini.insi_vflag & INI_IPV4))
            continue;
        const in_addr_t address = tcp.tcpsi_ini.insi_laddr.ina_46.i46a_addr4.s_addr;
        if (ntohs(quint16(tcp.tcpsi_ini.insi_lport)) == port &&
            (address == htonl(INADDR_LOOPBACK) || address == htonl(INADDR_ANY)))
            return true;
    }
    return false;
}

// True when something accepts a TCP connection to 127.0.0.1:port.
bool somethingListens(quint16 port, int &errorNumber)
{
    const int descriptor = socket(AF_INET, SOCK_STREAM, 0);
    if (descriptor < 0) {
        errorNumber = errno;
        return false;
    }
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    const bool connected =
        ::connect(descriptor, reinterpret_cast<const sockaddr *>(&address), sizeof address) == 0;
    errorNumber = connected ? 0 : errno;
    close(descriptor);
    return connected;
}

} // namespace

// libproc lists the descriptors of a process only to its own user and to root, so a user's
// launcher cannot look into the daemon's process: it looks into its own user's processes. A
// listener among them is that user's (not the daemon); a listener found nowhere among them
// belongs to another account, which on a Mac that runs the helper daemon is root's. (A second
// logged-in user's process is not told apart from root's here.)
bool loopbackListenerUserId(quint16 port, qint64 &userId, int &errorNumber)
{
    const uid_t self = geteuid();
    const int bytes = proc_listpids(PROC_UID_ONLY, self, nullptr, 0);
    if (bytes <= 0) {
        errorNumber = errno;
        return false;
    }
    std::vector<pid_t> processes(size_t(bytes) / sizeof(pid_t) + 64);
    const int filled =
        proc_listpids(PROC_UID_ONLY, self, processes.data(), int(processes.size() * sizeof(pid_t)));
    if (filled <= 0) {
        errorNumber = errno;
        return false;
    }
    processes.resize(size_t(filled) / sizeof(pid_t));
    for (const pid_t processId : processes) {
        if (processId > 0 && listensOn(processId, port)) {
            userId = qint64(self);
            return true;
        }
    }
    if (!somethingListens(port, errorNumber)) {
        errorNumber = ENOENT;
        return false;
    }
    userId = 0;
    return true;
}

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

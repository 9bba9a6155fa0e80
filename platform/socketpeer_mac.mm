// Who is at the other end of a local socket, as the kernel of macOS records it: the process id
// by the LOCAL_PEERPID socket option and the effective user id by getpeereid(), both taken
// when the peer connected (or listened), so a descriptor passed on does not change them; the
// process's executable by proc_pidpath().
// Not compiled on the Linux machines (see docs/macos.md).
#include "platform/socketpeer.h"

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

ProcessExecutable processExecutable(qint64 processId)
{
    ProcessExecutable result;
    const auto fail = [&](const QString &text) {
        result.error = QStringLiteral("The executable of process %1 %2").arg(processId).arg(text);
        return result;
    };
    if (processId <= 0)
        return fail(QStringLiteral("cannot be told: no process id"));
    // proc_pidpath wants a buffer of PROC_PIDPATHINFO_MAXSIZE and answers the path's length,
    // 0 (or less) with errno on failure.
    char path[PROC_PIDPATHINFO_MAXSIZE];
    if (proc_pidpath(pid_t(processId), path, sizeof path) <= 0)
        return fail(QStringLiteral("cannot be read: ") + qt_error_string(errno));
    // The path the kernel kept may lead through a link made since, or name a file that is
    // gone: realpath resolves it within PATH_MAX, or fails.
    char resolved[PATH_MAX];
    if (!realpath(path, resolved))
        return fail(QStringLiteral("was deleted or cannot be resolved: ") +
                    QFile::decodeName(path));
    result.path = QFile::decodeName(resolved);
    return result;
}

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
    const ProcessExecutable executable = processExecutable(peer.processId);
    peer.executable = executable.path;
    peer.executableError = executable.error;
    return true;
}

qint64 currentUserId()
{
    return qint64(geteuid());
}

} // namespace platform

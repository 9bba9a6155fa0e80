// Who is at the other end of a connected local (Unix-domain) socket (its process, user and the
// executable file it runs), and who listens on a loopback TCP port.
#pragma once

#include <QString>
#include <QtGlobal>

namespace platform {

struct SocketPeer
{
    qint64 processId = 0; // 0: unknown
    qint64 userId = -1;   // -1: unknown
    // The absolute path of the file the process runs, links resolved; empty when it cannot be
    // told, with executableError saying why.
    QString executable;
    QString executableError;
};

// The executable of a running process, or why it cannot be told.
struct ProcessExecutable
{
    QString path; // absolute, links resolved; empty on failure
    QString error;
};

// The file the process runs, as the kernel records it (links resolved). Fails with an error
// text when the process is gone or not ours to inspect, when the path does not fit PATH_MAX,
// and when the file at that path is no longer the one the process runs (deleted or replaced
// since it started).
[[nodiscard]] ProcessExecutable processExecutable(qint64 processId);

// Reads the peer's process and user id of the connected local socket descriptor, then its
// executable (processExecutable; a failure there leaves executable empty with the error in
// executableError and still returns true). When the ids cannot be read returns false with the
// system's error number.
[[nodiscard]] bool readSocketPeer(qintptr socketDescriptor, SocketPeer &peer, int &errorNumber);

// The effective user id of this process, to compare with SocketPeer::userId.
qint64 currentUserId();

// The user id of the process listening for TCP connections to 127.0.0.1:port (also one that
// listens on every IPv4 address). False with the system's error number when it cannot be
// told; ENOENT when nothing listens there.
[[nodiscard]] bool loopbackListenerUserId(quint16 port, qint64 &userId, int &errorNumber);

} // namespace platform

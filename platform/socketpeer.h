// Who is at the other end of a connected local (Unix-domain) socket: its process, user and the
// executable file it runs.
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
// text when the process is gone ("No such process", the text of ESRCH, on every system) or not
// ours to inspect, when the path does not fit PATH_MAX, and when the file at that path is no
// longer the one the process runs (deleted or replaced since it started). A pid alone is open
// to reuse: a process that ended may have handed its pid to another by the time of the call.
[[nodiscard]] ProcessExecutable processExecutable(qint64 processId);

// Reads the peer's process and user id of the connected local socket descriptor, then its
// executable (a failure there leaves executable empty with the error in executableError, in
// processExecutable's words, and still returns true). When the ids cannot be read returns
// false with the system's error number.
//
// Which process that is differs by system. On Linux, SO_PEERCRED gives the process that
// connected (or listened), and its executable is read by that pid, which is open to reuse as
// above. On macOS the pid and the executable come from the socket's audit token
// (LOCAL_PEERTOKEN, macOS 11 and later): like LOCAL_PEERPID the token names the socket's last
// user, the process that last sent or received on it, not necessarily the one that connected;
// but it also carries that process's pid version, so once the process has ended and its pid
// belongs to another, the executable fails with "No such process" instead of naming the other
// process. The user id is getpeereid's on macOS: the peer's effective user at connect time.
[[nodiscard]] bool readSocketPeer(qintptr socketDescriptor, SocketPeer &peer, int &errorNumber);

// The effective user id of this process, to compare with SocketPeer::userId.
qint64 currentUserId();

} // namespace platform

#include "platform/socketpeer.h"

#include <QFile>

#include <cerrno>
#include <climits>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <unistd.h>

namespace platform {

ProcessExecutable processExecutable(qint64 processId)
{
    ProcessExecutable result;
    const QByteArray link = "/proc/" + QByteArray::number(processId) + "/exe";
    const auto fail = [&](const QString &text) {
        result.error = QStringLiteral("The executable of process %1 %2").arg(processId).arg(text);
        return result;
    };
    if (processId <= 0)
        return fail(QStringLiteral("cannot be told: no process id"));
    char buffer[PATH_MAX];
    const ssize_t length = readlink(link.constData(), buffer, sizeof buffer);
    if (length < 0) {
        // A process that is gone has no /proc entry at all: said as the kernel of macOS says
        // it, so that callers and their tests read one text.
        const int error = errno;
        const QByteArray entry = "/proc/" + QByteArray::number(processId);
        return fail(QStringLiteral("cannot be read: ") +
                    qt_error_string(
                        error == ENOENT && access(entry.constData(), F_OK) != 0 ? ESRCH : error));
    }
    // readlink does not say whether it cut the path; one that fills the buffer may be cut.
    if (size_t(length) >= sizeof buffer)
        return fail(QStringLiteral("has a path longer than %1 bytes").arg(PATH_MAX));
    const QByteArray path(buffer, int(length));
    if (!path.startsWith('/'))
        return fail(QStringLiteral("is outside this process's file system: ") +
                    QFile::decodeName(path));
    // The kernel adds " (deleted)" to the path of a file that was removed, and a file may
    // carry that very name; only the file tells: the path must still name the file the
    // process runs (stat of the link reaches it, deleted or not).
    struct stat running = {};
    struct stat named = {};
    if (stat(link.constData(), &running) != 0)
        return fail(QStringLiteral("cannot be read: ") + qt_error_string(errno));
    if (lstat(path.constData(), &named) != 0 || !S_ISREG(named.st_mode) ||
        named.st_dev != running.st_dev || named.st_ino != running.st_ino)
        return fail(QStringLiteral("was deleted or replaced since it started: ") +
                    QFile::decodeName(path));
    result.path = QFile::decodeName(path);
    return result;
}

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

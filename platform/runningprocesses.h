// Which processes run a given executable file, whoever's they are: the processes of an
// installed app, found by the file they run rather than by a channel or a process id they
// gave. And whether one process runs, whose it is and when it started. Linux reads /proc; macOS
// lists every process with proc_listpids and names its file with proc_pidpath.
#pragma once

#include <QList>
#include <QString>
#include <QtGlobal>

namespace platform {

struct RunningProcesses
{
    // False when the processes could not be listed (error says why); nothing is known then.
    bool listed = false;
    QString error;
    QList<qint64> processIds;
};

// The processes of any user whose executable is the file at executable (the same file: links
// resolved, compared by device and inode). A file that does not exist runs nowhere. Where a
// process's executable is not ours to read, the path it was started by (its first argument)
// stands in, so another user's copy of the app is still found.
[[nodiscard]] RunningProcesses processesRunning(const QString &executable);

struct ProcessStart
{
    // False for no such process, or one that has ended and waits to be reaped.
    bool running = false;
    // The process's effective user id, the one ps -o uid shows (what root's own sweep of
    // earlier folders reads, so that both tell a command alive the same way).
    qint64 ownerId = -1;
    // When it started, in milliseconds since 1970 (UTC); precise to a clock tick.
    qint64 startedMsecs = 0;
};

// Whether process pid runs, whose it is and when it started: what tells a process from a
// later one given the same id. Any user's process may be asked about. A pid at or below 0
// does not run.
[[nodiscard]] ProcessStart processStart(qint64 pid);

} // namespace platform

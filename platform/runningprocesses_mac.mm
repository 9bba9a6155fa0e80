// The processes running a file, as the kernel of macOS lists them: the plain C half
// (runningprocesses_darwin.c) walks every process with proc_listpids and proc_pidpath. Not
// compiled on the Linux machines (see docs/macos.md).
#include "platform/runningprocesses.h"

#include "platform/runningprocesses_darwin.h"

#include <QFile>

namespace platform {

RunningProcesses processesRunning(const QString &executable)
{
    // An app runs a few processes at most; past these the count still shows.
    int processIds[64] = {};
    int count = 0;
    RunningProcesses result;
    const int error =
        orlumo_processes_running(QFile::encodeName(executable).constData(), processIds, 64, &count);
    if (error != 0) {
        result.error = QStringLiteral("the processes cannot be listed: ") + qt_error_string(error);
        return result;
    }
    result.listed = true;
    for (int i = 0; i < count; ++i)
        result.processIds.append(i < 64 ? qint64(processIds[i]) : qint64(-1));
    return result;
}

ProcessStart processStart(qint64 pid)
{
    ProcessStart result;
    unsigned int owner = 0;
    long long seconds = 0;
    int microseconds = 0;
    if (pid <= 0 || pid > 0x7fffffff ||
        !orlumo_process_start(int(pid), &owner, &seconds, &microseconds))
        return result;
    result.running = true;
    result.ownerId = qint64(owner);
    result.startedMsecs = qint64(seconds) * 1000 + microseconds / 1000;
    return result;
}

} // namespace platform

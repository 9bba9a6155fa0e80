// The processes running a file as Linux lists them: every /proc/<pid>, its "exe" link followed
// to the file (stat gives that file's device and inode), or, for a process that is not ours to
// inspect, the first argument of its command line.
#include "platform/runningprocesses.h"

#include <QByteArray>
#include <QDir>
#include <QFile>

#include <cerrno>
#include <ctime>
#include <sys/stat.h>
#include <unistd.h>

namespace platform {

namespace {

// Far beyond any machine's process count: the listing stops there.
constexpr int maxProcesses = 1 << 20;

bool sameFile(const struct stat &a, const struct stat &b)
{
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

// The file named by the first argument of the process's command line, when it is an
// absolute path (a process may set it to anything; it only stands in where exe is closed).
bool startedAs(const QByteArray &process, struct stat &file)
{
    QFile commandLine(QStringLiteral("/proc/") + QString::fromLatin1(process) +
                      QStringLiteral("/cmdline"));
    if (!commandLine.open(QIODevice::ReadOnly))
        return false;
    const QByteArray first = commandLine.read(4096).split('\0').value(0);
    return first.startsWith('/') && stat(first.constData(), &file) == 0;
}

} // namespace

RunningProcesses processesRunning(const QString &executable)
{
    RunningProcesses result;
    struct stat target = {};
    if (executable.isEmpty() || stat(QFile::encodeName(executable).constData(), &target) != 0 ||
        !S_ISREG(target.st_mode)) {
        result.listed = true;
        return result;
    }
    const QStringList entries = QDir(QStringLiteral("/proc")).entryList(QDir::Dirs);
    if (entries.isEmpty()) {
        result.error = QStringLiteral("/proc cannot be listed");
        return result;
    }
    int seen = 0;
    for (const QString &entry : entries) {
        bool numeric = false;
        const qint64 pid = entry.toLongLong(&numeric);
        if (!numeric || pid <= 0)
            continue;
        if (++seen > maxProcesses)
            break;
        const QByteArray name = entry.toLatin1();
        struct stat running = {};
        const QByteArray exe = "/proc/" + name + "/exe";
        if (stat(exe.constData(), &running) == 0) {
            if (sameFile(running, target))
                result.processIds.append(pid);
            continue;
        }
        // Gone, a kernel thread (no executable), or another user's process.
        if (errno == EACCES && startedAs(name, running) && sameFile(running, target))
            result.processIds.append(pid);
    }
    result.listed = true;
    return result;
}

// /proc/<pid>/stat gives the start in clock ticks since boot, after the command's name in
// parentheses (which may hold anything, so the fields are read after its last ')'); the
// boot's moment on the wall clock is the realtime clock less the time since boot.
ProcessStart processStart(qint64 pid)
{
    ProcessStart result;
    if (pid <= 0)
        return result;
    const QByteArray folder = "/proc/" + QByteArray::number(pid);
    struct stat info = {};
    if (stat(folder.constData(), &info) != 0)
        return result;
    QFile statFile(QString::fromLatin1(folder + "/stat"));
    if (!statFile.open(QIODevice::ReadOnly))
        return result;
    const QByteArray text = statFile.read(4096);
    const qsizetype close = text.lastIndexOf(')');
    if (close < 0)
        return result;
    // Field 3 (the state) on: the start is field 22.
    const QList<QByteArray> fields = text.mid(close + 2).split(' ');
    if (fields.size() < 20 || fields.at(0) == "Z" || fields.at(0) == "X")
        return result;
    bool numeric = false;
    const qint64 ticks = fields.at(19).toLongLong(&numeric);
    const long ticksPerSecond = sysconf(_SC_CLK_TCK);
    struct timespec now = {};
    struct timespec sinceBoot = {};
    if (!numeric || ticksPerSecond <= 0 || clock_gettime(CLOCK_REALTIME, &now) != 0 ||
        clock_gettime(CLOCK_BOOTTIME, &sinceBoot) != 0)
        return result;
    const qint64 bootMsecs = (qint64(now.tv_sec) - qint64(sinceBoot.tv_sec)) * 1000 +
                             (qint64(now.tv_nsec) - qint64(sinceBoot.tv_nsec)) / 1000000;
    result.running = true;
    // /proc/<pid> belongs to the process's effective user.
    result.ownerId = qint64(info.st_uid);
    result.startedMsecs = bootMsecs + ticks * 1000 / ticksPerSecond;
    return result;
}

} // namespace platform

/*
 * Starts a command-line tool, collects what it prints and enforces a time limit on it.
 * ToolRunner::run drives one ToolProcess: start spawns the child with its output on pipes, then
 * running and readPipes alternate until the child is reaped or the deadline passes, when stopTool
 * takes over. A short drain picks up leftover output before the pipes are closed. Both the exit
 * status and the captured bytes land in the ToolResult that run owns and ToolProcess refers to.
 * The runTool and runToolWithTimeout functions only set options and interpret that result.
 */
#include "support/processrunner.h"

#include "support/installlog.h"

#include <QByteArrayView>
#include <QStringDecoder>

#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <mutex>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char **environ;

namespace {

using Clock = std::chrono::steady_clock;

// Bounds how late an exit or a passed deadline is noticed while the tool prints nothing.
constexpr int pollIntervalMs = 100;
constexpr auto drainLimit = std::chrono::seconds(1);

// Our own spawns one at a time: between pipe() and fcntl() a descriptor is inheritable, and a
// tool started by another runner thread meanwhile would hold the write end open.
std::mutex g_spawnMutex;

// A pipe whose both ends close on exec (the child gets its ends through dup2, which clears the
// flag), made without pipe2, which not every system has.
bool makePipe(int fds[2])
{
    if (::pipe(fds) != 0)
        return false;
    for (int i = 0; i < 2; ++i) {
        const int flags = fcntl(fds[i], F_GETFD);
        if (flags < 0 || fcntl(fds[i], F_SETFD, flags | FD_CLOEXEC) != 0) {
            ::close(fds[0]);
            ::close(fds[1]);
            return false;
        }
    }
    return true;
}

// One output pipe of the tool: its read end and what was read from it.
struct OutputPipe
{
    // -1 means closed or never opened; readPipes and closePipes skip such a pipe.
    int fd = -1;
    std::string *target = nullptr;
    const char *name = "";
    bool overflowLogged = false;
};

// One launch of one tool. It keeps references to the path and the result, so both must outlive it.
// The other calls make sense only after start has returned true. The destructor closes the pipes
// but neither stops nor reaps the child.
class ToolProcess
{
public:
    ToolProcess(const std::string &launchPath, ToolResult &result)
        : launchPath(launchPath), result(result)
    {
        pipes[0].target = &result.standardOutput;
        pipes[0].name = "standard output";
        pipes[1].target = &result.standardError;
        pipes[1].name = "standard error";
    }

    ~ToolProcess() { closePipes(); }

    bool start(const std::vector<std::string> &arguments, const ToolRunner::Options &options)
    {
        // The pointers lead into the caller's strings, which need to live only until posix_spawn
        // returns. The casts are there because its interface takes char *const[]; the strings are
        // not written to.
        std::vector<char *> argv;
        argv.reserve(arguments.size() + 2);
        argv.push_back(const_cast<char *>(launchPath.c_str()));
        for (const std::string &argument : arguments)
            argv.push_back(const_cast<char *>(argument.c_str()));
        argv.push_back(nullptr);

        std::vector<char *> envp;
        // An environment that is given but empty still yields a list holding just the null
        // terminator, so the child gets no variables at all. Only a null pointer means inheriting
        // environ.
        if (options.environment) {
            envp.reserve(options.environment->size() + 1);
            for (const std::string &variable : *options.environment)
                envp.push_back(const_cast<char *>(variable.c_str()));
            envp.push_back(nullptr);
        }

        // Held until start returns, so the write ends are already closed here when the next spawn
        // begins.
        const std::lock_guard<std::mutex> lock(g_spawnMutex);
        int out[2] = {-1, -1};
        int err[2] = {-1, -1};
        if (!makePipe(out))
            return false;
        // With joined output err stays at -1 and both child descriptors are copies of out[1]. The
        // two streams then share one pipe in the order written, and standardError stays empty.
        if (!options.joinOutput && !makePipe(err)) {
            ::close(out[0]);
            ::close(out[1]);
            return false;
        }

        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
        posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
        posix_spawn_file_actions_adddup2(&actions, options.joinOutput ? out[1] : err[1],
                                         STDERR_FILENO);

        // The child starts with default signal handling, whatever the launcher has set up.
        posix_spawnattr_t attributes;
        posix_spawnattr_init(&attributes);
        sigset_t defaults;
        sigemptyset(&defaults);
        sigaddset(&defaults, SIGTERM);
        sigaddset(&defaults, SIGPIPE);
        sigaddset(&defaults, SIGINT);
        posix_spawnattr_setsigdefault(&attributes, &defaults);
        sigset_t noneBlocked;
        sigemptyset(&noneBlocked);
        // A blocked signal mask is inherited across a spawn. Without the empty mask, a SIGTERM
        // blocked in the calling thread would stay pending in the tool and stopTool would have to
        // go on to SIGKILL.
        posix_spawnattr_setsigmask(&attributes, &noneBlocked);
        posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK);

        // Failure comes back as the return value, not through errno.
        const int rc = posix_spawn(&pid, launchPath.c_str(), &actions, &attributes, argv.data(),
                                   options.environment ? envp.data() : environ);
        posix_spawn_file_actions_destroy(&actions);
        posix_spawnattr_destroy(&attributes);
        ::close(out[1]);
        // The launcher must not keep a write end: while one is open, read never reports end of
        // file, even after the tool has exited.
        if (err[1] >= 0)
            ::close(err[1]);
        if (rc != 0) {
            ::close(out[0]);
            if (err[0] >= 0)
                ::close(err[0]);
            // run returns right after a failed start, so this -1 reaches neither waitpid, where it
            // would mean any child, nor kill, where it would mean every process it may signal.
            pid = -1;
            return false;
        }
        pipes[0].fd = out[0];
        pipes[1].fd = err[0];
        return true;
    }

    // True while the tool has not been reaped.
    bool running()
    {
        // Once reaped, the pid may belong to another process, so it must not be waited for again.
        if (exited)
            return false;
        int status = 0;
        // WNOHANG returns 0 while the tool still runs, which falls through to true. This call also
        // does the reaping, so result gets its exit status here and nowhere else before run
        // finishes.
        const pid_t rc = waitpid(pid, &status, WNOHANG);
        if (rc == pid) {
            exited = true;
            if (WIFEXITED(status)) {
                result.exitStatus = WEXITSTATUS(status);
            } else if (WIFSIGNALED(status)) {
                result.terminationSignal = WTERMSIG(status);
                // The shell's convention: a tool ended by SIGKILL (9) reports 137.
                // terminationSignal tells this apart from a tool that itself exits with 137.
                result.exitStatus = 128 + WTERMSIG(status);
            }
            return false;
        }
        // An interrupted wait counts as still running, and the next call asks again.
        if (rc < 0 && errno != EINTR) {
            // Nothing left to wait for; the status cannot be known.
            exited = true;
            return false;
        }
        return true;
    }

    // Waits up to waitMs for output and reads what is there. True when any byte was read.
    bool readPipes(int waitMs)
    {
        pollfd fds[2];
        OutputPipe *watched[2];
        nfds_t count = 0;
        for (OutputPipe &pipe : pipes) {
            if (pipe.fd < 0)
                continue;
            fds[count].fd = pipe.fd;
            fds[count].events = POLLIN;
            fds[count].revents = 0;
            watched[count] = &pipe;
            ++count;
        }
        // With both pipes closed, poll still sleeps for the interval.
        const int ready = poll(count ? fds : nullptr, count, waitMs);
        if (ready <= 0)
            return false;

        bool readSomething = false;
        char buffer[ToolRunner::readChunkSize];
        for (nfds_t i = 0; i < count; ++i) {
            // A hang-up must lead to a read too: data may still be waiting in the pipe, and only a
            // read of 0 bytes shows that it is empty and can be closed.
            if (!(fds[i].revents & (POLLIN | POLLHUP | POLLERR | POLLNVAL)))
                continue;
            OutputPipe &pipe = *watched[i];
            // One read per pipe and call, at most one chunk, so neither stream can starve the
            // other and the caller gets back to its deadline check.
            const ssize_t n = ::read(pipe.fd, buffer, sizeof buffer);
            if (n > 0) {
                readSomething = true;
                append(pipe, buffer, static_cast<std::size_t>(n));
            } else if (n == 0 || errno != EINTR) {
                ::close(pipe.fd);
                pipe.fd = -1;
            }
        }
        return readSomething;
    }

    void closePipes()
    {
        for (OutputPipe &pipe : pipes) {
            if (pipe.fd >= 0)
                ::close(pipe.fd);
            pipe.fd = -1;
        }
    }

    pid_t processId() const { return pid; }

private:
    void append(OutputPipe &pipe, const char *data, std::size_t size)
    {
        std::string &target = *pipe.target;
        // Taking the minimum first keeps the unsigned subtraction from wrapping. With 10 bytes of
        // room and a chunk of 100, 10 are kept and the pipe is marked as capped; a chunk that fits
        // exactly is not an overflow. Reading goes on after that, since a full pipe would block
        // the tool.
        const std::size_t room =
            ToolRunner::maxCapturedBytes - std::min(target.size(), ToolRunner::maxCapturedBytes);
        target.append(data, std::min(room, size));
        if (size > room && !pipe.overflowLogged) {
            pipe.overflowLogged = true;
            result.outputCapped = true;
            LogLine() << launchPath << " wrote more than " << ToolRunner::maxCapturedBytes
                      << " bytes to " << pipe.name << ", dropping the rest";
        }
    }

    const std::string &launchPath;
    ToolResult &result;
    OutputPipe pipes[2];
    pid_t pid = -1;
    bool exited = false;
};

// The escalation for a tool that has outlived its time limit: SIGTERM, then SIGKILL, then
// giving up. Reads on meanwhile. True when the runner gave up on the tool.
bool stopTool(ToolProcess &process, const std::string &launchPath, const ToolLimits &limits)
{
    LogLine() << "Timed out running " << launchPath << ", sending SIGTERM";
    // The pid is still the tool's own, because the caller has just seen running return true and
    // nothing has reaped the child since. The SIGKILL below relies on the loop condition in the
    // same way.
    kill(process.processId(), SIGTERM);
    const Clock::time_point termSent = Clock::now();
    bool killed = false;
    Clock::time_point killSent;
    while (process.running()) {
        // Keeps the pipes flowing, as a tool blocked on writing might otherwise never get to its
        // exit, and paces the loop.
        process.readPipes(pollIntervalMs);
        const Clock::time_point now = Clock::now();
        if (!killed && now - termSent >= limits.termGrace) {
            LogLine() << launchPath << " did not exit on SIGTERM, sending SIGKILL";
            kill(process.processId(), SIGKILL);
            killed = true;
            // killGrace counts from the SIGKILL, not from the SIGTERM, so the longest wait is
            // about termGrace plus killGrace.
            killSent = now;
        } else if (killed && now - killSent >= limits.killGrace) {
            LogLine() << launchPath << " (pid " << process.processId()
                      << ") outlived SIGKILL - blocked in the kernel - abandoning it";
            return true;
        }
    }
    return false;
}

} // namespace

std::string ToolRunner::utf8Text(const std::string &bytes)
{
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    // decode returns a lazy object; converting it to QString is what runs the decoder, so hasError
    // means nothing without this variable. Stateless makes a sequence cut off at the end count as
    // an error too.
    const QString text = decoder.decode(QByteArrayView(bytes.data(), qsizetype(bytes.size())));
    Q_UNUSED(text);
    // All or nothing: a single invalid sequence gives an empty text, with no replacement
    // characters.
    if (decoder.hasError())
        return std::string();
    return bytes;
}

std::string ToolResult::standardOutputText() const
{
    return ToolRunner::utf8Text(standardOutput);
}

std::string ToolResult::standardErrorText() const
{
    return ToolRunner::utf8Text(standardError);
}

ToolResult ToolRunner::run(const std::string &path, const std::vector<std::string> &arguments,
                           const Options &options)
{
    ToolResult result;
    ToolProcess process(path, result);
    if (!process.start(arguments, options))
        return result;
    result.launched = true;

    // A limit of zero or less means waiting for as long as the tool runs.
    const bool limited = options.limits.timeLimit.count() > 0;
    const Clock::time_point deadline =
        limited ? Clock::now() + options.limits.timeLimit : Clock::time_point::max();
    bool abandoned = false;
    while (process.running()) {
        process.readPipes(pollIntervalMs);
        if (limited && Clock::now() >= deadline) {
            result.timedOut = true;
            abandoned = stopTool(process, path, options.limits);
            break;
        }
    }

    // Output still in the pipes, or written by children that hold them open, for at most 1 s.
    const Clock::time_point drainEnd = Clock::now() + drainLimit;
    // The zero wait ends the loop as soon as nothing is ready, so a silent child holding a pipe
    // open costs no time; only one that keeps writing uses up the whole second.
    while (Clock::now() < drainEnd && process.readPipes(0)) {
    }
    process.closePipes();
    if (abandoned) {
        // The tool was never reaped, so there is no real status to report.
        result.exitStatus = -1;
        result.terminationSignal = 0;
    }
    return result;
}

std::string runTool(const std::string &path, const std::vector<std::string> &arguments,
                    const std::vector<std::string> *environment, int &status,
                    const ToolLimits &limits)
{
    ToolRunner::Options options;
    options.limits = limits;
    options.joinOutput = true;
    options.environment = environment;
    const ToolResult result = ToolRunner::run(path, arguments, options);
    // Set before the early returns, so every path without a normal exit leaves -1 behind.
    status = -1;
    // Holds even when the tool exited with 0 after SIGTERM, since its output may be incomplete.
    if (result.timedOut) {
        LogLine() << "Tool " << path << " did not end in time, stopped; its output is ignored";
        return {};
    }
    if (result.outputCapped) {
        LogLine() << "Tool " << path << " printed too much, its output is ignored";
        return {};
    }
    // A tool ended by a signal reports -1 here, not 128 plus the signal, but what it printed is
    // still returned.
    if (result.launched && result.terminationSignal == 0)
        status = result.exitStatus;
    return result.standardOutput;
}

ToolResult runToolWithTimeout(const std::string &launchPath,
                              const std::vector<std::string> &arguments, double timeoutSeconds)
{
    ToolLimits limits;
    // Rounding up matters for tiny values: 0.0004 s becomes 1 ms, where truncation would give 0
    // and run would take that as no limit. A timeout of zero or less keeps the default of
    // ToolLimits.
    if (timeoutSeconds > 0)
        limits.timeLimit = std::chrono::ceil<std::chrono::milliseconds>(
            std::chrono::duration<double>(timeoutSeconds));
    return runToolWithTimeout(launchPath, arguments, limits);
}

ToolResult runToolWithTimeout(const std::string &launchPath,
                              const std::vector<std::string> &arguments, const ToolLimits &limits)
{
    ToolRunner::Options options;
    options.limits = limits;
    return ToolRunner::run(launchPath, arguments, options);
}

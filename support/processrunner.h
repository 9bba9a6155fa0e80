// The one process runner for the system's command-line tools. Every tool gets the same
// treatment: standard input from the null device, its output read while it runs (so a tool
// that writes a lot never blocks on a full pipe) and kept up to one bound, and one escalation
// when it outlives its time limit: SIGTERM, SIGKILL after a grace period, and after a second
// one the runner gives up on a tool blocked in the kernel. runTool (the installed-product
// detection: joined output, an empty one on any failure) and runToolWithTimeout (the
// disk-image tools: separate streams and the whole outcome) are the two ways in.
#pragma once

#include <chrono>
#include <cstddef>
#include <string>
#include <vector>

// How long a tool may run, and the escalation once it has not ended in time.
struct ToolLimits
{
    // 0 or less: no time limit.
    std::chrono::milliseconds timeLimit{0};
    // From SIGTERM to SIGKILL.
    std::chrono::milliseconds termGrace{10000};
    // From SIGKILL to giving up on the tool (its exit status is then unknown).
    std::chrono::milliseconds killGrace{5000};
};

struct ToolResult
{
    bool launched = false;
    bool timedOut = false;
    // The tool's exit status; 128 + the signal number when a signal ended it; -1 when unknown
    // (the tool was not started, or it outlived SIGKILL).
    int exitStatus = -1;
    // The signal that ended the tool, 0 when it exited by itself.
    int terminationSignal = 0;
    // The tool wrote more than ToolRunner::maxCapturedBytes to one stream; the rest was dropped.
    bool outputCapped = false;
    // With joined output, everything is in standardOutput.
    std::string standardOutput;
    std::string standardError;

    // The outputs as UTF-8 text; bytes that are not valid UTF-8 give an empty text.
    std::string standardOutputText() const;
    std::string standardErrorText() const;
};

namespace ToolRunner {
// Bytes kept of each output stream; the tool's further output is read and dropped, with one
// log line per stream.
inline constexpr std::size_t maxCapturedBytes = 16 * 1024 * 1024;
// Largest single read from a pipe.
inline constexpr std::size_t readChunkSize = 16384;
// The UTF-8 text of bytes, or an empty text when they are not valid UTF-8.
std::string utf8Text(const std::string &bytes);

struct Options
{
    ToolLimits limits;
    // Standard error goes to the same pipe as standard output.
    bool joinOutput = false;
    // When not null, replaces the inherited environment ("NAME=value" items).
    const std::vector<std::string> *environment = nullptr;
};

// Runs path (absolute) with arguments and waits for it, blocking the calling thread. A tool
// that cannot be started gives a result that is not launched. Logs the escalation steps and a
// capped stream.
[[nodiscard]] ToolResult run(const std::string &path, const std::vector<std::string> &arguments,
                             const Options &options);
} // namespace ToolRunner

// How long runTool waits for a tool before it stops it and gives up (an empty output), unless
// the caller gives another limit.
inline constexpr std::chrono::milliseconds defaultToolTimeLimit{10000};

// Runs the tool at path (callers map macOS paths with SystemEnvironment::toolPath) with
// standard output and standard error joined, and returns all it printed, as bytes.
// environment, when not null, replaces the inherited one ("NAME=value" items). status is the
// exit code, or -1 when the tool could not start, was ended by a signal, or was stopped at the
// time limit or printed more than the bound; in the last two cases the output is empty, with a
// log line.
std::string runTool(const std::string &path, const std::vector<std::string> &arguments,
                    const std::vector<std::string> *environment, int &status,
                    const ToolLimits &limits = ToolLimits{defaultToolTimeLimit});

// Runs launchPath (absolute) with arguments, standard output and standard error apart, and
// waits for it. timeoutSeconds <= 0: no time limit. Blocks the calling thread.
[[nodiscard]] ToolResult runToolWithTimeout(const std::string &launchPath,
                                            const std::vector<std::string> &arguments,
                                            double timeoutSeconds);
// The same with the whole escalation given.
[[nodiscard]] ToolResult runToolWithTimeout(const std::string &launchPath,
                                            const std::vector<std::string> &arguments,
                                            const ToolLimits &limits);

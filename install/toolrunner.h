// A small process runner for the system tools: a time limit with an escalation from SIGTERM to
// SIGKILL, and capture of standard output and standard error while the tool runs, so a tool
// that writes a lot never blocks on a full pipe.
#pragma once

#include <string>
#include <vector>

struct ToolResult
{
    bool launched = false;
    bool timedOut = false;
    // The tool's exit status; 128 + the signal number when a signal ended it; -1 when unknown
    // (the tool was not started, or it outlived SIGKILL).
    int exitStatus = -1;
    std::string standardOutput;
    std::string standardError;

    // The outputs as UTF-8 text; bytes that are not valid UTF-8 give an empty text.
    std::string standardOutputText() const;
    std::string standardErrorText() const;
};

namespace ToolRunner {
// Bytes kept of each output stream; the tool's further output is read and dropped.
inline constexpr std::size_t maxCapturedBytes = 16 * 1024 * 1024;
// Largest single read from a pipe.
inline constexpr std::size_t readChunkSize = 16384;
// The UTF-8 text of bytes, or an empty text when they are not valid UTF-8.
std::string utf8Text(const std::string &bytes);
} // namespace ToolRunner

// Runs launchPath (absolute) with arguments, standard input from the null device, and waits
// for it. timeoutSeconds <= 0: no time limit. Blocks the calling thread.
[[nodiscard]] ToolResult runToolWithTimeout(const std::string &launchPath,
                                            const std::vector<std::string> &arguments,
                                            double timeoutSeconds);

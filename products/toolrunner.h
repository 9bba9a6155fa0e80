// Running the system's command-line tools and reading fields from what they print.
#pragma once

#include <chrono>
#include <string>
#include <vector>

// How long runTool waits for a tool before it stops it and gives up (an empty output). The
// tools answer within a second or two; a hung one must not hold the catalogue thread or the
// window for ever.
inline constexpr std::chrono::milliseconds defaultToolTimeLimit{10000};
// Output beyond this is not receipt lists or metadata but a fault; the tool is stopped.
inline constexpr size_t maxToolOutput = 16 * 1024 * 1024;

// Runs the tool at path (as given: callers map macOS paths with SystemEnvironment::toolPath)
// with standard output and standard error joined, and returns all it printed, as bytes.
// environment, when not null, replaces the inherited one ("NAME=value" items). status is the
// exit code, or -1 when the tool could not start, crashed, or was stopped at timeLimit or the
// output bound; in the last two cases the output is empty.
std::string runTool(const std::string &path, const std::vector<std::string> &arguments,
                    const std::vector<std::string> *environment, int &status,
                    std::chrono::milliseconds timeLimit = defaultToolTimeLimit);

// The value after the first sep at or after the first occurrence of key, to the end of that
// line, trimmed, with every double quote removed. Empty when key or sep is missing.
std::string extractField(const std::string &text, const std::string &key, const std::string &sep);

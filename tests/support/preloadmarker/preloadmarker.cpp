// Preloaded into a process, appends one line to the file ORLUMO_PRELOAD_MARKER names: the
// process's command line and, after " <- ", its parent's, arguments separated by spaces (a
// tool reading its standard input names no file; the shell that started it does). Nothing
// happens without the variable.
#include <cstdio>
#include <cstdlib>
#include <unistd.h>

namespace {

void appendCommandLine(FILE *out, const char *path)
{
    char line[4096] = {};
    size_t length = 0;
    if (FILE *commandLine = std::fopen(path, "rb")) {
        length = std::fread(line, 1, sizeof line - 1, commandLine);
        std::fclose(commandLine);
    }
    for (size_t i = 0; i < length; ++i) {
        if (line[i] == '\0')
            line[i] = ' ';
    }
    std::fputs(line, out);
}

__attribute__((constructor)) void markThisProcess()
{
    const char *marker = std::getenv("ORLUMO_PRELOAD_MARKER");
    if (!marker || !*marker)
        return;
    FILE *out = std::fopen(marker, "a");
    if (!out)
        return;
    appendCommandLine(out, "/proc/self/cmdline");
    char parent[64];
    std::snprintf(parent, sizeof parent, "/proc/%d/cmdline", int(getppid()));
    std::fputs(" <- ", out);
    appendCommandLine(out, parent);
    std::fputs("\n", out);
    std::fclose(out);
}

} // namespace

// Preloaded into a process, appends one line to the file ORLUMO_PRELOAD_MARKER names: the
// process's command line, its arguments separated by spaces. Nothing happens without the
// variable.
#include <cstdio>
#include <cstdlib>

namespace {

__attribute__((constructor)) void markThisProcess()
{
    const char *marker = std::getenv("ORLUMO_PRELOAD_MARKER");
    if (!marker || !*marker)
        return;
    char line[4096] = {};
    size_t length = 0;
    if (FILE *commandLine = std::fopen("/proc/self/cmdline", "rb")) {
        length = std::fread(line, 1, sizeof line - 1, commandLine);
        std::fclose(commandLine);
    }
    for (size_t i = 0; i < length; ++i) {
        if (line[i] == '\0')
            line[i] = ' ';
    }
    if (FILE *out = std::fopen(marker, "a")) {
        std::fprintf(out, "%s\n", line);
        std::fclose(out);
    }
}

} // namespace

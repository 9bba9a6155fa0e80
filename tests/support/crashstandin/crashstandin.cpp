// Records the calls the launcher makes into the crash-reporting client, one line each, into
// the file named by ORLUMO_CRASH_STANDIN_LOG. ORLUMO_CRASH_STANDIN_INIT and
// ORLUMO_CRASH_STANDIN_FLUSH set what init and flush answer (0 by default).

#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <mutex>
#include <string>
#include <unistd.h>

namespace {

// Crosses the C interface by value, so its size and its member types are part of what callers rely
// on.
union Value {
    std::uint64_t bits;
    double number;
};
struct Uuid
{
    char bytes[16];
};
// Created by sentry_options_new and deleted by sentry_init. Only the database path is kept,
// because the crash report's path is built from it; the other settings are just logged.
struct Options
{
    std::string database;
};

std::mutex g_mutex;
// Filled by sentry_init and read by the signal handler. A fixed global buffer spares the handler
// any allocation.
char g_reportPath[4096] = {};

// Opens the log anew for each line and writes it in one call, so nothing is left in a buffer when
// the process dies. Without a log path, or when the file cannot be opened, the line is dropped and
// the caller carries on.
void record(const std::string &line)
{
    const char *path = std::getenv("ORLUMO_CRASH_STANDIN_LOG");
    if (!path || !*path)
        return;
    const std::lock_guard<std::mutex> lock(g_mutex);
    // O_APPEND places each write at the end of the file, so several processes can share one log.
    // O_CLOEXEC keeps the descriptor out of programs the launcher starts.
    const int fd = ::open(path, O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0644);
    if (fd < 0)
        return;
    const std::string text = line + "\n";
    [[maybe_unused]] ssize_t written = ::write(fd, text.data(), text.size());
    ::close(fd);
}

// An unset variable and a text that is not a number both give 0.
int envInt(const char *name)
{
    const char *value = std::getenv(name);
    return value ? std::atoi(value) : 0;
}

// Building a std::string from a null pointer is undefined, so null is logged as a visible word
// instead.
std::string str(const char *text)
{
    return text ? std::string(text) : std::string("(null)");
}

// Only async-signal-safe calls: the report file is named before the fault.
void onFatalSignal(int signal)
{
    // After the report is written, the default action is restored before the signal is raised
    // again. The process then still ends by that signal, where otherwise the handler would be
    // entered again.
    const int fd = ::open(g_reportPath, O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (fd >= 0) {
        const char text[] = "fatal signal\n";
        [[maybe_unused]] ssize_t written = ::write(fd, text, sizeof text - 1);
        ::close(fd);
    }
    ::signal(signal, SIG_DFL);
    ::raise(signal);
}

// The bits only mark which kind of call made the value. No object stands behind them, so there is
// nothing to free.
Value makeValue(std::uint64_t bits)
{
    Value value;
    value.bits = bits;
    return value;
}

} // namespace

extern "C" {

Options *sentry_options_new()
{
    record("sentry_options_new");
    return new Options;
}

void sentry_options_set_database_path(Options *options, const char *path)
{
    record("sentry_options_set_database_path " + str(path));
    options->database = str(path);
}

void sentry_options_set_handler_path(Options *, const char *path)
{
    record("sentry_options_set_handler_path " + str(path));
}

void sentry_options_set_dsn(Options *, const char *dsn)
{
    record("sentry_options_set_dsn " + str(dsn));
}

void sentry_options_set_release(Options *, const char *release)
{
    record("sentry_options_set_release " + str(release));
}

void sentry_options_set_environment(Options *, const char *environment)
{
    record("sentry_options_set_environment " + str(environment));
}

// Takes over the options and deletes them whatever it answers, so the caller must not use the
// pointer afterwards.
int sentry_init(Options *options)
{
    const int result = envInt("ORLUMO_CRASH_STANDIN_INIT");
    record("sentry_init " + std::to_string(result));
    if (result == 0) {
        // The path is set before the handlers are installed, because a fault may arrive as soon as
        // they are. A path too long for the buffer is cut, but stays terminated.
        std::snprintf(g_reportPath, sizeof g_reportPath, "%s/crash-report.txt",
                      options->database.c_str());
        for (int signal : {SIGSEGV, SIGBUS, SIGILL, SIGFPE, SIGABRT})
            ::signal(signal, onFatalSignal);
    }
    delete options;
    return result;
}

Value sentry_value_new_object()
{
    record("sentry_value_new_object");
    return makeValue(1);
}

Value sentry_value_new_string(const char *text)
{
    record("sentry_value_new_string " + str(text));
    return makeValue(2);
}

int sentry_value_set_by_key(Value, const char *key, Value)
{
    record("sentry_value_set_by_key " + str(key));
    return 0;
}

void sentry_set_user(Value)
{
    record("sentry_set_user");
}

Value sentry_value_new_message_event(int level, const char *logger, const char *text)
{
    record("sentry_value_new_message_event " + std::to_string(level) + " " + str(logger) + " " +
           str(text));
    return makeValue(3);
}

Uuid sentry_capture_event(Value)
{
    record("sentry_capture_event");
    return Uuid{};
}

// The timeout is only logged; the call returns at once.
int sentry_flush(std::uint64_t timeout)
{
    const int result = envInt("ORLUMO_CRASH_STANDIN_FLUSH");
    record("sentry_flush " + std::to_string(timeout) + " " + std::to_string(result));
    return result;
}

Value sentry_value_new_breadcrumb(const char *type, const char *message)
{
    record("sentry_value_new_breadcrumb " + str(type) + " " + str(message));
    return makeValue(4);
}

void sentry_add_breadcrumb(Value)
{
    record("sentry_add_breadcrumb");
}

// Only logs the call; signal handlers installed by sentry_init stay in place.
int sentry_close()
{
    record("sentry_close");
    return 0;
}

} // extern "C"

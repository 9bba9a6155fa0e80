/*
 * Drives the Sentry native client through function pointers looked up by name at run time.
 * initCrashReporting fills the g_client table, configures and starts the client, and then raises
 * g_crashReportingActive; the other entry points test that flag before they touch the table. While
 * it is up, log messages reach the client as breadcrumbs through the log observer. Closing lowers
 * the flag and removes the observer before it shuts the client down.
 */
#include "app/crashreporting.h"

#include "platform/crashclient.h"
#include "support/installlog.h"

#include <orlumo/buildconfig.h>

#include <QCoreApplication>
#include <QDebug>
#include <QDir>
#include <QString>
#include <QSysInfo>

#include <atomic>
#include <cstdint>

namespace {

// The client's value type: a 64-bit word passed by value.
union ClientValue {
    // Nothing here reads either member, but the mix of integer and double decides which kind of
    // register carries the value in a call, so both have to stay.
    std::uint64_t bits;
    double number;
};
// captureEvent returns this by value. The launcher ignores the content, yet the size must match
// the library's or the call itself goes wrong.
struct ClientUuid
{
    char bytes[16];
};
// Left incomplete on purpose: the launcher just passes the pointer from optionsNew on to the
// setters and to init.
struct ClientOptions;

constexpr int clientLevelInfo = 0;

// The client's exports that the launcher uses, resolved once at start.
struct ClientApi
{
    ClientOptions *(*optionsNew)() = nullptr;
    void (*setDatabasePath)(ClientOptions *, const char *) = nullptr;
    void (*setHandlerPath)(ClientOptions *, const char *) = nullptr;
    void (*setDsn)(ClientOptions *, const char *) = nullptr;
    void (*setRelease)(ClientOptions *, const char *) = nullptr;
    void (*setEnvironment)(ClientOptions *, const char *) = nullptr;
    int (*init)(ClientOptions *) = nullptr;
    ClientValue (*valueNewObject)() = nullptr;
    ClientValue (*valueNewString)(const char *) = nullptr;
    int (*valueSetByKey)(ClientValue, const char *, ClientValue) = nullptr;
    void (*setUser)(ClientValue) = nullptr;
    ClientValue (*valueNewMessageEvent)(int, const char *, const char *) = nullptr;
    ClientUuid (*captureEvent)(ClientValue) = nullptr;
    int (*flush)(std::uint64_t) = nullptr;
    ClientValue (*valueNewBreadcrumb)(const char *, const char *) = nullptr;
    void (*addBreadcrumb)(ClientValue) = nullptr;
    int (*close)() = nullptr;

    // Stops at the first export that is not found, which leaves the later pointers null. Callers
    // therefore rely on g_crashReportingActive and not on single pointers.
    bool resolve()
    {
        return bind(optionsNew, "sentry_options_new") &&
               bind(setDatabasePath, "sentry_options_set_database_path") &&
               bind(setHandlerPath, "sentry_options_set_handler_path") &&
               bind(setDsn, "sentry_options_set_dsn") &&
               bind(setRelease, "sentry_options_set_release") &&
               bind(setEnvironment, "sentry_options_set_environment") &&
               bind(init, "sentry_init") && bind(valueNewObject, "sentry_value_new_object") &&
               bind(valueNewString, "sentry_value_new_string") &&
               bind(valueSetByKey, "sentry_value_set_by_key") && bind(setUser, "sentry_set_user") &&
               bind(valueNewMessageEvent, "sentry_value_new_message_event") &&
               bind(captureEvent, "sentry_capture_event") && bind(flush, "sentry_flush") &&
               bind(valueNewBreadcrumb, "sentry_value_new_breadcrumb") &&
               bind(addBreadcrumb, "sentry_add_breadcrumb") && bind(close, "sentry_close");
    }

private:
    // F is deduced from the field, so the signature written there is the one used for the call.
    // The cast hides any mismatch with the library from the compiler.
    template <typename F> static bool bind(F &function, const char *name)
    {
        function = reinterpret_cast<F>(platform::crashClientSymbol(name));
        return function != nullptr;
    }
};

ClientApi g_client;
// The release store in initCrashReporting pairs with the acquire loads below: a thread that reads
// true also sees the filled g_client table.
std::atomic<bool> g_crashReportingActive{false};

constexpr char releaseName[] = "depotlauncher@1.1.65";
constexpr char environmentName[] = "release";

} // namespace

void initCrashReporting(const QByteArray &dsn)
{
    if (dsn.isEmpty())
        return;
    const QString database = QDir::toNativeSeparators(
        QString::fromStdString(userLogsFolder("SentryReports/DepotLauncher")));
    const QString handler =
        QDir::toNativeSeparators(QCoreApplication::applicationDirPath() + "/crashpad_handler");

    if (!g_client.resolve())
        return;
    ClientOptions *options = g_client.optionsNew();
    // The temporary from toUtf8() lives until the end of this statement, so the pointer is good
    // for this one call.
    g_client.setDatabasePath(options, database.toUtf8().constData());
    g_client.setHandlerPath(options, handler.toUtf8().constData());
    g_client.setDsn(options, dsn.constData());
    g_client.setRelease(options, releaseName);
    g_client.setEnvironment(options, environmentName);
    // sentry_init takes ownership of the options, hence no free on either path. A non-zero result
    // is a failure and leaves the flag down.
    if (g_client.init(options) != 0)
        return;
    // Raised before the observer is installed, because addCrashReportBreadcrumb drops messages
    // while the flag is down.
    g_crashReportingActive.store(true, std::memory_order_release);
    setLogMessageObserver(addCrashReportBreadcrumb);

    const QByteArray userId = QSysInfo::machineUniqueId();
    ClientValue user = g_client.valueNewObject();
    // The Sentry setters take over the values given to them, so neither the string nor the user
    // object is released here.
    g_client.valueSetByKey(user, "id", g_client.valueNewString(userId.constData()));
    g_client.setUser(user);
    qDebug().noquote() << "Sentry User ID:" << QString::fromUtf8(userId);
}

bool sendCrashReportTestEvent()
{
    if (!g_crashReportingActive.load(std::memory_order_acquire))
        return false;
    // Capturing hands the event over for sending in the background; it is the flush result, 0 for
    // an emptied queue, that decides the return value.
    g_client.captureEvent(g_client.valueNewMessageEvent(clientLevelInfo, "custom", "It works!"));
    return g_client.flush(5000) == 0;
}

void addCrashReportBreadcrumb(const QString &message)
{
    if (!g_crashReportingActive.load(std::memory_order_acquire))
        return;
    g_client.addBreadcrumb(g_client.valueNewBreadcrumb("default", message.toUtf8().constData()));
}

void closeCrashReporting()
{
    // The exchange tests and clears in one step, so of two simultaneous calls one alone goes on to
    // close the client.
    if (g_crashReportingActive.exchange(false)) {
        setLogMessageObserver(nullptr);
        g_client.close();
    }
}

// Crash reports through the crash-reporting client library, when it is there.
#pragma once

#include <QByteArray>

#include <orlumo/buildconfig.h>

class QString;

// Starts the client with its report folder, release and user id, sending to the project at
// dsn. An empty dsn (the build's default) leaves crash reporting off altogether: the client
// library is not even loaded. Never fails visibly.
void initCrashReporting(const QByteArray &dsn = QByteArray(BuildConfig::crashReportDsn));
// Sends a test event; true when the client flushed it to the service within 5 s.
[[nodiscard]] bool sendCrashReportTestEvent();
// Records a log message as a breadcrumb of the next report; nothing while inactive.
void addCrashReportBreadcrumb(const QString &message);
// Shuts the client down; only the first call after a successful start does anything.
void closeCrashReporting();

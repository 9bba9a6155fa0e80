// Crash reports through the crash-reporting client library, when it is there.
#pragma once

class QString;

// Starts the client with its report folder, release and user id. Never fails visibly.
void initCrashReporting();
// Sends a test event; true when the client flushed it to the service within 5 s.
[[nodiscard]] bool sendCrashReportTestEvent();
// Records a log message as a breadcrumb of the next report; nothing while inactive.
void addCrashReportBreadcrumb(const QString &message);
// Shuts the client down; only the first call after a successful start does anything.
void closeCrashReporting();

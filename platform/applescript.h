// The system's scripting service, run as a separate process: the only script this launcher
// runs is one "do shell script ... with prompt ... with administrator privileges" statement,
// for which the system asks for an administrator password. Running it, waiting for it and
// reading its outcome is the caller's (off the GUI thread: the prompt and the command as root
// take as long as they take); this service says which process to run and what its error
// report means.
#pragma once

#include <QString>
#include <QStringList>
#include <QVariantMap>

namespace platform {

// Keys of the error dictionary that a failed script leaves.
inline constexpr char appleScriptErrorNumberKey[] = "NSAppleScriptErrorNumber";
inline constexpr char appleScriptErrorMessageKey[] = "NSAppleScriptErrorMessage";

// The error number when the user cancels the administrator prompt.
inline constexpr int appleScriptUserCanceled = -128;

struct AppleScriptProcess
{
    // Absolute.
    QString program;
    QStringList arguments;
};

// The process that compiles and runs source: /usr/bin/osascript -e source on macOS. It exits
// with 0 when the script succeeded; otherwise it writes one error report on its standard error
// (parseAppleScriptError). Elsewhere a stand-in that accepts only the statement above and
// runs its command with /bin/sh as the current user.
[[nodiscard]] AppleScriptProcess appleScriptProcess(const QString &source);

// Reads the error report of a failed script, "<range>: execution error: <message> (<number>)",
// into an error dictionary: the number from the trailing parenthesis (the message before it is
// in the user's language, so only the number says what happened), the message when there is
// one (for a failing shell command, its standard error). False, with errorInfo empty, when the
// text ends in no error number.
[[nodiscard]] bool parseAppleScriptError(const QString &errorOutput, QVariantMap &errorInfo);

// The error dictionary as the system writes it in logs.
QString describeAppleScriptError(const QVariantMap &errorInfo);

} // namespace platform

// Running an AppleScript synchronously, as the system's scripting service does. The only script
// this launcher runs is one "do shell script ... with administrator privileges" statement, for
// which the system asks for an administrator password.
#pragma once

#include <QString>
#include <QVariantMap>

namespace platform {

// Keys of the error dictionary that a failed script leaves.
inline constexpr char appleScriptErrorNumberKey[] = "NSAppleScriptErrorNumber";
inline constexpr char appleScriptErrorMessageKey[] = "NSAppleScriptErrorMessage";

// The error number when the user cancels the administrator prompt.
inline constexpr int appleScriptUserCanceled = -128;

// Runs source and blocks until it ends. False with errorInfo filled when the script failed:
// for a shell command that failed, the exit status as the number and its standard error (when
// there was any) as the message.
[[nodiscard]] bool runAppleScript(const QString &source, QVariantMap &errorInfo);

// The error dictionary as the system writes it in logs.
QString describeAppleScriptError(const QVariantMap &errorInfo);

} // namespace platform

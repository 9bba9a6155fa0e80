/*
 * Runs a script source in a separate process, waits for it to end and sorts the outcome into
 * success, a numbered error left in errorInfo, or a failure with errorInfo empty.
 */
#include "install/administratorscript.h"

#include "platform/applescript.h"
#include "support/processrunner.h"

#include <QDebug>

namespace AdministratorScript {

bool run(const QString &source, QVariantMap &errorInfo)
{
    errorInfo.clear();
    const platform::AppleScriptProcess process = platform::appleScriptProcess(source);
    std::vector<std::string> arguments;
    arguments.reserve(size_t(process.arguments.size()));
    for (const QString &argument : process.arguments)
        arguments.push_back(argument.toStdString());
    ToolRunner::Options options;
    options.limits.timeLimit = std::chrono::milliseconds(0);
    const ToolResult result = ToolRunner::run(process.program.toStdString(), arguments, options);
    if (!result.launched) {
        qDebug() << "The scripting service did not start:" << process.program;
        return false;
    }
    if (result.terminationSignal == 0 && result.exitStatus == 0)
        return true;
    const QString report = QString::fromUtf8(result.standardError);
    // After a signal the report is not parsed at all, so text written before the process was
    // stopped is not taken for the script's own error.
    if (result.terminationSignal != 0 || !platform::parseAppleScriptError(report, errorInfo)) {
        qDebug() << "The scripting service ended with status" << result.exitStatus
                 << "and no error number:" << report;
        // Cleared again, so that nothing left by a failed parse reads as a reported error.
        errorInfo.clear();
        return false;
    }
    return false;
}

} // namespace AdministratorScript

// What is the same on every system about the scripting service's results: its error report
// read into an error dictionary, and the dictionary written out as the system writes it in its
// logs.
#include "platform/applescript.h"

#include <QRegularExpression>

namespace platform {

namespace {

QString quotedValue(const QVariant &value)
{
    if (value.typeId() == QMetaType::Int || value.typeId() == QMetaType::LongLong)
        return value.toString();
    QString text = value.toString();
    text.replace(QLatin1Char('\\'), QLatin1String("\\\\"));
    text.replace(QLatin1Char('"'), QLatin1String("\\\""));
    text.replace(QLatin1Char('\n'), QLatin1String("\\n"));
    return QLatin1Char('"') + text + QLatin1Char('"');
}

} // namespace

bool parseAppleScriptError(const QString &errorOutput, QVariantMap &errorInfo)
{
    errorInfo.clear();
    // osascript: "<first>:<last>: execution error: <message> (<number>)", the message in the
    // user's language and, for a shell command, with its line ends written as carriage returns.
    static const QRegularExpression number(QStringLiteral("\\((-?[0-9]{1,10})\\)\\s*$"));
    static const QRegularExpression range(QStringLiteral("^[0-9]+:[0-9]+: [^:\\n]*: "));
    const QRegularExpressionMatch numberMatch = number.match(errorOutput);
    bool ok = false;
    const int value = numberMatch.captured(1).toInt(&ok);
    if (!numberMatch.hasMatch() || !ok)
        return false;
    QString message = errorOutput.left(numberMatch.capturedStart());
    if (message.endsWith(QLatin1Char(' ')))
        message.chop(1);
    const QRegularExpressionMatch rangeMatch = range.match(message);
    if (rangeMatch.hasMatch())
        message.remove(0, rangeMatch.capturedLength());
    message.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    errorInfo.insert(QLatin1String(appleScriptErrorNumberKey), value);
    if (!message.isEmpty())
        errorInfo.insert(QLatin1String(appleScriptErrorMessageKey), message);
    return true;
}

QString describeAppleScriptError(const QVariantMap &errorInfo)
{
    QString description = QStringLiteral("{\n");
    for (auto it = errorInfo.constBegin(); it != errorInfo.constEnd(); ++it)
        description += QStringLiteral("    %1 = %2;\n").arg(it.key(), quotedValue(it.value()));
    return description + QLatin1Char('}');
}

} // namespace platform

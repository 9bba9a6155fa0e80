// What is the same on every system about the scripting service's results: the error
// dictionary written out as the system writes it in its logs.
#include "platform/applescript.h"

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

QString describeAppleScriptError(const QVariantMap &errorInfo)
{
    QString description = QStringLiteral("{\n");
    for (auto it = errorInfo.constBegin(); it != errorInfo.constEnd(); ++it)
        description += QStringLiteral("    %1 = %2;\n").arg(it.key(), quotedValue(it.value()));
    return description + QLatin1Char('}');
}

} // namespace platform

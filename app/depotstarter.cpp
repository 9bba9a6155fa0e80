#include "app/depotstarter.h"

QString depotBundlePath(const QString &launchPath)
{
    const int at = launchPath.lastIndexOf(QLatin1String(".app/"), -1, Qt::CaseInsensitive);
    return at < 0 ? launchPath : launchPath.left(at + 4);
}

QStringList depotOpenArguments(const QString &bundle, const QStringList &appArguments)
{
    QStringList arguments{QStringLiteral("-a"), bundle};
    if (!appArguments.isEmpty())
        arguments << QStringLiteral("--args") << appArguments;
    return arguments;
}

/*
 * Build settings are read at construction; the path and version methods then use the current
 * fields, so changing one afterwards takes effect on the next call. toolVariables is the
 * exception: it is filled once and doesn't follow a later toolRoot.
 */
#include "support/systemenvironment.h"

#include "platform/systeminfo.h"

#include <orlumo/buildconfig.h>

#include <QDir>

namespace {

// The build setting, with a leading "~/" for the home of the user who runs the launcher: the
// simulated Mac lives in each user's home.
QString defaultFileRoot()
{
    // mid(1) drops just the "~": with home "/home/u", "~/mac" gives "/home/u/mac".
    const QString setting = QString::fromUtf8(BuildConfig::fileRoot);
    if (setting.startsWith(QLatin1String("~/")))
        return QDir::homePath() + setting.mid(1);
    return setting;
}

} // namespace

SystemEnvironment::SystemEnvironment()
    : toolRoot(QString::fromUtf8(BuildConfig::toolRoot)), fileRoot(defaultFileRoot()),
      websiteHost(QString::fromUtf8(BuildConfig::websiteHostName))
{
    if (toolRoot.isEmpty())
        return;
    // A variable set but empty counts as unset.
    QString machine = qEnvironmentVariable("ORLUMO_DEMO_MACHINE");
    if (machine.isEmpty())
        machine = QDir::homePath() + QStringLiteral("/.orlumo-demo-machine");
    toolVariables << QStringLiteral("ORLUMO_DEMO_MACHINE=") + machine;
}

std::string SystemEnvironment::toolPath(const std::string &macPath) const
{
    return toolRoot.toStdString() + macPath;
}

QString SystemEnvironment::toolPath(const QString &macPath) const
{
    return toolRoot + macPath;
}

QString SystemEnvironment::filePath(const QString &macPath) const
{
    // Prefixing an empty path would yield fileRoot itself.
    return macPath.isEmpty() ? QString() : fileRoot + macPath;
}

QVersionNumber SystemEnvironment::systemVersion() const
{
    return osVersion.isNull() ? platform::osVersionNumber() : osVersion;
}

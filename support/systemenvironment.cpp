#include "support/systemenvironment.h"

#include "platform/systeminfo.h"

#include <orlumo/buildconfig.h>

SystemEnvironment::SystemEnvironment()
    : toolRoot(QString::fromUtf8(BuildConfig::toolRoot)),
      websiteHost(QString::fromUtf8(BuildConfig::websiteHostName))
{
}

std::string SystemEnvironment::toolPath(const std::string &macPath) const
{
    return toolRoot.toStdString() + macPath;
}

QString SystemEnvironment::toolPath(const QString &macPath) const
{
    return toolRoot + macPath;
}

QVersionNumber SystemEnvironment::systemVersion() const
{
    return osVersion.isNull() ? platform::osVersionNumber() : osVersion;
}

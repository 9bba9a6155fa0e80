#include "platform/systeminfo.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QSysInfo>

#include <mutex>

namespace platform {

namespace {
std::mutex g_versionMutex;
QVersionNumber g_versionOverride;

// The nearest folder above the executable whose name ends in ".app", else the executable.
QString bundlePathForExecutable(const QString &executablePath)
{
    QString folder = QFileInfo(executablePath).absolutePath();
    for (QDir dir(folder);;) {
        if (dir.dirName().endsWith(QLatin1String(".app")))
            return dir.absolutePath();
        if (!dir.cdUp())
            break;
    }
    return executablePath;
}
} // namespace

QString applicationBundlePath()
{
    return bundlePathForExecutable(QCoreApplication::applicationFilePath());
}

QString osVersionString()
{
    return QSysInfo::prettyProductName();
}

QVersionNumber osVersionNumber()
{
    {
        const std::lock_guard<std::mutex> lock(g_versionMutex);
        if (!g_versionOverride.isNull())
            return g_versionOverride;
    }
    return QVersionNumber::fromString(QSysInfo::productVersion());
}

void setOsVersionNumberForTesting(const QVersionNumber &version)
{
    const std::lock_guard<std::mutex> lock(g_versionMutex);
    g_versionOverride = version;
}

} // namespace platform

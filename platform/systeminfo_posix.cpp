#include "platform/systeminfo.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QSysInfo>

namespace platform {

namespace {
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
    return QVersionNumber::fromString(QSysInfo::productVersion());
}

bool copyToolClones()
{
    return false;
}

} // namespace platform

// Facts about the running macOS and the launcher's place on it, from Foundation: the main
// bundle's path, and the system version as NSProcessInfo reports it, both the text for the
// log ("Version 14.2 (Build 23C64)") and the number that code compares.
// Not compiled on the Linux machines (see docs/macos.md).
#include "platform/systeminfo.h"

#include <QCoreApplication>

#import <Foundation/Foundation.h>

namespace platform {

QString applicationBundlePath()
{
    @autoreleasepool {
        // For an executable outside any bundle, the main bundle is the executable's folder;
        // the launcher then reports the executable itself, as on other systems.
        const QString path = QString::fromNSString([[NSBundle mainBundle] bundlePath]);
        if (path.endsWith(QLatin1String(".app")))
            return path;
        return QCoreApplication::applicationFilePath();
    }
}

QString osVersionString()
{
    @autoreleasepool {
        // Meant for people (localised, not for parsing), which is what the log wants.
        return QString::fromNSString([[NSProcessInfo processInfo] operatingSystemVersionString]);
    }
}

QVersionNumber osVersionNumber()
{
    // Called on worker threads too, which have no pool of their own to drain what Foundation
    // autoreleases.
    @autoreleasepool {
        const NSOperatingSystemVersion version =
            [[NSProcessInfo processInfo] operatingSystemVersion];
        return QVersionNumber(int(version.majorVersion), int(version.minorVersion),
                              int(version.patchVersion));
    }
}

bool copyToolClones()
{
    return true;
}

} // namespace platform

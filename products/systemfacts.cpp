/*
 * Fetches platform strings and converts them to UTF-8 std::string, caching nothing itself.
 */
#include "products/systemfacts.h"

#include "platform/systeminfo.h"

std::string launcherBundlePath()
{
    return platform::applicationBundlePath().toStdString();
}

std::string osVersionText()
{
    return "macOS " + platform::osVersionString().toStdString();
}

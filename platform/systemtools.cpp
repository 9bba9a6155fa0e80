/*
 * Prefixes macOS tool paths with a process-wide root, which starts from the build setting; reads
 * and replacements of it hold one mutex, and readers receive their own copy.
 */
#include "platform/systemtools.h"

#include <orlumo/buildconfig.h>

#include <mutex>

namespace platform {

namespace {
std::mutex g_rootMutex;
QString &rootStorage()
{
    static QString root = QString::fromUtf8(BuildConfig::toolRoot);
    return root;
}
} // namespace

QString systemToolPath(const QString &macPath)
{
    return systemToolRoot() + macPath;
}

void setSystemToolRoot(const QString &root)
{
    const std::lock_guard<std::mutex> lock(g_rootMutex);
    rootStorage() = root;
}

QString systemToolRoot()
{
    const std::lock_guard<std::mutex> lock(g_rootMutex);
    return rootStorage();
}

} // namespace platform

#include "platform/crashclient.h"

#include <QCoreApplication>
#include <QLibrary>
#include <mutex>

namespace platform {

namespace {

QLibrary *loadClientLibrary()
{
    static QLibrary *library = nullptr;
    static std::once_flag once;
    std::call_once(once, [] {
        // Shipped in the application bundle's Frameworks folder (Contents/MacOS/../Frameworks)
        // first, then next to the executable, then wherever the dynamic loader looks.
        const QString executableDir = QCoreApplication::applicationDirPath();
        const QString candidates[] = {executableDir + "/../Frameworks/libsentry",
                                      executableDir + "/libsentry", QStringLiteral("sentry")};
        auto *candidate = new QLibrary;
        for (const QString &name : candidates) {
            candidate->setFileName(name);
            if (candidate->load()) {
                library = candidate; // kept for the life of the process
                return;
            }
        }
        delete candidate;
    });
    return library;
}

} // namespace

QFunctionPointer crashClientSymbol(const char *name)
{
    QLibrary *library = loadClientLibrary();
    return library ? library->resolve(name) : nullptr;
}

} // namespace platform

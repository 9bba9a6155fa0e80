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
        // Shipped next to the executable first, then wherever the dynamic loader looks.
        auto *candidate = new QLibrary(QCoreApplication::applicationDirPath() + "/libsentry");
        if (!candidate->load()) {
            candidate->setFileName(QStringLiteral("sentry"));
            if (!candidate->load()) {
                delete candidate;
                return;
            }
        }
        library = candidate; // kept for the life of the process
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

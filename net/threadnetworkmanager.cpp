#include "net/threadnetworkmanager.h"

#include "net/proxysettings.h"

#include <QCoreApplication>
#include <QNetworkAccessManager>
#include <QThread>
#include <QThreadStorage>

namespace {

// QThreadStorage deletes a thread's client when that thread ends.
QThreadStorage<QNetworkAccessManager *> g_managers;

// The main thread ends after the application object is gone, too late for a network client
// (its TLS backend and its threads go with the application), so its client goes first.
void releaseMainThreadManager()
{
    g_managers.setLocalData(nullptr);
}

} // namespace

QNetworkAccessManager *threadNetworkManager()
{
    if (!g_managers.hasLocalData() || !g_managers.localData()) {
        auto *manager = new QNetworkAccessManager;
        ProxySettings::refuseCredentials(manager);
        g_managers.setLocalData(manager);
        const QCoreApplication *application = QCoreApplication::instance();
        if (application && QThread::currentThread() == application->thread())
            qAddPostRoutine(releaseMainThreadManager);
    }
    return g_managers.localData();
}

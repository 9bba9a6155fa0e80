#include "install/threadnetworkmanager.h"

#include <QNetworkAccessManager>
#include <QThreadStorage>

namespace {
// QThreadStorage deletes a thread's client when that thread ends.
QThreadStorage<QNetworkAccessManager *> g_managers;
} // namespace

QNetworkAccessManager *threadNetworkManager()
{
    if (!g_managers.hasLocalData())
        g_managers.setLocalData(new QNetworkAccessManager);
    return g_managers.localData();
}

#include "net/deferredstarts.h"

#include <QCoreApplication>
#include <QThread>
#include <QThreadStorage>

#include <utility>

namespace {

// QThreadStorage deletes a thread's queue when that thread ends.
QThreadStorage<DeferredStarts *> g_queues;

// The main thread ends after the application object is gone; its queue goes with the
// application, as its network client does.
void releaseMainThreadQueue()
{
    g_queues.setLocalData(nullptr);
}

} // namespace

DeferredStarts &DeferredStarts::ofThisThread()
{
    if (!g_queues.hasLocalData() || !g_queues.localData()) {
        g_queues.setLocalData(new DeferredStarts);
        const QCoreApplication *application = QCoreApplication::instance();
        if (application && QThread::currentThread() == application->thread())
            qAddPostRoutine(releaseMainThreadQueue);
    }
    return *g_queues.localData();
}

void DeferredStarts::post(QObject *context, std::function<void()> start)
{
    DeferredStarts &queue = ofThisThread();
    queue.m_starts.push_back(Start{QPointer<QObject>(context), std::move(start)});
    if (queue.m_scheduled)
        return;
    queue.m_scheduled = true;
    // One event for the whole queue: an event per start would make every later move to
    // another thread walk them all.
    QMetaObject::invokeMethod(
        &queue, [&queue]() { queue.runSome(); }, Qt::QueuedConnection);
}

int DeferredStarts::pendingCount()
{
    if (!g_queues.hasLocalData() || !g_queues.localData())
        return 0;
    return int(g_queues.localData()->m_starts.size());
}

void DeferredStarts::runSome()
{
    int ran = 0;
    while (!m_starts.empty() && ran < startsPerTurn) {
        Start next = std::move(m_starts.front());
        m_starts.pop_front();
        // A start whose object is gone counts for nothing: the turn goes on.
        if (!next.context)
            continue;
        ++ran;
        next.start();
    }
    if (m_starts.empty()) {
        m_scheduled = false;
        return;
    }
    // Posted anew, the rest waits behind what arrived meanwhile.
    QMetaObject::invokeMethod(
        this, [this]() { runSome(); }, Qt::QueuedConnection);
}

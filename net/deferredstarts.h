// Starts that a thread takes up from its event loop, a few per turn, instead of in the middle
// of a long step. The catalogue parse registers one image per address it reads; starting each
// image's request there made the parse several times slower: a request moves helper objects to
// Qt's network thread, which in Qt 6.4 walks every event waiting on the calling thread, and it
// makes dozens of connections by signature. Queued here, the parse only registers, and the
// requests start once the thread is back in its event loop, with its other events (finished
// replies, timers, the manager's own calls) let in between the batches.
#pragma once

#include <QObject>
#include <QPointer>

#include <deque>
#include <functional>

class DeferredStarts : public QObject
{
public:
    // Starts run in one turn of the event loop before the rest waits for the next.
    static constexpr int startsPerTurn = 8;

    // Queues start to run on the calling thread's event loop, after what the thread does now,
    // in the order queued. It is dropped, never run, when context (an object of the calling
    // thread) is destroyed first. A thread that never returns to its event loop runs none.
    static void post(QObject *context, std::function<void()> start);

    // Starts still waiting on the calling thread.
    static int pendingCount();

private:
    DeferredStarts() = default;
    static DeferredStarts &ofThisThread();
    void runSome();

    struct Start
    {
        QPointer<QObject> context;
        std::function<void()> start;
    };
    std::deque<Start> m_starts;
    bool m_scheduled = false;
};

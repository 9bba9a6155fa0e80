// The per-thread queue of starts taken up from the event loop: nothing runs in the step that
// queues, a turn runs a few in order, a start whose object is gone is dropped.
#include "net/deferredstarts.h"
#include "testmain.h"

#include <QCoreApplication>
#include <QTest>
#include <QThread>

#include <memory>
#include <vector>

class DeferredStartsTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void startsRunFromTheEventLoopAFewPerTurnInOrder();
    void startOfADestroyedObjectIsDropped();
    void startsRunOnTheThreadThatQueuedThem();
};

void DeferredStartsTest::startsRunFromTheEventLoopAFewPerTurnInOrder()
{
    QObject context;
    std::vector<int> ran;
    const int count = 2 * DeferredStarts::startsPerTurn + 3;
    for (int i = 0; i < count; ++i)
        DeferredStarts::post(&context, [&ran, i]() { ran.push_back(i); });
    QVERIFY(ran.empty());
    QCOMPARE(DeferredStarts::pendingCount(), count);

    // One pass over the posted events is one turn; what a turn posts waits for the next.
    QCoreApplication::sendPostedEvents();
    QCOMPARE(int(ran.size()), DeferredStarts::startsPerTurn);
    QCoreApplication::sendPostedEvents();
    QCOMPARE(int(ran.size()), 2 * DeferredStarts::startsPerTurn);
    QTRY_COMPARE(int(ran.size()), count);
    for (int i = 0; i < count; ++i)
        QCOMPARE(ran.at(std::size_t(i)), i);
    QCOMPARE(DeferredStarts::pendingCount(), 0);

    // An empty queue takes new starts again.
    DeferredStarts::post(&context, [&ran]() { ran.push_back(-1); });
    QTRY_COMPARE(int(ran.size()), count + 1);
}

void DeferredStartsTest::startOfADestroyedObjectIsDropped()
{
    QObject kept;
    auto gone = std::make_unique<QObject>();
    QStringList ran;
    DeferredStarts::post(gone.get(), [&ran]() { ran.append(QStringLiteral("gone")); });
    DeferredStarts::post(&kept, [&ran]() { ran.append(QStringLiteral("kept")); });
    gone.reset();
    QTRY_COMPARE(ran, QStringList{QStringLiteral("kept")});
    QTest::qWait(20);
    QCOMPARE(ran, QStringList{QStringLiteral("kept")});
}

void DeferredStartsTest::startsRunOnTheThreadThatQueuedThem()
{
    QThread worker;
    QObject context;
    context.moveToThread(&worker);
    worker.start();
    std::atomic<QThread *> ranOn{nullptr};
    QMetaObject::invokeMethod(
        &context,
        [&]() { DeferredStarts::post(&context, [&ranOn]() { ranOn = QThread::currentThread(); }); },
        Qt::BlockingQueuedConnection);
    QTRY_COMPARE(ranOn.load(), &worker);
    // The main thread's queue was never touched.
    QCOMPARE(DeferredStarts::pendingCount(), 0);
    worker.quit();
    QVERIFY(worker.wait(5000));
}

ORLUMO_TEST_CLASS(DeferredStartsTest)

#include "tst_deferredstarts.moc"

/*
 * Makes one lock attempt on a worker thread and hands the result over through wait(). The worker
 * writes the outcome fields without a mutex, so they may be read only after wait() has joined it.
 */
#include "app/runlock.h"

#include "install/leftovers.h"

#include <QDir>

#include <system_error>

RunLock::RunLock(const QString &folder)
    : m_folder(folder), m_lock(folder + QLatin1Char('/') + QLatin1String(Leftovers::lockFileName))
{
    // Stale as soon as its launcher is gone, however young.
    m_lock.setStaleLockTime(0);
    try {
        m_thread = std::thread(&RunLock::take, this);
    } catch (const std::system_error &) {
        // No thread to spare: wait() takes it here.
    }
}

// Destroying a std::thread that is still joinable terminates the process, so it is joined first.
RunLock::~RunLock()
{
    (void)wait();
}

void RunLock::take()
{
    QDir().mkpath(m_folder);
    if (m_lock.tryLock(0)) {
        m_outcome = Outcome::Taken;
    } else if (m_lock.error() == QLockFile::LockFailedError) {
        m_outcome = Outcome::HeldByAnother;
        QString host;
        QString app;
        if (!m_lock.getLockInfo(&m_holderPid, &host, &app))
            m_holderPid = 0;
    } else {
        m_outcome = Outcome::Unavailable;
    }
    m_attempted = true;
}

RunLock::Outcome RunLock::wait()
{
    if (m_thread.joinable())
        m_thread.join();
    if (!m_attempted)
        take();
    return m_outcome;
}

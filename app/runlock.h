// The run lock that keeps a second launcher (a double click while one runs) out of the download
// folder and the installation, taken on a thread of its own. Taking it writes the lock file
// through to the disk (over a dead launcher's lock, twice): about a millisecond each, which the
// main thread spends on the application object and the window instead of waiting.
#pragma once

#include <QLockFile>
#include <QString>

#include <thread>

class RunLock
{
public:
    enum class Outcome {
        Taken,         // this run holds the lock until the object is destroyed
        HeldByAnother, // a live launcher holds it: this run leaves the installation to it
        Unavailable,   // no lock could be made (folder not writable, disk full): the run goes on
    };

    // Makes the folder and tries the lock in it at once, without waiting for a holder; a lock
    // whose launcher has died is taken over. Needs no application object, only the
    // application's name. Without a thread to spare the attempt is made by wait().
    explicit RunLock(const QString &folder);
    // Waits for the attempt; releases the lock if it was taken.
    ~RunLock();

    RunLock(const RunLock &) = delete;
    RunLock &operator=(const RunLock &) = delete;

    // Waits for the attempt and says how it ended; the same on every call.
    [[nodiscard]] Outcome wait();
    // After HeldByAnother: the holder's process id, 0 when its lock file could not be read.
    qint64 holderPid() const { return m_holderPid; }
    // After Unavailable: why.
    QLockFile::LockError error() const { return m_lock.error(); }

private:
    void take();

    QString m_folder;
    QLockFile m_lock;
    bool m_attempted = false;
    Outcome m_outcome = Outcome::Unavailable;
    qint64 m_holderPid = 0;
    std::thread m_thread;
};

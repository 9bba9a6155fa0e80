// SHA-256 of a file that is being written, read back from the file itself a little behind the
// writer, on a thread of its own, so that hashing a large download overlaps with its transfer
// instead of following it. Every byte is read from the file once, after it was written; finish
// reads the rest and gives the digest of the file as it is on disk.
//
// Used from one thread (the writer's); the reading and hashing happen on the helper thread,
// started on first use, in the order the calls were made.
#pragma once

#include <QByteArray>
#include <QString>

#include <memory>

class QObject;
class QThread;

class TrailingFileHash
{
public:
    TrailingFileHash();
    ~TrailingFileHash();
    TrailingFileHash(const TrailingFileHash &) = delete;
    TrailingFileHash &operator=(const TrailingFileHash &) = delete;

    // Starts over: the file was truncated, deleted or replaced.
    void reset();
    // Hashes, in the background, what path holds beyond what was hashed, up to upTo bytes.
    void advance(const QString &path, qint64 upTo);
    // The most that advance was asked to hash since the last reset.
    qint64 requested() const { return m_requested; }
    // Waits for the background work, hashes the rest of the file to its end and gives the
    // digest of the whole file; afterwards the hash starts over. On a failure, opened tells
    // whether the file could be opened at all.
    [[nodiscard]] bool finish(const QString &path, QByteArray &hex, bool &opened);

private:
    struct State;
    void startThread();

    std::unique_ptr<State> m_state; // touched only on the helper thread once it runs
    std::unique_ptr<QThread> m_thread;
    QObject *m_context = nullptr; // lives on the helper thread
    qint64 m_requested = 0;
};

/*
 * Computes a file's digest in steps, keeping the open file and the running hash between calls.
 * advance queues work on a helper thread, and finish queues the last step behind it and blocks
 * until it is done. A failed step is only remembered; finish then rereads the file from the start.
 * Without a helper thread, reset and finish work directly on the calling thread.
 */
#include "net/trailingfilehash.h"

#include "support/sha256.h"

#include <QFile>
#include <QMetaObject>
#include <QObject>
#include <QThread>

#include <algorithm>

namespace {
// Small enough to be hashed while it is still in the processor's cache.
constexpr qint64 blockSize = 256 * 1024;
} // namespace

struct TrailingFileHash::State
{
    QFile reader;
    Sha256 hash;
    // Bytes fed to the hash so far, which is also the reader's position in the file.
    qint64 hashed = 0;
    // A read failed: finish starts again from the beginning of the file.
    bool failed = false;
    QByteArray block;

    void reset()
    {
        reader.close();
        hash.hexResult(); // discards the running digest
        hashed = 0;
        failed = false;
    }

    bool open(const QString &path)
    {
        // The same path keeps its position and digest, so the next read continues there; another
        // path starts over.
        if (reader.isOpen() && reader.fileName() == path)
            return true;
        reset();
        reader.setFileName(path);
        return reader.open(QIODevice::ReadOnly | QIODevice::Unbuffered);
    }

    // Up to upTo bytes, or to the end of the file when upTo is negative.
    bool readUpTo(qint64 upTo)
    {
        if (block.size() != blockSize)
            block.resize(blockSize);
        while (upTo < 0 || hashed < upTo) {
            // With 262144 bytes hashed and upTo at 300000, this asks for the remaining 37856.
            const qint64 wanted = upTo < 0 ? blockSize : std::min(blockSize, upTo - hashed);
            const qint64 count = reader.read(block.data(), wanted);
            if (count < 0)
                return false;
            // The end of the file is success only when reading to the end; before upTo it means
            // promised bytes are absent.
            if (count == 0)
                return upTo < 0;
            hash.addData(block.constData(), count);
            hashed += count;
        }
        return true;
    }

    void advance(const QString &path, qint64 upTo)
    {
        if (failed)
            return;
        if (!open(path) || !readUpTo(upTo))
            failed = true;
    }

    bool finish(const QString &path, QByteArray &hex, bool &opened)
    {
        if (failed)
            reset();
        opened = open(path);
        const bool complete = opened && readUpTo(-1);
        if (complete)
            hex = hash.hexResult();
        reset();
        return complete;
    }
};

TrailingFileHash::TrailingFileHash() : m_state(std::make_unique<State>()) {}

TrailingFileHash::~TrailingFileHash()
{
    // The thread must have stopped before its context is deleted and before m_state, which queued
    // calls use through a raw pointer, is destroyed.
    if (m_thread) {
        m_thread->quit();
        m_thread->wait();
        delete m_context;
    }
}

void TrailingFileHash::startThread()
{
    m_thread = std::make_unique<QThread>();
    m_thread->setObjectName(QStringLiteral("TrailingFileHash"));
    m_context = new QObject;
    m_context->moveToThread(m_thread.get());
    m_thread->start();
}

void TrailingFileHash::reset()
{
    m_requested = 0;
    if (!m_thread) {
        m_state->reset();
        return;
    }
    QMetaObject::invokeMethod(m_context, [state = m_state.get()]() { state->reset(); });
}

void TrailingFileHash::advance(const QString &path, qint64 upTo)
{
    if (!m_thread)
        startThread();
    m_requested = std::max(m_requested, upTo);
    QMetaObject::invokeMethod(
        m_context, [state = m_state.get(), path, upTo]() { state->advance(path, upTo); });
}

bool TrailingFileHash::finish(const QString &path, QByteArray &hex, bool &opened)
{
    m_requested = 0;
    if (!m_thread)
        return m_state->finish(path, hex, opened);
    bool complete = false;
    // Runs after the calls queued earlier. Capturing by reference works because the caller waits
    // here until the lambda has returned.
    QMetaObject::invokeMethod(
        m_context, [&]() { complete = m_state->finish(path, hex, opened); },
        Qt::BlockingQueuedConnection);
    return complete;
}

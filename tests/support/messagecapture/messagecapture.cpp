/*
 * Puts its own Qt message handler in front of the installed one, stores each message under a mutex
 * and passes it on. Qt's handler is a plain function without a user pointer, so it finds the
 * object through an atomic global, which holds one capture at a time. The query methods work on a
 * copy of the list taken under the lock.
 */
#include "messagecapture.h"

#include <QMutexLocker>

#include <atomic>
#include <utility>

namespace {
std::atomic<MessageCapture *> g_current{nullptr};
} // namespace

MessageCapture::MessageCapture()
{
    // Set before the handler is installed, so that the first message to reach the handler already
    // finds the capture.
    g_current.store(this);
    m_previous = qInstallMessageHandler(&MessageCapture::handler);
}

MessageCapture::~MessageCapture()
{
    qInstallMessageHandler(m_previous);
    g_current.store(nullptr);
}

void MessageCapture::handler(QtMsgType type, const QMessageLogContext &context,
                             const QString &message)
{
    MessageCapture *capture = g_current.load();
    if (!capture)
        return;
    // The callback is copied under the lock but called after its release: the mutex is not
    // recursive, so a callback that called messages() or clear() would otherwise deadlock.
    std::function<void(const QString &)> onMessage;
    {
        const QMutexLocker locker(&capture->m_mutex);
        capture->m_messages.append(message);
        onMessage = capture->m_onMessage;
    }
    if (onMessage)
        onMessage(message);
    if (capture->m_previous)
        capture->m_previous(type, context, message);
}

QStringList MessageCapture::messages() const
{
    const QMutexLocker locker(&m_mutex);
    return m_messages;
}

QStringList MessageCapture::messagesStartingWith(const QString &prefix) const
{
    QStringList found;
    for (const QString &message : messages()) {
        if (message.startsWith(prefix))
            found.append(message);
    }
    return found;
}

int MessageCapture::count(const QString &message) const
{
    return int(messages().count(message));
}

void MessageCapture::clear()
{
    const QMutexLocker locker(&m_mutex);
    m_messages.clear();
}

void MessageCapture::setOnMessage(std::function<void(const QString &)> onMessage)
{
    const QMutexLocker locker(&m_mutex);
    m_onMessage = std::move(onMessage);
}

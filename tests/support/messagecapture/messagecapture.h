// Collects the Qt debug messages of the process while it exists (from every thread), so that
// tests can compare exact log lines. Messages still reach the previous handler.
#pragma once

#include <QMutex>
#include <QStringList>

#include <functional>

class MessageCapture
{
public:
    MessageCapture();
    ~MessageCapture();
    MessageCapture(const MessageCapture &) = delete;
    MessageCapture &operator=(const MessageCapture &) = delete;

    QStringList messages() const;
    // The messages that start with prefix.
    QStringList messagesStartingWith(const QString &prefix) const;
    int count(const QString &message) const;
    void clear();
    // Called with every message once it is recorded, on the thread that wrote it; for tests
    // that act at a given moment of the code under test (such as stopping it).
    void setOnMessage(std::function<void(const QString &)> onMessage);

private:
    static void handler(QtMsgType type, const QMessageLogContext &context, const QString &message);

    mutable QMutex m_mutex;
    QStringList m_messages;
    std::function<void(const QString &)> m_onMessage;
    QtMessageHandler m_previous = nullptr;
};

// A TCP listener of another user: a small Python program run as "nobody" by setpriv, which
// listens on an address and port of the caller's choosing (IPv6 ones dual-stack) and counts
// the connections it is offered. Only root can start it: skipReason() says when it cannot be.
#pragma once

#include <QProcess>
#include <QString>

class ForeignListener
{
public:
    // Empty when a listener can be started here; otherwise why not.
    static QString skipReason();

    ForeignListener() = default;
    ForeignListener(const ForeignListener &) = delete;
    ForeignListener &operator=(const ForeignListener &) = delete;
    ~ForeignListener();

    // Listens on address:port (0: any free port) as nobody; false with the reason.
    [[nodiscard]] bool start(const QString &address, quint16 port, QString &error);
    quint16 port() const { return m_port; }
    // The connections accepted so far.
    int connections();

private:
    QProcess m_process;
    quint16 m_port = 0;
    int m_connections = 0;
};

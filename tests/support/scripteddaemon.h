// A stand-in for the helper daemon on a loopback port of its own: it answers /uninstall with a
// task id and /check_status with the next word of a script (the last word repeats), and records
// every request's target and the time of every status request.
#pragma once

#include <QByteArray>
#include <QElapsedTimer>
#include <QList>
#include <QString>
#include <QTcpServer>

class QTcpSocket;

class ScriptedDaemon
{
public:
    ScriptedDaemon(QByteArray taskId, QList<QByteArray> statuses);
    ScriptedDaemon(const ScriptedDaemon &) = delete;
    ScriptedDaemon &operator=(const ScriptedDaemon &) = delete;

    bool isListening() const { return m_server.isListening(); }
    QString baseUrl() const;
    // A loopback address on which nothing listens.
    static QString closedBaseUrl();

    // Request targets ("/uninstall?...") in arrival order.
    QList<QByteArray> targets;
    // Milliseconds since construction at which each status request arrived.
    QList<qint64> statusTimes;
    // Status requests are answered by closing the connection.
    bool hangUpOnStatus = false;
    // The daemon stops listening once it has answered /uninstall.
    bool closeAfterUninstall = false;
    // When above 0, /uninstall is answered with this many bytes of "a", written as the client
    // takes them (so a large answer costs the daemon nothing), with or without a
    // Content-Length.
    qint64 streamedTaskIdBytes = 0;
    bool announceStreamedLength = true;

private:
    void serve(QTcpSocket *socket);
    void stream(QTcpSocket *socket);

    QTcpServer m_server;
    QByteArray m_taskId;
    QList<QByteArray> m_statuses;
    QElapsedTimer m_clock;
};

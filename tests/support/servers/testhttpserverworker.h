// The thread-side half of TestHttpServer: the listening socket, the connections and the script.
#pragma once

#include "testhttpserver.h"

#include <QHash>
#include <QMap>
#include <QMutex>
#include <QObject>
#include <QPointer>

class QTcpServer;
class QTcpSocket;

class TestHttpServerWorker : public QObject
{
    Q_OBJECT
public:
    explicit TestHttpServerWorker(TestHttpServer::Scheme scheme);

    // Run on the worker's thread.
    [[nodiscard]] bool listen(quint16 port, const QHostAddress &address, QString &error);
    void shutDown();
    quint16 port() const;

    // Any thread.
    void setCertificateFiles(const QString &certificatePem, const QString &keyPem);
    void setResource(const QByteArray &path, const TestHttpServer::Resource &resource);
    void queueAnswers(const QByteArray &path, const QList<TestHttpServer::Answer> &answers);
    QList<TestHttpServer::Request> requests() const;
    void clearRequests();
    void clearAnswers();

private:
    void acceptConnections();
    void readRequest(QTcpSocket *socket);
    void respond(QTcpSocket *socket, const TestHttpServer::Request &request);
    void keepSendingFiller(QTcpSocket *socket);
    void trickle(QTcpSocket *socket, const QByteArray &body, int intervalMs);

    TestHttpServer::Scheme m_scheme;
    QTcpServer *m_server = nullptr;
    // Connections whose request is still being read, with what arrived so far.
    QHash<QTcpSocket *, QByteArray> m_pending;
    // Every connection, including stalled and endless ones, for shutDown.
    QList<QPointer<QTcpSocket>> m_open;
    quint16 m_port = 0;

    mutable QMutex m_mutex;
    QString m_certificateFile;
    QString m_keyFile;
    QMap<QByteArray, TestHttpServer::Resource> m_resources;
    QMap<QByteArray, QList<TestHttpServer::Answer>> m_answers;
    QList<TestHttpServer::Request> m_requests;
};

// A loopback HTTP proxy of our own, for tests that must show a request went through a proxy.
//
// It speaks CONNECT (the tunnel an HTTPS request asks for) and absolute-form requests
// ("GET http://host:port/path", how plain HTTP goes through a proxy), and reaches only the
// names it was given a route for: "depot.orlumo.invalid:8443" -> a loopback port. A name this
// machine cannot resolve thus works through the proxy and nowhere else, so a request that
// arrives proves the client used the proxy. It can be told to ask for credentials (407 with
// Proxy-Authenticate, Basic). Every request line is recorded.
//
// The proxy runs on a thread of its own, so a test may block while it keeps forwarding; every
// member may be called from any thread. A plain HTTP connection carries one request (the test
// servers close after each answer).
#pragma once

#include <QByteArray>
#include <QList>
#include <QString>

#include <memory>

class QThread;

class TestProxyServer
{
public:
    TestProxyServer();
    ~TestProxyServer();
    TestProxyServer(const TestProxyServer &) = delete;
    TestProxyServer &operator=(const TestProxyServer &) = delete;

    // Listens on 127.0.0.1 at a free port.
    [[nodiscard]] bool start(QString &error);
    quint16 port() const;
    // "http://127.0.0.1:<port>", as a proxy setting is written.
    QString url() const;

    // Requests for hostAndPort ("name:port", lower case; port 80 when an absolute URL has none)
    // go to 127.0.0.1:loopbackPort. Any other name is answered 502.
    void addRoute(const QByteArray &hostAndPort, quint16 loopbackPort);
    // Not empty ("user:password"): a request without these Basic credentials in
    // Proxy-Authorization is answered 407 with a Basic challenge. Empty: none are asked for.
    void setCredentials(const QByteArray &userAndPassword);

    // The request lines received, such as "CONNECT depot.orlumo.invalid:8443 HTTP/1.1".
    QList<QByteArray> requestLines() const;
    void clearRequests();

private:
    std::unique_ptr<QThread> m_thread;
    class Worker;
    Worker *m_worker = nullptr;
};

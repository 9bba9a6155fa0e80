// A scriptable loopback HTTP/HTTPS server for the faults a real web server will not make.
//
// Resources are byte arrays served at a path with ETag/Last-Modified and Range semantics of
// your choice; each request to a path may take the next queued Answer, which can override the
// status, cut the connection, stall, lie about the length and more. Every request is recorded
// with its headers. The server runs on a thread of its own, so a test may block (wait for a
// process, hash a file) while it keeps answering; every member may be called from any thread.
#pragma once

#include <QByteArray>
#include <QHostAddress>
#include <QList>
#include <QPair>
#include <QString>

#include <memory>

class TestHttpServerWorker;
class QThread;

class TestHttpServer
{
public:
    enum class Scheme { Http, Https };

    // How a resource answers a request with a Range header.
    enum class RangeMode {
        Honour, // 206 with Content-Range; 416 past the end; 200 when If-Range does not match
        Ignore, // always 200 with the whole body
    };

    struct Resource
    {
        QByteArray body;
        QByteArray etag;         // sent as ETag when not empty (give the quotes: "\"v1\"")
        QByteArray lastModified; // sent as Last-Modified when not empty
        QByteArray contentType = "application/octet-stream";
        RangeMode rangeMode = RangeMode::Honour;
        bool unknownTotal = false; // Content-Range ends in "/*" instead of the size

        static Resource of(const QByteArray &body, const QByteArray &etag = QByteArray(),
                           const QByteArray &lastModified = QByteArray())
        {
            Resource resource;
            resource.body = body;
            resource.etag = etag;
            resource.lastModified = lastModified;
            return resource;
        }
    };

    // What one request is answered with. The default serves the resource as it is.
    struct Answer
    {
        int status = 0;              // not 0: answer this status with a short text body
        qint64 dropAfter = -1;       // close the connection after this many body bytes
        qint64 stallAfter = -1;      // send this many body bytes, then nothing, never closing
        qint64 announcedLength = -1; // Content-Length to announce instead of the true one
        bool omitLength = false;     // no Content-Length: the body ends with the connection
        QByteArray otherBody;        // sent instead of the resource (headers unchanged)
        bool replaceBody = false;    // otherBody applies (it may be empty)
        bool closeInHeader = false;  // send half a status line and header, then close
        bool endless = false;        // after the body, keep sending filler forever
        qint64 partialFrom = -1;     // 206 with the resource from this byte, whatever was asked
        int trickleMs = 0;           // not 0: send the body one byte every trickleMs
        QList<QPair<QByteArray, QByteArray>> headers; // extra or replacing headers

        static Answer withStatus(int code) { return make(&Answer::status, code); }
        static Answer droppingAfter(qint64 bytes) { return make(&Answer::dropAfter, bytes); }
        static Answer stallingAfter(qint64 bytes) { return make(&Answer::stallAfter, bytes); }
        static Answer partialFromByte(qint64 first) { return make(&Answer::partialFrom, first); }
        static Answer trickling(int intervalMs) { return make(&Answer::trickleMs, intervalMs); }
        // A redirect with this status to location.
        static Answer redirecting(int status, const QByteArray &location)
        {
            Answer answer = withStatus(status);
            answer.headers.append({QByteArray("Location"), location});
            return answer;
        }

    private:
        template <typename Field, typename Value>
        static Answer make(Field Answer::*field, Value value)
        {
            Answer answer;
            answer.*field = value;
            return answer;
        }
    };

    struct Request
    {
        QByteArray method;
        QByteArray path; // with the query, as sent
        QList<QPair<QByteArray, QByteArray>> headers;
        QByteArray body;
        qint64 receivedAt = 0; // milliseconds since the epoch
        // The first header of that name (case-insensitive), empty when absent.
        QByteArray header(const QByteArray &name) const;
        bool hasHeader(const QByteArray &name) const;
    };

    explicit TestHttpServer(Scheme scheme = Scheme::Http);
    ~TestHttpServer();
    TestHttpServer(const TestHttpServer &) = delete;
    TestHttpServer &operator=(const TestHttpServer &) = delete;

    // Listens on 127.0.0.1 (or the given IPv4 address of this machine) at a free port (or the
    // given one). HTTPS uses the demo depot's server certificate for 127.0.0.1/localhost,
    // issued by the CA the launcher trusts in tests.
    [[nodiscard]] bool start(QString &error, quint16 port = 0,
                             const QHostAddress &address = QHostAddress(QHostAddress::LocalHost));
    quint16 port() const;
    // "http://<address>:<port>" or "https://...", followed by path.
    QString url(const QString &path) const;

    // Certificate and key files the HTTPS server uses; call before start. By default the demo
    // depot's server.pem and server.key of the build folder.
    void setCertificateFiles(const QString &certificatePem, const QString &keyPem);

    void setResource(const QByteArray &path, const Resource &resource);
    // The answers the next requests to path take, one per request; afterwards the resource is
    // served as it is (404 when there is none).
    void queueAnswers(const QByteArray &path, const QList<Answer> &answers);
    // Convenience: the next request to path gets answer.
    void queueAnswer(const QByteArray &path, const Answer &answer) { queueAnswers(path, {answer}); }

    QList<Request> requests() const;
    int requestCount(const QByteArray &path) const;
    void clearRequests();
    // Forgets the answers still queued for every path.
    void clearAnswers();

    static QString demoDepotFolder();
    // Makes a self-signed certificate for 127.0.0.1 that nobody trusts, with the openssl tool,
    // as folder/untrusted.pem and folder/untrusted.key.
    [[nodiscard]] static bool makeUntrustedCertificate(const QString &folder, QString &certificate,
                                                       QString &key, QString &error);
    // Makes a certificate for hostName (a name, or an address of this machine), issued by the
    // demo CA the launcher trusts in tests, as folder/<hostName>.pem and folder/<hostName>.key
    // (for a name only a proxy can reach, or a server on an outside address).
    [[nodiscard]] static bool makeCertificateFor(const QString &hostName, const QString &folder,
                                                 QString &certificate, QString &key,
                                                 QString &error);
    // An IPv4 address of this machine besides the loopback (for a server that a request does
    // not count as local); null when it has none.
    static QHostAddress outsideAddress();

private:
    std::unique_ptr<QThread> m_thread;
    TestHttpServerWorker *m_worker = nullptr;
    Scheme m_scheme;
    QHostAddress m_address{QHostAddress::LocalHost};
};

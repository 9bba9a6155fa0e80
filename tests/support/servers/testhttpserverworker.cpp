/*
 * Answers one HTTP request per connection, over plain TCP or TLS, in the way a test has scripted.
 * acceptConnections gives each new socket a buffer in m_pending, readRequest fills it until head
 * and body are complete, and respond then records the request, takes the next queued answer for
 * its path and sends it. The script, the certificate paths and the request log are shared with
 * other threads and guarded by m_mutex; sockets, m_pending and m_open belong to the worker's
 * thread and have no lock. listen has to succeed before anything is served, and shutDown drops
 * connections that a stalled or endless answer left open.
 */
#include "testhttpserverworker.h"

#include <QDateTime>
#include <QFile>
#include <QHostAddress>
#include <QMutexLocker>
#include <QSslCertificate>
#include <QSslConfiguration>
#include <QSslKey>
#include <QSslServer>
#include <QSslSocket>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>

#include <memory>

namespace {

using Resource = TestHttpServer::Resource;
using Answer = TestHttpServer::Answer;
using Request = TestHttpServer::Request;

// Headers larger than this end the connection: the clients under test never send them.
constexpr qsizetype maxHeaderSize = 64 * 1024;
// Both the low mark and the block size in keepSendingFiller: a block is added only while less than
// this is waiting, so filler never lifts the write buffer to 512 KiB.
constexpr qint64 fillerBlock = 256 * 1024;

// Used in the status line and, with a newline, as the body of status-only answers. A code not
// listed still gets a phrase: 418 is sent as "HTTP/1.1 418 Status".
QByteArray reasonPhrase(int status)
{
    switch (status) {
    case 200:
        return "OK";
    case 206:
        return "Partial Content";
    case 301:
        return "Moved Permanently";
    case 302:
        return "Found";
    case 307:
        return "Temporary Redirect";
    case 308:
        return "Permanent Redirect";
    case 400:
        return "Bad Request";
    case 403:
        return "Forbidden";
    case 404:
        return "Not Found";
    case 416:
        return "Range Not Satisfiable";
    case 500:
        return "Internal Server Error";
    case 503:
        return "Service Unavailable";
    default:
        return "Status";
    }
}

// The first offset of "bytes=N-" or "bytes=N-M"; -1 for anything else.
qint64 rangeStart(const QByteArray &range)
{
    if (!range.startsWith("bytes="))
        return -1;
    const QByteArray rangeSpec = range.mid(6).trimmed();
    const int dash = rangeSpec.indexOf('-');
    // A dash at 0 is a suffix range such as "bytes=-500". It yields -1 like a missing dash, so
    // respond serves the whole body.
    if (dash <= 0)
        return -1;
    bool ok = false;
    const qint64 start = rangeSpec.left(dash).toLongLong(&ok);
    return ok && start >= 0 ? start : -1;
}

// Expects the head without its closing blank line. Splitting at '\n' and trimming each line also
// removes the '\r'. Fails only when the first line has fewer than two words; the HTTP version is
// not looked at.
bool parseRequest(const QByteArray &head, Request &request)
{
    const QList<QByteArray> lines = head.split('\n');
    if (lines.isEmpty())
        return false;
    const QList<QByteArray> first = lines.first().trimmed().split(' ');
    if (first.size() < 2)
        return false;
    request.method = first.at(0);
    request.path = first.at(1);
    for (qsizetype i = 1; i < lines.size(); ++i) {
        const QByteArray line = lines.at(i).trimmed();
        const int colon = line.indexOf(':');
        // A line without a colon, or with nothing before it, is skipped rather than failing the
        // request. Repeated headers are all kept, in the order sent.
        if (colon <= 0)
            continue;
        request.headers.append({line.left(colon).trimmed(), line.mid(colon + 1).trimmed()});
    }
    return true;
}

// Replaces the value of the first header with this name, ignoring case and keeping its place and
// spelling, or appends a new one. Thus "content-length" in an answer changes the existing
// Content-Length instead of adding a second.
void setHeader(QList<QPair<QByteArray, QByteArray>> &headers, const QByteArray &name,
               const QByteArray &value)
{
    for (auto &header : headers) {
        if (header.first.compare(name, Qt::CaseInsensitive) == 0) {
            header.second = value;
            return;
        }
    }
    headers.append({name, value});
}

} // namespace

TestHttpServerWorker::TestHttpServerWorker(TestHttpServer::Scheme scheme)
    : m_scheme(scheme),
      m_certificateFile(TestHttpServer::demoDepotFolder() + QStringLiteral("/server.pem")),
      m_keyFile(TestHttpServer::demoDepotFolder() + QStringLiteral("/server.key"))
{
}

bool TestHttpServerWorker::listen(quint16 port, const QHostAddress &address, QString &error)
{
    if (m_scheme == TestHttpServer::Scheme::Https) {
        QString certificateFile;
        QString keyFile;
        {
            // The paths may be set from another thread, so they are copied under the lock; the
            // files are read after it is released.
            const QMutexLocker locker(&m_mutex);
            certificateFile = m_certificateFile;
            keyFile = m_keyFile;
        }
        const QList<QSslCertificate> chain = QSslCertificate::fromPath(certificateFile);
        QFile keyIn(keyFile);
        if (chain.isEmpty() || !keyIn.open(QIODevice::ReadOnly)) {
            error = QStringLiteral("cannot read %1 or %2").arg(certificateFile, keyFile);
            return false;
        }
        // Only an RSA key in PEM form is accepted; anything else gives a null key and ends in the
        // error below.
        const QSslKey key(&keyIn, QSsl::Rsa);
        if (key.isNull()) {
            error = QStringLiteral("cannot read the key %1").arg(keyFile);
            return false;
        }
        auto *server = new QSslServer(this);
        QSslConfiguration configuration = QSslConfiguration::defaultConfiguration();
        configuration.setLocalCertificateChain(chain);
        configuration.setPrivateKey(key);
        // Clients are not asked for a certificate of their own.
        configuration.setPeerVerifyMode(QSslSocket::VerifyNone);
        server->setSslConfiguration(configuration);
        m_server = server;
    } else {
        m_server = new QTcpServer(this);
    }
    // QSslServer puts a connection in the queue only after the TLS handshake, and this signal
    // follows that step, so acceptConnections gets sockets that are ready for HTTP.
    connect(m_server, &QTcpServer::pendingConnectionAvailable, this,
            &TestHttpServerWorker::acceptConnections);
    if (!m_server->listen(address, port)) {
        error = m_server->errorString();
        return false;
    }
    // With port 0 the system picks the port, so the real number is known only after listening.
    m_port = m_server->serverPort();
    return true;
}

// Stops accepting first, so that no new socket joins m_open while it is walked. Sockets that have
// already been deleted show up as null pointers there.
void TestHttpServerWorker::shutDown()
{
    if (m_server)
        m_server->close();
    m_pending.clear();
    for (const QPointer<QTcpSocket> &socket : std::as_const(m_open)) {
        if (!socket)
            continue;
        // abort() emits disconnected; cutting the links to this worker first keeps its handlers
        // from running during the shutdown.
        socket->disconnect(this);
        socket->abort();
        socket->deleteLater();
    }
    m_open.clear();
}

quint16 TestHttpServerWorker::port() const
{
    return m_port;
}

void TestHttpServerWorker::setCertificateFiles(const QString &certificatePem, const QString &keyPem)
{
    const QMutexLocker locker(&m_mutex);
    m_certificateFile = certificatePem;
    m_keyFile = keyPem;
}

// Replaces an earlier resource at the same path. An answer already being sent is unaffected, since
// respond works on its own copy.
void TestHttpServerWorker::setResource(const QByteArray &path, const Resource &resource)
{
    const QMutexLocker locker(&m_mutex);
    m_resources.insert(path, resource);
}

void TestHttpServerWorker::queueAnswers(const QByteArray &path, const QList<Answer> &answers)
{
    const QMutexLocker locker(&m_mutex);
    // New answers go behind those still waiting for the path.
    m_answers[path] += answers;
}

QList<Request> TestHttpServerWorker::requests() const
{
    const QMutexLocker locker(&m_mutex);
    return m_requests;
}

void TestHttpServerWorker::clearRequests()
{
    const QMutexLocker locker(&m_mutex);
    m_requests.clear();
}

void TestHttpServerWorker::clearAnswers()
{
    const QMutexLocker locker(&m_mutex);
    m_answers.clear();
}

void TestHttpServerWorker::acceptConnections()
{
    while (QTcpSocket *socket = m_server->nextPendingConnection()) {
        // The buffer must exist before any read: readRequest ignores a socket that has no entry in
        // m_pending.
        m_pending.insert(socket, QByteArray());
        // Drops the entries of sockets deleted since, so the list does not grow with every
        // connection served.
        m_open.removeAll(nullptr);
        m_open.append(socket);
        connect(socket, &QTcpSocket::readyRead, this, [this, socket]() { readRequest(socket); });
        // Covers a client that leaves before its request is complete; readRequest replaces this
        // handler once it is.
        connect(socket, &QTcpSocket::disconnected, this, [this, socket]() {
            m_pending.remove(socket);
            socket->deleteLater();
        });
        // Bytes that came in before readyRead was connected may not be signalled again, so they
        // are read now.
        if (socket->bytesAvailable() > 0)
            readRequest(socket);
    }
}

// Runs for each chunk that arrives. Returning early without an abort means waiting for more; the
// buffer keeps what has come so far.
void TestHttpServerWorker::readRequest(QTcpSocket *socket)
{
    auto it = m_pending.find(socket);
    if (it == m_pending.end())
        return;
    it.value() += socket->readAll();
    QByteArray &buffer = it.value();
    const qsizetype headEnd = buffer.indexOf("\r\n\r\n");
    if (headEnd < 0) {
        // The limit is tested only while the end of the head has not been found, so it does not
        // restrict the body.
        if (buffer.size() > maxHeaderSize)
            socket->abort();
        return;
    }
    Request request;
    if (!parseRequest(buffer.left(headEnd), request)) {
        socket->abort();
        return;
    }
    // A missing or unreadable length counts as 0, and the request is then complete at the end of
    // its head.
    const qint64 bodyLength = request.header("Content-Length").toLongLong();
    // The 4 is the blank line's "\r\n\r\n": a 50-byte head with a 10-byte body needs 64 bytes.
    if (buffer.size() < headEnd + 4 + bodyLength)
        return;
    request.body = buffer.mid(headEnd + 4, bodyLength);
    request.receivedAt = QDateTime::currentMSecsSinceEpoch();
    // One request per connection: every answer says "Connection: close".
    m_pending.erase(it);
    // This also removes the handler that deletes the socket, so the next line connects deletion
    // again. Later bytes from the client are no longer read.
    socket->disconnect(this, nullptr);
    connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
    respond(socket, request);
}

// When an answer sets several faults, the order of the checks decides: closeInHeader, then
// stallAfter, dropAfter, trickleMs and endless.
void TestHttpServerWorker::respond(QTcpSocket *socket, const Request &request)
{
    Answer answer;
    Resource resource;
    bool haveResource = false;
    {
        // Recording the request and taking its answer happen under one lock. Sending works on
        // copies, so other threads can change the script meanwhile.
        const QMutexLocker locker(&m_mutex);
        m_requests.append(request);
        const QByteArray path = request.path;
        auto queued = m_answers.find(path);
        if (queued != m_answers.end() && !queued->isEmpty())
            answer = queued->takeFirst();
        const auto found = m_resources.constFind(path);
        haveResource = found != m_resources.constEnd();
        if (haveResource)
            resource = found.value();
    }

    if (answer.closeInHeader) {
        // Stops in the middle of a header name. disconnectFromHost sends what is buffered before
        // it closes.
        socket->write("HTTP/1.1 200 OK\r\nContent-Len");
        socket->disconnectFromHost();
        return;
    }

    int status = 200;
    QByteArray body;
    QList<QPair<QByteArray, QByteArray>> headers;
    if (answer.status != 0 || !haveResource) {
        status = answer.status != 0 ? answer.status : 404;
        body = reasonPhrase(status) + "\n";
        if (status == 416 && haveResource)
            headers.append(
                {"Content-Range", "bytes */" + QByteArray::number(resource.body.size())});
    } else {
        const qint64 size = resource.body.size();
        body = resource.body;
        const QByteArray ifRange = request.header("If-Range");
        // Without If-Range the range applies. With one, it must equal the ETag or the date byte
        // for byte, or the whole body goes out as 200.
        const bool validatorMatches =
            ifRange.isEmpty() || ifRange == resource.etag || ifRange == resource.lastModified;
        const qint64 start = rangeStart(request.header("Range"));
        // Wins over Range and If-Range alike. For a 10-byte resource and partialFrom 4 the header
        // reads "bytes 4-9/10" and six bytes follow.
        if (answer.partialFrom >= 0) {
            status = 206;
            body = resource.body.mid(answer.partialFrom);
            headers.append({"Content-Range", "bytes " + QByteArray::number(answer.partialFrom) +
                                                 "-" + QByteArray::number(size - 1) + "/" +
                                                 QByteArray::number(size)});
        } else if (resource.rangeMode == TestHttpServer::RangeMode::Honour && start >= 0 &&
                   validatorMatches) {
            // Offsets start at 0, so a start equal to the size is already past the end; an empty
            // resource answers 416 to every start.
            if (start >= size) {
                status = 416;
                body = reasonPhrase(status) + "\n";
                headers.append({"Content-Range", "bytes */" + QByteArray::number(size)});
            } else {
                status = 206;
                body = resource.body.mid(start);
                const QByteArray total =
                    resource.unknownTotal ? QByteArray("*") : QByteArray::number(size);
                headers.append({"Content-Range", "bytes " + QByteArray::number(start) + "-" +
                                                     QByteArray::number(size - 1) + "/" + total});
            }
        }
        if (!resource.etag.isEmpty())
            headers.append({"ETag", resource.etag});
        if (!resource.lastModified.isEmpty())
            headers.append({"Last-Modified", resource.lastModified});
        headers.append({"Content-Type", resource.contentType});
        headers.append({QByteArray("Accept-Ranges"), QByteArray("bytes")});
    }
    // Comes after the status and Content-Range were derived from the resource, which stay as they
    // are, but before Content-Length, which follows the new body.
    if (answer.replaceBody)
        body = answer.otherBody;
    // An endless body has no length unless the answer announces one (a body longer than said).
    if (!answer.omitLength && (!answer.endless || answer.announcedLength >= 0)) {
        const qint64 announced = answer.announcedLength >= 0 ? answer.announcedLength : body.size();
        // Set before the extra headers, so that a test can replace it too.
        headers.prepend({"Content-Length", QByteArray::number(announced)});
    }
    headers.append({QByteArray("Connection"), QByteArray("close")});
    // Applied last, so the answer's headers override any set above.
    for (const auto &[name, value] : answer.headers)
        setHeader(headers, name, value);

    QByteArray head =
        "HTTP/1.1 " + QByteArray::number(status) + " " + reasonPhrase(status) + "\r\n";
    for (const auto &[name, value] : headers)
        head += name + ": " + value + "\r\n";
    head += "\r\n";
    socket->write(head);

    if (answer.stallAfter >= 0) {
        // Keep the connection open and silent; shutDown or the client ends it.
        socket->write(body.left(answer.stallAfter));
        return;
    }
    // Content-Length still tells the full size: dropping after 4 of 10 bytes announces 10 and
    // delivers 4. A count beyond the body sends all of it.
    if (answer.dropAfter >= 0) {
        socket->write(body.left(answer.dropAfter));
        socket->disconnectFromHost();
        return;
    }
    if (answer.trickleMs > 0) {
        trickle(socket, body, answer.trickleMs);
        return;
    }
    socket->write(body);
    if (answer.endless) {
        // Queued: an encrypting socket reports bytes written from inside write(), which would
        // recurse here without ever returning to the event loop that sends them.
        connect(
            socket, &QTcpSocket::bytesWritten, this,
            [this, socket]() { keepSendingFiller(socket); }, Qt::QueuedConnection);
        // Puts the first block behind the body; after that, each report of written bytes asks for
        // more.
        keepSendingFiller(socket);
        return;
    }
    socket->disconnectFromHost();
}

// Returns at once; the timer does the sending. A 3-byte body takes four ticks, three for the bytes
// and one to close, and an empty body closes on the first.
void TestHttpServerWorker::trickle(QTcpSocket *socket, const QByteArray &body, int intervalMs)
{
    // As a child of the socket the timer goes when the socket is deleted, so it cannot fire for
    // one that is gone.
    auto *timer = new QTimer(socket);
    auto sent = std::make_shared<qsizetype>(0);
    connect(timer, &QTimer::timeout, socket, [socket, timer, body, sent]() {
        if (*sent >= body.size()) {
            timer->stop();
            socket->disconnectFromHost();
            return;
        }
        socket->write(body.mid(*sent, 1));
        ++*sent;
    });
    timer->start(intervalMs);
}

void TestHttpServerWorker::keepSendingFiller(QTcpSocket *socket)
{
    // The call is queued and may arrive after the client has left.
    if (socket->state() != QAbstractSocket::ConnectedState)
        return;
    // A client that stops reading leaves the buffer full, and nothing is added until it drains.
    if (socket->bytesToWrite() < fillerBlock)
        socket->write(QByteArray(fillerBlock, 'x'));
}

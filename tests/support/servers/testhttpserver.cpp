/*
 * Gives tests an HTTP or HTTPS server that runs in a thread of its own, so it can answer while the
 * test's thread is blocked. The object itself is a front: listening and shutting down are carried
 * out in the worker's thread while the caller waits, and the other calls go directly to the worker
 * on the caller's thread. Separate static helpers make certificates with the openssl command and
 * find a non-loopback address.
 */
#include "testhttpserver.h"

#include "testhttpserverworker.h"

#include <QMetaObject>
#include <QNetworkInterface>
#include <QProcess>
#include <QThread>

namespace {

bool runOpenssl(const QStringList &arguments, QString &error)
{
    QProcess openssl;
    openssl.setProcessChannelMode(QProcess::MergedChannels);
    openssl.start(QStringLiteral("openssl"), arguments);
    // waitForFinished is also false when openssl could not be started or takes over 30 seconds.
    // The exit status is checked before the code, because the code means nothing after a crash.
    if (!openssl.waitForFinished(30000) || openssl.exitStatus() != QProcess::NormalExit ||
        openssl.exitCode() != 0) {
        error = QStringLiteral("openssl failed: %1").arg(QString::fromLocal8Bit(openssl.readAll()));
        return false;
    }
    return true;
}

} // namespace

// Names compare without regard to case and the first match wins. A missing header and an empty one
// both give an empty value; hasHeader tells them apart.
QByteArray TestHttpServer::Request::header(const QByteArray &name) const
{
    for (const auto &[key, value] : headers) {
        if (key.compare(name, Qt::CaseInsensitive) == 0)
            return value;
    }
    return {};
}

bool TestHttpServer::Request::hasHeader(const QByteArray &name) const
{
    for (const auto &header : headers) {
        if (header.first.compare(name, Qt::CaseInsensitive) == 0)
            return true;
    }
    return false;
}

TestHttpServer::TestHttpServer(Scheme scheme)
    : m_thread(std::make_unique<QThread>()), m_worker(new TestHttpServerWorker(scheme)),
      m_scheme(scheme)
{
    m_thread->setObjectName(QStringLiteral("TestHttpServer"));
    m_worker->moveToThread(m_thread.get());
    // The worker is deleted in its own thread when that thread's event loop ends, so the
    // destructor does not delete it.
    QObject::connect(m_thread.get(), &QThread::finished, m_worker, &QObject::deleteLater);
    m_thread->start();
}

TestHttpServer::~TestHttpServer()
{
    // Must come before quit(): once the event loop has ended, nothing would take the queued call
    // and this would block for ever.
    QMetaObject::invokeMethod(
        m_worker, [worker = m_worker]() { worker->shutDown(); }, Qt::BlockingQueuedConnection);
    m_thread->quit();
    // The thread has to be finished before m_thread is destroyed.
    m_thread->wait();
}

bool TestHttpServer::start(QString &error, quint16 port, const QHostAddress &address)
{
    bool ok = false;
    // Kept for url(), which names the address the server was asked to listen on.
    m_address = address;
    // The lambda may refer to the caller's local variables because the call blocks until it has
    // run. Calling start from the worker's own thread would deadlock.
    QMetaObject::invokeMethod(
        m_worker, [&]() { ok = m_worker->listen(port, address, error); },
        Qt::BlockingQueuedConnection);
    return ok;
}

quint16 TestHttpServer::port() const
{
    return m_worker->port();
}

QString TestHttpServer::url(const QString &path) const
{
    return QStringLiteral("%1://%2:%3%4")
        .arg(m_scheme == Scheme::Https ? "https" : "http", m_address.toString())
        .arg(port())
        .arg(path);
}

void TestHttpServer::setCertificateFiles(const QString &certificatePem, const QString &keyPem)
{
    m_worker->setCertificateFiles(certificatePem, keyPem);
}

void TestHttpServer::setResource(const QByteArray &path, const Resource &resource)
{
    m_worker->setResource(path, resource);
}

void TestHttpServer::queueAnswers(const QByteArray &path, const QList<Answer> &answers)
{
    m_worker->queueAnswers(path, answers);
}

QList<TestHttpServer::Request> TestHttpServer::requests() const
{
    return m_worker->requests();
}

// Counts over the list that requests() returns, comparing the whole path: "/a" does not count
// "/a/b".
int TestHttpServer::requestCount(const QByteArray &path) const
{
    int count = 0;
    for (const Request &request : requests()) {
        if (request.path == path)
            ++count;
    }
    return count;
}

void TestHttpServer::clearRequests()
{
    m_worker->clearRequests();
}

void TestHttpServer::clearAnswers()
{
    m_worker->clearAnswers();
}

QString TestHttpServer::demoDepotFolder()
{
    // The macro has to be defined by the build as a quoted string, since QStringLiteral takes only
    // a literal.
    return QStringLiteral(ORLUMO_DEMO_DEPOT_DIR);
}

bool TestHttpServer::makeUntrustedCertificate(const QString &folder, QString &certificate,
                                              QString &key, QString &error)
{
    certificate = folder + QStringLiteral("/untrusted.pem");
    key = folder + QStringLiteral("/untrusted.key");
    return runOpenssl({"req", "-x509", "-newkey", "rsa:2048", "-nodes", "-days", "2", "-subj",
                       "/CN=127.0.0.1", "-addext", "subjectAltName=IP:127.0.0.1,DNS:localhost",
                       "-keyout", key, "-out", certificate},
                      error);
}

// Unlike the untrusted certificate, this one is signed with the demo depot's CA, so ca.pem and
// ca.key must exist in that folder. A client that trusts the CA accepts it for hostName alone.
bool TestHttpServer::makeCertificateFor(const QString &hostName, const QString &folder,
                                        QString &certificate, QString &key, QString &error)
{
    certificate = folder + QLatin1Char('/') + hostName + QStringLiteral(".pem");
    key = folder + QLatin1Char('/') + hostName + QStringLiteral(".key");
    const QString ca = demoDepotFolder() + QStringLiteral("/ca");
    // One step from the request to the issued certificate; the serial is random, so the CA's
    // serial file in the build folder is not written.
    const QString subject = QStringLiteral("/CN=") + hostName;
    const QString alternativeName = QStringLiteral("subjectAltName=") +
                                    (QHostAddress(hostName).isNull() ? "DNS:" : "IP:") + hostName;
    const QString caCertificate = ca + QStringLiteral(".pem");
    const QString caKey = ca + QStringLiteral(".key");
    QStringList arguments = QStringLiteral("req -x509 -newkey rsa:2048 -nodes -days 2 -addext "
                                           "basicConstraints=CA:FALSE -addext "
                                           "extendedKeyUsage=serverAuth")
                                .split(QLatin1Char(' '));
    // These are added one by one, not through the split above, so a folder name with a space stays
    // one argument.
    arguments << "-subj" << subject << "-addext" << alternativeName << "-CA" << caCertificate
              << "-CAkey" << caKey << "-keyout" << key << "-out" << certificate;
    return runOpenssl(arguments, error);
}

// Gives the first IPv4 address that is neither loopback nor link-local (169.254.x.x). On a machine
// without one the result is a null address, which callers have to check for.
QHostAddress TestHttpServer::outsideAddress()
{
    for (const QHostAddress &address : QNetworkInterface::allAddresses()) {
        if (address.protocol() == QAbstractSocket::IPv4Protocol && !address.isLoopback() &&
            !address.isLinkLocal())
            return address;
    }
    return {};
}

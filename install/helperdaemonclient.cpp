/*
 * Asks a local service to remove a product and follows the task on the event loop until a closing
 * signal goes out. launchUninstallerProxy checks who listens on the port and sends the request,
 * onUninstallReply keeps the returned identifier, and then pollLater, checkTaskStatus and
 * onStatusReply take turns until the status is an end. readAnswer and failTask emit the closing
 * signal themselves, so their callers must return without emitting another. The identifier, the
 * clock and the started flag describe a single task, so a second launch before the first has ended
 * would overwrite them.
 */
#include "install/helperdaemonclient.h"

#include "platform/socketpeer.h"
#include "support/supportlink.h"

#include <orlumo/buildconfig.h>

#include <QDebug>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QRegularExpression>
#include <QTimer>
#include <QUrl>

namespace {

constexpr int requestTimeoutMs = 5000;
constexpr int pollIntervalMs = 500;

// Errors that mean nobody is listening (or the daemon went away mid-request).
bool daemonLooksAbsent(QNetworkReply::NetworkError error)
{
    // OperationCanceledError is also what an expired transfer timeout gives, so a daemon that
    // accepts the connection but stays silent for 5 seconds counts as absent.
    return error == QNetworkReply::ConnectionRefusedError ||
           error == QNetworkReply::RemoteHostClosedError ||
           error == QNetworkReply::OperationCanceledError;
}

QNetworkRequest daemonRequest(const QUrl &url)
{
    QNetworkRequest request(url);
    request.setTransferTimeout(requestTimeoutMs);
    return request;
}

QString strictlyEncoded(const QString &value)
{
    // Encodes everything but letters, digits, "-", ".", "_" and "~", so "A/B 1" becomes
    // "A%2FB%201". The result is plain ASCII, which makes the Latin-1 conversion lossless.
    return QString::fromLatin1(QUrl::toPercentEncoding(value));
}

// Stops a reply whose body grows past the cap, announced or not; the reply then ends with
// "tooLong" set.
QNetworkReply *capped(QNetworkReply *reply)
{
    const auto check = [reply] {
        // Without a Content-Length header this is 0 and only the received bytes count. Nothing
        // reads the body before the reply ends, so bytesAvailable is the total so far. An
        // announced 5000 bytes stops the reply at its headers; exactly 4096 passes.
        const qint64 announced = reply->header(QNetworkRequest::ContentLengthHeader).toLongLong();
        if (reply->bytesAvailable() > HelperDaemonClient::maxAnswerBytes ||
            announced > HelperDaemonClient::maxAnswerBytes) {
            // Set before abort, because ending the reply leads to readAnswer, which tells an
            // overlong answer from an absent daemon by this property.
            reply->setProperty("tooLong", true);
            reply->abort();
        }
    };
    QObject::connect(reply, &QNetworkReply::metaDataChanged, reply, check);
    QObject::connect(reply, &QNetworkReply::readyRead, reply, check);
    return reply;
}

// A task identifier as daemons make them: letters, digits, "-", "_" and ".", at most 128; a
// line end after it is not part of it.
bool looksLikeTaskId(QString &text)
{
    // Trims the caller's own string, so "abc-1" followed by a line end is stored and sent back as
    // "abc-1". An empty answer fails the pattern, which wants at least one character.
    while (text.endsWith(QLatin1Char('\n')) || text.endsWith(QLatin1Char('\r')))
        text.chop(1);
    static const QRegularExpression pattern(QStringLiteral("\\A[A-Za-z0-9_.-]{1,128}\\z"));
    return pattern.match(text).hasMatch();
}

} // namespace

QString helperDaemonQueryValue(const QString &value)
{
    QString encoded;
    encoded.reserve(value.size());
    // One pass over the input, so the "%" of an escape just written is not escaped again:
    // "/Users/a b&c" becomes "/Users/a%20b%26c". Surrogate pairs go through unchanged, one half at
    // a time.
    for (const QChar c : value) {
        switch (c.unicode()) {
        case '%':
            encoded += QLatin1String("%25");
            break;
        case '&':
            encoded += QLatin1String("%26");
            break;
        case '#':
            encoded += QLatin1String("%23");
            break;
        case '+':
            encoded += QLatin1String("%2B");
            break;
        case ' ':
            encoded += QLatin1String("%20");
            break;
        default:
            encoded += c;
        }
    }
    return encoded;
}

HelperDaemonClient::HelperDaemonClient(const QString &taskLabel, QObject *parent,
                                       const QString &baseUrl)
    : QObject(parent), m_taskLabel(taskLabel), m_baseUrl(baseUrl),
      m_daemonUserId(BuildConfig::helperDaemonUserId),
      m_statusNetworkManager(new QNetworkAccessManager(this))
{
}

bool HelperDaemonClient::daemonIsGenuine()
{
    // The first answer is kept for the life of the client; setBaseUrl and setDaemonUserId do not
    // reset it, so they have to be called before the first launch.
    if (m_daemonGenuine)
        return *m_daemonGenuine;
    // Any local program could take the port first and report removals it never made; the
    // daemon itself runs as root.
    const QUrl url(m_baseUrl, QUrl::TolerantMode);
    qint64 listener = -1;
    int errorNumber = 0;
    if (url.host() != QLatin1String("127.0.0.1") ||
        !platform::loopbackListenerUserId(quint16(url.port(80)), listener, errorNumber)) {
        // Nothing there (or no loopback address to check): the request fails on its own.
        m_daemonGenuine = true;
        return true;
    }
    m_daemonGenuine = listener == m_daemonUserId;
    if (!*m_daemonGenuine)
        qDebug() << "The helper daemon's port is served by a process of uid " << listener
                 << ", not " << m_daemonUserId << ", taking the daemon as not running";
    return *m_daemonGenuine;
}

QUrl HelperDaemonClient::daemonUrl(const QString &pathAndQuery) const
{
    return QUrl(m_baseUrl + pathAndQuery, QUrl::TolerantMode);
}

void HelperDaemonClient::launchUninstallerProxy(const QString &productId,
                                                const QString &installerType,
                                                const QString &keyPathCode,
                                                const QString &productInfoPath)
{
    m_operationIsInstall = false;
    // The deadline runs from here, so the time the uninstall request itself takes counts towards
    // it.
    m_taskClock.start();
    qDebug() << "Uninstalling " << productId;
    if (!daemonIsGenuine()) {
        qDebug() << "launchUninstallerProxy, Most likely daemon helper is not running, trying "
                    "to restart";
        // Later, like a refused connection: the caller may start the next request from it.
        QTimer::singleShot(0, this,
                           [this] { Q_EMIT installerFinished(false, unexpectedErrorText()); });
        return;
    }

    // The values go in through one arg call, which replaces the markers in a single pass. Chained
    // calls would take the "%20" of an encoded value such as "A%20B" for a marker of their own.
    const QString query =
        QStringLiteral("/uninstall?productid=%1&username=%2&homefolder=%3&sessionid=%4"
                       "&installertype=%5&keypathcode=%6&productinfopath=%7")
            .arg(strictlyEncoded(productId), helperDaemonQueryValue(qEnvironmentVariable("USER")),
                 helperDaemonQueryValue(qEnvironmentVariable("HOME")), QStringLiteral("0"),
                 strictlyEncoded(installerType), strictlyEncoded(keyPathCode),
                 strictlyEncoded(productInfoPath));

    auto *manager = new QNetworkAccessManager(this);
    connect(manager, &QNetworkAccessManager::finished, this, [this, manager](QNetworkReply *reply) {
        // Deletion is deferred, so the reply, which belongs to this manager, can still be read
        // below. Status replies come from a manager that stays, and onStatusReply deletes them one
        // by one.
        manager->deleteLater();
        onUninstallReply(reply);
    });
    capped(manager->get(daemonRequest(daemonUrl(query))));
}

// The body of a reply that ended well and within the cap. Otherwise the failure is logged and
// the task ends with the support link.
bool HelperDaemonClient::readAnswer(QNetworkReply *reply, const char *request, QString &body)
{
    // Comes before the error check: capped ends an overlong reply with abort, whose error would
    // otherwise be logged as a daemon that is not running.
    if (reply->property("tooLong").toBool()) {
        qDebug() << "The helper daemon's answer to" << request << "is longer than" << maxAnswerBytes
                 << "bytes";
        Q_EMIT installerFinished(false, unexpectedErrorText());
        return false;
    }
    if (reply->error() != QNetworkReply::NoError) {
        const bool uninstall = qstrcmp(request, "uninstall") == 0;
        qDebug() << (uninstall ? "uninstall request failed " : "check_status request failed ")
                 << reply->errorString();
        if (daemonLooksAbsent(reply->error()))
            qDebug() << (uninstall ? "launchUninstallerProxy, Most likely daemon helper is not "
                                     "running, trying to restart"
                                   : "checkTaskStatus, Most likely daemon helper is not running, "
                                     "try to restart");
        Q_EMIT installerFinished(false, unexpectedErrorText());
        return false;
    }
    body = QString::fromUtf8(reply->read(maxAnswerBytes));
    return true;
}

void HelperDaemonClient::onUninstallReply(QNetworkReply *reply)
{
    QString taskId;
    if (!readAnswer(reply, "uninstall", taskId))
        return;
    if (!looksLikeTaskId(taskId)) {
        qDebug() << "The helper daemon's task id is not usable, " << taskId.left(64);
        Q_EMIT installerFinished(false, unexpectedErrorText());
        return;
    }
    m_taskUuid = taskId;
    // Armed once per task, so that installerStarted goes out at the first "Running" only. A task
    // that passes from "Pending" straight to an end never emits it.
    m_startedPending = true;
    pollLater();
}

void HelperDaemonClient::pollLater()
{
    // Judges the moment of the next poll, not the present one. With the default 900000 ms, 899500
    // elapsed still allows a poll at exactly 900000, while 899600 fails the task at once.
    if (m_taskClock.elapsed() + pollIntervalMs > m_taskDeadlineMs) {
        qDebug() << "task deadline passed " << m_taskLabel << ", after " << m_taskClock.elapsed()
                 << " ms";
        failTask(QStringLiteral("timeout"));
        return;
    }
    QTimer::singleShot(pollIntervalMs, Qt::PreciseTimer, this,
                       &HelperDaemonClient::checkTaskStatus);
}

void HelperDaemonClient::checkTaskStatus()
{
    // The characters looksLikeTaskId admits are left alone by the encoding, so the daemon gets its
    // identifier back unchanged.
    QNetworkReply *reply = capped(m_statusNetworkManager->get(daemonRequest(
        daemonUrl(QStringLiteral("/check_status?uuid=%1").arg(strictlyEncoded(m_taskUuid))))));
    connect(reply, &QNetworkReply::finished, this, [this, reply] { onStatusReply(reply); });
}

void HelperDaemonClient::onStatusReply(QNetworkReply *reply)
{
    reply->deleteLater();
    QString status;
    if (!readAnswer(reply, "check_status", status))
        return;
    // The words are compared whole and with their case. "Pending" and "Running" lead to another
    // poll; the other branches end the task.
    if (status == QLatin1String("UUID is invalid")) {
        qDebug() << "Unexpected return value from the daemon, " << status << ", " << m_taskUuid;
        Q_EMIT installerFinished(false, QStringLiteral("Unexpected error, %1").arg(status));
    } else if (status == QLatin1String("Pending")) {
        pollLater();
    } else if (status == QLatin1String("Running")) {
        if (m_startedPending) {
            m_startedPending = false;
            qDebug() << "task started" << m_taskLabel;
            Q_EMIT installerStarted();
        }
        pollLater();
    } else if (status == QLatin1String("Success")) {
        qDebug() << "task finished " << m_taskLabel;
        Q_EMIT installerFinished(true, QString());
    } else if (status == QLatin1String("Aborted")) {
        qDebug() << "task aborted " << m_taskLabel;
        Q_EMIT installerFinished(true, QString());
    } else if (status == QLatin1String("cancelled")) {
        qDebug() << "task cancelled by the user " << m_taskLabel;
        Q_EMIT installationCancelled();
    } else {
        // A text not known here is taken as the reason for the failure and shown to the user.
        failTask(status);
    }
}

void HelperDaemonClient::failTask(const QString &status)
{
    // launchUninstallerProxy sets the flag to false, so after it a status of "Disk full" reads
    // "Uninstallation failed.<br>Disk full" unless setOperationIsInstall is called in between.
    const char *kind = m_operationIsInstall ? "Installation" : "Uninstallation";
    qDebug() << kind << " failed, " << status << ", " << m_taskUuid;
    // One pass, so a reason that itself holds "%1" or "%2" stays as the daemon sent it.
    Q_EMIT installerFinished(
        false, QStringLiteral("%2 failed.<br>%1").arg(status, QString::fromLatin1(kind)));
}

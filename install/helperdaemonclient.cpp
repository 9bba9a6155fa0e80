#include "install/helperdaemonclient.h"

#include "net/guardedrequest.h"
#include "platform/loopbacklisteners.h"
#include "support/supportlink.h"
#include "support/usertext.h"

#include <orlumo/buildconfig.h>

#include <QDebug>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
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
    return GuardedRequest::make(url, requestTimeoutMs);
}

QString strictlyEncoded(const QString &value)
{
    // Encodes everything but letters, digits, "-", ".", "_" and "~", so "A/B 1" becomes
    // "A%2FB%201". The result is plain ASCII, which makes the Latin-1 conversion lossless.
    return QString::fromLatin1(QUrl::toPercentEncoding(value));
}

// A reply whose body grows past the cap, announced or not, is stopped; a redirect is judged
// as every request of the launcher judges it (the daemon has no reason to send one), and one
// that is not followed ends the request as a failed one.
QNetworkReply *guarded(QNetworkReply *reply, QObject *context)
{
    GuardedRequest::capAnswer(reply, HelperDaemonClient::maxAnswerBytes);
    GuardedRequest::RedirectHandlers redirects;
    redirects.stopped = [reply](const QUrl &target, RedirectPolicy::Decision,
                                const QString &reason) {
        qDebug() << "Redirect of" << reply->url().toString() << "to" << target.toString()
                 << "refused," << reason;
        reply->abort();
    };
    GuardedRequest::judgeRedirects(reply, reply->url(), RedirectPolicy::HostResolver(), context,
                                   redirects);
    return reply;
}

// The line of a request ("uninstall" or "check_status") that found no daemon.
void logDaemonAbsent(const char *request)
{
    qDebug() << (qstrcmp(request, "uninstall") == 0
                     ? "launchUninstallerProxy, Most likely daemon helper is not running, trying "
                       "to restart"
                     : "checkTaskStatus, Most likely daemon helper is not running, try to restart");
}

// The lines of a request that failed in transport, or that was never sent because nobody was
// there.
void logRequestFailure(const char *request, const QString &reason, bool daemonAbsent)
{
    qDebug() << (qstrcmp(request, "uninstall") == 0 ? "uninstall request failed "
                                                    : "check_status request failed ")
             << reason;
    if (daemonAbsent)
        logDaemonAbsent(request);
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

bool HelperDaemonClient::daemonIsGenuine(const char *request)
{
    // Any local program could take the port first (on 127.0.0.1, on every address, or on
    // "[::]", which takes IPv4 connections too) and report removals it never made; the daemon
    // itself runs as root. Asked before every request: the port may change hands between two.
    const QUrl url(m_baseUrl, QUrl::TolerantMode);
    if (url.host() != QLatin1String("127.0.0.1"))
        return true; // no loopback port to check; only tests point the client elsewhere
    const platform::LoopbackListeners listeners =
        platform::loopbackListeners(quint16(url.port(80)));
    // Tables that cannot be read tell nothing: the request then fails on its own when nobody
    // is there. Tables that name nobody are not believed while a connection might still reach
    // someone: nothing is sent.
    if (!listeners.tablesRead)
        return true;
    if (listeners.userIds.isEmpty()) {
        logRequestFailure(request, QStringLiteral("Nothing listens on the helper daemon's port"),
                          true);
        return false;
    }
    for (const qint64 userId : listeners.userIds) {
        if (userId != m_daemonUserId) {
            qDebug() << "The helper daemon's port is served by a process of uid " << userId
                     << ", not " << m_daemonUserId << ", taking the daemon as not running";
            logDaemonAbsent(request);
            return false;
        }
    }
    return true;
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
    m_taskClock.start();
    qDebug() << "Uninstalling " << productId;
    if (!daemonIsGenuine("uninstall")) {
        // Later, like a refused connection: the caller may start the next request from it.
        QTimer::singleShot(0, this,
                           [this] { Q_EMIT installerFinished(false, unexpectedErrorText()); });
        return;
    }

    const QString query =
        QStringLiteral("/uninstall?productid=%1&username=%2&homefolder=%3&sessionid=%4"
                       "&installertype=%5&keypathcode=%6&productinfopath=%7")
            .arg(strictlyEncoded(productId), helperDaemonQueryValue(qEnvironmentVariable("USER")),
                 helperDaemonQueryValue(qEnvironmentVariable("HOME")), QStringLiteral("0"),
                 strictlyEncoded(installerType), strictlyEncoded(keyPathCode),
                 strictlyEncoded(productInfoPath));

    auto *manager = new QNetworkAccessManager(this);
    connect(manager, &QNetworkAccessManager::finished, this, [this, manager](QNetworkReply *reply) {
        manager->deleteLater();
        onUninstallReply(reply);
    });
    guarded(manager->get(daemonRequest(daemonUrl(query))), this);
}

// The body of a reply that ended well and within the cap. Otherwise the failure is logged and
// the task ends with the support link.
bool HelperDaemonClient::readAnswer(QNetworkReply *reply, const char *request, QByteArray &body)
{
    const GuardedRequest::Classification result = GuardedRequest::classify(*reply);
    if (result.outcome == GuardedRequest::Outcome::AnswerTooLarge) {
        qDebug() << "The helper daemon's answer to" << request << "is longer than" << maxAnswerBytes
                 << "bytes";
        Q_EMIT installerFinished(false, unexpectedErrorText());
        return false;
    }
    if (result.code != QNetworkReply::NoError) {
        logRequestFailure(request, reply->errorString(), daemonLooksAbsent(result.code));
        Q_EMIT installerFinished(false, unexpectedErrorText());
        return false;
    }
    body = reply->read(maxAnswerBytes);
    return true;
}

void HelperDaemonClient::onUninstallReply(QNetworkReply *reply)
{
    QByteArray taskId;
    if (!readAnswer(reply, "uninstall", taskId))
        return;
    // The identifier is the daemon's to shape (braces, a line end and all): it goes back byte
    // for byte, percent-encoded, so it can never change the request. Only one that cannot name
    // a task is refused: empty, or longer than any daemon makes them.
    if (taskId.isEmpty() || taskId.size() > maxTaskIdBytes) {
        qDebug() << "Unexpected return value from the daemon, "
                 << QString::fromUtf8(taskId.left(64)) << ", "
                 << QStringLiteral("a task id of %1 bytes").arg(taskId.size());
        Q_EMIT installerFinished(false, unexpectedErrorText());
        return;
    }
    m_taskId = taskId;
    m_taskUuid = QString::fromUtf8(taskId);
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
    if (!daemonIsGenuine("check_status")) {
        Q_EMIT installerFinished(false, unexpectedErrorText());
        return;
    }
    QNetworkReply *reply =
        guarded(m_statusNetworkManager->get(
                    daemonRequest(daemonUrl(QStringLiteral("/check_status?uuid=") +
                                            QString::fromLatin1(m_taskId.toPercentEncoding())))),
                this);
    connect(reply, &QNetworkReply::finished, this, [this, reply] { onStatusReply(reply); });
}

void HelperDaemonClient::onStatusReply(QNetworkReply *reply)
{
    reply->deleteLater();
    QByteArray answer;
    if (!readAnswer(reply, "check_status", answer))
        return;
    const QString status = QString::fromUtf8(answer);
    if (status == QLatin1String("UUID is invalid")) {
        qDebug() << "Unexpected return value from the daemon, " << status << ", " << m_taskUuid;
        Q_EMIT installerFinished(
            false, userText(QT_TRANSLATE_NOOP("Messages", "Unexpected error, %1"), {status}));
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
        failTask(status);
    }
}

void HelperDaemonClient::failTask(const QString &status)
{
    // Every task this client starts is a removal.
    qDebug() << "Uninstallation"
             << " failed, " << status << ", " << m_taskUuid;
    // One pass over the format, so a reason that itself holds "%1" stays as the daemon sent it;
    // made with userText so that the box reads in the user's language (the daemon's own status
    // word stays as it came).
    Q_EMIT installerFinished(
        false, userText(QT_TRANSLATE_NOOP("Messages", "Uninstallation failed.<br>%1"), {status}));
}

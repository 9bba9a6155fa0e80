#include "install/helperdaemonclient.h"

#include "platform/socketpeer.h"
#include "support/supportlink.h"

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

} // namespace

QString helperDaemonQueryValue(const QString &value)
{
    QString encoded;
    encoded.reserve(value.size());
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
    qDebug() << "Uninstalling " << productId;
    if (!daemonIsGenuine()) {
        qDebug() << "launchUninstallerProxy, Most likely daemon helper is not running, trying "
                    "to restart";
        // Later, like a refused connection: the caller may start the next request from it.
        QTimer::singleShot(0, this,
                           [this] { Q_EMIT installerFinished(false, unexpectedErrorText()); });
        return;
    }

    const auto strict = [](const QString &value) {
        return QString::fromLatin1(QUrl::toPercentEncoding(value));
    };
    const QString query =
        QStringLiteral("/uninstall?productid=%1&username=%2&homefolder=%3&sessionid=%4"
                       "&installertype=%5&keypathcode=%6&productinfopath=%7")
            .arg(productId, helperDaemonQueryValue(qEnvironmentVariable("USER")),
                 helperDaemonQueryValue(qEnvironmentVariable("HOME")), QStringLiteral("0"),
                 strict(installerType), strict(keyPathCode), strict(productInfoPath));

    auto *manager = new QNetworkAccessManager(this);
    connect(manager, &QNetworkAccessManager::finished, this, [this, manager](QNetworkReply *reply) {
        manager->deleteLater();
        onUninstallReply(reply);
    });
    manager->get(daemonRequest(daemonUrl(query)));
}

void HelperDaemonClient::onUninstallReply(QNetworkReply *reply)
{
    if (reply->error() != QNetworkReply::NoError) {
        qDebug() << "uninstall request failed " << reply->errorString();
        if (daemonLooksAbsent(reply->error()))
            qDebug() << "launchUninstallerProxy, Most likely daemon helper is not running, trying "
                        "to restart";
        Q_EMIT installerFinished(false, unexpectedErrorText());
        return;
    }
    m_taskUuid = QString::fromUtf8(reply->readAll());
    m_startedPending = true;
    pollLater();
}

void HelperDaemonClient::pollLater()
{
    QTimer::singleShot(pollIntervalMs, Qt::PreciseTimer, this,
                       &HelperDaemonClient::checkTaskStatus);
}

void HelperDaemonClient::checkTaskStatus()
{
    QNetworkReply *reply = m_statusNetworkManager->get(
        daemonRequest(daemonUrl(QStringLiteral("/check_status?uuid=%1").arg(m_taskUuid))));
    connect(reply, &QNetworkReply::finished, this, [this, reply] { onStatusReply(reply); });
}

void HelperDaemonClient::onStatusReply(QNetworkReply *reply)
{
    reply->deleteLater();
    if (reply->error() != QNetworkReply::NoError) {
        qDebug() << "check_status request failed " << reply->errorString();
        if (daemonLooksAbsent(reply->error()))
            qDebug() << "checkTaskStatus, Most likely daemon helper is not running, try to restart";
        Q_EMIT installerFinished(false, unexpectedErrorText());
        return;
    }

    const QString status = QString::fromUtf8(reply->readAll());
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
        const char *kind = m_operationIsInstall ? "Installation" : "Uninstallation";
        qDebug() << kind << " failed, " << status << ", " << m_taskUuid;
        // One pass, so a reason that itself holds "%1" or "%2" stays as the daemon sent it.
        Q_EMIT installerFinished(
            false, QStringLiteral("%2 failed.<br>%1").arg(status, QString::fromLatin1(kind)));
    }
}

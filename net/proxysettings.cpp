/*
 * Turns the system's proxy choice for a URL into text for messages and redirect checks. Qt's
 * factory is asked afresh on each call, and the first proxy it lists is written as scheme, host
 * and port. useSystemSettings changes the factory for the whole process, so it must come before
 * the first query.
 */
#include "net/proxysettings.h"

#include "support/usertext.h"

#include <QAuthenticator>
#include <QDebug>
#include <QNetworkAccessManager>
#include <QNetworkProxy>
#include <QNetworkProxyFactory>

namespace {

QString describe(const QNetworkProxy &proxy)
{
    const auto hostAndPort = [&proxy] {
        return proxy.hostName() + QLatin1Char(':') + QString::number(proxy.port());
    };
    switch (proxy.type()) {
    case QNetworkProxy::HttpProxy:
    case QNetworkProxy::HttpCachingProxy:
        return QStringLiteral("http://") + hostAndPort();
    case QNetworkProxy::Socks5Proxy:
        return QStringLiteral("socks5://") + hostAndPort();
    case QNetworkProxy::FtpCachingProxy:
        return QStringLiteral("ftp://") + hostAndPort();
    // Neither type names a server, so the result is empty, which redirect checks read as a direct
    // connection.
    case QNetworkProxy::NoProxy:
    case QNetworkProxy::DefaultProxy:
        break;
    }
    return QString();
}

} // namespace

namespace ProxySettings {

void useSystemSettings()
{
    QNetworkProxyFactory::setUseSystemConfiguration(true);
}

QString proxyFor(const QUrl &url)
{
    // The network layer takes the first proxy of this list that can carry the request; for a
    // URL request that is the first one.
    const QList<QNetworkProxy> proxies =
        QNetworkProxyFactory::proxyForQuery(QNetworkProxyQuery(url));
    return proxies.isEmpty() ? QString() : describe(proxies.first());
}

// Looks the proxy up again, so the name is empty if the settings now send url direct.
QString credentialsRequiredText(const QUrl &url)
{
    return userText(QT_TRANSLATE_NOOP("Messages",
                                      "The proxy server %1 asks for a user name and password, "
                                      "which the launcher cannot give. Please ask your network "
                                      "administrator to let the launcher through, or use a "
                                      "network without this proxy."),
                    {proxyFor(url)});
}

void refuseCredentials(QNetworkAccessManager *manager)
{
    // With manager as context too, the connection ends when it is destroyed.
    QObject::connect(manager, &QNetworkAccessManager::proxyAuthenticationRequired, manager,
                     [](const QNetworkProxy &proxy, QAuthenticator *authenticator) {
                         // An authenticator left without a user name makes the request fail.
                         qDebug() << "The proxy server" << describe(proxy)
                                  << "asks for a user name and password for the realm"
                                  << authenticator->realm() << "- none is given";
                     });
}

} // namespace ProxySettings

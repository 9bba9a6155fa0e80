// Which proxy the launcher's requests go through: the system's settings, which Qt reads again
// for every request (on macOS the network preferences, elsewhere the environment's
// http_proxy, https_proxy and no_proxy). The launcher has no proxy setting of its own and
// holds no proxy credentials: a proxy that asks for them ends the request with a text that
// says so.
#pragma once

#include <QString>
#include <QUrl>

class QNetworkAccessManager;

namespace ProxySettings {

// Every request of the process follows the system's proxy settings. The launcher calls it once
// at start, before its first request.
void useSystemSettings();

// The proxy a request to url goes through now, as "http://host:port" or "socks5://host:port"
// (never with the user name or password a setting may carry); empty when it goes direct.
QString proxyFor(const QUrl &url);

// What the user reads when the proxy for url asks for a user name and password.
QString credentialsRequiredText(const QUrl &url);

// A proxy of manager that asks for credentials is logged and given none, so the request ends
// with QNetworkReply::ProxyAuthenticationRequiredError.
void refuseCredentials(QNetworkAccessManager *manager);

} // namespace ProxySettings

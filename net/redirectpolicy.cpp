#include "net/redirectpolicy.h"

#include <QHostAddress>

namespace {

bool isLocalAddress(const QHostAddress &address)
{
    bool mapped = false;
    const quint32 ipv4 = address.toIPv4Address(&mapped);
    if (mapped && address.protocol() == QAbstractSocket::IPv6Protocol)
        return isLocalAddress(QHostAddress(ipv4));
    return address.isLoopback() || address.isLinkLocal() || address == QHostAddress::AnyIPv4 ||
           address == QHostAddress::AnyIPv6;
}

int portOf(const QUrl &url)
{
    return url.port(url.scheme() == QLatin1String("https") ? 443 : 80);
}

} // namespace

bool RedirectPolicy::isLocalHost(const QString &host)
{
    const QString name = host.toLower();
    if (name == QLatin1String("localhost") || name.endsWith(QLatin1String(".localhost")))
        return true;
    QHostAddress address;
    return address.setAddress(name) && isLocalAddress(address);
}

bool RedirectPolicy::allowsRedirect(const QUrl &origin, const QUrl &from, const QUrl &target,
                                    QString &reason)
{
    const QString fromScheme = from.scheme().toLower();
    const QString targetScheme = target.scheme().toLower();
    if (targetScheme == QLatin1String("https")) {
        if (isLocalHost(target.host()) && !isLocalHost(origin.host())) {
            reason = QStringLiteral("to the local machine from a request that started elsewhere");
            return false;
        }
        if (fromScheme == QLatin1String("https") || fromScheme == QLatin1String("http"))
            return true;
    } else if (targetScheme == QLatin1String("http") && fromScheme == QLatin1String("http")) {
        if (target.host().compare(from.host(), Qt::CaseInsensitive) == 0 &&
            portOf(target) == portOf(from))
            return true;
        reason = QStringLiteral("plain HTTP to another host or port");
        return false;
    }
    reason = QStringLiteral("from %1 to %2").arg(fromScheme, targetScheme);
    return false;
}

bool RedirectPolicy::isSha256Hex(const QString &sha256)
{
    const QString digest = sha256.trimmed();
    if (digest.size() != 64)
        return false;
    for (const QChar c : digest) {
        if (!((c >= QLatin1Char('0') && c <= QLatin1Char('9')) ||
              (c >= QLatin1Char('a') && c <= QLatin1Char('f')) ||
              (c >= QLatin1Char('A') && c <= QLatin1Char('F'))))
            return false;
    }
    return true;
}

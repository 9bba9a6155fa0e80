#include "net/redirectpolicy.h"

#include "net/proxysettings.h"

#include <QHostAddress>
#include <QHostInfo>
#include <QObject>
#include <QTimer>

#include <memory>
#include <utility>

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

} // namespace

bool RedirectPolicy::isLocalHost(const QString &host)
{
    QString name = host.toLower();
    // "localhost." is the same name, written fully qualified.
    if (name.endsWith(QLatin1Char('.')))
        name.chop(1);
    if (name == QLatin1String("localhost") || name.endsWith(QLatin1String(".localhost")))
        return true;
    QHostAddress address;
    // setAddress only parses and looks nothing up, so an ordinary host name yields false here.
    return address.setAddress(name) && isLocalAddress(address);
}

bool RedirectPolicy::allowsRedirect(const QUrl &origin, const QUrl &from, const QUrl &target,
                                    QString &reason)
{
    const QString fromScheme = from.scheme().toLower();
    const QString targetScheme = target.scheme().toLower();
    const bool web = fromScheme == QLatin1String("https") || fromScheme == QLatin1String("http");
    // HTTPS to plain HTTP would hand what TLS protected to anyone on the way.
    const bool allowedScheme =
        web && (targetScheme == QLatin1String("https") ||
                (targetScheme == QLatin1String("http") && fromScheme == QLatin1String("http")));
    if (!allowedScheme) {
        reason = QStringLiteral("from %1 to %2").arg(fromScheme, targetScheme);
        return false;
    }
    if (isLocalHost(target.host()) && !isLocalHost(origin.host())) {
        reason = QStringLiteral("to the local machine from a request that started elsewhere");
        return false;
    }
    return true;
}

void RedirectPolicy::HostResolver::systemLookup(const QString &host, QObject *context,
                                                const Done &done)
{
    QHostInfo::lookupHost(host, context, [done](const QHostInfo &info) {
        done(info.error() == QHostInfo::NoError ? info.addresses() : QList<QHostAddress>());
    });
}

namespace {

// Looks host up and decides by its addresses: Refused (with localReason's %1 the name and %2
// the local address) when any is local, LookupTimedOut when the bound passes first.
void judgeName(const QString &host, const RedirectPolicy::HostResolver &resolver, QObject *context,
               const RedirectPolicy::Decided &decided, const QString &localReason)
{
    using RedirectPolicy::Decision;
    // Whichever comes first, the answer or the time bound, decides; the other is ignored.
    auto pending = std::make_shared<bool>(true);
    const int timeoutMs = resolver.timeoutMs;
    QTimer::singleShot(timeoutMs, context, [pending, decided, host, timeoutMs] {
        if (!std::exchange(*pending, false))
            return;
        decided(
            Decision::LookupTimedOut,
            QStringLiteral("the name %1 did not resolve within %2 ms").arg(host).arg(timeoutMs));
    });
    resolver.lookup(
        host, context, [pending, decided, host, localReason](const QList<QHostAddress> &addresses) {
            if (!std::exchange(*pending, false))
                return;
            for (const QHostAddress &address : addresses) {
                if (isLocalAddress(address)) {
                    decided(Decision::Refused, localReason.arg(host, address.toString()));
                    return;
                }
            }
            decided(Decision::Allowed, QString());
        });
}

bool isName(const QString &host)
{
    return QHostAddress(host).isNull();
}

// A request that goes through a proxy reaches the name as the proxy resolves it, on its side:
// a look-up here tells nothing of where it goes, and machines behind a proxy often have no
// DNS of their own (every look-up would end at the time bound).
bool throughProxy(const QUrl &target)
{
    return !ProxySettings::proxyFor(target).isEmpty();
}

} // namespace

void RedirectPolicy::decideRedirect(const QUrl &origin, const QUrl &from, const QUrl &target,
                                    const HostResolver &resolver, QObject *context,
                                    const Decided &decided)
{
    QString reason;
    if (!allowsRedirect(origin, from, target, reason)) {
        decided(Decision::Refused, reason);
        return;
    }
    const QString host = target.host();
    // Addresses and local names were judged above; plain HTTP on the same host goes where the
    // request already is; a request that started on the local machine may stay there.
    const bool sameHost = target.scheme().toLower() == QLatin1String("http") &&
                          host.compare(from.host(), Qt::CaseInsensitive) == 0;
    if (!isName(host) || sameHost || isLocalHost(origin.host()) || throughProxy(target)) {
        decided(Decision::Allowed, QString());
        return;
    }
    judgeName(host, resolver, context, decided,
              QStringLiteral("to %1, which resolves to the local machine (%2), from a request "
                             "that started elsewhere"));
}

bool RedirectPolicy::allowsNamedAddress(const QUrl &referrer, const QUrl &target, QString &reason)
{
    if (referrer.isEmpty() || isLocalHost(referrer.host()) || !isLocalHost(target.host()))
        return true;
    reason = QStringLiteral("it is on the local machine and named by a document from elsewhere");
    return false;
}

void RedirectPolicy::decideNamedAddress(const QUrl &referrer, const QUrl &target,
                                        const HostResolver &resolver, QObject *context,
                                        const Decided &decided)
{
    QString reason;
    if (!allowsNamedAddress(referrer, target, reason)) {
        decided(Decision::Refused, reason);
        return;
    }
    const QString host = target.host();
    if (referrer.isEmpty() || isLocalHost(referrer.host()) || !isName(host) ||
        throughProxy(target)) {
        decided(Decision::Allowed, QString());
        return;
    }
    judgeName(host, resolver, context, decided,
              QStringLiteral("%1 resolves to the local machine (%2) and is named by a document "
                             "from elsewhere"));
}

bool RedirectPolicy::isSha256Hex(const QString &sha256)
{
    // Surrounding blanks are ignored only for this test; the caller's string keeps them.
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

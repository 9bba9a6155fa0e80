/*
 * Judges whether a request may follow a redirect, first from the URLs alone and then, for an https
 * host name, from the addresses it resolves to. The first stage answers at once; the second waits
 * for a lookup or a time bound. Two rules run through both: a request that began elsewhere is not
 * led to an address known as local, and https never drops to http.
 */
#include "net/redirectpolicy.h"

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

// Fills in the scheme's default, so an http URL without a port compares equal to one that spells
// out 80.
int portOf(const QUrl &url)
{
    return url.port(url.scheme() == QLatin1String("https") ? 443 : 80);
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

// The local check looks at origin, where the whole chain began, while scheme, host and port are
// compared with from, the hop just left. reason is written only on refusal.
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
        // On one host, port 80 to port 80 passes and port 80 to 8080 is refused.
        if (target.host().compare(from.host(), Qt::CaseInsensitive) == 0 &&
            portOf(target) == portOf(from))
            return true;
        reason = QStringLiteral("plain HTTP to another host or port");
        return false;
    }
    reason = QStringLiteral("from %1 to %2").arg(fromScheme, targetScheme);
    return false;
}

void RedirectPolicy::HostResolver::systemLookup(const QString &host, QObject *context,
                                                const Done &done)
{
    QHostInfo::lookupHost(host, context, [done](const QHostInfo &info) {
        done(info.error() == QHostInfo::NoError ? info.addresses() : QList<QHostAddress>());
    });
}

// decided can run before this function returns, when the URLs settle the matter, or later from a
// callback, so callers must be ready for both.
void RedirectPolicy::decideRedirect(const QUrl &origin, const QUrl &from, const QUrl &target,
                                    const HostResolver &resolver, QObject *context,
                                    const Decided &decided)
{
    QString reason;
    if (!allowsRedirect(origin, from, target, reason)) {
        decided(false, reason);
        return;
    }
    const QString host = target.host();
    // Addresses and local names were judged above; a plain-HTTP target is the host already
    // connected to; a request that started on the local machine may stay there.
    if (target.scheme().toLower() != QLatin1String("https") || !QHostAddress(host).isNull() ||
        isLocalHost(origin.host())) {
        decided(true, QString());
        return;
    }
    // Whichever comes first, the answer or the time bound, decides; the other is ignored.
    auto pending = std::make_shared<bool>(true);
    const int timeoutMs = resolver.timeoutMs;
    // Captures copies, since the reference parameters may be gone when the timer fires; context's
    // destruction cancels it.
    QTimer::singleShot(timeoutMs, context, [pending, decided, host, timeoutMs] {
        if (!std::exchange(*pending, false))
            return;
        decided(
            false,
            QStringLiteral("the name %1 did not resolve within %2 ms").arg(host).arg(timeoutMs));
    });
    resolver.lookup(host, context, [pending, decided, host](const QList<QHostAddress> &addresses) {
        // exchange hands the old true to the first callback and leaves false for the second, so
        // decided runs once.
        if (!std::exchange(*pending, false))
            return;
        for (const QHostAddress &address : addresses) {
            // One local address among several is enough to refuse, as the connection might pick
            // that one.
            if (isLocalAddress(address)) {
                decided(false, QStringLiteral("to %1, which resolves to the local machine (%2), "
                                              "from a request that started elsewhere")
                                   .arg(host, address.toString()));
                return;
            }
        }
        decided(true, QString());
    });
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

// Which addresses the launcher fetches, and which redirects it follows. Every request of the
// launcher (catalogue, package, images) is checked here, so a server cannot send it where the
// user's machine trusts local callers (the helper daemon on the loopback interface) or from an
// encrypted connection to a plain one.
//
// A redirect from HTTPS may go to HTTPS on any host, except to a loopback or link-local
// address when the request did not start on one, and a name counts as what it resolves to. A
// redirect from plain HTTP may go to HTTPS (with the same exception) or to the same host and
// port. Nothing else is followed.
#pragma once

#include <QHostAddress>
#include <QList>
#include <QString>
#include <QUrl>

#include <functional>

class QObject;

namespace RedirectPolicy {

// How the name of a redirect target is looked up. lookup(host, context, done) calls done once,
// on context's thread, with the host's addresses (empty when it has none), and never once
// context is gone. A lookup that has not answered within timeoutMs refuses the redirect.
struct HostResolver
{
    using Done = std::function<void(const QList<QHostAddress> &addresses)>;
    using Lookup = std::function<void(const QString &host, QObject *context, const Done &done)>;
    static constexpr int defaultTimeoutMs = 10000;

    // The system's resolver, through QHostInfo (whose cache Qt's own connection lookup shares).
    static void systemLookup(const QString &host, QObject *context, const Done &done);

    Lookup lookup = systemLookup;
    int timeoutMs = defaultTimeoutMs;
};

// Whether host is the machine itself or its link: a loopback, link-local or unspecified
// address (IPv4, IPv6 or IPv4-mapped) or a name under "localhost".
bool isLocalHost(const QString &host);

// Whether a request that started at origin and is now at from may follow a redirect to
// target. False, with reason set to a short text for the log, when it may not.
// Looks at the URLs only: a target named by a host name passes here whatever it resolves to.
[[nodiscard]] bool allowsRedirect(const QUrl &origin, const QUrl &from, const QUrl &target,
                                  QString &reason);

// Called with whether the redirect may be followed and, when not, a short text for the log.
using Decided = std::function<void(bool allowed, const QString &reason)>;

// Decides as allowsRedirect and then, for an HTTPS target given by a name (not an address) of a
// request that did not start on the local machine, looks the name up with resolver: the
// redirect is refused when any of its addresses is loopback, link-local or unspecified, or
// when the lookup does not answer in time. A name without addresses passes (its connection
// then fails as an unknown host). decided runs exactly once: at once when no lookup is needed,
// otherwise later on context's thread; never once context is destroyed. The name may still
// resolve otherwise when the connection looks it up again (DNS rebinding is not resisted).
void decideRedirect(const QUrl &origin, const QUrl &from, const QUrl &target,
                    const HostResolver &resolver, QObject *context, const Decided &decided);

// Whether sha256 is a SHA-256 digest in hexadecimal (64 digits, any case, blanks around).
bool isSha256Hex(const QString &sha256);

} // namespace RedirectPolicy

// Which addresses the launcher fetches, and which redirects it follows. Every request of the
// launcher (catalogue, package, images) is checked here, so neither a server nor a catalogue
// can send it where the user's machine trusts local callers (the helper daemon on the loopback
// interface), and no redirect takes it from an encrypted connection to a plain one.
//
// A redirect from HTTPS may go to HTTPS on any host; one from plain HTTP to HTTPS or to plain
// HTTP on any host and port (a plain-HTTP request is one whose bytes are checked anyway: an
// image, or a package with its SHA-256). Neither may go to a loopback, link-local or
// unspecified address when the request did not start on one, and a name counts as what it
// resolves to. Nothing else is followed.
//
// An address a document names (the catalogue's images and packages) is judged the same way
// before its first request: when the document came from elsewhere, the local machine is off
// limits.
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
// context is gone. A lookup that has not answered within timeoutMs ends as LookupTimedOut.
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

// What a decision came to. LookupTimedOut: the target's name did not resolve within the
// resolver's bound, which the caller treats like a failed look-up (retried where a failed
// connection is).
enum class Decision { Allowed, Refused, LookupTimedOut };

// Called once with the decision and, when it is not Allowed, a short text for the log.
using Decided = std::function<void(Decision decision, const QString &reason)>;

// Decides as allowsRedirect and then, for a target given by a name (not an address) of a
// request that did not start on the local machine, looks the name up with resolver (not for
// plain HTTP on the host already connected to, nor for a target the system's proxy settings
// send through a proxy, which resolves the name on its own side): the redirect is refused when any of its
// addresses is loopback, link-local or unspecified. A name without addresses passes (its
// connection then fails as an unknown host). decided runs exactly once: at once when no
// lookup is needed, otherwise later on context's thread; never once context is destroyed. The
// name may still resolve otherwise when the connection looks it up again (DNS rebinding is not
// resisted).
void decideRedirect(const QUrl &origin, const QUrl &from, const QUrl &target,
                    const HostResolver &resolver, QObject *context, const Decided &decided);

// Whether target, an address a document from referrer names, may be requested at all: always
// when referrer is empty or on the local machine; otherwise not when target is on the local
// machine, by address, by a local name, or by what its name resolves to (looked up as
// decideRedirect does). False, with reason set, when the URL alone refuses it; true when it
// passes or only the look-up can tell.
[[nodiscard]] bool allowsNamedAddress(const QUrl &referrer, const QUrl &target, QString &reason);
// The whole decision, allowsNamedAddress and then the look-up, called as decideRedirect's.
void decideNamedAddress(const QUrl &referrer, const QUrl &target, const HostResolver &resolver,
                        QObject *context, const Decided &decided);

// Whether sha256 is a SHA-256 digest in hexadecimal (64 digits, any case, blanks around).
bool isSha256Hex(const QString &sha256);

} // namespace RedirectPolicy

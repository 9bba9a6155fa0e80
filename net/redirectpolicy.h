// Which addresses the launcher fetches, and which redirects it follows. Every request of the
// launcher (catalogue, package, images) is checked here, so a server cannot send it where the
// user's machine trusts local callers (the helper daemon on the loopback interface) or from an
// encrypted connection to a plain one.
//
// A redirect from HTTPS may go to HTTPS on any host, except to a loopback or link-local
// address when the request did not start on one. A redirect from plain HTTP may go to HTTPS
// (with the same exception) or to the same host and port. Nothing else is followed.
#pragma once

#include <QString>
#include <QUrl>

namespace RedirectPolicy {

// Whether host is the machine itself or its link: a loopback, link-local or unspecified
// address (IPv4, IPv6 or IPv4-mapped) or a name under "localhost".
bool isLocalHost(const QString &host);

// Whether a request that started at origin and is now at from may follow a redirect to
// target. False, with reason set to a short text for the log, when it may not.
[[nodiscard]] bool allowsRedirect(const QUrl &origin, const QUrl &from, const QUrl &target,
                                  QString &reason);

// Whether sha256 is a SHA-256 digest in hexadecimal (64 digits, any case, blanks around).
bool isSha256Hex(const QString &sha256);

} // namespace RedirectPolicy

// One HTTP GET as the launcher sends each of its requests (the catalogue, the package, the
// images, the helper daemon's): certificates checked against the launcher's trust and never
// overridden, Qt's transfer time-out, redirects judged by RedirectPolicy instead of followed by
// Qt, and a cap on an answer read at its end. What differs between the callers on purpose stays
// with them: which failures count as a lost network (each has its own table), what a refused
// redirect or an answer past its cap means to the user, and how a body read as it arrives is
// bounded.
#pragma once

#include "net/redirectpolicy.h"

#include <QNetworkReply>
#include <QNetworkRequest>
#include <QString>
#include <QUrl>

#include <functional>

class QObject;

namespace GuardedRequest {

// A GET request for url with the launcher's TLS configuration (a plain-HTTP request too: a
// redirect may take it to HTTPS), Qt's transfer time-out of transferTimeoutMs (the request is
// aborted when no data moves for that long; 0: none, for a caller that watches for stalls
// itself) and no redirect followed unless judgeRedirects
// lets it.
[[nodiscard]] QNetworkRequest make(const QUrl &url, int transferTimeoutMs);

// What the caller of judgeRedirects is told, on context's thread.
struct RedirectHandlers
{
    // Where the reply is now, after the redirects it followed (the chain's last link), kept up
    // to date here; it must outlive the context. Null: the chain is kept inside.
    QUrl *current = nullptr;
    // A redirect that is not followed (Refused or LookupTimedOut); the reply is left as it is,
    // for the caller to abort or release. Empty: the reply is aborted.
    std::function<void(const QUrl &target, RedirectPolicy::Decision decision,
                       const QString &reason)>
        stopped;
    // Whether the caller still wants decisions for this reply; empty: as long as the reply runs.
    std::function<bool()> wanted;
};

// Judges every redirect of reply with RedirectPolicy::decideRedirect, from origin along the
// chain the reply followed. A decision that comes once the reply has finished or is gone, or
// when handlers.wanted says no, is dropped. Nothing is decided once context is destroyed.
void judgeRedirects(QNetworkReply *reply, const QUrl &origin,
                    const RedirectPolicy::HostResolver &resolver, QObject *context,
                    const RedirectHandlers &handlers);

// Aborts reply once the length it announces or the bytes it holds unread pass maxBytes, and
// marks it so that answerTooLong tells. For an answer read when the reply has finished.
void capAnswer(QNetworkReply *reply, qint64 maxBytes);
// Whether capAnswer aborted reply.
bool answerTooLong(const QNetworkReply *reply);
// Marks reply as stopped by its caller's own cap on a body read as it arrives (call it before
// aborting the reply), so that classify tells AnswerTooLarge like capAnswer's.
void markAnswerTooLong(QNetworkReply *reply);

// What became of a request, read from its reply alone. The callers decide from it, each by its
// own table of which codes count as a lost network.
enum class Outcome {
    Answered,        // the server answered with a status below 400 (and no transport failure)
    HttpError,       // the server answered with an error status (httpStatus)
    RedirectRefused, // the redirect rule stopped it (judgeRedirects aborted it, or its caller did)
    AnswerTooLarge,  // capAnswer, or the caller's own cap (markAnswerTooLong), aborted it
    TimedOut,        // the connection timed out
    Aborted,         // aborted: the transfer time-out, a deadline, a stall, a redirect's look-up
    TlsFailed,       // the TLS handshake failed (a certificate the launcher does not trust)
    ProxyFailed,     // the proxy refused, was not found, or wants credentials
    TransportFailed, // any other failure to reach the server or to keep its connection
};

struct Classification
{
    Outcome outcome = Outcome::Answered;
    // Qt's code for the reply (NoError for Answered).
    QNetworkReply::NetworkError code = QNetworkReply::NoError;
    // The HTTP status the answer had; 0 when no answer came.
    int httpStatus = 0;
};

// The one reading of a reply that has finished or reported its error.
[[nodiscard]] Classification classify(const QNetworkReply &reply);

} // namespace GuardedRequest

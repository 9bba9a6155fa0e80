#include "net/guardedrequest.h"

#include "net/tlstrust.h"

#include <QNetworkReply>
#include <QObject>
#include <QPointer>

#include <memory>

namespace {
// The property capAnswer sets on a reply it aborted.
const char *const tooLongProperty = "orlumoAnswerTooLong";
// The property judgeRedirects sets on a reply whose redirect the rule refused.
const char *const redirectRefusedProperty = "orlumoRedirectRefused";
} // namespace

QNetworkRequest GuardedRequest::make(const QUrl &url, int transferTimeoutMs)
{
    QNetworkRequest request(url);
    // Certificates are always checked: the launcher's trust store, never an override.
    request.setSslConfiguration(TlsTrust::launcherSslConfiguration());
    request.setTransferTimeout(transferTimeoutMs);
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute,
                         QNetworkRequest::UserVerifiedRedirectPolicy);
    return request;
}

void GuardedRequest::judgeRedirects(QNetworkReply *reply, const QUrl &origin,
                                    const RedirectPolicy::HostResolver &resolver, QObject *context,
                                    const RedirectHandlers &handlers)
{
    // The reply's own URL may already be the target when it says it was redirected: the chain
    // is kept apart, by the caller or here.
    auto chain = std::make_shared<QUrl>(reply->url());
    QUrl *const current = handlers.current ? handlers.current : chain.get();
    QObject::connect(
        reply, &QNetworkReply::redirected, context,
        [reply, origin, resolver, context, handlers, chain, current](const QUrl &target) {
            const QPointer<QNetworkReply> guard(reply);
            RedirectPolicy::decideRedirect(
                origin, *current, target, resolver, context,
                [guard, target, handlers, chain, current](RedirectPolicy::Decision decision,
                                                          const QString &reason) {
                    // A decision that comes after the reply was given up (a time-out, a
                    // retry, a cancel, the deadline) has nothing left to decide.
                    if (!guard || guard->isFinished() || (handlers.wanted && !handlers.wanted()))
                        return;
                    if (decision == RedirectPolicy::Decision::Refused)
                        guard->setProperty(redirectRefusedProperty, true);
                    if (decision != RedirectPolicy::Decision::Allowed) {
                        if (handlers.stopped)
                            handlers.stopped(target, decision, reason);
                        else
                            guard->abort();
                        return;
                    }
                    *current = target;
                    Q_EMIT guard->redirectAllowed();
                });
        });
}

void GuardedRequest::capAnswer(QNetworkReply *reply, qint64 maxBytes)
{
    const auto check = [reply, maxBytes] {
        const qint64 announced = reply->header(QNetworkRequest::ContentLengthHeader).toLongLong();
        if (reply->bytesAvailable() > maxBytes || announced > maxBytes) {
            reply->setProperty(tooLongProperty, true);
            reply->abort();
        }
    };
    QObject::connect(reply, &QNetworkReply::metaDataChanged, reply, check);
    QObject::connect(reply, &QNetworkReply::readyRead, reply, check);
}

bool GuardedRequest::answerTooLong(const QNetworkReply *reply)
{
    return reply->property(tooLongProperty).toBool();
}

void GuardedRequest::markAnswerTooLong(QNetworkReply *reply)
{
    reply->setProperty(tooLongProperty, true);
}

GuardedRequest::Classification GuardedRequest::classify(const QNetworkReply &reply)
{
    Classification result;
    result.code = reply.error();
    result.httpStatus = reply.attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    // What the guards stopped comes first: Qt reports those as an abort like any other.
    if (reply.property(tooLongProperty).toBool())
        result.outcome = Outcome::AnswerTooLarge;
    else if (reply.property(redirectRefusedProperty).toBool())
        result.outcome = Outcome::RedirectRefused;
    else if (result.code == QNetworkReply::NoError)
        result.outcome = result.httpStatus >= 400 ? Outcome::HttpError : Outcome::Answered;
    else if (result.code == QNetworkReply::OperationCanceledError)
        result.outcome = Outcome::Aborted;
    else if (result.code == QNetworkReply::TimeoutError)
        result.outcome = Outcome::TimedOut;
    else if (result.code == QNetworkReply::SslHandshakeFailedError)
        result.outcome = Outcome::TlsFailed;
    else if (result.code >= QNetworkReply::ProxyConnectionRefusedError &&
             result.code <= QNetworkReply::UnknownProxyError)
        result.outcome = Outcome::ProxyFailed;
    // Qt gives an answer's error status its own code (content, protocol and server errors);
    // what came with a status is the server's answer, not the transport's failure.
    else if (result.httpStatus >= 400)
        result.outcome = Outcome::HttpError;
    else
        result.outcome = Outcome::TransportFailed;
    return result;
}

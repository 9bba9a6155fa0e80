#include "net/guardedrequest.h"

#include "net/tlstrust.h"

#include <QNetworkReply>
#include <QObject>
#include <QPointer>

#include <memory>

namespace {
// The property capAnswer sets on a reply it aborted.
const char *const tooLongProperty = "orlumoAnswerTooLong";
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

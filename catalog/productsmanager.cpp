#include "catalog/productsmanager.h"

#include "catalog/catalogdigest.h"
#include "catalog/localmetadata.h"
#include "net/guardedrequest.h"
#include "net/proxysettings.h"
#include "net/redirectpolicy.h"
#include "net/selfdownloadingicon.h"
#include "support/supportlink.h"
#include "support/usertext.h"

#include <QDebug>
#include <QJsonDocument>
#include <QMutex>
#include <QMutexLocker>
#include <QNetworkAccessManager>
#include <QNetworkRequest>
#include <QTimer>

ProductsManager *productsManager = nullptr;

namespace {
// The first request of the process is logged; later ones, retries included, are not.
std::atomic<bool> g_requestLogged{false};
} // namespace

ProductsManager::ProductsManager(bool parserMode, QObject *parent)
    : QObject(parent), parserMode(parserMode), catalogPublicKeyPem(compiledInCatalogKey)
{
    banner.image = new SelfDownloadingIcon(this);
}

void ProductsManager::setSystemEnvironment(const SystemEnvironment &environment)
{
    this->environment = environment;
}

QString ProductsManager::catalogueUrl() const
{
    return QStringLiteral("https://") + environment.websiteHost +
           QStringLiteral("/api/1/downloads");
}

Product ProductsManager::getProduct(const QString &productKey)
{
    const QMutexLocker locker(&mutex);
    if (const Product *product = findProduct(products, productKey))
        return *product;
    qDebug() << "ProductsManager::getProduct: product not found:" << productKey;
    return Product();
}

CatalogMap ProductsManager::allProducts()
{
    const QMutexLocker locker(&mutex);
    return products;
}

bool ProductsManager::isNetworkFailure(QNetworkReply::NetworkError code)
{
    switch (code) {
    case QNetworkReply::RemoteHostClosedError:
    case QNetworkReply::HostNotFoundError:
    case QNetworkReply::TimeoutError:
    case QNetworkReply::OperationCanceledError:
    case QNetworkReply::TemporaryNetworkFailureError:
    case QNetworkReply::NetworkSessionFailedError:
    case QNetworkReply::TooManyRedirectsError:
    case QNetworkReply::UnknownNetworkError:
        return true;
    default:
        return false;
    }
}

void ProductsManager::stop()
{
    stopped.cancel();
}

void ProductsManager::getProductsFromTheServer()
{
    if (busy.exchange(true))
        return;

    QNetworkRequest request = GuardedRequest::make(QUrl(catalogueUrl()), transferTimeoutMs);
    // Qt's ratio check fails a catalogue of more than 10 MiB that gzip shrank more than 40
    // times, which large repetitive catalogues are; the decoded bytes are counted against
    // answerLimit as they arrive and the deadline ends a slow answer, which bounds a bomb.
    request.setDecompressedSafetyCheckThreshold(-1);

    auto *network = new QNetworkAccessManager(this);
    ProxySettings::refuseCredentials(network);
    if (!g_requestLogged.exchange(true))
        qDebug() << "Requesting information about products.";
    // Which way the request goes is read from the system's settings now, as the network layer
    // reads it when it sends the request.
    const QString proxy = ProxySettings::proxyFor(request.url());
    if (proxy.isEmpty())
        qDebug() << "Catalogue request goes direct, without a proxy";
    else
        qDebug() << "Catalogue request goes through the proxy" << proxy;
    connect(network, &QNetworkAccessManager::finished, this, [this, network](QNetworkReply *reply) {
        on_productInfoDownloadFinished(reply);
        network->deleteLater();
    });
    body.clear();
    currentUrl = request.url();
    QNetworkReply *reply = network->get(request);
    reply->setReadBufferSize(readBufferSize);
    connect(reply, &QNetworkReply::readyRead, this, [this, reply] { takeArrivingData(reply); });
    GuardedRequest::RedirectHandlers redirects;
    redirects.current = &currentUrl;
    redirects.stopped = [this, reply](const QUrl &target, RedirectPolicy::Decision decision,
                                      const QString &reason) {
        redirectStopped(reply, target, decision, reason);
    };
    GuardedRequest::judgeRedirects(reply, request.url(), hostResolver, this, redirects);
    // A trickle keeps the transfer time-out from firing; the deadline ends it all the same.
    const int deadline = deadlineMs;
    QTimer::singleShot(deadline, reply, [reply, deadline] {
        if (reply->isFinished())
            return;
        qDebug() << "The catalogue request did not end within" << deadline << "ms, aborting";
        reply->abort();
    });
}

void ProductsManager::takeArrivingData(QNetworkReply *reply)
{
    // Nothing more is taken from an answer the guards stopped.
    const GuardedRequest::Outcome outcome = GuardedRequest::classify(*reply).outcome;
    if (outcome == GuardedRequest::Outcome::AnswerTooLarge ||
        outcome == GuardedRequest::Outcome::RedirectRefused)
        return;
    // Judged before the bytes are taken, so the body never grows past the limit.
    if (body.size() + reply->bytesAvailable() <= answerLimit) {
        body += reply->readAll();
        return;
    }
    qDebug() << "The catalogue answer is larger than" << answerLimit << "bytes, aborting";
    GuardedRequest::markAnswerTooLong(reply);
    body.clear();
    reply->abort();
}

void ProductsManager::redirectStopped(QNetworkReply *reply, const QUrl &target,
                                      RedirectPolicy::Decision decision, const QString &reason)
{
    if (decision == RedirectPolicy::Decision::LookupTimedOut) {
        // Ends like a look-up that failed: a connectivity problem, which asking again may cure.
        qDebug() << "Redirect of" << currentUrl.toString() << "to" << target.toString()
                 << "not followed," << reason;
        reply->abort();
        return;
    }
    qDebug() << "Redirect of" << currentUrl.toString() << "to" << target.toString() << "refused,"
             << reason;
    reply->abort();
}

bool ProductsManager::parseORL(const QJsonDocument &document)
{
    CatalogParseContext context{mutex, stopped, banner};
    context.lenient = parserMode;
    context.environment = environment;
    // The images the catalogue names are judged by where the catalogue came from.
    const QUrl referrer(catalogueUrl());
    context.images.fetch = [referrer](const QString &url) { return downloadIcon(url, referrer); };
    banner.image->setReferringUrl(referrer);
    QString error;
    if (::parseORL(document, parsedProducts, context, error))
        return true;
    busy.exchange(false);
    Q_EMIT errorOccurred(error, false);
    return false;
}

void ProductsManager::on_productInfoDownloadFinished(QNetworkReply *reply)
{
    reply->deleteLater();
    const GuardedRequest::Classification result = GuardedRequest::classify(*reply);
    const QNetworkReply::NetworkError code = result.code;
    // Aborted here, not by the network: the answer itself is at fault.
    if (result.outcome == GuardedRequest::Outcome::AnswerTooLarge) {
        busy.exchange(false);
        Q_EMIT errorOccurred(unexpectedServerResponseText(), false);
        return;
    }
    // A refused redirect would be sent the same way again: not a connectivity problem.
    if (result.outcome != GuardedRequest::Outcome::RedirectRefused && isNetworkFailure(code)) {
        busy.exchange(false);
        qDebug() << "Network error while loading information about products occurred. " << code;
        bool nothingPublished = false;
        {
            const QMutexLocker locker(&mutex);
            nothingPublished = products.isEmpty();
        }
        // Once a catalogue is at hand, a lost connection is no reason to stop the user.
        if (nothingPublished)
            Q_EMIT errorOccurred(
                userText(QT_TRANSLATE_NOOP("Messages", "Network error.\nPlease try again later.")),
                true);
        return;
    }
    if (code != QNetworkReply::NoError) {
        busy.exchange(false);
        qDebug() << "Failed to download information about products, " << reply->errorString();
        // The one failure the user can name to someone who can mend it.
        if (code == QNetworkReply::ProxyAuthenticationRequiredError)
            Q_EMIT errorOccurred(ProxySettings::credentialsRequiredText(currentUrl), false);
        else
            Q_EMIT errorOccurred(
                userText(QT_TRANSLATE_NOOP("Messages", "Unexpected error. %1"), {supportLink()}),
                false);
        return;
    }

    QByteArray document = body + reply->readAll();
    body.clear();
    // The server's answer is read first: a local copy older than it is not used.
    QJsonParseError parseError;
    QJsonDocument json = QJsonDocument::fromJson(document, &parseError);
    document.clear();
    QByteArray localCopy;
    QJsonDocument localJson;
    if (loadLocalMetadata(localCopy, catalogPublicKeyPem, json, &localJson))
        json = localJson;
    if (json.isNull()) {
        qDebug() << "Received unsupported data, " << parseError.errorString();
        busy.exchange(false);
        Q_EMIT errorOccurred(unexpectedServerResponseText(), false);
        return;
    }

    // A rejected catalogue was reported as such; it is not followed by a publication, which
    // would only end in a second error box for a product that is not there.
    if (!parseORL(json))
        return;

    // A stopped manager publishes nothing and stays busy, so no later request starts.
    if (stopped.isCancelled())
        return;
    {
        const QMutexLocker locker(&mutex);
        products = parsedProducts;
    }
    Q_EMIT finished();
    busy.exchange(false);
}

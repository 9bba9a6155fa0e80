#include "catalog/productsmanager.h"

#include "catalog/localmetadata.h"
#include "net/selfdownloadingicon.h"
#include "net/tlstrust.h"
#include "support/supportlink.h"

#include <QDebug>
#include <QJsonDocument>
#include <QMutex>
#include <QMutexLocker>
#include <QNetworkAccessManager>
#include <QNetworkRequest>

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
    stopped.exchange(true);
}

void ProductsManager::getProductsFromTheServer()
{
    if (busy.exchange(true))
        return;

    QNetworkRequest request{QUrl(catalogueUrl())};
    // Certificates are always checked: the launcher's trust store, never an override.
    request.setSslConfiguration(TlsTrust::launcherSslConfiguration());
    request.setTransferTimeout(transferTimeoutMs);
    request.setDecompressedSafetyCheckThreshold(-1);

    auto *network = new QNetworkAccessManager(this);
    if (!g_requestLogged.exchange(true))
        qDebug() << "Requesting information about products.";
    connect(network, &QNetworkAccessManager::finished, this, [this, network](QNetworkReply *reply) {
        on_productInfoDownloadFinished(reply);
        network->deleteLater();
    });
    network->get(request);
}

void ProductsManager::parseORL(const QJsonDocument &document)
{
    CatalogParseContext context{mutex, stopped, banner};
    context.lenient = parserMode;
    context.environment = environment;
    QString error;
    if (!::parseORL(document, parsedProducts, context, error)) {
        busy.exchange(false);
        Q_EMIT errorOccurred(error, false);
    }
}

void ProductsManager::on_productInfoDownloadFinished(QNetworkReply *reply)
{
    reply->deleteLater();
    const QNetworkReply::NetworkError code = reply->error();
    if (isNetworkFailure(code)) {
        busy.exchange(false);
        qDebug() << "Network error while loading information about products occurred. " << code;
        bool nothingPublished = false;
        {
            const QMutexLocker locker(&mutex);
            nothingPublished = products.isEmpty();
        }
        // Once a catalogue is at hand, a lost connection is no reason to stop the user.
        if (nothingPublished)
            Q_EMIT errorOccurred(QStringLiteral("Network error.\nPlease try again later."), true);
        return;
    }
    if (code != QNetworkReply::NoError) {
        busy.exchange(false);
        qDebug() << "Failed to download information about products, " << reply->errorString();
        Q_EMIT errorOccurred(QStringLiteral("Unexpected error. ") + supportLink(), false);
        return;
    }

    QByteArray document = reply->readAll();
    QByteArray localCopy;
    if (loadLocalMetadata(localCopy, catalogPublicKeyPem))
        document = localCopy;

    QJsonParseError parseError;
    const QJsonDocument json = QJsonDocument::fromJson(document, &parseError);
    if (json.isNull()) {
        qDebug() << "Received unsupported data, " << parseError.errorString();
        busy.exchange(false);
        Q_EMIT errorOccurred(unexpectedServerResponseText(), false);
        return;
    }

    parseORL(json);

    // A stopped manager publishes nothing and stays busy, so no later request starts.
    if (stopped.load())
        return;
    {
        const QMutexLocker locker(&mutex);
        products = parsedProducts;
    }
    Q_EMIT finished();
    busy.exchange(false);
}

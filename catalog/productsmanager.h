// The catalogue manager: fetches the product catalogue over HTTPS, lets a verified local copy
// take its place, parses it and publishes the result.
//
// It lives on a worker thread of its own and is reached there by queued signals. getProduct,
// allProducts and stop may be called from any thread.
#pragma once

#include "catalog/catalogdigest.h"
#include "net/redirectpolicy.h"
#include "products/catalogparser.h"
#include "products/productmodel.h"
#include "support/canceltoken.h"

#include <QByteArray>
#include <QNetworkReply>
#include <QObject>
#include <QRecursiveMutex>
#include <QString>
#include <QUrl>

#include <atomic>
#include <string>

class ProductsManager : public QObject
{
    Q_OBJECT
public:
    // A request is aborted when no data moves for this long.
    static constexpr int transferTimeoutMs = 30000;
    // A request is aborted when it has not ended this long after it was sent, however slowly
    // data still moves; it then ends as a connectivity failure, like a time-out.
    static constexpr int requestDeadlineMs = 120000;
    // How much of the answer, as sent, Qt's network thread reads ahead of this thread. It
    // inflates each read at once, so a gzip answer (deflate shrinks at most about 1,000 times)
    // holds at most about 32 MiB decoded beside the body; without a bound it inflates as fast
    // as the answer arrives, whatever the cap. A 20 MB answer sent uncompressed reads as fast
    // as without a bound on loopback (16 KiB took a quarter longer).
    static constexpr qint64 readBufferSize = 32 * 1024;

    // parserMode false is the strict parse the launcher uses; true accepts every platform and
    // incomplete entries.
    explicit ProductsManager(bool parserMode = false, QObject *parent = nullptr);

    // The first product, in line order, whose key equals productKey ignoring case; an empty
    // Product when there is none.
    Product getProduct(const QString &productKey);
    // A copy of the published catalogue; empty until the first successful fetch.
    CatalogMap allProducts();

    // The web site the catalogue comes from, host and optional ":port"; the build setting
    // unless changed. Set it before the first request.
    void setWebsiteHost(const QString &host) { environment.websiteHost = host; }
    // The machine the manager works on: its web site host (which setWebsiteHost replaces) and
    // where the installed-product detection finds the tools. Set it before the first request.
    void setSystemEnvironment(const SystemEnvironment &environment);
    QString catalogueUrl() const;
    // The deadline of the next requests (requestDeadlineMs unless changed).
    void setRequestDeadline(int milliseconds) { deadlineMs = milliseconds; }
    // The largest answer accepted, decoded bytes counted (the local copy's limit,
    // CatalogLimits::maxCatalogueSize, unless changed); a longer one ends as an unexpected
    // server response.
    void setAnswerLimit(qint64 bytes) { answerLimit = bytes; }
    // How the names of redirect targets are looked up (the system's resolver unless changed).
    void setHostResolver(const RedirectPolicy::HostResolver &resolver) { hostResolver = resolver; }
    // The PEM key that signs the local catalogue copy; the compiled-in key unless changed.
    void setCatalogPublicKey(const std::string &pem) { catalogPublicKeyPem = pem; }
    // The run this manager works for: once token is cancelled, it stops as stop() stops it.
    // Set it before moving the manager to its thread.
    void setCancelToken(const CancelToken &token) { stopped = token; }

    // Whether a reply error is a connectivity problem, which asking again may cure.
    static bool isNetworkFailure(QNetworkReply::NetworkError code);

Q_SIGNALS:
    void errorOccurred(const QString &error, bool retry);
    void finished();
    // For receivers; the launcher never emits it.
    void productChanged(const QString &productID);

public Q_SLOTS:
    // Sends the catalogue request, unless one is under way.
    void getProductsFromTheServer();
    // Work under way ends early and publishes nothing; later requests are ignored. It cancels
    // the token the manager works under, the run's when it was handed one.
    void stop();
    void on_productInfoDownloadFinished(QNetworkReply *reply);

private:
    // Fills parsedProducts and the banner from the catalogue document; a document that is not
    // a non-empty array is reported here, and false returned.
    [[nodiscard]] bool parseORL(const QJsonDocument &document);
    // Counts the reply's body as it arrives and aborts it past the local copy's size limit.
    void takeArrivingData(QNetworkReply *reply);
    // A redirect that is not followed ends the request: as a connectivity problem when the
    // target's name did not resolve in time, otherwise as a refusal.
    void redirectStopped(QNetworkReply *reply, const QUrl &target,
                         RedirectPolicy::Decision decision, const QString &reason);

    // Guards products and parsedProducts, and the banner.
    QRecursiveMutex mutex;
    CatalogMap products;
    CatalogMap parsedProducts;
    // The catalogue banner the parse fills; its image is a child of the manager.
    CatalogBanner banner;
    std::atomic<bool> busy{false};
    // The run's token (setCancelToken), or the manager's own; cancelled by stop.
    CancelToken stopped;
    bool parserMode = false;

    SystemEnvironment environment;
    std::string catalogPublicKeyPem;
    int deadlineMs = requestDeadlineMs;
    qint64 answerLimit = CatalogLimits::maxCatalogueSize;
    RedirectPolicy::HostResolver hostResolver;
    // The body of the reply in flight, read as it arrives (what it was aborted for is marked
    // on the reply, for GuardedRequest::classify).
    QByteArray body;
    // Where the request in flight is, after the redirects it followed.
    QUrl currentUrl;
};

// The one manager of the process; set and cleared by the installer window.
extern ProductsManager *productsManager;

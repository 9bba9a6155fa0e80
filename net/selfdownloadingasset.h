// An object that owns one URL, fetches it into memory in the background, retries every 10 s
// until it succeeds and turns the bytes into a typed object (applyData). A process-wide
// registry makes sure each URL is fetched by one asset. An asset registers at once, but its
// first request starts from its thread's event loop (DeferredStarts), so that a step that
// registers many, such as the catalogue parse, is not slowed by starting their requests.
#pragma once

#include <QByteArray>
#include <QObject>
#include <QString>
#include <QUrl>

#include <atomic>
#include <cstdint>
#include <functional>

class FileDownloader;

enum class AssetState : std::int32_t { Idle = 0, Downloading = 1, Downloaded = 2, Failed = 3 };

class SelfDownloadingAsset : public QObject
{
    Q_OBJECT
public:
    // Pause before a failed download is tried again.
    static constexpr int retryIntervalMs = 10000;
    // Attempts after the first one; an asset that failed this often stays Failed.
    static constexpr int maxRetries = 5;
    // Distinct URLs the registry takes; a catalogue naming more gets no asset for the rest.
    static constexpr int maxRegisteredUrls = 1024;

    explicit SelfDownloadingAsset(QObject *parent = nullptr);
    // Registers the asset for url and starts fetching it: Downloading at once, the request
    // sent once the thread is back in its event loop. A URL the downloader refuses is logged
    // here and leaves the asset Failed.
    SelfDownloadingAsset(const QString &url, QObject *parent);
    // Unregisters the asset, so the registry never hands it out after this.
    ~SelfDownloadingAsset() override;

    QString url() const { return m_url; }
    AssetState state() const { return m_state.load(); }
    QByteArray data() const { return m_data; }

    // Drops the data and takes a new URL; an asset never registered before registers itself
    // and starts fetching as the constructor does. A first request not sent yet is not sent.
    void retarget(const QString &url);

    // The asset registered for url or, when there is none, the one make() creates (which
    // registers itself). The lookup and the creation are one step under the registry lock.
    // Null, without calling make(), when url is new and maxRegisteredUrls are registered
    // already (logged once per process).
    static SelfDownloadingAsset *findOrCreate(const QString &url,
                                              const std::function<SelfDownloadingAsset *()> &make);
    // Whether url is new and the registry holds maxRegisteredUrls already, so that it gets no
    // asset. Logs nothing: the refusal was logged once when the registry filled.
    static bool refusedAtCap(const QString &url);

    // The address of the document that names the asset's URL, handed to each download
    // (FileDownloader::setReferringUrl): a URL on the local machine named from elsewhere is
    // refused, logged, and the asset is Failed. Set it before retarget.
    void setReferringUrl(const QUrl &document) { m_referringUrl = document; }

    // Test seam: the pause before a retry (retryIntervalMs in production).
    void setRetryInterval(int milliseconds) { m_retryIntervalMs = milliseconds; }

Q_SIGNALS:
    void downloaded();

protected Q_SLOTS:
    void on_downloadFinished(FileDownloader *downloader);
    void on_errorOccurred(FileDownloader *downloader, const QString &error, bool retry);

protected:
    // Turns data into the typed object; called when an attempt ends, whether it succeeded.
    virtual void applyData() = 0;

    QByteArray m_data;

private:
    void registerAndFetch();
    // The first attempt: checks the URL now, sends the request from the event loop.
    void fetch();
    // Sends a request now: the first attempt's, from the event loop, and every retry.
    void startDownload();
    // A request that was not sent: logged, and the asset is Failed.
    void failUnsent(const QString &error);

    QString m_url;
    QUrl m_referringUrl;
    // The URL this asset is registered under, empty when it is not (never registered, or
    // displaced by another asset of the same URL). Guarded by the registry lock; it makes the
    // registry's membership test a lookup rather than a walk over every asset.
    QString m_registeredUrl;
    std::atomic<AssetState> m_state{AssetState::Idle};
    int m_retryIntervalMs = retryIntervalMs;
    int m_retriesUsed = 0;
    // Which first attempt may still start: one waiting from before a retarget does not.
    quint64 m_fetchGeneration = 0;
};

#include "net/selfdownloadingasset.h"

#include "net/deferredstarts.h"
#include "net/filedownloader.h"

#include <QDebug>
#include <QHash>
#include <QRecursiveMutex>
#include <QTimer>

namespace {

// The refusal of new URLs past the cap is logged once, not once per URL.
std::atomic<bool> g_capLogged{false};

// Recursive: downloadIcon creates an asset under the lock, and the new asset's constructor
// registers itself. The lock and the map are never destroyed: assets live until the process
// ends, and one destroyed during the exit (such as the banner image) must still find both to
// leave the registry. Hashed: the catalogue's image URLs share long prefixes, which an ordered
// map compares again at every step of every look-up.
QRecursiveMutex &g_registryMutex = *new QRecursiveMutex;
QHash<QString, SelfDownloadingAsset *> &g_assetRegistry =
    *new QHash<QString, SelfDownloadingAsset *>;

// Whether a new URL must be refused because the registry holds its cap. Call under the lock.
bool registryFull(const QString &url)
{
    if (g_assetRegistry.size() < SelfDownloadingAsset::maxRegisteredUrls)
        return false;
    if (!g_capLogged.exchange(true))
        qDebug() << "Asset registry full at" << SelfDownloadingAsset::maxRegisteredUrls
                 << "URLs; not fetching further assets such as" << url;
    return true;
}

} // namespace

SelfDownloadingAsset::SelfDownloadingAsset(QObject *parent) : QObject(parent) {}

SelfDownloadingAsset::SelfDownloadingAsset(const QString &url, QObject *parent)
    : QObject(parent), m_url(url)
{
    registerAndFetch();
}

SelfDownloadingAsset::~SelfDownloadingAsset()
{
    const QMutexLocker locker(&g_registryMutex);
    if (m_registeredUrl.isEmpty())
        return;
    const auto it = g_assetRegistry.find(m_registeredUrl);
    if (it != g_assetRegistry.end() && it.value() == this)
        g_assetRegistry.erase(it);
}

SelfDownloadingAsset *
SelfDownloadingAsset::findOrCreate(const QString &url,
                                   const std::function<SelfDownloadingAsset *()> &make)
{
    const QMutexLocker locker(&g_registryMutex);
    if (SelfDownloadingAsset *asset = g_assetRegistry.value(url))
        return asset;
    if (registryFull(url))
        return nullptr;
    return make();
}

bool SelfDownloadingAsset::refusedAtCap(const QString &url)
{
    const QMutexLocker locker(&g_registryMutex);
    return !url.isEmpty() && g_assetRegistry.size() >= maxRegisteredUrls &&
           !g_assetRegistry.contains(url);
}

void SelfDownloadingAsset::retarget(const QString &url)
{
    m_data.clear();
    m_url = url;
    m_state.store(AssetState::Idle);
    ++m_fetchGeneration;
    m_retriesUsed = 0;
    registerAndFetch();
}

void SelfDownloadingAsset::registerAndFetch()
{
    if (m_url.isEmpty())
        return;
    {
        const QMutexLocker locker(&g_registryMutex);
        if (!m_registeredUrl.isEmpty())
            return;
        if (!g_assetRegistry.contains(m_url) && registryFull(m_url))
            return;
        SelfDownloadingAsset *&entry = g_assetRegistry[m_url];
        // The asset this one displaces is no longer registered: a later retarget registers it
        // again, and its destruction leaves this entry alone.
        if (entry)
            entry->m_registeredUrl.clear();
        entry = this;
        m_registeredUrl = m_url;
    }
    fetch();
}

void SelfDownloadingAsset::fetch()
{
    if (m_url.isEmpty())
        return;
    // A URL that can never be sent fails here, as it did when the request went out at once.
    QString error;
    if (!FileDownloader::acceptsMemoryUrl(m_url, error)) {
        failUnsent(error);
        return;
    }
    m_state.store(AssetState::Downloading);
    const quint64 generation = ++m_fetchGeneration;
    DeferredStarts::post(this, [this, generation]() {
        if (generation == m_fetchGeneration && m_state.load() == AssetState::Downloading)
            startDownload();
    });
}

void SelfDownloadingAsset::startDownload()
{
    if (m_url.isEmpty())
        return;
    auto *downloader = new FileDownloader(this);
    connect(downloader, &FileDownloader::finished, this,
            &SelfDownloadingAsset::on_downloadFinished);
    connect(downloader, &FileDownloader::errorOccurred, this,
            &SelfDownloadingAsset::on_errorOccurred);
    m_state.store(AssetState::Downloading);
    downloader->setReferringUrl(m_referringUrl);
    QString error;
    if (!downloader->downloadToMemory(QString(m_url), &m_data, error)) {
        downloader->deleteLater();
        failUnsent(error);
    }
}

void SelfDownloadingAsset::failUnsent(const QString &error)
{
    qDebug() << QStringLiteral("Failed to download asset %2: %1").arg(error, m_url);
    m_state.store(AssetState::Failed);
}

void SelfDownloadingAsset::on_downloadFinished(FileDownloader *downloader)
{
    downloader->deleteLater();
    applyData();
    m_state.store(AssetState::Downloaded);
    Q_EMIT downloaded();
}

void SelfDownloadingAsset::on_errorOccurred(FileDownloader *downloader, const QString &error,
                                            bool retry)
{
    Q_UNUSED(error)
    Q_UNUSED(retry)
    downloader->deleteLater();
    m_state.store(AssetState::Failed);
    applyData();
    // An image nobody shows is not worth a request every few seconds for the whole run.
    if (m_retriesUsed >= maxRetries) {
        qDebug() << "Asset" << m_url << "failed" << m_retriesUsed + 1 << "times; not trying again";
        return;
    }
    ++m_retriesUsed;
    QTimer::singleShot(m_retryIntervalMs, Qt::CoarseTimer, this,
                       &SelfDownloadingAsset::startDownload);
}

#include "net/selfdownloadingasset.h"

#include "net/filedownloader.h"

#include <QDebug>
#include <QMap>
#include <QRecursiveMutex>
#include <QTimer>

namespace {

std::atomic<bool> g_fetchingEnabled{true};

// Recursive: downloadIcon creates an asset under the lock, and the new asset's constructor
// registers itself. The lock and the map are never destroyed: assets live until the process
// ends, and one destroyed during the exit (such as the banner image) must still find both to
// leave the registry.
QRecursiveMutex &g_registryMutex = *new QRecursiveMutex;
QMap<QString, SelfDownloadingAsset *> &g_assetRegistry = *new QMap<QString, SelfDownloadingAsset *>;

} // namespace

void SelfDownloadingAsset::setFetchingEnabled(bool enabled)
{
    g_fetchingEnabled.store(enabled);
}

SelfDownloadingAsset::SelfDownloadingAsset(QObject *parent) : QObject(parent) {}

SelfDownloadingAsset::SelfDownloadingAsset(const QString &url, QObject *parent)
    : QObject(parent), m_url(url)
{
    registerAndFetch();
}

SelfDownloadingAsset::~SelfDownloadingAsset()
{
    const QMutexLocker locker(&g_registryMutex);
    for (auto it = g_assetRegistry.begin(); it != g_assetRegistry.end();) {
        if (it.value() == this)
            it = g_assetRegistry.erase(it);
        else
            ++it;
    }
}

SelfDownloadingAsset *
SelfDownloadingAsset::findOrCreate(const QString &url,
                                   const std::function<SelfDownloadingAsset *()> &make)
{
    const QMutexLocker locker(&g_registryMutex);
    if (SelfDownloadingAsset *asset = g_assetRegistry.value(url))
        return asset;
    return make();
}

void SelfDownloadingAsset::retarget(const QString &url)
{
    m_data.clear();
    m_url = url;
    m_state.store(AssetState::Idle);
    registerAndFetch();
}

void SelfDownloadingAsset::registerAndFetch()
{
    if (m_url.isEmpty())
        return;
    {
        const QMutexLocker locker(&g_registryMutex);
        for (SelfDownloadingAsset *registered : std::as_const(g_assetRegistry)) {
            if (registered == this)
                return;
        }
        g_assetRegistry.insert(m_url, this);
    }
    fetch();
}

void SelfDownloadingAsset::fetch()
{
    if (m_url.isEmpty() || !g_fetchingEnabled.load())
        return;
    auto *downloader = new FileDownloader(this);
    connect(downloader, &FileDownloader::finished, this,
            &SelfDownloadingAsset::on_downloadFinished);
    connect(downloader, &FileDownloader::errorOccurred, this,
            &SelfDownloadingAsset::on_errorOccurred);
    m_state.store(AssetState::Downloading);
    QString error;
    if (!downloader->downloadToMemory(QString(m_url), &m_data, error)) {
        qDebug() << QStringLiteral("Failed to download asset %2: %1").arg(error, m_url);
        downloader->deleteLater();
        m_state.store(AssetState::Failed);
    }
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
    QTimer::singleShot(m_retryIntervalMs, Qt::CoarseTimer, this, &SelfDownloadingAsset::fetch);
}

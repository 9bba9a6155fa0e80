#include "net/selfdownloadingicon.h"

#include <QDebug>
#include <QImage>
#include <QPixmap>

SelfDownloadingIcon::SelfDownloadingIcon(QObject *parent) : SelfDownloadingAsset(parent) {}

SelfDownloadingIcon::SelfDownloadingIcon(const QString &url, QObject *parent)
    : SelfDownloadingAsset(parent)
{
    // Registered and fetched from here, not by the base, so that a download finishing at once
    // finds this object complete.
    retarget(url);
}

void SelfDownloadingIcon::applyData()
{
    if (!m_data.isEmpty()) {
        // QImage decodes on any thread; the asset lives on the catalogue's worker thread.
        const QImage image = QImage::fromData(m_data);
        m_icon = image.isNull() ? QIcon() : QIcon(QPixmap::fromImage(image));
    }
    Q_EMIT iconDownloaded(m_icon);
}

SelfDownloadingIcon *downloadIcon(const QString &url, const QUrl &referrer)
{
    if (url.isEmpty())
        return nullptr;
    SelfDownloadingAsset *asset =
        SelfDownloadingAsset::findOrCreate(url, [&url, &referrer]() -> SelfDownloadingAsset * {
            auto *icon = new SelfDownloadingIcon(nullptr);
            icon->setReferringUrl(referrer);
            icon->retarget(url);
            return icon;
        });
    // Refused at the registry's cap, which said so once for all the URLs past it.
    if (!asset)
        return nullptr;
    auto *icon = qobject_cast<SelfDownloadingIcon *>(asset);
    if (!icon)
        qDebug() << "downloadIcon: URL already registered as a different asset type:" << url;
    return icon;
}

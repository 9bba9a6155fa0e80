// A downloadable image: the catalogue's product icons and banner.
#pragma once

#include "net/selfdownloadingasset.h"

#include <QIcon>
#include <QUrl>

class SelfDownloadingIcon : public SelfDownloadingAsset
{
    Q_OBJECT
public:
    explicit SelfDownloadingIcon(QObject *parent = nullptr);
    SelfDownloadingIcon(const QString &url, QObject *parent);

    // Null until an image has been decoded. Read it on the asset's thread.
    QIcon icon() const { return m_icon; }

Q_SIGNALS:
    void iconDownloaded(const QIcon &icon);

protected:
    void applyData() override;

private:
    QIcon m_icon;
};

// The shared icon for url, created and fetched on first use; it lives until the process ends.
// Null for an empty URL, a URL registered as another kind of asset (logged) or a new URL past
// the registry's cap (logged once for all of them). referrer is the address of the document
// that names url (FileDownloader::setReferringUrl); it counts only for a URL new to the registry.
SelfDownloadingIcon *downloadIcon(const QString &url, const QUrl &referrer = QUrl());

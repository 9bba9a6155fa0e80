// The memory mode of FileDownloader::downloadToMemory: the caller's byte array, which is given
// the body only once the whole of it has arrived and matched its announced length, and the cap
// on what may be held in memory meanwhile. What a download has in common in both modes (the
// request, redirects, retries, the address rules) stays with FileDownloader; what only memory
// mode does is here.
#pragma once

#include <QByteArray>

class QNetworkReply;

class MemoryDownload
{
public:
    // Largest body accepted in memory; a longer one fails the download.
    static constexpr qint64 maxBodySize = 64 * 1024 * 1024;

    // target must outlive the download; it is untouched until deliver.
    explicit MemoryDownload(QByteArray *target) : target(target) {}

    // What the download holds so far in memory: the bytes the reply buffers, since in memory
    // mode nothing is read from it before it has finished.
    static qint64 heldBytes(const QNetworkReply &reply);
    // The whole body of a finished reply.
    static QByteArray takeBody(QNetworkReply &reply);
    // Replaces the caller's array by body.
    void deliver(QByteArray body) const { *target = std::move(body); }

private:
    QByteArray *target;
};

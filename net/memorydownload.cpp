/*
 * Measures a reply's unread buffer, then empties it in one read.
 */
#include "net/memorydownload.h"

#include <QNetworkReply>

qint64 MemoryDownload::heldBytes(const QNetworkReply &reply)
{
    return reply.bytesAvailable();
}

QByteArray MemoryDownload::takeBody(QNetworkReply &reply)
{
    return reply.readAll();
}

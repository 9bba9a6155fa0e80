// The part of the storage service that is the same on every system.
#include "platform/storage.h"

#include <QDir>
#include <QFileInfo>

#include <cerrno>
#include <unistd.h>

namespace platform {

VolumeSpace volumeSpace(const QString &path)
{
    // A folder the run is about to create lies on the volume of the nearest one that exists.
    QString existing = QDir::cleanPath(QFileInfo(path).absoluteFilePath());
    while (!QFileInfo::exists(existing) && existing != QLatin1String("/"))
        existing = QFileInfo(existing).absolutePath();
    return volumeSpaceOfExistingPath(existing);
}

qint64 writeUncached(int fd, const char *data, qint64 size, qint64 offset)
{
    // For this write alone: every other use of the descriptor (reads of an earlier run's
    // bytes, a tail of any length, truncation) keeps the cached path and its looser rules.
    int restore = 0;
    if (!stopCachingWrites(fd, restore))
        return -1;
    ssize_t written = 0;
    do {
        written = ::pwrite(fd, data, size_t(size), off_t(offset));
    } while (written < 0 && errno == EINTR);
    const int writeError = errno;
    resumeCachingWrites(fd, restore);
    errno = writeError;
    return qint64(written);
}

} // namespace platform

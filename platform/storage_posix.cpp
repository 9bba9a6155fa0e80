// The volumes through QStorageInfo, fsync, and O_DIRECT set for a single write.
#include "platform/storage.h"

#include <QFile>
#include <QStorageInfo>

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace platform {

VolumeSpace volumeSpaceOfExistingPath(const QString &existing)
{
    VolumeSpace space;
    const QStorageInfo volume(existing);
    struct stat info;
    if (!volume.isValid() || !volume.isReady() ||
        ::stat(QFile::encodeName(existing).constData(), &info) != 0)
        return space;
    space.valid = true;
    space.name = volume.name().isEmpty() ? volume.rootPath() : volume.name();
    space.identity = QByteArray::number(quint64(info.st_dev));
    space.availableBytes = volume.bytesAvailable();
    return space;
}

bool flushToStorage(int fd)
{
    while (::fsync(fd) != 0) {
        if (errno != EINTR)
            return false;
    }
    return true;
}

qint64 writeUncached(int fd, const char *data, qint64 size, qint64 offset)
{
    // Set for this write alone: every other use of the descriptor (reads of an earlier run's
    // bytes, a tail of any length, truncation) keeps the cached path and its looser rules.
    const int flags = ::fcntl(fd, F_GETFL);
    if (flags < 0)
        return -1;
    // Refused with EINVAL by file systems without a direct path.
    if (::fcntl(fd, F_SETFL, flags | O_DIRECT) != 0)
        return -1;
    ssize_t written = 0;
    do {
        written = ::pwrite(fd, data, size_t(size), off_t(offset));
    } while (written < 0 && errno == EINTR);
    const int writeError = errno;
    (void)::fcntl(fd, F_SETFL, flags);
    errno = writeError;
    return qint64(written);
}

} // namespace platform

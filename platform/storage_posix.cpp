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

bool stopCachingWrites(int fd, int &restore)
{
    restore = ::fcntl(fd, F_GETFL);
    // O_DIRECT is refused with EINVAL by file systems without a direct path.
    return restore >= 0 && ::fcntl(fd, F_SETFL, restore | O_DIRECT) == 0;
}

void resumeCachingWrites(int fd, int restore)
{
    (void)::fcntl(fd, F_SETFL, restore);
}

} // namespace platform

// The volumes through QStorageInfo and fsync.
#include "platform/storage.h"

#include <QFile>
#include <QStorageInfo>

#include <cerrno>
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

} // namespace platform

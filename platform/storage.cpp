// The part of the storage service that is the same on every system.
#include "platform/storage.h"

#include <QDir>
#include <QFileInfo>

namespace platform {

VolumeSpace volumeSpace(const QString &path)
{
    // A folder the run is about to create lies on the volume of the nearest one that exists.
    QString existing = QDir::cleanPath(QFileInfo(path).absoluteFilePath());
    while (!QFileInfo::exists(existing) && existing != QLatin1String("/"))
        existing = QFileInfo(existing).absolutePath();
    return volumeSpaceOfExistingPath(existing);
}

} // namespace platform

// The volumes files are written to: how much room a volume has for what the user asks of it,
// and flushing a file so that it survives a crash or a power loss.
#pragma once

#include <QByteArray>
#include <QString>

namespace platform {

struct VolumeSpace
{
    // False when the volume holding the path could not be asked; the other fields are then
    // empty and availableBytes is -1.
    bool valid = false;
    // The volume's name as the user sees it ("Macintosh HD").
    QString name;
    // Equal for two paths on one volume.
    QByteArray identity;
    // What can be written for a task the user started: on macOS the capacity for important
    // usage, which counts purgeable space as the Finder does; -1 when unknown.
    qint64 availableBytes = -1;
};

// The volume that holds path, or its nearest existing ancestor when path does not exist yet.
VolumeSpace volumeSpace(const QString &path);
// The same for a path that exists (the system's own part of volumeSpace).
VolumeSpace volumeSpaceOfExistingPath(const QString &existingPath);

// Writes what the open file fd holds through to the storage device (on macOS F_FULLFSYNC,
// which also empties the drive's own cache; fsync elsewhere). False when it could not, with
// errno set.
[[nodiscard]] bool flushToStorage(int fd);

} // namespace platform

// The volumes files are written to: how much room a volume has for what the user asks of it,
// flushing a file so that it survives a crash or a power loss, and writing a large file past
// the page cache.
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

// What a write past the page cache must be aligned to: the memory it comes from, the file
// offset it goes to and its length are multiples of this (O_DIRECT's rule off macOS; the
// common logical block size of 512 and 4096 byte devices alike).
inline constexpr qint64 uncachedWriteAlignment = 4096;
// Writes size bytes from data at offset of the open file fd straight to the device, past the
// page cache (O_DIRECT for this one call off macOS, F_NOCACHE on macOS), so that a large file
// leaves no dirty pages behind for later writers to wait on; data, offset and size are aligned
// to uncachedWriteAlignment. Returns the bytes written (fewer on a short write), or -1 with
// errno set: EINVAL where the file system or device takes no such writes. The descriptor's
// flags and offset are as before either way.
[[nodiscard]] qint64 writeUncached(int fd, const char *data, qint64 size, qint64 offset);
// The system's own part of writeUncached: the page cache turned off for the descriptor's next
// write, with what turns it back on as it was kept in restore (false, errno set, when the
// file system or device refuses: EINVAL), and turned back on.
[[nodiscard]] bool stopCachingWrites(int fd, int &restore);
void resumeCachingWrites(int fd, int restore);

} // namespace platform

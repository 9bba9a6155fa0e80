// The volumes through the URL resource values the Finder shows, F_FULLFSYNC, and F_NOCACHE set
// for a single write.
#include "platform/storage.h"

#import <Foundation/Foundation.h>

#include <cerrno>
#include <fcntl.h>
#include <unistd.h>

namespace platform {

VolumeSpace volumeSpaceOfExistingPath(const QString &existing)
{
    VolumeSpace space;
    @autoreleasepool {
        NSURL *url = [NSURL fileURLWithPath:existing.toNSString()];
        NSError *error = nil;
        NSDictionary<NSURLResourceKey, id> *values = [url resourceValuesForKeys:@[
            NSURLVolumeAvailableCapacityForImportantUsageKey, NSURLVolumeLocalizedNameKey,
            NSURLVolumeURLKey
        ]
                                                                          error:&error];
        NSNumber *available = values[NSURLVolumeAvailableCapacityForImportantUsageKey];
        NSString *name = values[NSURLVolumeLocalizedNameKey];
        NSURL *volume = values[NSURLVolumeURLKey];
        if (!values || !available || !volume)
            return space;
        space.valid = true;
        space.name = name ? QString::fromNSString(name) : QString::fromNSString(volume.path);
        space.identity = QString::fromNSString(volume.path).toUtf8();
        space.availableBytes = available.longLongValue;
    }
    return space;
}

bool flushToStorage(int fd)
{
    // F_FULLFSYNC is refused by some file systems (network volumes); fsync is what they offer.
    if (::fcntl(fd, F_FULLFSYNC) == 0)
        return true;
    while (::fsync(fd) != 0) {
        if (errno != EINTR)
            return false;
    }
    return true;
}

bool stopCachingWrites(int fd, int &restore)
{
    // F_NOCACHE is a switch of its own, not one of the descriptor's status flags.
    restore = 0;
    return ::fcntl(fd, F_NOCACHE, 1) == 0;
}

void resumeCachingWrites(int fd, int)
{
    (void)::fcntl(fd, F_NOCACHE, 0);
}

} // namespace platform

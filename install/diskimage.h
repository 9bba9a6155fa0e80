// Attaching a disk image read-only, finding the installer item at the top of its volume, and
// detaching it again: with hdiutil, or with the image verb of diskutil on newer systems. Both
// run through runToolWithTimeout and block the calling thread.
#pragma once

#include <string>

namespace DiskImage {
// Time limits of the tools, in seconds.
inline constexpr double defaultAttachTimeout = 180;
inline constexpr double defaultDetachTimeout = 60;
// Tests shorten the limits; 0 or less restores the defaults.
void setTimeoutsForTesting(double attachSeconds, double detachSeconds);
} // namespace DiskImage

// True when images are handled with "diskutil image" (systems from 27.0.0 on). Decided once per
// process, on first use, with a log line.
bool diskutilImageSupported();

// Attaches imagePath inside mountFolder (no -mountroot/-mountPoint when empty). On success
// mountFolder holds the mount point and installerPath the first ".pkg", ".app", ".aex" or
// ".plugin" item at the top of the volume; on failure error holds the message for the user.
[[nodiscard]] bool mountDiskImage(const std::string &imagePath, std::string &installerPath,
                                  std::string &mountFolder, std::string &error);

// Detaches the volume at mountPoint; failures are only logged.
void unmountDiskImage(const std::string &mountPoint);

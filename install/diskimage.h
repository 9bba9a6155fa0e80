// Attaching a disk image read-only, finding the installer item at the top of its volume, and
// detaching it again: with hdiutil, or with the image verb of diskutil on newer systems. Both
// run through runToolWithTimeout and block the calling thread.
#pragma once

#include "install/diskimageoutput.h"
#include "support/processrunner.h"
#include "support/systemenvironment.h"

#include <QString>
#include <QVersionNumber>

// The tools run at environment's tool root within its attach and detach time limits.

// True when images are handled with "diskutil image" (systems from 27.0.0 on). Decided once per
// process, on first use, from the system version of that call's environment, with a log line.
bool diskutilImageSupported(const SystemEnvironment &environment);

// The rule behind it: the major number is 27 or more, however many parts the text had ("27.0"
// and "27" count as 27.0.0).
bool diskutilImageSupportedOn(const QVersionNumber &systemVersion);

// Attaches imagePath inside mountFolder (no -mountroot/-mountPoint when empty). On success
// mountFolder holds the mount point and installerPath the first ".pkg", ".app", ".aex" or
// ".plugin" item at the top of the volume; on failure error holds the message for the user.
[[nodiscard]] bool mountDiskImage(const QString &imagePath, QString &installerPath,
                                  QString &mountFolder, QString &error,
                                  const SystemEnvironment &environment);

// Detaches the volume at mountPoint; failures are only logged.
void unmountDiskImage(const QString &mountPoint, const SystemEnvironment &environment);

// The images attached now, as "hdiutil info -plist" lists them (every system has it, whichever
// tool attached them). Empty when the tool cannot be run, times out or fails; that is logged.
std::vector<AttachedImage> attachedDiskImages(const SystemEnvironment &environment);

// The same in two steps, so that the tool can run beside other work and its outcome be read
// (and a failure logged) where the run needs it: the tool's run, which logs nothing of its own
// unless it has to be stopped, and the images of that run's answer.
ToolResult listAttachedImages(const SystemEnvironment &environment);
std::vector<AttachedImage> attachedDiskImages(const ToolResult &listing);

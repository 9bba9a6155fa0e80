// Facts about the running system and the launcher's own place on it.
#pragma once

#include <QString>
#include <QVersionNumber>

namespace platform {

// The launcher's application bundle: the nearest folder above the executable whose name ends
// in ".app"; without one, the executable's own path.
QString applicationBundlePath();

// The operating system's human-readable version text, as the system reports it.
QString osVersionString();

// The operating system's version number.
QVersionNumber osVersionNumber();

// Whether the system's /bin/cp clones a file with -c where the volume can (macOS's cp, which
// falls back to a copy elsewhere); GNU cp reads -c as something else.
bool copyToolClones();

} // namespace platform

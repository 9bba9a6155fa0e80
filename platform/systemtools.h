// Where the system's command-line tools are. On macOS they sit at their own absolute paths;
// elsewhere a tool root (a build setting) is put in front, so stand-ins can take their place.
#pragma once

#include <QString>

namespace platform {

// The path to run for a tool known by its macOS path, such as "/usr/sbin/pkgutil".
QString systemToolPath(const QString &macPath);

// Replaces the build's tool root; tests point it at their fake tools.
void setSystemToolRoot(const QString &root);
QString systemToolRoot();

} // namespace platform

// The migration edition of the launcher moves users of the legacy Wrenfold plug-ins to the
// Depot app: it clears their stored settings and removes their nine packages one after another
// through the helper daemon before the Depot app is started.
#pragma once

#include <QString>
#include <QStringList>

#include <functional>

class InstallerWindow;

// The edition is told by the launcher's bundle name (without its extension) alone.
bool isMigrationEditionBundle(const QString &bundlePath);
bool isMigrationEdition();

// The legacy packages, in the order they are removed.
QStringList legacyPackageIds();

// Removes the legacy plug-ins' "resolution" and "settings" entries from their user settings.
void removeLegacySettings();

// Clears the legacy settings, queues the legacy packages on `queue` and removes them one at a
// time; a failed removal is logged and the next follows. After the last result `whenDone`
// runs. A removal the user cancelled stops the migration there (the packages still queued stay
// installed, and a log line says how many) and `whenDone` runs at once, as after the last
// result. Returns once the first request has been sent.
// daemonUrl replaces the helper daemon's address when it is not empty.
void migrateLegacyPackages(QStringList &queue, std::function<void()> whenDone,
                           const QString &daemonUrl = QString());

// The last step of every successful run: open the Depot app that has just been installed,
// detached so that it outlives the launcher, and close the window.
#pragma once

#include <QString>
#include <QStringList>

class InstallerWindow;

// The app bundle of a launch command: the text up to and including the last ".app" that is
// followed by "/" (any letter case); a path without one is the bundle itself.
QString depotBundlePath(const QString &launchPath);

// The arguments of the system's `open` for the bundle: "-a", the bundle, and, when there are
// app arguments, "--args" followed by them.
QStringList depotOpenArguments(const QString &bundle, const QStringList &appArguments);

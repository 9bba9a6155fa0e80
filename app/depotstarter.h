// The last step of every successful run: open the Depot app that has just been installed,
// detached so that it outlives the launcher, and close the window.
#pragma once

#include "products/productmodel.h"
#include "support/systemenvironment.h"

#include <QString>
#include <QStringList>

class QWidget;

// The installed copy of the Depot package: the receipt of exactly the id of its newest suite
// record's topic (findExactReceipt). False when there is none.
[[nodiscard]] bool findInstalledDepot(const Product &product, InstalledPackage &copy,
                                      const SystemEnvironment &environment);

// The macOS path of the bundle of an installed copy of the Depot app (findInstalledDepot): its
// volume followed by the launch command of the catalogue record of its version, cut after its
// ".app" (depotBundlePath). Empty when the catalogue has no record of that version.
QString installedDepotBundle(const Product &product, const InstalledPackage &copy);

// The app bundle of a launch command: the text up to and including the last ".app" that is
// followed by "/" (any letter case); a path without one is the bundle itself.
QString depotBundlePath(const QString &launchPath);

// The arguments of the system's `open` for the bundle: "-a", the bundle, and, when there are
// app arguments, "--args" followed by them.
QStringList depotOpenArguments(const QString &bundle, const QStringList &appArguments);

// Locates the installed Depot app (receipts, then the catalogue record of its version) and
// opens it, with "-force" in the migration edition; false, having started nothing, when it
// cannot be located. The tools run at environment's tool root.
[[nodiscard]] bool openInstalledDepotApp(const SystemEnvironment &environment);

// Opens the installed Depot app (openInstalledDepotApp) and closes the window. When the app
// cannot be located the window closes without starting anything.
void startDepotApp(QWidget *window, const SystemEnvironment &environment);

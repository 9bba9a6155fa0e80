#include "app/depotstarter.h"

#include "app/legacymigration.h"
#include "catalog/productsmanager.h"
#include "products/installeddetection.h"
#include "products/versionnumbers.h"

#include <QDebug>
#include <QDir>
#include <QProcess>
#include <QWidget>

bool findInstalledDepot(const Product &product, InstalledPackage &copy,
                        const SystemEnvironment &environment)
{
    const ProductRecord *record = latestSuiteRecord(product);
    // Only a receipt of exactly the Depot's id counts, so its own query is all it takes: the
    // receipt list (slow on a Mac with many packages) and the other ids it matches loosely are
    // not read, before the install and after it.
    return record && findExactReceipt(record->upgradeTopic.toStdString(), copy, environment);
}

QString installedDepotBundle(const Product &product, const InstalledPackage &copy)
{
    // Looks up the installed version, not the newest, since the launch command may differ between
    // them.
    const ProductRecord *versionRecord = findRecordForVersion(product, copy.version);
    if (!versionRecord)
        return {};
    return depotBundlePath(QString::fromStdString(copy.volume) +
                           versionRecord->launchProductCommand);
}

QString depotBundlePath(const QString &launchPath)
{
    // For "/A/X.app/Contents/MacOS/X" the match is at 4 and left(8) gives "/A/X.app". With nested
    // bundles the last match wins, so the inner one is returned.
    const int at = launchPath.lastIndexOf(QLatin1String(".app/"), -1, Qt::CaseInsensitive);
    return at < 0 ? launchPath : launchPath.left(at + 4);
}

QStringList depotOpenArguments(const QString &bundle, const QStringList &appArguments)
{
    // open hands whatever follows "--args" to the app, so that part has to come last.
    QStringList arguments{QStringLiteral("-a"), bundle};
    if (!appArguments.isEmpty())
        arguments << QStringLiteral("--args") << appArguments;
    return arguments;
}

bool openInstalledDepotApp(const SystemEnvironment &environment)
{
    const Product product =
        productsManager ? productsManager->getProduct(depotProductKey) : Product();
    InstalledPackage copy;
    const QString bundle = findInstalledDepot(product, copy, environment)
                               ? installedDepotBundle(product, copy)
                               : QString();
    if (bundle.isEmpty())
        return false;
    QStringList appArguments;
    if (isMigrationEdition())
        appArguments << QStringLiteral("-force");
    qDebug() << "Starting " << bundle << " " << appArguments;
    // Detached, so the app outlives the launcher; whether it started is not ours to know.
    QProcess::startDetached(environment.toolPath(QStringLiteral("/usr/bin/open")),
                            depotOpenArguments(bundle, appArguments), QDir::currentPath());
    return true;
}

void startDepotApp(QWidget *window, const SystemEnvironment &environment)
{
    (void)openInstalledDepotApp(environment);
    window->close();
}

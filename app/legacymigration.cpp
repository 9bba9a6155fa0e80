/*
 * Removes the old packages as a chain of signals rather than in a loop. One job sends an uninstall
 * request, and the handler of its result either takes the next identifier from the queue or
 * deletes the job and calls whenDone. The handlers hold the caller's queue by reference, so it
 * must outlive the chain, which continues after migrateLegacyPackages has returned.
 */
#include "app/legacymigration.h"

#include "install/productinstaller.h"
#include "platform/systeminfo.h"

#include <QDebug>
#include <QFileInfo>
#include <QSettings>

bool isMigrationEditionBundle(const QString &bundlePath)
{
    // completeBaseName drops only the last suffix, so "MigrateWren 1.2.app" is tested as
    // "MigrateWren 1.2"; the word may stand anywhere in the name.
    return QFileInfo(bundlePath)
        .completeBaseName()
        .contains(QLatin1String("MigrateWren"), Qt::CaseInsensitive);
}

bool isMigrationEdition()
{
    return isMigrationEditionBundle(platform::applicationBundlePath());
}

QStringList legacyPackageIds()
{
    return {
        QStringLiteral("com.wrenfold.pkg.wrenfoldlink"),
        QStringLiteral("com.wrenfold.pkg.Quieter"),
        QStringLiteral("com.wrenfold.pkg.Dereverb"),
        QStringLiteral("com.wrenfold.pkg.Breezeless"),
        QStringLiteral("com.wrenfold.pkg.Plosiveless"),
        QStringLiteral("com.wrenfold.pkg.Rustlefree"),
        QStringLiteral("com.wrenfold.pkg.Roadcalm"),
        QStringLiteral("com.wrenfold.pkg.Clipmend"),
        QStringLiteral("com.wrenfold.pkg.levelwise"),
    };
}

void removeLegacySettings()
{
    // Removing a key also removes the keys below it, so a whole "settings" group goes too.
    QSettings legacy(QSettings::UserScope, QStringLiteral("wrenfold"), QStringLiteral("wrenfold"));
    legacy.remove(QStringLiteral("resolution"));
    legacy.remove(QStringLiteral("settings"));
    legacy.sync();
}

void migrateLegacyPackages(QStringList &queue, std::function<void()> whenDone,
                           const QString &daemonUrl)
{
    removeLegacySettings();

    // No parent: the job lives until its last result has been handled. It downloads nothing;
    // it carries the daemon's results.
    auto *job = new ProductInstaller(QStringLiteral("Wrenfold"), QString(), QString(), nullptr);
    if (!daemonUrl.isEmpty())
        job->setHelperDaemonUrl(daemonUrl);
    const auto requestNext = [job, &queue] {
        job->launchUninstallerProxy(queue.takeFirst(), QString(), QString(), QString());
    };
    const auto onRemoved = [job, &queue, requestNext, whenDone] {
        if (!queue.isEmpty()) {
            requestNext();
            return;
        }
        // The direct connections run this while the job is still emitting its signal, so it must
        // not be deleted on the spot.
        job->deleteLater();
        whenDone();
    };
    QObject::connect(
        job, &ProductInstaller::errorOccurred, job,
        [onRemoved](ProductInstaller *, const QString &error, bool) {
            qDebug() << "Failed to uninstall Wrenfold, " << error;
            onRemoved();
        },
        Qt::DirectConnection);
    QObject::connect(
        job, &ProductInstaller::finished, job, [onRemoved] { onRemoved(); }, Qt::DirectConnection);
    // The user cancelled a removal: the migration ends there, and the run goes on to the Depot
    // app as after the last removal.
    QObject::connect(
        job, &ProductInstaller::installationCancelled, job,
        [job, &queue, whenDone] {
            qDebug() << "The user cancelled removing Wrenfold, " << queue.size()
                     << " packages are left installed";
            queue.clear();
            job->deleteLater();
            whenDone();
        },
        Qt::DirectConnection);

    // Entries already in the queue are removed first. The appended list is never empty, which the
    // first takeFirst relies on, and the handlers are connected before any result can arrive.
    queue.append(legacyPackageIds());
    requestNext();
}

/*
 * Drives the removal of the legacy packages as a chain of queued signal handlers: each answer from
 * the helper daemon client leads to the next request, so no loop blocks the caller. The caller's
 * queue is the only record of what is still to be requested, and the handlers keep a reference to
 * it, so it must outlive the whole run. An empty queue or a cancellation ends the chain, which
 * frees the client and calls whenDone.
 */
#include "app/legacymigration.h"

#include "install/helperdaemonclient.h"
#include "platform/systeminfo.h"

#include <QDebug>
#include <QFileInfo>
#include <QSettings>

bool isMigrationEditionBundle(const QString &bundlePath)
{
    // Only the last suffix is dropped and the name may stand anywhere: "migratewren 1.2.app"
    // becomes "migratewren 1.2" and matches.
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
    QSettings legacy(QSettings::UserScope, QStringLiteral("wrenfold"), QStringLiteral("wrenfold"));
    legacy.remove(QStringLiteral("resolution"));
    // QSettings::remove() also drops the keys below the name, so a whole "settings" group goes.
    legacy.remove(QStringLiteral("settings"));
    legacy.sync();
}

void migrateLegacyPackages(QStringList &queue, std::function<void()> whenDone,
                           const QString &daemonUrl)
{
    removeLegacySettings();

    // No parent: the client lives until its last result has been handled.
    auto *client = new HelperDaemonClient(QStringLiteral("Wrenfold"), nullptr,
                                          daemonUrl.isEmpty() ? QString::fromLatin1(helperDaemonUrl)
                                                              : daemonUrl);
    // takeFirst() needs a non-empty queue: the first call follows the append below, later ones the
    // isEmpty() check. A package leaves the queue when it is requested, so a failed one is not
    // tried again.
    const auto requestNext = [client, &queue] {
        client->launchUninstallerProxy(queue.takeFirst(), QString(), QString(), QString());
    };
    // Queued: the next request is sent once the client has finished handling the last answer.
    QObject::connect(
        client, &HelperDaemonClient::installerFinished, client,
        [client, &queue, requestNext, whenDone](bool removed, const QString &error) {
            if (!removed)
                qDebug() << "Failed to uninstall Wrenfold, " << error;
            if (!queue.isEmpty()) {
                requestNext();
                return;
            }
            client->deleteLater();
            whenDone();
        },
        Qt::QueuedConnection);
    // The user cancelled a removal: the migration ends there, and the run goes on to the Depot
    // app as after the last removal.
    QObject::connect(
        client, &HelperDaemonClient::installationCancelled, client,
        [client, &queue, whenDone] {
            qDebug() << "The user cancelled removing Wrenfold, " << queue.size()
                     << " packages are left installed";
            queue.clear();
            client->deleteLater();
            whenDone();
        },
        Qt::QueuedConnection);

    // Appended, so packages the caller had already queued are requested before these.
    queue.append(legacyPackageIds());
    requestNext();
}

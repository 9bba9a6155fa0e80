#include "install/zipdmgunpacker.h"

#include "install/diskimage.h"
#include "install/fileremoval.h"

#include <QDebug>
#include <QFile>
#include <QFileInfo>

namespace {

QString withoutTrailingSlash(QString path)
{
    if (path.endsWith(QLatin1Char('/')))
        path.chop(1);
    return path;
}

} // namespace

bool ZipDMGUnpacker::isInstallerItem(const QString &path)
{
    const QString extension = QLatin1Char('.') + QFileInfo(withoutTrailingSlash(path)).suffix();
    return extension == QLatin1String(".pkg") || extension == QLatin1String(".app") ||
           extension == QLatin1String(".aex") || extension == QLatin1String(".plugin");
}

QString ZipDMGUnpacker::installerItemIn(const QStringList &written, const QString &top)
{
    const QString prefix = withoutTrailingSlash(top) + QLatin1Char('/');
    for (const QString &path : written) {
        // The extraction folder is named after the archive ("X.pkg.zip" gives "X.pkg/"): it
        // is where the items are, never one of them.
        if (!path.startsWith(prefix))
            continue;
        const QString relative = withoutTrailingSlash(path.mid(prefix.size()));
        if (relative.isEmpty())
            continue;
        // Finder and ditto keep resource forks and extended attributes as AppleDouble files,
        // "__MACOSX/._X.pkg" or "._X.pkg" beside the item: a few hundred bytes named like it.
        const QStringList components = relative.split(QLatin1Char('/'));
        if (components.contains(QLatin1String("__MACOSX")) ||
            components.constLast().startsWith(QLatin1String("._")))
            continue;
        if (isInstallerItem(relative) && QFileInfo::exists(prefix + relative))
            return relative;
    }
    return {};
}

ZipDMGUnpacker::ZipDMGUnpacker(QObject *parent) : QObject(parent) {}

ZipDMGUnpacker::ZipDMGUnpacker(const Unzipper::Limits &limits, QObject *parent)
    : QObject(parent), limits(limits)
{
}

void ZipDMGUnpacker::setCancelled(bool cancelled)
{
    cancelRequested.store(cancelled);
}

ZipDMGUnpacker::~ZipDMGUnpacker()
{
    on_finalize();
}

void ZipDMGUnpacker::on_unpackFiles(const QString &archive, const QString &targetPath)
{
    qDebug() << "Need to unpack" << archive << " to " << targetPath;
    const QString kind = archive.right(4).toLower();
    QString installerPath;
    QString error;
    VerifiedPackage package;
    const auto fail = [this](const QString &message) {
        Q_EMIT unpackingFinished(false, message, QString(), QStringList(), VerifiedPackage());
    };
    if (kind == QLatin1String(".zip")) {
        const QString destination =
            targetPath + QLatin1Char('/') + QFileInfo(archive).completeBaseName();
        if (!unzip(archive, destination, installerPath, error))
            return fail(error);
        package.file = archive;
        package.itemInArchive = installerPath.mid(destination.size() + 1);
    } else {
        package.file = archive;
        if (kind == QLatin1String(".dmg")) {
            QString mountFolder = targetPath;
            if (!mountDiskImage(archive, installerPath, mountFolder, error, environment))
                return fail(error);
            mountPoint = mountFolder;
            package.itemInImage = QFileInfo(installerPath).fileName();
        } else {
            installerPath = archive;
        }
    }
    Q_EMIT unpackingFinished(true, QString(), installerPath, unpackedFiles, package);
}

bool ZipDMGUnpacker::unzip(const QString &archive, const QString &destination,
                           QString &installerPath, QString &error)
{
    qDebug() << "Unzipping" << archive;
    Unzipper unzipper(limits);
    unzipper.setCancelCheck([this] { return cancelRequested.load(); });
    QString readerError;
    if (!unzipper.open(archive, readerError)) {
        error = QStringLiteral("Failed to open the installer package.<br><br>%1").arg(readerError);
        return false;
    }
    QStringList written;
    if (!unzipper.extractAll(destination, written, readerError)) {
        error =
            QStringLiteral("Failed to unpack the installer package.<br><br>%1").arg(readerError);
        FileRemoval::removeWritten(written, QFileInfo(destination).absolutePath());
        return false;
    }
    const QString item = installerItemIn(written, destination);
    if (!item.isEmpty())
        installerPath = destination + QLatin1Char('/') + item;
    if (installerPath.isEmpty()) {
        error = QStringLiteral(
            "Failed to download the installer package.<br><br>Unrecognized contents.");
        FileRemoval::removeWritten(written, QFileInfo(destination).absolutePath());
        return false;
    }
    unpackedFiles << written;
    unzipper.close();
    // The archive stays until the administrator command has copied it: root installs from its
    // own extraction of the verified bytes, never from what was extracted here.
    return true;
}

void ZipDMGUnpacker::on_finalize()
{
    if (mountPoint.isEmpty())
        return;
    unmountDiskImage(mountPoint, environment);
    mountPoint.clear();
}

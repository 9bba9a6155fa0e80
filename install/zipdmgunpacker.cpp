#include "install/zipdmgunpacker.h"

#include "install/diskimage.h"
#include "support/usertext.h"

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

QString ZipDMGUnpacker::installerItemIn(const QStringList &listed, const QString &top)
{
    const QString prefix = withoutTrailingSlash(top) + QLatin1Char('/');
    for (const QString &path : listed) {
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
        if (isInstallerItem(relative))
            return relative;
    }
    return {};
}

ZipDMGUnpacker::ZipDMGUnpacker(QObject *parent) : QObject(parent) {}

ZipDMGUnpacker::ZipDMGUnpacker(const Unzipper::Limits &limits, QObject *parent)
    : QObject(parent), limits(limits)
{
}

ZipDMGUnpacker::~ZipDMGUnpacker()
{
    on_finalize();
}

void ZipDMGUnpacker::on_unpackFiles(const VerifiedPackage &download, const QString &targetPath)
{
    const QString &archive = download.file;
    qDebug() << "Need to unpack" << archive << " to " << targetPath;
    const QString kind = archive.right(4).toLower();
    QString installerPath;
    QString error;
    VerifiedPackage package;
    package.file = archive;
    package.sha256 = download.sha256;
    package.size = download.size;
    const auto fail = [this](const QString &message) {
        Q_EMIT unpackingFinished(false, message, QString(), VerifiedPackage());
    };
    if (kind == QLatin1String(".zip")) {
        const QString destination =
            targetPath + QLatin1Char('/') + QFileInfo(archive).completeBaseName();
        if (!unzip(archive, destination, installerPath, package.itemIsFolder, error))
            return fail(error);
        package.itemInArchive = installerPath.mid(destination.size() + 1);
    } else {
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
    Q_EMIT unpackingFinished(true, QString(), installerPath, package);
}

bool ZipDMGUnpacker::unzip(const QString &archive, const QString &destination,
                           QString &installerPath, bool &itemIsFolder, QString &error)
{
    qDebug() << "Unzipping" << archive;
    Unzipper unzipper(limits);
    unzipper.setCancelCheck([token = cancelToken] { return token.isCancelled(); });
    QString readerError;
    if (!unzipper.open(archive, readerError)) {
        error = userText(
            QT_TRANSLATE_NOOP("Messages", "Failed to open the installer package.<br><br>%1"),
            {readerError});
        return false;
    }
    // Root extracts its own copy of the verified archive and installs the item from there, so
    // the archive's directory is all this side reads: which item root is to take, and whether
    // the archive fits the bounds. Nothing is extracted here.
    QStringList listed;
    if (!unzipper.listAll(destination, listed, readerError)) {
        error = userText(
            QT_TRANSLATE_NOOP("Messages", "Failed to unpack the installer package.<br><br>%1"),
            {readerError});
        return false;
    }
    const QString item = installerItemIn(listed, destination);
    if (item.isEmpty()) {
        error = userText(QT_TRANSLATE_NOOP(
            "Messages", "Failed to download the installer package.<br><br>Unrecognized contents."));
        return false;
    }
    installerPath = destination + QLatin1Char('/') + item;
    itemIsFolder = listed.contains(installerPath + QLatin1Char('/'));
    unzipper.close();
    // The archive stays until the administrator command has copied it.
    return true;
}

void ZipDMGUnpacker::on_finalize()
{
    if (mountPoint.isEmpty())
        return;
    unmountDiskImage(mountPoint, environment);
    mountPoint.clear();
}

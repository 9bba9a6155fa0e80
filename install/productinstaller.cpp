#include "install/productinstaller.h"

#include "install/diskimage.h"
#include "install/helperdaemonclient.h"
#include "install/leftovers.h"
#include "install/zipdmgunpacker.h"
#include "net/filedownloader.h"
#include "support/usertext.h"

#include <orlumo/buildconfig.h>

#include <QDebug>
#include <QFile>
#include <QFileInfo>
#include <QThread>
#include <QUrl>

#include <utility>

namespace {

// A package over plain HTTP is only as good as its checksum.
bool isUnverifiable(const QString &url, const QString &checksum)
{
    return QUrl(url.trimmed(), QUrl::TolerantMode).scheme() == QLatin1String("http") &&
           checksum.trimmed().isEmpty();
}

} // namespace

ProductInstaller::ProductInstaller(const QString &url, const QString &downloadFolder,
                                   const QString &expectedChecksum, QObject *parent)
    : ProductInstaller(QList<DownloadSource>{{url, expectedChecksum}}, downloadFolder, parent)
{
}

ProductInstaller::ProductInstaller(const QList<DownloadSource> &sources,
                                   const QString &downloadFolder, QObject *parent)
    : QObject(parent), sources(sources), downloadFolder(downloadFolder),
      privilegedInstall(new PrivilegedInstall(this))
{
    // Without an address the download fails to start as a single empty one does.
    if (this->sources.isEmpty())
        this->sources.append(DownloadSource());
    url = this->sources.constFirst().url;
    expectedChecksum = this->sources.constFirst().sha256;
    qRegisterMetaType<ProductInstaller *>();
    qRegisterMetaType<VerifiedPackage>();
    privilegedInstall->setRequiredSigner(QString::fromLatin1(BuildConfig::packageSigner));
    connect(privilegedInstall, &PrivilegedInstall::ended, this,
            [this](bool succeeded, const QString &error) {
                Q_EMIT installerFinished(this, succeeded, error);
            });
    // Root has stopped reading the files, which go now.
    connect(privilegedInstall, &PrivilegedInstall::waitingForEarlier, this,
            [this](bool waiting) { Q_EMIT waitingForEarlierInstallation(this, waiting); });
    connect(privilegedInstall, &PrivilegedInstall::endedUnwanted, this,
            &ProductInstaller::removeWhatWasPutOnDisk);
    // Queued, so that the post-processing runs after control has returned to the event loop.
    connect(
        this, &ProductInstaller::installerFinished, this,
        [this](ProductInstaller *, bool result, const QString &error) {
            onInstallerFinished(result, error);
        },
        Qt::QueuedConnection);
    unpackThread = new QThread(this);

    unpacker = new ZipDMGUnpacker;
    unpacker->setCancelToken(cancelToken);
    connect(this, &ProductInstaller::unpackFiles, unpacker, &ZipDMGUnpacker::on_unpackFiles);
    connect(this, &ProductInstaller::finalizeUnpacker, unpacker, &ZipDMGUnpacker::on_finalize);
    connect(unpacker, &ZipDMGUnpacker::unpackingFinished, this,
            &ProductInstaller::on_unpackingFinished, Qt::QueuedConnection);
    unpacker->moveToThread(unpackThread);
    unpackThread->start();
    unpackThread->setPriority(QThread::LowestPriority);
}

void ProductInstaller::setSystemEnvironment(const SystemEnvironment &environment)
{
    this->environment = environment;
    privilegedInstall->setSystemEnvironment(environment);
    // The unpacker lives on its own thread: the value reaches it there, ahead of any unpack
    // command sent after this call.
    QMetaObject::invokeMethod(
        unpacker,
        [unpacker = unpacker, environment] { unpacker->setSystemEnvironment(environment); },
        Qt::QueuedConnection);
}

ProductInstaller::~ProductInstaller()
{
    cancel();
    if (privilegedInstall->isRunning()) {
        qDebug() << "Waiting for the administrator script to end";
        privilegedInstall->waitForEnd();
        removeWhatWasPutOnDisk();
    }
    unpackThread->quit();
    unpackThread->wait();
    delete unpacker;
    // The run is over: of what it noted as made, only a partial file kept for the next run
    // stays (with the note), so that nothing else is left in the folder.
    if (!downloadNames.isEmpty())
        Leftovers::sweep(downloadFolder, keepPartialDownload ? downloadNames : QStringList());
}

void ProductInstaller::setCancelToken(const CancelToken &token)
{
    cancelToken = token;
    unpacker->setCancelToken(token);
}

bool ProductInstaller::startDownload(QString &error)
{
    if (cancelToken.isCancelled()) {
        error = userText(QT_TRANSLATE_NOOP("Messages", "Download was cancelled."));
        return false;
    }
    keepPartialDownload = false;
    shownShare = 0;
    heldShare = 0;
    mendLeftovers();
    return startSourceFrom(0, error);
}

void ProductInstaller::mendLeftovers()
{
    downloadNames.clear();
    for (const DownloadSource &source : std::as_const(sources)) {
        const QString name = FileDownloader::targetFileName(source.url);
        if (name.isEmpty())
            continue;
        downloadNames << name;
    }
    // What a killed run left: its images are detached before their files can go, and of its
    // files only a partial download that this run may continue stays.
    if (attachedImagesListing.valid()) {
        const ToolResult listing = std::exchange(attachedImagesListing, {}).get();
        Leftovers::detachImagesFrom(downloadFolder, attachedDiskImages(listing), environment);
    } else {
        Leftovers::detachImagesFrom(downloadFolder, environment);
    }
    Leftovers::sweep(downloadFolder, downloadNames);
    // Written down before they are made, so that the next run knows them for ours whenever
    // this one is stopped: each source's file (root extracts an archive in its own folder, so
    // nothing else is made here).
    for (const QString &name : std::as_const(downloadNames)) {
        // A folder that cannot be written to fails the download itself, in its own words.
        QString error;
        if (!Leftovers::noteMade(downloadFolder, name, error))
            qDebug() << "Not noted as made by the launcher," << error;
    }
}

bool ProductInstaller::startSourceFrom(int index, QString &error)
{
    // Stops at the first source that starts. With three sources where the first is refused and the
    // second starts, it returns true with sourceIndex 1, and a later failure goes on from index 2.
    // The downloader is null after a source was refused as unverifiable, so it is tested before
    // failedLocally() is asked. The last source's failure is returned without a hand-over line, as
    // nothing follows it.
    for (; index < sources.size(); ++index) {
        sourceIndex = index;
        url = sources[index].url;
        expectedChecksum = sources[index].sha256;
        error.clear();
        if (startSource(error))
            return true;
        // A folder that cannot be written to is the same for every source.
        if ((downloader && downloader->failedLocally()) || index + 1 == sources.size())
            return false;
        logHandOver(error);
    }
    return false;
}

// Must be called before sourceIndex and url move on, as it names the source that failed. The index
// is shown counting from one: index 0 of three sources reads "1 of 3".
void ProductInstaller::logHandOver(const QString &reason) const
{
    qDebug() << "Download source" << sourceIndex + 1 << "of" << sources.size() << "failed,"
             << reason << "--" << url << "-- trying the next one";
}

bool ProductInstaller::startSource(QString &error)
{
    qDebug() << "Started downloading of" << url;
    if (downloader) {
        // A late signal of the earlier attempt must not be taken for this one.
        disconnect(downloader, nullptr, this, nullptr);
        downloader->deleteLater();
        downloader = nullptr;
    }
    if (isUnverifiable(url, expectedChecksum)) {
        error = userText(QT_TRANSLATE_NOOP("Messages",
                                           "The installer package at %1 comes over an unencrypted "
                                           "connection without a checksum, so it cannot be "
                                           "verified."),
                         {url});
        qDebug() << "Refusing an unverifiable download," << error;
        return false;
    }
    downloader = new FileDownloader(this);
    downloader->setRetryPauseScale(retryPauseScale);
    downloader->setSpaceCheck([this](qint64 wholeBytes, qint64 toFetch, QString &error) {
        return roomForPackage(wholeBytes, toFetch, error);
    });
    downloader->setReferringUrl(referringUrl);
    downloader->setCancelToken(cancelToken);
    connect(downloader, &FileDownloader::finished, this, &ProductInstaller::on_downloadFinished);
    connect(downloader, &FileDownloader::errorOccurred, this,
            [this](FileDownloader *, const QString &message, bool retry) {
                onDownloadFailed(message, retry);
            });
    connect(downloader, &FileDownloader::downloadProgress, this,
            [this](FileDownloader *, qulonglong bytesReceived, qulonglong bytesTotal) {
                onDownloadProgress(bytesReceived, bytesTotal);
            });
    return downloader->downloadToFile(url, downloadFolder, error, expectedChecksum);
}

bool ProductInstaller::roomForPackage(qint64 wholeBytes, qint64 toFetch, QString &error) const
{
    const QString staging = QString::fromLatin1(rootStagingFolder);
    return FreeSpace::fits(
        {{downloadFolder, toFetch}, {staging, wholeBytes}, {staging, wholeBytes}}, spaceMargin,
        volumeSpace, error);
}

void ProductInstaller::onDownloadFailed(const QString &message, bool retry)
{
    if (downloader->failedLocally() || sourceIndex + 1 >= sources.size()) {
        // The network went away past the retries: the next run continues the file.
        keepPartialDownload = retry && message == QLatin1String("No internet connection.");
        // The flag is set before the signal because a directly connected receiver may call
        // cancel(), which reads it to choose between suspending and cancelling. It depends on the
        // exact message text, so the downloader's wording and this comparison must change
        // together.
        Q_EMIT errorOccurred(this, message, retry);
        return;
    }
    // A refusal by the server is logged by its code, such as "HTTP 404". With a status below 400,
    // for example when the transfer worked but the file was wrong, the message says more.
    const int status = downloader->lastHttpStatus();
    logHandOver(status >= 400 ? QStringLiteral("HTTP %1").arg(status) : message);
    // What came from this address is no use to another one.
    downloader->cancel();
    // If the first source reached 0.6 and the second fails at 0.3, shownShare is still 0.6, so the
    // third is held to 0.6 as well.
    heldShare = shownShare;
    QString error;
    // Starting may itself run through several sources. Only when none of them starts is there an
    // error to report, and it goes out without the retry flag.
    if (!startSourceFrom(sourceIndex + 1, error))
        Q_EMIT errorOccurred(this, error, false);
}

void ProductInstaller::onDownloadProgress(qulonglong bytesReceived, qulonglong bytesTotal)
{
    // An unknown total gives a share of 0, so such a download reports nothing while a share is
    // held. With 0.6 held, 30 of 100 bytes is dropped and 60 of 100 is reported.
    const double share = bytesTotal > 0 ? double(bytesReceived) / double(bytesTotal) : 0.0;
    if (share < heldShare)
        return;
    // The new source has caught up, so the hold ends and its later reports all pass, even if its
    // own share falls back.
    heldShare = 0;
    shownShare = share;
    Q_EMIT progress(this, bytesReceived, bytesTotal);
}

void ProductInstaller::on_downloadFinished(FileDownloader *)
{
    archivePath = downloader->targetFilePath();
    qDebug() << "Downloaded" << archivePath;
    // What the administrator command checks its copy against travels with the file: the bytes
    // as they arrived (this source's checksum when it has one), whatever the file on disk holds
    // by then.
    VerifiedPackage download;
    download.file = archivePath;
    download.sha256 = downloader->receivedSha256();
    download.size = downloader->receivedSize();
    Q_EMIT unpackFiles(download, QFileInfo(archivePath).absolutePath());
}

void ProductInstaller::on_unpackingFinished(bool res, const QString &error,
                                            const QString &installerPath,
                                            const VerifiedPackage &package)
{
    this->package = package;
    qDebug() << "Unpacking finished, result =" << res;
    if (isCancelled()) {
        qDebug() << "The installation was cancelled while unpacking, removing what it wrote";
        removeWhatWasPutOnDisk();
        return;
    }
    if (!res) {
        postInstall(this, false, error);
        return;
    }
    qDebug() << "Unpacked files to" << installerPath;
    this->installerPath = installerPath;
    // What cannot be installed is reported now, before the window asks a running Depot app
    // to quit for an installation that would not happen; a disk image is detached first.
    const QString refusal = installRefusal();
    if (!refusal.isEmpty()) {
        QMetaObject::invokeMethod(
            unpacker,
            [this, unpacker = unpacker, refusal] {
                unpacker->on_finalize();
                QMetaObject::invokeMethod(
                    this,
                    [this, refusal] {
                        if (!isCancelled())
                            postInstall(this, false, refusal);
                    },
                    Qt::QueuedConnection);
            },
            Qt::QueuedConnection);
        return;
    }
    Q_EMIT installerDownloaded(this);
}

QString ProductInstaller::installRefusal() const
{
    if (installerPath.right(4).toLower() != QLatin1String(".pkg"))
        return userText(QT_TRANSLATE_NOOP("Messages", "Unsupported installer detected."));
    // Only a flat package can be checked byte for byte once it is where only root can write:
    // a folder in an archive (a bundle-style package, as the archive's directory names it) is
    // not one, whatever digest the download had; one on a disk image is checked as the image
    // it lies on.
    if (package.sha256.isEmpty() || (package.isZipArchive() && package.itemIsFolder))
        return userText(QT_TRANSLATE_NOOP("Messages",
                                          "The installer package is a folder (a bundle-style "
                                          "package), which cannot be checked before it is "
                                          "installed, so it was not installed."));
    return {};
}

void ProductInstaller::postInstall(ProductInstaller *, bool result, const QString &error)
{
    if (!result) {
        qDebug() << "Installation failed," << error << ", " << url;
        removeWhatWasPutOnDisk();
        Q_EMIT errorOccurred(this, error, false);
        return;
    }
    // Removing a large download takes a while (the file system frees every block), and the
    // Depot app need not wait for it: the file goes on a thread of its own while the window
    // finds the installed app and opens it, and the rest of the clean-up follows once it has
    // gone, before the launcher exits.
    if (!archivePath.isEmpty() && !archiveRemoval.valid())
        archiveRemoval =
            std::async(std::launch::async, [path = archivePath] { (void)QFile::remove(path); });
    Q_EMIT finished(this, appID);
    removeWhatWasPutOnDisk();
}

void ProductInstaller::awaitArchiveRemoval()
{
    if (archiveRemoval.valid())
        archiveRemoval.get();
}

void ProductInstaller::postUninstall(ProductInstaller *, bool result, const QString &error)
{
    if (result)
        Q_EMIT finished(this, appID);
    else
        Q_EMIT errorOccurred(this, error, false);
}

void ProductInstaller::launchUninstallerProxy(const QString &productId,
                                              const QString &installerType,
                                              const QString &keyPathCode,
                                              const QString &productInfoPath)
{
    appID = productId;
    awaited = AwaitedOutcome::Removal;
    daemon()->launchUninstallerProxy(productId, installerType, keyPathCode, productInfoPath);
}

void ProductInstaller::setHelperDaemonUrl(const QString &baseUrl)
{
    daemon()->setBaseUrl(baseUrl);
}

void ProductInstaller::checkTaskStatus()
{
    daemon()->checkTaskStatus();
}

HelperDaemonClient *ProductInstaller::daemon()
{
    if (daemonClient)
        return daemonClient;
    // Named after the first source, whichever is being downloaded.
    daemonClient = new HelperDaemonClient(sources.constFirst().url, this);
    connect(daemonClient, &HelperDaemonClient::installerStarted, this,
            [this] { Q_EMIT installerStarted(this); });
    connect(daemonClient, &HelperDaemonClient::installerFinished, this,
            [this](bool result, const QString &error) {
                Q_EMIT installerFinished(this, result, error);
            });
    connect(daemonClient, &HelperDaemonClient::installationCancelled, this,
            &ProductInstaller::onDaemonTaskCancelled);
    return daemonClient;
}

void ProductInstaller::onInstallerFinished(bool result, const QString &error)
{
    switch (std::exchange(awaited, AwaitedOutcome::None)) {
    case AwaitedOutcome::Installation:
        postInstall(this, result, error);
        break;
    case AwaitedOutcome::Removal:
        postUninstall(this, result, error);
        break;
    case AwaitedOutcome::None:
        break;
    }
}

void ProductInstaller::onDaemonTaskCancelled()
{
    // The cancelled task sends no installerFinished: nothing awaits one any more.
    awaited = AwaitedOutcome::None;
    removeWhatWasPutOnDisk();
    Q_EMIT installationCancelled(this);
}

void ProductInstaller::removeWhatWasPutOnDisk()
{
    // Queued to the unpack thread, after any unpack or mount still running there.
    Q_EMIT finalizeUnpacker();
    // The sweep below would take a download still being removed for a leftover.
    awaitArchiveRemoval();
    if (!archivePath.isEmpty())
        QFile::remove(archivePath);
    // Whatever this run or an earlier one left that no later run can continue goes too: after
    // an install, a partial file of another source, which only this run could have continued.
    if (!downloadNames.isEmpty())
        Leftovers::sweep(downloadFolder, keepPartialDownload ? downloadNames : QStringList());
}

void ProductInstaller::cancel()
{
    cancelToken.cancel();
    // Root is copying or installing the package: removing it now would only make the script
    // fail half-way. It goes once the script has ended (the download is over by then).
    if (privilegedInstall->isRunning()) {
        privilegedInstall->dropOutcome();
        return;
    }
    awaitArchiveRemoval();
    if (downloader && keepPartialDownload)
        downloader->suspend();
    else if (downloader)
        downloader->cancel();
    removeWhatWasPutOnDisk();
}

void ProductInstaller::launchInstallerLocally(const QString &target)
{
    qDebug() << "launchInstallerLocally called " << installerPath;
    if (isCancelled()) {
        qDebug() << "The installation was cancelled, not starting the installer";
        return;
    }
    if (privilegedInstall->isRunning()) {
        qDebug() << "The administrator script is running already, not starting it again";
        return;
    }
    awaited = AwaitedOutcome::Installation;
    qDebug() << "Update or install at " << installerPath;

    // Refused when unpacking ended already; kept here so that nothing else reaches root.
    const QString refusal = installRefusal();
    if (!refusal.isEmpty()) {
        Q_EMIT installerFinished(this, false, refusal);
        return;
    }

    // Root attaches its own copy of the image; a second attachment of an identical image may
    // fail to mount while ours is attached, so ours goes first (on the unpack thread, where the
    // mount lives; the destructor keeps that thread until the script has ended).
    std::function<void()> detachFirst;
    if (package.isDiskImage())
        detachFirst = [unpacker = unpacker] {
            qDebug() << "Detaching the disk image before root attaches its own copy";
            QMetaObject::invokeMethod(unpacker, &ZipDMGUnpacker::on_finalize,
                                      Qt::BlockingQueuedConnection);
        };
    // The password prompt and root's installer take minutes: the window keeps painting meanwhile.
    privilegedInstall->start(package, target, detachFirst);
}

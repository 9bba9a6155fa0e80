// Carries one product from its download address to an installed package: downloads it, hands
// the file to a ZipDMGUnpacker on a thread of its own (lowest priority), has PrivilegedInstall
// install the package it found when asked, and deletes everything it put on disk afterwards, on
// cancel and on destruction. Lives on the GUI thread and reports to the installer window
// through signals. Removals through the helper daemon report through the same signals.
//
// A package may be offered at several addresses. They are tried in order: one that fails for
// good (its retries spent, a final refusal, the wrong file after the re-downloads) hands over to
// the next with that address's own checksum, and only the last one's failure is reported.
#pragma once

#include "install/freespace.h"
#include "install/privilegedinstall.h"
#include "install/verifiedpackage.h"
#include "net/downloadsource.h"
#include "support/canceltoken.h"
#include "support/processrunner.h"
#include "support/systemenvironment.h"

#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QUrl>

#include <functional>
#include <future>

class FileDownloader;
class HelperDaemonClient;
class QThread;
class ZipDMGUnpacker;

class ProductInstaller : public QObject
{
    Q_OBJECT
public:
    using AppleScriptRunner = PrivilegedInstall::AppleScriptRunner;

    // downloadFolder receives the download; each source's sha256 is the package's SHA-256 as
    // hexadecimal text (empty: not checked, which only an HTTPS address may do). Sources are
    // tried in order; an empty list behaves as one source without an address.
    ProductInstaller(const QList<DownloadSource> &sources, const QString &downloadFolder,
                     QObject *parent = nullptr);
    // One source.
    ProductInstaller(const QString &url, const QString &downloadFolder,
                     const QString &expectedChecksum, QObject *parent = nullptr);
    // Cancels, then waits for the unpack thread and for a running administrator script without
    // a time limit: a running zip listing stops within moments, a running mount is allowed to
    // finish, and root's installer cannot be stopped from here. What the run made in the
    // download folder goes, except a partial file kept for the next run.
    ~ProductInstaller() override;

    // Starts the download from the first source, continuing a partial file an earlier run left
    // (FileDownloader). First, what earlier runs left in the download folder goes (Leftovers):
    // their attached images are detached and their files removed, except a partial download
    // of one of this run's sources. After a successful install the folder is swept again. A source
    // that cannot start (plain HTTP without a checksum, an address that is refused) is skipped for
    // the next one. False, with error set and no signal, when none can start (error is the last
    // source's) or when the download folder cannot be written to (no other source is tried then).
    //
    // Later, a source that fails for good hands over to the next one, with one log line;
    // errorOccurred carries the last source's text and retry flag. A failure on this machine
    // (the file cannot be written or read back) ends the download without another source. The
    // progress restarts with each source, but it is not reported while the new source is behind
    // the share of its file the last one had reached, so the bar never moves backwards.
    [[nodiscard]] bool startDownload(QString &error);
    // Stops the download and a running extraction, deletes what is on disk and detaches a
    // mounted disk image (after a mount still running); no signal follows, and
    // launchInstallerLocally does nothing until a new startDownload. After a download that
    // failed with "No internet connection." the partial file and its resume record stay.
    // While the administrator script runs, the files stay until it has ended (root is reading
    // them); its outcome is then dropped.
    void cancel();
    // Whether the run was cancelled: by cancel, or by whoever else holds the run's token.
    bool isCancelled() const { return cancelToken.isCancelled(); }
    // The run this installer works for (the window's), handed on to its downloads and its
    // unpacker; cancel cancels it, and a run once cancelled stays so (startDownload then fails
    // with "Download was cancelled."). Call it before startDownload. Without one the installer
    // has a token of its own.
    void setCancelToken(const CancelToken &token);
    // Installs installerPath on the volume target with administrator rights. Returns at once:
    // the script runs on a worker thread while the event loop goes on, and the outcome arrives
    // as installerFinished, then finished or errorOccurred. After cancel nothing runs and no
    // signal follows.
    void launchInstallerLocally(const QString &target);
    // The administrator script is running (from launchInstallerLocally until its outcome is
    // back on this thread).
    bool isRunningAdministratorScript() const { return privilegedInstall->isRunning(); }
    // Removes a package through the helper daemon. The outcome arrives as finished (with
    // productId as appID) or errorOccurred; a removal the user cancelled ends in
    // installationCancelled alone, after which a later installerFinished is not taken for it.
    void launchUninstallerProxy(const QString &productId, const QString &installerType,
                                const QString &keyPathCode, const QString &productInfoPath);
    // The Developer ID team whose Installer signature the package must carry (the build's
    // setting by default; empty: not checked).
    void setRequiredSigner(const QString &teamId) { privilegedInstall->setRequiredSigner(teamId); }
    // The address of the catalogue that named the sources: when it is not on the local
    // machine, a source there (by address, local name or what its name resolves to) is refused
    // before any request and skipped like a source that cannot start
    // (FileDownloader::setReferringUrl). Set it before startDownload.
    void setReferringUrl(const QUrl &catalogue) { referringUrl = catalogue; }
    // A factor on the downloads' retry pauses (1 by default); tests shorten them with it.
    void setRetryPauseScale(double scale) { retryPauseScale = scale; }
    // Tests point the daemon requests at a server of their own.
    void setHelperDaemonUrl(const QString &baseUrl);
    // Where the disk-image and installer tools are and how long they may run; set it before
    // the step that runs them (startDownload for the disk image, launchInstallerLocally).
    void setSystemEnvironment(const SystemEnvironment &environment);
    // The "hdiutil info" run (listAttachedImages) that startDownload reads the images left
    // attached from, started beside the catalogue request so that the download need not wait
    // for the tool; startDownload waits for it if it is still running. Taken by the next
    // startDownload only; without one, startDownload runs the tool itself.
    void setAttachedImagesListing(std::shared_future<ToolResult> listing)
    {
        attachedImagesListing = std::move(listing);
    }
    // Asks about the free space of a volume (the system's answer unless a test hands in its
    // own), and what each volume must keep free beyond what the run writes to it.
    void setVolumeSpaceProbe(FreeSpace::Probe probe) { volumeSpace = std::move(probe); }
    void setSpaceMargin(qint64 bytes) { spaceMargin = bytes; }
    // Where the administrator command makes its own copy of the package and unpacks it.
    static constexpr char rootStagingFolder[] = "/tmp";
    // Where an earlier run's administrator command is looked for and how long this run waits
    // for it before its own (EarlierInstallation); set it before launchInstallerLocally.
    void setEarlierInstallationWait(const EarlierInstallation::Options &options)
    {
        privilegedInstall->setEarlierInstallationWait(options);
    }
    // What runs the installation script; set it before launchInstallerLocally.
    void setAppleScriptRunner(AppleScriptRunner runner)
    {
        privilegedInstall->setAppleScriptRunner(std::move(runner));
    }

    // The address of the source being downloaded (or tried last).
    QString downloadUrl() const { return url; }
    QString archiveFilePath() const { return archivePath; }
    QString installerFilePath() const { return installerPath; }

Q_SIGNALS:
    // The package is ready to be installed. An unpacked item that cannot be installed (not a
    // flat package) ends in errorOccurred instead, after a disk image was detached.
    void installerDownloaded(ProductInstaller *obj);
    void finished(ProductInstaller *obj, const QString &appID);
    void errorOccurred(ProductInstaller *obj, const QString &error, bool retry);
    void progress(ProductInstaller *obj, qulonglong bytesReceived, qulonglong bytesTotal);
    void installerStarted(ProductInstaller *obj);
    // launchInstallerLocally waits for an earlier run's administrator command, which still
    // installs, before it starts its own (waiting true), and that command has ended (false);
    // installerFinished follows as usual.
    void waitingForEarlierInstallation(ProductInstaller *obj, bool waiting);
    void installationCancelled(ProductInstaller *obj);
    void installerFinished(ProductInstaller *obj, bool result, const QString &error);
    // Commands to the unpacker on the unpack thread.
    // download is the downloaded file with the digest and size of its bytes as they arrived.
    void unpackFiles(const VerifiedPackage &download, const QString &targetFolder);
    void finalizeUnpacker();

private Q_SLOTS:
    void on_downloadFinished(FileDownloader *obj);
    void on_unpackingFinished(bool res, const QString &error, const QString &installerPath,
                              const VerifiedPackage &package);
    void postInstall(ProductInstaller *obj, bool result, const QString &error);
    void postUninstall(ProductInstaller *obj, bool result, const QString &error);
    void checkTaskStatus();

private:
    // Starts sources[index], or failing that the next one that starts. False with error: the
    // last source's refusal, or a local failure, which tries no further source.
    [[nodiscard]] bool startSourceFrom(int index, QString &error);
    // Notes what this run will make in the download folder and removes what earlier runs left
    // there.
    void mendLeftovers();
    [[nodiscard]] bool startSource(QString &error);
    // Whether a package of wholeBytes, toFetch of them still to come, fits where the run puts
    // it: the download in its folder, and root's copy and its unpacked tree in the staging
    // folder, usually the same volume.
    [[nodiscard]] bool roomForPackage(qint64 wholeBytes, qint64 toFetch, QString &error) const;
    void onDownloadFailed(const QString &message, bool retry);
    void onDownloadProgress(qulonglong bytesReceived, qulonglong bytesTotal);
    void logHandOver(const QString &reason) const;
    // Why the administrator command would not install installerPath, or empty: only a flat
    // ".pkg" (any letter case) is installed, as root checks its bytes against the digest.
    QString installRefusal() const;
    // Everything the pipeline put on disk goes: the image is detached and the download deleted.
    void removeWhatWasPutOnDisk();
    void onDaemonTaskCancelled();
    // Waits until the download's removal after an install, if one runs, has ended.
    void awaitArchiveRemoval();
    // Hands installerFinished to the post-processing of the operation that awaits it.
    void onInstallerFinished(bool result, const QString &error);

    QList<DownloadSource> sources;
    // The source being downloaded: its index, address and checksum.
    int sourceIndex = 0;
    QString url;
    QString downloadFolder;
    QString appID;
    QString expectedChecksum;
    double retryPauseScale = 1.0;
    QUrl referringUrl;
    // The share of the file the last progress report showed, and while a later source has not
    // reached the share its predecessor showed, that share (0 otherwise).
    double shownShare = 0;
    double heldShare = 0;
    FileDownloader *downloader = nullptr;
    // The names of the sources' files in the download folder, noted as made by startDownload.
    QStringList downloadNames;
    QString archivePath;
    QString installerPath;
    // What the administrator command copies, checks and installs from, with the digest and
    // size of the download's bytes as they arrived, which it checks its copy against.
    VerifiedPackage package;
    // The run's cancel: an unpack that ends after it is not reported.
    CancelToken cancelToken;
    // The download ended on a lost network: cancel leaves the partial file and its resume
    // record for the next run instead of deleting them.
    bool keepPartialDownload = false;
    QThread *unpackThread = nullptr;
    // Lives on unpackThread; deleted here once that thread has ended.
    ZipDMGUnpacker *unpacker = nullptr;
    SystemEnvironment environment;
    std::shared_future<ToolResult> attachedImagesListing;
    // The download's removal once the package is installed (postInstall).
    std::future<void> archiveRemoval;
    FreeSpace::Probe volumeSpace;
    qint64 spaceMargin = FreeSpace::defaultMargin;
    // Requests and polls the helper daemon's tasks; holds the task's identifier. Made on first
    // use: an installation never asks the daemon.
    HelperDaemonClient *daemonClient = nullptr;
    HelperDaemonClient *daemon();
    // Runs the administrator script; a child of this object.
    PrivilegedInstall *privilegedInstall = nullptr;
    // The operation whose end the next installerFinished reports, and so which post-processing
    // it gets: set when the installation or the removal is started, taken by the first
    // installerFinished after it, and cleared by a removal the user cancelled (which ends
    // without one).
    enum class AwaitedOutcome { None, Installation, Removal };
    AwaitedOutcome awaited = AwaitedOutcome::None;
};

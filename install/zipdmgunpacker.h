// Turns a downloaded installer file into the path of an installer that can be run: of a zip
// archive only the directory is read, to choose the item the administrator command takes
// from its own extraction of the verified archive (the archive is kept for it, and the product
// installer deletes it afterwards; nothing is extracted here), a disk image is mounted
// read-only until on_finalize, anything else is the installer itself. Lives on the product
// installer's unpack thread and is reached only through queued signals; the run's cancel token
// it is handed makes a zip step still running fail, whichever thread cancels it.
#pragma once

#include "install/unzipper.h"
#include "install/verifiedpackage.h"
#include "support/canceltoken.h"
#include "support/systemenvironment.h"

#include <QObject>
#include <QString>
#include <QStringList>


class ZipDMGUnpacker : public QObject
{
    Q_OBJECT
public:
    explicit ZipDMGUnpacker(QObject *parent = nullptr);
    explicit ZipDMGUnpacker(const Unzipper::Limits &limits, QObject *parent = nullptr);
    // Detaches a disk image that is still attached.
    ~ZipDMGUnpacker() override;

    // Whether path, as an extraction reports it (a folder with a trailing "/"), names an
    // installer: a .pkg, .app, .aex or .plugin. The first one in the archive is the one used.
    static bool isInstallerItem(const QString &path);

    // The installer item among the paths a listing of the archive below top reported
    // (Unzipper::listAll, links left out), as a path relative to top ("Orlumo Depot.pkg",
    // "Orlumo-Depot-2.1.0/Orlumo Depot.pkg"): the first installer item below top, whatever top
    // itself is called, passing over AppleDouble files ("__MACOSX/...", "._*"). Empty when
    // there is none. Root finds the same path in the tree it extracts from its own copy of
    // the archive.
    static QString installerItemIn(const QStringList &listed, const QString &top);

    // The run this unpacker works for. Once token is cancelled (from any thread), a zip step
    // still reading the archive's directory fails between two entries and a new one fails at
    // once. A disk image mount is not stopped. Hand it over while no unpack runs (before the
    // first unpack request); without one the unpacker has a token of its own.
    void setCancelToken(const CancelToken &token) { cancelToken = token; }

    // Where the disk-image tools are and how long they may run; call it on the unpacker's
    // thread (or before it moves there).
    void setSystemEnvironment(const SystemEnvironment &environment)
    {
        this->environment = environment;
    }

Q_SIGNALS:
    // On failure installerPath is empty and nothing this request wrote is left on disk (a zip
    // archive is only listed, so nothing is written). For a zip archive installerPath is where
    // the item would be in an extraction next to the archive, which is not made. package is the
    // request's download (its file, digest and size as handed in) with where the item is in it.
    void unpackingFinished(bool res, const QString &error, const QString &installerPath,
                           const VerifiedPackage &package);

public Q_SLOTS:
    // download names the downloaded file (download.file) with the digest and size of its
    // bytes as they arrived, which travel on to the package reported; targetPath is the folder
    // that contains the file.
    void on_unpackFiles(const VerifiedPackage &download, const QString &targetPath);
    void on_finalize();

private:
    [[nodiscard]] bool unzip(const QString &archive, const QString &destination,
                             QString &installerPath, bool &itemIsFolder, QString &error);

    QString mountPoint;
    Unzipper::Limits limits;
    CancelToken cancelToken;
    SystemEnvironment environment;
};

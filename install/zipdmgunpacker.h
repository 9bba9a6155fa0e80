// Turns a downloaded installer file into the path of an installer that can be run: a zip
// archive is extracted next to it and deleted, a disk image is mounted read-only until
// on_finalize, anything else is the installer itself. Lives on the product installer's unpack
// thread and is reached only through queued signals.
#pragma once

#include <QObject>
#include <QString>
#include <QStringList>

class ZipDMGUnpacker : public QObject
{
    Q_OBJECT
public:
    explicit ZipDMGUnpacker(QObject *parent = nullptr);
    // Detaches a disk image that is still attached.
    ~ZipDMGUnpacker() override;

Q_SIGNALS:
    // On failure installerPath is empty and unpackedFiles is an empty list.
    void unpackingFinished(bool res, const QString &error, const QString &installerPath,
                           const QStringList &unpackedFiles);

public Q_SLOTS:
    // targetPath is the folder that contains archive.
    void on_unpackFiles(const QString &archive, const QString &targetPath);
    void on_finalize();

private:
    [[nodiscard]] bool unzip(const QString &archive, const QString &destination,
                             QString &installerPath, QString &error);

    QStringList unpackedFiles;
    QString mountPoint;
};

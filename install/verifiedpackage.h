// What the administrator command installs from: a file whose bytes the launcher verified,
// with the digest it took of those bytes, for a disk image the installer item's name at the
// top of its volume, and for a zip archive the item's path inside it. The command copies the file
// where only root can write and installs only a copy that still has this digest.
#pragma once

#include <QByteArray>
#include <QMetaType>
#include <QString>

struct VerifiedPackage
{
    // The flat package itself, or the disk image that holds it.
    QString file;
    // Lower-case hexadecimal SHA-256 of file as verified; empty when there is nothing the
    // command could check (an item that is a folder).
    QByteArray sha256;
    // Disk images only: the item's name at the top of the image's volume.
    QString itemInImage;
    // Zip archives only: the installer item's path relative to the archive's top (the folder
    // it is extracted into), "/"-separated, as ZipDMGUnpacker::installerItemIn chose it. An
    // extraction of the same archive elsewhere holds the item at this path.
    QString itemInArchive;

    bool isDiskImage() const { return !itemInImage.isEmpty(); }
};

Q_DECLARE_METATYPE(VerifiedPackage)

// What the administrator command installs from: the downloaded file (a flat package, a zip
// archive that holds the installer item, or a disk image that holds it) with the digest and
// the size of its bytes as they arrived, and where the item is inside it. The command copies
// the file where only root can write, checks the copy's type, size and digest, and installs
// the item from that copy (extracted or attached by root), never from a file the user can
// write.
#pragma once

#include <QByteArray>
#include <QMetaType>
#include <QString>

struct VerifiedPackage
{
    // The file as downloaded: the flat package itself, or the zip archive or disk image that
    // holds it.
    QString file;
    // Lower-case hexadecimal SHA-256 of file's bytes as they arrived (the catalogue's checksum
    // when it gives one), and their count; empty and -1 when unknown, which installs nothing.
    QByteArray sha256;
    qint64 size = -1;
    // Disk images only: the item's path relative to the top of the image's volume.
    QString itemInImage;
    // Zip archives only: the installer item's path relative to the archive's top (the folder
    // it is extracted into), "/"-separated, as ZipDMGUnpacker::installerItemIn chose it. An
    // extraction of the same archive elsewhere holds the item at this path.
    QString itemInArchive;
    // Zip archives only: the item is a folder in the archive (a bundle-style package or an
    // application bundle), as its directory names it.
    bool itemIsFolder = false;

    bool isDiskImage() const { return !itemInImage.isEmpty(); }
    bool isZipArchive() const { return !itemInArchive.isEmpty(); }
};

Q_DECLARE_METATYPE(VerifiedPackage)

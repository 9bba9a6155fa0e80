// Reading the mount point out of what the disk image tools print when they attach an image.
// The tools' bytes in, paths as Qt's strings out; no tools run, so that arbitrary output can be
// tried against it.
#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <vector>

// "hdiutil attach": the text from the first occurrence of anchor (the mount root, or
// "/Volumes/") to the end of its line, read as UTF-8. Empty when anchor does not occur.
QString hdiutilMountPoint(const QByteArray &output, const QString &anchor);

// "diskutil image -plist attach": the first "mount-point" string among the dictionaries of
// "system-entities". Empty when the output is no property list or names no mount point.
QString diskutilMountPoint(const QByteArray &plist);

// One image "hdiutil info -plist" lists as attached: the image file and where its volumes are
// mounted (none for an image attached without a mountable volume).
struct AttachedImage
{
    QString imagePath;
    QStringList mountPoints;
};

// "hdiutil info -plist": the "images" array, each dictionary's "image-path" and the
// "mount-point" strings of its "system-entities". Empty when the output is no property list;
// entries without an image path are passed over.
std::vector<AttachedImage> hdiutilAttachedImages(const QByteArray &plist);

// Reading the mount point out of what the disk image tools print when they attach an image.
// Plain text in, no tools run, so that arbitrary output can be tried against it.
#pragma once

#include <string>
#include <vector>

// "hdiutil attach": the text from the first occurrence of anchor (the mount root, or
// "/Volumes/") to the end of its line. Empty when anchor does not occur.
std::string hdiutilMountPoint(const std::string &output, const std::string &anchor);

// "diskutil image -plist attach": the first "mount-point" string among the dictionaries of
// "system-entities". Empty when the output is no property list or names no mount point.
std::string diskutilMountPoint(const std::string &plist);

// One image "hdiutil info -plist" lists as attached: the image file and where its volumes are
// mounted (none for an image attached without a mountable volume).
struct AttachedImage
{
    std::string imagePath;
    std::vector<std::string> mountPoints;
};

// "hdiutil info -plist": the "images" array, each dictionary's "image-path" and the
// "mount-point" strings of its "system-entities". Empty when the output is no property list;
// entries without an image path are passed over.
std::vector<AttachedImage> hdiutilAttachedImages(const std::string &plist);

// Reading the mount point out of what the disk image tools print when they attach an image.
// Plain text in, no tools run, so that arbitrary output can be tried against it.
#pragma once

#include <string>

// "hdiutil attach": the text from the first occurrence of anchor (the mount root, or
// "/Volumes/") to the end of its line. Empty when anchor does not occur.
std::string hdiutilMountPoint(const std::string &output, const std::string &anchor);

// "diskutil image -plist attach": the first "mount-point" string among the dictionaries of
// "system-entities". Empty when the output is no property list or names no mount point.
std::string diskutilMountPoint(const std::string &plist);

// What earlier runs left in the download folder and no download can continue: the launcher
// finds it and removes it, before a run downloads (a killed run's partial files, unpacked
// trees, staging folders and attached images) and after a run installed (partial files of a
// version the catalogue has left). Only what the launcher made goes: the names it wrote down
// before making them (the folder's list of made names), partial files beside a resume record
// in the launcher's format, those records, and the launcher's own half-written fresh files.
// Nothing is followed through a link: a link is removed as a link, and only folders inside the
// download folder are emptied.
#pragma once

#include "install/diskimageoutput.h"
#include "support/systemenvironment.h"

#include <QString>
#include <QStringList>

#include <vector>

namespace Leftovers {

// The list of names the launcher made in the download folder, one a line.
inline constexpr char madeListName[] = ".made";
// The file that keeps a second launcher out while one runs; never swept.
inline constexpr char lockFileName[] = ".lock";
// A list longer than this is not the launcher's and is read as empty.
inline constexpr qint64 maxMadeListSize = 64 * 1024;

// Writes name (a plain name in folder, no "/") down in folder's list of made names, before the
// caller makes it, so that a run killed right after still has it listed. False, with error
// set, when the list cannot be written; the caller should not make the name then.
[[nodiscard]] bool noteMade(const QString &folder, const QString &name, QString &error);

// Removes from folder what the launcher made there, except the names in keep (a kept partial
// file keeps its resume record too; whether it can be continued is the downloader's to judge),
// and writes the list of made names down again with only what is left. What cannot be removed
// stays listed. Each removal is logged.
void sweep(const QString &folder, const QStringList &keep = {});

// Detaches every disk image still attached whose image file lies in folder (a killed run's),
// asking the system which images are attached. Each detach is logged.
void detachImagesFrom(const QString &folder, const SystemEnvironment &environment);
// The same for the images a listing found (attachedDiskImages), which may have been taken
// earlier: a run holds the folder alone, so nothing of its own is attached in between.
void detachImagesFrom(const QString &folder, const std::vector<AttachedImage> &attached,
                      const SystemEnvironment &environment);

} // namespace Leftovers

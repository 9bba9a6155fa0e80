// Deleting what the pipeline put on disk without ever following a symbolic link: a link is
// removed as a link, nothing outside the pipeline's folder is touched even when a folder on
// the way was swapped for a link, and only a folder whose path names the product is deleted
// recursively.
#pragma once

#include <QString>
#include <QStringList>

namespace FileRemoval {

// The word a path must contain before a folder at it is deleted with its contents.
inline constexpr char requiredWord[] = "Orlumo";

// True when the cleaned form of path contains requiredWord (case-sensitive) and its canonical
// form (every link on the way resolved) lies strictly below the canonical form of root.
bool mayRemoveRecursively(const QString &path, const QString &root);

// Removes whatever is at path, which must lie in root (its folder, links resolved, is root or
// below it; otherwise nothing is touched): a link or file is unlinked; a folder is deleted
// with its contents, links inside removed as links, when mayRemoveRecursively(path, root), and
// otherwise only when it is empty. False when something is left at path.
bool removePath(const QString &path, const QString &root);

// Removes paths (each in root) in reverse order, so that what was written inside a folder goes
// before the folder and a folder that may not be deleted with its contents is left empty and
// goes too. Failures are ignored: what cannot be removed stays.
void removeWritten(const QStringList &paths, const QString &root);

} // namespace FileRemoval

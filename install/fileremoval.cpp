#include "install/fileremoval.h"

#include "support/safefile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Deletes the contents of the open folder dirFd; links and files are unlinked, folders
// entered without following links. The folder is made writable first: it is ours to delete.
void removeContents(int dirFd)
{
    struct stat own;
    if (fstat(dirFd, &own) == 0 && (own.st_mode & S_IRWXU) != S_IRWXU)
        fchmod(dirFd, (own.st_mode & 07777) | S_IRWXU);

    const int listFd = dup(dirFd);
    if (listFd < 0)
        return;
    DIR *dir = fdopendir(listFd);
    if (!dir) {
        ::close(listFd);
        return;
    }
    while (dirent *entry = readdir(dir)) {
        const char *name = entry->d_name;
        if (qstrcmp(name, ".") == 0 || qstrcmp(name, "..") == 0)
            continue;
        struct stat info;
        if (fstatat(dirFd, name, &info, AT_SYMLINK_NOFOLLOW) != 0)
            continue;
        if (S_ISDIR(info.st_mode)) {
            const int childFd =
                openat(dirFd, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
            if (childFd >= 0) {
                removeContents(childFd);
                ::close(childFd);
            }
            unlinkat(dirFd, name, AT_REMOVEDIR);
        } else {
            unlinkat(dirFd, name, 0);
        }
    }
    closedir(dir);
}

// True when canonicalPath (links resolved) names something strictly below root's canonical
// form.
bool liesBelow(const QString &canonicalPath, const QString &root)
{
    const QString canonicalRoot = QFileInfo(root).canonicalFilePath();
    if (canonicalRoot.isEmpty() || canonicalPath.isEmpty())
        return false;
    const QString prefix =
        canonicalRoot.endsWith(QLatin1Char('/')) ? canonicalRoot : canonicalRoot + QLatin1Char('/');
    return canonicalPath.startsWith(prefix) && canonicalPath.size() > prefix.size();
}

// A folder on the way that was swapped for a link would take even a single unlink elsewhere.
bool folderLiesIn(const QByteArray &native, const QString &root)
{
    const QString folder =
        QFileInfo(QFileInfo(QFile::decodeName(native)).absolutePath()).canonicalFilePath();
    return !folder.isEmpty() &&
           (folder == QFileInfo(root).canonicalFilePath() || liesBelow(folder, root));
}

} // namespace

namespace FileRemoval {

bool mayRemoveRecursively(const QString &path, const QString &root)
{
    return QDir::cleanPath(path).contains(QLatin1String(requiredWord)) &&
           liesBelow(QFileInfo(path).canonicalFilePath(), root);
}

bool removePath(const QString &path, const QString &root)
{
    const QByteArray native = SafeFile::nativePath(path);
    const SafeFile::Kind kind = SafeFile::statusAt(path).kind;
    if (kind == SafeFile::Kind::Missing)
        return true;
    if (!folderLiesIn(native, root))
        return false;
    if (kind != SafeFile::Kind::Folder)
        return unlink(native.constData()) == 0;
    if (!mayRemoveRecursively(path, root))
        return rmdir(native.constData()) == 0;
    const int fd = open(native.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0)
        return false;
    removeContents(fd);
    ::close(fd);
    return rmdir(native.constData()) == 0;
}

void removeWritten(const QStringList &paths, const QString &root)
{
    for (auto it = paths.crbegin(); it != paths.crend(); ++it)
        removePath(*it, root);
}

} // namespace FileRemoval

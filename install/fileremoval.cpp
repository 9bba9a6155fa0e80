#include "install/fileremoval.h"

#include <QDir>
#include <QFile>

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

// A trailing "/" would make the system resolve a link to a folder.
QByteArray nativeWithoutTrailingSlash(const QString &path)
{
    QString own = path;
    while (own.size() > 1 && own.endsWith(QLatin1Char('/')))
        own.chop(1);
    return QFile::encodeName(own);
}

} // namespace

namespace FileRemoval {

bool isSymLink(const QString &path)
{
    struct stat info;
    return lstat(nativeWithoutTrailingSlash(path).constData(), &info) == 0 && S_ISLNK(info.st_mode);
}

bool mayRemoveRecursively(const QString &path)
{
    return QDir::cleanPath(path).contains(QLatin1String(requiredWord));
}

bool removePath(const QString &path)
{
    const QByteArray native = nativeWithoutTrailingSlash(path);
    struct stat info;
    if (lstat(native.constData(), &info) != 0)
        return true;
    if (!S_ISDIR(info.st_mode))
        return unlink(native.constData()) == 0;
    if (!mayRemoveRecursively(path))
        return rmdir(native.constData()) == 0;
    const int fd = open(native.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0)
        return false;
    removeContents(fd);
    ::close(fd);
    return rmdir(native.constData()) == 0;
}

void removeWritten(const QStringList &paths)
{
    for (auto it = paths.crbegin(); it != paths.crend(); ++it)
        removePath(*it);
}

} // namespace FileRemoval

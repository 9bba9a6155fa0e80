#include "support/safefile.h"

#include "support/usertext.h"

#include <QFile>

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace SafeFile {

QByteArray nativePath(const QString &path)
{
    qsizetype length = path.size();
    while (length > 1 && path.at(length - 1) == QLatin1Char('/'))
        --length;
    return QFile::encodeName(path.left(length));
}

Status statusAt(const QString &path)
{
    Status status;
    struct stat info;
    if (lstat(nativePath(path).constData(), &info) != 0)
        return status;
    status.modifiedSecs = qint64(info.st_mtime);
    if (S_ISREG(info.st_mode)) {
        status.kind = Kind::Regular;
        status.size = qint64(info.st_size);
    } else if (S_ISDIR(info.st_mode)) {
        status.kind = Kind::Folder;
    } else if (S_ISLNK(info.st_mode)) {
        status.kind = Kind::Link;
    } else {
        status.kind = Kind::Other;
    }
    return status;
}

qint64 regularFileSize(const QString &path)
{
    return statusAt(path).size;
}

bool removeLink(const QString &path)
{
    const QByteArray native = nativePath(path);
    struct stat info;
    if (lstat(native.constData(), &info) != 0 || !S_ISLNK(info.st_mode))
        return true;
    // unlink removes the link itself, never its target; a link put back after this is
    // refused by the open without following that comes next.
    return unlink(native.constData()) == 0 || errno == ENOENT;
}

bool openForWriting(const QString &path, WriteMode mode, QFile &file, QString &error,
                    int permissions)
{
    int flags = O_CREAT | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK;
    QIODevice::OpenMode openMode = QIODevice::Unbuffered;
    switch (mode) {
    case WriteMode::Truncate:
        flags |= O_WRONLY | O_TRUNC;
        openMode |= QIODevice::WriteOnly | QIODevice::Truncate;
        break;
    case WriteMode::Exclusive:
        flags |= O_WRONLY | O_EXCL;
        openMode |= QIODevice::WriteOnly;
        break;
    case WriteMode::Continue:
        flags |= O_RDWR;
        openMode |= QIODevice::ReadWrite;
        break;
    }
    // O_NONBLOCK keeps a named pipe from holding the open until a reader comes; the type
    // check then refuses it, and a folder or device, before a byte is written.
    const int fd = ::open(QFile::encodeName(path).constData(), flags, mode_t(permissions));
    if (fd < 0) {
        error = qt_error_string(errno);
        return false;
    }
    struct stat info;
    if (fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
        error = userText(QT_TRANSLATE_NOOP("Messages", "Not a regular file"));
        ::close(fd);
        return false;
    }
    if (!file.open(fd, openMode, QFileDevice::AutoCloseHandle)) {
        error = file.errorString();
        ::close(fd);
        return false;
    }
    return true;
}

} // namespace SafeFile

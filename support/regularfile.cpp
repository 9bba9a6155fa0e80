#include "support/regularfile.h"

#include <QFile>

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

RegularFile::~RegularFile()
{
    close();
}

bool RegularFile::open(const QString &path, QString &error)
{
    close();
    const int opened =
        ::open(QFile::encodeName(path).constData(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (opened < 0) {
        const int code = errno;
        // O_NOFOLLOW refuses a link at the path with ELOOP.
        lastFailure = code == ENOENT  ? Failure::Missing
                      : code == ELOOP ? Failure::Link
                                      : Failure::CannotOpen;
        error = qt_error_string(code);
        return false;
    }
    struct stat info;
    if (fstat(opened, &info) != 0 || !S_ISREG(info.st_mode)) {
        lastFailure = Failure::NotRegular;
        error = QStringLiteral("Not a regular file");
        ::close(opened);
        return false;
    }
    fd = opened;
    openedSize = qint64(info.st_size);
    return true;
}

bool RegularFile::readAtMost(qint64 limit, QByteArray &out, QString &error)
{
    out.clear();
    if (fd < 0 || limit < 0) {
        error = QStringLiteral("No file is open");
        return false;
    }
    // Grown as data comes, so a size that lies costs nothing.
    const qint64 wanted = limit + 1;
    while (out.size() < wanted) {
        const qint64 chunk = qMin<qint64>(wanted - out.size(), 1 << 20);
        const qsizetype start = out.size();
        out.resize(start + qsizetype(chunk));
        // Reads at an offset, so a second call starts at byte 0 again. With limit 10 and a 50-byte
        // file, 11 bytes come back: more than limit means too long.
        const ssize_t n = ::pread(fd, out.data() + start, size_t(chunk), off_t(start));
        if (n < 0) {
            if (errno == EINTR) {
                out.resize(start);
                continue;
            }
            error = qt_error_string(errno);
            out.clear();
            return false;
        }
        out.resize(start + qsizetype(n));
        if (n == 0)
            break;
    }
    return true;
}

void RegularFile::close()
{
    lastFailure = Failure::None;
    if (fd >= 0)
        ::close(fd);
    fd = -1;
    openedSize = -1;
}

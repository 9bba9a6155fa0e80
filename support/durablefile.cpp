#include "support/durablefile.h"

#include "platform/storage.h"

#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace DurableFile {

bool replace(const QString &path, const QByteArray &bytes, QString &error, int mode)
{
    const auto fail = [&](int code) {
        error = QStringLiteral("Failed to write %1 (%2).").arg(path, qt_error_string(code));
        return false;
    };
    QByteArray pattern = QFile::encodeName(path) + ".XXXXXX";
    const int fd = ::mkstemp(pattern.data());
    if (fd < 0)
        return fail(errno);
    qsizetype done = 0;
    int code = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::write(fd, bytes.constData() + done, size_t(bytes.size() - done));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            code = n < 0 ? errno : ENOSPC;
            break;
        }
        done += n;
    }
    // The rename must not reach the disk before the bytes do, or a power loss leaves an empty
    // or torn file under the old name.
    if (code == 0 && (::fchmod(fd, mode_t(mode)) != 0 || !platform::flushToStorage(fd)))
        code = errno;
    if (::close(fd) != 0 && code == 0)
        code = errno;
    if (code == 0 && std::rename(pattern.constData(), QFile::encodeName(path).constData()) != 0)
        code = errno;
    if (code != 0) {
        ::unlink(pattern.constData());
        return fail(code);
    }
    // The folder's entry for the new name, flushed too where the system allows it.
    const int folder = ::open(QFile::encodeName(QFileInfo(path).absolutePath()).constData(),
                              O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (folder >= 0) {
        (void)platform::flushToStorage(folder);
        ::close(folder);
    }
    return true;
}

} // namespace DurableFile

#include "install/unzipper.h"

#include "install/fileremoval.h"

#include <QDir>
#include <QFile>

#include <unzip.h>

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

// The Unix file type of a symbolic link, in the upper 16 bits of the external attributes.
constexpr uLong symLinkAttributes = 0xA0000000;

unzFile handle(void *archive)
{
    return static_cast<unzFile>(archive);
}

QByteArray nativePath(const QString &path)
{
    return QFile::encodeName(path);
}

// The permissions to give an extracted item, from the Unix mode of its entry: owner and group
// bits as they are, others may read and execute but never write. 0 when the archive recorded
// no Unix mode (made elsewhere), in which case the item keeps what it was created with.
mode_t permissionsOf(uLong externalAttributes)
{
    const mode_t mode = mode_t((externalAttributes >> 16) & 0xFFFF);
    return mode & (S_IRWXU | S_IRWXG | S_IROTH | S_IXOTH);
}

bool hasUnixMode(uLong externalAttributes)
{
    return ((externalAttributes >> 16) & 0xFFFF) != 0;
}

// Makes path (whose parents are known to be real folders) a real folder: a link there is
// removed as a link and a folder made in its place. True when a folder is there now; made
// tells whether this call made it.
bool ensureRealFolder(const QString &path, bool &made)
{
    made = false;
    const QByteArray native = nativePath(path);
    struct stat info;
    if (lstat(native.constData(), &info) == 0) {
        if (S_ISDIR(info.st_mode))
            return true;
        if (!S_ISLNK(info.st_mode)) {
            errno = ENOTDIR;
            return false;
        }
        if (unlink(native.constData()) != 0)
            return false;
    }
    if (mkdir(native.constData(), 0777) != 0)
        return false;
    made = true;
    return true;
}

// Makes every folder named by components below root a real folder (see ensureRealFolder).
// The folders made are appended to created, with a trailing "/", so cleanup finds them.
bool ensureFolders(const QString &root, const QStringList &components, QStringList &created)
{
    QString path = root;
    for (const QString &component : components) {
        path += QLatin1Char('/') + component;
        bool made = false;
        if (!ensureRealFolder(path, made))
            return false;
        if (made)
            created << path + QLatin1Char('/');
    }
    return true;
}

// Removes what an earlier extraction left where a folder is to be: a folder with its
// contents, a link as a link. A file stays, and the folder cannot be made.
void clearFolderPlace(const QString &path)
{
    struct stat info;
    if (lstat(nativePath(path).constData(), &info) == 0 &&
        (S_ISDIR(info.st_mode) || S_ISLNK(info.st_mode)))
        FileRemoval::removePath(path);
}

// An entry's name split into the folders and file it names; "." and empty parts dropped, so an
// absolute name stays below the target folder.
QStringList componentsOf(const QString &name)
{
    QStringList components = name.split(QLatin1Char('/'), Qt::SkipEmptyParts);
    components.removeAll(QStringLiteral("."));
    return components;
}

QString joined(const QString &root, const QStringList &components)
{
    return root + QLatin1Char('/') + components.join(QLatin1Char('/'));
}

struct PendingLink
{
    QString path;
    QStringList parents;
    QByteArray target;
};

struct PendingFolderMode
{
    QString path;
    mode_t permissions;
};

void createLink(const QString &targetFolder, const PendingLink &link, QStringList &files)
{
    if (!ensureFolders(targetFolder, link.parents, files))
        return;
    const QByteArray native = nativePath(link.path);
    struct stat info;
    if (lstat(native.constData(), &info) == 0 && S_ISLNK(info.st_mode))
        unlink(native.constData());
    if (symlink(link.target.constData(), native.constData()) != 0)
        return;
}

void applyFolderMode(const PendingFolderMode &folder)
{
    const int fd = ::open(nativePath(folder.path).constData(),
                          O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0)
        return;
    fchmod(fd, folder.permissions);
    ::close(fd);
}

} // namespace

Unzipper::Unzipper(QObject *parent) : QObject(parent) {}

Unzipper::~Unzipper()
{
    close();
}

bool Unzipper::open(const QString &path, QString &error)
{
    close();
    archive = unzOpen64(path.toUtf8().constData());
    if (!archive) {
        error = QStringLiteral("Error code 1.");
        return false;
    }
    return true;
}

void Unzipper::close()
{
    if (archive)
        unzClose(handle(archive));
    archive = nullptr;
}

bool Unzipper::extractAll(const QString &targetFolder, QStringList &files, QString &error)
{
    if (!archive) {
        error = QStringLiteral("Error code 2.");
        return false;
    }
    if (!QDir().mkpath(targetFolder)) {
        error = QStringLiteral("The directory %1 is not accessible.").arg(targetFolder);
        return false;
    }
    unzFile zip = handle(archive);
    int rc = unzGoToFirstFile(zip);
    if (rc != UNZ_OK) {
        error = QStringLiteral("Error code 3 (%1).").arg(rc);
        return false;
    }

    bool result = false;
    std::vector<PendingLink> links;
    std::vector<PendingFolderMode> folderModes;
    QByteArray buffer(chunkSize, Qt::Uninitialized);

    // When the walk ends, links and folder permissions come last: no file is written through
    // a link of the archive, and a read-only folder still receives its files.
    auto finish = [&]() {
        for (const PendingLink &link : links)
            createLink(targetFolder, link, files);
        for (const PendingFolderMode &folder : folderModes)
            applyFolderMode(folder);
        return result;
    };

    for (; rc == UNZ_OK; rc = unzGoToNextFile(zip)) {
        unz_file_info64 info;
        if (unzGetCurrentFileInfo64(zip, &info, nullptr, 0, nullptr, 0, nullptr, 0) != UNZ_OK)
            break;
        QByteArray nameBytes(qsizetype(info.size_filename) + 1, '\0');
        QByteArray extra(qsizetype(info.size_file_extra) + 1, '\0');
        if (unzGetCurrentFileInfo64(zip, &info, nameBytes.data(), uLong(nameBytes.size()),
                                    extra.data(), uLong(extra.size()), nullptr, 0) != UNZ_OK)
            break;

        const QString name = QString::fromUtf8(nameBytes.constData());
        const bool isLink = (info.external_fa & symLinkAttributes) == symLinkAttributes;
        const QString path = targetFolder + QLatin1Char('/') + name;
        const QStringList components = componentsOf(name);
        if (components.contains(QStringLiteral("..")) || components.isEmpty())
            continue;
        const QString ownPath = joined(targetFolder, components);
        const QStringList parents = components.mid(0, components.size() - 1);

        if (name.endsWith(QLatin1Char('/')) && !isLink) {
            bool made = false;
            if (!ensureFolders(targetFolder, parents, files)) {
                error = QStringLiteral("The directory %1 is not accessible.").arg(path);
                return false;
            }
            clearFolderPlace(ownPath);
            if (!ensureRealFolder(ownPath, made)) {
                error = QStringLiteral("The directory %1 is not accessible.").arg(path);
                return false;
            }
            files << path;
            if (hasUnixMode(info.external_fa))
                folderModes.push_back({ownPath, permissionsOf(info.external_fa)});
            continue;
        }

        rc = unzOpenCurrentFile(zip);
        if (rc != UNZ_OK) {
            error = QStringLiteral("Error code 4 (%1).").arg(rc);
            return false;
        }

        if (isLink) {
            // The link text is short; a larger size is a lie and only the first chunk is read.
            const unsigned wanted = unsigned(qMin<ZPOS64_T>(info.uncompressed_size, chunkSize));
            const int n = unzReadCurrentFile(zip, buffer.data(), wanted);
            if (n == UNZ_ERRNO) {
                error = QStringLiteral("Error code 5 (%1).").arg(errno);
                unzCloseCurrentFile(zip);
                break;
            }
            if (n < 0) {
                error = QStringLiteral("Error code 6.");
                unzCloseCurrentFile(zip);
                break;
            }
            const QByteArray target(buffer.constData(), qstrnlen(buffer.constData(), uint(n)));
            QString linkPath = path;
            while (linkPath.endsWith(QLatin1Char('/')))
                linkPath.chop(1);
            links.push_back({ownPath, parents, target});
            files << linkPath;
            unzCloseCurrentFile(zip);
            continue;
        }

        QFile file;
        int fd = -1;
        if (ensureFolders(targetFolder, parents, files)) {
            const QByteArray native = nativePath(ownPath);
            struct stat existing;
            if (lstat(native.constData(), &existing) == 0 && S_ISLNK(existing.st_mode))
                unlink(native.constData());
            fd = ::open(native.constData(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC,
                        0666);
        }
        if (fd < 0 || !file.open(fd, QIODevice::WriteOnly | QIODevice::Unbuffered,
                                 QFileDevice::AutoCloseHandle)) {
            const QString reason = fd < 0 ? qt_error_string(errno) : file.errorString();
            if (fd >= 0)
                ::close(fd);
            error = QStringLiteral("Failed to create %1 (%2).").arg(path, reason);
            unzCloseCurrentFile(zip);
            return false;
        }

        result = true;
        QString failure;
        ZPOS64_T remaining = info.uncompressed_size;
        while (remaining > 0) {
            const unsigned wanted = unsigned(qMin<ZPOS64_T>(remaining, chunkSize));
            const int n = unzReadCurrentFile(zip, buffer.data(), wanted);
            if (n == UNZ_ERRNO) {
                failure = QStringLiteral("Error code 5 (%1).").arg(errno);
                break;
            }
            if (n < 0) {
                failure = QStringLiteral("Error code 6.");
                break;
            }
            // Counting what was read, not what was asked for: data that ends early is an
            // error even in the last chunk.
            if (n == 0) {
                failure = QStringLiteral("Error code 7 (%1)").arg(remaining);
                break;
            }
            remaining -= ZPOS64_T(n);
            if (file.write(buffer.constData(), n) != n) {
                failure = QStringLiteral("I/O error (%1)").arg(file.errorString());
                break;
            }
        }
        // Closing the entry checks its CRC once all of its data has been read.
        if (unzCloseCurrentFile(zip) != UNZ_OK && failure.isEmpty())
            failure = QStringLiteral("Error code 6.");
        if (hasUnixMode(info.external_fa))
            fchmod(file.handle(), permissionsOf(info.external_fa));
        file.close();
        if (!failure.isEmpty()) {
            error = failure;
            result = false;
            unlink(nativePath(ownPath).constData());
        } else {
            files << path;
        }
    }
    return finish();
}

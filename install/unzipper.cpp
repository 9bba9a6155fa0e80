#include "install/unzipper.h"

#include "support/sha256.h"

#include "install/fileremoval.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStorageInfo>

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
void clearFolderPlace(const QString &targetFolder, const QString &path)
{
    struct stat info;
    if (lstat(nativePath(path).constData(), &info) == 0 &&
        (S_ISDIR(info.st_mode) || S_ISLNK(info.st_mode)))
        FileRemoval::removePath(path, targetFolder);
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

// The nearest folder at or above path that exists, for asking about its volume.
QString existingAncestor(const QString &path)
{
    QString candidate = QDir::cleanPath(QDir(path).absolutePath());
    while (!QFileInfo::exists(candidate) && candidate != QLatin1String("/"))
        candidate = QFileInfo(candidate).absolutePath();
    return candidate;
}

// Creates targetFolder (its parents as needed) as a real folder: a link planted there is
// removed, never followed. When this call made it, it is the first path in files, so the
// caller's cleanup leaves no empty folder behind.
bool makeTargetFolder(const QString &targetFolder, QStringList &files)
{
    const QString parent = QFileInfo(targetFolder).absolutePath();
    if (!QDir().mkpath(parent))
        return false;
    bool made = false;
    if (!ensureRealFolder(targetFolder, made))
        return false;
    if (made)
        files << targetFolder + QLatin1Char('/');
    return true;
}

// One entry of the archive's directory, with the paths it names below the target folder.
struct Entry
{
    unz_file_info64 info;
    QString name;
    // As reported: targetFolder + "/" + name.
    QString path;
    // Without "." and empty components.
    QString ownPath;
    QStringList parents;
    bool isLink = false;
    bool isFolder = false;
    // False for a name that would leave the target folder or names nothing.
    bool inside = false;
};

// One walk over the archive, writing as it goes. Links and folder permissions are kept for
// the end of a walk that succeeded: no file is written through a link of the archive, and a
// read-only folder still receives its files.
class Extraction
{
public:
    Extraction(unzFile zip, const QString &targetFolder, QStringList &files,
               QHash<QString, QByteArray> &digests, const std::function<bool()> &cancelled)
        : zip(zip), targetFolder(targetFolder), files(files), digests(digests),
          cancelled(cancelled), buffer(Unzipper::chunkSize, Qt::Uninitialized)
    {
    }

    bool run(QString &error)
    {
        int rc = unzGoToFirstFile(zip);
        if (rc != UNZ_OK) {
            error = QStringLiteral("Error code 3 (%1).").arg(rc);
            return false;
        }
        for (; rc == UNZ_OK; rc = unzGoToNextFile(zip)) {
            if (isCancelled(error))
                return false;
            Entry entry;
            rc = readEntry(entry);
            if (rc != UNZ_OK)
                break;
            if (!entry.inside)
                continue;
            if (!extract(entry, error))
                return false;
        }
        if (rc != UNZ_END_OF_LIST_OF_FILE) {
            error = QStringLiteral("Error code 3 (%1).").arg(rc);
            return false;
        }
        finish();
        return true;
    }

private:
    bool isCancelled(QString &error) const
    {
        if (!cancelled || !cancelled())
            return false;
        error = QStringLiteral("The extraction was cancelled.");
        return true;
    }

    int readEntry(Entry &entry) const
    {
        int rc = unzGetCurrentFileInfo64(zip, &entry.info, nullptr, 0, nullptr, 0, nullptr, 0);
        if (rc != UNZ_OK)
            return rc;
        QByteArray nameBytes(qsizetype(entry.info.size_filename) + 1, '\0');
        QByteArray extra(qsizetype(entry.info.size_file_extra) + 1, '\0');
        rc = unzGetCurrentFileInfo64(zip, &entry.info, nameBytes.data(), uLong(nameBytes.size()),
                                     extra.data(), uLong(extra.size()), nullptr, 0);
        if (rc != UNZ_OK)
            return rc;

        entry.name = QString::fromUtf8(nameBytes.constData());
        entry.isLink = (entry.info.external_fa & symLinkAttributes) == symLinkAttributes;
        entry.isFolder = entry.name.endsWith(QLatin1Char('/')) && !entry.isLink;
        entry.path = targetFolder + QLatin1Char('/') + entry.name;
        const QStringList components = componentsOf(entry.name);
        entry.inside = !components.contains(QStringLiteral("..")) && !components.isEmpty();
        if (entry.inside) {
            entry.ownPath = joined(targetFolder, components);
            entry.parents = components.mid(0, components.size() - 1);
        }
        return UNZ_OK;
    }

    bool extract(const Entry &entry, QString &error)
    {
        if (entry.isFolder)
            return extractFolder(entry, error);
        const int rc = unzOpenCurrentFile(zip);
        if (rc != UNZ_OK) {
            error = QStringLiteral("Error code 4 (%1).").arg(rc);
            return false;
        }
        const bool ok = entry.isLink ? readLink(entry, error) : extractFile(entry, error);
        unzCloseCurrentFile(zip);
        return ok;
    }

    bool extractFolder(const Entry &entry, QString &error)
    {
        bool made = false;
        if (!ensureFolders(targetFolder, entry.parents, files)) {
            error = QStringLiteral("The directory %1 is not accessible.").arg(entry.path);
            return false;
        }
        clearFolderPlace(targetFolder, entry.ownPath);
        if (!ensureRealFolder(entry.ownPath, made)) {
            error = QStringLiteral("The directory %1 is not accessible.").arg(entry.path);
            return false;
        }
        files << entry.path;
        if (hasUnixMode(entry.info.external_fa))
            folderModes.push_back({entry.ownPath, permissionsOf(entry.info.external_fa)});
        return true;
    }

    // A link's target is queued for the end of the walk.
    bool readLink(const Entry &entry, QString &error)
    {
        // The link text is short; a larger size is a lie and only the first chunk is read.
        const unsigned wanted = unsigned(qMin<ZPOS64_T>(entry.info.uncompressed_size, chunkSize));
        const int n = unzReadCurrentFile(zip, buffer.data(), wanted);
        if (n < 0) {
            error = readError(n);
            return false;
        }
        const QByteArray target(buffer.constData(), qstrnlen(buffer.constData(), uint(n)));
        QString linkPath = entry.path;
        while (linkPath.endsWith(QLatin1Char('/')))
            linkPath.chop(1);
        links.push_back({entry.ownPath, entry.parents, target});
        files << linkPath;
        return true;
    }

    bool extractFile(const Entry &entry, QString &error)
    {
        QFile file;
        QString reason;
        if (!createFile(entry, file, reason)) {
            error = QStringLiteral("Failed to create %1 (%2).").arg(entry.path, reason);
            return false;
        }
        Sha256 digest;
        QString failure = copyData(entry.info.uncompressed_size, file, digest);
        // Closing the entry checks its CRC once all of its data has been read.
        if (unzCloseCurrentFile(zip) != UNZ_OK && failure.isEmpty())
            failure = QStringLiteral("Error code 6.");
        if (hasUnixMode(entry.info.external_fa))
            fchmod(file.handle(), permissionsOf(entry.info.external_fa));
        file.close();
        if (!failure.isEmpty()) {
            error = failure;
            unlink(nativePath(entry.ownPath).constData());
            return false;
        }
        files << entry.path;
        digests.insert(entry.path, digest.hexResult());
        return true;
    }

    // Opens the entry's file for writing, truncated; a link planted at its path is removed,
    // never written through.
    bool createFile(const Entry &entry, QFile &file, QString &reason)
    {
        int fd = -1;
        if (ensureFolders(targetFolder, entry.parents, files)) {
            const QByteArray native = nativePath(entry.ownPath);
            struct stat existing;
            if (lstat(native.constData(), &existing) == 0 && S_ISLNK(existing.st_mode))
                unlink(native.constData());
            fd = ::open(native.constData(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC,
                        0666);
        }
        if (fd < 0) {
            reason = qt_error_string(errno);
            return false;
        }
        if (!file.open(fd, QIODevice::WriteOnly | QIODevice::Unbuffered,
                       QFileDevice::AutoCloseHandle)) {
            reason = file.errorString();
            ::close(fd);
            return false;
        }
        return true;
    }

    // Copies size bytes of the open entry to file in chunks, hashing what is written; empty,
    // or the failure's message.
    QString copyData(ZPOS64_T size, QFile &file, Sha256 &digest)
    {
        QString error;
        ZPOS64_T remaining = size;
        while (remaining > 0) {
            if (isCancelled(error))
                return error;
            const unsigned wanted = unsigned(qMin<ZPOS64_T>(remaining, chunkSize));
            const int n = unzReadCurrentFile(zip, buffer.data(), wanted);
            if (n < 0)
                return readError(n);
            // Counting what was read, not what was asked for: data that ends early is an
            // error even in the last chunk.
            if (n == 0)
                return QStringLiteral("Error code 7 (%1)").arg(remaining);
            remaining -= ZPOS64_T(n);
            if (file.write(buffer.constData(), n) != n)
                return QStringLiteral("I/O error (%1)").arg(file.errorString());
            digest.addData(buffer.constData(), n);
        }
        return QString();
    }

    static QString readError(int result)
    {
        if (result == UNZ_ERRNO)
            return QStringLiteral("Error code 5 (%1).").arg(errno);
        return QStringLiteral("Error code 6.");
    }

    void finish()
    {
        for (const PendingLink &link : links)
            createLink(targetFolder, link, files);
        for (const PendingFolderMode &folder : folderModes)
            applyFolderMode(folder);
    }

    static constexpr qint64 chunkSize = Unzipper::chunkSize;

    unzFile zip;
    const QString &targetFolder;
    QStringList &files;
    QHash<QString, QByteArray> &digests;
    const std::function<bool()> &cancelled;
    QByteArray buffer;
    std::vector<PendingLink> links;
    std::vector<PendingFolderMode> folderModes;
};

} // namespace

Unzipper::Unzipper(QObject *parent) : QObject(parent) {}

Unzipper::Unzipper(const Limits &limits, QObject *parent) : QObject(parent), limits(limits) {}

Unzipper::~Unzipper()
{
    close();
}

void Unzipper::setCancelCheck(std::function<bool()> cancelled)
{
    cancelCheck = std::move(cancelled);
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

// Sums the sizes the directory declares, which bound what extraction writes: an entry whose
// data runs past its declared size fails its check instead of growing.
bool Unzipper::checkBounds(const QString &targetFolder, QString &error) const
{
    unzFile zip = handle(archive);
    qint64 entries = 0;
    quint64 total = 0;
    for (int rc = unzGoToFirstFile(zip); rc == UNZ_OK; rc = unzGoToNextFile(zip)) {
        if (++entries > limits.maxEntries) {
            error = QStringLiteral("The archive has more than %1 entries.").arg(limits.maxEntries);
            return false;
        }
        unz_file_info64 info;
        if (unzGetCurrentFileInfo64(zip, &info, nullptr, 0, nullptr, 0, nullptr, 0) != UNZ_OK)
            break;
        total = info.uncompressed_size > ~quint64(0) - total ? ~quint64(0)
                                                             : total + info.uncompressed_size;
    }
    const QStorageInfo volume(existingAncestor(targetFolder));
    const qint64 available = volume.isValid() ? volume.bytesAvailable() : -1;

    if (available < 0)
        return true;
    const quint64 usable =
        available > limits.reservedBytes ? quint64(available - limits.reservedBytes) : 0;
    if (total > usable) {
        error = QStringLiteral("The archive needs %1 bytes, but only %2 can be written to the "
                               "disk.")
                    .arg(total)
                    .arg(usable);
        return false;
    }
    return true;
}

bool Unzipper::extractAll(const QString &targetFolder, QStringList &files, QString &error)
{
    if (!archive) {
        error = QStringLiteral("Error code 2.");
        return false;
    }
    if (!checkBounds(targetFolder, error))
        return false;
    if (!makeTargetFolder(targetFolder, files)) {
        error = QStringLiteral("The directory %1 is not accessible.").arg(targetFolder);
        return false;
    }
    Extraction extraction(handle(archive), targetFolder, files, fileDigests, cancelCheck);
    return extraction.run(error);
}

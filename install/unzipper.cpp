#include "install/unzipper.h"

#include "support/safefile.h"
#include "support/usertext.h"

#include "install/fileremoval.h"
#include "install/freespace.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSet>
#include <QThread>

#include <unzip.h>
#include <zlib.h>

#include <atomic>
#include <cerrno>
#include <condition_variable>
#include <cstdio>
#include <fcntl.h>
#include <limits>
#include <mutex>
#include <optional>
#include <sys/stat.h>
#include <thread>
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
    const SafeFile::Kind kind = SafeFile::statusAt(path).kind;
    if (kind == SafeFile::Kind::Folder)
        return true;
    if (kind != SafeFile::Kind::Missing && kind != SafeFile::Kind::Link) {
        errno = ENOTDIR;
        return false;
    }
    if (!SafeFile::removeLink(path))
        return false;
    if (mkdir(nativePath(path).constData(), 0777) != 0)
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
    const SafeFile::Kind kind = SafeFile::statusAt(path).kind;
    if (kind == SafeFile::Kind::Folder || kind == SafeFile::Kind::Link)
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
    SafeFile::removeLink(link.path);
    if (symlink(link.target.constData(), nativePath(link.path).constData()) != 0)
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
    // Where the entry sits in the directory, for going back to it with any handle.
    unz64_file_pos position;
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

    bool isFile() const { return inside && !isFolder && !isLink; }
};

// Reads the entry the handle stands on.
int readEntry(unzFile zip, const QString &targetFolder, Entry &entry)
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
    rc = unzGetFilePos64(zip, &entry.position);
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

// Files at least this large are inflated by the workers when there are several; smaller ones
// by the walk itself, for which moving a staged file into place would cost more than it saves.
constexpr ZPOS64_T stagedFileSize = 64 * 1024;

bool isStaged(const Entry &entry)
{
    return entry.isFile() && entry.info.uncompressed_size >= stagedFileSize;
}

// Where the files for the workers sit in the directory, in archive order. Only this much is
// kept of each (names can be 64 KiB each), so the list costs little at the entry cap; the
// workers read each entry again. Reading stops where the walk will fail.
std::vector<unz64_file_pos> stagedFilePositions(unzFile zip, const QString &targetFolder)
{
    std::vector<unz64_file_pos> positions;
    for (int rc = unzGoToFirstFile(zip); rc == UNZ_OK; rc = unzGoToNextFile(zip)) {
        Entry entry;
        if (readEntry(zip, targetFolder, entry) != UNZ_OK)
            break;
        if (isStaged(entry))
            positions.push_back(entry.position);
    }
    return positions;
}

// How many threads inflate files: the number handed in, or else one per core up to a cap, and
// one when the files for them make less than 32 MiB or three quarters of those bytes sit in
// one of them (one inflate stream runs on one thread whatever the others do).
int workerCount(int requested, const Unzipper::Sizes &sizes)
{
    if (requested > 0)
        return requested;
    constexpr int cap = 8;
    constexpr quint64 smallArchive = 32 * 1024 * 1024;
    if (sizes.largeFiles < smallArchive || sizes.largestFile > sizes.largeFiles / 4 * 3)
        return 1;
    return qBound(1, QThread::idealThreadCount(), cap);
}

QString readError(int result)
{
    if (result == UNZ_ERRNO)
        return userText(Unzipper::readFailed, {QString::number(errno)});
    return userText(Unzipper::dataDamaged);
}

// Opens a file for writing; a link planted at its path is removed, never written through.
// Empty, or the reason it failed.
QString openForWriting(const QString &path, SafeFile::WriteMode mode, QFile &file)
{
    SafeFile::removeLink(path);
    QString reason;
    if (!SafeFile::openForWriting(path, mode, file, reason, 0666))
        return reason;
    return QString();
}

// Writes go to the system in pieces of at most this size: a write of a whole block makes the
// page cache take one large folio for it, whose pages on a virtual machine are often the ones
// the host took back and must fault in and zero again (the write of a 1 GiB file in 1 MiB
// pieces took 0.8 to 2 s, in 64 KiB pieces 0.3 s).
constexpr qint64 writePiece = 64 * 1024;

// A write the disk cut short reports no reason; writing the rest again brings the system's own
// ("No space left on device") into the file's error text.
bool writeAll(QFile &file, const char *data, qint64 size)
{
    while (size > 0) {
        const qint64 written = file.write(data, qMin(size, writePiece));
        if (written <= 0)
            return false;
        data += written;
        size -= written;
    }
    return true;
}

// Entries at least this large are read straight from the archive's file in blocks of
// Unzipper::blockSize, the CRC taken here, instead of through minizip's reads of 16 KiB (each one a
// seek, a read and a copy): on a zip of one large package that copy was a third of the time.
constexpr ZPOS64_T directReadSize = 2 * 1024 * 1024;
constexpr unsigned blockSize = unsigned(Unzipper::blockSize);
// Files at least this large are written by a thread of their own while the next blocks are
// read, inflated and checked, through a ring of this many blocks.
constexpr ZPOS64_T overlappedWriteSize = 8 * 1024 * 1024;
constexpr int ringBlocks = 4;

// The archive's file opened a second time for reading entries' data straight from it; fd is
// -1 when it could not be opened, and every entry is then read through minizip.
struct ArchiveFile
{
    explicit ArchiveFile(const QByteArray &path)
        : fd(::open(path.constData(), O_RDONLY | O_CLOEXEC))
    {
        struct stat status;
        if (fd >= 0 && (fstat(fd, &status) != 0 || !S_ISREG(status.st_mode))) {
            ::close(fd);
            fd = -1;
        }
        if (fd >= 0)
            size = ZPOS64_T(status.st_size);
    }
    ~ArchiveFile()
    {
        if (fd >= 0)
            ::close(fd);
    }
    ArchiveFile(const ArchiveFile &) = delete;
    ArchiveFile &operator=(const ArchiveFile &) = delete;

    int fd = -1;
    ZPOS64_T size = 0;
};

// The blocks an extracting thread copies through, kept from one file to the next so that a
// block is never a fresh allocation whose pages fault in again; allocated on first use.
struct CopyBuffers
{
    char *block(int index, unsigned size)
    {
        QByteArray &buffer = ring[std::size_t(index)];
        if (buffer.size() < qsizetype(size))
            buffer = QByteArray(qsizetype(size), Qt::Uninitialized);
        return buffer.data();
    }
    char *input()
    {
        if (compressed.isEmpty())
            compressed = QByteArray(qsizetype(blockSize), Qt::Uninitialized);
        return compressed.data();
    }

    std::vector<QByteArray> ring = std::vector<QByteArray>(ringBlocks);
    QByteArray compressed;
};

// Reads size bytes at offset, continuing after a short read; false on an error or where the
// file ends first (errno as the system left it, as after minizip's own reads).
bool readAt(int fd, char *data, std::size_t size, ZPOS64_T offset)
{
    while (size > 0) {
        const ssize_t n = pread(fd, data, size, off_t(offset));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        data += n;
        size -= std::size_t(n);
        offset += ZPOS64_T(n);
    }
    return true;
}

// The data of the entry open on a minizip handle, read in the steps minizip takes and with its
// results (unzReadCurrentFile's: the bytes read, 0 where the data ends early, a negative code),
// so every message stays the one minizip's reads give. A large stored or deflated entry whose
// data lies inside the archive's file is read straight from it at the offset minizip found
// after checking its local header, inflated here and its CRC taken here; any other entry
// (small, encrypted, stored with two sizes, reaching past the file's end) through minizip.
class EntrySource
{
public:
    EntrySource(unzFile zip, const ArchiveFile &archive, const unz_file_info64 &info,
                CopyBuffers &buffers)
        : zip(zip), archive(archive), info(info), buffers(buffers)
    {
        if (archive.fd < 0 || info.uncompressed_size < directReadSize || (info.flag & 1) != 0)
            return;
        const ZPOS64_T offset = unzGetCurrentFileZStreamPos64(zip);
        if (offset == 0 || offset > archive.size || info.compressed_size > archive.size - offset)
            return;
        if (info.compression_method == 0 && info.compressed_size == info.uncompressed_size) {
            mode = Mode::Stored;
        } else if (info.compression_method == Z_DEFLATED) {
            stream = z_stream();
            if (inflateInit2(&stream, -MAX_WBITS) != Z_OK)
                return;
            mode = Mode::Deflated;
        } else {
            return;
        }
        position = offset;
        restCompressed = info.compressed_size;
    }
    ~EntrySource()
    {
        if (mode == Mode::Deflated)
            inflateEnd(&stream);
    }
    EntrySource(const EntrySource &) = delete;
    EntrySource &operator=(const EntrySource &) = delete;

    bool direct() const { return mode != Mode::Minizip; }

    int read(char *out, unsigned wanted)
    {
        switch (mode) {
        case Mode::Minizip:
            return unzReadCurrentFile(zip, out, wanted);
        case Mode::Stored:
            return readStored(out, wanted);
        case Mode::Deflated:
            break;
        }
        return readDeflated(out, wanted);
    }

    // Closes the entry: false when its CRC does not match, which is checked once all of its
    // bytes were read.
    bool close()
    {
        const bool closed = unzCloseCurrentFile(zip) == UNZ_OK;
        if (mode == Mode::Minizip)
            return closed;
        return closed && (produced != info.uncompressed_size || uLong(crc) == info.crc);
    }

private:
    enum class Mode { Minizip, Stored, Deflated };

    int readStored(char *out, unsigned wanted)
    {
        const unsigned n = unsigned(qMin<ZPOS64_T>(wanted, restCompressed));
        if (n == 0)
            return UNZ_EOF;
        if (!readAt(archive.fd, out, n, position))
            return UNZ_ERRNO;
        position += n;
        restCompressed -= n;
        produced += n;
        crc = crc32_z(crc, reinterpret_cast<const Bytef *>(out), n);
        return int(n);
    }

    // As minizip inflates: the stream's end before the wanted bytes gives what came (0 next
    // time), input running out or damaged data a zlib error.
    int readDeflated(char *out, unsigned wanted)
    {
        stream.next_out = reinterpret_cast<Bytef *>(out);
        stream.avail_out = wanted;
        unsigned read = 0;
        int err = Z_OK;
        while (stream.avail_out > 0) {
            if (stream.avail_in == 0 && restCompressed > 0) {
                const unsigned n = unsigned(qMin<ZPOS64_T>(blockSize, restCompressed));
                char *input = buffers.input();
                if (!readAt(archive.fd, input, n, position))
                    return UNZ_ERRNO;
                position += n;
                restCompressed -= n;
                stream.next_in = reinterpret_cast<Bytef *>(input);
                stream.avail_in = n;
            }
            const Bytef *before = stream.next_out;
            err = inflate(&stream, Z_SYNC_FLUSH);
            if (err >= 0 && stream.msg != nullptr)
                err = Z_DATA_ERROR;
            const unsigned out = unsigned(stream.next_out - before);
            crc = crc32_z(crc, before, out);
            produced += out;
            read += out;
            if (err == Z_STREAM_END)
                return read == 0 ? UNZ_EOF : int(read);
            if (err != Z_OK)
                break;
        }
        return err == Z_OK ? int(read) : err;
    }

    unzFile zip;
    const ArchiveFile &archive;
    const unz_file_info64 &info;
    CopyBuffers &buffers;
    Mode mode = Mode::Minizip;
    z_stream stream;
    ZPOS64_T position = 0;
    ZPOS64_T restCompressed = 0;
    ZPOS64_T produced = 0;
    uLong crc = crc32_z(0, nullptr, 0);
};

// Writes the blocks handed to it to a file, in order, on a thread of its own while the caller
// fills the next ones from the ring of reused blocks. The first write that fails stops it; its
// message is what finish gives.
class BlockWriter
{
public:
    BlockWriter(QFile &file, CopyBuffers &buffers) : file(file), buffers(buffers)
    {
        thread = std::thread([this] { work(); });
    }
    ~BlockWriter() { (void)finish(); }
    BlockWriter(const BlockWriter &) = delete;
    BlockWriter &operator=(const BlockWriter &) = delete;

    // The next block to fill, once the writer is done with it; nullptr after a failed write.
    char *nextBlock()
    {
        std::unique_lock<std::mutex> lock(mutex);
        changed.wait(lock, [this] { return queued < ringBlocks || failed; });
        return failed ? nullptr : buffers.block(head, blockSize);
    }

    // Hands the block nextBlock gave, holding size bytes, to the writer.
    void submit(unsigned size)
    {
        {
            std::lock_guard<std::mutex> lock(mutex);
            sizes[std::size_t(head)] = size;
            head = (head + 1) % ringBlocks;
            ++queued;
        }
        changed.notify_all();
    }

    // Waits until every block handed in is written (or a write failed) and ends the thread:
    // empty, or the failed write's message.
    QString finish()
    {
        if (thread.joinable()) {
            {
                std::lock_guard<std::mutex> lock(mutex);
                closing = true;
            }
            changed.notify_all();
            thread.join();
        }
        return failure;
    }

private:
    void work()
    {
        std::unique_lock<std::mutex> lock(mutex);
        for (;;) {
            changed.wait(lock, [this] { return queued > 0 || closing; });
            if (queued == 0)
                return;
            const int slot = tail;
            lock.unlock();
            const bool written =
                writeAll(file, buffers.block(slot, blockSize), sizes[std::size_t(slot)]);
            lock.lock();
            if (!written) {
                failure =
                    userText(QT_TRANSLATE_NOOP("Messages", "I/O error (%1)"), {file.errorString()});
                failed = true;
                changed.notify_all();
                return;
            }
            tail = (tail + 1) % ringBlocks;
            --queued;
            changed.notify_all();
        }
    }

    QFile &file;
    CopyBuffers &buffers;
    std::mutex mutex;
    std::condition_variable changed;
    unsigned sizes[ringBlocks] = {};
    int head = 0;
    int tail = 0;
    int queued = 0;
    bool closing = false;
    bool failed = false;
    QString failure;
    std::thread thread;
};

// Copies size bytes of the entry from source to file, one chunk after the other, stopped asked
// before every chunk. Empty, or the failure's message: a write's failure before a later read's,
// as in the order they happened.
QString copyData(EntrySource &source, CopyBuffers &buffers, ZPOS64_T size, QFile &file,
                 const std::function<bool()> &stopped, bool overlapWrites)
{
    const unsigned chunk = source.direct() ? blockSize : unsigned(Unzipper::chunkSize);
    std::optional<BlockWriter> writer;
    if (overlapWrites && source.direct() && size >= overlappedWriteSize)
        writer.emplace(file, buffers);
    QString failure;
    ZPOS64_T remaining = size;
    while (remaining > 0) {
        if (stopped()) {
            failure = userText(QT_TRANSLATE_NOOP("Messages", "The extraction was cancelled."));
            break;
        }
        char *block = writer ? writer->nextBlock() : buffers.block(0, chunk);
        if (!block)
            break;
        const unsigned wanted = unsigned(qMin<ZPOS64_T>(remaining, chunk));
        unsigned filled = 0;
        while (filled < wanted && failure.isEmpty()) {
            const int n = source.read(block + filled, wanted - filled);
            // Counting what was read, not what was asked for: data that ends early is an
            // error even in the last chunk.
            if (n < 0)
                failure = readError(n);
            else if (n == 0)
                failure = userText(Unzipper::entryCutShort, {QString::number(remaining - filled)});
            else
                filled += unsigned(n);
        }
        remaining -= filled;
        if (writer) {
            if (filled > 0)
                writer->submit(filled);
        } else if (filled > 0 && !writeAll(file, block, filled)) {
            return userText(QT_TRANSLATE_NOOP("Messages", "I/O error (%1)"), {file.errorString()});
        }
        if (!failure.isEmpty())
            break;
    }
    if (writer) {
        const QString writeFailure = writer->finish();
        if (!writeFailure.isEmpty())
            return writeFailure;
    }
    return failure;
}

// Moves zip to the entry at position and reads it again.
int readEntryAt(unzFile zip, const QString &targetFolder, const unz64_file_pos &position,
                Entry &entry)
{
    unz64_file_pos where = position;
    const int rc = unzGoToFilePos64(zip, &where);
    return rc == UNZ_OK ? readEntry(zip, targetFolder, entry) : rc;
}

// Opens the data of the entry zip stands on: empty, or the failure's message.
QString openEntry(unzFile zip)
{
    const int rc = unzOpenCurrentFile(zip);
    if (rc != UNZ_OK)
        return userText(Unzipper::entryUnopened, {QString::number(rc)});
    return QString();
}

// Writes the entry open on zip to file (open at native) and gives it the entry's mode;
// closing the entry checks its CRC (see EntrySource). Closes both. Empty, or the failure's message,
// in which case the file is gone again.
QString writeEntry(unzFile zip, const ArchiveFile &archive, const Entry &entry, QFile &file,
                   const QByteArray &native, CopyBuffers &buffers,
                   const std::function<bool()> &stopped, bool overlapWrites)
{
    EntrySource source(zip, archive, entry.info, buffers);
    QString failure =
        copyData(source, buffers, entry.info.uncompressed_size, file, stopped, overlapWrites);
    if (!source.close() && failure.isEmpty())
        failure = userText(Unzipper::dataDamaged);
    if (hasUnixMode(entry.info.external_fa))
        fchmod(file.handle(), permissionsOf(entry.info.external_fa));
    file.close();
    if (!failure.isEmpty()) {
        unlink(native.constData());
        return failure;
    }
    return QString();
}

// Threads that each inflate files of the directory into a staging folder below the target,
// through an archive handle of their own (one handle is not safe to share), taking the files
// in archive order. The walk waits for a file's turn in archive order and moves it into place,
// so the names on disk, the errors and the order they are found in stay those of one thread.
// Destroying it stops the threads within a chunk, waits for them and removes what was staged.
class StagedFiles
{
public:
    struct Result
    {
        bool done = false;
        bool openError = false;
        QString error;
    };

    StagedFiles(const QString &archivePath, const QString &targetFolder,
                std::vector<unz64_file_pos> positions, const std::function<bool()> &cancelled)
        : jobs(std::move(positions)), targetFolder(targetFolder), cancelled(cancelled),
          results(jobs.size())
    {
        QByteArray pattern = nativePath(targetFolder + QStringLiteral("/.unzip-XXXXXX"));
        if (mkdtemp(pattern.data()))
            stagingFolder = pattern;
        this->archivePath = nativePath(archivePath);
    }

    ~StagedFiles()
    {
        stopping.store(true);
        for (std::thread &thread : threads)
            thread.join();
        if (stagingFolder.isEmpty())
            return;
        for (std::size_t index = 0; index < jobs.size(); ++index)
            unlink(stagedPath(index).constData());
        rmdir(stagingFolder.constData());
    }

    // Starts up to count threads; false when not one could open the archive or the staging
    // folder could not be made, and the caller extracts on its own.
    bool start(int count)
    {
        if (stagingFolder.isEmpty())
            return false;
        for (std::size_t i = 0; i < qMin(std::size_t(count), jobs.size()); ++i) {
            unzFile own = unzOpen64(archivePath.constData());
            if (!own)
                break;
            threads.emplace_back([this, own] { work(own); });
        }
        return !threads.empty();
    }

    // Whether the file at index (in the order of the positions handed in) is one of them.
    bool has(std::size_t index) const { return index < jobs.size(); }

    QByteArray stagedPath(std::size_t index) const
    {
        return stagingFolder + '/' + QByteArray::number(qulonglong(index));
    }

    // Waits until the file at index is staged or has failed.
    Result wait(std::size_t index)
    {
        std::unique_lock<std::mutex> lock(mutex);
        finished.wait(lock, [&] { return results[index].done; });
        return results[index];
    }

private:
    void work(unzFile zip)
    {
        const ArchiveFile archive(archivePath);
        CopyBuffers buffers;
        // A cancel seen by one worker stops the others at their next chunk.
        const std::function<bool()> stopped = [this] {
            if (stopping.load())
                return true;
            if (!cancelled || !cancelled())
                return false;
            stopping.store(true);
            return true;
        };
        // Every file taken is finished (or failed) and published, so the walk never waits
        // for one nobody works on: once stopping, no more are taken.
        while (!stopping.load()) {
            const std::size_t index = nextJob++;
            if (index >= jobs.size())
                break;
            Result result;
            Entry entry;
            const int rc = readEntryAt(zip, targetFolder, jobs[index], entry);
            result.error = rc == UNZ_OK
                               ? openEntry(zip)
                               : userText(Unzipper::directoryUnreadable, {QString::number(rc)});
            result.openError = !result.error.isEmpty();
            if (!result.openError)
                result.error = stage(zip, archive, entry, stagedPath(index), buffers, stopped);
            result.done = true;
            {
                std::lock_guard<std::mutex> lock(mutex);
                results[index] = std::move(result);
            }
            finished.notify_all();
        }
        unzClose(zip);
    }

    // The workers write on their own threads: one more writer beside each would only crowd
    // the cores they already fill.
    static QString stage(unzFile zip, const ArchiveFile &archive, const Entry &entry,
                         const QByteArray &native, CopyBuffers &buffers,
                         const std::function<bool()> &stopped)
    {
        QFile file;
        const QString reason =
            openForWriting(QFile::decodeName(native), SafeFile::WriteMode::Exclusive, file);
        if (!reason.isEmpty()) {
            unzCloseCurrentFile(zip);
            return userText(QT_TRANSLATE_NOOP("Messages", "Failed to create %1 (%2)."),
                            {entry.path, reason});
        }
        return writeEntry(zip, archive, entry, file, native, buffers, stopped, false);
    }

    // Where each file sits in the directory; a file is known by its place in this list.
    const std::vector<unz64_file_pos> jobs;
    const QString targetFolder;
    const std::function<bool()> &cancelled;
    QByteArray archivePath;
    QByteArray stagingFolder;
    std::atomic<std::size_t> nextJob{0};
    std::atomic<bool> stopping{false};
    std::mutex mutex;
    std::condition_variable finished;
    std::vector<Result> results;
    std::vector<std::thread> threads;
};

// One walk over the archive in its order, writing as it goes: folders made, links read and
// files written one entry after the other, each kind in one step, the first failure ending
// the walk. Files are inflated by the walk itself, or with more than one worker ahead of it
// by StagedFiles and moved into place in their turn. Links and folder permissions are kept for
// the end of a walk that succeeded: no file is written through a link of the archive, and a
// read-only folder still receives its files.
class Extraction
{
public:
    Extraction(unzFile zip, const QString &archivePath, const QString &targetFolder,
               QStringList &files, const std::function<bool()> &cancelled)
        : zip(zip), archivePath(archivePath), targetFolder(targetFolder), files(files),
          cancelled(cancelled), archive(nativePath(archivePath))
    {
    }

    bool run(int workers, QString &error)
    {
        std::optional<StagedFiles> staged;
        if (workers > 1) {
            staged.emplace(archivePath, targetFolder, stagedFilePositions(zip, targetFolder),
                           cancelled);
            if (!staged->start(workers))
                staged.reset();
        }
        int rc = unzGoToFirstFile(zip);
        if (rc != UNZ_OK) {
            error = userText(Unzipper::directoryUnreadable, {QString::number(rc)});
            return false;
        }
        std::size_t stagedIndex = 0;
        for (; rc == UNZ_OK; rc = unzGoToNextFile(zip)) {
            if (isCancelled(error))
                return false;
            Entry entry;
            rc = readEntry(zip, targetFolder, entry);
            if (rc != UNZ_OK)
                break;
            if (!entry.inside)
                continue;
            // The walk meets the staged files in the order they were listed, the same walk.
            const bool ok = staged && isStaged(entry) && staged->has(stagedIndex)
                                ? placeStagedFile(entry, *staged, stagedIndex++, error)
                                : extract(entry, error);
            if (!ok)
                return false;
        }
        if (rc != UNZ_END_OF_LIST_OF_FILE) {
            error = userText(Unzipper::directoryUnreadable, {QString::number(rc)});
            return false;
        }
        // Every staged file has been moved into place: the threads end and their folder goes.
        staged.reset();
        finish();
        return true;
    }

private:
    bool isCancelled(QString &error) const
    {
        if (!cancelled || !cancelled())
            return false;
        error = userText(QT_TRANSLATE_NOOP("Messages", "The extraction was cancelled."));
        return true;
    }

    bool extract(const Entry &entry, QString &error)
    {
        if (entry.isFolder)
            return extractFolder(entry, error);
        if (entry.isLink)
            return readLink(entry, error);
        return extractFile(entry, error);
    }

    bool extractFolder(const Entry &entry, QString &error)
    {
        bool made = false;
        if (!ensureFolders(targetFolder, entry.parents, files)) {
            error = userText(QT_TRANSLATE_NOOP("Messages", "The directory %1 is not accessible."),
                             {entry.path});
            return false;
        }
        clearFolderPlace(targetFolder, entry.ownPath);
        if (!ensureRealFolder(entry.ownPath, made)) {
            error = userText(QT_TRANSLATE_NOOP("Messages", "The directory %1 is not accessible."),
                             {entry.path});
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
        error = openEntry(zip);
        if (!error.isEmpty())
            return false;
        // The link text is short; a larger size is a lie and only the first chunk is read.
        const unsigned wanted = unsigned(qMin<ZPOS64_T>(entry.info.uncompressed_size, chunkSize));
        char *buffer = buffers.block(0, wanted);
        const int n = unzReadCurrentFile(zip, buffer, wanted);
        unzCloseCurrentFile(zip);
        if (n < 0) {
            error = readError(n);
            return false;
        }
        const QByteArray target(buffer, qstrnlen(buffer, uint(n)));
        QString linkPath = entry.path;
        while (linkPath.endsWith(QLatin1Char('/')))
            linkPath.chop(1);
        links.push_back({entry.ownPath, entry.parents, target});
        files << linkPath;
        return true;
    }

    bool extractFile(const Entry &entry, QString &error)
    {
        error = openEntry(zip);
        if (!error.isEmpty())
            return false;
        QFile file;
        const QString reason = createFile(entry, file);
        if (!reason.isEmpty()) {
            unzCloseCurrentFile(zip);
            error = userText(QT_TRANSLATE_NOOP("Messages", "Failed to create %1 (%2)."),
                             {entry.path, reason});
            return false;
        }
        const auto stopped = [this] { return cancelled && cancelled(); };
        error = writeEntry(zip, archive, entry, file, nativePath(entry.ownPath), buffers, stopped,
                           true);
        if (!error.isEmpty())
            return false;
        files << entry.path;
        return true;
    }

    // The file is made at its place exactly as extractFile makes it (so the same names fail
    // the same way, and a failed entry leaves nothing there), then the staged one moved over it.
    bool placeStagedFile(const Entry &entry, StagedFiles &staged, std::size_t index, QString &error)
    {
        const StagedFiles::Result result = staged.wait(index);
        if (result.openError) {
            error = result.error;
            return false;
        }
        QFile file;
        const QString reason = createFile(entry, file);
        if (!reason.isEmpty()) {
            error = userText(QT_TRANSLATE_NOOP("Messages", "Failed to create %1 (%2)."),
                             {entry.path, reason});
            return false;
        }
        file.close();
        const QByteArray native = nativePath(entry.ownPath);
        error = result.error;
        if (error.isEmpty() &&
            rename(staged.stagedPath(index).constData(), native.constData()) != 0)
            error = userText(QT_TRANSLATE_NOOP("Messages", "Failed to create %1 (%2)."),
                             {entry.path, qt_error_string(errno)});
        if (!error.isEmpty()) {
            unlink(native.constData());
            return false;
        }
        files << entry.path;
        return true;
    }

    // Opens the entry's file at its place for writing, truncated, its folders made first: empty,
    // or the reason it failed.
    QString createFile(const Entry &entry, QFile &file)
    {
        if (!ensureFolders(targetFolder, entry.parents, files))
            return qt_error_string(errno);
        return openForWriting(entry.ownPath, SafeFile::WriteMode::Truncate, file);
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
    const QString &archivePath;
    const QString &targetFolder;
    QStringList &files;
    const std::function<bool()> &cancelled;
    const ArchiveFile archive;
    CopyBuffers buffers;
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
    archivePath = path;
    if (!archive) {
        error = userText(archiveUnopened);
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
bool Unzipper::checkBounds(const QString &targetFolder, Sizes &sizes, QString &error) const
{
    unzFile zip = handle(archive);
    qint64 entries = 0;
    quint64 total = 0;
    for (int rc = unzGoToFirstFile(zip); rc == UNZ_OK; rc = unzGoToNextFile(zip)) {
        if (++entries > limits.maxEntries) {
            error = userText(QT_TRANSLATE_NOOP("Messages", "The archive has more than %1 entries."),
                             {QString::number(limits.maxEntries)});
            return false;
        }
        unz_file_info64 info;
        if (unzGetCurrentFileInfo64(zip, &info, nullptr, 0, nullptr, 0, nullptr, 0) != UNZ_OK)
            break;
        total = info.uncompressed_size > ~quint64(0) - total ? ~quint64(0)
                                                             : total + info.uncompressed_size;
        if (info.uncompressed_size >= stagedFileSize) {
            sizes.largeFiles = qMax(sizes.largeFiles, sizes.largeFiles + info.uncompressed_size);
            sizes.largestFile = qMax<quint64>(sizes.largestFile, info.uncompressed_size);
        }
    }
    // The user reads the same words as for the check before the download: the margin kept is
    // part of the size shown as needed.
    const qint64 bytes = total > quint64(std::numeric_limits<qint64>::max() / 2)
                             ? std::numeric_limits<qint64>::max() / 2
                             : qint64(total);
    return FreeSpace::fits({{targetFolder, bytes}}, limits.reservedBytes, volumeSpace, error);
}

bool Unzipper::checkOpenAndBounds(const QString &targetFolder, Sizes &sizes, QString &error) const
{
    if (!archive) {
        error = userText(noArchiveOpen);
        return false;
    }
    return checkBounds(targetFolder, sizes, error);
}

bool Unzipper::extractAll(const QString &targetFolder, QStringList &files, QString &error)
{
    Sizes sizes;
    if (!checkOpenAndBounds(targetFolder, sizes, error))
        return false;
    if (!makeTargetFolder(targetFolder, files)) {
        error = userText(QT_TRANSLATE_NOOP("Messages", "The directory %1 is not accessible."),
                         {targetFolder});
        return false;
    }
    Extraction extraction(handle(archive), archivePath, targetFolder, files, cancelCheck);
    return extraction.run(workerCount(limits.workers, sizes), error);
}

bool Unzipper::listAll(const QString &targetFolder, QStringList &files, QString &error)
{
    Sizes sizes;
    if (!checkOpenAndBounds(targetFolder, sizes, error))
        return false;
    unzFile zip = handle(archive);
    int rc = unzGoToFirstFile(zip);
    if (rc != UNZ_OK) {
        error = userText(directoryUnreadable, {QString::number(rc)});
        return false;
    }
    // The folders an extraction would make for the entries' parents, each reported once, as
    // ensureFolders reports them.
    QSet<QString> folders;
    const auto addFolder = [&](const QString &path) {
        if (!folders.contains(path)) {
            folders.insert(path);
            files << path;
        }
    };
    for (; rc == UNZ_OK; rc = unzGoToNextFile(zip)) {
        if (cancelCheck && cancelCheck()) {
            error = userText(QT_TRANSLATE_NOOP("Messages", "The extraction was cancelled."));
            return false;
        }
        Entry entry;
        rc = readEntry(zip, targetFolder, entry);
        if (rc != UNZ_OK)
            break;
        if (!entry.inside || entry.isLink)
            continue;
        QString parent = targetFolder;
        for (const QString &component : std::as_const(entry.parents)) {
            parent += QLatin1Char('/') + component;
            addFolder(parent + QLatin1Char('/'));
        }
        if (entry.isFolder)
            addFolder(entry.ownPath + QLatin1Char('/'));
        else
            files << entry.ownPath;
    }
    if (rc != UNZ_END_OF_LIST_OF_FILE) {
        error = userText(directoryUnreadable, {QString::number(rc)});
        return false;
    }
    return true;
}

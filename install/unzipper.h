// Reads a zip archive through minizip's unzip layer and extracts it below a folder. Nothing is
// written, created or deleted through a symbolic link: links the archive brings are created
// after every file, and links an earlier extraction left behind are replaced, never followed.
// Before anything is written the archive's directory is measured against the free space of
// the target volume and an entry cap, so a hostile archive cannot fill the disk. Where cores
// allow, large files are inflated by several threads at once, each through an archive handle of
// its own; what is written, reported and left after a failure stays that of one thread.
#pragma once

#include "install/freespace.h"

#include <QObject>
#include <QString>
#include <QStringList>

#include <functional>

class Unzipper : public QObject
{
    Q_OBJECT
public:
    // File data is copied through one buffer of this size, whatever the archive's size...
    static constexpr qint64 chunkSize = 256 * 1024;
    // ...and that of files of 2 MiB or more, which are read straight from the archive's file,
    // in blocks of this size (through a few such buffers when a thread of their own writes them).
    static constexpr qint64 blockSize = 1024 * 1024;

    // The sources of the error texts of a failed open or extraction, which the installer's
    // error box shows (made with userText, so the box translates them and the log keeps
    // English); %1 is minizip's result code, the system's errno or the bytes an entry lacks.
    static constexpr char archiveUnopened[] = QT_TRANSLATE_NOOP("Messages", "Error code 1.");
    static constexpr char noArchiveOpen[] = QT_TRANSLATE_NOOP("Messages", "Error code 2.");
    static constexpr char directoryUnreadable[] =
        QT_TRANSLATE_NOOP("Messages", "Error code 3 (%1).");
    static constexpr char entryUnopened[] = QT_TRANSLATE_NOOP("Messages", "Error code 4 (%1).");
    static constexpr char readFailed[] = QT_TRANSLATE_NOOP("Messages", "Error code 5 (%1).");
    static constexpr char dataDamaged[] = QT_TRANSLATE_NOOP("Messages", "Error code 6.");
    static constexpr char entryCutShort[] = QT_TRANSLATE_NOOP("Messages", "Error code 7 (%1)");

    struct Limits
    {
        // More entries than this are refused; an application bundle has a few thousand.
        qint64 maxEntries = 100000;
        // Free space the target volume must keep once everything is extracted.
        qint64 reservedBytes = 100 * 1024 * 1024;
        // Threads that inflate and write files of 64 KiB or more at once. 0: one per core up to
        // a cap, and one when such files make less than 32 MiB or three quarters of their
        // bytes are in one file.
        int workers = 0;
    };

    explicit Unzipper(QObject *parent = nullptr);
    explicit Unzipper(const Limits &limits, QObject *parent = nullptr);
    ~Unzipper() override;

    // Asked between entries and between chunks of a file (so within milliseconds); true stops
    // the extraction as failed. Called from the extracting thread and, with more than one
    // worker, from the workers at the same time: the flag it reads must be safe for that.
    void setCancelCheck(std::function<bool()> cancelled);

    // Asks about the target volume's free space (the system unless a test hands in its own).
    void setVolumeSpaceProbe(FreeSpace::Probe probe) { volumeSpace = std::move(probe); }

    // Opens the archive at path, closing one opened before. Error: archiveUnopened.
    [[nodiscard]] bool open(const QString &path, QString &error);

    // Extracts every entry below targetFolder and appends each path written to files: the
    // target folder first when this call made it, then in archive order folders with a
    // trailing "/", files and links without. False on the first entry that fails, on a
    // refused archive (too many entries, not enough free space: nothing written) and on
    // cancel; the paths written until then stay in files for the caller to remove. With
    // several workers the files, the paths, the errors and what stays on disk after a failure
    // are those of one: later files are inflated ahead into a hidden folder below
    // targetFolder, which is gone again when this returns.
    [[nodiscard]] bool extractAll(const QString &targetFolder, QStringList &files, QString &error);

    // Reads the archive's directory and nothing else: the same bounds as extractAll (entry
    // cap, declared sizes against the free space of targetFolder's volume), then appends to
    // files the paths below targetFolder of the entries that stay inside it, in archive order,
    // with "." and empty components dropped (where an extraction puts them): each folder once
    // with a trailing "/" (the folders an entry's name implies before it), files without. Links are
    // left out: where they lead is in their data, which is not read, so none of them is taken for
    // an item. Nothing is written, and no entry's data is read or checked. False on the errors
    // extractAll gives before its first entry, on a directory that cannot be read to its end and on
    // cancel; files then holds what was listed until then.
    [[nodiscard]] bool listAll(const QString &targetFolder, QStringList &files, QString &error);

    void close();

    // What the directory declares about the entries large enough for a worker, measured with
    // the bounds; it picks the number of workers.
    struct Sizes
    {
        quint64 largeFiles = 0;
        quint64 largestFile = 0;
    };

private:
    [[nodiscard]] bool checkBounds(const QString &targetFolder, Sizes &sizes, QString &error) const;
    // "Error code 2." without an open archive, else checkBounds.
    [[nodiscard]] bool checkOpenAndBounds(const QString &targetFolder, Sizes &sizes,
                                          QString &error) const;

    void *archive = nullptr;
    QString archivePath;
    Limits limits;
    FreeSpace::Probe volumeSpace;
    std::function<bool()> cancelCheck;
};
